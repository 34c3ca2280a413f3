// kvdecode FILE.pcapng [--grid]: a session capture as text, one line per frame and the
// receive-list lines (and with --grid the byte-definition rows) of every delivered message.
#include "CaptureDecoder.h"
#include "CaptureFile.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* USAGE =
    "Usage: kvdecode FILE.pcapng [--grid]\n"
    "Prints every frame of a kvterm session capture (time, direction, link summary) and,\n"
    "under each delivered message, the lines kvterm's receive list showed in debug mode.\n"
    "  --grid   also print the byte-definition rows of each decoded message\n"
    "A damaged or cut-short file gives every frame before the fault, then the reason on\n"
    "standard error, and exit status 1.\n";

} // namespace

int main(int argc, char** argv)
{
    std::string path;
    DecodeOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--grid") {
            options.grid = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            std::fprintf(stderr, "kvdecode: unknown option %s\n%s", arg.c_str(), USAGE);
            return 2;
        } else if (path.empty()) {
            path = arg;
        } else {
            std::fprintf(stderr, "kvdecode: one file at a time\n%s", USAGE);
            return 2;
        }
    }
    if (path.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadCaptureFile(path, bytes, error)) {
        std::fprintf(stderr, "kvdecode: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    std::vector<std::string> lines, warnings;
    options.warnings = &warnings;
    // A damaged or cut file still gives every frame before the fault, then the reason.
    const bool whole = DecodeCapture(bytes.data(), bytes.size(), options, lines, error);
    for (const std::string& line : lines) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    const bool written = std::fflush(stdout) == 0;
    for (const std::string& warning : warnings) std::fprintf(stderr, "kvdecode: %s: %s\n", path.c_str(), warning.c_str());
    if (!whole) {
        std::fprintf(stderr, "kvdecode: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    return written ? 0 : 1;
}
