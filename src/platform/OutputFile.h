#pragma once
// Files the core writes: session recordings as they go, the settings record in place. Every write is handed to the
// operating system before it returns, so a crash loses nothing written. The real file
// system stands in until another is installed; tests install fakes that fail.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class IOutputFile {
public:
    virtual ~IOutputFile() = default;
    // Appends n bytes and flushes them. False when they could not all be written, with
    // the system's reason in error.
    virtual bool Write(const std::uint8_t* data, std::size_t n, std::string& error) = 0;
};

class IFileSystem {
public:
    virtual ~IFileSystem() = default;
    // Creates the file, or empties it if it exists. Null with the reason in error.
    virtual std::unique_ptr<IOutputFile> Create(const std::string& path, std::string& error) = 0;
    // Writes n bytes over the start of the file, creating it when missing; a longer file
    // keeps its tail. False with the reason in error.
    virtual bool WriteOver(const std::string& path, const std::uint8_t* data, std::size_t n, std::string& error) = 0;
};

IFileSystem& FileSystem();
// Null puts the real file system back.
void InstallFileSystem(IFileSystem* fileSystem);
