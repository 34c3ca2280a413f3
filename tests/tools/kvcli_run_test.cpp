// kvcli's runner on the headless session against the emulator's radio, in-process on
// virtual time: every Trunk and PMR call kind and its answer, expectations met and not met,
// the link's losses named, bad input and a port that will not open.
#include "JUnit.h"
#include "KvcliRig.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

constexpr std::int64_t RUN_MS = 60000;

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

} // namespace

TEST(KvcliRun, TrunkScriptSendsEveryCallKindAndMeetsEachAnswer)
{
    KvcliRig rig(TrunkOptions());
    ASSERT_TRUE(rig.runner.LoadScript({
        "# every call kind of the DTE Interface window",
        "start",
        "initialise",
        "expect \"lamp Radio on\"",
        "status 25 5",
        "expect \"grid C0  Ack Positive\"",
        "sdm 25 HELLO",
        "expect \"grid C0  Ack Positive\"",
        "edm 25 \"  A LONGER TEXT  \"",
        "expect \"grid C0  Ack Positive\"",
        "npd 25",
        "expect \"call Ringing - Please Wait\"",
        "expect \"npd CLEAR DOWN\" within 2000",
        "modem 25 DATA",
        "clear",
        "expect \"npd Setup NPD Call\"",
        "cancel 25",
        "expect \"call Call Cancelled\"",
        "command \"Radio Interrogation\" 03",
        "expect \"lamp Service on\"",
        "expect /^grid B2  Operating Condition/",
    }));
    ASSERT_TRUE(rig.RunFor(RUN_MS)) << rig.Output();
    EXPECT_EQ(rig.runner.ExitStatus(), EXIT_MET) << rig.Output();
    ASSERT_EQ(rig.runner.Expects().size(), 10u);
    for (const ExpectResult& r : rig.runner.Expects()) EXPECT_TRUE(r.met) << r.source << "\n" << rig.Output();

    // What reached the radio, byte for byte: unit 25 is ident 0x0C1E + 5 with prefix 5, and the
    // Job No. counts up after every data call, the status included.
    EXPECT_THAT(rig.RadioLog("msg-in"),
                ElementsAre("B0 01", "80 05 0C 23 00 05", "81 05 0C 23 00 B7 32 20 20 20 20 48 45 4C 4C 4F",
                            "82 05 0C 23 00 B7 33 20 20 20 20 20 20 41 20 4C 4F 4E 47 45 52 20 54 45 58 54 20 20",
                            "A4 05 0C 23 00 18", "A3 34 20 20 20 20 44 41 54 41", "86 00 00 00 07",
                            "A6 05 0C 23 0C", "B0 03"));
    EXPECT_THAT(rig.Lines("sent", "Send SST: 81 05 0C 23"), ::testing::SizeIs(1));
    EXPECT_THAT(rig.Lines("link"), ::testing::Contains("Link Established "));
    EXPECT_TRUE(rig.Lines("lost").empty()) << rig.Output();
    EXPECT_FALSE(rig.port.IsOpen());
}

TEST(KvcliRun, PmrScriptSendsEveryFormatWithRingToneAndJobNo)
{
    KvcliRig rig(PmrOptions());
    rig.RadioScript({"wait 3000", "data 4660 12 7 JOB1"});
    ASSERT_TRUE(rig.runner.LoadScript({
        "start",
        "initialise",
        "expect \"lamp Valid Signal on\"",
        "expect \"lamp Radio on\"",
        "expect \"rx Status: 7  Job: JOB1    \" within 10000",
        "ringtone Bip",
        "jobno 12",
        "data 4660 HI",
        "expect \"grid B2  Data Send Acknowledge\"",
        "retry",
        "expect \"grid B2  Data Send Acknowledge\"",
        "gps 7",
        "expect \"grid B2  Data Send Acknowledge\"",
        "channel 65501 300",
        "expect \"grid B2  Data Send Acknowledge\"",
    }));
    ASSERT_TRUE(rig.RunFor(RUN_MS)) << rig.Output();
    EXPECT_EQ(rig.runner.ExitStatus(), EXIT_MET) << rig.Output();
    // Retry carries the Job No. that SEND raised; the GPS poll and the channel change carry none.
    EXPECT_THAT(rig.RadioLog("msg-in"),
                ElementsAre("00 B5 00 00 00 01 06", "00 B3 12 34 01 31 32 20 20 20 20 20 20 48 49",
                            "00 B3 12 34 01 31 33 20 20 20 20 20 20 48 49", "00 B3 00 07 08 FF FF",
                            "00 B3 FF DD 09 01 2C"));
    EXPECT_EQ(rig.session.PmrFieldsNow().jobNo, "15");
}

