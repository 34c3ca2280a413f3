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

TEST(Crc16Usb, IncrementalUpdateMatchesWholeBuffer)
{
    const Bytes data = {0x01, 0x0E, 0x01, 0x01, DLE, ETX};
    std::uint16_t crc = CRC16_USB_INIT;
    for (std::uint8_t b : data) crc = Crc16UsbUpdate(crc, b);
    EXPECT_EQ(crc ^ CRC16_USB_XOROUT, Crc16Usb(data.data(), data.size()));
    EXPECT_EQ(Crc16Usb(data.data(), data.size()), 0x098A);
}

struct FrameCase {
    const char* name;
    Bytes data;
    Bytes wire;
};

class Map27FrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Map27FrameTest, BuildsTheKnownWireBytes)
{
    const FrameCase& c = GetParam();
    EXPECT_THAT(Map27Wire(c.data), ElementsAreArray(c.wire));
    EXPECT_EQ(Map27Wire(c.data).size(), 7 + c.data.size() + std::count(c.data.begin(), c.data.end(), DLE));
}

INSTANTIATE_TEST_SUITE_P(
    KnownFrames, Map27FrameTest,
    ::testing::Values(
        FrameCase{"LinkRequest", {0x01, 0x0E, 0x01, 0x01}, {0x16, 0x10, 0x02, 0x01, 0x0E, 0x01, 0x01, 0x10, 0x03, 0x8A, 0x09}},
        FrameCase{"LinkAck", {0x02, 0x01, 0x01, 0x00}, {0x16, 0x10, 0x02, 0x02, 0x01, 0x01, 0x00, 0x10, 0x03, 0x8F, 0xFB}},
        FrameCase{"Empty", {}, [] {
                      Bytes w = {0x16, 0x10, 0x02, 0x10, 0x03};
                      const Bytes covered = {0x10, 0x03};
                      const std::uint16_t fcs = Crc16Usb(covered.data(), covered.size());
                      w.push_back(static_cast<std::uint8_t>(fcs & 0xFF));
                      w.push_back(static_cast<std::uint8_t>(fcs >> 8));
                      return w;
                  }()},
        FrameCase{"DleDoubledCountedOnce", {0x41, 0x10, 0x42}, [] {
                      Bytes w = {0x16, 0x10, 0x02, 0x41, 0x10, 0x10, 0x42, 0x10, 0x03};
                      const Bytes covered = {0x41, 0x10, 0x42, 0x10, 0x03};
                      const std::uint16_t fcs = Crc16Usb(covered.data(), covered.size());
                      w.push_back(static_cast<std::uint8_t>(fcs & 0xFF));
                      w.push_back(static_cast<std::uint8_t>(fcs >> 8));
                      return w;
                  }()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Map27Frame, WorstCaseOfAllDlesFitsTheLargestFrame)
{
    const Bytes data(255, DLE);
    const Bytes wire = Map27Wire(data);
    EXPECT_EQ(wire.size(), MAP27_MAX_FRAME);
}

class SupFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SupFrameTest, BuildsTheKnownWireBytes)
{
    EXPECT_THAT(SupWire(GetParam().data), ElementsAreArray(GetParam().wire));
}

INSTANTIATE_TEST_SUITE_P(
    KnownFrames, SupFrameTest,
    ::testing::Values(
        FrameCase{"Initialise", {0x00, 0xB5, 0x00, 0x00, 0x00, 0x01, 0x06}, {0x08, 0x00, 0xB5, 0x00, 0x00, 0x00, 0x01, 0x06, 0xC4}},
        FrameCase{"TwoBytes", {0x41, 0x42}, {0x03, 0x41, 0x42, 0x86}},
        FrameCase{"Empty", {}, {0x01, 0x01}},
        FrameCase{"ChecksumWraps", {0xFF, 0x02}, {0x03, 0xFF, 0x02, 0x04}}),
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

TEST_F(SendFrameTest, Map27WritesTheFramedMessage)
{
    const struct {
        Bytes message;
        Bytes wire;
    } cases[] = {
        {{0x01, 0x0E, 0x01, 0x01}, {0x16, 0x10, 0x02, 0x01, 0x0E, 0x01, 0x01, 0x10, 0x03, 0x8A, 0x09}},
        {{0x02, 0x01, 0x01, 0x00}, {0x16, 0x10, 0x02, 0x02, 0x01, 0x01, 0x00, 0x10, 0x03, 0x8F, 0xFB}},
        {{0x10}, Map27Wire({0x10})},
        {{}, Map27Wire({})},
    };
    for (const auto& c : cases) {
        Message m(c.message);
        SendFrame(m.buffer);
        EXPECT_THAT(port.TakeWritten(), ElementsAreArray(c.wire));
    }
    const Bytes lastCovered = {DLE, ETX}; // the empty message sent last
    EXPECT_EQ(TxCrc, Crc16Usb(lastCovered.data(), lastCovered.size()));
}

TEST_F(SendFrameTest, Map27WritesTheLongestMessageWhole)
{
    Message m(Bytes(255, DLE));
    SendFrame(m.buffer);
    EXPECT_EQ(port.TakeWritten(), Map27Wire(Bytes(255, DLE)));
}

TEST_F(SendFrameTest, SupKeepsTheChecksumItSent)
{
    ProtocolMode = PROTOCOL_SUP;
    Message m({0xFF, 0x02});
    SendFrame(m.buffer);
    EXPECT_THAT(port.TakeWritten(), ElementsAre(0x03, 0xFF, 0x02, 0x04));
    EXPECT_EQ(TxChecksum, 0x04);
}
