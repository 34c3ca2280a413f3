#pragma once
// Interpretation of received messages: dispatch by protocol and operating mode,
// the MAP27 and SUP decoders, and the radio's own addressing learnt from them.
#include <cstdint>
#include <span>
#include <string_view>

// A received NetMessage: hex line (debug mode), header cut by ProtocolMode,
// body decoded by OperatingMode.
void DispatchReceived(const std::uint8_t* message);

// body[0] is the MAP27 message type; length may be 0. Fills the DTE Interface grid.
void DecodeMap27Message(const std::uint8_t* body, int length);
// body[0] is the SUP leading byte, body[1] the type; length counts the leading byte.
// Fills the PMR DTE grid.
void DecodePmrMessage(const std::uint8_t* body, int length);

// The radio's addressing as last reported by Numbering Information; all 0 until then.
struct TRadioParameters {
    int OwnPrefix;
    int IndividualBaseHigh; // 7 bits
    int IndividualBaseLow;  // 8 bits
    int LongUnitNumbers;    // 1: units 200..899, 0: 20..89
    int HighestIdent;
    int GroupBaseHigh;      // 7 bits
    int GroupBaseLow;       // 8 bits
    int LongGroupNumbers;   // 1: groups 900..998, 0: 90..99
    int HighestGroup;
};
extern TRadioParameters RadioParameters;

// The last Numbering Information message as the MAP27 decoder received it, from its type
// byte on; length 0 until one has been decoded. A recording started later carries it, so
// that the recording decodes with the numbering the terminal had.
constexpr int MAX_NUMBERING_INFORMATION = 255;
struct TNumberingInformation {
    std::uint8_t body[MAX_NUMBERING_INFORMATION];
    int length;
};
extern TNumberingInformation LastNumberingInformation;

// Eleven packed-BCD bytes (time hhmmss, latitude DDDMMmmm, longitude DDDMMmmm) to
// "Time hh:mm:ss Lat DDD.MM.mmm Long DDD.MM.mmm".
constexpr int TIME_AND_POSITION_BYTES = 11;
constexpr int TIME_AND_POSITION_LENGTH = 44;
std::string_view FormatTimeAndPosition(const std::uint8_t* bcd, char (&out)[TIME_AND_POSITION_LENGTH]);

// The decoders' own names of message types and SUP data formats, read-only, so that tools
// name messages exactly as the receive side does. addressed: b1..b3 are prefix and ident.
struct DecoderLabel {
    int value;
    const char* label;
    bool addressed;
    bool fleetNumber; // its receive-list line shows the sender's fleet number
};
struct DecoderLabels {
    std::span<const DecoderLabel> known;
    const char* unknown; // the label of any other value
};
DecoderLabels Map27TypeLabels();
// True when DispatchReceived would show this received message (DeliveryBuffer form) in the
// Trunk receive list with the sender's fleet number while no Numbering Information has been
// decoded: the number then does not follow the radio's numbering.
bool FleetNumberWithoutNumbering(const std::uint8_t* message);
DecoderLabels SupTypeLabels();
DecoderLabels SupFormatLabels(); // e3 of a Data Message Received
const char* LabelFor(const DecoderLabels& labels, int value);

// Process-start state: RadioParameters all 0, no Numbering Information kept.
void Rxfunc_unit_ResetState();
