#include "CaptureBuilder.h"
#include "CaptureDecoder.h"
#include "link/COM_LVL00.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace capture_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using ::testing::MatchesRegex;
using ::testing::Not;

namespace {

const std::string IN = std::string(DECODE_INDENT, ' ');
const std::string STATUS_5 = "80 05 0C 35 00 05";
const std::string NUMBERING = "B1 05 0C 35 0C 1E 0C 80 8D 7A 0E 00 05 0D 7A";

Bytes WithText(Bytes a, const std::string& text)
{
    a.insert(a.end(), text.begin(), text.end());
    return a;
}

std::vector<std::string> Decode(const Capture& c, bool grid = false)
{
    std::vector<std::string> lines;
    std::string error;
    DecodeOptions options;
    options.grid = grid;
    EXPECT_TRUE(DecodeCapture(c.bytes().data(), c.bytes().size(), options, lines, error)) << error;
    return lines;
}


void LinkUp(Capture& c)
{
    c.In(Lr(14, 1)).Out(Lr(14, 1)).In(La(1)).Out(La(1));
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct ToolRun {
    int status = -1; // exit status
    std::string out, err;
};

// The kvdecode program on a path, its standard output and error kept apart.
ToolRun RunKvdecode(const std::string& path)
{
    const TempFile out("kvdecode.out"), err("kvdecode.err");
    const int status = std::system((std::string(KVDECODE_PATH) + " '" + path + "' >'" + out.path + "' 2>'" + err.path + "'").c_str());
    ToolRun run;
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = ReadText(out.path);
    run.err = ReadText(err.path);
    return run;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

} // namespace

TEST(Kvdecode, Map27SessionShowsFramesAndTheLinesTheReceiveListShowed)
{
    Capture c;
    c.Interface(LINKTYPE_USER0);
    LinkUp(c);
    c.In(Lt(1, STATUS_5)).Out(La(2));
    c.In(Lt(2, NUMBERING)).Out(La(3));
    c.In(Lt(2, NUMBERING)).Out(La(3)); // a repeat is acknowledged, not delivered again
    Bytes bad = Lt(3, STATUS_5);
    bad.back() ^= 0x55;
    c.In(bad, EPB_FLAG_CRC_ERROR);
    c.In(Lt(3, STATUS_5)).Out(La(4));
    c.Out(Lt(1, "81 05 0C 35 00 B7 48 49")).In(La(2));
    EXPECT_THAT(Decode(c), ElementsAre(
        "# kvterm 1.0.0, 15 frames from 2025-12-22 UTC",
        "# COM1 /dev/pts/9, MAP27",
        "09:00:00.010000  in   LR param1=14 param2=1 param3=1",
        "09:00:00.020000  out  LR param1=14 param2=1 param3=1",
        "09:00:00.030000  in   LA N(R)=1 credit=1",
        "09:00:00.040000  out  LA N(R)=1 credit=1",
        "09:00:00.050000  in   LT N(S)=1 AR=1: Receive Status (5.2.2.1.2)",
        IN + "> 80 05 0C 35 00 05 ",
        IN + "> 314  STATUS  5 ", // before the numbering: ident + 20, cut to three characters
        "09:00:00.060000  out  LA N(R)=2 credit=1",
        "09:00:00.070000  in   LT N(S)=2 AR=1: Numbering Information (5.2.2.8.3)",
        IN + "> B1 05 0C 35 0C 1E 0C 80 8D 7A 0E 00 05 0D 7A ",
        "09:00:00.080000  out  LA N(R)=3 credit=1",
        "09:00:00.090000  in   LT N(S)=2 AR=1: Numbering Information (5.2.2.8.3)",
        "09:00:00.100000  out  LA N(R)=3 credit=1",
        "09:00:00.110000  in   LT N(S)=3 AR=1: Receive Status (5.2.2.1.2) rejected (bad FCS)",
        "09:00:00.120000  in   LT N(S)=3 AR=1: Receive Status (5.2.2.1.2)",
        IN + "> 80 05 0C 35 00 05 ",
        IN + "> 43   STATUS  5 ", // after it: the fleet number from the radio's base
        "09:00:00.130000  out  LA N(R)=4 credit=1",
        "09:00:00.140000  out  LT N(S)=1 AR=1: Send SST",
        "09:00:00.150000  in   LA N(R)=2 credit=1"));
}

TEST(Kvdecode, GridRowsFollowTheirMessage)
{
    Capture c;
    c.Interface(LINKTYPE_USER0);
    LinkUp(c);
    c.In(Lt(1, STATUS_5));
    const std::vector<std::string> lines = Decode(c, true);
    ASSERT_GE(lines.size(), 9u);
    EXPECT_THAT(std::vector<std::string>(lines.end() - 6, lines.end()),
                ElementsAre(IN + "| 80  Receive Status (5.2.2.1.2)", IN + "| 05  Calling Party PFIX2",
                            IN + "| 0C  Calling Party IDENT 2a", IN + "| 35  Calling Party IDENT 2b",
                            IN + "| 00  ADESC LENGTH", IN + "| 05  Status 0-31"));
}

TEST(Kvdecode, SupFramesAreDeliveredDirectlyAndAnAbandonedFrameLeavesNoTrace)
{
    Capture c;
    c.Interface(LINKTYPE_USER1, "COM2", "/dev/ttyUSB1");
    c.In(SupWire(Hex("00 9B 00 00 91 40 01 2C")));
    Bytes partial = SupWire(Hex("00 B4 0C 35 00 41 42"));
    partial.resize(4);
    c.In(partial, EPB_FLAG_TOO_SHORT);
    c.In(SupWire(WithText(Hex("00 B4 0C 35 00"), "HELLO")));
    Bytes bad = SupWire(WithText(Hex("00 B4 0C 35 00"), "LOST"));
    bad.back() ^= 1;
    c.In(bad, EPB_FLAG_CRC_ERROR);
    c.Out(SupWire(WithText(Hex("00 B3 0C 35 00"), "X")));
    const std::vector<std::string> lines = Decode(c);
    EXPECT_THAT(lines, IsSupersetOf({"# COM2 /dev/ttyUSB1, SUP",
                                     "09:00:00.010000  in   SUP L=9: Status Report",
                                     "09:00:00.020000  in   SUP L=8: Data Message Received rejected (incomplete frame)",
                                     "09:00:00.030000  in   SUP L=11: Data Message Received, Msg Format: ASCII Data - Alert: RingRing",
                                     "09:00:00.040000  in   SUP L=10: Data Message Received, Msg Format: ASCII Data - Alert: RingRing rejected (bad checksum)",
                                     "09:00:00.050000  out  SUP L=7: type B3"}));
    EXPECT_THAT(ReceiveListLines(lines), ElementsAre("00 9B 00 00 91 40 01 2C ", "00 B4 0C 35 00 48 45 4C 4C 4F ", "3125   HELLO"));
}

// A damaged file can hold what no recording does: a record of two frames, a frame marked as
// thrown away whose bytes are good, a MAP27 frame behind noise. The terminal took nothing from
// them, and kvdecode shows nothing under them.
TEST(Kvdecode, ARecordTheTerminalDidNotTakeGivesNoLines)
{
    Capture c;
    c.Interface(LINKTYPE_USER1);
    Bytes two = SupWire(Hex("00 9B 00 00 91 40 01 2C"));
    const Bytes second = SupWire(WithText(Hex("00 B4 0C 35 00"), "HELLO"));
    two.insert(two.end(), second.begin(), second.end());
    c.In(two);
    c.In(second, EPB_FLAG_CRC_ERROR);
    c.Interface(LINKTYPE_USER0);
    Bytes behindNoise = Lt(1, STATUS_5);
    behindNoise.insert(behindNoise.begin(), 0x55);
    c.In(Lr(14, 1)).In(La(1)).In(behindNoise);
    c.In(Lt(1, STATUS_5), EPB_FLAG_CRC_ERROR);
    const std::vector<std::string> lines = Decode(c);
    EXPECT_THAT(ReceiveListLines(lines), IsEmpty());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(" rejected (") != std::string::npos; }), 4);

    // The same frames, each a record of its own and whole, give their lines.
    Capture good;
    good.Interface(LINKTYPE_USER1);
    good.In(SupWire(Hex("00 9B 00 00 91 40 01 2C"))).In(second);
    EXPECT_THAT(ReceiveListLines(Decode(good)), ElementsAre("00 9B 00 00 91 40 01 2C ", "00 B4 0C 35 00 48 45 4C 4C 4F ", "3125   HELLO"));
}

