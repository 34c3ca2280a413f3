#pragma once
// Texts between the program, whose file paths are UTF-8, and Win32, which takes UTF-16.
// Standard library only: the core's Windows file system uses these too.
#include <string>

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
// The system's own words for a Win32 error code, one line, in Latin-1 as the core's texts are.
std::string SystemErrorText(unsigned long error);
