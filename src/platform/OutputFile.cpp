#include "platform/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

class StdioFile final : public IOutputFile {
public:
    explicit StdioFile(std::FILE* file) : file_(file) {}
    ~StdioFile() override { std::fclose(file_); }
    StdioFile(const StdioFile&) = delete;
    StdioFile& operator=(const StdioFile&) = delete;

    bool Write(const std::uint8_t* data, std::size_t n, std::string& error) override
    {
        // A full disk often shows only when the buffer is flushed.
        errno = 0;
        if (std::fwrite(data, 1, n, file_) == n && std::fflush(file_) == 0) return true;
        error = errno ? std::strerror(errno) : "write failed";
        std::clearerr(file_);
        return false;
    }

private:
    std::FILE* file_;
};

class StdioFileSystem final : public IFileSystem {
public:
    std::unique_ptr<IOutputFile> Create(const std::string& path, std::string& error) override
    {
        errno = 0;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            error = errno ? std::strerror(errno) : "cannot create the file";
            return nullptr;
        }
        return std::make_unique<StdioFile>(file);
    }

    bool WriteOver(const std::string& path, const std::uint8_t* data, std::size_t n, std::string& error) override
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
};

StdioFileSystem realFileSystem;
IFileSystem* installedFileSystem = &realFileSystem;

} // namespace

IFileSystem& FileSystem() { return *installedFileSystem; }

void InstallFileSystem(IFileSystem* fileSystem) { installedFileSystem = fileSystem ? fileSystem : &realFileSystem; }