TEST(Kvdecode, ARecordingStartedWithTheLinkUpStillDeliversTheRadiosMessages)
{
    Capture c;
    c.Interface(LINKTYPE_USER0);
    c.In(Lt(7, STATUS_5)).Out(La(8)).In(Lt(8, NUMBERING)).In(Lt(9, STATUS_5));
    EXPECT_THAT(ReceiveListLines(Decode(c)), ElementsAre("80 05 0C 35 00 05 ", "314  STATUS  5 ", NUMBERING + " ",
                                                  "80 05 0C 35 00 05 ", "43   STATUS  5 "));
}

// The decoding's lines and its warnings.
struct Decoded {
    std::vector<std::string> lines, warnings;
};

Decoded DecodeWithWarnings(const Capture& c)
{
    Decoded d;
    std::string error;
    DecodeOptions options;
    options.warnings = &d.warnings;
    EXPECT_TRUE(DecodeCapture(c.bytes().data(), c.bytes().size(), options, d.lines, error)) << error;
    return d;
}

TEST(Kvdecode, ARecordingStartedAfterInitialiseNumbersTheUnitsFromItsContext)
{
    Capture c;
    c.Context(0, PROTOCOL_MAP27, 1, Hex(NUMBERING));
    c.Interface(LINKTYPE_USER0);
    c.In(Lt(7, STATUS_5)).Out(La(8)).In(Lt(8, "81 05 0C 36 00 B5 48 49"));
    const Decoded d = DecodeWithWarnings(c);
    EXPECT_THAT(d.lines, ElementsAre("# kvterm 1.0.0, 3 frames from 2025-12-22 UTC",
                                     "# context: Trunk mode, MAP27, debug on, Numbering Information " + NUMBERING,
                                     "# COM1 /dev/pts/9, MAP27",
                                     "09:00:00.010000  in   LT N(S)=7 AR=1: Receive Status (5.2.2.1.2)",
                                     IN + "> 80 05 0C 35 00 05 ",
                                     IN + "> 43   STATUS  5 ", // not 314: the radio's numbering
                                     "09:00:00.020000  out  LA N(R)=8 credit=1",
                                     "09:00:00.030000  in   LT N(S)=8 AR=1: Receive SST (5.2.2.2.2)",
                                     IN + "> 81 05 0C 36 00 B5 48 49 ",
                                     IN + "> 44   SDM: HI"));
    EXPECT_THAT(d.warnings, ElementsAre());
}

