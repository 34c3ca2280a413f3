#pragma once
// What the PMR DTE window's SEND and Retry buttons do: check the entries, build
// one SUP data message (type 0xB3) to a 16-bit unit number, QueueMessage it and
// run one LinkService step.
//
// Used as the DTE Interface operations are (trunk/CFG_Form.h): read the fields
// into PmrFields, call the operation inside RunHandler, write the struct back to
// the window whether it returned or threw (EConvertError for a field that is not
// an integer; the struct then holds every change made before that point).
// Each send returns true when it queued a message.
#include <string>
#include <string_view>

constexpr int PMR_DATA_FORMAT_COUNT = 3;
constexpr int PMR_FORMAT_DATA = 0;
constexpr int PMR_FORMAT_GPS_POLL = 1;
constexpr int PMR_FORMAT_CHANNEL_CHANGE = 2;
constexpr int PMR_RING_TONE_COUNT = 6;
// The items of the window's two lists; a ring tone's item is its code.
inline constexpr const char* PMR_DATA_FORMAT_NAMES[PMR_DATA_FORMAT_COUNT] = {"Data", "GPS Poll Request",
                                                                            "Channel Change"};
inline constexpr const char* PMR_RING_TONE_NAMES[PMR_RING_TONE_COUNT] = {"Ring Ring", "Bip",    "Bip Bip",
                                                                        "Beep",      "Urgent", "No Alert"};

// The left panel of the PMR DTE window.
struct PmrFields {
    std::string toUnit;  // PMR_Edit_ToUnit text
    int dataFormat = 0;  // PMR_Combo_DataFormat item; -1 (or outside the list) is taken as "Data"
    int ringTone = 2;    // PMR_Combo_RingTone item = ring tone code; -1 (or outside) is taken as "Ring Ring"
    std::string jobNo;   // PMR_Edit_JobNo text
    std::string channel; // PMR_Edit_Channel text
    std::string data;    // PMR_Memo_Data text, as the memo holds it
};

// The fields of a first start, when the settings hold no PMR entries: To Unit "0", "Data",
// "Bip Bip", Job No. "0", Channel "0", the text "Test Message".
PmrFields DefaultPmrFields();

enum class PmrSender { Send, Retry }; // PMR_Btn_SEND or PMR_Btn_CANCEL ("Retry")

// PMR_Btn_SENDClick. An empty To Unit or Channel becomes "0" in fields. After a
// SEND (not a Retry) that queued, a non-empty Job No. becomes its value plus one
// (that conversion may throw, after the message has gone). When the queue refuses
// the message an error box says so and Job No. stays.
bool SendPmrMessage(PmrFields& fields, PmrSender sender);

// PMR_Edit_ToUnitChange: an empty text becomes "0" in fields (set it in the
// window); a number above 65535 gets the error box. Throws EConvertError for a
// text that is not an integer.
void CheckPmrToUnit(PmrFields& fields);
