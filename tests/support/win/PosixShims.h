#pragma once
// The few POSIX calls the tests make, over the Windows C runtime; force-included into the
// test programs of the Windows build only.
#ifdef _WIN32
#include <cstdlib>
#include <ctime>
#include <direct.h>
#include <io.h>
#include <process.h>
#include <string>

inline int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && std::getenv(name)) return 0;
    return ::_putenv_s(name, value);
}

inline int unsetenv(const char* name) { return ::_putenv_s(name, ""); }

inline void tzset() { ::_tzset(); }

inline int mkdir(const char* path, int) { return ::_mkdir(path); }

// Windows has no user ids; the tests that ask run as the only user there is.
inline unsigned geteuid() { return 0; }

// Replaces the trailing XXXXXX with a fresh name and creates that folder.
inline char* mkdtemp(char* pattern)
{
    const std::size_t n = std::char_traits<char>::length(pattern);
    if (n < 6) return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned v = static_cast<unsigned>(::_getpid()) * 2654435761u + static_cast<unsigned>(std::rand()) * 40503u +
                     static_cast<unsigned>(attempt);
        for (std::size_t i = n - 6; i < n; ++i, v /= 36) pattern[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
        if (::_mkdir(pattern) == 0) return pattern;
    }
    return nullptr;
}
#endif
