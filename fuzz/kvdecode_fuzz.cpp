// Arbitrary frames through the offline decoder, which runs the terminal's receiver, link
// layer and decoders over them. The input is made into a capture that always reads: the
// first byte picks the link type of each frame (bit k for frame k mod 8: 0 MAP27, 1 SUP);
// then each frame is a length byte, a flags byte (bit 0 outbound, bit 1 CRC error, bit 2 too
// short) and that many bytes; a length byte with bit 7 set stands for a well-framed MAP27
// frame of its low bits' worth of data, so that frames reach the link layer often. Flags
// bit 3 puts a recording context before the frame: operating mode from bits 4-5 (2 and 3
// are no mode), the SUP protocol when bit 6 is set, and the frame's bytes as its Numbering
// Information. The decoding must succeed, give one frame line per frame, and leave the
// views as they were.
#include "CaptureDecoder.h"
#include "capture/Pcapng.h"
#include "link/FrameCodec.h"
#include "platform/Views.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::uint8_t kinds = data[0];
    std::vector<std::uint8_t> file;
    AppendSectionHeader(file, "fuzz");
    AppendInterfaceDescription(file, LINKTYPE_USER0, "COM1", "");
    AppendInterfaceDescription(file, LINKTYPE_USER1, "COM1", "");
    AppendInterfaceDescription(file, LINKTYPE_USER3, "context", "");
    std::size_t pos = 1, frames = 0, contexts = 0;
    std::uint64_t time = 0;
    std::uint8_t wire[MAP27_MAX_FRAME];
    while (pos + 2 <= size) {
        const std::uint8_t length = data[pos];
        const std::uint8_t bits = data[pos + 1];
        pos += 2;
        const std::size_t n = std::min<std::size_t>(length & 0x7F, size - pos);
        const bool sup = (kinds >> (frames % 8)) & 1;
        std::uint32_t flags = (bits & 1) ? EPB_FLAG_OUTBOUND : EPB_FLAG_INBOUND;
        if (bits & 2) flags |= EPB_FLAG_CRC_ERROR;
        if (bits & 4) flags |= EPB_FLAG_TOO_SHORT;
        if (bits & 8) {
            std::vector<std::uint8_t> context = {'K', 'V', 'C', 'X', 1, std::uint8_t((bits >> 4) & 3),
                                                 std::uint8_t((bits >> 6) & 1), 1, std::uint8_t(n)};
            context.insert(context.end(), data + pos, data + pos + n);
            AppendEnhancedPacket(file, 2, time, context.data(), context.size(), 0);
            ++contexts;
        }
        const std::uint8_t* bytes = data + pos;
        std::size_t wireSize = n;
        if ((length & 0x80) && !sup) {
            wireSize = BuildMap27Frame(data + pos, n, wire);
            bytes = wire;
        }
        AppendEnhancedPacket(file, sup ? 1 : 0, time += 1000, bytes, wireSize, flags);
        pos += n;
        ++frames;
    }
    const ViewSet before = Views();
    DecodeOptions options;
    options.grid = (kinds & 0x80) != 0;
    std::vector<DeliveredMessage> delivered;
    options.delivered = &delivered;
    std::vector<std::string> lines;
    std::string error;
    Check(DecodeCapture(file.data(), file.size(), options, lines, error));
    std::size_t frameLines = 0;
    for (const std::string& line : lines)
        if (!line.empty() && line[0] != '#' && line[0] != ' ') ++frameLines;
    Check(frameLines == frames);
    Check(delivered.size() <= frames + contexts);
    Check(Views().trunkRxList == before.trunkRxList && Views().pmrGrid == before.pmrGrid);
    return 0;
}
