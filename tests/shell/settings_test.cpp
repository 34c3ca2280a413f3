#include "shell/MainForm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each test runs in a fresh empty working directory, as the program would.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        MainForm_ResetState();
        previous = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "kvsettings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::filesystem::current_path(dir);
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
        MainForm_ResetState();
    }

    static void WriteFile(const Bytes& bytes)
    {
        std::ofstream out(SETTINGS_FILE_NAME, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes ReadFile()
    {
        std::ifstream in(SETTINGS_FILE_NAME, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::int32_t IntAt(const Bytes& b, std::size_t offset)
    {
        return static_cast<std::int32_t>(b.at(offset) | b.at(offset + 1) << 8 | b.at(offset + 2) << 16 |
                                         static_cast<std::uint32_t>(b.at(offset + 3)) << 24);
    }
    static void PutInt(Bytes& b, std::size_t offset, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b.at(offset + i) = static_cast<std::uint8_t>(v >> (8 * i));
    }
    static void PutText(Bytes& b, std::size_t offset, const char* text)
    {
        std::memcpy(b.data() + offset, text, std::strlen(text) + 1);
    }
    // A file in which every byte differs from its neighbours, so a byte lost or moved
    // anywhere shows; its texts are terminated, with remains of the pattern behind them.
    static Bytes PatternFile(std::size_t size = SETTINGS_RECORD_SIZE)
    {
        Bytes b(size);
        for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
        PutText(b, 392, "1");
        PutText(b, 412, "22");
        PutText(b, 422, "333");
        PutText(b, 430, "4444");
        return b;
    }
    // The entries that write back what PatternFile-derived files hold at the text fields.
    static PmrEntries EntriesOf(const TSettingsRecord& r)
    {
        PmrEntries e;
        e.dataFormat = r.PmrDataFormat;
        e.toUnit = ReadTextField(r.PmrToUnit, sizeof r.PmrToUnit);
        e.ringTone = r.PmrRingTone;
        e.jobNo = ReadTextField(r.PmrJobNo, sizeof r.PmrJobNo);
        e.channel = ReadTextField(r.PmrChannel, sizeof r.PmrChannel);
        e.data = ReadTextField(r.PmrData, sizeof r.PmrData);
        return e;
    }

    std::filesystem::path previous;
    std::filesystem::path dir;
};

TEST_F(SettingsFile, FirstRunWithoutFileGivesTheAllZeroRecord)
{
    SettingsRecord.ComPortIndex = 3;
    OperatingMode = 1;
    DebugMode = 1;

    LoadSettings();

    EXPECT_EQ(SettingsRecord.ComPortIndex, 0);
    EXPECT_EQ(OperatingMode, 0);
    EXPECT_EQ(DebugMode, 0);
    const TSettingsRecord zero{};
    SettingsRecord.ComPortIndex = 0;
    EXPECT_EQ(std::memcmp(&SettingsRecord, &zero, sizeof zero), 0);
    EXPECT_FALSE(std::filesystem::exists(SETTINGS_FILE_NAME)); // loading never creates it
}

TEST_F(SettingsFile, LeavingAfterFirstRunCreatesExactly752Bytes)
{
    LoadSettings();
    SaveSettings(PmrEntries{}); // nothing selected, empty entries

    const Bytes file = ReadFile();
    ASSERT_EQ(file.size(), 752u);
    EXPECT_EQ(IntAt(file, 404), -1);
    EXPECT_EQ(IntAt(file, 408), -1);
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (i >= 404 && i < 412) continue;
        EXPECT_EQ(file[i], 0) << "offset " << i;
    }
}

TEST_F(SettingsFile, AnEightByteFileFillsPortAndModeOnly)
{
    WriteFile({0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00});

    LoadSettings();

    EXPECT_EQ(SettingsRecord.ComPortIndex, 2);
    EXPECT_EQ(SettingsRecord.ModeSetting, 1);
    EXPECT_EQ(OperatingMode, 1);
    EXPECT_EQ(SettingsRecord.DebugSetting, 0);
    EXPECT_EQ(DebugMode, 0);
    EXPECT_EQ(SettingsRecord.ProtocolSetting, 0);
    EXPECT_EQ(SettingsRecord.PmrToUnit[0], '\0');
}

TEST_F(SettingsFile, LoadingReadsLittleEndianFieldsAndTakesTheWorkingCopies)
{
    Bytes file(752);
    PutInt(file, 0, 3);
    PutInt(file, 4, 1);
    PutInt(file, 8, 1);
    PutInt(file, 12, 0x01020304);
    PutInt(file, 16, 1234);
    PutText(file, 392, "25");
    PutInt(file, 404, 0xFFFFFFFF);
    PutInt(file, 408, 4);
    PutText(file, 412, "12345678");
    PutText(file, 422, "007");
    PutText(file, 430, "line one\r\nline two");
    PutInt(file, 688, 1);
    WriteFile(file);

    LoadSettings();

    EXPECT_EQ(SettingsRecord.ComPortIndex, 3);
    EXPECT_EQ(SettingsRecord.ModeSetting, 1);
    EXPECT_EQ(SettingsRecord.DebugSetting, 1);
    EXPECT_EQ(OperatingMode, 1);
    EXPECT_EQ(DebugMode, 1);
    EXPECT_EQ(SettingsRecord.TrunkPrefix, 0x01020304);
    EXPECT_EQ(SettingsRecord.TrunkIdent, 1234);
    EXPECT_EQ(ReadTextField(SettingsRecord.PmrToUnit, 12), "25");
    EXPECT_EQ(SettingsRecord.PmrDataFormat, -1);
    EXPECT_EQ(SettingsRecord.PmrRingTone, 4);
    EXPECT_EQ(ReadTextField(SettingsRecord.PmrJobNo, 10), "12345678");
    EXPECT_EQ(ReadTextField(SettingsRecord.PmrChannel, 8), "007");
    EXPECT_EQ(ReadTextField(SettingsRecord.PmrData, 258), "line one\r\nline two");
    EXPECT_EQ(SettingsRecord.ProtocolSetting, 1);
}

TEST_F(SettingsFile, UninterpretedBytesGoBackToTheFileExactly)
{
    // Reserved blocks and remains behind terminators: with the same entries written
    // back, the file must not change at all.
    Bytes file = PatternFile();
    PutText(file, 422, "");
    WriteFile(file);

    LoadSettings();
    SaveSettings(EntriesOf(SettingsRecord));

    EXPECT_EQ(ReadFile(), file);
}

TEST_F(SettingsFile, ChoosingCom3AndPmrStoresTheirLittleEndianValues)
{
    LoadSettings();
    SettingsRecord.ComPortIndex = 2;
    SettingsRecord.ModeSetting = 1;
    OperatingMode = 1;
    SaveSettings(PmrEntries{});

    const Bytes file = ReadFile();
    ASSERT_EQ(file.size(), 752u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0x02, 0, 0, 0, 0x01, 0, 0, 0}));
}