TEST(Kvdecode, WarnsOnceWhenUnitNumbersAreShownWithoutTheRadiosNumbering)
{
    struct Case {
        const char* what;
        Capture capture;
        std::vector<std::string> warnings;
    };
    std::vector<Case> cases;
    const std::string warning = NoNumberingWarning(1'766'394'000'050'000ull);
    {
        Capture c; // an old recording: no context, no Numbering Information
        c.Interface(LINKTYPE_USER0);
        LinkUp(c);
        c.In(Lt(1, STATUS_5)).In(Lt(2, STATUS_5)).In(Lt(3, "81 05 0C 36 00 B5 48 49"));
        cases.push_back({"neither", c, {warning}});
    }
    {
        Capture c; // recorded before Initialise: the context says the radio gave no numbering
        c.Context(0, PROTOCOL_MAP27, 1);
        c.Interface(LINKTYPE_USER0);
        LinkUp(c);
        c.In(Lt(1, STATUS_5)).In(Lt(2, STATUS_5));
        cases.push_back({"a context without numbering", c, {warning}});
    }
    {
        Capture c;
        c.Context(0, PROTOCOL_MAP27, 1, Hex(NUMBERING));
        c.Interface(LINKTYPE_USER0);
        LinkUp(c);
        c.In(Lt(1, STATUS_5));
        cases.push_back({"the context's numbering", c, {}});
    }
    {
        Capture c;
        c.Interface(LINKTYPE_USER0);
        LinkUp(c);
        c.In(Lt(1, NUMBERING)).In(Lt(2, STATUS_5));
        cases.push_back({"a Numbering Information message first", c, {}});
    }
    {
        Capture c; // messages that show no unit number
        c.Interface(LINKTYPE_USER0);
        LinkUp(c);
        c.In(Lt(1, "B2 05 00 01")).In(Lt(2, "C0 05 0C 35 00 10"));
        cases.push_back({"no unit number", c, {}});
    }
    for (const Case& k : cases) EXPECT_EQ(DecodeWithWarnings(k.capture).warnings, k.warnings) << k.what;

    // The tool gives the warning on standard error, after the frames.
    const TempFile file("unnumbered.pcapng");
    WriteFile(file.path, cases[0].capture.bytes());
    const ToolRun run = RunKvdecode(file.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("> 314  STATUS  5 \n"));
    EXPECT_EQ(run.err, "kvdecode: " + file.path + ": " + warning + "\n");
}

TEST(Kvdecode, TheContextsModesChooseTheDecoder)
{
    Capture c;
    // PMR mode with the MAP27 protocol: the SUP decoder reads the LTs' messages.
    c.Context(1, PROTOCOL_MAP27, 1);
    c.Interface(LINKTYPE_USER0);
    c.In(Lt(1, "00 B4 0C 35 00 48 49"));
    // Setup back to Trunk mode, then to the SUP protocol in PMR mode.
    c.Context(0, PROTOCOL_MAP27, 1);
    c.In(Lt(2, STATUS_5));
    c.Context(1, PROTOCOL_SUP, 1);
    c.Interface(LINKTYPE_USER1);
    c.In(SupWire(Hex("00 B4 0C 35 00 48 49")));
    EXPECT_THAT(ReceiveListLines(Decode(c)), ElementsAre("00 B4 0C 35 00 48 49 ", "3125   HI", "80 05 0C 35 00 05 ",
                                                         "314  STATUS  5 ", "00 B4 0C 35 00 48 49 ", "3125   HI"));
}

TEST(Kvdecode, ATerminalResetSeenOnlyInItsLinkRequestRestartsTheSequence)
{
    Capture c;
    c.Interface(LINKTYPE_USER0);
    LinkUp(c);
    c.In(Lt(1, STATUS_5)).Out(La(2));
    // The terminal gave the link up (its retries ran out) and asks again; the radio's
    // numbering starts at 1 once more.
    c.Out(Lr(14, 1)).In(Lr(14, 1)).Out(Lr(14, 1)).In(La(1)).Out(La(1));
    c.In(Lt(1, NUMBERING));
    EXPECT_THAT(ReceiveListLines(Decode(c)), ElementsAre("80 05 0C 35 00 05 ", "314  STATUS  5 ", NUMBERING + " "));
}

TEST(Kvdecode, AProtocolChangeStartsTheOtherReceiverAndTheNumberingIsKept)
{
    Capture c;
    c.Interface(LINKTYPE_USER0);
    LinkUp(c);
    c.In(Lt(1, NUMBERING));
    c.Interface(LINKTYPE_USER1, "COM1", "/dev/pts/9");
    c.In(SupWire(WithText(Hex("00 B4 0C 35 00"), "HI")));
    c.Interface(LINKTYPE_USER0);
    LinkUp(c);
    c.In(Lt(1, STATUS_5));
    const std::vector<std::string> lines = Decode(c);
    EXPECT_THAT(ReceiveListLines(lines), ElementsAre(NUMBERING + " ", "00 B4 0C 35 00 48 49 ", "3125   HI",
                                              "80 05 0C 35 00 05 ", "43   STATUS  5 "));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "# COM1 /dev/pts/9, MAP27"), 2);
}

