#pragma once
// The system's side of the real file system (OutputFile): the two opens the standard library
// cannot do alike everywhere. SystemFiles.cpp on POSIX, win/WinFiles.cpp on Windows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Creates or empties the file for binary writing; null with errno set.
std::FILE* OpenFileToWrite(const std::string& path);
// Writes n bytes over the start of the file, creating it when missing, without emptying it.
// False with the system's reason in error.
bool WriteOverFile(const std::string& path, const std::uint8_t* data, std::size_t n, std::string& error);