TEST_F(SettingsFile, ClearedPrefixStoresZero)
{
    Bytes file(752);
    PutInt(file, 12, 12);
    WriteFile(file);
    LoadSettings();
    ASSERT_EQ(SettingsRecord.TrunkPrefix, 12);

    SettingsRecord.TrunkPrefix = 0; // the window stores 0 for an empty entry
    SaveSettings(PmrEntries{});

    EXPECT_EQ(IntAt(ReadFile(), 12), 0);
}

TEST_F(SettingsFile, PmrEntriesLandAtTheirOffsets)
{
    LoadSettings();
    PmrEntries e;
    e.dataFormat = 2;
    e.toUnit = "12345";
    e.ringTone = 5;
    e.jobNo = "87654321";
    e.channel = "123";
    e.data = "abc\r\ndef";
    SaveSettings(e);

    const Bytes file = ReadFile();
    ASSERT_EQ(file.size(), 752u);
    EXPECT_EQ(IntAt(file, 404), 2);
    EXPECT_EQ(IntAt(file, 408), 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(file.data() + 392), "12345");
    EXPECT_STREQ(reinterpret_cast<const char*>(file.data() + 412), "87654321");
    EXPECT_STREQ(reinterpret_cast<const char*>(file.data() + 422), "123");
    EXPECT_STREQ(reinterpret_cast<const char*>(file.data() + 430), "abc\r\ndef");
}

