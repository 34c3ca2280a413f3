#include "MemoryLog.h"

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>

namespace {

// tmpfile() under Wine returns no stream now and then while test programs run side by side,
// and the logger would then write to none: a file of our own in the temporary folder,
// created afresh (never one already there) and deleted when closed.
std::FILE* OpenScratchFile()
{
    static std::atomic<unsigned> made{0};
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path name =
            folder / ("kvtest-log-" + std::to_string(_getpid()) + "-" + std::to_string(made++) + ".tmp");
        const int fd = _wopen(name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT,
                              _S_IREAD | _S_IWRITE);
        if (fd < 0) continue;
        if (std::FILE* file = _fdopen(fd, "w+b")) return file;
        _close(fd);
    }
    std::fprintf(stderr, "MemoryLog: no temporary file could be made in %s\n", folder.string().c_str());
    std::abort();
}

} // namespace

MemoryLog::MemoryLog() : file_(OpenScratchFile()) {}

MemoryLog::~MemoryLog()
{
    if (file_) std::fclose(file_);
}

std::string MemoryLog::Text() const
{
    if (!file_) return {};
    std::fflush(file_);
    const long end = std::ftell(file_);
    std::string text(static_cast<std::size_t>(end > 0 ? end : 0), '\0');
    std::rewind(file_);
    const std::size_t got = std::fread(text.data(), 1, text.size(), file_);
    text.resize(got);
    std::fseek(file_, 0, SEEK_END);
    return text;
}
#else
MemoryLog::MemoryLog() : file_(open_memstream(&buffer_, &size_)) {}

MemoryLog::~MemoryLog()
{
    if (file_) std::fclose(file_);
    std::free(buffer_);
}

std::string MemoryLog::Text() const
{
    if (!file_) return {};
    std::fflush(file_);
    return std::string(buffer_ ? buffer_ : "", size_);
}
#endif
