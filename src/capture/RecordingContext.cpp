#include "capture/RecordingContext.h"

#include "link/COM_LVL00.h"
#include "platform/Convert.h"
#include "shell/MainForm.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

constexpr char TAG[4] = {'K', 'V', 'C', 'X'};
constexpr std::uint8_t VERSION = 1;
constexpr std::size_t FIXED = 9; // tag, version, three modes, the numbering's length

constexpr ContextName OPERATING_MODES[] = {{0, "Trunk mode"}, {1, "PMR mode"}};
constexpr ContextName PROTOCOLS[] = {{PROTOCOL_MAP27, "MAP27"}, {PROTOCOL_SUP, "SUP"}};
constexpr ContextName DEBUG_MODES[] = {{0, "debug off"}, {1, "debug on"}};

// Text into a fixed buffer, so that a context written on the receive path does not allocate.
class TextBuffer {
public:
    void Put(std::string_view text)
    {
        for (char c : text)
            if (length_ < sizeof text_) text_[length_++] = c;
    }
    void PutNumber(int value)
    {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        Put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    void PutName(std::span<const ContextName> names, int value, const char* what)
    {
        for (const ContextName& n : names)
            if (n.value == value) return Put(n.text);
        Put(what);
        Put(" ");
        PutNumber(value);
    }
    std::string_view View() const { return {text_, length_}; }

private:
    char text_[MAX_RECORDING_CONTEXT_TEXT];
    std::size_t length_ = 0;
};

void Describe(TextBuffer& text, const RecordingModes& m, const std::uint8_t* numbering, std::size_t n)
{
    text.PutName(OPERATING_MODES, m.operatingMode, "mode");
    text.Put(", ");
    text.PutName(PROTOCOLS, m.protocolMode, "protocol");
    text.Put(", ");
    text.PutName(DEBUG_MODES, m.debugMode, "debug");
    if (n == 0) return text.Put(", no Numbering Information");
    text.Put(", Numbering Information");
    for (std::size_t i = 0; i < n; ++i) {
        char hex[3] = {' '};
        PutHexByte(numbering[i], hex + 1);
        text.Put(std::string_view(hex, 3));
    }
}

} // namespace

RecordingModes CurrentRecordingModes() { return {OperatingMode, ProtocolMode, DebugMode}; }

std::span<const ContextName> OperatingModeNames() { return OPERATING_MODES; }
std::span<const ContextName> ProtocolNames() { return PROTOCOLS; }
std::span<const ContextName> DebugModeNames() { return DEBUG_MODES; }

void AppendRecordingContextInterface(std::vector<std::uint8_t>& out)
{
    AppendInterfaceDescription(out, LINKTYPE_USER3, RECORDING_CONTEXT_INTERFACE, RECORDING_CONTEXT_DESCRIPTION);
}

void AppendRecordingContext(std::vector<std::uint8_t>& out, std::uint32_t interfaceId, std::uint64_t timeUs)
{
    const RecordingModes modes = CurrentRecordingModes();
    const auto n = static_cast<std::size_t>(LastNumberingInformation.length);
    std::uint8_t data[MAX_RECORDING_CONTEXT_DATA];
    std::memcpy(data, TAG, sizeof TAG);
    data[4] = VERSION;
    data[5] = static_cast<std::uint8_t>(modes.operatingMode);
    data[6] = static_cast<std::uint8_t>(modes.protocolMode);
    data[7] = static_cast<std::uint8_t>(modes.debugMode);
    data[8] = static_cast<std::uint8_t>(n);
    std::memcpy(data + FIXED, LastNumberingInformation.body, n);
    TextBuffer comment;
    comment.Put(RECORDING_CONTEXT_PREFIX);
    Describe(comment, modes, LastNumberingInformation.body, n);
    // Direction 0: the packet went neither way.
    AppendEnhancedPacket(out, interfaceId, timeUs, data, FIXED + n, 0, comment.View());
}

bool ParseRecordingContext(const std::uint8_t* data, std::size_t size, RecordingContext& context)
{
    if (size < FIXED || std::memcmp(data, TAG, sizeof TAG) != 0 || data[4] < VERSION) return false;
    const std::size_t n = data[8];
    if (FIXED + n > size) return false;
    context.modes = {data[5], data[6], data[7]};
    context.numbering.assign(data + FIXED, data + FIXED + n);
    return true;
}

std::string DescribeRecordingContext(const RecordingContext& context)
{
    TextBuffer text;
    Describe(text, context.modes, context.numbering.data(), context.numbering.size());
    return std::string(text.View());
}