// The run the issue asks for, in-process: the radio sends an SDM once it has answered the
// Initialise; the script waits for it and answers with its own.
TEST(KvcliRun, ExpectMetThenAnswered)
{
    KvcliRig rig(TrunkOptions());
    rig.RadioScript({"await-numbering", "sdm 43 HELLO"});
    ASSERT_TRUE(rig.runner.LoadScript({"start", "initialise", "expect \"43   SDM: HELLO\" within 15000", "sdm 25 PING"}));
    ASSERT_TRUE(rig.RunFor(RUN_MS));
    EXPECT_EQ(rig.runner.ExitStatus(), EXIT_MET) << rig.Output();
    EXPECT_THAT(rig.RadioLog("msg-in", "81 05 0C 23 00 B7 31 20 20 20 20 50 49 4E 47"), ::testing::SizeIs(1));
    EXPECT_THAT(rig.Output(), Not(HasSubstr("without the radio's numbering")));
    const std::string report = JUnitReport(rig.runner);
    EXPECT_THAT(report, HasSubstr("tests=\"1\" failures=\"0\" errors=\"0\""));
    EXPECT_THAT(report, Not(HasSubstr("<failure")));
}

// An SDM sent the moment the radio's link is up crosses the Initialise: it is decoded before
// the radio's numbering, as in kvterm, and kvcli says once why its unit number is not 43.
TEST(KvcliRun, MessageDecodedBeforeTheNumberingIsNamedOnce)
{
    KvcliRig rig(TrunkOptions());
    rig.RadioScript({"await-link", "sdm 43 HELLO", "await-numbering", "status 44 9"});
    ASSERT_TRUE(rig.runner.LoadScript({"start", "initialise", "expect \"44   STATUS  9 \" within 15000"}));
    ASSERT_TRUE(rig.RunFor(RUN_MS));
    EXPECT_EQ(rig.runner.ExitStatus(), EXIT_MET) << rig.Output();
    const std::string out = rig.Output();
    const std::size_t note = out.find("note   unit numbers are shown without the radio's numbering");
    ASSERT_NE(note, std::string::npos) << out;
    EXPECT_EQ(out.find("without the radio's numbering", out.find('\n', note)), std::string::npos) << out;
    EXPECT_THAT(out, Not(HasSubstr("43   SDM: HELLO")));
    EXPECT_THAT(out, HasSubstr("SDM: HELLO"));
}

