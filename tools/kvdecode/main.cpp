// kvdecode FILE.pcapng [--grid]: a session capture as text, one line per frame and the
// receive-list lines (and with --grid the byte-definition rows) of every delivered message.
#include "CaptureDecoder.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* USAGE =
    "usage: kvdecode FILE.pcapng [--grid]\n"
    "Prints every frame of a kvterm session capture (time, direction, link summary) and,\n"
    "under each delivered message, the lines kvterm's receive list showed in debug mode.\n"
    "  --grid   also print the byte-definition rows of each decoded message\n";

// Larger files are no session capture of a 19200-baud line.
constexpr std::streamoff MAX_FILE_BYTES = std::streamoff{1} << 30;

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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kvdecode: %s: cannot open\n", path.c_str());
        return 1;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    if (size < 0 || size > MAX_FILE_BYTES) {
        std::fprintf(stderr, "kvdecode: %s: not a readable file of at most 1 GiB\n", path.c_str());
        return 1;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (!in) {
        std::fprintf(stderr, "kvdecode: %s: read error\n", path.c_str());
        return 1;
    }
    std::vector<std::string> lines;
    std::string error;
    if (!DecodeCapture(bytes.data(), bytes.size(), options, lines, error)) {
        std::fprintf(stderr, "kvdecode: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    for (const std::string& line : lines) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
