#include "LinkFixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(Crc16Usb, CatalogueCheckValue)
{
    const std::string check = "123456789";
    EXPECT_EQ(Crc16Usb(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xB4C8);
}

TEST(Crc16Usb, EmptyInputIsTheComplementedInit)
{
    EXPECT_EQ(Crc16Usb(nullptr, 0), 0x0000);
}

TEST(Crc16Usb, IncrementalUpdateGivesTheSameFcs)
{
    const Bytes data = {0x01, 0x0E, 0x01, 0x01, DLE, ETX};
    std::uint16_t crc = CRC16_USB_INIT;
    for (std::uint8_t b : data) crc = Crc16UsbUpdate(crc, b);
    EXPECT_EQ(crc ^ CRC16_USB_XOROUT, 0x098A);
    EXPECT_EQ(Crc16Usb(data.data(), data.size()), 0x098A);
}

struct FrameCase {
    const char* name;
    Bytes data;
    Bytes wire;
};

// Hand-framed; each FCS is CRC-16/USB (poly 0x8005 reflected, init and xorout 0xFFFF) over
// the data and DLE ETX, low byte first.
const FrameCase MAP27_FRAMES[] = {
    {"LinkRequest", {0x01, 0x0E, 0x01, 0x01}, {0x16, 0x10, 0x02, 0x01, 0x0E, 0x01, 0x01, 0x10, 0x03, 0x8A, 0x09}},
    {"LinkAck", {0x02, 0x01, 0x01, 0x00}, {0x16, 0x10, 0x02, 0x02, 0x01, 0x01, 0x00, 0x10, 0x03, 0x8F, 0xFB}},
    {"Empty", {}, {0x16, 0x10, 0x02, 0x10, 0x03, 0xB3, 0x8E}},
    {"LoneDle", {0x10}, {0x16, 0x10, 0x02, 0x10, 0x10, 0x10, 0x03, 0xC2, 0x3B}},
    {"DleDoubledCountedOnce", {0x41, 0x10, 0x42}, {0x16, 0x10, 0x02, 0x41, 0x10, 0x10, 0x42, 0x10, 0x03, 0x0E, 0xE5}},
};

// Length L = n + 1, the message, then (L + sum of the bytes) mod 256.
const FrameCase SUP_FRAMES[] = {
    {"Initialise", {0x00, 0xB5, 0x00, 0x00, 0x00, 0x01, 0x06}, {0x08, 0x00, 0xB5, 0x00, 0x00, 0x00, 0x01, 0x06, 0xC4}},
    {"TwoBytes", {0x41, 0x42}, {0x03, 0x41, 0x42, 0x86}},
    {"Empty", {}, {0x01, 0x01}},
    {"ChecksumWraps", {0xFF, 0x02}, {0x03, 0xFF, 0x02, 0x04}},
};

// The longest MAP27 frame: 255 DLEs, each doubled.
Bytes AllDlesWire()
{
    Bytes w = {0x16, 0x10, 0x02};
    for (int i = 0; i < 510; ++i) w.push_back(0x10);
    for (std::uint8_t b : {0x10, 0x03, 0xE2, 0x39}) w.push_back(b);
    return w;
}

class Map27FrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Map27FrameTest, BuildsTheKnownWireBytes)
{
    EXPECT_THAT(Map27Wire(GetParam().data), ElementsAreArray(GetParam().wire));
}

INSTANTIATE_TEST_SUITE_P(KnownFrames, Map27FrameTest, ::testing::ValuesIn(MAP27_FRAMES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Map27Frame, WorstCaseOfAllDlesFitsTheLargestFrame)
{
    const Bytes wire = Map27Wire(Bytes(255, DLE));
    EXPECT_EQ(wire.size(), MAP27_MAX_FRAME);
    EXPECT_EQ(wire, AllDlesWire());
}

class SupFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SupFrameTest, BuildsTheKnownWireBytes)
{
    EXPECT_THAT(SupWire(GetParam().data), ElementsAreArray(GetParam().wire));
}

INSTANTIATE_TEST_SUITE_P(KnownFrames, SupFrameTest, ::testing::ValuesIn(SUP_FRAMES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SupFrame, LongestFramableMessageAndTheFirstThatIsRefused)
{
    Bytes out(SUP_MAX_FRAME + 1, 0xAA);
    const Bytes longest(SUP_MAX_MESSAGE, 0x01);
    EXPECT_EQ(BuildSupFrame(longest.data(), longest.size(), out.data()), SUP_MAX_MESSAGE + 2);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[SUP_MAX_MESSAGE + 1], static_cast<std::uint8_t>(0xFF + SUP_MAX_MESSAGE));

    const Bytes tooLong(SUP_MAX_MESSAGE + 1, 0x01);
    std::fill(out.begin(), out.end(), 0xAA);
    EXPECT_EQ(BuildSupFrame(tooLong.data(), tooLong.size(), out.data()), 0u);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xAA), static_cast<long>(out.size()));
}

class SendFrameTest : public LinkFixture {
protected:
    void SetUp() override { ASSERT_EQ(StartComms(), 1); }
};

// The same known frames, written to the port by the link's SendFrame.
TEST_F(SendFrameTest, Map27WritesTheKnownFrames)
{
    for (const FrameCase& c : MAP27_FRAMES) {
        Message m(c.data);
        SendFrame(m.buffer);
        EXPECT_THAT(port.TakeWritten(), ElementsAreArray(c.wire)) << c.name;
        EXPECT_EQ(TxCrc, c.wire[c.wire.size() - 2] | c.wire.back() << 8) << c.name;
    }
}

TEST_F(SendFrameTest, SupWritesTheKnownFramesAndKeepsTheChecksum)
{
    ProtocolMode = PROTOCOL_SUP;
    for (const FrameCase& c : SUP_FRAMES) {
        Message m(c.data);
        SendFrame(m.buffer);
        EXPECT_THAT(port.TakeWritten(), ElementsAreArray(c.wire)) << c.name;
        EXPECT_EQ(TxChecksum, c.wire.back()) << c.name;
    }
}

TEST_F(SendFrameTest, Map27WritesTheLongestMessageWhole)
{
    Message m(Bytes(255, DLE));
    SendFrame(m.buffer);
    EXPECT_EQ(port.TakeWritten(), AllDlesWire());
}
