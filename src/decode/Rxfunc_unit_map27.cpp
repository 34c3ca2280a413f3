// MAP27 network-layer messages received from a trunked radio: call and message
// traffic, call progress and the radio's reports about itself.
#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"
#include "decode/Rxfunc_unit_line.h"
#include "platform/Views.h"

#include <algorithm>
#include <array>
#include <span>

namespace {

using namespace rxfunc; // the pieces both decoders share

constexpr const char* NO_LABEL = "  ";
constexpr const char* CAUSE_UNKNOWN = "Cause: UNKNOWN";
constexpr const char* CLEAR_DOWN = "CLEAR DOWN";
constexpr const char* SETUP_NPD_CALL = "Setup NPD Call";

// Addressing head of traffic messages: b1 prefix, b2 b3 ident, b4 address-descriptor
// length (low four bits = number of extended-address bytes b5.. that follow).
constexpr int HEAD_PFIX = 1;
constexpr int HEAD_IDENT_HIGH = 2;
constexpr int HEAD_IDENT_LOW = 3;
constexpr int HEAD_ADESC = 4;

enum class Rules {
    Status,
    ShortData,
    ExtendedData,
    ModemData,
    IncomingCall,
    CallCause,
    RowLabels,
    NumberingInformation,
    OperatingCondition,
    ProtocolInformation,
};

struct TypeEntry {
    std::uint8_t type;
    const char* label;
    Rules rules;
};

constexpr TypeEntry TYPES[] = {
    {0x80, "Receive Status (5.2.2.1.2)", Rules::Status},
    {0x81, "Receive SST (5.2.2.2.2)", Rules::ShortData},
    {0x82, "Receive MST (5.2.2.3.2)", Rules::ExtendedData},
    {0xA3, "Receive Modem Data (5.2.2.5.2)", Rules::ModemData},
    {0xA4, "Incomming Call (5.2.2.4.4)", Rules::IncomingCall},
    {0xA5, "Incomming Emergency Call (5.2.2.4.5)", Rules::IncomingCall},
    {0xC0, "Ack Positive", Rules::CallCause},
    {0xD0, "Ack Queuing", Rules::CallCause},
    {0xE0, "Ack Negative", Rules::CallCause},
    {0xC4, "Setup Progress Positive (5.2.2.4.3)", Rules::CallCause},
    {0xD4, "Setup Progress Queuing (5.2.2.4.3)", Rules::CallCause},
    {0xE4, "Setup Progress Negative (5.2.2.4.3)", Rules::CallCause},
    {0xC5, "Receive Progress Positive (5.2.2.4.6)", Rules::CallCause},
    {0xD5, "Receive Progress Queuing (5.2.2.4.6)", Rules::CallCause},
    {0xE5, "Receive Progress Negative (5.2.2.4.6)", Rules::CallCause},
    {0x86, "Cleared (Normal) (5.2.2.6.2)", Rules::CallCause},
    {0xA6, "Cleared (Abnormal) (5.2.2.6.2)", Rules::CallCause},
    {0xC7, "Diversion Ack Positive (5.2.2.7.3)", Rules::CallCause},
    {0xE7, "Diversion Ack Negative (5.2.2.7.3)", Rules::CallCause},
    {0x01, "Radio Test Results (5.2.2.8.12)", Rules::RowLabels},
    {0xB0, "Radio Personality (5.2.2.8.2)", Rules::RowLabels},
    {0xB1, "Numbering Information (5.2.2.8.3)", Rules::NumberingInformation},
    {0xB2, "Operating Condition (5.2.2.8.5)", Rules::OperatingCondition},
    {0xB3, "Radio Settings (5.2.2.8.8)", Rules::RowLabels},
    {0xB4, "Protocol Information (5.2.2.8.9)", Rules::ProtocolInformation},
    {0xB5, "Network Information (5.2.2.8.6)", Rules::RowLabels},
};
constexpr const char* UNKNOWN_TYPE_LABEL = "Unkown Command";

// Labels of b1..b4; b4 is null where it carries the cause instead.
struct HeadLabels {
    const char* rows[4];
};
constexpr HeadLabels CALLED_PARTY = {{"Called Party PFIX1", "Called Party IDENT 1a", "Called Party IDENT 1b", "ADESC LENGTH"}};
constexpr HeadLabels CALLING_PARTY = {{"Calling Party PFIX2", "Calling Party IDENT 2a", "Calling Party IDENT 2b", "ADESC LENGTH"}};
constexpr HeadLabels CLEARED_PARTY = {{"Calling/Called PFIX1", "Calling/Called IDENT 1a", "Calling/Called IDENT 1b", nullptr}};
constexpr HeadLabels DIVERT_TARGET = {{"Divert Target PFIX1", "Divert Target IDENT 1a", "Divert Target IDENT 1b", "ADESC LENGTH=0"}};

// Where the cause byte sits: after the extended address, or at a fixed byte.
enum class CauseAt { AfterAddress, B4, B5 };

// progress: new call-progress text; button: new NPD button caption; null = unchanged.
struct Cause {
    std::uint8_t value;
    const char* label;
    const char* progress;
    const char* button;
};

struct CauseRules {
    std::uint8_t type;
    const HeadLabels* head;
    CauseAt at;
    std::span<const Cause> causes;
    // Label of an unlisted value (null: "Cause: UNKNOWN"); the progress text and caption
    // that the type sets whatever its cause (null: none).
    const char* otherLabel;
    const char* alwaysProgress;
    const char* alwaysButton;
};

constexpr Cause ACK_QUEUING[] = {
    {0x02, "Cause: ACKQ System Busy", "Call Queued", nullptr},
    {0x0A, "Cause: ACKQ Called Unit Engaged", "Called Unit Engaged", nullptr},
    {0x26, "Cause: ACKT Called Unit Diverted", nullptr, nullptr},
    {0x22, "Cause: TSC dosn't support MST", nullptr, nullptr},
};
constexpr Cause ACK_NEGATIVE[] = {
    {0x08, "Cause: Transaction Aborted", "Call Cancelled", nullptr},
    {0x03, "Cause: ACKX Invalid Call", "Invalid Call", nullptr},
    {0x0B, "Cause: ACKX System Overload", "System Overload", nullptr},
    {0x04, "Cause: ACKV Called Radio OutOfReach", "Radio Out-of-Reach", nullptr},
    {0x0C, "Cause: ACKV Called Unit Engaged", "Called Unit Engaged", nullptr},
    {0x06, "Cause: ACKT Called Unit Diverted", nullptr, nullptr},
    {0x16, "Cause: ACKT Called Unit Divrted to Grp", nullptr, nullptr},
    {0x0E, "Cause: ACKT Called Unit Diverted to Unknown Addr", nullptr, nullptr},
};
constexpr Cause SETUP_QUEUING[] = {
    {0x01, "Cause: ACKI Called Unit Alerting", "Ringing - Please Wait", nullptr},
    {0x02, "Cause: ACKQ System Busy", "Call Queued", nullptr},
    {0x0A, "Cause: ACKQ Called Unit Engaged", "Called Unit Engaged", nullptr},
    {0x05, "Cause: ACKE Emergency Call Proceeding", nullptr, nullptr},
    {0x26, "Cause: ACKT Called Unit Diverted", nullptr, nullptr},
    {0x36, "Cause: ACKT Called Unit Diverted to Grp", nullptr, nullptr},
};
constexpr Cause SETUP_NEGATIVE[] = {
    {0x08, "Cause: ACK Call Setup Aborted", "Call Cancelled", nullptr},
    {0x03, "Cause: ACKX Invalid Call", "Invalid Call", nullptr},
    {0x0B, "Cause: ACKX System Overload", "System Overload", nullptr},
    {0x04, "Cause: ACKV Called Radio OutOfReach", "Radio out of reach", nullptr},
    {0x0C, "Cause: ACKV Called Unit Engaged", "Called Radio Engaged", nullptr},
    {0x06, "Cause: ACKT Called Unit Diverted", nullptr, nullptr},
    {0x16, "Cause: ACKT Called Unit Divrted to Grp", nullptr, nullptr},
    {0x0E, "Cause: ACKT Called Unit Diverted to Unknown Addr", nullptr, nullptr},
    {0x07, "Cause: ACKB Called accepted call for callback", nullptr, nullptr},
};
constexpr Cause RECEIVE_POSITIVE[] = {
    {0x00, "Cause: GTC Call Connected", nullptr, CLEAR_DOWN},
};
constexpr Cause RECEIVE_QUEUING[] = {
    {0x01, "Cause: MAINT Transmission Disabled", nullptr, nullptr},
    {0x02, "Cause: Note 1: System Busy", nullptr, nullptr},
    {0x0A, "Cause: Local Clear Down Timer Warning", nullptr, nullptr},
};
constexpr Cause RECEIVE_NEGATIVE[] = {
    {0x03, "Cause: AHYX Call Setup Rejected", nullptr, nullptr},
    {0x07, "Cause: Local Radio accepted call for callback", nullptr, nullptr},
};
constexpr Cause CLEARED_NORMAL[] = {
    {0x0B, "Cause: Voice/Modem call disconnected", nullptr, nullptr},
};
constexpr Cause CLEARED_ABNORMAL[] = {
    {0x00, "Cause: CLEAR-All msg transactions cleared", nullptr, nullptr},
    {0x01, "Cause: Local-Radio generated clear", nullptr, nullptr},
    {0x04, "Cause: Local-Service not available", nullptr, nullptr},
    {0x05, "Cause: Local-Transmission or msg too long (CallFail)", nullptr, nullptr},
    {0x06, "Cause: Local-Message coding not possible", nullptr, nullptr},
    {0x0E, "Cause: MAINT-Voice or modem disconnected", nullptr, nullptr},
};
constexpr Cause DIVERSION_POSITIVE[] = {
    {0x00, "Cause: ACK Call divert or cancel accepted", nullptr, nullptr},
};
constexpr Cause DIVERSION_NEGATIVE[] = {
    {0x03, "Cause: ACKX Invalid Diversion", nullptr, nullptr},
    {0x0B, "Cause: ACKX System Overload", nullptr, nullptr},
    {0x04, "Cause: ACKV Transaction Abandoned", nullptr, nullptr},
};

constexpr CauseRules CALL_CAUSES[] = {
    {0xC0, &CALLED_PARTY, CauseAt::AfterAddress, {}, "Cause: Call Connected", " ", nullptr},
    {0xD0, &CALLED_PARTY, CauseAt::AfterAddress, ACK_QUEUING, nullptr, nullptr, nullptr},
    {0xE0, &CALLED_PARTY, CauseAt::AfterAddress, ACK_NEGATIVE, nullptr, nullptr, nullptr},
    {0xC4, &CALLED_PARTY, CauseAt::AfterAddress, {}, "Cause: Call Connected", " ", CLEAR_DOWN},
    {0xD4, &CALLED_PARTY, CauseAt::AfterAddress, SETUP_QUEUING, nullptr, nullptr, nullptr},
    {0xE4, &CALLED_PARTY, CauseAt::AfterAddress, SETUP_NEGATIVE, nullptr, nullptr, SETUP_NPD_CALL},
    {0xC5, &CALLING_PARTY, CauseAt::AfterAddress, RECEIVE_POSITIVE, nullptr, nullptr, nullptr},
    {0xD5, &CALLING_PARTY, CauseAt::AfterAddress, RECEIVE_QUEUING, nullptr, nullptr, nullptr},
    {0xE5, &CALLING_PARTY, CauseAt::AfterAddress, RECEIVE_NEGATIVE, nullptr, nullptr, SETUP_NPD_CALL},
    {0x86, &CLEARED_PARTY, CauseAt::B4, CLEARED_NORMAL, nullptr, nullptr, SETUP_NPD_CALL},
    {0xA6, &CLEARED_PARTY, CauseAt::B4, CLEARED_ABNORMAL, nullptr, nullptr, SETUP_NPD_CALL},
    {0xC7, &DIVERT_TARGET, CauseAt::B5, DIVERSION_POSITIVE, nullptr, nullptr, nullptr},
    {0xE7, &DIVERT_TARGET, CauseAt::B5, DIVERSION_NEGATIVE, nullptr, nullptr, nullptr},
};

// Types whose bytes get fixed labels from row 1 on and nothing else happens.
struct RowLabels {
    std::uint8_t type;
    std::span<const char* const> rows;
};
constexpr const char* TEST_RESULTS_ROWS[] = {"Test Results"};
constexpr const char* RADIO_PERSONALITY_ROWS[] = {
    "Radio Unit PFIX1", "Radio Unit IDENT 1a", "Radio Unit IDENT 1b", "Manufacturers Code",
    "Model:8-5, Serial:2-1", "Serial-B", "Serial-C", "Supported Facilities A",
    "Supported Facilities B = 0", "Supported Facilities C = 0", "Supported Codings ",
};
constexpr const char* NUMBERING_INFORMATION_ROWS[] = {
    "Radio Unit PFIX1", "Radio Unit IDENT 1a", "Radio Unit IDENT 1b", "L + Individual Base A ",
    "Individual Base B ", "Highest Ident A ", "Highest Ident B ", "L + Group Base A ",
    "Group Base B ", "Highest Group A ", "Highest Group B ", "Group PFIX1 ",
    "Group IDENT 1a ", "Group IDENT 1b ",
};
constexpr const char* RADIO_SETTINGS_ROWS[] = {"Radio Settings A", "Radio Settings B = 0", "Radio Settings C = 0"};
constexpr const char* NETWORK_INFORMATION_ROWS[] = {
    "Radio Channel Number :2", "Radio Channel Number :8", "System Identity :2", "System Identity :8",
};
constexpr RowLabels ROW_LABELS[] = {
    {0x01, TEST_RESULTS_ROWS},
    {0xB0, RADIO_PERSONALITY_ROWS},
    {0xB1, NUMBERING_INFORMATION_ROWS},
    {0xB3, RADIO_SETTINGS_ROWS},
    {0xB5, NETWORK_INFORMATION_ROWS},
};

// Maximum call duration timer, Operating Condition b3.
constexpr ValueLabel MCDT_LABELS[] = {
    {0x00, "MCDT: Reserved"},
    {0x01, "MCDT: Call duration min (5min)"},
    {0x09, "MCDT: Call duration min (13min)"},
    {0x0A, "MCDT: Call duration sec (10sec)"},
    {0xFE, "MCDT: Call duration sec (254sec)"},
    {0xFF, "MCDT: Timer indefinite / Not supported"},
};
constexpr const char* MCDT_UNKNOWN = "MCDT: UNKNOWN";

// Protocol Information b1; values with bit 4 set are reserved for customisation.
constexpr ValueLabel REASON_LABELS[] = {
    {0x01, "Reason: Unrecognised Message "},
    {0x02, "Reason: Facility or Addressing not supported"},
    {0x03, "Reason: Protocol state mismatch detected"},
    {0x04, "Reason: Message coding not supported"},
};
constexpr std::uint8_t REASON_CUSTOM_BIT = 0x10;
constexpr const char* REASON_CUSTOM = "Reason: Spare for Cusomisation ";
constexpr const char* REASON_UNKNOWN = "Reason: UNKNOWN";

// Operating Condition b1: condition bit -> lamp (in service, busy, transmitting), in this order.
struct ConditionLamp {
    std::uint8_t bit;
    int lamp;
};
constexpr ConditionLamp CONDITION_LAMPS[] = {{0x04, 2}, {0x02, 3}, {0x01, 4}};
constexpr std::uint8_t IN_SERVICE_BIT = 0x04;

// The entry of a table keyed by message type, or null.
template <typename Entry, std::size_t N>
const Entry* FindType(const Entry (&table)[N], std::uint8_t type)
{
    for (const Entry& entry : table)
        if (entry.type == type) return &entry;
    return nullptr;
}

// Number of extended-address bytes b5.. (low four bits of b4); 0 when b4 is absent.
int ExtendedAddressLength(Body body) { return body.Has(HEAD_ADESC) ? body.At(HEAD_ADESC) & 0x0F : 0; }

// The sender's fleet number (width 3): its ident less the fleet's individual base,
// plus the first unit number. Blank when the ident is absent.
void AddFleetNumber(LineBuilder& line, Body body)
{
    if (!body.Has(HEAD_IDENT_LOW)) {
        line.Blanks(3);
        return;
    }
    const long ident = body.At(HEAD_IDENT_HIGH) * 256L + body.At(HEAD_IDENT_LOW);
    const long base = RadioParameters.IndividualBaseHigh * 256L + RadioParameters.IndividualBaseLow;
    line.Number(ident - base + (RadioParameters.LongUnitNumbers == 1 ? 200 : 20), 3);
}

void LabelHead(const Labeller& label, const HeadLabels& head)
{
    for (int i = 0; i < 4; ++i)
        if (head.rows[i]) label(HEAD_PFIX + i, head.rows[i]);
}

void DecodeCallCause(Body body, const Labeller& label, const CauseRules& rules)
{
    LabelHead(label, *rules.head);
    const int at = rules.at == CauseAt::B4   ? 4
                   : rules.at == CauseAt::B5 ? 5
                                             : 5 + ExtendedAddressLength(body);
    const Cause* cause = nullptr;
    if (body.Has(at)) {
        for (const Cause& c : rules.causes)
            if (c.value == body.At(at)) cause = &c;
        label(at, cause ? cause->label : rules.otherLabel ? rules.otherLabel : CAUSE_UNKNOWN);
    }
    const char* progress = cause && cause->progress ? cause->progress : rules.alwaysProgress;
    const char* button = cause && cause->button ? cause->button : rules.alwaysButton;
    if (progress) SetCallStatusText(progress);
    if (button) SetNpdButtonCaption(button);
}

// Receive SST and MST: b(5+n) coding, then as many "Message Data" rows as its low four bits say.
int LabelCodingAndData(Body body, const Labeller& label)
{
    const int codingAt = 5 + ExtendedAddressLength(body);
    label(codingAt, "CODING NLB");
    if (body.Has(codingAt)) {
        const int count = body.At(codingAt) & 0x0F;
        for (int k = codingAt + 1; k <= codingAt + count; ++k) label(k, "Message Data");
    }
    return codingAt;
}

void DecodeShortData(Body body, const Labeller& label)
{
    const int codingAt = LabelCodingAndData(body, label);
    const int d = codingAt + 1; // d0
    const int m = body.length > d ? body.length - d : 0;

    LineBuilder line;
    AddFleetNumber(line, body);
    line.Text("  SDM: ");
    const int coding = body.Has(codingAt) ? body.At(codingAt) >> 4 : -1;
    if (coding == 0xB) {
        line.Data(body, d, m);
    } else if (coding == 0x8 && m > 0) {
        // Structured forms: d0 form, d1 number, then time and position (1), eight
        // characters (2) or eight characters with time and position d10..d20 (3).
        const int form = body.At(d);
        if (form >= 1 && form <= 3) {
            if (body.Has(d + 1)) line.Number(body.At(d + 1), 2);
            else line.Blanks(2);
            line.Text(" ");
            if (form == 1) {
                AddTimeAndPosition(line, body, d + 2);
            } else {
                line.DataZeroAsBlank(body, d + 2, 8);
                if (form == 3) {
                    line.Text(" ");
                    AddTimeAndPosition(line, body, d + 10);
                }
            }
        } else {
            line.Data(body, d, m);
        }
    }
    AddTrunkRxLine(line.View());
}

void DecodeExtendedData(Body body, const Labeller& label)
{
    const int d = LabelCodingAndData(body, label) + 1;
    LineBuilder line;
    AddFleetNumber(line, body);
    line.Text("  EDM     ");
    line.Data(body, d, body.length - d);
    AddTrunkRxLine(line.View());
}

void DecodeStatus(Body body, const Labeller& label)
{
    const int statusAt = 5 + ExtendedAddressLength(body);
    label(statusAt, "Status 0-31");
    LineBuilder line;
    AddFleetNumber(line, body);
    line.Text("  STATUS  ");
    if (body.Has(statusAt)) line.Number(body.At(statusAt), 2);
    else line.Blanks(2);
    AddTrunkRxLine(line.View());
}

void DecodeModemData(Body body, const Labeller& label)
{
    label(1, "User Data (free format)");
    LineBuilder line;
    line.Text("     NPD     ");
    line.Data(body, 2, body.length - 2); // b1 is not shown
    AddTrunkRxLine(line.View());
}

// Numbering Information: b1 own prefix, b4 L + individual base high, b5 base low,
// b6 b7 highest ident, b8 L + group base high, b9 base low, b10 b11 highest group.
// A field whose bytes are missing from a short message becomes 0.
void LearnRadioParameters(Body body)
{
    auto byte = [&](int k) { return body.Has(k) ? body.At(k) : 0; };
    auto word = [&](int k) { return body.Has(k + 1) ? body.At(k) * 256 + body.At(k + 1) : 0; };
    TRadioParameters p = {};
    p.OwnPrefix = byte(1);
    p.IndividualBaseHigh = byte(4) & 0x7F;
    p.IndividualBaseLow = byte(5);
    p.LongUnitNumbers = byte(4) >> 7;
    p.HighestIdent = word(6);
    p.GroupBaseHigh = byte(8) & 0x7F;
    p.GroupBaseLow = byte(9);
    p.LongGroupNumbers = byte(8) >> 7;
    p.HighestGroup = word(10);
    RadioParameters = p;
    const int kept = body.length < MAX_NUMBERING_INFORMATION ? body.length : MAX_NUMBERING_INFORMATION;
    std::copy(body.bytes, body.bytes + kept, LastNumberingInformation.body);
    LastNumberingInformation.length = kept;
    SetLamp(1, 1);
}

void DecodeOperatingCondition(Body body, const Labeller& label)
{
    if (body.Has(1)) {
        const std::uint8_t conditions = body.At(1);
        label(1, conditions & IN_SERVICE_BIT ? "Conditions: In Service" : "Conditions: Out of Service");
        for (const ConditionLamp& c : CONDITION_LAMPS) SetLamp(c.lamp, conditions & c.bit ? 1 : 0);
    }
    label(2, "Field Strength");
    if (body.Has(3)) label(3, LabelOf(MCDT_LABELS, body.At(3), MCDT_UNKNOWN));
}

void DecodeProtocolInformation(Body body, const Labeller& label)
{
    if (!body.Has(1)) return;
    const std::uint8_t reason = body.At(1);
    const char* other = reason & REASON_CUSTOM_BIT ? REASON_CUSTOM : REASON_UNKNOWN;
    label(1, LabelOf(REASON_LABELS, reason, other));
}

} // namespace

