// SUP messages received from a conventional radio: status reports, data-send
// acknowledgements, data messages from other radios and error reports.
#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"
#include "decode/Rxfunc_unit_line.h"
#include "platform/Views.h"

#include <array>
#include <span>

namespace {

using namespace rxfunc; // the pieces both decoders share

constexpr const char* NO_LABEL = "  ";

constexpr std::uint8_t STATUS_REPORT = 0x9B;
constexpr std::uint8_t DATA_SEND_ACKNOWLEDGE = 0xB2;
constexpr std::uint8_t DATA_MESSAGE_RECEIVED = 0xB4;
constexpr std::uint8_t ERROR_REPORT = 0xC7;

constexpr ValueLabel TYPE_LABELS[] = {
    {STATUS_REPORT, "Status Report"},
    {DATA_SEND_ACKNOWLEDGE, "Data Send Acknowledge"},
    {DATA_MESSAGE_RECEIVED, "Data Message Received"},
    {ERROR_REPORT, "Error Report"},
};
constexpr const char* UNKNOWN_TYPE_LABEL = "Unkown Command";

// Status Report e1 response type -> labels of rows 1 on.
struct ResponseRows {
    int type;
    std::span<const char* const> rows;
};
constexpr std::uint8_t SIGNAL_DATA = 0x00;
constexpr const char* SIGNAL_DATA_ROWS[] = {
    "Response Type - Signal Data",
    "Flags: - - - - - S DW G",
    "Flags: V SC SD Tx - Sm Ct Cd",
    "RSSI",
    "Channel Number. (High Byte)",
    "Channel Number. (Low Byte)",
};
constexpr const char* SOFTWARE_VERSION_ROWS[] = {
    "Response Type - Software Version", "Version. Unit in BCD", "Version. Decimal in BCD"};
constexpr const char* GPS_DATA_ROWS[] = {"Response Type - GPS Data", "Data format not yet defined."};
constexpr const char* UNKNOWN_RESPONSE_ROWS[] = {"Unknown Type"};
constexpr ResponseRows RESPONSE_ROWS[] = {
    {0x00, SIGNAL_DATA_ROWS},
    {0x01, SOFTWARE_VERSION_ROWS},
    {0x02, GPS_DATA_ROWS},
};

// Signal data e3 (V SC SD Tx - Sm Ct Cd): flag bit -> lamp, in this order.
struct FlagLamp {
    std::uint8_t bit;
    int lamp;
};
constexpr FlagLamp SIGNAL_LAMPS[] = {{0x01, 2}, {0x10, 4}, {0x80, 3}}; // carrier, transmit, valid signal

constexpr ValueLabel FORMAT_LABELS[] = {
    {0, "Msg Format: ASCII Data - Alert: RingRing"},
    {1, "Msg Format: ASCII Data - Alert: Bip"},
    {2, "Msg Format: ASCII Data - Alert: BipBip"},
    {3, "Msg Format: ASCII Data - Alert: Beep"},
    {4, "Msg Format: ASCII Data - Alert: Urgent"},
    {5, "Msg Format: ASCII Data - Alert: None"},
    {6, "Msg Format: ASCII Data - Alert: None"},
    {7, "Msg Format: ASCII Data - Alert: None"},
    {8, "Msg Format: GPS Poll Request"},
    {9, "Msg Format: Channel Change Request"},
    {10, "Msg Format: Data = Status Only"},
    {11, "Msg Format: Data = Status + GPS location"},
    {12, "Msg Format: Data = Status + Job number"},
    {13, "Msg Format: Data = Status + Job + GPS"},
};
constexpr const char* UNKNOWN_FORMAT_LABEL = "Message Format: Unknown";

constexpr int LAST_TEXT_FORMAT = 7;
// Formats 10..13: e4 status, then a job (e5..e12) and/or time and position.
struct StatusLayout {
    int format;
    int jobAt;   // -1: none
    int gpsAt;   // -1: none
};
constexpr StatusLayout STATUS_LAYOUTS[] = {
    {10, -1, -1},
    {11, -1, 5},
    {12, 5, -1},
    {13, 5, 13},
};
constexpr int JOB_LENGTH = 8;

constexpr ValueLabel ERROR_LABELS[] = {
    {0, "Bad Command - Unknown Command Byte."},
    {1, "Invalid parameter within command. "},
    {2, "Bad Length (for Selcall String or Modem Data) "},
    {3, "Cannot Transmit: Tx not allowed on channel. "},
    {4, "Cannot Transmit: Carrier Inhibit "},
    {5, "Cannot Transmit: Tx-Lockout Channel "},
    {6, "Cannot Transmit: Community repeater in use "},
    {7, "Cannot Transmit: Scanning & Mic in cradle. "},
    {8, "Cannot Transmit: Selcall PTT Inhibit has been set. "},
    {9, "Cannot Transmit: Cannot send selcall on non-selcall channel. "},
    {10, "Data message failed, no ack from destination radio. "},
};
constexpr const char* UNDEFINED_ERROR_LABEL = "Undefined Error Number";

void DecodeStatusReport(Body e, const Labeller& label)
{
    if (e.Has(1)) {
        std::span<const char* const> rows = UNKNOWN_RESPONSE_ROWS;
        for (const ResponseRows& r : RESPONSE_ROWS)
            if (r.type == e.At(1)) rows = r.rows;
        for (std::size_t i = 0; i < rows.size(); ++i) label(static_cast<int>(i) + 1, rows[i]);

        if (e.At(1) == SIGNAL_DATA && e.Has(3)) {
            for (const FlagLamp& f : SIGNAL_LAMPS) SetLamp(f.lamp, e.At(3) & f.bit ? 1 : 0);
        }
    }
    SetLamp(1, 1);
}

// The job: up to eight characters, ending early at the first zero byte.
void AddJob(LineBuilder& line, Body e, int from)
{
    LineBuilder job;
    job.Data(e, from, JOB_LENGTH);
    line.Text(job.View());
}

void DecodeDataMessage(Body e, const Labeller& label)
{
    label(1, "Source Radio's Individual Address (High Byte)");
    label(2, "Source Radio's Individual Address (Low Byte)");
    for (int k = 4; k < e.length; ++k) label(k, NO_LABEL);
    if (!e.Has(3)) return;
    const int format = e.At(3);
    label(3, LabelOf(FORMAT_LABELS, format, UNKNOWN_FORMAT_LABEL));

    LineBuilder line;
    if (format <= LAST_TEXT_FORMAT) {
        // Under "From   Message": the sender's address, then the job and text from e4.
        line.Number(e.At(1) * 256L + e.At(2), 5);
        line.Text("  ");
        line.DataZeroAsBlank(e, 4, e.length - 4);
        AddPmrRxLine(line.View());
        return;
    }
    for (const StatusLayout& layout : STATUS_LAYOUTS) {
        if (layout.format != format) continue;
        line.Text("Status: ");
        if (e.Has(4)) line.Decimal(e.At(4));
        if (layout.jobAt >= 0) {
            line.Text("  Job: ");
            AddJob(line, e, layout.jobAt);
        }
        if (layout.gpsAt >= 0) {
            line.Text("  GPS: ");
            AddTimeAndPosition(line, e, layout.gpsAt);
        }
        AddPmrRxLine(line.View());
    }
}

} // namespace

