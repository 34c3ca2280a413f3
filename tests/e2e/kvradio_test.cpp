// The emulated radio on its own: the test plays the terminal on the other end of the pty.
#include "RadioProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <sys/wait.h>

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

const Bytes PC_LR = {0x01, 0x0E, 0x01, 0x01};
// Numbering Information of the known example fleet, the emulator's default.
const Bytes NUMBERING = {0xB1, 0x05, 0x0C, 0x35, 0x0C, 0x1E, 0x0C, 0x80, 0x8D, 0x7A, 0x0E, 0x00, 0x05, 0x0D, 0x7A};

Bytes Lt(std::uint8_t ns, const Bytes& message)
{
    Bytes lt(4 + message.size());
    lt[0] = 0x04;
    lt[1] = ns;
    lt[2] = 0x01;
    lt[3] = 0x00;
    std::copy(message.begin(), message.end(), lt.begin() + 4);
    return lt;
}

Bytes La(std::uint8_t nr) { return {0x02, nr, 0x01, 0x00}; }

class KvradioTest : public ::testing::Test {
protected:
    void Start(std::vector<std::string> args)
    {
        radio = std::make_unique<RadioProcess>(dir.path, std::move(args));
        ASSERT_TRUE(radio->Running()) << "kvradio did not create its COM link";
        peer = std::make_unique<PtyPeer>(radio->linkPath);
        ASSERT_TRUE(peer->Open());
    }

    // The terminal's side of establishment: LR, the radio's LR, our LR again, its LA, our LA.
    void Establish()
    {
        peer->SendMap27(PC_LR);
        ASSERT_TRUE(peer->WaitForFrames(1, 3000));
        peer->SendMap27(PC_LR);
        ASSERT_TRUE(peer->WaitForFrames(2, 3000));
        ASSERT_EQ(peer->frames[1], La(1));
        peer->SendMap27(La(1));
        ASSERT_TRUE(radio->WaitForCount("rx", "LA nr=1", 1, 3000));
    }

    // Sends an LT and returns the radio's next LT after its LA (which must acknowledge ours).
    Bytes Exchange(std::uint8_t ns, const Bytes& message, std::uint8_t radioNs)
    {
        const std::size_t before = peer->frames.size();
        peer->SendMap27(Lt(ns, message));
        if (!peer->WaitForFrames(before + 2, 3000)) return {};
        EXPECT_EQ(peer->frames[before], La(static_cast<std::uint8_t>(ns + 1)));
        const Bytes answer = peer->frames[before + 1];
        EXPECT_EQ(answer.size() > 1 ? answer[1] : 0, radioNs);
        peer->SendMap27(La(static_cast<std::uint8_t>(radioNs + 1)));
        return answer.size() >= 4 ? Bytes(answer.begin() + 4, answer.end()) : Bytes{};
    }

    TempDir dir;
    std::unique_ptr<RadioProcess> radio;
    std::unique_ptr<PtyPeer> peer;
};

TEST(KvradioHelp, DocumentsItsOptionsAndCommands)
{
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(KVRADIO_PATH " --help", "r"), pclose);
    ASSERT_TRUE(p);
    std::string text;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), buf.size(), p.get())) text += buf.data();
    for (const char* option : {"--dir", "--port", "--pmr", "--log", "--script", "--link-params", "--credit",
                               "--keepalive", "--prefix", "--base", "--long-units", "corrupt N", "drop N",
                               "withhold", "silent", "noise N", "slow HEX"})
        EXPECT_THAT(text, HasSubstr(option));
}

TEST_F(KvradioTest, AnswersTheFirstLinkRequestWithItsOwnAndTheSecondWithAnLa)
{
    Start({});
    peer->SendMap27(PC_LR);
    ASSERT_TRUE(peer->WaitForFrames(1, 3000));
    // The known wire form of LR 01 0E 01 01.
    EXPECT_THAT(Bytes(peer->raw.begin(), peer->raw.begin() + 11),
                ElementsAreArray({0x16, 0x10, 0x02, 0x01, 0x0E, 0x01, 0x01, 0x10, 0x03, 0x8A, 0x09}));
    peer->SendMap27(PC_LR);
    ASSERT_TRUE(peer->WaitForFrames(2, 3000));
    EXPECT_THAT(Bytes(peer->raw.begin() + 11, peer->raw.end()),
                ElementsAreArray({0x16, 0x10, 0x02, 0x02, 0x01, 0x01, 0x00, 0x10, 0x03, 0x8F, 0xFB}));
    EXPECT_TRUE(radio->WaitForCount("note", "link established", 1, 2000));
}

