#pragma once
// Pieces shared by the two decoders: bounded access to a received body, labelling its
// bytes, value-to-label tables and the fixed-size builder of receive-list lines.
#include <cstdint>
#include <span>
#include <string_view>

namespace rxfunc {

// A received body; a byte beyond its end is absent and never read.
struct Body {
    const std::uint8_t* bytes;
    int length;
    bool Has(int k) const { return k >= 0 && k < length; }
    std::uint8_t At(int k) const { return bytes[k]; } // only after Has(k)
};

// Receive-list lines hold at most 255 characters; whatever would go past is cut.
constexpr int MAX_LINE_LENGTH = 255;

class LineBuilder {
public:
    void Text(std::string_view text);
    void Blanks(int count);
    // Decimal (with "-" when negative), cut to its first width characters, padded right with blanks.
    void Number(long value, int width);
    // Decimal with as many digits as it takes.
    void Decimal(long value);
    // Bytes as characters; a zero byte ends the line (nothing more is added after it).
    void Data(Body body, int from, int count);
    // Bytes as characters with a zero byte shown as a blank.
    void DataZeroAsBlank(Body body, int from, int count);
    std::string_view View() const { return {line_, static_cast<std::size_t>(length_)}; }

private:
    void Put(char c);
    char line_[MAX_LINE_LENGTH] = {};
    int length_ = 0;
    bool ended_ = false;
};

// Labels byte k of the body in the byte-meaning table; labels of bytes beyond the body are not shown.
struct Labeller {
    Body body;
    void operator()(int k, const char* text) const;
};

// One row of a table of values and their labels.
struct ValueLabel {
    int value;
    const char* label;
};

// The label of value in table, or other when the table has none.
const char* LabelOf(std::span<const ValueLabel> table, int value, const char* other);

// The time and position of body bytes from.. (TIME_AND_POSITION_BYTES of them), when the body holds them all.
void AddTimeAndPosition(LineBuilder& line, Body body, int from);

} // namespace rxfunc