TEST(Kvdecode, TimesAreUtcDatesAndTimesOfDay)
{
    EXPECT_EQ(DateOf(0), "1970-01-01");
    EXPECT_EQ(TimeOfDay(0), "00:00:00.000000");
    EXPECT_EQ(DateOf(951'782'400'000'000ull), "2000-02-29"); // a leap day
    const std::uint64_t lastOfDay = 1'797'897'600'000'000ull + 86'399'999'999ull; // 2026-12-22, its last microsecond
    EXPECT_EQ(DateOf(lastOfDay), "2026-12-22");
    EXPECT_EQ(TimeOfDay(lastOfDay), "23:59:59.999999");
    EXPECT_EQ(DateOf(lastOfDay + 1), "2026-12-23");
    EXPECT_EQ(TimeOfDay(lastOfDay + 1), "00:00:00.000000");
    EXPECT_EQ(TimeOfDay(1'766'394'000'123'456ull), "09:00:00.123456");
}

TEST(Kvdecode, LinkSummariesOfOddFrames)
{
    struct Case {
        std::uint16_t linkType;
        Bytes wire;
        std::uint32_t flags;
        const char* summary;
    };
    Bytes cut = Lt(1, STATUS_5);
    cut.resize(cut.size() - 1);
    for (const Case& c : {Case{LINKTYPE_USER0, Map27Wire({}), 0, "frame without link message"},
                          Case{LINKTYPE_USER0, Map27Wire({0x09, 1}), 0, "link message 09"},
                          Case{LINKTYPE_USER0, Map27Wire({0x04, 1, 1, 0, 0x77}), 0, "LT N(S)=1 AR=1: Unkown Command"},
                          // No acknowledgement asked for, and a reserved byte that is set.
                          Case{LINKTYPE_USER0, Map27Wire({0x04, 2, 0, 7, 0x80}), 0, "LT N(S)=2 AR=0 reserved=7: Receive Status (5.2.2.1.2)"},
                          Case{LINKTYPE_USER0, cut, EPB_FLAG_TOO_SHORT, "LT N(S)=1 AR=1: Receive Status (5.2.2.1.2) rejected (incomplete frame)"},
                          Case{LINKTYPE_USER0, Hex("16 10 02 01"), 0, "link message 01 rejected (incomplete frame)"},
                          Case{LINKTYPE_USER1, {}, 0, "SUP empty frame rejected (incomplete frame)"},
                          Case{LINKTYPE_USER1, SupWire(Hex("00 C7 03")), 0, "SUP L=4: Error Report"},
                          Case{LINKTYPE_USER1, SupWire(Hex("00 B4 00 01 63")), 0, "SUP L=6: Data Message Received, Message Format: Unknown"},
                          Case{7, Hex("01 02"), 0, "frame of link type 7, not decoded"}})
        EXPECT_EQ(LinkSummary(c.linkType, c.wire.data(), c.wire.size(), c.flags), c.summary);
}

TEST(Kvdecode, ToolRefusesDamagedAndForeignFilesWithAReason)
{
    Capture c;
    c.Interface(LINKTYPE_USER0);
    LinkUp(c);
        struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    Bytes truncated = c.bytes();
    truncated.resize(truncated.size() - 7);
    for (const Case& k : {Case{"truncated.pcapng", truncated, "truncated file"},
                          Case{"foreign.pcapng", Hex("D4 C3 B2 A1 02 00 04 00 00 00 00 00"), "not a pcapng file"},
                          Case{"empty.pcapng", {}, "empty file"}}) {
        const TempFile file(k.name);
        const std::string& path = file.path;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(k.bytes.data()), std::streamsize(k.bytes.size()));
        const TempFile errFile(std::string(k.name) + ".err");
        const std::string& err = errFile.path;
        const int status = std::system((std::string(KVDECODE_PATH) + " '" + path + "' >/dev/null 2>'" + err + "'").c_str());
        ASSERT_TRUE(WIFEXITED(status)) << k.name;
        EXPECT_EQ(WEXITSTATUS(status), 1) << k.name;
        std::ifstream in(err);
        std::string message((std::istreambuf_iterator<char>(in)), {});
        EXPECT_THAT(message, HasSubstr(std::string("kvdecode: ") + path + ": " + k.reason));
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
    const int usage = std::system((std::string(KVDECODE_PATH) + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(usage), 2);
}

TEST(Kvdecode, ToolPrintsEveryFrameBeforeACutThenTheReasonAndFails)
{
    Capture c;
    c.Interface(LINKTYPE_USER0);
    LinkUp(c);
    c.In(Lt(1, NUMBERING)).Out(La(2));
    c.In(Lt(2, STATUS_5));
    const std::vector<std::size_t>& ends = c.blockEnds();
    const std::size_t lastStart = ends[ends.size() - 2];
    const std::size_t interfaceEnd = ends[1];
    struct Cut {
        const char* where;
        std::size_t at;
    };
    for (const Cut& cut : {Cut{"in the last block's type and length", lastStart + 5},
                           Cut{"in the last block's fixed fields", lastStart + 20},
                           Cut{"in the last block's frame bytes", lastStart + 32},
                           Cut{"before the last block's trailing length", ends.back() - 1},
                           Cut{"in the interface description", interfaceEnd - 8}}) {
        SCOPED_TRACE(cut.where);
        const Bytes prefix(c.bytes().begin(), c.bytes().begin() + static_cast<std::ptrdiff_t>(cut.at));
        // What a file holding only the whole blocks before the cut decodes to.
        const std::size_t wholeEnd = *(std::upper_bound(ends.begin(), ends.end(), cut.at) - 1);
        const Bytes whole(c.bytes().begin(), c.bytes().begin() + static_cast<std::ptrdiff_t>(wholeEnd));
        std::vector<std::string> expected;
        std::string error;
        ASSERT_TRUE(DecodeCapture(whole.data(), whole.size(), DecodeOptions{}, expected, error)) << error;

        const TempFile file("cut.pcapng");
        WriteFile(file.path, prefix);
        const ToolRun run = RunKvdecode(file.path);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, Joined(expected));
        EXPECT_THAT(run.err, MatchesRegex("kvdecode: " + file.path + ": truncated file: [^\n]*\n"));
    }
    // Cut in the last block: every frame before it, with the lines its messages gave.
    const TempFile file("cut.pcapng");
    WriteFile(file.path, Bytes(c.bytes().begin(), c.bytes().end() - 3));
    const ToolRun run = RunKvdecode(file.path);
    EXPECT_THAT(run.out, HasSubstr("# kvterm 1.0.0, 6 frames from 2025-12-22 UTC\n"));
    EXPECT_THAT(run.out, HasSubstr("> " + NUMBERING + " \n"));
    EXPECT_THAT(run.out, HasSubstr("out  LA N(R)=2 credit=1\n"));
    EXPECT_THAT(run.out, Not(HasSubstr("STATUS")));
}

TEST(Kvdecode, ToolSaysWhyAFileCannotBeOpened)
{
    const TempFile dir("folder.pcapng");
    ASSERT_EQ(mkdir(dir.path.c_str(), 0700), 0);
    const TempFile locked("locked.pcapng");
    WriteFile(locked.path, Capture().bytes());
    chmod(locked.path.c_str(), 0);
    struct Case {
        std::string path;
        const char* reason;
    };
    std::vector<Case> cases = {{TempPath("missing.pcapng"), "cannot open: No such file or directory"},
                               {dir.path, "cannot open: Is a directory"}};
    if (geteuid() != 0) cases.push_back({locked.path, "cannot open: Permission denied"}); // root reads it anyway
    for (const Case& k : cases) {
        const ToolRun run = RunKvdecode(k.path);
        EXPECT_EQ(run.status, 1) << k.path;
        EXPECT_EQ(run.out, "") << k.path;
        EXPECT_EQ(run.err, "kvdecode: " + k.path + ": " + k.reason + "\n");
    }
}

TEST(Kvdecode, ToolPrintsTheDecodingOfAGoodFile)
{
    Capture c;
    c.Interface(LINKTYPE_USER0);
    LinkUp(c);
    c.In(Lt(1, STATUS_5));
    const TempFile file("good.pcapng");
    const std::string& path = file.path;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes().data()), std::streamsize(c.bytes().size()));
    FILE* p = popen((std::string(KVDECODE_PATH) + " --grid '" + path + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    EXPECT_EQ(pclose(p), 0);
    std::string expected;
    for (const std::string& l : Decode(c, true)) expected += l + "\n";
    EXPECT_EQ(out, expected);
    EXPECT_THAT(out, HasSubstr("| 05  Status 0-31\n"));
}
