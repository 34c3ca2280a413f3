#include "shell/MainForm.h"

#include "decode/Dat_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "link/Com_lvl2.h"
#include "platform/NetMessage.h"
#include "platform/Operator.h"
#include "platform/OutputFile.h"
#include "platform/Timer.h"
#include "platform/Views.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

TSettingsRecord SettingsRecord{};
int OperatingMode = 0;
int DebugMode = 0;
int DetectTicks = 0;

const char* const CANNOT_DETECT_MOBILE_TEXT =
    "Cannot Detect Mobile.               \n\n"
    "    Check serial cable connected between Mobile and Computer.               \n"
    "    Check Mobile is switched on.               \n"
    "    Check Correct COM port specified.";

std::string ReadTextField(const char* field, std::size_t size)
{
    // A field without a terminator ends at its own width.
    const char* end = static_cast<const char*>(std::memchr(field, 0, size));
    return std::string(field, end ? static_cast<std::size_t>(end - field) : size);
}

void WriteTextField(char* field, std::size_t size, std::string_view text)
{
    if (size == 0 || ReadTextField(field, size) == text) return;
    // The stored text ends at its first zero byte, as the field reads it back; writing
    // what follows one would overwrite the remains behind the terminator.
    text = text.substr(0, text.find('\0'));
    // Keep the first size-1 characters so the terminator still fits inside the field.
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

std::optional<PmrEntries> StoredPmrEntries(const TSettingsRecord& r)
{
    if (r.PmrToUnit[0] == '\0') return std::nullopt;
    PmrEntries e;
    e.toUnit = ReadTextField(r.PmrToUnit, sizeof r.PmrToUnit);
    e.dataFormat = r.PmrDataFormat;
    e.ringTone = r.PmrRingTone;
    e.jobNo = ReadTextField(r.PmrJobNo, sizeof r.PmrJobNo);
    e.channel = ReadTextField(r.PmrChannel, sizeof r.PmrChannel);
    e.data = ReadTextField(r.PmrData, sizeof r.PmrData);
    return e;
}

namespace {

// One shown character of a memo text and the bytes it stands for (two for CR LF).
struct MemoUnit {
    char shown;
    std::size_t at;
    std::size_t length;
};

template <typename Visit>
void ForEachMemoUnit(std::string_view text, Visit&& visit)
{
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            visit(MemoUnit{'\n', i, 2});
            i += 2;
        } else {
            visit(MemoUnit{c == '\r' ? '\n' : c, i, 1});
            ++i;
        }
    }
}

} // namespace

std::string MemoShownText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    ForEachMemoUnit(text, [&](const MemoUnit& u) { shown.push_back(u.shown); });
    return shown;
}

std::string MemoKeptText(std::string_view given, std::string_view shown)
{
    std::vector<MemoUnit> units;
    units.reserve(given.size());
    ForEachMemoUnit(given, [&](const MemoUnit& u) { units.push_back(u); });
    // The operator's edit lies between the longest unchanged head and tail.
    std::size_t head = 0;
    while (head < units.size() && head < shown.size() && units[head].shown == shown[head]) ++head;
    std::size_t tail = 0;
    while (tail < units.size() - head && tail < shown.size() - head &&
           units[units.size() - 1 - tail].shown == shown[shown.size() - 1 - tail])
        ++tail;

    std::string kept;
    kept.reserve(given.size() + shown.size());
    auto keep = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) kept.append(given.substr(units[k].at, units[k].length));
    };
    keep(0, head);
    for (char c : shown.substr(head, shown.size() - head - tail)) {
        if (c == '\n') kept.append("\r\n");
        else kept.push_back(c);
    }
    keep(units.size() - tail, units.size());
    return kept;
}

void LoadSettings()
{
    std::ifstream file(SETTINGS_FILE_NAME, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        SettingsRecord.ComPortIndex = 0;
        DebugMode = 0;
        OperatingMode = 0;
        return;
    }
    // One raw read: a shorter file fills only its length, a longer one only the record.
    file.read(reinterpret_cast<char*>(&SettingsRecord), SETTINGS_RECORD_SIZE);
    DebugMode = SettingsRecord.DebugSetting;
    OperatingMode = SettingsRecord.ModeSetting;
}


