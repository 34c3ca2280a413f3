#include "capture/RecordingContext.h"

#include "decode/Rxfunc_unit.h"
#include "link/COM_LVL00.h"
#include "shell/CoreState.h"
#include "shell/MainForm.h"

#include <gmock/gmock.h>

#include <algorithm>

using ::testing::ElementsAreArray;

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes NUMBERING = {0xB1, 0x05, 0x0C, 0x35, 0x0C, 0x1E, 0x0C, 0x80, 0x8D, 0x7A, 0x0E, 0x00, 0x05, 0x0D, 0x7A};

// The context now, written as the recorder writes it and read back as any reader would.
PcapngFile Written()
{
    Bytes out;
    AppendSectionHeader(out, "kvterm");
    AppendRecordingContextInterface(out);
    AppendRecordingContext(out, 0, 1'766'394'000'000'000ull);
    PcapngFile file;
    std::string error;
    EXPECT_TRUE(ReadPcapng(out.data(), out.size(), file, error)) << error;
    return file;
}

RecordingContext Parsed(const Bytes& data)
{
    RecordingContext context;
    EXPECT_TRUE(ParseRecordingContext(data.data(), data.size(), context));
    return context;
}

class RecordingContextTest : public ::testing::Test {
protected:
    RecordingContextTest() { ResetCoreState(); }
    ~RecordingContextTest() override { ResetCoreState(); }
};

} // namespace

TEST_F(RecordingContextTest, IsAPacketOfItsOwnInterfaceWithTheModesAndTheNumberingInForce)
{
    OperatingMode = 1;
    ProtocolMode = PROTOCOL_SUP;
    DebugMode = 0;
    std::copy(NUMBERING.begin(), NUMBERING.end(), LastNumberingInformation.body);
    LastNumberingInformation.length = static_cast<int>(NUMBERING.size());
    const PcapngFile file = Written();
    ASSERT_EQ(file.interfaces.size(), 1u);
    EXPECT_EQ(file.interfaces[0].linkType, LINKTYPE_USER3);
    EXPECT_EQ(file.interfaces[0].name, "context");
    ASSERT_EQ(file.packets.size(), 1u);
    const PcapngPacket& p = file.packets[0];
    EXPECT_EQ(p.flags, 0u); // neither inbound nor outbound
    EXPECT_EQ(p.timestampUs, 1'766'394'000'000'000ull);
    // The layout other readers rely on: tag, version, modes, length, the message.
    Bytes expected = {'K', 'V', 'C', 'X', 1, 1, 1, 0, 15};
    expected.insert(expected.end(), NUMBERING.begin(), NUMBERING.end());
    EXPECT_THAT(p.data, ElementsAreArray(expected));
    EXPECT_EQ(p.comment, "kvterm context: PMR mode, SUP, debug off, Numbering Information B1 05 0C 35 0C 1E 0C 80 8D "
                         "7A 0E 00 05 0D 7A");

    const RecordingContext context = Parsed(p.data);
    EXPECT_EQ(context.modes, (RecordingModes{1, PROTOCOL_SUP, 0}));
    EXPECT_EQ(context.numbering, NUMBERING);
    EXPECT_EQ(CurrentRecordingModes(), context.modes);
}

TEST_F(RecordingContextTest, BeforeAnyNumberingInformationItSaysSo)
{
    const PcapngFile file = Written();
    ASSERT_EQ(file.packets.size(), 1u);
    const RecordingContext context = Parsed(file.packets[0].data);
    EXPECT_EQ(context.modes, (RecordingModes{0, PROTOCOL_MAP27, 0}));
    EXPECT_TRUE(context.numbering.empty());
    EXPECT_EQ(file.packets[0].comment, "kvterm context: Trunk mode, MAP27, debug off, no Numbering Information");
}

TEST_F(RecordingContextTest, TheLongestNumberingInformationFitsTheReservedRoom)
{
    std::fill(std::begin(LastNumberingInformation.body), std::end(LastNumberingInformation.body), 0xAB);
    LastNumberingInformation.length = MAX_NUMBERING_INFORMATION;
    OperatingMode = 200; // no mode: named by its number
    Bytes out;
    AppendRecordingContext(out, 0, 0);
    EXPECT_LE(out.size(), MAX_RECORDING_CONTEXT_BLOCK);
    Bytes file;
    AppendSectionHeader(file, "");
    AppendRecordingContextInterface(file);
    file.insert(file.end(), out.begin(), out.end());
    PcapngFile read;
    std::string error;
    ASSERT_TRUE(ReadPcapng(file.data(), file.size(), read, error)) << error;
    EXPECT_EQ(Parsed(read.packets[0].data).numbering.size(), 255u);
    EXPECT_EQ(read.packets[0].comment.size(), std::string("kvterm context: mode 200, MAP27, debug off, Numbering Information").size() + 3 * 255);
}

TEST(RecordingContextData, OtherDataIsNoContextAndLaterVersionsAreRead)
{
    const Bytes good = {'K', 'V', 'C', 'X', 1, 0, 0, 1, 2, 0xB1, 0x05};
    struct Case {
        const char* what;
        Bytes data;
        bool read;
    };
    Bytes tag = good, version0 = good, past = good, later = good;
    tag[0] = 'X';
    version0[4] = 0;
    past[8] = 3; // more numbering than the data holds
    later[4] = 2;
    later.insert(later.end(), {9, 9, 9});
    for (const Case& c : {Case{"ours", good, true}, Case{"another tag", tag, false}, Case{"version 0", version0, false},
                          Case{"length past the end", past, false}, Case{"too short", Bytes(good.begin(), good.begin() + 8), false},
                          Case{"a later version with more bytes", later, true}}) {
        RecordingContext context;
        EXPECT_EQ(ParseRecordingContext(c.data.data(), c.data.size(), context), c.read) << c.what;
        if (c.read) {
            EXPECT_EQ(context.numbering, (Bytes{0xB1, 0x05})) << c.what;
        }
    }
}

TEST(RecordingContextText, NamesTheModesAndShowsTheMessage)
{
    struct Case {
        RecordingContext context;
        const char* text;
    };
    for (const Case& c : {Case{{{0, 0, 1}, {0xB1, 0x05, 0x0C}}, "Trunk mode, MAP27, debug on, Numbering Information B1 05 0C"},
                          Case{{{1, 1, 0}, {}}, "PMR mode, SUP, debug off, no Numbering Information"},
                          Case{{{7, 9, 3}, {0x0A}}, "mode 7, protocol 9, debug 3, Numbering Information 0A"}})
        EXPECT_EQ(DescribeRecordingContext(c.context), c.text);
}
