#pragma once
// A run as a JUnit XML report in the shape of Jenkins' junit-4.xsd: one testsuite, one
// testcase per expect (a failure for one not met), an error testcase for what ended the run
// with status 2, the output in system-out.
#include "Runner.h"

#include <string>

std::string JUnitReport(const TCliRunner& run);
// Writes the report; false with the system's reason.
bool WriteJUnitReport(const TCliRunner& run, const std::string& path, std::string& error);
