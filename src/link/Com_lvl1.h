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
// late answer to one of our LRs; never later than LATE_ANSWER_PERIODS (5 s) by that measure.
// The round trip learnt (below) widens the window to the time answers can take, plus the
// same margin.
constexpr int LATE_ANSWER_MARGIN = 2;
constexpr int LATE_ANSWER_PERIODS = 10;
// In LINK_WAIT, counter-offers that change nothing are answered at most this often per LR
// period; further ones wait for the next timed LR.
constexpr int MAX_COUNTER_ANSWERS = 2;
// In LINK_RESET and LINK_WAIT, other frames than LRs draw at most this many LRs between two
// timed LRs, so a burst from the radio cannot start one exchange per frame.
constexpr int MAX_FRAME_ANSWERS = 1;
// Once up, late answers are acknowledged at most as often per LR period as we send LRs in
// one (the timed LR and the answers above): more are no answers to ours, and an LA for each
// would only feed a radio that answers every LA with an LR.
constexpr int MAX_LATE_ANSWERS = 1 + MAX_COUNTER_ANSWERS + MAX_FRAME_ANSWERS;

// The round trip, learnt as TCP learns it (a smoothed estimate and its mean deviation,
// RFC 6298) from the first answer to a reset's LR exchange and from each LT acknowledged
// without a retransmission (or, once a retransmission's own answer shows that the first
// answer was to the first sending, from that). The first LT measured replaces what LR
// exchanges alone gave. Kept across link resets and Start; forgotten when Setup moves the
// port or changes the protocol.
// An answer is due within the estimate plus four deviations; where that is longer than one
// of the periods above, it sets that period instead:
// - an LT is retransmitted only once its answer is overdue: never sooner than 300 ms nor
//   than the round trip plus RETRY_MARGIN_MS;
// - an LR with the agreed parameters is a late answer while answers can still arrive;
// - the detection of the mobile waits for an establishment that long;
// - the timed LRs of an establishment wait that long (LinkRequestIntervalMs), and other
//   frames draw no LR while an answer to our last LR can still come: a radio that restarts
//   on every LR it hears would otherwise restart once per 500 ms while answers are in flight.
constexpr int RETRY_MARGIN_MS = 100;
// A timer tick may come this much before the time it was set for.
constexpr int REQUEST_TICK_SLACK_MS = 50;
// Samples beyond this are no round trip (a radio switched on late, a stale frame).
constexpr int MAX_ROUND_TRIP_SAMPLE_MS = 10000;
// The longest an answer is waited for, whatever was learnt.
constexpr int MAX_ROUND_TRIP_BOUND_MS = ACTIVITY_INTERVAL_MS;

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
extern std::uint8_t FramesAnswered;        // other frames than LRs answered in this LR period
extern std::uint8_t LateAnswersTaken;      // late answers acknowledged in this LR period, up

extern bool RoundTripKnown;
extern int RoundTripMs;          // smoothed estimate
extern int RoundTripDeviationMs; // its mean deviation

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

// The time within which an answer comes back, as learnt (0 while nothing was learnt).
int RoundTripBoundMs();
// The LT retransmission period: 300 ms, or the round trip plus its margin where longer.
int RetryIntervalMs();
// How far apart the timed LRs of LINK_RESET and LINK_WAIT go: 500 ms, or, where answers
// take longer, the time they take plus RETRY_MARGIN_MS, in whole 500 ms periods.
int LinkRequestIntervalMs();
// When an establishment begun by a reset is expected to have ended: its first LR, one LR
// period, and the round trip learnt.
int LinkUpExpectedMs();
// Setup moved the port or changed the protocol: what was learnt of the round trip no longer holds.
void ForgetRoundTrip();
// The LT a link left unacknowledged, kept to be sent first once the link is up again, and
// not sent yet (so not counted in SendSeq - LastAcked).
bool TransferKeptForNextLink();

void Com_lvl1_ResetState();
