#include "platform/Convert.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {
int DigitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v < base ? v : -1;
}
} // namespace

bool TryStrToInt(std::string_view text, int& value)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return false;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int d = DigitValue(text[i], base);
        if (d < 0) return false;
        magnitude = magnitude * base + d;
        if (magnitude > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) return false;
    }
    std::int64_t result = negative ? -magnitude : magnitude;
    // Hexadecimal texts may spell the whole 32-bit pattern ($FFFFFFFF is -1).
    if (base == 16 && !negative && result > std::numeric_limits<int>::max())
        result = static_cast<std::int32_t>(static_cast<std::uint32_t>(result));
    if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max()) return false;
    value = static_cast<int>(result);
    return true;
}

int StrToInt(std::string_view text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

std::string IntToStr(long long value) { return std::to_string(value); }

std::size_t ParseHexText(std::string_view text, std::size_t length, std::uint8_t* out, std::size_t capacity)
{
    const std::size_t end = std::min(length, text.size());
    std::size_t count = 0;
    bool havePartner = false;
    std::uint8_t high = 0;
    for (std::size_t i = 0; i < end && count < capacity; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ') continue;
        unsigned value = c;
        if (c >= '0' && c <= '9') value = c - '0';
        else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
        if (!havePartner) {
            high = static_cast<std::uint8_t>((value * 16) & 0xFF);
            havePartner = true;
        } else {
            out[count++] = static_cast<std::uint8_t>(high | (value % 16));
            havePartner = false;
        }
    }
    return count;
}
