#include "platform/OutputFile.h"

#include "platform/SystemFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
        std::FILE* file = OpenFileToWrite(path);
        if (!file) {
            error = errno ? std::strerror(errno) : "cannot create the file";
            return nullptr;
        }
        return std::make_unique<StdioFile>(file);
    }

    bool WriteOver(const std::string& path, const std::uint8_t* data, std::size_t n, std::string& error) override
    {
        return WriteOverFile(path, data, n, error);
    }
};

StdioFileSystem realFileSystem;
IFileSystem* installedFileSystem = &realFileSystem;

} // namespace

IFileSystem& FileSystem() { return *installedFileSystem; }

void InstallFileSystem(IFileSystem* fileSystem) { installedFileSystem = fileSystem ? fileSystem : &realFileSystem; }