TEST(KvcliRun, ExpectNotMetExitsOneAndReportsTheFailure)
{
    KvcliRig rig(TrunkOptions());
    rig.RadioScript({"await-link", "wait 1000", "sdm 43 HELLO"});
    ASSERT_TRUE(rig.runner.LoadScript(
        {"start", "initialise", "expect \"43   SDM: GOODBYE\" within 4000", "sdm 25 PING", "expect \"lamp Radio on\""}));
    ASSERT_TRUE(rig.RunFor(RUN_MS));
    EXPECT_EQ(rig.runner.ExitStatus(), EXIT_NOT_MET);
    ASSERT_EQ(rig.runner.Expects().size(), 2u);
    const ExpectResult& failed = rig.runner.Expects()[0];
    EXPECT_FALSE(failed.met);
    EXPECT_EQ(failed.line, 3);
    EXPECT_EQ(failed.waitedMs, 4000);
    EXPECT_THAT(failed.lastLines, ::testing::Contains("rx 43   SDM: HELLO"));
    // The run goes on: the next command is sent and the next expect is met, from the lines
    // the failed one left.
    EXPECT_TRUE(rig.runner.Expects()[1].met);
    EXPECT_THAT(rig.RadioLog("msg-in", "81 05 0C 23"), ::testing::SizeIs(1));
    // Standard error names the script, the line, the pattern and the last lines.
    EXPECT_THAT(Joined(rig.err), HasSubstr("trunk.kvcli:3: expect \"43   SDM: GOODBYE\" not met within 4000 ms"));
    EXPECT_THAT(Joined(rig.err), HasSubstr("    rx 43   SDM: HELLO"));

    const std::string report = JUnitReport(rig.runner);
    EXPECT_THAT(report, HasSubstr("<testsuite name=\"trunk.kvcli\" tests=\"2\" failures=\"1\" errors=\"0\""));
    EXPECT_THAT(report, HasSubstr("<testcase name=\"line 3: expect &quot;43   SDM: GOODBYE&quot; within 4000\" "
                                  "classname=\"kvcli.trunk_kvcli\" time=\"4.000\">"));
    EXPECT_THAT(report, HasSubstr("<failure message=\"not met within 4000 ms\" type=\"expect\">"));
    EXPECT_THAT(report, HasSubstr("<testcase name=\"line 5: expect &quot;lamp Radio on&quot;\""));
}

// Beyond kvterm: a link reset names what it throws away. The radio stops acknowledging: the
// terminal retries its LT ten times, then resets, losing that one and the one queued behind it.
TEST(KvcliRun, LinkResetNamesTheMessagesItDiscards)
{
    KvcliRig rig(TrunkOptions());
    ASSERT_TRUE(rig.runner.LoadScript({
        "start",
        "initialise",
        "expect \"lamp Radio on\"",
        "wait 1000",
        "sdm 25 FIRST",
        "sdm 25 SECOND",
        "expect \"lost sent, never acknowledged: Send SST: 81 05 0C 23 00 B7 31 20 20 20 20 46 49 52 53 54\" within 5000",
        "expect \"lost queued, discarded: Send SST: 81 05 0C 23 00 B7 32 20 20 20 20 53 45 43 4F 4E 44\"",
        "expect beep",
    }));
    // Withheld from the moment the Initialise has been answered.
    rig.RadioScript({"await-link", "wait 800", "withhold"});
    ASSERT_TRUE(rig.RunFor(RUN_MS));
    EXPECT_EQ(rig.runner.ExitStatus(), EXIT_MET) << rig.Output();
    EXPECT_THAT(rig.Lines("lost"), ::testing::SizeIs(2)) << rig.Output();
}

// The radio restarts its side of the link while an LT is out: the link comes up again with new
// sequence numbers. The one LT in flight, which the radio never took, goes again in the new
// link: nothing is lost.
TEST(KvcliRun, LinkRestartedByTheRadioSendsTheUnacknowledgedMessageAgain)
{
    KvcliRig rig(TrunkOptions());
    ASSERT_TRUE(rig.runner.LoadScript({
        "start",
        "initialise",
        "expect \"lamp Radio on\"",
        "wait 1000",
        "sdm 25 AGAIN",
        "wait 5000",
    }));
    rig.RadioScript({"await-link", "wait 800", "withhold", "wait 1000", "lr 1", "ack"});
    ASSERT_TRUE(rig.RunFor(RUN_MS));
    EXPECT_EQ(rig.runner.ExitStatus(), EXIT_MET) << rig.Output();
    EXPECT_TRUE(rig.Lines("lost").empty()) << rig.Output();
    EXPECT_THAT(rig.RadioLog("msg-in", "81 05 0C 23 00 B7 31 20 20 20 20 41 47 41 49 4E"), ::testing::SizeIs(1));
}

