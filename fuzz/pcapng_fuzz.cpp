// Arbitrary bytes as a whole capture file: the reader must either accept them with every
// packet inside the input and naming a described interface, or refuse them with a one-line
// reason; any crash, overread or broken invariant aborts. An accepted file written back
// reads the same.
#include "capture/Pcapng.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PcapngFile file;
    std::string error;
    const bool ok = ReadPcapng(data, size, file, error);
    Check(ok == error.empty());
    Check(error.find('\n') == std::string::npos);
    std::size_t bytes = 0;
    for (const PcapngPacket& p : file.packets) {
        Check(p.interfaceId < file.interfaces.size());
        bytes += p.data.size();
    }
    Check(bytes <= size);
    if (ok) {
        // What was read writes back to a file that reads the same.
        std::vector<std::uint8_t> again;
        AppendSectionHeader(again, file.userAppl);
        for (const PcapngInterface& i : file.interfaces) AppendInterfaceDescription(again, i.linkType, i.name, i.description);
        for (const PcapngPacket& p : file.packets)
            AppendEnhancedPacket(again, p.interfaceId, p.timestampUs, p.data.data(), p.data.size(), p.flags, p.comment);
        PcapngFile reread;
        Check(ReadPcapng(again.data(), again.size(), reread, error));
        Check(reread.packets.size() == file.packets.size());
        for (std::size_t i = 0; i < file.packets.size(); ++i) {
            Check(reread.packets[i].data == file.packets[i].data);
            Check(reread.packets[i].flags == file.packets[i].flags);
            Check(reread.packets[i].timestampUs == file.packets[i].timestampUs);
            // A comment is written up to what an option's length counts; trailing zeros are dropped.
            std::string comment = file.packets[i].comment.substr(0, 0xFFFC);
            while (!comment.empty() && comment.back() == '\0') comment.pop_back();
            Check(reread.packets[i].comment == comment);
        }
    }
    return 0;
}
