#include "MemoryLog.h"

#include <cstdlib>

#ifdef _WIN32
MemoryLog::MemoryLog() : file_(std::tmpfile()) {}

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
