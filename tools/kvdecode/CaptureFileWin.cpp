// Reading a capture file on Windows: a UTF-16 path, and binary mode, since text mode would
// drop every 0D before an 0A and end the file at the first 1A.
#include "CaptureFile.h"

#include "platform/win/WinText.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) ::_close(fd_);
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
    const std::wstring wide = WideFromUtf8(path);
    struct _stat64 info {};
    // A folder does not open at all here; say so as POSIX does.
    if (::_wstat64(wide.c_str(), &info) == 0 && (info.st_mode & _S_IFDIR)) {
        error = Reason("cannot open", EISDIR);
        return false;
    }
    const Descriptor fd(::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
    if (fd.get() < 0) {
        error = Reason("cannot open", errno);
        return false;
    }
    std::uint8_t chunk[65536];
    for (;;) {
        const int got = ::_read(fd.get(), chunk, sizeof chunk);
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
