#include "capture/Pcapng.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Le32(std::uint32_t v) { return {Bytes::value_type(v), Bytes::value_type(v >> 8), Bytes::value_type(v >> 16), Bytes::value_type(v >> 24)}; }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Written {
    Bytes bytes;
    std::vector<std::size_t> blockEnds; // offset after each block
};

// A section, a MAP27 and a SUP interface, and packets of lengths 0..5 on both.
Written SampleFile()
{
    Written w;
    AppendSectionHeader(w.bytes, "kvterm 1.0.0");
    w.blockEnds.push_back(w.bytes.size());
    AppendInterfaceDescription(w.bytes, LINKTYPE_USER0, "COM1", "/dev/ttyUSB0");
    w.blockEnds.push_back(w.bytes.size());
    AppendInterfaceDescription(w.bytes, LINKTYPE_USER1, "COM2", "/dev/pts/7");
    w.blockEnds.push_back(w.bytes.size());
    for (std::uint8_t len = 0; len <= 5; ++len) {
        Bytes data(len);
        for (std::uint8_t i = 0; i < len; ++i) data[i] = static_cast<std::uint8_t>(0xA0 + i);
        AppendEnhancedPacket(w.bytes, len % 2, 1'700'000'000'000'000ull + len, data.data(), data.size(),
                             len % 2 ? EPB_FLAG_OUTBOUND : EPB_FLAG_INBOUND | EPB_FLAG_CRC_ERROR);
        w.blockEnds.push_back(w.bytes.size());
    }
    return w;
}

bool Read(const Bytes& b, PcapngFile& file, std::string& error) { return ReadPcapng(b.data(), b.size(), file, error); }

} // namespace

TEST(PcapngWriter, SectionHeaderHasTheKnownBytes)
{
    Bytes out;
    AppendSectionHeader(out, "kv");
    const Bytes expected = Cat({Le32(0x0A0D0D0A), Le32(40), Le32(0x1A2B3C4D), {1, 0, 0, 0}, Le32(0xFFFFFFFF),
                                Le32(0xFFFFFFFF), {4, 0, 2, 0, 'k', 'v', 0, 0}, {0, 0, 0, 0}, Le32(40)});
    EXPECT_THAT(out, ElementsAreArray(expected));
}

TEST(PcapngWriter, InterfaceDescriptionHasTheKnownBytes)
{
    Bytes out;
    AppendInterfaceDescription(out, LINKTYPE_USER1, "COM1", "/dev/x");
    const Bytes expected = Cat({Le32(1), Le32(52), {148, 0, 0, 0}, Le32(0), {2, 0, 4, 0, 'C', 'O', 'M', '1'},
                                {3, 0, 6, 0, '/', 'd', 'e', 'v', '/', 'x', 0, 0}, {9, 0, 1, 0, 6, 0, 0, 0},
                                {0, 0, 0, 0}, Le32(52)});
    EXPECT_THAT(out, ElementsAreArray(expected));
}

TEST(PcapngWriter, EnhancedPacketHasTheKnownBytesAndSize)
{
    Bytes out = {0xEE}; // appends after what is there
    const Bytes data = {0x16, 0x10, 0x02, 0x01, 0x0E};
    AppendEnhancedPacket(out, 1, 0x0000000123456789ull, data.data(), data.size(), EPB_FLAG_INBOUND | EPB_FLAG_TOO_SHORT);
    const Bytes expected = Cat({{0xEE}, Le32(6), Le32(52), Le32(1), Le32(0x1), Le32(0x23456789), Le32(5), Le32(5),
                                {0x16, 0x10, 0x02, 0x01, 0x0E, 0, 0, 0}, {2, 0, 4, 0}, Le32(0x04000001),
                                {0, 0, 0, 0}, Le32(52)});
    EXPECT_THAT(out, ElementsAreArray(expected));
    EXPECT_EQ(EnhancedPacketBlockSize(5), 52u);
    for (std::size_t n : {0u, 1u, 4u, 517u}) {
        Bytes b;
        Bytes d(n, 0x55);
        AppendEnhancedPacket(b, 0, 0, d.data(), n, 0);
        EXPECT_EQ(b.size(), EnhancedPacketBlockSize(n)) << n;
    }
}