TEST_F(SettingsFile, AShorterTextLeavesTheRemainsOfTheOldOneBehindItsTerminator)
{
    Bytes file(752);
    PutText(file, 412, "12345678");
    WriteFile(file);
    LoadSettings();

    PmrEntries e = EntriesOf(SettingsRecord);
    e.jobNo = "12";
    SaveSettings(e);

    const Bytes saved = ReadFile();
    EXPECT_EQ(Bytes(saved.begin() + 412, saved.begin() + 422),
              (Bytes{'1', '2', 0, '4', '5', '6', '7', '8', 0, 0}));
}

TEST_F(SettingsFile, ALongerFileKeepsItsTailAndOnlyTheRecordIsRead)
{
    const Bytes file = PatternFile(1000);
    WriteFile(file);

    LoadSettings();
    EXPECT_EQ(SettingsRecord.Reserved692[59], file[751]); // last byte of the record
    SettingsRecord.ComPortIndex = 1;
    PmrEntries e = EntriesOf(SettingsRecord);
    SaveSettings(e);

    const Bytes saved = ReadFile();
    ASSERT_EQ(saved.size(), 1000u);
    EXPECT_EQ(IntAt(saved, 0), 1);
    EXPECT_EQ(Bytes(saved.begin() + 4, saved.end()), Bytes(file.begin() + 4, file.end()));
}

struct CutCase {
    const char* name;
    std::size_t offset;
    std::size_t width;
    std::string PmrEntries::*entry;
    std::size_t nextFieldOffset; // first byte after the field, which must stay untouched
};

class OverlongText : public SettingsFile, public ::testing::WithParamInterface<CutCase> {};

