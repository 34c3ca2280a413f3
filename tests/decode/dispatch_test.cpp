#include "DecodeFixture.h"

#include "platform/NetMessage.h"

#include <cstring>

namespace {

class DispatchTest : public DecodeTest {
protected:
    // A NetMessage: count byte, then the bytes.
    void Dispatch(const std::vector<std::uint8_t>& bytes)
    {
        NetMessage message = {};
        message[0] = static_cast<std::uint8_t>(bytes.size());
        if (!bytes.empty()) std::memcpy(message + 1, bytes.data(), bytes.size());
        DispatchReceived(message);
    }
    void Modes(int protocol, int operating, int debug)
    {
        ProtocolMode = protocol;
        OperatingMode = operating;
        DebugMode = debug;
    }
};

TEST_F(DispatchTest, Map27HeaderOnlyIsDropped)
{
    Modes(0, 0, 1);
    Dispatch(Hex("07 00 00 00"));
    EXPECT_TRUE(views.trunkRx.lines.empty());
    EXPECT_EQ(views.trunkGrid.currentRow, -1); // grid never touched
}

TEST_F(DispatchTest, SupMessageWithoutBytesIsDropped)
{
    Modes(1, 1, 1);
    Dispatch({});
    EXPECT_TRUE(views.pmrRx.lines.empty());
    EXPECT_EQ(views.pmrGrid.currentRow, -1);
}

TEST_F(DispatchTest, Map27BodyFollowsTheFourLinkTransferBytes)
{
    Modes(0, 0, 1);
    Dispatch(Hex("07 01 02 03 B0"));
    EXPECT_EQ(views.trunkRx.lines, std::vector<std::string>{"B0 "});
    EXPECT_EQ(views.trunkGrid.cells[0][0], "B0");
    EXPECT_EQ(TrunkRow(0), "Radio Personality (5.2.2.8.2)");
    EXPECT_EQ(views.trunkGrid.cells[1][0], " "); // one byte decoded
}

TEST_F(DispatchTest, HexLineIsUpperCaseAndEndsWithABlank)
{
    Modes(0, 0, 1);
    Dispatch(Hex("07 01 02 03 80 01 00 2A 0A FF"));
    ASSERT_EQ(views.trunkRx.lines.size(), 2u);
    EXPECT_EQ(views.trunkRx.lines[0], "80 01 00 2A 0A FF ");
}

TEST_F(DispatchTest, SupLeadingByteAloneReachesThePmrDecoderWithLengthOne)
{
    Modes(1, 1, 1);
    Dispatch(Hex("00"));
    EXPECT_EQ(views.pmrRx.lines, std::vector<std::string>{"00 "});
    EXPECT_EQ(views.pmrGrid.cells[0][0], " ");
    EXPECT_EQ(views.pmrGrid.currentRow, 0);
    EXPECT_TRUE(views.lamps.changes.empty());
}

TEST_F(DispatchTest, SupBodyStartsAtTheLeadingByte)
{
    Modes(1, 1, 1);
    Dispatch(Hex("00 B2 03"));
    EXPECT_EQ(views.pmrRx.lines, std::vector<std::string>{"00 B2 03 "});
    EXPECT_EQ(PmrRow(0), "Data Send Acknowledge");
    EXPECT_EQ(PmrRow(1), "Retries");
}

TEST_F(DispatchTest, DebugOffAddsNoHexLineButDecodersStillRun)
{
    Modes(0, 0, 0);
    Dispatch(Hex("07 01 02 03 80 00 0C 35 00 05"));
    EXPECT_EQ(views.trunkRx.lines, std::vector<std::string>{"314  STATUS  5 "});
    EXPECT_EQ(TrunkRow(0), "Receive Status (5.2.2.1.2)");

    Modes(1, 1, 0);
    Dispatch(Hex("00 B2 03"));
    EXPECT_TRUE(views.pmrRx.lines.empty());
    EXPECT_EQ(PmrRow(0), "Data Send Acknowledge");
}

TEST_F(DispatchTest, OnlyDebugModeOneAddsTheHexLine)
{
    for (int debug : {0, 2, -1, 255}) {
        Modes(0, 0, debug);
        Dispatch(Hex("07 01 02 03 B5 01"));
        EXPECT_TRUE(views.trunkRx.lines.empty()) << debug;
        EXPECT_EQ(TrunkRow(0), "Network Information (5.2.2.8.6)") << debug;
    }
    Modes(0, 0, 1);
    Dispatch(Hex("07 01 02 03 B5 01"));
    EXPECT_EQ(views.trunkRx.lines, std::vector<std::string>{"B5 01 "});
}

TEST_F(DispatchTest, HexLineGoesToTheListOfTheOperatingMode)
{
    Modes(0, 0, 1);
    Dispatch(Hex("07 01 02 03 B5"));
    EXPECT_EQ(views.trunkRx.lines.size(), 1u);
    EXPECT_TRUE(views.pmrRx.lines.empty());

    Modes(0, 1, 1); // PMR mode over MAP27: PMR list, PMR decoder
    Dispatch(Hex("07 01 02 03 00 B2 01"));
    EXPECT_EQ(views.pmrRx.lines, std::vector<std::string>{"00 B2 01 "});
    EXPECT_EQ(PmrRow(0), "Data Send Acknowledge");
    EXPECT_EQ(views.trunkRx.lines.size(), 1u);
}

TEST_F(DispatchTest, TrunkModeOverSupDecodesTheLeadingByteAsTheType)
{
    Modes(1, 0, 1);
    Dispatch(Hex("B2 05"));
    EXPECT_EQ(views.trunkRx.lines, std::vector<std::string>{"B2 05 "});
    EXPECT_EQ(TrunkRow(0), "Operating Condition (5.2.2.8.5)");
}

TEST_F(DispatchTest, OnlyProtocolModeZeroHasTheLinkTransferHeader)
{
    Modes(2, 1, 1);
    Dispatch(Hex("00 B2 03"));
    EXPECT_EQ(views.pmrRx.lines, std::vector<std::string>{"00 B2 03 "});
    EXPECT_EQ(PmrRow(1), "Retries");
}

TEST_F(DispatchTest, UnknownOperatingModeGetsTheHexLineButNoDecoding)
{
    Modes(0, 2, 1);
    Dispatch(Hex("07 01 02 03 B1 05"));
    EXPECT_EQ(views.pmrRx.lines, std::vector<std::string>{"B1 05 "});
    EXPECT_EQ(views.trunkGrid.currentRow, -1);
    EXPECT_EQ(views.pmrGrid.currentRow, -1);
    EXPECT_EQ(RadioParameters.OwnPrefix, 0);
}

// A received EDM can be longer than the byte-meaning table: the grid shows the
// first 40 bytes, the hex line and the decoded line take the whole body.
TEST_F(DispatchTest, BodyLongerThanTheTableIsShownWholeInTheLines)
{
    Modes(0, 0, 1);
    std::vector<std::uint8_t> bytes = Hex("07 01 02 03 82 00 0C 35 00 B7");
    std::string text;
    for (int i = 0; i < 245; ++i) text += static_cast<char>('A' + i % 26);
    bytes = Concat(bytes, text);
    ASSERT_EQ(bytes.size(), 255u);
    Dispatch(bytes);

    ASSERT_EQ(views.trunkRx.lines.size(), 2u);
    EXPECT_EQ(views.trunkRx.lines[0].size(), 3u * 251);
    EXPECT_EQ(views.trunkRx.lines[0].substr(0, 18), "82 00 0C 35 00 B7 ");
    EXPECT_EQ(views.trunkRx.lines[0].substr(3 * 250), "4B "); // 'K', the last text byte
    // Fleet, type and text cut at 255 characters.
    const std::string& line = views.trunkRx.lines[1];
    EXPECT_EQ(line.size(), 255u);
    EXPECT_EQ(line.substr(0, 13 + 3), "314  EDM     ABC");
    EXPECT_EQ(line.substr(13), text.substr(0, 255 - 13));

    for (int row = 0; row < 40; ++row) EXPECT_EQ(views.trunkGrid.cells[row][0].size(), 2u) << row;
    EXPECT_EQ(views.trunkGrid.cells[39][0], "48"); // body byte 39: text byte 33, 'H'
    EXPECT_EQ(views.trunkGrid.cells[40][0], " ");
}

TEST_F(DispatchTest, LongestSupBodyGivesTheLongestHexLine)
{
    Modes(1, 1, 1);
    std::vector<std::uint8_t> bytes(255, 0xC7);
    Dispatch(bytes);
    ASSERT_EQ(views.pmrRx.lines.size(), 1u);
    EXPECT_EQ(views.pmrRx.lines[0].size(), 765u);
    EXPECT_EQ(PmrRow(0), "Error Report");
    EXPECT_EQ(PmrRow(1), "Undefined Error Number");
}

} // namespace
