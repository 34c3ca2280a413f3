#include "pmr/PMR_Form.h"

#include "decode/Dat_unit.h"
#include "link/Com_lvl1.h"
#include "link/Com_lvl2.h"
#include "platform/Convert.h"
#include "platform/NetMessage.h"
#include "platform/Operator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::string_view INVALID_SEND_UNIT =
    "Invalid Unit Number.                    \n"
    "Must be between 0 - 65501.                   \n    ";
constexpr std::string_view INVALID_TYPED_UNIT =
    "Invalid Unit Number.                  \n"
    "Must be between 0 - 65535.                 \n    ";
constexpr std::string_view ONLY_241 =
    "Only 241 characters can be sent in a data message.                    \n"
    "Note: This does not include the 8 characters assigned to the job number.                   \n    ";

constexpr std::uint8_t SUP_DATA_MESSAGE = 0xB3;
constexpr std::uint8_t FORMAT_BYTE_GPS_POLL = 0x08;
constexpr std::uint8_t FORMAT_BYTE_CHANNEL_CHANGE = 0x09;

constexpr int HIGHEST_SEND_UNIT = 65501;
constexpr int HIGHEST_TYPED_UNIT = 65535;
constexpr std::size_t JOB_FIELD = 8;
// A SUP frame's length byte counts the message after its count byte plus the
// checksum: 254 message bytes, of which 5 are header and 8 the job field.
constexpr std::size_t MAX_DATA_TEXT = 254 - 5 - JOB_FIELD;

} // namespace

PmrFields DefaultPmrFields()
{
    PmrFields fields;
    fields.toUnit = "0";
    fields.dataFormat = PMR_FORMAT_DATA;
    fields.ringTone = 2;
    fields.jobNo = "0";
    fields.channel = "0";
    fields.data = "Test Message";
    return fields;
}

bool SendPmrMessage(PmrFields& fields, PmrSender sender)
{
    if (!PassSendGate()) return false;
    if (fields.toUnit.empty()) fields.toUnit.assign(1, '0');
    const int u = StrToInt(fields.toUnit);
    // A negative number would go out as its low 16 bits, to some other unit.
    if (u < 0 || u > HIGHEST_SEND_UNIT) {
        Operator().ErrorBox(INVALID_SEND_UNIT);
        return false;
    }

    // An index outside a list comes only from a settings file; take the first item.
    const int format = fields.dataFormat >= 0 && fields.dataFormat < PMR_DATA_FORMAT_COUNT ? fields.dataFormat
                                                                                           : PMR_FORMAT_DATA;
    NetMessage message{};
    message[1] = 0x00;
    message[2] = SUP_DATA_MESSAGE;
    message[3] = High(u);
    message[4] = Low(u);
    if (format == PMR_FORMAT_DATA) {
        const int tone =
            fields.ringTone >= 0 && fields.ringTone < PMR_RING_TONE_COUNT ? fields.ringTone : 0;
        std::size_t used = fields.data.size();
        if (used > MAX_DATA_TEXT) {
            Operator().WarningBox(ONLY_241);
            used = MAX_DATA_TEXT;
        }
        message[0] = static_cast<std::uint8_t>(5 + JOB_FIELD + used);
        message[5] = static_cast<std::uint8_t>(tone); // ring tone code in the low four bits
        std::memset(message + 6, ' ', JOB_FIELD);
        std::memcpy(message + 6, fields.jobNo.data(), std::min(fields.jobNo.size(), JOB_FIELD));
        std::memcpy(message + 6 + JOB_FIELD, fields.data.data(), used);
    } else {
        if (fields.channel.empty()) fields.channel.assign(1, '0');
        const int channel = StrToInt(fields.channel); // a GPS poll checks the field but sends no channel
        message[0] = 7;
        if (format == PMR_FORMAT_GPS_POLL) {
            message[5] = FORMAT_BYTE_GPS_POLL;
            message[6] = 0xFF;
            message[7] = 0xFF;
        } else {
            message[5] = FORMAT_BYTE_CHANNEL_CHANGE;
            message[6] = High(channel);
            message[7] = Low(channel);
        }
    }
    if (!SendQueuedMessage(message)) return false;
    // Retry sends the same job again.
    if (sender == PmrSender::Send && !fields.jobNo.empty())
        fields.jobNo = IntToStr(static_cast<long long>(StrToInt(fields.jobNo)) + 1);
    return true;
}

void CheckPmrToUnit(PmrFields& fields)
{
    if (fields.toUnit.empty()) fields.toUnit.assign(1, '0');
    if (StrToInt(fields.toUnit) > HIGHEST_TYPED_UNIT) Operator().ErrorBox(INVALID_TYPED_UNIT);
}
