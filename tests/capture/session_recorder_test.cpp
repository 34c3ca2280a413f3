#include "../link/LinkFixture.h"
#include "RecordingDoubles.h"

#include "capture/Pcapng.h"
#include "capture/RecordingContext.h"
#include "capture/SessionRecorder.h"

#include <gmock/gmock.h>


using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr const char* PATH = "session.pcapng";

} // namespace

class SessionRecorder : public LinkFixture {
protected:
    SessionRecorder()
    {
        SettingsRecord.ComPortIndex = 2; // COM3
        recorder.onFailed = [this](const std::string& text) { failures.push_back(text); };
    }

    void StartRecording()
    {
        std::string error;
        ASSERT_TRUE(recorder.Start(PATH, error)) << error;
    }

    PcapngFile Read(bool expectWhole = true)
    {
        PcapngFile file;
        std::string error;
        const Bytes& bytes = files.files[PATH];
        const bool whole = ReadPcapng(bytes.data(), bytes.size(), file, error);
        EXPECT_EQ(whole, expectWhole) << error;
        return file;
    }

    std::uint64_t WallNow() const { return VIRTUAL_EPOCH_US + static_cast<std::uint64_t>(clock.Now()) * 1000; }

    // A recording taken apart: its contexts (each with the frames before it) and its frames.
    struct Parts {
        std::vector<RecordingContext> contexts;
        std::vector<std::size_t> framesBefore;
        std::vector<PcapngPacket> frames;
    };
    static Parts Split(const PcapngFile& file)
    {
        Parts parts;
        for (const PcapngPacket& p : file.packets) {
            RecordingContext context;
            if (file.interfaces[p.interfaceId].linkType == LINKTYPE_USER3) {
                EXPECT_TRUE(ParseRecordingContext(p.data.data(), p.data.size(), context));
                parts.contexts.push_back(context);
                parts.framesBefore.push_back(parts.frames.size());
            } else {
                parts.frames.push_back(p);
            }
        }
        return parts;
    }

    InstalledWallClock wallClock{clock};
    InstalledFileSystem files;
    TSessionRecorder recorder{[](int comNumber) { return "/dev/ttyS" + std::to_string(comNumber - 1); }};
    std::vector<std::string> failures;
};

TEST_F(SessionRecorder, SectionHeaderNamesKvtermAndItsVersion)
{
    StartRecording();
    const PcapngFile file = Read();
    // "kvterm N.N.N", spelt out: GoogleTest's regular expressions on Windows know no [0-9].
    const auto version = [](const std::string& text) {
        if (text.rfind("kvterm ", 0) != 0) return false;
        int dots = 0;
        bool digit = false;
        for (char c : text.substr(7)) {
            if (c == '.' && digit) ++dots, digit = false;
            else if (c >= '0' && c <= '9') digit = true;
            else return false;
        }
        return dots == 2 && digit;
    };
    EXPECT_TRUE(version(file.userAppl)) << file.userAppl;
    EXPECT_EQ(file.userAppl, RecordingApplication());
    // Only the context so far, on its own interface.
    ASSERT_EQ(file.interfaces.size(), 1u);
    EXPECT_EQ(file.interfaces[0].linkType, LINKTYPE_USER3);
    EXPECT_EQ(file.interfaces[0].name, "context");
    ASSERT_EQ(file.packets.size(), 1u);
    EXPECT_EQ(file.packets[0].timestampUs, WallNow());
    EXPECT_EQ(Split(file).contexts.size(), 1u);
    EXPECT_TRUE(recorder.Recording());
    EXPECT_EQ(recorder.FrameCount(), 0u);
}

