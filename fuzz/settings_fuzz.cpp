// A settings file of 0 to 1000 bytes (or none) through LoadSettings, the PMR DTE
// window's restore as the core decides it (StoredPmrEntries, MemoShownText), some edits
// by the operator, the window's save decisions (MemoKeptText) and SaveSettings. Then:
// - the file is the record followed by whatever lay behind it, never shorter than 752;
// - every byte outside the six PMR fields is as loaded, both reserved blocks included;
// - a field the operator left alone comes back byte for byte (a list index the list
//   cannot show is the one exception: nothing is selected, and -1 is stored);
// - an edited text field holds the text and its terminator, and nothing behind it moves;
// - the data text kept shows what the operator saw, and is the stored one when unedited.
//
// Input: byte 0 which fields the operator edits (bits 0..5), bit 6 none at all, bit 7 no
// file; byte 1 seeds the edits; the rest, at most 1000 bytes, is the file.
#include "shell/CoreState.h"
#include "FuzzCheck.h"
#include "shell/MainForm.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

FUZZ_CHECKER void Check(bool ok)
{
    if (!ok) std::abort();
}

constexpr std::size_t MAX_FILE = 1000;

struct Field {
    std::size_t at;
    std::size_t size;
};
constexpr Field TO_UNIT{392, 12};
constexpr Field DATA_FORMAT{404, 4};
constexpr Field RING_TONE{408, 4};
constexpr Field JOB_NO{412, 10};
constexpr Field CHANNEL{422, 8};
constexpr Field DATA{430, 258};
constexpr Field PMR_FIELDS[] = {TO_UNIT, DATA_FORMAT, RING_TONE, JOB_NO, CHANNEL, DATA};

FUZZ_CHECKER bool InPmrField(std::size_t i)
{
    for (const Field& f : PMR_FIELDS)
        if (i >= f.at && i < f.at + f.size) return true;
    return false;
}

FUZZ_CHECKER bool SameBytes(const Bytes& a, const Bytes& b, std::size_t from, std::size_t to)
{
    return std::equal(a.begin() + static_cast<std::ptrdiff_t>(from), a.begin() + static_cast<std::ptrdiff_t>(to),
                      b.begin() + static_cast<std::ptrdiff_t>(from));
}

// A text the operator could type: no zero byte, at most `limit` characters.
FUZZ_CHECKER std::string Typed(std::uint32_t& seed, std::size_t limit, bool lineBreaks)
{
    seed = seed * 1103515245u + 12345u;
    std::string t(static_cast<std::size_t>(seed >> 24) % (limit + 1), ' ');
    for (char& c : t) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(1 + (seed >> 16) % 255);
        if (!lineBreaks && (c == '\r' || c == '\n')) c = '7';
        if (lineBreaks && c == '\r') c = '\n'; // the memo only ever shows a break as LF
    }
    return t;
}

// A written text field: the text cut to fit and its terminator, the bytes behind as they were.
FUZZ_CHECKER void CheckWrittenText(const Bytes& before, const Bytes& after, const Field& f, const std::string& text)
{
    const std::size_t n = std::min(text.size(), f.size - 1);
    const char* field = reinterpret_cast<const char*>(before.data() + f.at);
    if (ReadTextField(field, f.size) == text) {
        Check(SameBytes(before, after, f.at, f.at + f.size));
        return;
    }
    Check(std::memcmp(text.data(), after.data() + f.at, n) == 0);
    Check(after[f.at + n] == 0);
    Check(SameBytes(before, after, f.at + n + 1, f.at + f.size));
}

FUZZ_CHECKER std::int32_t Int(const Bytes& r, const Field& f)
{
    std::int32_t v;
    std::memcpy(&v, r.data() + f.at, 4);
    return v;
}