TEST_F(KvradioTest, OffersLowerParametersUntilTheTerminalAgrees)
{
    Start({"--link-params", "10,1"});
    peer->SendMap27(PC_LR);
    ASSERT_TRUE(peer->WaitForFrames(1, 3000));
    EXPECT_EQ(peer->frames[0], (Bytes{0x01, 0x0A, 0x01, 0x01}));
    peer->SendMap27({0x01, 0x0A, 0x01, 0x01});
    ASSERT_TRUE(peer->WaitForFrames(2, 3000));
    EXPECT_EQ(peer->frames[1], La(1));
}

TEST_F(KvradioTest, AnswersInterrogationsAndCallsWithTheirMessagesInNumberedLts)
{
    Start({"--npd-delay", "50"});
    Establish();
    EXPECT_EQ(Exchange(1, {0xB0, 0x01}, 1), NUMBERING);
    EXPECT_EQ(Exchange(2, {0xB0, 0x03}, 2), (Bytes{0xB2, 0x04, 0x1F, 0xFF}));
    // SDM to unit 25 of the fleet: Ack Positive to the same called party.
    const Bytes sdm = {0x81, 0x05, 0x0C, 0x23, 0x00, 0xB7, '1', ' ', ' ', ' ', ' ', 'H', 'I'};
    EXPECT_EQ(Exchange(3, sdm, 3), (Bytes{0xC0, 0x05, 0x0C, 0x23, 0x00, 0x00}));
    EXPECT_EQ(Exchange(4, {0x80, 0x05, 0x0C, 0x23, 0x00, 0x05}, 4), (Bytes{0xC0, 0x05, 0x0C, 0x23, 0x00, 0x00}));
    // NPD set-up: alerting, then (after our LA) connected.
    EXPECT_EQ(Exchange(5, {0xA4, 0x05, 0x0C, 0x23, 0x00, 0x18}, 5), (Bytes{0xD4, 0x05, 0x0C, 0x23, 0x00, 0x01}));
    ASSERT_TRUE(peer->WaitForFrames(peer->frames.size() + 1, 3000));
    EXPECT_EQ(peer->frames.back(), Lt(6, {0xC4, 0x05, 0x0C, 0x23, 0x00, 0x00}));
    peer->SendMap27(La(7));
    EXPECT_EQ(Exchange(6, {0x86, 0x00, 0x00, 0x00, 0x07}, 7), (Bytes{0x86, 0x05, 0x0C, 0x23, 0x0B}));
    EXPECT_EQ(radio->Count("msg-in", "81 05 0C 23 00 B7 31 20 20 20 20 48 49"), 1u);
}

TEST_F(KvradioTest, TakesARepeatedLtOnceAndAcknowledgesItAgain)
{
    Start({});
    Establish();
    const std::size_t before = peer->frames.size();
    peer->SendMap27(Lt(1, {0xB0, 0x05}));
    peer->SendMap27(Lt(1, {0xB0, 0x05}));
    ASSERT_TRUE(peer->WaitForFrames(before + 3, 3000));
    EXPECT_TRUE(radio->WaitForCount("note", "repeated LT", 1, 2000));
    EXPECT_EQ(radio->Count("msg-in", "B0 05"), 1u);
    EXPECT_EQ(radio->Count("tx", "LA nr=2"), 2u);
}

TEST_F(KvradioTest, RetransmitsAnUnacknowledgedLtThenAsksForANewLink)
{
    Start({"--retry", "100", "--retries", "2"});
    Establish();
    radio->Command("status 43 5");
    // The first sending, two retransmissions, then an LR.
    ASSERT_TRUE(peer->WaitForFrames(peer->frames.size() + 4, 5000));
    const std::size_t n = peer->frames.size();
    const Bytes status = Lt(1, {0x80, 0x05, 0x0C, 0x35, 0x00, 0x05});
    EXPECT_EQ(peer->frames[n - 4], status);
    EXPECT_EQ(peer->frames[n - 3], status);
    EXPECT_EQ(peer->frames[n - 2], status);
    EXPECT_EQ(peer->frames[n - 1], (Bytes{0x01, 0x0E, 0x01, 0x01}));
    EXPECT_GE(peer->frameMs[n - 3] - peer->frameMs[n - 4], 90);
}