TEST_F(SessionRecorder, Map27SessionIsRecordedFrameByFrameWithDirectionsTimesAndRejects)
{
    Start(PROTOCOL_MAP27);
    StartRecording();
    clock.Advance(10); // the first LR
    const Bytes lr = Map27Wire({0x01, 0x0E, 0x01, 0x01});
    const std::uint64_t lrTime = WallNow();
    clock.Advance(3);
    const std::uint64_t answerTime = WallNow();
    RadioSends({0x01, 0x0E, 0x01, 0x01}); // LR: the terminal answers with LR
    RadioSends({0x02, 0x01, 0x01, 0x00}); // LA: established, the terminal sends LA
    ASSERT_EQ(LinkState, LINK_ESTABLISHED);
    clock.Advance(4);
    Bytes corrupted = Map27Wire({0x04, 0x01, 0x01, 0x00, 0x41});
    corrupted[5] ^= 0x20;
    port.Deliver(corrupted);
    const Bytes lt = Map27Wire({0x04, 0x01, 0x01, 0x00, 0x10, 0x42});
    port.Deliver(lt);

    const PcapngFile file = Read();
    ASSERT_EQ(file.interfaces.size(), 2u); // the context's, then the port's
    EXPECT_EQ(file.interfaces[1].linkType, LINKTYPE_USER0);
    EXPECT_EQ(file.interfaces[1].name, "COM3");
    EXPECT_EQ(file.interfaces[1].description, "/dev/ttyS2");
    EXPECT_EQ(file.interfaces[1].tsresol, PCAPNG_TSRESOL_MICROSECONDS);
    const Parts parts = Split(file);
    EXPECT_EQ(parts.contexts.size(), 1u);
    const struct {
        Bytes data;
        std::uint32_t flags;
        std::uint64_t timeUs;
    } expected[] = {
        {lr, EPB_FLAG_OUTBOUND, lrTime},
        {Map27Wire({0x01, 0x0E, 0x01, 0x01}), EPB_FLAG_INBOUND, answerTime},
        {lr, EPB_FLAG_OUTBOUND, answerTime},
        {Map27Wire({0x02, 0x01, 0x01, 0x00}), EPB_FLAG_INBOUND, answerTime},
        {Map27Wire({0x02, 0x01, 0x01, 0x00}), EPB_FLAG_OUTBOUND, answerTime},
        {corrupted, EPB_FLAG_INBOUND | EPB_FLAG_CRC_ERROR, WallNow()},
        {lt, EPB_FLAG_INBOUND, WallNow()},
        {Map27Wire({0x02, 0x02, 0x01, 0x00}), EPB_FLAG_OUTBOUND, WallNow()},
    };
    ASSERT_EQ(parts.frames.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const PcapngPacket& frame = parts.frames[i];
        EXPECT_EQ(frame.data, expected[i].data);
        EXPECT_EQ(frame.originalLength, expected[i].data.size());
        EXPECT_EQ(frame.flags, expected[i].flags);
        EXPECT_EQ(frame.timestampUs, expected[i].timeUs);
        EXPECT_EQ(frame.interfaceId, 1u);
    }
    EXPECT_EQ(recorder.FrameCount(), std::size(expected));
}

TEST_F(SessionRecorder, SupFrameCutShortByTheGapIsFlaggedTooShort)
{
    Start(PROTOCOL_SUP);
    StartRecording();
    port.Deliver({0x03, 0x41});
    clock.Advance(60);
    const PcapngFile file = Read();
    ASSERT_EQ(file.interfaces.size(), 2u);
    EXPECT_EQ(file.interfaces[1].linkType, LINKTYPE_USER1);
    const Parts parts = Split(file);
    ASSERT_EQ(parts.frames.size(), 1u);
    EXPECT_THAT(parts.frames[0].data, ElementsAre(0x03, 0x41));
    EXPECT_EQ(parts.frames[0].flags, EPB_FLAG_INBOUND | EPB_FLAG_TOO_SHORT);
    EXPECT_EQ(parts.frames[0].timestampUs, VIRTUAL_EPOCH_US);
}

