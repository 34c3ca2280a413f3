// A whole session, recorded: the terminal's core against the emulated radio (link-up, the
// radio's numbering information, traffic both ways, a frame spoilt on the line) written by
// the session recorder to a real file; that file then opens in tshark with the dissector,
// reads in kvdecode as the receive list showed it, and replays into a fresh terminal.
#include "RadioBench.h"
#include "RecordingDoubles.h"
#include "Replay.h"
#include "Tshark.h"

#include "capture/SessionRecorder.h"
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
    std::vector<std::string> lines; // the terminal's receive list
    std::uint64_t frames = 0;
};

Recorded RecordSession(const std::string& path)
{
    Recorded r;
    RadioOptions options;
    Bench bench(options);
    InstalledWallClock wallClock(bench.clock);
    TSessionRecorder recorder([](int com) { return "/dev/pts/" + std::to_string(com); });
    std::string error;
    EXPECT_TRUE(recorder.Start(path, error)) << error;
    bench.radio.LoadScript({"await-link", "wait 300", "status 43 5", "wait 200", "corrupt 1", "sdm 44 HELLO",
                            "wait 1500", "edm 45 A LONGER TEXT"},
                           bench.clock.Now());
    bench.Run(200);
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
    Send({0xB0, 0x01}); // Initialise: the radio answers with its numbering
    bench.Run(100);
    Send(Hex("81 05 0C 35 00 B7 48 49")); // a short data message to unit 43
    bench.Run(3000);
    recorder.Stop();
    r.frames = recorder.FrameCount();
    r.lines = bench.lines();
    r.file = ReadAll(path);
    return r;
}

} // namespace

TEST(SessionCapture, RecordedSessionDecodesDissectsAndReplaysAsTheTerminalShowedIt)
{
    const TempFile temp("session.pcapng");
    const std::string& path = temp.path;
    const Recorded session = RecordSession(path);

    // The session did what the script says: numbering applied before the status (fleet
    // number 43, not ident + 20), the spoilt frame retransmitted and taken once.
    EXPECT_THAT(session.lines, Contains("43   STATUS  5 "));
    EXPECT_EQ(std::count(session.lines.begin(), session.lines.end(), "44   SDM: HELLO"), 1);

    PcapngFile file;
    std::string error;
    ASSERT_TRUE(ReadPcapng(session.file.data(), session.file.size(), file, error)) << error;
    EXPECT_EQ(file.packets.size(), session.frames);
    ASSERT_EQ(file.interfaces.size(), 1u);
    EXPECT_EQ(file.interfaces[0].linkType, LINKTYPE_USER0);
    const auto crcErrors = std::count_if(file.packets.begin(), file.packets.end(),
                                         [](const PcapngPacket& p) { return (p.flags & EPB_FLAG_CRC_ERROR) != 0; });
    EXPECT_EQ(crcErrors, 1);

    // kvdecode: exactly the lines the receive list showed.
    EXPECT_EQ(ListLinesOf(session.file), session.lines);

    // tshark with the dissector, frame by frame.
    if (HaveTshark()) {
        const auto rows = RunTshark(path);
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
    ReplayScript script;
    ASSERT_TRUE(BuildReplayScript(session.file.data(), session.file.size(), script, error)) << error;
    RadioOptions options;
    options.answer = false;
    Bench fresh(options);
    fresh.radio.LoadScript(script.lines, fresh.clock.Now());
    fresh.Run(4000);
    EXPECT_EQ(fresh.lines(), session.lines);
}
