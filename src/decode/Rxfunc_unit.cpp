#include "decode/Rxfunc_unit.h"

#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit_line.h"
#include "link/COM_LVL00.h"
#include "platform/Convert.h"
#include "platform/Views.h"
#include "shell/MainForm.h"

#include <charconv>

TRadioParameters RadioParameters = {};
TNumberingInformation LastNumberingInformation = {};

namespace {
// Ahead of a MAP27 body: the count byte and the four-byte header of the LT frame that
// carried it (type, N(S) and two more); ahead of a SUP body only the count byte.
constexpr int MAP27_HEADER = 5;
constexpr int SUP_HEADER = 1;
// Two digits and a blank for each of at most 255 body bytes.
constexpr int MAX_HEX_LINE = 3 * 255;
} // namespace

namespace rxfunc {

void LineBuilder::Put(char c)
{
    if (!ended_ && length_ < MAX_LINE_LENGTH) line_[length_++] = c;
}

void LineBuilder::Text(std::string_view text)
{
    for (char c : text) Put(c);
}

void LineBuilder::Blanks(int count)
{
    for (int i = 0; i < count; ++i) Put(' ');
}

void LineBuilder::Number(long value, int width)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const int n = static_cast<int>(result.ptr - digits);
    for (int i = 0; i < width; ++i) Put(i < n ? digits[i] : ' ');
}

void LineBuilder::Decimal(long value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    Text(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void LineBuilder::Data(Body body, int from, int count)
{
    for (int k = from; k < from + count && body.Has(k); ++k) {
        if (body.At(k) == 0) {
            ended_ = true;
            return;
        }
        Put(static_cast<char>(body.At(k)));
    }
}

void LineBuilder::DataZeroAsBlank(Body body, int from, int count)
{
    for (int k = from; k < from + count && body.Has(k); ++k) {
        const std::uint8_t b = body.At(k);
        Put(b == 0 ? ' ' : static_cast<char>(b));
    }
}

void Labeller::operator()(int k, const char* text) const
{
    if (body.Has(k)) SetByteMeaning(k, text);
}

const char* LabelOf(std::span<const ValueLabel> table, int value, const char* other)
{
    for (const ValueLabel& entry : table)
        if (entry.value == value) return entry.label;
    return other;
}

void AddTimeAndPosition(LineBuilder& line, Body body, int from)
{
    if (!body.Has(from + TIME_AND_POSITION_BYTES - 1)) return;
    char text[TIME_AND_POSITION_LENGTH];
    line.Text(FormatTimeAndPosition(body.bytes + from, text));
}

} // namespace rxfunc

std::string_view FormatTimeAndPosition(const std::uint8_t* bcd, char (&out)[TIME_AND_POSITION_LENGTH])
{
    // Digits are nibbles shown as 0x30 + value, so 10..15 come out as ":;<=>?".
    char digit[2 * TIME_AND_POSITION_BYTES];
    for (int i = 0; i < TIME_AND_POSITION_BYTES; ++i) {
        digit[2 * i] = static_cast<char>(0x30 + (bcd[i] >> 4));
        digit[2 * i + 1] = static_cast<char>(0x30 + (bcd[i] & 0x0F));
    }
    int at = 0;
    auto text = [&](std::string_view t) {
        for (char c : t) out[at++] = c;
    };
    auto digits = [&](int first, int count) {
        for (int i = 0; i < count; ++i) out[at++] = digit[first + i];
    };
    // Time from t0..t2; latitude DDD.MM.mmm from t3..t6, longitude from t7..t10.
    text("Time ");
    digits(0, 2); text(":"); digits(2, 2); text(":"); digits(4, 2);
    text(" Lat ");
    digits(6, 3); text("."); digits(9, 2); text("."); digits(11, 3);
    text(" Long ");
    digits(14, 3); text("."); digits(17, 2); text("."); digits(19, 3);
    return {out, TIME_AND_POSITION_LENGTH};
}

void DispatchReceived(const std::uint8_t* message)
{
    const int n = message[0];
    const int h = ProtocolMode == PROTOCOL_MAP27 ? MAP27_HEADER : SUP_HEADER;
    if (n < h) return;

    if (DebugMode == 1) {
        char hex[MAX_HEX_LINE];
        int length = 0;
        for (int k = h; k <= n; ++k) {
            PutHexByte(message[k], hex + length);
            length += 2;
            hex[length++] = ' ';
        }
        const std::string_view line(hex, static_cast<std::size_t>(length));
        if (OperatingMode == 0) AddTrunkRxLine(line);
        else AddPmrRxLine(line);
    }

    // MAP27: bytes 5..n, length n - 4; SUP: bytes 1..n, length n.
    const std::uint8_t* body = message + h;
    const int bodyLength = n - h + 1;
    if (OperatingMode == 0) DecodeMap27Message(body, bodyLength);
    else if (OperatingMode == 1) DecodePmrMessage(body, bodyLength);
}

bool FleetNumberWithoutNumbering(const std::uint8_t* message)
{
    const int h = ProtocolMode == PROTOCOL_MAP27 ? MAP27_HEADER : SUP_HEADER;
    if (message[0] < h || OperatingMode != 0 || LastNumberingInformation.length > 0) return false;
    for (const DecoderLabel& entry : Map27TypeLabels().known)
        if (entry.value == message[h]) return entry.fleetNumber;
    return false;
}

void Rxfunc_unit_ResetState()
{
    RadioParameters = {};
    LastNumberingInformation = {};
}

const char* LabelFor(const DecoderLabels& labels, int value)
{
    for (const DecoderLabel& entry : labels.known)
        if (entry.value == value) return entry.label;
    return labels.unknown;
}
