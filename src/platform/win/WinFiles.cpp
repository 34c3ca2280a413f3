// The two system calls of the core's file system on Windows: paths are UTF-8, given to the
// system as UTF-16, and files are binary, since the C runtime would turn every 0A into 0D 0A.
#include "platform/SystemFiles.h"

#include "platform/win/WinText.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

std::FILE* OpenFileToWrite(const std::string& path)
{
    return ::_wfopen(WideFromUtf8(path).c_str(), L"wbN");
}

bool WriteOverFile(const std::string& path, const std::uint8_t* data, std::size_t n, std::string& error)
{
    const int fd = ::_wopen(WideFromUtf8(path).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < n) {
        const unsigned chunk = static_cast<unsigned>(n - done > 0x40000000 ? 0x40000000 : n - done);
        const int w = ::_write(fd, data + done, chunk);
        if (w <= 0) {
            error = w < 0 ? std::strerror(errno) : "nothing written";
            break;
        }
        done += static_cast<std::size_t>(w);
    }
    ::_close(fd);
    return done == n;
}