TEST_F(KvradioTest, PlaysTrafficFromOtherUnitsOfTheFleet)
{
    Start({});
    Establish();
    struct Case {
        const char* command;
        Bytes message;
    } cases[] = {
        {"sdm 43 HELLO", {0x81, 0x05, 0x0C, 0x35, 0x00, 0xB5, 'H', 'E', 'L', 'L', 'O'}},
        {"sdm-pos 43 7", {0x81, 0x05, 0x0C, 0x35, 0x00, 0x8D, 0x01, 0x07, 0x17, 0x38, 0x53, 0x03, 0x75, 0x03,
                          0x95, 0x14, 0x55, 0x86, 0x82}},
        {"sdm-job 20 7 AB", {0x81, 0x05, 0x0C, 0x1E, 0x00, 0x8A, 0x02, 0x07, 'A', 'B', ' ', ' ', ' ', ' ', ' ', ' '}},
        {"edm 21 LONG", {0x82, 0x05, 0x0C, 0x1F, 0x00, 0xB4, 'L', 'O', 'N', 'G'}},
        {"modem 123", {0xA3, 0x01, '1', '2', '3'}},
    };
    std::uint8_t ns = 1;
    for (const Case& c : cases) {
        const std::size_t before = peer->frames.size();
        radio->Command(c.command);
        ASSERT_TRUE(peer->WaitForFrames(before + 1, 3000)) << c.command;
        EXPECT_EQ(peer->frames[before], Lt(ns, c.message)) << c.command;
        peer->SendMap27(La(++ns));
    }
}

TEST_F(KvradioTest, SpoilsDropsAndWithholdsOnCommand)
{
    Start({});
    Establish();
    radio->Command("corrupt 1");
    radio->Command("status 43 1");
    ASSERT_TRUE(peer->WaitForFrames(peer->frames.size() + 1, 5000)); // the retransmission
    EXPECT_EQ(peer->badFrames, 1);
    EXPECT_EQ(peer->frames.back(), Lt(1, {0x80, 0x05, 0x0C, 0x35, 0x00, 0x01}));
    peer->SendMap27(La(2));
    ASSERT_TRUE(radio->WaitForCount("rx", "LA nr=2", 1, 3000));

    ASSERT_TRUE(radio->CommandTaken("withhold"));
    peer->SendMap27(Lt(1, {0xB0, 0x01}));
    ASSERT_TRUE(radio->WaitForCount("note", "withheld", 1, 3000));
    ASSERT_TRUE(radio->CommandTaken("ack"));
    const std::size_t before = peer->frames.size();
    peer->SendMap27(Lt(1, {0xB0, 0x01}));
    ASSERT_TRUE(peer->WaitForFrames(before + 2, 3000));
    EXPECT_EQ(peer->frames[before], La(2));
    EXPECT_EQ(radio->Count("msg-in", "B0 01"), 1u);

    radio->Command("drop 1");
    radio->Command("keepalive 50");
    ASSERT_TRUE(radio->WaitForCount("tx", "(dropped)", 1, 3000));
}

TEST_F(KvradioTest, KeepsTheLinkAliveWithLinkAcknowledgements)
{
    Start({"--keepalive", "150"});
    Establish();
    const std::size_t before = peer->frames.size();
    ASSERT_TRUE(peer->WaitForFrames(before + 3, 3000));
    for (std::size_t i = before; i < before + 3; ++i) EXPECT_EQ(peer->frames[i], La(1));
    EXPECT_GE(peer->frameMs[before + 2] - peer->frameMs[before + 1], 100);
    ASSERT_TRUE(radio->CommandTaken("keepalive 0"));
    radio->Command("status 43 2");
    const Bytes status = Lt(1, {0x80, 0x05, 0x0C, 0x35, 0x00, 0x02});
    ASSERT_TRUE(WaitUntil([&] { peer->Pump(); return !peer->frames.empty() && peer->frames.back() == status; }, 3000));
    // Keep-alives off: nothing follows the LT while it waits for our LA.
    const std::size_t n = peer->frames.size();
    EXPECT_FALSE(peer->WaitForFrames(n + 1, 400));
}

TEST_F(KvradioTest, SilentRadioLogsButNeverAnswers)
{
    Start({"--silent"});
    peer->SendMap27(PC_LR);
    ASSERT_TRUE(radio->WaitForCount("rx", "(silent, ignored)", 1, 3000));
    radio->Command("raw 16");
    ASSERT_TRUE(radio->WaitForCount("cmd", "raw 16", 1, 3000));
    peer->Pump();
    EXPECT_TRUE(peer->raw.empty());
}

TEST_F(KvradioTest, RemovesItsLinkWhenTerminated)
{
    Start({});
    EXPECT_TRUE(std::filesystem::is_symlink(radio->linkPath));
    EXPECT_THAT(std::filesystem::read_symlink(radio->linkPath).string(), HasSubstr("/dev/pts/"));
    EXPECT_EQ(radio->Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(radio->linkPath)));
}