void DecodePmrMessage(const std::uint8_t* body, int length)
{
    ClearByteMeanings();
    // s0, the leading byte, is not decoded; e0.. follow it.
    const int m = length > 1 ? length - 1 : 0;
    if (m > 0) {
        const Body e{body + 1, m};
        const Labeller label{e};
        for (int k = 0; k < m && k < MAX_BYTE_MEANINGS; ++k) ByteMeaningTable[k].Value = e.At(k);

        const std::uint8_t type = e.At(0);
        const char* typeLabel = LabelOf(TYPE_LABELS, type, nullptr);
        label(0, typeLabel ? typeLabel : UNKNOWN_TYPE_LABEL);
        switch (type) {
        case STATUS_REPORT: DecodeStatusReport(e, label); break;
        case DATA_SEND_ACKNOWLEDGE: label(1, "Retries"); break;
        case DATA_MESSAGE_RECEIVED: DecodeDataMessage(e, label); break;
        case ERROR_REPORT:
            if (e.Has(1)) label(1, LabelOf(ERROR_LABELS, e.At(1), UNDEFINED_ERROR_LABEL));
            break;
        default:
            for (int k = 1; k < m; ++k) label(k, NO_LABEL);
            break;
        }
    }
    ShowByteMeanings(Views().pmrGrid, m);
}

namespace {

template <std::size_t N>
std::array<DecoderLabel, N> AsDecoderLabels(const ValueLabel (&table)[N])
{
    std::array<DecoderLabel, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = {table[i].value, table[i].label, false, false};
    return out;
}

} // namespace

DecoderLabels SupTypeLabels()
{
    static const auto labels = AsDecoderLabels(TYPE_LABELS);
    return {labels, UNKNOWN_TYPE_LABEL};
}

DecoderLabels SupFormatLabels()
{
    static const auto labels = AsDecoderLabels(FORMAT_LABELS);
    return {labels, UNKNOWN_FORMAT_LABEL};
}
