#pragma once
// The MAP27 data link layer (LR, LA, LT with sequence numbers, credit, retries and
// keep-alive) and the SUP pass-through, as one step run whenever something may have happened.
#include "platform/NetMessage.h"

#include <cstdint>

// The link's state; 3 and 4 mean that the link is up.
enum LinkStateValue : std::uint8_t {
    LINK_LOST = 0,
    LINK_RESET = 1,
    LINK_WAIT = 2,
    LINK_ESTABLISHED = 3,
    LINK_DIRECT = 4,
};

// Link message types (byte 1 of a link message).
constexpr std::uint8_t LINK_MSG_LR = 0x01;
constexpr std::uint8_t LINK_MSG_LA = 0x02;
constexpr std::uint8_t LINK_MSG_LT = 0x04;

// An LT carries its message behind a 4-byte header in a one-byte count.
constexpr int LT_HEADER = 4;
constexpr int MAX_LT_MESSAGE = 255 - LT_HEADER;

constexpr int LINK_REQUEST_INTERVAL_MS = 500;
constexpr int LINK_FIRST_REQUEST_MS = 10;
constexpr int RETRY_INTERVAL_MS = 300;
constexpr int ACTIVITY_INTERVAL_MS = 15000;
constexpr int MAX_ATTEMPTS = 20;     // timed LRs before LINK_WAIT falls back to LINK_RESET
constexpr int RETRY_START = 11;      // first sending plus ten retransmissions
constexpr int ACTIVITY_PERIODS = 5;  // silent keep-alive periods before a reset
// Once the link is up, an LR with the agreed parameters that arrives within the longest
// exchange seen since the reset plus LATE_ANSWER_MARGIN LR periods after our last LR is a
// late answer to one of our LRs; never later than LATE_ANSWER_PERIODS (5 s, a round trip
// far beyond any serial bridge).
constexpr int LATE_ANSWER_MARGIN = 2;
constexpr int LATE_ANSWER_PERIODS = 10;
// In LINK_WAIT, counter-offers that change nothing are answered at most this often per LR
// period; further ones wait for the next timed LR.
constexpr int MAX_COUNTER_ANSWERS = 2;

extern LinkStateValue LinkState;

extern std::uint8_t AttemptCount;
extern std::uint8_t RetryCount;
extern std::uint8_t ActivityCount;
extern std::uint8_t PeerCredit;
extern std::uint8_t LastAcked;
extern std::uint8_t SendSeq;
extern std::uint8_t RecvSeq;
extern std::uint8_t LinkParam1;
extern std::uint8_t LinkParam2;
extern std::uint8_t RequestPeriods;        // LR periods since our last LR, up to 255
extern int ExchangePeriods;                // LR periods the exchange under way has taken
extern int RoundTripPeriods;               // the longest exchange since the last reset
extern std::uint8_t CounterOffersAnswered; // in this LR period, in LINK_WAIT

extern NetMessage LinkRequestFrame;  // 4: 01 LinkParam1 LinkParam2 01
extern NetMessage LinkAckFrame;      // 4: 02 N(R) credit 00
extern NetMessage LinkTransferFrame; // c+4: 04 N(S) 01 00 message; the last LT sent

// One step of the link layer; does nothing while the port is closed.
void LinkService();
// Resets link, receiver and transmit queue and starts establishment (MAP27) or direct mode (SUP).
void LinkReset();

// For reading a recording that began while the link was up: established, the radio's next
// LT expected with N(S) ns.
void JoinEstablishedLink(std::uint8_t ns);

void Com_lvl1_ResetState();
