#include "CaptureFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor however the reading ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string Reason(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

} // namespace

bool ReadCaptureFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = Reason("cannot open", errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        error = Reason("cannot open", errno);
        return false;
    }
    // A directory opens for reading; only its read fails.
    if (S_ISDIR(info.st_mode)) {
        error = Reason("cannot open", EISDIR);
        return false;
    }
    if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= MAX_CAPTURE_FILE_BYTES)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    // Read to the end rather than to the size: a pipe has none, and a file may still grow.
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = Reason("read error", errno);
            return false;
        }
        if (got == 0) return true;
        if (bytes.size() + static_cast<std::size_t>(got) > MAX_CAPTURE_FILE_BYTES) {
            error = "larger than 1 GiB: no session capture";
            bytes.clear();
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}
