// kvradio as a process: its pty, COM link, command input, log file, signals and exit codes.
// What the radio says and when is tested in-process on virtual time (tests/tools).
#include "RadioProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sys/wait.h>

using ::testing::HasSubstr;

namespace {

const Bytes PC_LR = {0x01, 0x0E, 0x01, 0x01};

std::string Output(const std::string& args, int& exitCode)
{
    std::string output;
    FILE* p = popen((std::string(KVRADIO_PATH) + " " + args + " 2>&1").c_str(), "r");
    if (!p) return output;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), buf.size(), p)) output += buf.data();
    const int status = pclose(p);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

TEST(KvradioProcess, ServesATerminalOnItsPtyTakesCommandsAndRemovesItsLinkOnSigterm)
{
    TempDir dir;
    RadioProcess radio(dir.path, {"--port", "2"});
    ASSERT_TRUE(radio.Running()) << "kvradio did not create its COM link";
    EXPECT_EQ(radio.linkPath, dir.path / "COM2");
    EXPECT_THAT(std::filesystem::read_symlink(radio.linkPath).string(), HasSubstr("/dev/pts/"));
    PtyPeer peer(radio.linkPath);
    ASSERT_TRUE(peer.Open());

    // Establishment and an interrogation through the real pty.
    peer.SendMap27(PC_LR);
    ASSERT_TRUE(peer.WaitForFrames(1, EVENT_MS));
    peer.SendMap27(PC_LR);
    ASSERT_TRUE(peer.WaitForFrames(2, EVENT_MS));
    EXPECT_EQ(peer.frames[0], PC_LR);
    EXPECT_EQ(peer.frames[1], (Bytes{0x02, 0x01, 0x01, 0x00}));
    peer.SendMap27({0x02, 0x01, 0x01, 0x00});
    ASSERT_TRUE(radio.WaitForCount("rx", "LA nr=1", 1, EVENT_MS));
    peer.SendMap27({0x04, 0x01, 0x01, 0x00, 0xB0, 0x03});
    ASSERT_TRUE(peer.WaitForFrames(4, EVENT_MS));
    EXPECT_EQ(peer.frames[2], (Bytes{0x02, 0x02, 0x01, 0x00}));
    EXPECT_EQ(peer.frames[3], (Bytes{0x04, 0x01, 0x01, 0x00, 0xB2, 0x04, 0x1F, 0xFF}));

    // A command on standard input reaches the line.
    peer.SendMap27({0x02, 0x02, 0x01, 0x00});
    ASSERT_TRUE(radio.WaitForCount("rx", "LA nr=2", 1, EVENT_MS));
    radio.Command("status 43 5");
    ASSERT_TRUE(peer.WaitForFrames(5, EVENT_MS));
    EXPECT_EQ(peer.frames[4], (Bytes{0x04, 0x02, 0x01, 0x00, 0x80, 0x05, 0x0C, 0x35, 0x00, 0x05}));
    EXPECT_EQ(peer.badFrames, 0);

    // Every line of the log carries a full UTC timestamp, in order.
    const std::vector<LogLine> log = radio.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().tag, "note");
    EXPECT_THAT(log.front().text, HasSubstr("MAP27 radio on " + radio.linkPath.string()));
    for (std::size_t i = 1; i < log.size(); ++i) EXPECT_GE(log[i].ms, log[i - 1].ms) << log[i].text;
    EXPECT_EQ(radio.Count("cmd", "status 43 5"), 1u);
    EXPECT_EQ(radio.Count("msg-in", "B0 03"), 1u);

    EXPECT_EQ(radio.Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(radio.linkPath)));
    EXPECT_EQ(radio.Log().back().text, "stopped by signal");
}

TEST(KvradioProcess, HelpDocumentsItAndCheckExitsWithTheFaultyLines)
{
    int code = -1;
    const std::string help = Output("--help", code);
    EXPECT_EQ(code, 0);
    for (const char* option : {"--dir", "--port", "--pmr", "--log", "--script", "--check", "--link-params", "--credit",
                               "--keepalive", "--prefix", "--base", "--long-units", "corrupt N", "drop N",
                               "withhold", "silent", "noise N", "slow HEX", "YYYY-MM-DDTHH:MM:SS.mmmZ"})
        EXPECT_THAT(help, HasSubstr(option));
    EXPECT_THAT(Output("--bogus", code), HasSubstr("unknown option --bogus"));
    EXPECT_EQ(code, 2);

    const std::string scenarios = KV_SOURCE_DIR "/tools/kvradio/scenarios/";
    EXPECT_EQ(Output("--check --script " + scenarios + "fleet-traffic.txt", code), "");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Output("--check --pmr --script " + scenarios + "pmr-traffic.txt", code), "");
    EXPECT_EQ(code, 0);

    TempDir temp;
    const std::string faulty = (temp.path / "faulty.txt").string();
    std::FILE* f = std::fopen(faulty.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("status 43 5\nwait soon\n", f);
    std::fclose(f);
    EXPECT_EQ(Output("--check --script " + faulty, code), faulty + ": line 2: wait needs milliseconds\n");
    EXPECT_EQ(code, 1);
}

} // namespace
