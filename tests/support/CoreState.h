#pragma once
// Puts every core module back to its process-start state, so each test begins as the
// program does. The installed views are the fixture's business and stay as they are.
void ResetCoreState();
