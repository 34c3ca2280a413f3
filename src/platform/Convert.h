#pragma once
// Field texts to integers, as the operator's entries are read.
#include <stdexcept>
#include <string>
#include <string_view>

// "'abc' is not a valid integer value"
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decimal with optional leading blanks and sign; "$" or "0x" for hexadecimal.
// Throws EConvertError for anything else, including values outside 32 bits.
int StrToInt(std::string_view text);
// Like StrToInt but returns false instead of throwing.
bool TryStrToInt(std::string_view text, int& value);
std::string IntToStr(long long value);
