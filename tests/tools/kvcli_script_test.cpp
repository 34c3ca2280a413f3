// kvcli's line parsing, its texts between the script, the core and the terminal, and the
// shape of its output lines.
#include "KvcliRig.h"
#include "Output.h"
#include "Script.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

ScriptCommand Parsed(const std::string& line, int mode = 0)
{
    ScriptCommand c;
    std::string error;
    EXPECT_TRUE(ParseCommand(line, 1, mode, c, error)) << line << ": " << error;
    return c;
}

} // namespace

TEST(KvcliScript, TextsAndPatternsAreTakenAsWritten)
{
    struct Case {
        std::string line;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"sdm 25 HELLO WORLD  ", {"25", "HELLO WORLD"}},
        {"  SDM   25   \"  two blanks  \"", {"25", "  two blanks  "}},
        {"edm 25 \"say \\\"hi\\\" \\\\o/\"", {"25", "say \"hi\" \\o/"}},
        {"data 4660 #5 is not a comment", {"4660", "#5 is not a comment"}},
        {"jobno \"\"", {""}},
        {"status 2x 7", {"2x", "7"}}, // kvterm's conversion says what is wrong with 2x
        {"sdm 25 Grüße €", {"25", "Gr\xFC\xDF" "e ?"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Parsed(c.line, c.line.rfind("data", 0) == 0 ? 1 : 0).args, c.args) << c.line;
    EXPECT_EQ(Parsed("# sdm 25 HI").verb, Verb::None);
    EXPECT_EQ(Parsed("   ").verb, Verb::None);
    EXPECT_EQ(Parsed("INITIALIZE").verb, Verb::Initialise);
}

TEST(KvcliScript, ExpectTakesItsTimeFromTheEndOfTheLineOnly)
{
    struct Case {
        std::string line;
        std::string pattern;
        int ms;
        bool regex;
    };
    const Case cases[] = {
        {"expect lamp Radio on", "lamp Radio on", DEFAULT_EXPECT_MS, false},
        {"expect \"43   SDM: HELLO\" within 15000", "43   SDM: HELLO", 15000, false},
        {"expect rx done within 200", "rx done", 200, false},
        {"expect \"wait within 5\"", "wait within 5", DEFAULT_EXPECT_MS, false},
        {"expect within reach within 10", "within reach", 10, false},
        {"expect /^rx 43 +SDM/ within 900", "^rx 43 +SDM", 900, true},
    };
    for (const Case& c : cases) {
        const ScriptCommand e = Parsed(c.line);
        EXPECT_EQ(e.pattern, c.pattern) << c.line;
        EXPECT_EQ(e.ms, c.ms) << c.line;
        EXPECT_EQ(e.regex != nullptr, c.regex) << c.line;
    }
    EXPECT_TRUE(Matches(Parsed("expect /^rx 43 +SDM/"), "rx 43   SDM: HELLO"));
    EXPECT_FALSE(Matches(Parsed("expect /^rx 43 +SDM/"), "rx 143  SDM: HELLO"));
    EXPECT_TRUE(Matches(Parsed("expect \"  SDM: \""), "rx 43   SDM: HELLO"));
}

TEST(KvcliScript, CommandRowsByTheirWholeName)
{
    const ScriptCommand status = Parsed("command Send Status 00 05");
    EXPECT_EQ(status.row, 0);
    EXPECT_EQ(status.params, "00 05");
    EXPECT_EQ(Parsed("command send sst").row, 1);
    EXPECT_FALSE(Parsed("command send sst").hasParams);
    const ScriptCommand quoted = Parsed("command \"Disconnect (Normal End)\" 07");
    EXPECT_EQ(quoted.row, 6);
    EXPECT_EQ(quoted.params, "07");
    // "Radio Test" is a whole name only where a blank or the end follows it.
    EXPECT_EQ(Parsed("command Radio Test").row, 16);
    ScriptCommand c;
    std::string error;
    EXPECT_FALSE(ParseCommand("command Radio Tests", 1, 0, c, error));
}

TEST(KvcliScript, SendTakesWholeHexBytes)
{
    EXPECT_THAT(Parsed("send B0 01").bytes, ElementsAre(2, 0xB0, 0x01));
    EXPECT_THAT(Parsed("send b001").bytes, ElementsAre(2, 0xB0, 0x01));
    EXPECT_EQ(Parsed("ringtone bip bip", 1).tone, 2);
    EXPECT_EQ(Parsed("ringtone 5", 1).tone, 5);
}

TEST(KvcliOutput, LinesKeepOneEventToALineAndNoControlReachesTheTerminal)
{
    OutLine l;
    l.timeUs = 1'797'930'000'123'456; // 2026-12-22T09:00:00.123456Z
    l.tag = "rx";
    l.text = std::string("43   SDM: A\x1B[2J\x07\nB\xC2\x9B" "C\xC3\xA9", 23);
    EXPECT_EQ(FormatText(l), "2026-12-22T09:00:00.123Z rx     43   SDM: A\\x1B[2J\\x07\\nB\\x9BC\xC3\xA9");
    EXPECT_EQ(FormatJson(l), "{\"time\":\"2026-12-22T09:00:00.123Z\",\"tag\":\"rx\",\"text\":\"43   SDM: A\\u001B[2J\\u0007\\nB"
                             "\xC2\x9B" "C\xC3\xA9\"}");
    l.tag = "beep";
    l.text.clear();
    l.line = 4;
    EXPECT_EQ(FormatText(l), "2026-12-22T09:00:00.123Z beep");
    EXPECT_EQ(FormatJson(l), "{\"time\":\"2026-12-22T09:00:00.123Z\",\"tag\":\"beep\",\"text\":\"\",\"line\":4}");
    EXPECT_EQ(TimestampSeconds(l.timeUs), "2026-12-22T09:00:00");
    EXPECT_EQ(FromCoreText("Gr\xFC\xDF" "e"), "Gr\xC3\xBC\xC3\x9F" "e");
}

// Bytes from the radio that a terminal would take as a control sequence are written escaped;
// an expectation still sees them as they came.
TEST(KvcliOutput, RadioBytesAreEscapedOnTheLineButMatchedAsTheyCame)
{
    KvcliRig rig(TrunkOptions());
    rig.RadioScript({"wait 2000", "send 81 05 0C 35 00 B5 41 1B 5B 32 4A"});
    ASSERT_TRUE(rig.runner.LoadScript({"start", "initialise", "expect \"SDM: A\x1B[2J\" within 5000"}));
    ASSERT_TRUE(rig.RunFor(60000));
    EXPECT_EQ(rig.runner.ExitStatus(), EXIT_MET) << rig.Output();
    EXPECT_THAT(rig.Lines("rx"), ElementsAre("43   SDM: A\\x1B[2J"));
}
