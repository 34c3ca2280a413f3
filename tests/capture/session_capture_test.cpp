// A whole session, recorded: the terminal's core against the emulated radio (link-up, the
// radio's numbering information, traffic both ways, a frame spoilt on the line) written by
// the session recorder to a real file; that file then opens in tshark with the dissector,
// reads in kvdecode as the receive list showed it, and replays into a fresh terminal. The
// same again with the recording started only after Initialise.
#include "RadioBench.h"
#include "RecordingDoubles.h"
#include "Replay.h"
#include "Tshark.h"

#include "capture/RecordingContext.h"
#include "capture/SessionRecorder.h"
#include "decode/Rxfunc_unit.h"
#include "link/Com_lvl2.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

using namespace capture_test;
using ::testing::Contains;

namespace {

void Send(const Bytes& message)
{
    NetMessage m = {};
    m[0] = static_cast<std::uint8_t>(message.size());
    std::copy(message.begin(), message.end(), m + 1);
    ASSERT_TRUE(SendQueuedMessage(m));
}

Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

struct Recorded {
    Bytes file;
    std::vector<std::string> lines; // the terminal's receive list while the recording ran
    std::uint64_t frames = 0;
};

// The session: link-up, Initialise (the radio answers with its numbering), the radio's
// traffic (a status from unit 43 at 300 ms, an SDM from 44 spoilt once on the line, an EDM
// from 45) and a short data message of the terminal's. The recording starts with the
// session or, afterInitialise, once the numbering is in.
Recorded RecordSession(const std::string& path, bool afterInitialise)
{
    Recorded r;
    RadioOptions options;
    Bench bench(options);
    InstalledWallClock wallClock(bench.clock);
    TSessionRecorder recorder([](int com) { return "/dev/pts/" + std::to_string(com); });
    std::size_t linesBefore = 0;
    auto startRecording = [&] {
        std::string error;
        EXPECT_TRUE(recorder.Start(path, error)) << error;
        linesBefore = bench.lines().size();
    };
    if (!afterInitialise) startRecording();
    bench.radio.LoadScript({"await-link", "wait 300", "status 43 5", "wait 200", "corrupt 1", "sdm 44 HELLO",
                            "wait 1500", "edm 45 A LONGER TEXT"},
                           bench.clock.Now());
    bench.Run(200);
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
    Send({0xB0, 0x01}); // Initialise: the radio answers with its numbering
    bench.Run(100);
    EXPECT_NE(LastNumberingInformation.length, 0);
    if (afterInitialise) startRecording();
    Send(Hex("81 05 0C 35 00 B7 48 49")); // a short data message to unit 43
    bench.Run(3000);
    recorder.Stop();
    r.frames = recorder.FrameCount();
    r.lines.assign(bench.lines().begin() + static_cast<std::ptrdiff_t>(linesBefore), bench.lines().end());
    r.file = ReadAll(path);
    return r;
}

std::vector<std::string> Warnings(const Bytes& capture)
{
    std::vector<std::string> lines, warnings;
    DecodeOptions options;
    options.warnings = &warnings;
    std::string error;
    EXPECT_TRUE(DecodeCapture(capture.data(), capture.size(), options, lines, error)) << error;
    return warnings;
}

// A fresh terminal's receive list after the recording is replayed into it.
std::vector<std::string> Replayed(const Bytes& capture)
{
    ReplayScript script;
    std::string error;
    EXPECT_TRUE(BuildReplayScript(capture.data(), capture.size(), script, error)) << error;
    RadioOptions options;
    options.answer = false;
    Bench fresh(options);
    fresh.radio.LoadScript(script.lines, fresh.clock.Now());
    fresh.Run(4000);
    return fresh.lines();
}

const std::string NUMBERING_LINE = "B1 05 0C 35 0C 1E 0C 80 8D 7A 0E 00 05 0D 7A ";

} // namespace