void SaveSettings(const PmrEntries& entries)
{
    SettingsRecord.PmrDataFormat = entries.dataFormat;
    WriteTextField(SettingsRecord.PmrToUnit, sizeof SettingsRecord.PmrToUnit, entries.toUnit);
    SettingsRecord.PmrRingTone = entries.ringTone;
    WriteTextField(SettingsRecord.PmrJobNo, sizeof SettingsRecord.PmrJobNo, entries.jobNo);
    WriteTextField(SettingsRecord.PmrChannel, sizeof SettingsRecord.PmrChannel, entries.channel);
    WriteTextField(SettingsRecord.PmrData, sizeof SettingsRecord.PmrData, entries.data);
    // Over the start of the file, creating it when missing and leaving any longer tail.
    std::string error;
    FileSystem().WriteOver(SETTINGS_FILE_NAME, reinterpret_cast<const std::uint8_t*>(&SettingsRecord),
                           SETTINGS_RECORD_SIZE, error);
}

bool SendInitialise()
{
    NetMessage message{};
    if (OperatingMode == 0) {
        // Radio Interrogation (B0) for the radio's parameters (01).
        const std::uint8_t interrogation[] = {0x02, 0xB0, 0x01};
        std::copy(std::begin(interrogation), std::end(interrogation), message);
        SetNpdButtonCaption("Setup NPD Call");
    } else {
        const std::uint8_t request[] = {0x07, 0x00, 0xB5, 0x00, 0x00, 0x00, 0x01, 0x06};
        std::copy(std::begin(request), std::end(request), message);
    }
    // A full queue refuses the message rather than overwrite one not yet sent;
    // the operator is told, as for the terminals' SEND.
    return SendQueuedMessage(message);
}

int DetectTickLimit()
{
    // The verdict falls one tick after the limit; it waits a tick beyond the expected link-up.
    const int ticks = (LinkUpExpectedMs() + 2 * DETECT_INTERVAL_MS - 1) / DETECT_INTERVAL_MS - 1;
    return std::max(DETECT_TICK_LIMIT, ticks);
}

void DetectMobileTick(ITimer& detectTimer)
{
    if (LinkState == LINK_ESTABLISHED || LinkState == LINK_DIRECT) {
        DetectTicks = 0;
        detectTimer.SetEnabled(false);
    } else if (DetectTicks < DetectTickLimit()) {
        ++DetectTicks;
    } else {
        DetectTicks = 0;
        // Off before the box: its loop would run the timer again.
        detectTimer.SetEnabled(false);
        Operator().Beep();
        Operator().ErrorBox(CANNOT_DETECT_MOBILE_TEXT);
    }
}

void ApplySetup(const SetupChoices& choices)
{
    if (choices.comPortIndex != SettingsRecord.ComPortIndex || choices.protocol != SettingsRecord.ProtocolSetting)
        ForgetRoundTrip();
    SettingsRecord.ComPortIndex = choices.comPortIndex;
    if (COM_LVL0_Serial) {
        ISerialPort& port = COM_LVL0_Serial->ApdComPort1;
        const int comNumber = ComNumberForIndex(SettingsRecord.ComPortIndex);
        if (port.IsOpen() && port.ComNumber() != comNumber) {
            // Move the open port at once; a failure ends OK here, with the old port closed:
            // its lamps no longer say that a link is up.
            port.SetOpen(false);
            port.SetComNumber(comNumber);
            try {
                port.SetOpen(true);
            } catch (...) {
                SetLamp(0, 0);
                SetLamp(1, 0);
                throw;
            }
        } else {
            port.SetComNumber(comNumber);
        }
    }
    SettingsRecord.ModeSetting = choices.mode;
    OperatingMode = SettingsRecord.ModeSetting;
    SettingsRecord.DebugSetting = choices.debug ? 1 : 0;
    SettingsRecord.ProtocolSetting = choices.protocol;
}

void MainForm_ResetState()
{
    SettingsRecord = TSettingsRecord{};
    OperatingMode = 0;
    DebugMode = 0;
    DetectTicks = 0;
}
