#include "trunk/CFG_Form.h"

#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"
#include "link/Com_lvl1.h"
#include "link/Com_lvl2.h"
#include "platform/Convert.h"
#include "platform/NetMessage.h"
#include "platform/Operator.h"
#include "shell/MainForm.h"
#include "trunk/Txfunc_unit.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view INVALID_UNIT_NUMBER =
    "Invalid Unit Number.                    \n"
    "Must be between 20 - 89 or 200-899.                   \n    ";
constexpr std::string_view UNKNOWN_PARAMETERS_LONG =
    "Unknown Radio Parameters.                    \n"
    "Press 'Start Comms' Button.                   \n"
    "Press 'Initialise' Button.                   \n"
    "                   \n"
    "Note: The radio will only 'Initialise' if it has the                   \n"
    "correct data software installed.                  \n"
    "Use the KV4600 KVLOAD to install radio software                   \n"
    "kvdfwnnn.bin.                   \n    ";
constexpr std::string_view UNKNOWN_PARAMETERS_SHORT =
    "Unknown Radio Parameters.                    \n"
    "Press 'Start Comms' Button.                   \n"
    "Press 'Initialise' Button.                   \n    ";
constexpr std::string_view ENTER_STATUS_NUMBER =
    "Please enter a Status Number.                    \n"
    "Must be between 1 - 30.                   \n    ";
constexpr std::string_view INVALID_STATUS_NUMBER =
    "Invalid Status Number.                    \n"
    "Must be between 1 - 30.                   \n    ";
constexpr std::string_view ONLY_25 =
    "Only 25 characters can be sent in an SDM message.                    \n"
    "Note: This includes the 5 characters assigned to the job number.                   \n    ";
constexpr std::string_view ONLY_100 =
    "Only 100 characters can be sent in an EDM message.                    \n"
    "Note: This includes the 5 characters assigned to the job number.                   \n    ";
constexpr std::string_view ONLY_29 =
    "Only 29 characters can be sent in an NPD message.                    \n"
    "Note: This includes the 5 characters assigned to the job number.                   \n    ";
constexpr std::string_view UNIT_OUT_OF_FLEET_LONG =
    "Unit number Out-of-Fleet.                    \n"
    "Must be between 200 - 899.                   \n    ";
constexpr std::string_view UNIT_OUT_OF_FLEET_SHORT =
    "Unit number Out-of-Fleet.                    \n"
    "Must be between 20 - 89.                   \n    ";
constexpr std::string_view UNIT_ABOVE_HIGHEST =
    "Unit number is greater than the radio's Highest Unit number.                    \n"
    "Change radio's configuration to call this number.                   \n    ";
constexpr std::string_view GROUP_OUT_OF_FLEET_LONG =
    "Group number Out-of-Fleet.                    \n"
    "Must be between 900 - 998.                   \n    ";
constexpr std::string_view GROUP_OUT_OF_FLEET_SHORT =
    "Group number Out-of-Fleet.                    \n"
    "Must be between 90 - 99.                   \n    ";
constexpr std::string_view GROUP_ABOVE_HIGHEST =
    "Group number is greater than the radio's Highest Group number.                    \n"
    "Change radio's configuration to call this number.                   \n    ";

constexpr std::uint8_t DATA_CALL_TYPES[] = {0x80, 0x81, 0x82, 0xA3};

constexpr std::size_t JOB_FIELD = 5;    // job number at the head of every SDM, EDM and NPD text
constexpr std::size_t MAX_TEXT = 255;   // message characters that take part
constexpr std::size_t SDM_LIMIT = 25;   // job field included
constexpr std::size_t EDM_LIMIT = 100;
constexpr std::size_t NPD_LIMIT = 29;
constexpr std::size_t MAX_PARAM_TEXT = 255;
constexpr std::uint8_t CODING_ISO8 = 0xB7; // coding byte of an SDM/EDM text
constexpr std::uint8_t NPD_CALL_DETAILS = 0x18;
constexpr std::uint8_t CAUSE_NORMAL_END = 0x07;
constexpr std::uint8_t CAUSE_CANCEL = 0x08;
constexpr std::uint8_t CAUSE_CANCEL_NPD = 0x0C;

// A fleet number range and where its numbers land among the idents.
struct FleetRange {
    int first;
    int last;
    bool group;
    bool threeDigit;
};
// The top group number is 998: 999 is no callable number.
constexpr FleetRange FLEET_RANGES[] = {
    {20, 89, false, false},
    {200, 899, false, true},
    {90, 99, true, false},
    {900, 998, true, true},
};

const FleetRange* FindFleetRange(int n)
{
    for (const FleetRange& r : FLEET_RANGES)
        if (n >= r.first && n <= r.last) return &r;
    return nullptr;
}

int IndividualBase() { return RadioParameters.IndividualBaseHigh * 256 + RadioParameters.IndividualBaseLow; }
int GroupBase() { return RadioParameters.GroupBaseHigh * 256 + RadioParameters.GroupBaseLow; }