// With two LTs out (the radio grants a credit of 2), which of them it took before restarting
// is not known: both are given up, and named.
TEST(KvcliRun, LinkRestartedByTheRadioNamesTheUnacknowledgedMessages)
{
    RadioOptions radio;
    radio.credit = 2;
    KvcliRig rig(TrunkOptions(), radio);
    ASSERT_TRUE(rig.runner.LoadScript({
        "start",
        "initialise",
        "expect \"lamp Radio on\"",
        "wait 1000",
        "sdm 25 GONE",
        "sdm 25 TOO",
        "expect \"lost sent, never acknowledged: Send SST\" within 5000",
        "expect \"lost sent, never acknowledged: Send SST\"",
    }));
    rig.RadioScript({"await-link", "wait 800", "withhold", "wait 1000", "lr 1", "ack"});
    ASSERT_TRUE(rig.RunFor(RUN_MS));
    EXPECT_EQ(rig.runner.ExitStatus(), EXIT_MET) << rig.Output();
    EXPECT_TRUE(rig.Lines("lost", "queued").empty());
}

TEST(KvcliRun, ScriptFaultsEndTheRunWithStatusTwoAndTheirLine)
{
    struct Case {
        std::vector<std::string> script;
        int mode;
        std::string error;
    };
    const Case cases[] = {
        {{"start", "# a comment", "frobnicate 25"}, 0, "trunk.kvcli:3: unknown command 'frobnicate'"},
        {{"data 25 HI"}, 0, "trunk.kvcli:1: data is a PMR mode command"},
        {{"start", "sdm 25 HI"}, 1, "pmr.kvcli:2: sdm is a Trunk mode command"},
        {{"status 25"}, 0, "trunk.kvcli:1: usage: status UNIT N"},
        {{"send 801"}, 0, "trunk.kvcli:1: send: needs whole bytes"},
        {{"send 80 GG"}, 0, "trunk.kvcli:1: send: not a hex digit: 'G'"},
        {{"wait soon"}, 0, "trunk.kvcli:1: wait needs a number of milliseconds"},
        {{"expect"}, 0, "trunk.kvcli:1: expect needs a pattern"},
        {{"expect /[/"}, 0, "trunk.kvcli:1: bad regular expression"},
        {{"expect \"open"}, 0, "trunk.kvcli:1: no closing quote"},
        {{"command Launch Rockets"}, 0, "trunk.kvcli:1: no command of that name in the command table"},
        {{"ringtone Siren"}, 1, "pmr.kvcli:1: ringtone needs one of"},
    };
    for (const Case& c : cases) {
        KvcliRig rig(c.mode == 1 ? PmrOptions() : TrunkOptions());
        EXPECT_FALSE(rig.runner.LoadScript(c.script)) << c.error;
        EXPECT_EQ(rig.runner.ExitStatus(), EXIT_USAGE) << c.error;
        EXPECT_THAT(Joined(rig.err), HasSubstr(c.error));
        // Nothing ran: the port was never opened.
        EXPECT_EQ(rig.port.openCount, 0) << c.error;
        EXPECT_THAT(JUnitReport(rig.runner), HasSubstr("<error message=")) << c.error;
    }
}

TEST(KvcliRun, InvalidUnitGetsKvtermsBoxAndTheRunGoesOn)
{
    KvcliRig rig(TrunkOptions());
    ASSERT_TRUE(rig.runner.LoadScript({"start", "initialise", "expect \"lamp Radio on\"", "sdm 19 HI",
                                       "expect \"box error: Invalid Unit Number.\"", "sdm 25 HI",
                                       "expect \"grid C0  Ack Positive\""}));
    ASSERT_TRUE(rig.RunFor(RUN_MS));
    EXPECT_EQ(rig.runner.ExitStatus(), EXIT_MET) << rig.Output();
    const std::string box = "Invalid Unit Number.                    \nMust be between 20 - 89 or 200-899.                   \n    ";
    // On standard output as one line, the line breaks written \n; on standard error whole.
    EXPECT_THAT(rig.Lines("box"), ElementsAre("error: Invalid Unit Number.                    \\nMust be between 20 - 89 "
                                              "or 200-899.                   \\n    "));
    EXPECT_THAT(rig.err, ::testing::Contains("kvcli: error box:\n" + box));
    // The refused one queued nothing and did not count the Job No. up.
    EXPECT_THAT(rig.RadioLog("msg-in", "81 "), ElementsAre("81 05 0C 23 00 B7 31 20 20 20 20 48 49"));
}