TEST(SessionCapture, RecordedSessionDecodesDissectsAndReplaysAsTheTerminalShowedIt)
{
    const TempFile temp("session.pcapng");
    const std::string& path = temp.path;
    const Recorded session = RecordSession(path, false);

    // The session did what the script says: numbering applied before the status (fleet
    // number 43, not ident + 20), the spoilt frame retransmitted and taken once.
    EXPECT_THAT(session.lines, Contains("43   STATUS  5 "));
    EXPECT_EQ(std::count(session.lines.begin(), session.lines.end(), "44   SDM: HELLO"), 1);

    PcapngFile file;
    std::string error;
    ASSERT_TRUE(ReadPcapng(session.file.data(), session.file.size(), file, error)) << error;
    // The context first, on its own interface; then the frames.
    ASSERT_EQ(file.interfaces.size(), 2u);
    EXPECT_EQ(file.interfaces[0].linkType, LINKTYPE_USER3);
    EXPECT_EQ(file.interfaces[1].linkType, LINKTYPE_USER0);
    ASSERT_EQ(file.packets.size(), session.frames + 1);
    EXPECT_EQ(file.packets.front().interfaceId, 0u);
    file.packets.erase(file.packets.begin());
    const auto crcErrors = std::count_if(file.packets.begin(), file.packets.end(),
                                         [](const PcapngPacket& p) { return (p.flags & EPB_FLAG_CRC_ERROR) != 0; });
    EXPECT_EQ(crcErrors, 1);

    // kvdecode: exactly the lines the receive list showed.
    EXPECT_EQ(ListLinesOf(session.file), session.lines);
    EXPECT_THAT(Warnings(session.file), ::testing::IsEmpty());

    // tshark with the dissector, frame by frame.
    if (HaveTshark()) {
        const auto rows = FrameRows(RunTshark(path));
        ASSERT_EQ(rows.size(), file.packets.size());
        std::vector<std::string> names;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const PcapngPacket& p = file.packets[i];
            const auto& row = rows[i];
            const bool inbound = (p.flags & EPB_FLAG_DIRECTION_MASK) == EPB_FLAG_INBOUND;
            EXPECT_EQ(row.at("frame.packet_flags_direction"), inbound ? "0x00000001" : "0x00000002") << i;
            EXPECT_EQ(row.at("frame.packet_flags_crc_error"), (p.flags & EPB_FLAG_CRC_ERROR) ? "1" : "0") << i;
            EXPECT_EQ(row.at("kvmap27.fcs.good"), (p.flags & EPB_FLAG_CRC_ERROR) ? "0" : "1") << i;
            EXPECT_EQ(row.at("_ws.col.Info"), LinkSummary(LINKTYPE_USER0, p.data.data(), p.data.size(), p.flags)) << i;
            if (!row.at("kvmap27.msg.name").empty()) names.push_back(row.at("kvmap27.msg.name"));
        }
        EXPECT_THAT(names, Contains("Numbering Information (5.2.2.8.3)"));
        EXPECT_THAT(names, Contains("Receive Status (5.2.2.1.2)"));
        EXPECT_THAT(names, Contains("Receive MST (5.2.2.3.2)"));
        EXPECT_EQ(rows.front().at("kvmap27.lr.param1"), "14");
    }

    // Replayed into a fresh terminal: the same lines again.
    EXPECT_EQ(Replayed(session.file), session.lines);
}

TEST(SessionCapture, ARecordingStartedAfterInitialiseDecodesToTheReceiveListsOwnLines)
{
    const TempFile temp("after-initialise.pcapng");
    const Recorded session = RecordSession(temp.path, true);
    // The numbering came before the recording; the units in it are numbered from it.
    EXPECT_THAT(session.lines, ::testing::Not(Contains(NUMBERING_LINE)));
    EXPECT_THAT(session.lines, Contains("43   STATUS  5 "));
    EXPECT_THAT(session.lines, Contains("44   SDM: HELLO"));
    EXPECT_THAT(session.lines, Contains("45   EDM     A LONGER TEXT"));

    EXPECT_EQ(ListLinesOf(session.file), session.lines);
    EXPECT_THAT(Warnings(session.file), ::testing::IsEmpty());

    // Wireshark reads the file cleanly (RunTshark checks tshark's exit status) and shows the
    // context first, as a packet of no direction that the dissector names and whose comment
    // says the same to a reader without it; then every frame as before.
    if (HaveTshark()) {
        const auto rows = RunTshark(temp.path);
        ASSERT_EQ(rows.size(), session.frames + 1);
        const auto& context = rows.front();
        const std::string text = "kvterm context: Trunk mode, MAP27, debug on, Numbering Information " +
                                 NUMBERING_LINE.substr(0, NUMBERING_LINE.size() - 1);
        EXPECT_EQ(context.at("frame.interface_name"), "context");
        EXPECT_EQ(context.at("frame.packet_flags_direction"), "0x00000000");
        EXPECT_EQ(context.at("_ws.col.Protocol"), "kvterm");
        EXPECT_EQ(context.at("_ws.col.Info"), text);
        EXPECT_EQ(context.at("frame.comment"), text);
        EXPECT_EQ(context.at("kvcontext.mode"), "0");
        EXPECT_EQ(context.at("kvcontext.protocol"), "0");
        EXPECT_EQ(context.at("kvcontext.debug"), "1");
        EXPECT_EQ(context.at("kvcontext.numbering"), "b1050c350c1e0c808d7a0e00050d7a");
        EXPECT_EQ(context.at("kvmap27.link"), ""); // the MAP27 dissector leaves it alone
        const auto frames = FrameRows(rows);
        ASSERT_EQ(frames.size(), session.frames);
        EXPECT_EQ(frames.front().at("_ws.col.Protocol"), "MAP27");
        EXPECT_EQ(frames.front().at("frame.comment"), "");
    }

    // A fresh terminal learns the numbering from the context first, then shows the lines.
    std::vector<std::string> expected = {NUMBERING_LINE};
    expected.insert(expected.end(), session.lines.begin(), session.lines.end());
    EXPECT_EQ(Replayed(session.file), expected);
}