int RangeIdent(const FleetRange& r, int n) { return (r.group ? GroupBase() : IndividualBase()) + (n - r.first); }

bool UnitNumberInRange(int n) { return (n >= 20 && n <= 99) || (n >= 200 && n <= 998); }

bool RadioParametersKnown()
{
    return RadioParameters.IndividualBaseHigh != 0 || RadioParameters.IndividualBaseLow != 0;
}

// The To Unit number in a callable range, then the radio's parameters known; the first
// check that fails shows its box (unknownParameters for the second) and gives false.
bool CheckUnitAndParameters(std::string_view toUnit, std::string_view unknownParameters)
{
    if (!UnitNumberInRange(StrToInt(toUnit))) {
        Operator().ErrorBox(INVALID_UNIT_NUMBER);
        return false;
    }
    if (!RadioParametersKnown()) {
        Operator().ErrorBox(unknownParameters);
        return false;
    }
    return true;
}

int NumberOrZero(std::string_view text) { return text.empty() ? 0 : StrToInt(text); }

std::string NextJobNo(std::string_view jobNo) { return IntToStr(static_cast<long long>(StrToInt(jobNo)) + 1); }

} // namespace

CfgFields InitialCfgFields()
{
    CfgFields fields;
    fields.jobNo = "1";
    fields.toUnit = "20";
    fields.dataType = DATA_TYPE_SDM;
    fields.npdCaption = "Setup NPD Call";
    return fields;
}

bool ValidateAddress(std::string_view text, int& prefix, int& identHigh, int& identLow)
{
    const int n = StrToInt(text);
    const FleetRange* range = FindFleetRange(n);
    if (!range) {
        Operator().ErrorBox(INVALID_UNIT_NUMBER);
        return false;
    }
    const bool fleetThreeDigit =
        range->group ? RadioParameters.LongGroupNumbers != 0 : RadioParameters.LongUnitNumbers != 0;
    if (range->threeDigit != fleetThreeDigit) {
        if (range->group)
            Operator().ErrorBox(fleetThreeDigit ? GROUP_OUT_OF_FLEET_LONG : GROUP_OUT_OF_FLEET_SHORT);
        else
            Operator().ErrorBox(fleetThreeDigit ? UNIT_OUT_OF_FLEET_LONG : UNIT_OUT_OF_FLEET_SHORT);
        return false;
    }
    const int ident = RangeIdent(*range, n);
    if (range->group ? ident > RadioParameters.HighestGroup : ident > RadioParameters.HighestIdent) {
        Operator().ErrorBox(range->group ? GROUP_ABOVE_HIGHEST : UNIT_ABOVE_HIGHEST);
        return false;
    }
    prefix = RadioParameters.OwnPrefix;
    identHigh = ident >> 8;
    identLow = ident % 256;
    return true;
}

bool SendDataCall(CfgFields& fields)
{
    if (!PassSendGate()) return false;
    if (fields.dataType < DATA_TYPE_STATUS || fields.dataType > DATA_TYPE_NPD) return false;
    const std::uint8_t type = DATA_CALL_TYPES[fields.dataType];

    if (!CheckUnitAndParameters(fields.toUnit, UNKNOWN_PARAMETERS_LONG)) return false;
    int status = 0;
    if (fields.dataType == DATA_TYPE_STATUS) {
        if (fields.statusNumber.empty()) {
            Operator().ErrorBox(ENTER_STATUS_NUMBER);
            return false;
        }
        status = StrToInt(fields.statusNumber);
        if (status < 1 || status > 30) {
            Operator().ErrorBox(INVALID_STATUS_NUMBER);
            return false;
        }
    }
    int prefix = 0, identHigh = 0, identLow = 0;
    if (!ValidateAddress(fields.toUnit, prefix, identHigh, identLow)) return false;

    // Job field, padded with blanks to five characters, then the text.
    std::uint8_t text[JOB_FIELD + MAX_TEXT];
    std::memset(text, ' ', JOB_FIELD);
    std::memcpy(text, fields.jobNo.data(), std::min(fields.jobNo.size(), JOB_FIELD));
    const std::size_t used = std::min(fields.message.size(), MAX_TEXT);
    std::memcpy(text + JOB_FIELD, fields.message.data(), used);
    std::size_t c = JOB_FIELD + used;

    if (fields.dataType == DATA_TYPE_SDM && c > SDM_LIMIT) {
        Operator().WarningBox(ONLY_25);
        c = SDM_LIMIT;
    } else if (fields.dataType == DATA_TYPE_EDM && c > EDM_LIMIT) {
        Operator().WarningBox(ONLY_100);
        c = EDM_LIMIT;
    } else if (fields.dataType == DATA_TYPE_NPD && c > NPD_LIMIT) {
        Operator().WarningBox(ONLY_29);
        c = NPD_LIMIT;
    }

    NetMessage message{};
    if (fields.dataType == DATA_TYPE_NPD) {
        // Modem data goes on the call already set up: no address.
        message[0] = static_cast<std::uint8_t>(c + 1);
        message[1] = type;
        std::memcpy(message + 2, text, c);
    } else {
        message[1] = type;
        message[2] = Low(prefix);
        message[3] = Low(identHigh);
        message[4] = Low(identLow);
        message[5] = 0x00; // address descriptor length
        if (fields.dataType == DATA_TYPE_STATUS) {
            message[0] = 6;
            message[6] = static_cast<std::uint8_t>(status);
        } else {
            message[0] = static_cast<std::uint8_t>(c + 6);
            message[6] = CODING_ISO8;
            std::memcpy(message + 7, text, c);
        }
    }
    if (!SendQueuedMessage(message)) return false;
    fields.jobNo = NextJobNo(fields.jobNo);
    return true;
}