void DecodeMap27Message(const std::uint8_t* bytes, int length)
{
    IDefinitionGrid* grid = Views().trunkGrid;
    if (length <= 0) {
        ShowByteMeanings(grid, 0);
        return;
    }
    const Body body{bytes, length};
    const Labeller label{body};
    for (int k = 0; k < length && k < MAX_BYTE_MEANINGS; ++k) {
        ByteMeaningTable[k].Value = bytes[k];
        SetByteMeaning(k, NO_LABEL);
    }

    const std::uint8_t type = bytes[0];
    const TypeEntry* entry = FindType(TYPES, type);
    label(0, entry ? entry->label : UNKNOWN_TYPE_LABEL);
    if (entry) {
        switch (entry->rules) {
        case Rules::Status: LabelHead(label, CALLING_PARTY); DecodeStatus(body, label); break;
        case Rules::ShortData: LabelHead(label, CALLING_PARTY); DecodeShortData(body, label); break;
        case Rules::ExtendedData: LabelHead(label, CALLING_PARTY); DecodeExtendedData(body, label); break;
        case Rules::ModemData: DecodeModemData(body, label); break;
        case Rules::IncomingCall:
            LabelHead(label, CALLING_PARTY);
            label(5 + ExtendedAddressLength(body), "Call Details");
            break;
        case Rules::CallCause:
            if (const CauseRules* rules = FindType(CALL_CAUSES, type)) DecodeCallCause(body, label, *rules);
            break;
        case Rules::RowLabels: break;
        case Rules::NumberingInformation: LearnRadioParameters(body); break;
        case Rules::OperatingCondition: DecodeOperatingCondition(body, label); break;
        case Rules::ProtocolInformation: DecodeProtocolInformation(body, label); break;
        }
        if (const RowLabels* rows = FindType(ROW_LABELS, type)) {
            for (std::size_t i = 0; i < rows->rows.size(); ++i) label(static_cast<int>(i) + 1, rows->rows[i]);
        }
    }

    ShowByteMeanings(grid, length);
}

DecoderLabels Map27TypeLabels()
{
    static const auto labels = [] {
        std::array<DecoderLabel, std::size(TYPES)> out{};
        for (std::size_t i = 0; i < std::size(TYPES); ++i) {
            const Rules r = TYPES[i].rules;
            // The decoders of these types start their line with AddFleetNumber.
            const bool fleetNumber = r == Rules::Status || r == Rules::ShortData || r == Rules::ExtendedData;
            const bool addressed = fleetNumber || r == Rules::IncomingCall || r == Rules::CallCause;
            out[i] = {TYPES[i].type, TYPES[i].label, addressed, fleetNumber};
        }
        return out;
    }();
    return {labels, UNKNOWN_TYPE_LABEL};
}