TEST_F(KvradioTest, SupRadioAnswersInitialiseAndDataAndSendsSlowFrames)
{
    Start({"--pmr"});
    peer->SendSup({0x00, 0xB5, 0x00, 0x00, 0x00, 0x01, 0x06});
    ASSERT_TRUE(peer->WaitForSup(1, 3000));
    EXPECT_EQ(peer->frames[0], (Bytes{0x00, 0x9B, 0x00, 0x00, 0x91, 0x40, 0x01, 0x2C}));
    peer->SendSup({0x00, 0xB3, 0x12, 0x34, 0x01, '1', '2', ' ', ' ', ' ', ' ', ' ', ' ', 'H', 'I'});
    ASSERT_TRUE(peer->WaitForSup(2, 3000));
    EXPECT_EQ(peer->frames[1], (Bytes{0x00, 0xB2, 0x00}));
    EXPECT_EQ(radio->Count("msg-in", "00 B3 12 34 01 31 32"), 1u);

    radio->Command("error 10");
    radio->Command("data 4660 13 5 12");
    ASSERT_TRUE(peer->WaitForSup(4, 3000));
    EXPECT_EQ(peer->frames[2], (Bytes{0x00, 0xC7, 0x0A}));
    EXPECT_EQ(peer->frames[3], (Bytes{0x00, 0xB4, 0x12, 0x34, 0x0D, 0x05, '1', '2', ' ', ' ', ' ', ' ', ' ', ' ', 0x17,
                                      0x38, 0x53, 0x03, 0x75, 0x03, 0x95, 0x14, 0x55, 0x86, 0x82}));

    const std::size_t start = peer->raw.size();
    radio->Command("slow 41 42");
    ASSERT_TRUE(peer->WaitForSup(5, 3000));
    ASSERT_EQ(peer->raw.size() - start, 4u);
    // 60 ms apart at the radio; the reads here may each be a poll period late.
    for (std::size_t i = start + 1; i < peer->raw.size(); ++i) EXPECT_GE(peer->rawMs[i] - peer->rawMs[i - 1], 40);
    EXPECT_EQ(peer->frames[4], (Bytes{0x41, 0x42}));
}

TEST_F(KvradioTest, RunsAScriptWithPauses)
{
    {
        std::FILE* f = std::fopen((dir.path / "scenario").c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("# incoming status once the link is up\nawait-link\nwait 100\nstatus 44 9\n", f);
        std::fclose(f);
    }
    Start({"--script", (dir.path / "scenario").string()});
    Establish();
    ASSERT_TRUE(peer->WaitForFrames(peer->frames.size() + 1, 3000));
    EXPECT_EQ(peer->frames.back(), Lt(1, {0x80, 0x05, 0x0C, 0x36, 0x00, 0x09}));
}

TEST_F(KvradioTest, PausesCommandsFromStandardInputBehindAWait)
{
    Start({});
    Establish();
    const std::int64_t sent = WallMsOfDay();
    radio->Command("wait 200");
    radio->Command("wait 100");
    radio->Command("status 43 3");
    ASSERT_TRUE(peer->WaitForFrames(peer->frames.size() + 1, 3000));
    EXPECT_EQ(peer->frames.back(), Lt(1, {0x80, 0x05, 0x0C, 0x35, 0x00, 0x03}));
    EXPECT_GE(peer->frameMs.back() - sent, 300);
}

int RunKvradio(const std::string& args, std::string& output)
{
    FILE* p = popen((std::string(KVRADIO_PATH) + " " + args + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), buf.size(), p)) output += buf.data();
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KvradioScenarios, TheShippedScenariosCheckCleanAndAFaultyOneIsReported)
{
    const std::string dir = KV_SOURCE_DIR "/tools/kvradio/scenarios/";
    std::string output;
    EXPECT_EQ(RunKvradio("--check --script " + dir + "fleet-traffic.txt", output), 0) << output;
    EXPECT_EQ(RunKvradio("--check --pmr --script " + dir + "pmr-traffic.txt", output), 0) << output;

    TempDir temp;
    const std::string faulty = (temp.path / "faulty.txt").string();
    std::FILE* f = std::fopen(faulty.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("status 43 5\nwait soon\nsdm 5 TOO LOW\n", f);
    std::fclose(f);
    output.clear();
    EXPECT_EQ(RunKvradio("--check --script " + faulty, output), 1);
    EXPECT_THAT(output, HasSubstr("line 2: wait needs milliseconds"));
    EXPECT_THAT(output, HasSubstr("line 3: sdm needs a unit number of this fleet"));
    EXPECT_THAT(output, ::testing::Not(HasSubstr("line 1")));
}

} // namespace