TEST(PcapngWriter, EnhancedPacketWithACommentHasTheKnownBytesAndReadsBack)
{
    Bytes out;
    const Bytes data = {0x4B};
    AppendEnhancedPacket(out, 0, 7, data.data(), data.size(), 0, "hello");
    const Bytes expected = Cat({Le32(6), Le32(60), Le32(0), Le32(0), Le32(7), Le32(1), Le32(1), {0x4B, 0, 0, 0},
                                {1, 0, 5, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0}, {2, 0, 4, 0}, Le32(0), {0, 0, 0, 0},
                                Le32(60)});
    EXPECT_THAT(out, ElementsAreArray(expected));
    EXPECT_EQ(out.size(), EnhancedPacketBlockSize(1) + CommentOptionSize(5));
    EXPECT_EQ(CommentOptionSize(0), 0u);

    Bytes file;
    AppendSectionHeader(file, "");
    AppendInterfaceDescription(file, LINKTYPE_USER3, "context", "");
    file.insert(file.end(), out.begin(), out.end());
    PcapngFile read;
    std::string error;
    ASSERT_TRUE(ReadPcapng(file.data(), file.size(), read, error)) << error;
    ASSERT_EQ(read.packets.size(), 1u);
    EXPECT_EQ(read.packets[0].comment, "hello");
    EXPECT_EQ(read.packets[0].flags, 0u);
    EXPECT_THAT(read.packets[0].data, ElementsAre(0x4B));
}

TEST(PcapngWriter, FlagBitsAreTheFormatsOwn)
{
    EXPECT_EQ(LINKTYPE_USER0, 147);
    EXPECT_EQ(LINKTYPE_USER1, 148);
    EXPECT_EQ(LINKTYPE_USER3, 150);
    EXPECT_EQ(EPB_FLAG_INBOUND, 1u);
    EXPECT_EQ(EPB_FLAG_OUTBOUND, 2u);
    EXPECT_EQ(EPB_FLAG_CRC_ERROR, 0x01000000u);
    EXPECT_EQ(EPB_FLAG_TOO_LONG, 0x02000000u);
    EXPECT_EQ(EPB_FLAG_TOO_SHORT, 0x04000000u);
}

