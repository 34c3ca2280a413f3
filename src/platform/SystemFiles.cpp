#include "platform/SystemFiles.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

std::FILE* OpenFileToWrite(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

bool WriteOverFile(const std::string& path, const std::uint8_t* data, std::size_t n, std::string& error)
{
    // The standard streams cannot open for writing without emptying the file, nor
    // create one opened for update: this is the one place that needs the system's calls.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            error = w < 0 ? std::strerror(errno) : "nothing written";
            break;
        }
        done += static_cast<std::size_t>(w);
    }
    ::close(fd);
    return done == n;
}