TEST(KvcliRun, SendBeforeTheLinkIsUpGetsTheInitialiseBoxAndABeep)
{
    KvcliRig rig(TrunkOptions());
    ASSERT_TRUE(rig.runner.LoadScript({"sdm 25 HI"}));
    ASSERT_TRUE(rig.RunFor(RUN_MS));
    EXPECT_EQ(rig.runner.ExitStatus(), EXIT_MET);
    EXPECT_THAT(rig.Lines("box", "error: Please Initialise Communication Link to Mobile."), ::testing::SizeIs(1));
    EXPECT_THAT(rig.out, ::testing::Contains(HasSubstr(" beep")));
    EXPECT_TRUE(rig.Lines("sent").empty());
}

TEST(KvcliRun, PortThatWillNotOpenEndsTheRunWithKvtermsText)
{
    struct Case {
        bool alreadyOpen;
        std::string reason;
        std::string text;
    };
    const Case cases[] = {
        {true, "", "Wrong COM Port specified.\nPlease change your COM Port."},
        {false, "No such file or directory", "No such file or directory"},
    };
    for (const Case& c : cases) {
        KvcliRig rig(TrunkOptions());
        rig.port.failAlreadyOpen = c.alreadyOpen;
        rig.port.failOpenReason = c.reason;
        ASSERT_TRUE(rig.runner.LoadScript({"start", "initialise", "expect \"lamp Radio on\""}));
        ASSERT_TRUE(rig.RunFor(RUN_MS));
        EXPECT_EQ(rig.runner.ExitStatus(), EXIT_USAGE) << c.text;
        ASSERT_EQ(rig.runner.Errors().size(), 1u);
        EXPECT_EQ(rig.runner.Errors()[0].line, 1);
        EXPECT_THAT(rig.runner.Errors()[0].text, HasSubstr(c.text));
        EXPECT_THAT(Joined(rig.err), HasSubstr("trunk.kvcli:1: "));
        // It stopped there: nothing after the start ran.
        EXPECT_TRUE(rig.runner.Expects().empty());
        EXPECT_THAT(JUnitReport(rig.runner), HasSubstr("<testcase name=\"line 1: start\""));
    }
}

// Standard input that closes part way: what came runs to its end; an expect still waiting
// waits its time; the port is closed at the end.
TEST(KvcliRun, InputClosedPartWayRunsWhatCame)
{
    for (const bool met : {true, false}) {
        KvcliRig rig(TrunkOptions());
        rig.runner.AddLine("start");
        rig.runner.AddLine("initialise");
        rig.runner.AddLine(met ? "expect \"lamp Radio on\"" : "expect \"lamp Busy on\" within 3000");
        ASSERT_FALSE(rig.RunFor(100)); // the expect is waiting
        rig.runner.EndOfInput();
        ASSERT_TRUE(rig.RunFor(RUN_MS));
        EXPECT_EQ(rig.runner.ExitStatus(), met ? EXIT_MET : EXIT_NOT_MET) << rig.Output();
        EXPECT_FALSE(rig.port.IsOpen());
    }
}

TEST(KvcliRun, UnknownCommandReadFromInputEndsTheRunAtThatLine)
{
    KvcliRig rig(TrunkOptions());
    rig.runner.AddLine("start");
    rig.runner.AddLine("launch");
    ASSERT_TRUE(rig.RunFor(RUN_MS));
    EXPECT_EQ(rig.runner.ExitStatus(), EXIT_USAGE);
    EXPECT_THAT(Joined(rig.err), HasSubstr("trunk.kvcli:2: unknown command 'launch'"));
    EXPECT_FALSE(rig.port.IsOpen());
}

