#pragma once
// What kvcli --help prints: the options, the commands, the output, the exit statuses.
#include <string>

std::string KvcliUsage();
