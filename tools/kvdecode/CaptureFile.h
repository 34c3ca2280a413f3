#pragma once
// Reading a capture file whole, with the system's reason when it cannot be read.
#include <cstdint>
#include <string>
#include <vector>

// Larger files are no session capture of a 19200-baud line.
constexpr std::size_t MAX_CAPTURE_FILE_BYTES = std::size_t{1} << 30;

// The file's bytes. False with a one-line reason: "cannot open: Permission denied",
// "cannot open: Is a directory", "read error: ...", or a file over 1 GiB.
bool ReadCaptureFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);
