#pragma once
// A C stream that a test hands to a logger and reads back whole: a memory stream where the
// C library has one, a temporary file deleted on close where it has not (Windows).
#include <cstdio>
#include <string>

class MemoryLog {
public:
    MemoryLog();
    ~MemoryLog();
    MemoryLog(const MemoryLog&) = delete;
    MemoryLog& operator=(const MemoryLog&) = delete;

    std::FILE* File() const { return file_; }
    // Everything written so far.
    std::string Text() const;

private:
    std::FILE* file_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
};