bool SetupOrClearNpdCall(const CfgFields& fields)
{
    if (fields.npdCaption == "CLEAR DOWN") {
        const NetMessage clearDown = {5, 0x86, 0x00, 0x00, 0x00, CAUSE_NORMAL_END};
        return SendQueuedMessage(clearDown);
    }
    if (!CheckUnitAndParameters(fields.toUnit, UNKNOWN_PARAMETERS_SHORT)) return false;
    int prefix = 0, identHigh = 0, identLow = 0;
    if (!ValidateAddress(fields.toUnit, prefix, identHigh, identLow)) return false;
    const NetMessage setup = {6, 0xA4, Low(prefix), Low(identHigh), Low(identLow), 0x00, NPD_CALL_DETAILS};
    return SendQueuedMessage(setup);
}

bool CancelCall(const CfgFields& fields)
{
    const int u = StrToInt(fields.toUnit);
    // The called ident by the fleet number's range, without the fleet checks of a
    // call; a number in no range is taken as a two-digit unit number.
    const FleetRange* range = FindFleetRange(u);
    const int ident = static_cast<int>((range ? RangeIdent(*range, u) : IndividualBase() + (u - 20LL)) & 0xFFFF);
    const std::uint8_t cause = fields.dataType == DATA_TYPE_NPD ? CAUSE_CANCEL_NPD : CAUSE_CANCEL;
    const NetMessage cancel = {5, 0xA6, Low(RadioParameters.OwnPrefix), High(ident), Low(ident), cause};
    return SendQueuedMessage(cancel);
}

void ChooseTxCommand(CfgCommandFields& fields)
{
    if (fields.command < 0 || fields.command >= TX_COMMAND_COUNT) return;
    fields.data.assign(1, ' ');
    const TxCommand& row = TxCommandTable[fields.command];
    if (row.SavedParams[0] != '\0')
        fields.data = row.SavedParams;
    else if (TxCommandDefaultParams[fields.command])
        fields.data = TxCommandDefaultParams[fields.command];
}

bool SendTxCommand(CfgCommandFields& fields)
{
    if (fields.command < 0 || fields.command >= TX_COMMAND_COUNT) return false;
    TxCommand& row = TxCommandTable[fields.command];
    const int prefix = NumberOrZero(fields.prefix);
    const int ident = NumberOrZero(fields.ident);

    // SavedParams holds 126 characters; the rest of a longer text is not kept.
    const std::size_t saved = std::min(fields.data.size(), std::size_t{TX_COMMAND_PARAMS_SIZE - 1});
    std::memcpy(row.SavedParams, fields.data.data(), saved);
    row.SavedParams[saved] = '\0';

    for (char& ch : fields.data)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');

    std::uint8_t params[MAX_PARAM_TEXT / 2];
    const std::size_t k = ParseHexText(fields.data, MAX_PARAM_TEXT, params, sizeof params);

    NetMessage message{};
    message[1] = row.Code;
    if (TxCommandHasAddress(row.Code)) {
        message[0] = static_cast<std::uint8_t>(k + 4);
        message[2] = Low(prefix);
        message[3] = High(ident);
        message[4] = Low(ident);
        std::memcpy(message + 5, params, k);
    } else {
        message[0] = static_cast<std::uint8_t>(k + 1);
        std::memcpy(message + 2, params, k);
    }
    return SendQueuedMessage(message);
}

bool TxCommandKeyPress(char key, CfgCommandFields& fields)
{
    return key == '\r' ? SendTxCommand(fields) : false;
}

bool SendOpCondition()
{
    const NetMessage condition = {2, 0xB0, 0x03}; // interrogate the operating condition
    return SendQueuedMessage(condition);
}

bool SendDisconnect(const CfgCommandFields& fields)
{
    const int prefix = NumberOrZero(fields.prefix);
    const int ident = NumberOrZero(fields.ident);
    const NetMessage disconnect = {5, 0x86, Low(prefix), High(ident), Low(ident), CAUSE_NORMAL_END};
    return SendQueuedMessage(disconnect);
}

void StoreTrunkPrefix(std::string_view text) { SettingsRecord.TrunkPrefix = NumberOrZero(text); }

void StoreTrunkIdent(std::string_view text) { SettingsRecord.TrunkIdent = NumberOrZero(text); }