TEST(KvcliRun, InteractiveRunReportsBadLinesAndGoesOn)
{
    CliOptions options = TrunkOptions();
    options.interactive = true;
    KvcliRig rig(options);
    rig.runner.AddLine("launch");
    rig.runner.AddLine("help sdm");
    rig.runner.AddLine("echo still here");
    rig.runner.EndOfInput();
    ASSERT_TRUE(rig.RunFor(RUN_MS));
    EXPECT_EQ(rig.runner.ExitStatus(), EXIT_MET);
    EXPECT_THAT(rig.Lines("error"), ElementsAre(HasSubstr("unknown command 'launch'")));
    EXPECT_THAT(rig.out, ::testing::Contains("sdm UNIT TEXT: short data message (SDM) to UNIT"));
    EXPECT_THAT(rig.Lines("echo"), ElementsAre("still here"));
}

TEST(KvcliRun, InterruptStopsThePortAndFailsTheWaitingExpect)
{
    KvcliRig rig(TrunkOptions());
    ASSERT_TRUE(rig.runner.LoadScript({"start", "expect \"never\" within 60000"}));
    ASSERT_FALSE(rig.RunFor(2000));
    EXPECT_TRUE(rig.port.IsOpen());
    rig.runner.Interrupt();
    EXPECT_TRUE(rig.runner.Finished());
    EXPECT_EQ(rig.runner.ExitStatus(), EXIT_NOT_MET);
    EXPECT_FALSE(rig.port.IsOpen());
    ASSERT_EQ(rig.runner.Expects().size(), 1u);
    EXPECT_TRUE(rig.runner.Expects()[0].interrupted);
    EXPECT_THAT(JUnitReport(rig.runner), HasSubstr("<failure message=\"interrupted before it was met\""));
}

// At the end the run waits for what is still on its way; what cannot leave is named.
TEST(KvcliRun, EndWaitsForTheLastMessageAndNamesWhatCouldNotLeave)
{
    KvcliRig rig(TrunkOptions());
    ASSERT_TRUE(rig.runner.LoadScript({"start", "initialise", "expect \"lamp Radio on\"", "sdm 25 LAST"}));
    ASSERT_TRUE(rig.RunFor(RUN_MS));
    EXPECT_THAT(rig.RadioLog("msg-in", "81 05 0C 23"), ::testing::SizeIs(1));
    EXPECT_TRUE(rig.Lines("lost").empty()) << rig.Output();

    KvcliRig silent(TrunkOptions(), [] {
        RadioOptions r;
        r.silent = true;
        return r;
    }());
    ASSERT_TRUE(silent.runner.LoadScript({"start", "send B0 01"}));
    ASSERT_TRUE(silent.RunFor(RUN_MS));
    EXPECT_THAT(silent.Lines("lost"), ElementsAre("left queued at the end: Radio Interrogation: B0 01"));
}

TEST(KvcliRun, JsonLinesCarryTheSameFields)
{
    CliOptions options = TrunkOptions();
    options.json = true;
    KvcliRig rig(options);
    ASSERT_TRUE(rig.runner.LoadScript({"start", "initialise", "expect \"lamp Radio on\"", "echo \"a \\\"quoted\\\" text\""}));
    ASSERT_TRUE(rig.RunFor(RUN_MS));
    EXPECT_EQ(rig.runner.ExitStatus(), EXIT_MET);
    for (const std::string& l : rig.out) {
        EXPECT_EQ(l.rfind("{\"time\":\"", 0), 0u) << l;
        EXPECT_EQ(l.back(), '}') << l;
    }
    EXPECT_THAT(rig.out, ::testing::Contains(::testing::MatchesRegex(
                             R"(\{"time":"2026-[0-9-]+T[0-9:.]+Z","tag":"lamp","text":"Radio on"\})")));
    EXPECT_THAT(rig.out, ::testing::Contains(HasSubstr(R"("tag":"echo","text":"a \"quoted\" text","line":4})")));
}
