#pragma once
// pcapng block writing and whole-file reading for session captures. The writers append
// little-endian blocks to a caller's buffer (clear and reuse it to avoid allocating per
// frame); the reader checks every length against the bytes it was given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Private link types: MAP27 frames on USER0, SUP frames on USER1, the recording's context
// (no frame: the terminal's state) on USER3. Not USER2: Wireshark reads that as Apple's
// PKTAP when no dissector claims it.
constexpr std::uint16_t LINKTYPE_USER0 = 147;
constexpr std::uint16_t LINKTYPE_USER1 = 148;
constexpr std::uint16_t LINKTYPE_USER3 = 150;

// epb_flags: direction in bits 0-1, link-layer errors from bit 24.
constexpr std::uint32_t EPB_FLAG_INBOUND = 1;
constexpr std::uint32_t EPB_FLAG_OUTBOUND = 2;
constexpr std::uint32_t EPB_FLAG_DIRECTION_MASK = 3;
constexpr std::uint32_t EPB_FLAG_CRC_ERROR = 1u << 24;
constexpr std::uint32_t EPB_FLAG_TOO_LONG = 1u << 25;
constexpr std::uint32_t EPB_FLAG_TOO_SHORT = 1u << 26;

// Timestamps are written in microseconds.
constexpr std::uint8_t PCAPNG_TSRESOL_MICROSECONDS = 6;

// Size of the Enhanced Packet Block AppendEnhancedPacket writes for n data bytes.
constexpr std::size_t EnhancedPacketBlockSize(std::size_t n)
{
    return 28 + ((n + 3) & ~std::size_t{3}) + 16; // header, padded data, epb_flags, end of options, trailer
}

// Section Header Block, byte-order magic 0x1A2B3C4D, version 1.0, section length unknown,
// with shb_userappl when userAppl is not empty.
void AppendSectionHeader(std::vector<std::uint8_t>& out, std::string_view userAppl);

// Interface Description Block: link type, snap length 0 (no limit), if_name and
// if_description when not empty, if_tsresol 6.
void AppendInterfaceDescription(std::vector<std::uint8_t>& out, std::uint16_t linkType, std::string_view name,
                                std::string_view description);

// Enhanced Packet Block: interface id, timestamp in microseconds since the epoch, the n
// bytes at data (captured and original length n), opt_comment when comment is not empty,
// epb_flags.
void AppendEnhancedPacket(std::vector<std::uint8_t>& out, std::uint32_t interfaceId, std::uint64_t timestampUs,
                          const std::uint8_t* data, std::size_t n, std::uint32_t flags, std::string_view comment = {});

// What an opt_comment of n characters adds to an Enhanced Packet Block.
constexpr std::size_t CommentOptionSize(std::size_t n) { return n == 0 ? 0 : 4 + ((n + 3) & ~std::size_t{3}); }

struct PcapngInterface {
    std::uint16_t linkType = 0;
    std::string name;
    std::string description;
    std::uint8_t tsresol = PCAPNG_TSRESOL_MICROSECONDS;
};

struct PcapngPacket {
    std::uint32_t interfaceId = 0; // index into PcapngFile::interfaces
    std::uint64_t timestampUs = 0; // converted from the interface's resolution
    std::uint32_t originalLength = 0;
    std::uint32_t flags = 0; // epb_flags, 0 when absent
    std::vector<std::uint8_t> data;
    std::string comment; // opt_comment, the first when several
};

struct PcapngFile {
    std::size_t sections = 0; // Section Header Blocks read
    std::string userAppl; // of the first section
    std::vector<PcapngInterface> interfaces;
    std::vector<PcapngPacket> packets;
};

// Parses a whole file. Either byte order is read. A later section's interfaces follow the
// earlier ones in `interfaces`, and its packets' interface ids are moved up to match.
// Blocks of other types are skipped. On a damaged, truncated or foreign file returns false
// with a one-line reason in error; file then holds every block read whole before the fault,
// so a recording cut short by a crash or a full disk still gives its frames.
bool ReadPcapng(const std::uint8_t* data, std::size_t n, PcapngFile& file, std::string& error);
