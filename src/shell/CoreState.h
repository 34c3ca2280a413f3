#pragma once
// Puts every core module back to its process-start state: the one reset that tests, fuzz
// targets and the offline decoder start from, so each begins as the program does. The
// installed views and the operator stay as they are.
void ResetCoreState();
