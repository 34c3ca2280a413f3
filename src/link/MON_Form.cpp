#include "link/MON_Form.h"

#include "link/COM_LVL00.h"
#include "platform/Convert.h"
#include "platform/Views.h"

#include <cstring>

namespace {

// MAP27: after the 4th byte's blank, two blanks, "T" or two blanks, three blanks.
// SUP: after the last byte's blank, two blanks, then "T" or two blanks.
std::size_t AppendMarker(char* out, std::size_t p, int transmitted)
{
    out[p++] = ' ';
    out[p++] = ' ';
    if (transmitted) {
        out[p++] = 'T';
    } else {
        out[p++] = ' ';
        out[p++] = ' ';
    }
    return p;
}

} // namespace

std::size_t FormatTraceLine(const std::uint8_t* bytes, std::size_t n, int transmitted, char* out)
{
    if (n < 1) return 0;
    if (n > MAX_TRACE_BYTES) n = MAX_TRACE_BYTES;
    std::size_t p = 0;
    for (std::size_t i = 0; i < n; ++i) {
        PutHexByte(bytes[i], out + p);
        p += 2;
        out[p++] = ' ';
        if (ProtocolMode == PROTOCOL_MAP27 && i == 3) {
            p = AppendMarker(out, p, transmitted);
            for (int k = 0; k < 3; ++k) out[p++] = ' ';
        }
    }
    if (ProtocolMode != PROTOCOL_MAP27) p = AppendMarker(out, p, transmitted);
    return p;
}

void TraceBytes(const std::uint8_t* bytes, std::size_t n, int transmitted)
{
    if (!Views().monitor) return; // nobody to show the line to (a tool without windows)
    char line[MAX_TRACE_LINE];
    const std::size_t length = FormatTraceLine(bytes, n, transmitted, line);
    if (length > 0) AddMonitorLine(std::string_view(line, length));
}

void TraceFrame(const std::uint8_t* frame, int transmitted)
{
    int n = frame[0];
    if (ProtocolMode != PROTOCOL_MAP27) n -= 1; // SUP counts the checksum (sent) or shows one byte less
    if (n < 1) return;
    TraceBytes(frame + 1, static_cast<std::size_t>(n), transmitted);
}

void AddMonitorLine(std::string_view text)
{
    if (IMonitorView* monitor = Views().monitor) monitor->AddLine(text);
}

void ShowLinkState(std::string_view text)
{
    if (IMonitorView* monitor = Views().monitor) monitor->SetLinkState(text);
}
