// The radio above the link on virtual time: its answers as a trunked mobile and as a SUP
// radio, the traffic and fault commands, script pacing and the script check.
#include "RadioRig.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// The time and position every message without a given one carries: 17:38:53, 037.50.395, 145.58.682.
const Bytes POSITION = {0x17, 0x38, 0x53, 0x03, 0x75, 0x03, 0x95, 0x14, 0x55, 0x86, 0x82};

Bytes Join(Bytes a, const Bytes& b)
{
    for (std::uint8_t x : b) a.push_back(x);
    return a;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A link established with credit 1; the radio's own LTs are acknowledged as they come.
class TrunkedRadio : public ::testing::Test {
protected:
    explicit TrunkedRadio(const RadioOptions& options = {}) : rig(options)
    {
        rig.TerminalSends(TERMINAL_LR);
        rig.TerminalSends(TERMINAL_LR);
        rig.TerminalSends(La(1));
    }

    // The terminal's LT with message; returns the messages of the radio's LTs that follow
    // (each acknowledged at once), within ms of virtual time.
    std::vector<Bytes> Exchange(const Bytes& message, std::int64_t ms = 0)
    {
        const std::size_t from = rig.writes.size();
        rig.TerminalSends(Lt(terminalNs++, message));
        std::size_t seen = from;
        std::vector<Bytes> answers;
        auto take = [&] {
            for (; seen < rig.writes.size(); ++seen) {
                const Bytes f = RadioRig::Map27Data(rig.writes[seen].bytes);
                if (f.size() >= 4 && f[0] == 0x04) {
                    answers.emplace_back(f.begin() + 4, f.end());
                    rig.TerminalSends(La(static_cast<std::uint8_t>(f[1] + 1)));
                }
            }
        };
        take();
        for (std::int64_t t = 0; t < ms; t += 10) {
            rig.Advance(10);
            take();
        }
        return answers;
    }

    // The message of the radio's next LT after a command, acknowledged.
    Bytes Played(const std::string& command)
    {
        const std::size_t from = rig.writes.size();
        EXPECT_EQ(rig.Command(command), "") << command;
        if (rig.writes.size() != from + 1) return {};
        const Bytes f = rig.LastFrame();
        if (f.size() < 4 || f[0] != 0x04) return {};
        rig.TerminalSends(La(static_cast<std::uint8_t>(f[1] + 1)));
        return Bytes(f.begin() + 4, f.end());
    }

    RadioRig rig;
    std::uint8_t terminalNs = 1;
};

struct Answer {
    const char* name;
    Bytes message;
    std::vector<Bytes> answers;
};

class TrunkedAnswer : public TrunkedRadio, public ::testing::WithParamInterface<Answer> {};

TEST_P(TrunkedAnswer, AnswersAsTheFleetsMobile)
{
    EXPECT_THAT(Exchange(GetParam().message), ::testing::ElementsAreArray(GetParam().answers));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, TrunkedAnswer,
    ::testing::Values(
        Answer{"OperatingCondition", {0xB0, 0x03}, {{0xB2, 0x04, 0x1F, 0xFF}}},
        Answer{"OtherInterrogation", {0xB0, 0x05}, {{0xB4, 0x02}}},
        Answer{"Status", {0x80, 0x05, 0x0C, 0x23, 0x00, 0x05}, {{0xC0, 0x05, 0x0C, 0x23, 0x00, 0x00}}},
        Answer{"Sdm", {0x81, 0x05, 0x0C, 0x23, 0x00, 0xB7, '1', ' ', ' ', ' ', ' ', 'H', 'I'},
               {{0xC0, 0x05, 0x0C, 0x23, 0x00, 0x00}}},
        Answer{"Edm", {0x82, 0x05, 0x0C, 0x24, 0x00, 0xB7, 'X'}, {{0xC0, 0x05, 0x0C, 0x24, 0x00, 0x00}}},
        Answer{"CancelAttempt", {0xA6, 0x05, 0x0C, 0x23, 0x08}, {{0xE0, 0x05, 0x0C, 0x23, 0x00, 0x08}}},
        Answer{"DiversionRequest", {0x87, 0x05, 0x0C, 0x23, 0x00, 0x00}, {{0xC7, 0x05, 0x0C, 0x23, 0x00, 0x00}}},
        Answer{"DiversionCancel", {0xA7, 0x05, 0x0C, 0x23, 0x00, 0x00}, {{0xC7, 0x05, 0x0C, 0x23, 0x00, 0x00}}},
        Answer{"RadioTest", {0x01}, {{0x01, 0x00}}},
        Answer{"RadioManagement", {0xB3, 0xFF, 0x00, 0x00}, {{0xB3, 0x00, 0x00, 0x00}}},
        Answer{"RadioControlTakenSilently", {0xB2, 0x01}, {}},
        Answer{"VolumeTakenSilently", {0xB6, 0x01, 0xF3}, {}},
        Answer{"DialledStringTakenSilently", {0xB7, '1', '2'}, {}},
        Answer{"ModemDataLoggedOnly", {0xA3, 'A', 'B'}, {}},
        Answer{"Unrecognised", {0x99, 0x01}, {{0xB4, 0x01}}},
        Answer{"DisconnectWithoutACall", {0x86, 0x00, 0x00, 0x00, 0x07}, {{0x86, 0x00, 0x00, 0x00, 0x0B}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrunkedRadio, AnswersInitialiseWithItsNumberingInformation)
{
    EXPECT_THAT(Exchange({0xB0, 0x01}),
                ElementsAre(Bytes{0xB1, 0x05, 0x0C, 0x35, 0x0C, 0x1E, 0x0C, 0x80, 0x8D, 0x7A, 0x0E, 0x00, 0x05, 0x0D, 0x7A}));
}

TEST(TrunkedRadioFleet, TheNumberingInformationIsTheConfiguredFleet)
{
    RadioOptions o;
    const std::uint8_t other[14] = {0x0C, 0x01, 0x02, 0x82, 0x00, 0x03, 0x00, 0x1F, 0x00, 0x1F, 0x09, 0x0C, 0x1F, 0x00};
    std::copy(std::begin(other), std::end(other), o.numbering);
    RadioRig rig(o);
    rig.TerminalSends(TERMINAL_LR);
    rig.TerminalSends(TERMINAL_LR);
    rig.TerminalSends(La(1));
    rig.TerminalSends(Lt(1, {0xB0, 0x01}));
    EXPECT_EQ(rig.LastFrame(), Lt(1, Join({0xB1}, Bytes(std::begin(other), std::end(other)))));
    // Three-digit units from base 0x0200: unit 250 is ident 0x0232.
    rig.TerminalSends(La(2));
    EXPECT_EQ(rig.Command("status 250 4"), "");
    EXPECT_EQ(rig.LastFrame(), Lt(2, {0x80, 0x0C, 0x02, 0x32, 0x00, 0x04}));
    EXPECT_EQ(rig.Command("status 25 4"), "status needs a unit number of this fleet");
}

TEST_F(TrunkedRadio, AnNpdSetUpRingsThenConnectsAfterTheDelayAndIsClearedToItsAddress)
{
    rig.now = 1000;
    const std::size_t from = rig.writes.size();
    const std::vector<Bytes> answers = Exchange({0xA4, 0x05, 0x0C, 0x23, 0x00, 0x18}, 400);
    ASSERT_THAT(answers, ElementsAre(Bytes{0xD4, 0x05, 0x0C, 0x23, 0x00, 0x01}, Bytes{0xC4, 0x05, 0x0C, 0x23, 0x00, 0x00}));
    std::vector<std::int64_t> ltTimes;
    for (std::size_t i = from; i < rig.writes.size(); ++i) {
        const Bytes f = RadioRig::Map27Data(rig.writes[i].bytes);
        if (!f.empty() && f[0] == 0x04) ltTimes.push_back(rig.writes[i].ms);
    }
    EXPECT_THAT(ltTimes, ElementsAre(1000, 1300));
    // The far end's clear names the call's party, as does the answer to our disconnect.
    EXPECT_EQ(Played("clear"), (Bytes{0x86, 0x05, 0x0C, 0x23, 0x0B}));
    EXPECT_THAT(Exchange({0x86, 0x00, 0x00, 0x00, 0x07}), ElementsAre(Bytes{0x86, 0x05, 0x0C, 0x23, 0x0B}));
}

struct Traffic {
    const char* command;
    Bytes message;
};

class TrunkedTraffic : public TrunkedRadio, public ::testing::WithParamInterface<Traffic> {};

TEST_P(TrunkedTraffic, PlaysTheMessageOfAnotherUnit)
{
    EXPECT_EQ(Played(GetParam().command), GetParam().message);
    EXPECT_EQ(rig.Count("cmd", GetParam().command), 1u);
    EXPECT_EQ(rig.Count("msg-out", ""), 1u);
}

// Unit u of the default fleet is ident 0x0C1E + u - 20.
INSTANTIATE_TEST_SUITE_P(
    Commands, TrunkedTraffic,
    ::testing::Values(
        Traffic{"status 43 5", {0x80, 0x05, 0x0C, 0x35, 0x00, 0x05}},
        Traffic{"status 89 31", {0x80, 0x05, 0x0C, 0x63, 0x00, 0x1F}},
        Traffic{"sdm 43 HELLO", Join({0x81, 0x05, 0x0C, 0x35, 0x00, 0xB5}, Text("HELLO"))},
        Traffic{"sdm 20 HELLO THERE WORLD!", Join({0x81, 0x05, 0x0C, 0x1E, 0x00, 0xBF}, Text("HELLO THERE WORLD!"))},
        Traffic{"sdm-pos 43 7", Join({0x81, 0x05, 0x0C, 0x35, 0x00, 0x8D, 0x01, 0x07}, POSITION)},
        Traffic{"sdm-pos 43 7 12 00 00 01 00 00 00 02 00 00 00",
                {0x81, 0x05, 0x0C, 0x35, 0x00, 0x8D, 0x01, 0x07, 0x12, 0, 0, 0x01, 0, 0, 0, 0x02, 0, 0, 0}},
        Traffic{"sdm-job 20 7 AB", Join({0x81, 0x05, 0x0C, 0x1E, 0x00, 0x8A, 0x02, 0x07}, Text("AB      "))},
        Traffic{"sdm-jobpos 21 9 JOB12345", Join(Join({0x81, 0x05, 0x0C, 0x1F, 0x00, 0x8F, 0x03, 0x09}, Text("JOB12345")), POSITION)},
        Traffic{"edm 21 LONG", Join({0x82, 0x05, 0x0C, 0x1F, 0x00, 0xB4}, Text("LONG"))},
        Traffic{"modem 123", Join({0xA3, 0x01}, Text("123"))},
        Traffic{"clear", {0x86, 0x00, 0x00, 0x00, 0x0B}},
        Traffic{"send B4 01", {0xB4, 0x01}}),
    [](const auto& info) {
        std::string name;
        for (char c : std::string(info.param.command)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

struct Refusal {
    const char* command;
    const char* error;
};

class TrunkedRefusal : public TrunkedRadio, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TrunkedRefusal, RefusesWithItsReasonAndSendsNothing)
{
    const std::size_t from = rig.writes.size();
    EXPECT_EQ(rig.Command(GetParam().command), GetParam().error);
    EXPECT_EQ(rig.writes.size(), from);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TrunkedRefusal,
    ::testing::Values(Refusal{"bogus 1", "'bogus' is not a command of the MAP27 radio (see --help)"},
                      Refusal{"data 4660 0 HI", "'data' is not a command of the MAP27 radio (see --help)"},
                      Refusal{"status 19 5", "status needs a unit number of this fleet"},
                      Refusal{"status 90 5", "status needs a unit number of this fleet"},
                      Refusal{"status 43 32", "status needs a status number 0..31"},
                      Refusal{"sdm-pos 43 7 12 34", "sdm-pos: the position is 11 hex bytes"},
                      Refusal{"sdm-job 43 256 AB", "sdm-job needs a number 0..255"},
                      Refusal{"send", "send needs hex bytes"},
                      Refusal{"raw 1", "raw needs hex bytes"},
                      Refusal{"corrupt", "corrupt needs a frame count"},
                      Refusal{"drop -1", "drop needs a frame count"},
                      Refusal{"noise 4097", "noise needs a byte count up to 4096"},
                      Refusal{"unplug 0", "unplug needs milliseconds"},
                      Refusal{"gap x", "gap needs milliseconds"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// ---- faults ----

TEST_F(TrunkedRadio, CorruptSpoilsTheCheckBytesOfTheNextFramesOnly)
{
    ASSERT_EQ(rig.Command("corrupt 1"), "");
    const std::size_t from = rig.writes.size();
    rig.Command("status 43 1");
    rig.Advance(500); // the retransmission
    ASSERT_EQ(rig.writes.size(), from + 2);
    const Bytes good = rig.writes[from + 1].bytes;
    EXPECT_EQ(RadioRig::Map27Data(good), Lt(1, {0x80, 0x05, 0x0C, 0x35, 0x00, 0x01}));
    Bytes spoilt = good;
    spoilt.back() ^= 0xFF; // the FCS high byte
    EXPECT_EQ(rig.writes[from].bytes, spoilt);
    EXPECT_EQ(rig.Count("tx", "(check corrupted)"), 1u);
}

TEST_F(TrunkedRadio, DropLeavesTheNextFramesOffTheLine)
{
    ASSERT_EQ(rig.Command("drop 2"), "");
    const std::size_t from = rig.writes.size();
    rig.Command("status 43 1");
    rig.Advance(500);  // the first retransmission, dropped too
    EXPECT_EQ(rig.writes.size(), from);
    rig.Advance(500);
    EXPECT_THAT(rig.Frames(from), ElementsAre(Lt(1, {0x80, 0x05, 0x0C, 0x35, 0x00, 0x01})));
    EXPECT_EQ(rig.Count("tx", "(dropped)"), 2u);
}

TEST_F(TrunkedRadio, WithheldLtsAreNeitherTakenNorAcknowledgedUntilAck)
{
    ASSERT_EQ(rig.Command("withhold"), "");
    const std::size_t from = rig.writes.size();
    rig.TerminalSends(Lt(1, {0xB0, 0x03}));
    EXPECT_EQ(rig.writes.size(), from);
    EXPECT_EQ(rig.Count("note", "LT withheld"), 1u);
    ASSERT_EQ(rig.Command("ack"), "");
    rig.TerminalSends(Lt(1, {0xB0, 0x03}));
    EXPECT_THAT(rig.Frames(from), ElementsAre(La(2), Lt(1, {0xB2, 0x04, 0x1F, 0xFF})));
    EXPECT_EQ(rig.Count("msg-in", "B0 03"), 1u);
}

TEST_F(TrunkedRadio, SilentIgnoresAndSendsNothingAndTalkResumesTheRetransmissions)
{
    rig.Command("status 43 1"); // LT 1 waits for its acknowledgement
    const std::size_t from = rig.writes.size();
    ASSERT_EQ(rig.Command("silent"), "");
    rig.TerminalSends(Lt(1, {0xB0, 0x03}));
    rig.Command("raw 16 10 02");
    rig.Command("noise 10");
    rig.Advance(5000);
    EXPECT_EQ(rig.writes.size(), from);
    EXPECT_EQ(rig.Count("rx", "(silent, ignored)"), 1u);
    EXPECT_EQ(rig.Count("msg-in", ""), 0u);

    rig.now = 10000;
    ASSERT_EQ(rig.Command("talk"), "");
    rig.Advance(600);
    EXPECT_THAT(rig.Frames(from), ElementsAre(Lt(1, {0x80, 0x05, 0x0C, 0x35, 0x00, 0x01})));
    EXPECT_EQ(rig.writes.back().ms, 10500);
}

TEST(SilentRadio, StartsSwitchedOff)
{
    RadioOptions o;
    o.silent = true;
    RadioRig rig(o);
    rig.TerminalSends(TERMINAL_LR);
    rig.Advance(60000);
    EXPECT_THAT(rig.writes, IsEmpty());
    EXPECT_EQ(rig.Count("rx", "LR p1=14 p2=1 (silent, ignored) | 01 0E 01 01"), 1u);
}

TEST_F(TrunkedRadio, NoiseAndRawGoStraightOntoTheLine)
{
    const std::size_t from = rig.writes.size();
    ASSERT_EQ(rig.Command("noise 3000"), "");
    ASSERT_EQ(rig.writes.size(), from + 1);
    const Bytes noise = rig.writes.back().bytes;
    EXPECT_EQ(noise.size(), 3000u);
    // Noise never opens a frame, so it cannot swallow the next one.
    EXPECT_EQ(std::count(noise.begin(), noise.end(), SYN), 0);
    EXPECT_GT(std::set<std::uint8_t>(noise.begin(), noise.end()).size(), 100u);
    ASSERT_EQ(rig.Command("raw 16 10 02 ab"), "");
    EXPECT_EQ(rig.writes.back().bytes, (Bytes{0x16, 0x10, 0x02, 0xAB}));
}

TEST_F(TrunkedRadio, SlowSendsAFrameOneByteAtEachGap)
{
    ASSERT_EQ(rig.Command("gap 40"), "");
    rig.now = 100;
    const std::size_t from = rig.writes.size();
    ASSERT_EQ(rig.Command("slow 41 42"), "");
    rig.Advance(1000);
    const Bytes frame = {0x16, 0x10, 0x02, 0x41, 0x42, 0x10, 0x03};
    ASSERT_EQ(rig.writes.size(), from + 9);
    Bytes wire;
    for (std::size_t i = from; i < rig.writes.size(); ++i) {
        ASSERT_EQ(rig.writes[i].bytes.size(), 1u);
        EXPECT_EQ(rig.writes[i].ms, 100 + 40 * static_cast<std::int64_t>(i - from));
        wire.push_back(rig.writes[i].bytes[0]);
    }
    EXPECT_EQ(RadioRig::Map27Data(wire), (Bytes{0x41, 0x42}));
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 7), frame);
    EXPECT_EQ(rig.Count("tx", "slow frame done"), 1u);
}

TEST_F(TrunkedRadio, UnplugIsHandedToTheShellOnce)
{
    EXPECT_EQ(rig.radio.TakeUnplugRequest(), 0);
    ASSERT_EQ(rig.Command("unplug 2500"), "");
    EXPECT_EQ(rig.radio.TakeUnplugRequest(), 2500);
    EXPECT_EQ(rig.radio.TakeUnplugRequest(), 0);
}

TEST_F(TrunkedRadio, QuitEndsEvenInTheMiddleOfAScript)
{
    EXPECT_FALSE(rig.radio.QuitRequested());
    rig.radio.LoadScript({"quit", "status 43 5"}, rig.now);
    EXPECT_TRUE(rig.radio.QuitRequested());
    EXPECT_EQ(rig.Count("cmd", "status"), 0u);
}

// ---- script pacing ----

TEST(RadioScript, WaitsForTheLinkThenPausesBeforeEachCommand)
{
    RadioRig rig;
    rig.radio.LoadScript({"# incoming status once the link is up", "await-link", "wait 100", "status 44 9",
                          "wait 250", "sdm 44 HI"},
                         0);
    rig.Advance(5000);
    EXPECT_THAT(rig.writes, IsEmpty());
    rig.TerminalSends(TERMINAL_LR);
    rig.TerminalSends(TERMINAL_LR);
    rig.TerminalSends(La(1)); // link up at 5000
    const std::size_t from = rig.writes.size();
    rig.Advance(99);
    EXPECT_EQ(rig.writes.size(), from);
    rig.Advance(1);
    ASSERT_EQ(rig.writes.size(), from + 1);
    EXPECT_EQ(rig.LastFrame(), Lt(1, {0x80, 0x05, 0x0C, 0x36, 0x00, 0x09}));
    EXPECT_EQ(rig.writes.back().ms, 5100);
    rig.TerminalSends(La(2));
    rig.Advance(300);
    EXPECT_EQ(rig.LastFrame(), Lt(2, {0x81, 0x05, 0x0C, 0x36, 0x00, 0xB2, 'H', 'I'}));
    EXPECT_EQ(rig.writes.back().ms, 5350);
    EXPECT_EQ(rig.Count("error", ""), 0u);
}

TEST(RadioScript, CommandsQueueBehindAPauseInTheirOrder)
{
    RadioRig rig;
    rig.TerminalSends(TERMINAL_LR);
    rig.TerminalSends(TERMINAL_LR);
    rig.TerminalSends(La(1));
    rig.now = 1000;
    const std::size_t from = rig.writes.size();
    EXPECT_EQ(rig.Command("wait 200"), "");
    EXPECT_EQ(rig.Command("wait 100"), "");
    EXPECT_EQ(rig.Command("status 43 3"), "");
    rig.Advance(299);
    EXPECT_EQ(rig.writes.size(), from);
    rig.Advance(1);
    EXPECT_THAT(rig.Frames(from), ElementsAre(Lt(1, {0x80, 0x05, 0x0C, 0x35, 0x00, 0x03})));
    EXPECT_EQ(rig.writes.back().ms, 1300);
    // With the pause over, a command runs at once again.
    rig.TerminalSends(La(2));
    rig.Command("status 43 4");
    EXPECT_EQ(rig.writes.back().ms, 1300);
    EXPECT_EQ(rig.LastFrame(), Lt(2, {0x80, 0x05, 0x0C, 0x35, 0x00, 0x04}));
}

TEST(RadioScript, AFaultyLineIsLoggedAndTheScriptGoesOn)
{
    RadioRig rig;
    rig.radio.LoadScript({"wait soon", "status 43 99", "raw 41"}, 0);
    EXPECT_THAT(rig.Log("error"), ElementsAre("script: wait needs milliseconds: wait soon",
                                              "script: status needs a status number 0..31"));
    ASSERT_EQ(rig.writes.size(), 1u);
    EXPECT_EQ(rig.writes[0].bytes, Bytes{0x41});
}

TEST(RadioScriptCheck, ReportsEachFaultyLineByNumberWithoutSendingOrWaiting)
{
    const std::vector<std::string> errors = Radio::CheckScript(
        {}, {"status 43 5", "wait soon", "sdm 5 TOO LOW", "await-link", "wait 100000000", "# fine", "", "data 1 0 X"});
    EXPECT_THAT(errors, ElementsAre("line 2: wait needs milliseconds", "line 3: sdm needs a unit number of this fleet",
                                    "line 8: 'data' is not a command of the MAP27 radio (see --help)"));
    RadioOptions sup;
    sup.pmr = true;
    EXPECT_THAT(Radio::CheckScript(sup, {"data 1 0 X", "status 43 5"}),
                ElementsAre("line 2: 'status' is not a command of the SUP radio (see --help)"));
}

TEST(RadioScriptCheck, TheShippedScenariosAreClean)
{
    auto read = [](const char* name) {
        std::ifstream in(std::string(KV_SOURCE_DIR "/tools/kvradio/scenarios/") + name);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    };
    const std::vector<std::string> fleet = read("fleet-traffic.txt");
    const std::vector<std::string> pmr = read("pmr-traffic.txt");
    ASSERT_FALSE(fleet.empty());
    ASSERT_FALSE(pmr.empty());
    EXPECT_THAT(Radio::CheckScript({}, fleet), IsEmpty());
    RadioOptions sup;
    sup.pmr = true;
    EXPECT_THAT(Radio::CheckScript(sup, pmr), IsEmpty());
}

// ---- the SUP radio ----

class SupRadio : public ::testing::Test {
protected:
    static RadioOptions Sup()
    {
        RadioOptions o;
        o.pmr = true;
        return o;
    }
    RadioRig rig{Sup()};
};

struct SupAnswerCase {
    const char* name;
    Bytes message;
    Bytes answer;
};

class SupAnswers : public SupRadio, public ::testing::WithParamInterface<SupAnswerCase> {};

TEST_P(SupAnswers, AnswersEachMessageWithOne)
{
    rig.TerminalSendsSup(GetParam().message);
    EXPECT_THAT(rig.SupFrames(), ElementsAre(GetParam().answer));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SupAnswers,
    ::testing::Values(
        SupAnswerCase{"Initialise", {0x00, 0xB5, 0x00, 0x00, 0x00, 0x01, 0x06}, {0x00, 0x9B, 0x00, 0x00, 0x91, 0x40, 0x01, 0x2C}},
        SupAnswerCase{"Data", {0x00, 0xB3, 0x12, 0x34, 0x01, '1', '2', ' ', ' ', ' ', ' ', ' ', ' ', 'H', 'I'}, {0x00, 0xB2, 0x00}},
        SupAnswerCase{"Unknown", {0x00, 0x42}, {0x00, 0xC7, 0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SupRadio, TheInitialiseAnswerIsTheConfiguredStatusReport)
{
    RadioOptions o = Sup();
    o.statusReport = {0x00, 0x9B, 0x00, 0x00, 0x11, 0x40, 0x01, 0x2C};
    RadioRig other(o);
    other.TerminalSendsSup({0x00, 0xB5, 0x00, 0x00, 0x00, 0x01, 0x06});
    EXPECT_THAT(other.SupFrames(), ElementsAre(o.statusReport));
    // The wire form: length, message, checksum.
    EXPECT_EQ(other.writes[0].bytes, (Bytes{0x09, 0x00, 0x9B, 0x00, 0x00, 0x11, 0x40, 0x01, 0x2C, 0x22}));
}

TEST_F(SupRadio, ABadChecksumIsLoggedAndNotAnswered)
{
    rig.Feed({0x03, 0x00, 0xB5, 0xB9});
    EXPECT_THAT(rig.writes, IsEmpty());
    EXPECT_EQ(rig.Count("rx", "bad checksum"), 1u);
    rig.Feed({0x03, 0x00, 0xB5, 0xB8});
    EXPECT_EQ(rig.writes.size(), 1u);
}

TEST_F(SupRadio, APauseOfMoreThan50MsInsideAFrameAbandonsIt)
{
    rig.Feed({0x03, 0x00});
    rig.Advance(51);
    rig.Feed({0xB5, 0xB8}); // B5 now reads as the length of a frame that never ends
    EXPECT_THAT(rig.writes, IsEmpty());
    EXPECT_EQ(rig.Count("rx", "SUP frame abandoned after a pause"), 1u);
    // 50 ms between bytes is still one frame.
    rig.Advance(100);
    rig.Feed({0x03, 0x00});
    rig.Advance(50);
    rig.Feed({0xB5});
    rig.Advance(50);
    rig.Feed({0xB8});
    EXPECT_EQ(rig.writes.size(), 1u);
}

struct SupCommand {
    const char* command;
    Bytes message;
};

class SupCommands : public SupRadio, public ::testing::WithParamInterface<SupCommand> {};

TEST_P(SupCommands, SendsTheMessageAtOnce)
{
    EXPECT_EQ(rig.Command(GetParam().command), "");
    EXPECT_THAT(rig.SupFrames(), ElementsAre(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SupCommands,
    ::testing::Values(
        SupCommand{"report", {0x00, 0x9B, 0x00, 0x00, 0x91, 0x40, 0x01, 0x2C}},
        SupCommand{"report 00 9B 00 00 01 20 00 05", {0x00, 0x9B, 0x00, 0x00, 0x01, 0x20, 0x00, 0x05}},
        SupCommand{"error 10", {0x00, 0xC7, 0x0A}},
        SupCommand{"data 4660 0 HI", {0x00, 0xB4, 0x12, 0x34, 0x00, 'H', 'I'}},
        SupCommand{"data 1 7 A B", {0x00, 0xB4, 0x00, 0x01, 0x07, 'A', ' ', 'B'}},
        SupCommand{"data 4660 8", {0x00, 0xB4, 0x12, 0x34, 0x08, 0xFF, 0xFF}},
        SupCommand{"data 4660 9 300", {0x00, 0xB4, 0x12, 0x34, 0x09, 0x01, 0x2C}},
        SupCommand{"data 4660 10 5", {0x00, 0xB4, 0x12, 0x34, 0x0A, 0x05}},
        SupCommand{"data 4660 11 5", Join({0x00, 0xB4, 0x12, 0x34, 0x0B, 0x05}, POSITION)},
        SupCommand{"data 4660 12 5 JOB", Join({0x00, 0xB4, 0x12, 0x34, 0x0C, 0x05}, Text("JOB     "))},
        SupCommand{"data 4660 13 5 12", Join(Join({0x00, 0xB4, 0x12, 0x34, 0x0D, 0x05}, Text("12      ")), POSITION)},
        SupCommand{"data 65535 20 AB CD", {0x00, 0xB4, 0xFF, 0xFF, 0x14, 0xAB, 0xCD}},
        SupCommand{"send 00 B4 12 34 0A 05", {0x00, 0xB4, 0x12, 0x34, 0x0A, 0x05}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(SupRadio, RefusesWhatTheSupRadioCannotSay)
{
    EXPECT_EQ(rig.Command("status 43 5"), "'status' is not a command of the SUP radio (see --help)");
    EXPECT_EQ(rig.Command("data 65536 0 X"), "data needs a unit 0..65535");
    EXPECT_EQ(rig.Command("data 1 9 x"), "data 9 needs a channel");
    EXPECT_EQ(rig.Command("data 1 11 5 12"), "data: the position is 11 hex bytes");
    EXPECT_EQ(rig.Command("error x"), "error needs an error number");
    EXPECT_THAT(rig.writes, IsEmpty());
}

TEST_F(SupRadio, CorruptSpoilsTheChecksum)
{
    rig.Command("corrupt 1");
    rig.Command("error 10");
    rig.Command("error 10");
    ASSERT_EQ(rig.writes.size(), 2u);
    EXPECT_EQ(rig.writes[0].bytes, (Bytes{0x04, 0x00, 0xC7, 0x0A, static_cast<std::uint8_t>(0xD5 ^ 0xFF)}));
    EXPECT_EQ(rig.writes[1].bytes, (Bytes{0x04, 0x00, 0xC7, 0x0A, 0xD5}));
}

} // namespace
