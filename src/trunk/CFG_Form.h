#pragma once
// What the DTE Interface window's buttons do: check the operator's entries,
// map fleet numbers to MPT1327 addresses, build one MAP27 network-layer
// message, QueueMessage it and run one LinkService step.
//
// How a window handler uses these operations:
//   - read the window's fields into the fields struct,
//   - call the operation inside RunHandler,
//   - write the struct back to the window whether the operation returned or threw.
// The operations update the struct in place exactly as the window's fields change
// (Job No. after a send, the upper-cased parameter text, ...). A field text that is
// not an integer throws EConvertError at the point where it is read; by then the
// struct holds every change made so far, so apply it before the exception reaches
// RunHandler, e.g.
//     CfgFields f = ReadFields();
//     RunHandler([&] { try { SendDataCall(f); } catch (...) { ApplyFields(f); throw; } ApplyFields(f); });
// Message boxes and beeps go through Operator(); nothing here touches a widget.
// Each operation returns true when it queued a message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The items of the "Data Call Type" radio group.
constexpr int DATA_TYPE_STATUS = 0;
constexpr int DATA_TYPE_SDM = 1;
constexpr int DATA_TYPE_EDM = 2;
constexpr int DATA_TYPE_NPD = 3;

// The left panel of the DTE Interface window.
struct CfgFields {
    std::string jobNo;        // CFG_Edit_JobNo text
    std::string toUnit;       // CFG_Edit_ToUnit text
    int dataType = 1;         // CFG_RadioGrp_DataType item: 0 "Status", 1 "SDM", 2 "EDM", 3 "NPD"
    std::string statusNumber; // CFG_Edit_StatusNumber text
    std::string message;      // CFG_Memo_SendMsg text, as the memo holds it
    std::string npdCaption;   // CFG_Btn_SetupModem caption: "Setup NPD Call" or "CLEAR DOWN"
};

// The left panel as the window's creation leaves it: "SDM" selected, Job No. "1", To Unit
// "20", the NPD button reading "Setup NPD Call".
CfgFields InitialCfgFields();

// The command panel (CFG_GrpBox_Transmit).
struct CfgCommandFields {
    int command = -1;   // CFG_ComboBox_TxCommand item (row of TxCommandTable); -1 none selected
    std::string prefix; // CFG_Edit_Prefix text
    std::string ident;  // CFG_Edit_Ident text
    std::string data;   // CFG_Edit_Data text (parameter bytes in hexadecimal)
};

// A fleet number (To Unit text) to the called party's prefix and 16-bit ident,
// by the fleet rules that RadioParameters reported. On success writes OwnPrefix,
// ident bits 15..8 and bits 7..0 and returns true; on refusal shows the error box
// and returns false leaving the outputs alone. Throws EConvertError for a text
// that is not an integer. Does not check that the parameters are known.
bool ValidateAddress(std::string_view text, int& prefix, int& identHigh, int& identLow);

// SEND (CFG_Btn_SendClick): a Status, SDM, EDM or NPD data call of fields.dataType.
// After queuing, fields.jobNo becomes its value plus one (that conversion may throw,
// after the message has gone). When the queue refuses the message an error box
// says so and Job No. stays.
bool SendDataCall(CfgFields& fields);

// Setup NPD Call / CLEAR DOWN (CFG_Btn_SetupModemClick): CLEAR DOWN when
// fields.npdCaption is exactly "CLEAR DOWN" (no checks), else the NPD call set-up
// to fields.toUnit. The caption is changed by the decoder and Initialise, not here.
bool SetupOrClearNpdCall(const CfgFields& fields);

// CANCEL (CFG_Btn_CancelClick): cancels the call attempt to fields.toUnit, cause
// 12 when fields.dataType is "NPD", else 8. No gate and no checks.
bool CancelCall(const CfgFields& fields);

// CFG_ComboBox_TxCommandChange: sets fields.data to what the chosen row offers
// (its SavedParams, else its default parameter text, else a single space).
void ChooseTxCommand(CfgCommandFields& fields);

// Command panel SEND (CFG_Button_SendClick): the selected row's message with the
// parameter bytes typed in fields.data. Saves the typed text (up to 126
// characters) in the row's SavedParams and upper-cases fields.data. Nothing at all
// happens when no row is selected.
bool SendTxCommand(CfgCommandFields& fields);

// CFG_Edit_DataKeyPress: the Enter key (13) sends as SendTxCommand; other keys do nothing.
bool TxCommandKeyPress(char key, CfgCommandFields& fields);

// Condition (CFG_Btn_OpConditionClick): Radio Interrogation of the operating condition.
bool SendOpCondition();

// Disconnect (CFG_Btn_DisconnectClick): Disconnect (Normal End) to the panel's
// Prefix and Ident numbers.
bool SendDisconnect(const CfgCommandFields& fields);

// CFG_Edit_PrefixChange / CFG_Edit_IdentChange: the number (0 for an empty text)
// goes straight into SettingsRecord.TrunkPrefix / TrunkIdent. Throws EConvertError
// for a text that is not an integer.
void StoreTrunkPrefix(std::string_view text);
void StoreTrunkIdent(std::string_view text);