TEST_P(OverlongText, IsCutToItsFieldAndNothingOutsideChanges)
{
    const CutCase& c = GetParam();
    const Bytes file = PatternFile();
    WriteFile(file);
    LoadSettings();

    PmrEntries e = EntriesOf(SettingsRecord);
    e.*(c.entry) = std::string(400, 'X');
    SaveSettings(e);

    const Bytes saved = ReadFile();
    ASSERT_EQ(saved.size(), 752u);
    for (std::size_t i = 0; i < c.width - 1; ++i) EXPECT_EQ(saved[c.offset + i], 'X') << i;
    EXPECT_EQ(saved[c.offset + c.width - 1], 0);
    EXPECT_EQ(c.offset + c.width, c.nextFieldOffset);
    // The other texts go back as they were read, so every byte outside the field is
    // what the file held.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (i >= c.offset && i < c.offset + c.width) continue;
        EXPECT_EQ(saved[i], file[i]) << "offset " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    PmrTexts, OverlongText,
    ::testing::Values(CutCase{"ToUnit", 392, 12, &PmrEntries::toUnit, 404},
                      CutCase{"JobNo", 412, 10, &PmrEntries::jobNo, 422},
                      CutCase{"Channel", 422, 8, &PmrEntries::channel, 430},
                      CutCase{"Data", 430, 258, &PmrEntries::data, 688}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextField, ReadStopsAtTheFieldWidthWithoutATerminator)
{
    const char field[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(ReadTextField(field, sizeof field), "abcd");
    const char shorter[4] = {'a', 0, 'c', 'd'};
    EXPECT_EQ(ReadTextField(shorter, sizeof shorter), "a");
}

TEST(TextField, WriteKeepsTheTerminatorInsideTheField)
{
    char buffer[6] = {'-', '-', '-', '-', '-', '#'};
    WriteTextField(buffer, 5, "abcdefgh");
    EXPECT_EQ(std::string(buffer, 6), std::string("abcd\0#", 6));
    WriteTextField(buffer, 5, "z");
    EXPECT_EQ(std::string(buffer, 6), std::string("z\0cd\0#", 6));
}

struct WriteCase {
    const char* name;
    std::string text;
    std::string expected; // the 6-byte buffer after writing into its first 5 bytes
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class TextFieldWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(TextFieldWrite, WritesTheTextUpToItsFirstZeroAndItsTerminatorOnly)
{
    char buffer[6] = {'1', '2', '3', '4', '5', '#'};
    WriteTextField(buffer, 5, GetParam().text);
    EXPECT_EQ(std::string(buffer, 6), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFieldWrite,
    ::testing::Values(WriteCase{"Empty", "", std::string("\0" "2345#", 6)},
                      WriteCase{"Fits", "ab", std::string("ab\0" "45#", 6)},
                      WriteCase{"Fills", "abcd", std::string("abcd\0#", 6)},
                      WriteCase{"TooLong", "abcdefgh", std::string("abcd\0#", 6)},
                      // A zero inside the text ends it: nothing behind it reaches the field.
                      WriteCase{"ZeroInside", std::string("a\0" "xyz", 5), std::string("a\0" "345#", 6)},
                      WriteCase{"ZeroFirst", std::string("\0" "xyzw", 5), std::string("\0" "2345#", 6)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, AZeroInsideAnEntryLeavesTheRemainsBehindItUntouched)
{
    Bytes file(752);
    PutText(file, 430, "0123456789");
    WriteFile(file);
    LoadSettings();

    PmrEntries e = EntriesOf(SettingsRecord);
    e.data = std::string("ab\0" "XYZ", 6);
    SaveSettings(e);

    const Bytes saved = ReadFile();
    EXPECT_EQ(Bytes(saved.begin() + 430, saved.begin() + 442),
              (Bytes{'a', 'b', 0, '3', '4', '5', '6', '7', '8', '9', 0, 0}));
    LoadSettings();
    EXPECT_EQ(ReadTextField(SettingsRecord.PmrData, sizeof SettingsRecord.PmrData), "ab");
}

TEST_F(SettingsFile, SavingWhereTheFileCannotBeWrittenIsSilent)
{
    std::filesystem::create_directory(SETTINGS_FILE_NAME);
    LoadSettings(); // a directory in its place reads nothing
    EXPECT_EQ(SettingsRecord.ComPortIndex, 0);
    EXPECT_NO_THROW(SaveSettings(PmrEntries{}));
    EXPECT_TRUE(std::filesystem::is_directory(SETTINGS_FILE_NAME));
}

} // namespace

namespace {
TEST_F(SettingsFile, AnUnterminatedTextIsReadToItsWidthAndLeftAsItIsUntilItChanges)
{
    Bytes file(752);
    std::memcpy(file.data() + 422, "ABCDEFGH", 8); // PmrChannel without a terminator
    WriteFile(file);
    LoadSettings();

    PmrEntries e = EntriesOf(SettingsRecord);
    EXPECT_EQ(e.channel, "ABCDEFGH");
    SaveSettings(e);
    EXPECT_EQ(ReadFile(), file);

    e.channel = "ABCDEFGX";
    SaveSettings(e);
    const Bytes saved = ReadFile();
    EXPECT_EQ(Bytes(saved.begin() + 422, saved.begin() + 431),
              (Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 0, 0}));
}

TEST(StoredPmrEntries, AreTheStoredTextsWholeAndTheIndexesAsStored)
{
    TSettingsRecord r{};
    std::memcpy(r.PmrToUnit, "12345678901", 12); // 11 characters where the entry takes 5
    std::memcpy(r.PmrJobNo, "123456789", 10);
    std::memcpy(r.PmrChannel, "1234567", 8);
    std::memcpy(r.PmrData, "a\xA0\nb\r", 6);
    r.PmrDataFormat = 7;
    r.PmrRingTone = -1;
    const std::optional<PmrEntries> e = StoredPmrEntries(r);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->toUnit, "12345678901");
    EXPECT_EQ(e->jobNo, "123456789");
    EXPECT_EQ(e->channel, "1234567");
    EXPECT_EQ(e->data, "a\xA0\nb\r");
    EXPECT_EQ(e->dataFormat, 7);
    EXPECT_EQ(e->ringTone, -1);

    r.PmrToUnit[0] = '\0'; // the window then takes its defaults, whatever else is stored
    EXPECT_FALSE(StoredPmrEntries(r).has_value());
}

struct MemoCase {
    const char* name;
    std::string given;
    std::string shown;    // what the memo shows of it
    std::string edited;   // what the operator leaves in the memo
    std::string kept;     // what is then sent and stored
};

void PrintTo(const MemoCase& c, std::ostream* os) { *os << c.name; }

class MemoText : public ::testing::TestWithParam<MemoCase> {};

TEST_P(MemoText, ShowsEachLineBreakOnceAndKeepsTheBytesNotEdited)
{
    const MemoCase& c = GetParam();
    EXPECT_EQ(MemoShownText(c.given), c.shown);
    EXPECT_EQ(MemoKeptText(c.given, c.shown), c.given); // untouched: byte for byte
    EXPECT_EQ(MemoKeptText(c.given, c.edited), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoText,
    ::testing::Values(
        MemoCase{"Empty", "", "", "Hi\nthere", "Hi\r\nthere"},
        MemoCase{"CrLf", "one\r\ntwo", "one\ntwo", "one\ntwo\nthree", "one\r\ntwo\r\nthree"},
        MemoCase{"LoneLineFeed", "one\ntwo", "one\ntwo", "one\ntwo!", "one\ntwo!"},
        MemoCase{"LoneCarriageReturn", "one\rtwo", "one\ntwo", "One\ntwo", "One\rtwo"},
        MemoCase{"LineFeedThenCarriageReturnAreTwoBreaks", "a\n\rb", "a\n\nb", "a\n\nbc", "a\n\rbc"},
        MemoCase{"NoBreakSpace", "a\xA0" "b", "a\xA0" "b", "a\xA0" "b c", "a\xA0" "b c"},
        // What the operator typed takes CR LF; the breaks around it keep their bytes.
        MemoCase{"EditBetweenOldBreaks", "x\ny\rz", "x\ny\nz", "x\nY\nnew\nz", "x\nY\r\nnew\rz"},
        MemoCase{"AllDeleted", "a\rb\nc", "a\nb\nc", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoText, EveryByteOtherThanALineBreakShowsAsItself)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n') all.push_back(static_cast<char>(b));
    EXPECT_EQ(MemoShownText(all), all);
}
} // namespace

#include "RecordingDoubles.h"

namespace {

TEST(SettingsThroughTheFileSystem, SavingWritesTheRecordOverTheFileStartAndKeepsALongerTail)
{
    MainForm_ResetState();
    InstalledFileSystem fs;
    std::vector<std::uint8_t>& file = fs.files[SETTINGS_FILE_NAME];
    file.assign(SETTINGS_RECORD_SIZE + 3, 0xEE);
    SettingsRecord.ComPortIndex = 2;
    SaveSettings(PmrEntries{});
    ASSERT_EQ(file.size(), static_cast<std::size_t>(SETTINGS_RECORD_SIZE + 3));
    EXPECT_EQ(std::memcmp(file.data(), &SettingsRecord, SETTINGS_RECORD_SIZE), 0);
    EXPECT_EQ(file[SETTINGS_RECORD_SIZE], 0xEE);
    EXPECT_EQ(file[SETTINGS_RECORD_SIZE + 2], 0xEE);
    MainForm_ResetState();
}

TEST(SettingsThroughTheFileSystem, AFileThatCannotBeWrittenIsPassedOverSilently)
{
    MainForm_ResetState();
    InstalledFileSystem fs;
    fs.refused[SETTINGS_FILE_NAME] = "Read-only file system";
    EXPECT_NO_THROW(SaveSettings(PmrEntries{}));
    EXPECT_EQ(fs.files.count(SETTINGS_FILE_NAME), 0u);
    MainForm_ResetState();
}

} // namespace
