#pragma once
// The settings record: the whole persistent state, stored byte for byte in
// "SU47316.dat" in the working directory, and its working copies; and what the main
// window and Setup decide: Initialise, mobile detection, Setup's OK.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

static_assert(std::endian::native == std::endian::little, "the settings file stores integers little-endian");

constexpr int SETTINGS_RECORD_SIZE = 752;
constexpr const char* SETTINGS_FILE_NAME = "SU47316.dat";

struct TSettingsRecord {
    std::int32_t ComPortIndex;     // 0 = COM1 .. 3 = COM4
    std::int32_t ModeSetting;      // 0 Trunk, 1 PMR
    std::int32_t DebugSetting;     // 0 off, 1 on
    std::int32_t TrunkPrefix;
    std::int32_t TrunkIdent;
    std::uint8_t Reserved20[372];  // never interpreted, carried through
    char PmrToUnit[12];
    std::int32_t PmrDataFormat;    // -1 when nothing selected
    std::int32_t PmrRingTone;      // -1 when nothing selected
    char PmrJobNo[10];
    char PmrChannel[8];
    char PmrData[258];
    std::int32_t ProtocolSetting;  // 0 MAP27, 1 SUP
    std::uint8_t Reserved692[60];  // never interpreted, carried through
};
static_assert(sizeof(TSettingsRecord) == SETTINGS_RECORD_SIZE);
static_assert(offsetof(TSettingsRecord, PmrToUnit) == 392);
static_assert(offsetof(TSettingsRecord, PmrDataFormat) == 404);
static_assert(offsetof(TSettingsRecord, PmrJobNo) == 412);
static_assert(offsetof(TSettingsRecord, PmrChannel) == 422);
static_assert(offsetof(TSettingsRecord, PmrData) == 430);
static_assert(offsetof(TSettingsRecord, ProtocolSetting) == 688);

extern TSettingsRecord SettingsRecord;
extern int OperatingMode; // working copy of ModeSetting
extern int DebugMode;     // working copy of DebugSetting, changed at once by Setup's check box

// The PMR DTE window's entries, gathered at saving.
struct PmrEntries {
    int dataFormat = -1;
    std::string toUnit;
    int ringTone = -1;
    std::string jobNo;
    std::string channel;
    std::string data;
};

// Reads a text field up to its terminator, never past the field.
std::string ReadTextField(const char* field, std::size_t size);
// Writes text and its terminator, cut to fit; bytes behind the terminator stay as they were.
// A text that reads back as the field already does is not written at all, so a field
// filled to its width without a terminator stays as it is.
void WriteTextField(char* field, std::size_t size, std::string_view text);

// The PMR DTE window's stored entries, as its creation restores them; empty when
// PmrToUnit is, and the window then takes its defaults. Texts are whole, the data text
// byte for byte (MemoShownText gives what the memo shows of it).
std::optional<PmrEntries> StoredPmrEntries(const TSettingsRecord& record);

// A multi-line text as the memo shows it: every line break (CR LF, a lone CR, a lone LF)
// becomes one LF; every other byte stays.
std::string MemoShownText(std::string_view text);
// The text to keep for a memo that was given `given` and now shows `shown` (as
// MemoShownText would give it): what the operator left as it was keeps its bytes, line
// breaks included; what was typed takes CR LF for each line break. Unchanged, it is given.
std::string MemoKeptText(std::string_view given, std::string_view shown);

// Fills the record from the settings file in the working directory; silent on failure.
void LoadSettings();
// Copies the PMR entries into the record and writes it; silent on failure.
void SaveSettings(const PmrEntries& entries);

class ITimer;

// Initialise: Radio Interrogation for the radio's parameters in Trunk mode (and the NPD
// button back to "Setup NPD Call"), the PMR parameter request otherwise; sent as a
// terminal SEND is. Returns true when queued.
bool SendInitialise();

// Mobile detection: Timer_1SecDelay ticks seen without an established link.
extern int DetectTicks;
// Ticks after the first before detection gives up: 3.5 s at 500 ms.
constexpr int DETECT_TICK_LIMIT = 6;
constexpr int DETECT_INTERVAL_MS = 500; // Timer_1SecDelay
// DETECT_TICK_LIMIT, or more where the round trip learnt says an establishment takes
// longer than that (a slow serial bridge).
int DetectTickLimit();
extern const char* const CANNOT_DETECT_MOBILE_TEXT;
// One tick of the detection timer: an established (or direct) link ends detection; the
// tick after DetectTickLimit() without one disables the timer, beeps and shows
// CANNOT_DETECT_MOBILE_TEXT.
void DetectMobileTick(ITimer& detectTimer);

// What Setup's OK takes from its controls.
struct SetupChoices {
    int comPortIndex = 0;
    int mode = 0;
    bool debug = false;
    int protocol = 0;
};
// Setup OK: the COM port index into the record and the port (an open port on another COM
// number is closed and opened there at once; a failure to open ends here), then mode,
// working mode, debug and protocol into the record. Another port or protocol makes the
// link forget the round trip it learnt.
void ApplySetup(const SetupChoices& choices);

// Process-start state: all-zero record, working copies 0, no detection ticks.
void MainForm_ResetState();
