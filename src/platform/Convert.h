#pragma once
// Field texts to integers and bytes, as the operator's entries are read, and bytes to hex digits.
#include <cstddef>
#include <cstdint>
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

// Texts of hexadecimal digit pairs to bytes. Looks at the first `length`
// characters of text, drops every blank (code 32 only) and takes the rest in
// pairs: '0'..'9' and 'A'..'F' are 0..15, any other character its own code; the
// first of a pair gives (value * 16) mod 256, the second value mod 16, or-ed into
// one byte. A last character without a partner is ignored. Writes at most
// `capacity` bytes to out (pairs beyond that are dropped) and returns the count.
// "12 34 1A 2B" -> 12 34 1A 2B, "??" -> FF, "?3" -> F3, "G1" -> 71, "ABC" -> AB, "a1" -> 11.
std::size_t ParseHexText(std::string_view text, std::size_t length, std::uint8_t* out, std::size_t capacity);

// Writes v as two upper-case hexadecimal digits at out[0] and out[1]; returns out + 2.
inline char* PutHexByte(std::uint8_t v, char* out)
{
    constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
    out[0] = HEX_DIGITS[v >> 4];
    out[1] = HEX_DIGITS[v & 0x0F];
    return out + 2;
}

// The low and high byte of a 16-bit number, as messages carry them.
constexpr std::uint8_t Low(int v) { return static_cast<std::uint8_t>(v & 0xFF); }
constexpr std::uint8_t High(int v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); }
