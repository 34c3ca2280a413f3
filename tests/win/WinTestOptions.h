#pragma once
#include <string>

// From --kv-shots=DIR; empty when no screenshot is wanted.
extern std::string ShotsFolder;