TEST(PcapngReader, ReadsBackWhatWasWritten)
{
    const Written w = SampleFile();
    PcapngFile file;
    std::string error;
    ASSERT_TRUE(Read(w.bytes, file, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(file.userAppl, "kvterm 1.0.0");
    ASSERT_EQ(file.interfaces.size(), 2u);
    EXPECT_EQ(file.interfaces[0].linkType, LINKTYPE_USER0);
    EXPECT_EQ(file.interfaces[0].name, "COM1");
    EXPECT_EQ(file.interfaces[0].description, "/dev/ttyUSB0");
    EXPECT_EQ(file.interfaces[0].tsresol, 6);
    EXPECT_EQ(file.interfaces[1].linkType, LINKTYPE_USER1);
    EXPECT_EQ(file.interfaces[1].name, "COM2");
    ASSERT_EQ(file.packets.size(), 6u);
    for (std::uint8_t len = 0; len <= 5; ++len) {
        const PcapngPacket& p = file.packets[len];
        EXPECT_EQ(p.interfaceId, len % 2u);
        EXPECT_EQ(p.timestampUs, 1'700'000'000'000'000ull + len);
        EXPECT_EQ(p.originalLength, len);
        EXPECT_EQ(p.flags, len % 2 ? EPB_FLAG_OUTBOUND : EPB_FLAG_INBOUND | EPB_FLAG_CRC_ERROR);
        ASSERT_EQ(p.data.size(), len);
        for (std::uint8_t i = 0; i < len; ++i) EXPECT_EQ(p.data[i], 0xA0 + i);
    }
}

TEST(PcapngReader, EveryCutIsEitherABlockBoundaryOrReportedAsTruncated)
{
    const Written w = SampleFile();
    for (std::size_t cut = 1; cut < w.bytes.size(); ++cut) {
        const Bytes prefix(w.bytes.begin(), w.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        PcapngFile file;
        std::string error;
        const bool boundary = std::find(w.blockEnds.begin(), w.blockEnds.end(), cut) != w.blockEnds.end();
        EXPECT_EQ(Read(prefix, file, error), boundary) << cut;
        // What was read whole before the cut is kept: the section, interfaces and packets.
        const std::size_t whole = static_cast<std::size_t>(
            std::upper_bound(w.blockEnds.begin(), w.blockEnds.end(), cut) - w.blockEnds.begin());
        EXPECT_EQ(file.sections, whole >= 1 ? 1u : 0u) << cut;
        EXPECT_EQ(file.interfaces.size(), std::min<std::size_t>(whole > 1 ? whole - 1 : 0, 2)) << cut;
        EXPECT_EQ(file.packets.size(), whole > 3 ? whole - 3 : 0) << cut;
        if (boundary) continue;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        // Below 4 bytes not even the first block's type is there.
        EXPECT_THAT(error, HasSubstr(cut < 4 ? "not a pcapng file" : "truncated")) << cut << ": " << error;
    }
}

struct DamageCase {
    const char* name;
    std::size_t offset; // where to overwrite in SampleFile()
    Bytes with;
    const char* reason;
};

class PcapngDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(PcapngDamageTest, IsRefusedWithItsReason)
{
    const DamageCase& c = GetParam();
    Bytes b = SampleFile().bytes;
    std::copy(c.with.begin(), c.with.end(), b.begin() + static_cast<std::ptrdiff_t>(c.offset));
    PcapngFile file;
    std::string error;
    EXPECT_FALSE(Read(b, file, error));
    EXPECT_THAT(error, HasSubstr(c.reason));
}

// Offsets into SampleFile(): SHB 0..47, first IDB 48..103 (options from 64), second IDB
// 104..159, first EPB 160.
INSTANTIATE_TEST_SUITE_P(
    Damage, PcapngDamageTest,
    ::testing::Values(DamageCase{"ClassicPcap", 0, {0xD4, 0xC3, 0xB2, 0xA1}, "not a pcapng file"},
                      DamageCase{"BadMagic", 8, {0x4D, 0x3C, 0x2B, 0x99}, "byte-order magic"},
                      DamageCase{"MajorVersion2", 12, {2, 0}, "major version 2"},
                      DamageCase{"LengthNotAMultipleOfFour", 52, {57, 0, 0, 0}, "impossible length"},
                      DamageCase{"LengthBelowTwelve", 52, {8, 0, 0, 0}, "impossible length"},
                      DamageCase{"LengthPastTheEnd", 52, {0, 0, 0, 1}, "truncated"},
                      DamageCase{"TrailingLengthDiffers", 100, {60, 0, 0, 0}, "mismatched lengths"},
                      DamageCase{"OptionPastTheBlock", 66, {0xFF, 0x00}, "option"},
                      DamageCase{"UndescribedInterface", 168, {2, 0, 0, 0}, "interface 2"},
                      DamageCase{"CapturedPastTheBlock", 180, {200, 0, 0, 0}, "more data than its block"},
                      DamageCase{"ImpossibleResolution", 92, {0xC0}, "if_tsresol"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PcapngReader, ConvertsOtherResolutionsToMicroseconds)
{
    struct Case {
        std::uint8_t tsresol;
        std::uint64_t ts;
        std::uint64_t us;
    };
    for (const Case& c : {Case{3, 1500, 1'500'000}, Case{9, 2'000'123'999, 2'000'123}, Case{0, 7, 7'000'000},
                          Case{0x80 | 10, 3 * 1024 + 512, 3'500'000}, Case{0x80 | 63, 1ull << 62, 500'000}}) {
        Bytes b;
        AppendSectionHeader(b, "");
        const std::size_t idb = b.size();
        AppendInterfaceDescription(b, LINKTYPE_USER0, "", "");
        b[idb + 20] = c.tsresol; // the value of if_tsresol, the first option
        AppendEnhancedPacket(b, 0, c.ts, nullptr, 0, 0);
        PcapngFile file;
        std::string error;
        ASSERT_TRUE(Read(b, file, error)) << error;
        EXPECT_EQ(file.interfaces[0].tsresol, c.tsresol);
        EXPECT_EQ(file.packets[0].timestampUs, c.us) << int(c.tsresol);
        EXPECT_EQ(file.packets[0].flags, 0u);
    }
}

TEST(PcapngReader, ReadsABigEndianSection)
{
    auto be32 = [](std::uint32_t v) { return Bytes{Bytes::value_type(v >> 24), Bytes::value_type(v >> 16), Bytes::value_type(v >> 8), Bytes::value_type(v)}; };
    const Bytes b = Cat({be32(0x0A0D0D0A), be32(28), be32(0x1A2B3C4D), {0, 1, 0, 0}, be32(0xFFFFFFFF), be32(0xFFFFFFFF), be32(28),
                         be32(1), be32(20), {0, 147, 0, 0}, be32(0), be32(20),
                         be32(6), be32(44), be32(0), be32(0), be32(42), be32(3), be32(3), {1, 2, 3, 0},
                         {0, 2, 0, 4}, be32(EPB_FLAG_OUTBOUND), be32(44)});
    PcapngFile file;
    std::string error;
    ASSERT_TRUE(Read(b, file, error)) << error;
    ASSERT_EQ(file.interfaces.size(), 1u);
    EXPECT_EQ(file.interfaces[0].linkType, LINKTYPE_USER0);
    ASSERT_EQ(file.packets.size(), 1u);
    EXPECT_EQ(file.packets[0].timestampUs, 42u);
    EXPECT_EQ(file.packets[0].flags, EPB_FLAG_OUTBOUND);
    EXPECT_THAT(file.packets[0].data, ElementsAre(1, 2, 3));
}

TEST(PcapngReader, SkipsUnknownBlocksAndNumbersLaterSectionsInterfacesOnward)
{
    Bytes b;
    AppendSectionHeader(b, "first");
    AppendInterfaceDescription(b, LINKTYPE_USER0, "COM1", "");
    const Bytes unknown = Cat({Le32(0x00000BAD), Le32(16), {1, 2, 3, 4}, Le32(16)});
    b.insert(b.end(), unknown.begin(), unknown.end());
    AppendSectionHeader(b, "second");
    AppendInterfaceDescription(b, LINKTYPE_USER1, "COM2", "");
    const std::uint8_t byte = 0x42;
    AppendEnhancedPacket(b, 0, 5, &byte, 1, EPB_FLAG_INBOUND);
    PcapngFile file;
    std::string error;
    ASSERT_TRUE(Read(b, file, error)) << error;
    EXPECT_EQ(file.userAppl, "first");
    ASSERT_EQ(file.interfaces.size(), 2u);
    ASSERT_EQ(file.packets.size(), 1u);
    EXPECT_EQ(file.packets[0].interfaceId, 1u);
    EXPECT_EQ(file.interfaces[file.packets[0].interfaceId].name, "COM2");
}

TEST(PcapngReader, EmptyAndForeignFilesAreRefused)
{
    PcapngFile file;
    std::string error;
    EXPECT_FALSE(ReadPcapng(nullptr, 0, file, error));
    EXPECT_EQ(error, "empty file");
    const std::string text = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    EXPECT_FALSE(ReadPcapng(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), file, error));
    EXPECT_THAT(error, HasSubstr("not a pcapng file"));
}