TEST_F(SessionRecorder, ProtocolChangeStartsANewInterfaceAndAReturnUsesTheEarlierOne)
{
    StartRecording();
    const int protocols[] = {PROTOCOL_MAP27, PROTOCOL_SUP, PROTOCOL_MAP27};
    for (int protocol : protocols) {
        Start(protocol); // as OK in Setup does: the protocol is taken at the link reset
        port.Deliver(protocol == PROTOCOL_SUP ? SupWire({0x41}) : Map27Wire({0x02, 0x01, 0x01, 0x00}));
    }
    const PcapngFile file = Read();
    ASSERT_EQ(file.interfaces.size(), 3u); // the context, MAP27, SUP
    EXPECT_EQ(file.interfaces[1].linkType, LINKTYPE_USER0);
    EXPECT_EQ(file.interfaces[2].linkType, LINKTYPE_USER1);
    EXPECT_EQ(file.interfaces[2].name, "COM3");
    const Parts parts = Split(file);
    // MAP27 answers the LA with an LR while the link is being reset.
    std::vector<std::uint32_t> ids;
    for (const PcapngPacket& p : parts.frames) ids.push_back(p.interfaceId);
    EXPECT_THAT(ids, ElementsAre(1, 1, 2, 1, 1));
    // The context at the start, and again before the first frame under each new protocol.
    std::vector<int> contextProtocols;
    for (const RecordingContext& c : parts.contexts) contextProtocols.push_back(c.modes.protocolMode);
    EXPECT_THAT(parts.framesBefore, ElementsAre(0, 2, 3));
    EXPECT_THAT(contextProtocols, ElementsAre(PROTOCOL_MAP27, PROTOCOL_SUP, PROTOCOL_MAP27));
}

TEST_F(SessionRecorder, ARecordingStartedAfterInitialiseHoldsTheModesAndTheRadiosNumbering)
{
    Establish();
    DebugMode = 1;
    const Bytes numbering = {0xB1, 0x05, 0x0C, 0x35, 0x0C, 0x1E, 0x0C, 0x80, 0x8D, 0x7A, 0x0E, 0x00, 0x05, 0x0D, 0x7A};
    Bytes lt = {0x04, 0x01, 0x01, 0x00};
    lt.insert(lt.end(), numbering.begin(), numbering.end());
    RadioSends(lt); // the radio's answer to Initialise, before the recording
    StartRecording();
    RadioSends({0x04, 0x02, 0x01, 0x00, 0x80, 0x05, 0x0C, 0x35, 0x00, 0x05});
    const Parts parts = Split(Read());
    ASSERT_EQ(parts.contexts.size(), 1u); // nothing changed after the start
    EXPECT_EQ(parts.framesBefore[0], 0u);
    EXPECT_EQ(parts.contexts[0].modes, (RecordingModes{0, PROTOCOL_MAP27, 1}));
    EXPECT_EQ(parts.contexts[0].numbering, numbering);
    EXPECT_EQ(parts.frames.size(), 2u); // the status and its LA
    EXPECT_EQ(recorder.FrameCount(), 2u); // the context is no frame
    EXPECT_EQ(files.writes, 3);
}

TEST_F(SessionRecorder, ASetupChangeOfTheModesAloneWritesANewContext)
{
    Start(PROTOCOL_SUP);
    OperatingMode = 1;
    StartRecording();
    port.Deliver(SupWire({0x41}));
    OperatingMode = 0; // Setup: Trunk mode with the SUP protocol
    port.Deliver(SupWire({0x42}));
    DebugMode = 1; // Setup: debug on
    port.Deliver(SupWire({0x43}));
    port.Deliver(SupWire({0x44}));
    const PcapngFile file = Read();
    const Parts parts = Split(file);
    std::vector<RecordingModes> modes;
    for (const RecordingContext& c : parts.contexts) modes.push_back(c.modes);
    EXPECT_THAT(parts.framesBefore, ElementsAre(0, 1, 2));
    EXPECT_THAT(modes, ElementsAre(RecordingModes{1, PROTOCOL_SUP, 0}, RecordingModes{0, PROTOCOL_SUP, 0},
                                   RecordingModes{0, PROTOCOL_SUP, 1}));
    EXPECT_EQ(file.interfaces.size(), 2u);
    // A context written before a frame carries that frame's time.
    EXPECT_EQ(file.packets[2].timestampUs, parts.frames[1].timestampUs);
}

TEST_F(SessionRecorder, EveryFrameIsInTheFileAsSoonAsItIsReported)
{
    Start(PROTOCOL_SUP);
    StartRecording();
    for (std::size_t i = 1; i <= 3; ++i) {
        port.Deliver(SupWire({static_cast<std::uint8_t>(i)}));
        EXPECT_EQ(Split(Read()).frames.size(), i);
    }
    EXPECT_EQ(files.writes, 4); // the section header with the context, then one write per frame
}

