// Starting the program over a settings file and leaving it at once writes the file back
// byte for byte: texts longer than their entries take, texts filling their fields without
// a terminator, every Latin-1 byte in the data text, remains behind terminators and both
// reserved blocks.
#include "shell_fixture.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>

namespace {

using Record = std::vector<std::uint8_t>;

// A record as a previous run (or another tool) may have left it: every byte set, so any
// byte that moves shows.
Record Filled()
{
    Record r(SETTINGS_RECORD_SIZE);
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(i * 7 + 3);
    auto put32 = [&](std::size_t at, std::int32_t v) { std::memcpy(r.data() + at, &v, 4); };
    put32(0, 1);   // COM2
    put32(4, 1);   // PMR
    put32(8, 1);   // debug on
    put32(12, 5);  // prefix
    put32(16, 300);
    put32(404, 1); // "GPS Poll Request"
    put32(408, 3); // "Beep"
    put32(688, 1); // SUP
    return r;
}

// text and its terminator at offset; the bytes behind it stay as they were.
void Text(Record& r, std::size_t at, const std::string& text)
{
    std::memcpy(r.data() + at, text.data(), text.size());
    r[at + text.size()] = 0;
}

struct RoundTrip {
    const char* name;
    Record (*record)();
};

const RoundTrip CASES[] = {
    {"texts longer than their entries take",
     [] {
         Record r = Filled();
         Text(r, 392, "12345678901");        // To Unit: 11 of an entry of 5
         Text(r, 412, "123456789");          // Job No.: 9 of 8
         Text(r, 422, "1234567");            // Channel: 7 of 3
         Text(r, 430, "A\xA0" "B\nC\rD\r\nE\n\rF\r\r\n\n"); // no-break space, lone LF and CR, CR LF
         return r;
     }},
    {"texts filling their fields without a terminator",
     [] {
         Record r = Filled();
         std::memset(r.data() + 392, '1', 12);
         std::memset(r.data() + 412, '2', 10);
         std::memset(r.data() + 422, '3', 8);
         std::memset(r.data() + 430, 'x', 258);
         return r;
     }},
    {"every Latin-1 byte in the data text and high bytes in the entries",
     [] {
         Record r = Filled();
         std::string all;
         for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
         Text(r, 430, all);
         Text(r, 392, "\xA0\xFF\xE9" "1");
         Text(r, 412, "\xA0 \xA0");
         Text(r, 422, "\xB0\xB1");
         return r;
     }},
    {"short texts with the remains of longer ones behind them",
     [] {
         Record r = Filled();
         Text(r, 392, "7");
         Text(r, 412, "");
         Text(r, 422, "");
         Text(r, 430, "");
         std::int32_t none = -1;
         std::memcpy(r.data() + 404, &none, 4); // nothing selected is stored as -1 and stays so
         std::memcpy(r.data() + 408, &none, 4);
         return r;
     }},
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class SettingsRoundTripTest : public ShellFixture, public ::testing::WithParamInterface<RoundTrip> {
protected:
    static void WriteFile(const Record& r)
    {
        QFile f(QString::fromLatin1(SETTINGS_FILE_NAME));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(r.data()), static_cast<qint64>(r.size()));
    }
    static Record ReadFile()
    {
        QFile f(QString::fromLatin1(SETTINGS_FILE_NAME));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        return Record(bytes.begin(), bytes.end());
    }
};

} // namespace

TEST_P(SettingsRoundTripTest, StartingAndLeavingChangesNoByte)
{
    const Record before = GetParam().record();
    WriteFile(before);
    Create();
    form->Exit1Click();
    const Record after = ReadFile();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsRoundTripTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
                             return name;
                         });

class SettingsShownTest : public ShellFixture {};

TEST_F(SettingsShownTest, LongStoredTextsAreShownWhole)
{
    Record r = Filled();
    Text(r, 392, "12345678901");
    Text(r, 412, "123456789");
    Text(r, 422, "1234567");
    Text(r, 430, "A\xA0" "B\nC");
    {
        QFile f(QString::fromLatin1(SETTINGS_FILE_NAME));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(r.data()), static_cast<qint64>(r.size()));
    }
    Create();
    EXPECT_EQ(pmr->PMR_Edit_ToUnit->text(), "12345678901");
    EXPECT_EQ(pmr->PMR_Edit_JobNo->text(), "123456789");
    EXPECT_EQ(pmr->PMR_Edit_Channel->text(), "1234567");
    EXPECT_EQ(pmr->PMR_Memo_Data->document()->toRawText(), QString::fromLatin1("A\xA0" "B") + QChar::ParagraphSeparator + "C");
}
