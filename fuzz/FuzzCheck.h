#pragma once
// For the checking code of a fuzz target: left out of coverage and comparison tracing and
// of the sanitizers, so that its loops neither slow the runs down nor steer the search
// towards themselves. The code under test keeps all of them.
#define FUZZ_CHECKER __attribute__((no_sanitize("coverage", "address", "undefined")))