TEST_F(SessionRecorder, FullDiskStopsTheRecordingOnceAndTheLinkGoesOn)
{
    Establish();
    StartRecording();
    int recorded = 0;
    recorder.onRecorded = [&] { ++recorded; };
    port.Deliver(Map27Wire({0x04, 0x01, 0x01, 0x00, 0x41})); // LT in, LA out
    ASSERT_EQ(recorder.FrameCount(), 2u);
    files.spaceLeft = 10; // the next packet does not fit
    port.Deliver(Map27Wire({0x04, 0x02, 0x01, 0x00, 0x42}));
    EXPECT_EQ(port.TakeWritten(), Concat(Map27Wire({0x02, 0x02, 0x01, 0x00}), Map27Wire({0x02, 0x03, 0x01, 0x00})));
    EXPECT_FALSE(recorder.Recording());
    EXPECT_FALSE(FrameSinkInstalled());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "Recording stopped: writing to\nsession.pcapng\nfailed (No space left on device).\n\n"
                           "The frames recorded before are kept. The link to the radio goes on.");
    EXPECT_EQ(recorder.FrameCount(), 2u);
    EXPECT_EQ(recorded, 2);

    files.spaceLeft = SIZE_MAX;
    port.Deliver(Map27Wire({0x04, 0x03, 0x01, 0x00, 0x43}));
    EXPECT_EQ(port.TakeWritten(), Map27Wire({0x02, 0x04, 0x01, 0x00}));
    EXPECT_EQ(DeliveryBuffer[5], 0x43);
    EXPECT_EQ(failures.size(), 1u);
    const PcapngFile file = Read(false); // the last block is cut off
    EXPECT_EQ(Split(file).frames.size(), 2u);
}

TEST_F(SessionRecorder, FileThatCannotBeCreatedIsRefusedWithItsReason)
{
    files.refused[PATH] = "Permission denied";
    std::string error;
    EXPECT_FALSE(recorder.Start(PATH, error));
    EXPECT_EQ(error, "Cannot record the session to\nsession.pcapng\n\nPermission denied.");
    EXPECT_FALSE(recorder.Recording());
    EXPECT_FALSE(FrameSinkInstalled());
}

TEST_F(SessionRecorder, DiskFullAtTheSectionHeaderRefusesTheStart)
{
    files.spaceLeft = 8;
    std::string error;
    EXPECT_FALSE(recorder.Start(PATH, error));
    EXPECT_EQ(error, "Cannot record the session to\nsession.pcapng\n\nNo space left on device.");
    EXPECT_FALSE(FrameSinkInstalled());
}

TEST_F(SessionRecorder, StopEndsTheFileAndANewStartBeginsAFreshOne)
{
    Start(PROTOCOL_SUP);
    StartRecording();
    port.Deliver(SupWire({0x41}));
    recorder.Stop();
    EXPECT_FALSE(recorder.Recording());
    port.Deliver(SupWire({0x42}));
    EXPECT_EQ(Split(Read()).frames.size(), 1u);
    EXPECT_EQ(recorder.FrameCount(), 1u);
    StartRecording();
    EXPECT_EQ(recorder.FrameCount(), 0u);
    port.Deliver(SupWire({0x43}));
    const Parts parts = Split(Read());
    ASSERT_EQ(parts.frames.size(), 1u);
    EXPECT_EQ(parts.frames[0].data, SupWire({0x43}));
    EXPECT_EQ(parts.contexts.size(), 1u);
}

TEST(RecordingName, ProposesTheLocalDateAndTime)
{
    {
        const LocalZone utc("UTC");
        EXPECT_EQ(DefaultRecordingName(VIRTUAL_EPOCH_US + 1'234'567'890), "kvterm-20261222-092034.pcapng");
    }
    const LocalZone cet("CET-1");
    EXPECT_EQ(DefaultRecordingName(VIRTUAL_EPOCH_US), "kvterm-20261222-100000.pcapng");
}