FUZZ_CHECKER void RunInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t edits = data[0];
    std::uint32_t seed = data[1];
    const Bytes file(data + 2, data + 2 + std::min(size - 2, MAX_FILE));
    std::filesystem::remove(SETTINGS_FILE_NAME);
    if ((edits & 0x80) == 0) {
        std::ofstream out(SETTINGS_FILE_NAME, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }

    LoadSettings();
    Bytes loaded(SETTINGS_RECORD_SIZE);
    std::memcpy(loaded.data(), &SettingsRecord, SETTINGS_RECORD_SIZE);
    if ((edits & 0x80) == 0) {
        const std::size_t n = std::min<std::size_t>(file.size(), SETTINGS_RECORD_SIZE);
        Check(SameBytes(loaded, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)), 0, n));
        Check(std::all_of(loaded.begin() + static_cast<std::ptrdiff_t>(n), loaded.end(), [](std::uint8_t b) { return b == 0; }));
        Check(DebugMode == SettingsRecord.DebugSetting && OperatingMode == SettingsRecord.ModeSetting);
    } else {
        Check(std::all_of(loaded.begin(), loaded.end(), [](std::uint8_t b) { return b == 0; }));
    }

    // The window's creation: the stored entries, or its defaults when To Unit is empty.
    const std::optional<PmrEntries> stored = StoredPmrEntries(SettingsRecord);
    PmrEntries shown;
    if (stored) {
        shown = *stored;
        const auto inList = [](int index, int count) { return index >= 0 && index < count ? index : -1; };
        shown.dataFormat = inList(stored->dataFormat, 3);
        shown.ringTone = inList(stored->ringTone, 6);
    } else {
        shown = {0, "0", 2, "0", "0", "Test Message"};
    }
    const std::string memoGiven = shown.data;
    const std::string memoShown = MemoShownText(memoGiven);
    Check(memoShown.size() <= memoGiven.size());

    // The operator's edits.
    PmrEntries saved = shown;
    std::string memoNow = memoShown;
    const bool any = (edits & 0x40) == 0;
    if (any && (edits & 0x01)) saved.toUnit = Typed(seed, 5, false);
    if (any && (edits & 0x02)) saved.dataFormat = static_cast<int>(seed % 3);
    if (any && (edits & 0x04)) saved.ringTone = static_cast<int>((seed >> 3) % 6);
    if (any && (edits & 0x08)) saved.jobNo = Typed(seed, 8, false);
    if (any && (edits & 0x10)) saved.channel = Typed(seed, 3, false);
    if (any && (edits & 0x20)) { // replace a stretch of what the memo shows by something typed
        const std::size_t from = memoNow.empty() ? 0 : seed % (memoNow.size() + 1);
        const std::size_t count = (seed >> 8) % (memoNow.size() - from + 1);
        memoNow.replace(from, count, Typed(seed, 40, true));
    }
    saved.data = MemoKeptText(memoGiven, memoNow);
    Check(MemoShownText(saved.data) == memoNow);
    if (memoNow == memoShown) Check(saved.data == memoGiven);

    SaveSettings(saved);

    std::ifstream in(SETTINGS_FILE_NAME, std::ios::binary);
    const Bytes after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Bytes& before = loaded;
    Check(after.size() == std::max<std::size_t>(SETTINGS_RECORD_SIZE, (edits & 0x80) ? 0 : file.size()));
    if (file.size() > SETTINGS_RECORD_SIZE && (edits & 0x80) == 0) Check(SameBytes(file, after, SETTINGS_RECORD_SIZE, file.size()));
    for (std::size_t i = 0; i < SETTINGS_RECORD_SIZE; ++i)
        if (!InPmrField(i)) Check(after[i] == before[i]);

    CheckWrittenText(before, after, TO_UNIT, saved.toUnit);
    CheckWrittenText(before, after, JOB_NO, saved.jobNo);
    CheckWrittenText(before, after, CHANNEL, saved.channel);
    CheckWrittenText(before, after, DATA, saved.data);
    Check(Int(after, DATA_FORMAT) == saved.dataFormat && Int(after, RING_TONE) == saved.ringTone);
    // Untouched by the operator, a restored window writes back what it found.
    if (stored && !any) {
        for (const Field& f : {TO_UNIT, JOB_NO, CHANNEL, DATA}) Check(SameBytes(before, after, f.at, f.at + f.size));
        if (shown.dataFormat == stored->dataFormat) Check(SameBytes(before, after, DATA_FORMAT.at, DATA_FORMAT.at + 4));
        if (shown.ringTone == stored->ringTone) Check(SameBytes(before, after, RING_TONE.at, RING_TONE.at + 4));
    }
}

std::string workDir;
int workDirFd = -1;
int startDirFd = -1;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // SaveSettings writes into the working directory: each input runs in one of its own,
    // gone at exit; libFuzzer's own paths stay relative to where it was started.
    workDir = (std::filesystem::temp_directory_path() / "settings_fuzz-XXXXXX").string();
    if (!::mkdtemp(workDir.data())) std::abort();
    workDirFd = ::open(workDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    startDirFd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (workDirFd < 0 || startDirFd < 0) std::abort();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(workDir, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ResetCoreState();
    if (size < 2) return 0;
    if (::fchdir(workDirFd) != 0) std::abort();
    RunInput(data, size);
    if (::fchdir(startDirFd) != 0) std::abort();
    return 0;
}
