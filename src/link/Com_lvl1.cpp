#include "link/Com_lvl1.h"

#include "decode/Dat_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl2.h"
#include "link/Com_util.h"
#include "link/MON_Form.h"
#include "platform/MonotonicClock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

LinkStateValue LinkState = LINK_LOST;

std::uint8_t AttemptCount = 0;
std::uint8_t RetryCount = 0;
std::uint8_t ActivityCount = 0;
std::uint8_t PeerCredit = 0;
std::uint8_t LastAcked = 0;
std::uint8_t SendSeq = 0;
std::uint8_t RecvSeq = 0;
std::uint8_t LinkParam1 = 14;
std::uint8_t LinkParam2 = 1;
std::uint8_t RequestPeriods = 255;
int ExchangePeriods = 0;
int RoundTripPeriods = 0;
std::uint8_t CounterOffersAnswered = 0;
std::uint8_t FramesAnswered = 0;
std::uint8_t LateAnswersTaken = 0;

bool RoundTripKnown = false;
int RoundTripMs = 0;
int RoundTripDeviationMs = 0;

NetMessage LinkRequestFrame = {4, LINK_MSG_LR, 14, 1, 0x01};
NetMessage LinkAckFrame = {4, LINK_MSG_LA, 0x00, 0x01, 0x00};
NetMessage LinkTransferFrame;

namespace {

constexpr int LAMP_LINK = 0;
constexpr int LAMP_RADIO = 1;
constexpr std::uint8_t INITIAL_PARAM1 = 14;
constexpr std::uint8_t INITIAL_PARAM2 = 1;

// The round-trip estimate so far rests on LR exchanges alone, whose first answer may have
// been to a later LR than the first (a radio switched on late): the first LT measured replaces it.
bool RoundTripFromRequestsOnly = false;
// The quickest answer to an LT measured (-1: none yet). Answers can come a little quicker
// as the line's delay varies, but not much: an acknowledgement of nothing new that comes
// far sooner cannot answer what we last sent.
int FastestAnswerMs = -1;
// Times on the platform's monotonic clock, in ms.
std::int64_t LastRequestMs = 0;   // our last LR
// The LR exchange a reset began: its first LR, and the radio's first LR or LA after it.
bool ExchangeMeasured = false;    // this exchange began at a reset, with our LR
std::int64_t ExchangeStartMs = 0;
std::int64_t FirstAnswerMs = -1;
// The newest LT: when it was first sent, when last, and how often.
std::int64_t TransferSentMs = 0;
std::int64_t TransferLastSentMs = 0;
int TransferSendings = 0;
// Each sending of an LT draws an LA of its own. Those still to come for copies sent before
// the first answer arrived acknowledge nothing new, and are no request to send again.
int StaleAcksDue = 0;
std::int64_t StaleAcksUntilMs = 0;
// The round trip from the first sending of an LT that was sent again; it holds once one of
// those stale acknowledgements shows that the first answer answered the first sending.
int PendingSampleMs = -1;
// Since the link came up, neither has the radio acknowledged an LT of ours nor sent one in
// sequence. Both would follow every answer to our LRs, which all left before our LA.
bool AnswersStillDue = false;
// The exchange that brought the link up began at a reset (not with a return to LINK_WAIT).
bool ExchangeFromReset = false;
// When a return to LINK_WAIT sent the LR that began its exchange.
std::int64_t WaitRequestMs = 0;
// The last LTs delivered, by N(S) modulo their number: a repeat of one of them is the same
// frame; an LT behind the next expected that differs is the radio numbering afresh.
constexpr int KEPT_TRANSFERS = 8;
NetMessage DeliveredTransfers[KEPT_TRANSFERS];
bool DeliveredKept[KEPT_TRANSFERS] = {};
// The unacknowledged LT when the link went back to LINK_WAIT: the radio never took it (it
// would have acknowledged it before its LR), so it is sent again once the link is up. Only
// when it was the one LT unacknowledged: with more (a credit above 1), which of them the
// radio took is not known. HeldNumberingRestarted: the numbering it was sent in has since
// restarted, without counting it among what that restart gave up.
bool TransferHeld = false;
bool HeldNumberingRestarted = false;

std::int64_t NowMs() { return MonotonicClock().NowMilliseconds(); }

void InitLinkFrames()
{
    std::memset(LinkRequestFrame, 0, sizeof LinkRequestFrame);
    std::memset(LinkAckFrame, 0, sizeof LinkAckFrame);
    std::memset(LinkTransferFrame, 0, sizeof LinkTransferFrame);
    const std::uint8_t lr[] = {4, LINK_MSG_LR, INITIAL_PARAM1, INITIAL_PARAM2, 0x01};
    const std::uint8_t la[] = {4, LINK_MSG_LA, 0x00, 0x01, 0x00};
    std::memcpy(LinkRequestFrame, lr, sizeof lr);
    std::memcpy(LinkAckFrame, la, sizeof la);
}

// RFC 6298, section 2, with K = 4 and gains 1/8 and 1/4.
void TakeRoundTripSample(std::int64_t sampleMs, bool fromTransfer)
{
    if (sampleMs < 0 || sampleMs > MAX_ROUND_TRIP_SAMPLE_MS) return;
    const int r = static_cast<int>(sampleMs);
    if (fromTransfer && (FastestAnswerMs < 0 || r < FastestAnswerMs)) FastestAnswerMs = r;
    if (!RoundTripKnown || (fromTransfer && RoundTripFromRequestsOnly)) {
        RoundTripKnown = true;
        RoundTripFromRequestsOnly = !fromTransfer;
        RoundTripMs = r;
        RoundTripDeviationMs = r / 2;
        return;
    }
    RoundTripDeviationMs = (3 * RoundTripDeviationMs + std::abs(RoundTripMs - r)) / 4;
    RoundTripMs = (7 * RoundTripMs + r) / 8;
}

// The earliest an answer to what we just sent can be back.
int EarliestAnswerMs() { return FastestAnswerMs < 0 ? 0 : FastestAnswerMs * 3 / 4; }

void LampsOff()
{
    SetLamp(LAMP_LINK, 0);
    SetLamp(LAMP_RADIO, 0);
}

void SendLinkRequestFrame()
{
    LinkRequestFrame[2] = LinkParam1;
    LinkRequestFrame[3] = LinkParam2;
    SendFrame(LinkRequestFrame);
    RequestPeriods = 0;
    LastRequestMs = NowMs();
}

void SendLinkRequest()
{
    SendLinkRequestFrame();
    RestartTimer(TIMER_ESTABLISH, LINK_REQUEST_INTERVAL_MS);
}

void SendLinkAck()
{
    LinkAckFrame[2] = RecvSeq;
    SendFrame(LinkAckFrame);
    RestartTimer(TIMER_ACTIVITY, ACTIVITY_INTERVAL_MS);
}

bool CarriesOurParams() { return CurrentFrame[2] == LinkParam1 && CurrentFrame[3] == LinkParam2; }

// The round trip of the exchange a reset began: from its first LR to the radio's first
// answer (longer when the radio answered only a later LR).
void MeasureExchange()
{
    if (!ExchangeMeasured || FirstAnswerMs < 0) return;
    ExchangeMeasured = false;
    TakeRoundTripSample(FirstAnswerMs - ExchangeStartMs, false);
}

void EnterEstablished()
{
    MeasureExchange();
    SendLinkAck();
    LinkState = LINK_ESTABLISHED;
    AnswersStillDue = true;
    LateAnswersTaken = 0;
    // The exchange could not end before the first answer came back: a measure of the round trip.
    RoundTripPeriods = std::max(RoundTripPeriods, ExchangePeriods);
}

void HoldUnacknowledgedTransfer()
{
    if (RetryCount == 0 || static_cast<std::uint8_t>(SendSeq - LastAcked) != 1) return;
    TransferHeld = true;
    HeldNumberingRestarted = false;
}

// Leaving LINK_ESTABLISHED for LINK_WAIT, with our LR: a new exchange begins. An LT still
// unacknowledged is kept for the new link.
void BackToWait()
{
    HoldUnacknowledgedTransfer();
    RetryCount = 0;
    SendLinkRequest();
    WaitRequestMs = LastRequestMs;
    LinkState = LINK_WAIT;
    ExchangePeriods = 0;
    RoundTripPeriods = 0;
    ExchangeMeasured = false;
    ExchangeFromReset = false;
    FramesAnswered = 0;
}

// Since our last LR, less than the round trip learnt: an answer to one of our LRs may still come.
bool WithinRoundTripOfOurLastRequest()
{
    return AnswersStillDue && NowMs() - LastRequestMs < RoundTripBoundMs();
}

// What an LR from the radio means while the link is up.
enum class UpRequest {
    LateAnswer,     // its answer to one of our LRs, still in flight when the link came up
    AnswerRestarts, // its answer to one of our LRs, after it had numbered LTs: it starts afresh
    NewExchange,    // the radio restarting, or other parameters: back to LINK_WAIT
    TooMany,        // more answers in this LR period than we sent LRs in one: none is owed
};

UpRequest JudgeUpRequest()
{
    if (!CarriesOurParams()) return UpRequest::NewExchange;
    const int window = std::min(RoundTripPeriods + LATE_ANSWER_MARGIN, LATE_ANSWER_PERIODS);
    const bool soon = RequestPeriods < window;
    if (soon && ExchangeFromReset)
        return LateAnswersTaken < MAX_LATE_ANSWERS ? UpRequest::LateAnswer : UpRequest::TooMany;
    // Answers to our last LR can come back as late as the round trip learnt allows.
    const bool inFlight = NowMs() - LastRequestMs < RoundTripBoundMs() + LATE_ANSWER_MARGIN * LINK_REQUEST_INTERVAL_MS;
    if (!soon && !inFlight) return UpRequest::NewExchange;
    // Every answer to our LRs comes before the radio answers what we sent once the link was
    // up. One that comes after traffic was exchanged answers an LR that reached the radio
    // with a link of its own (taken up on an LA of ours from before): it restarts on it, and
    // takes our LA as a new link.
    if (LateAnswersTaken >= MAX_LATE_ANSWERS) return UpRequest::TooMany;
    return AnswersStillDue ? UpRequest::LateAnswer : UpRequest::AnswerRestarts;
}

// The radio's LR in CurrentFrame: true when it carries our parameters; otherwise ours
// come down to any lower value it carries (they never go up).
bool NegotiateLinkParams()
{
    if (CarriesOurParams()) return true;
    const std::uint8_t p = CurrentFrame[2];
    const std::uint8_t q = CurrentFrame[3];
    if (p < LinkParam1) LinkParam1 = p;
    if (q < LinkParam2) LinkParam2 = q;
    return false;
}

void ResetSequence()
{
    // For a watching tool only: what was sent in this numbering and not acknowledged, less
    // the LT kept for the next link.
    int givenUp = static_cast<std::uint8_t>(SendSeq - LastAcked);
    if (TransferHeld && !HeldNumberingRestarted) {
        --givenUp;
        HeldNumberingRestarted = true;
    }
    ReportGivenUp(givenUp);
    SendSeq = 1;
    RecvSeq = 1;
    LinkAckFrame[3] = 1; // the credit granted to the radio
    PeerCredit = 0;
    LastAcked = 1;
    RetryCount = 0;
    ActivityCount = ACTIVITY_PERIODS;
    TransferSendings = 0;
    StaleAcksDue = 0;
    PendingSampleMs = -1;
    std::fill(std::begin(DeliveredKept), std::end(DeliveredKept), false);
}

void ResetLinkParams()
{
    LinkParam1 = INITIAL_PARAM1;
    LinkParam2 = INITIAL_PARAM2;
    AttemptCount = 0;
}

// Since our last LR, less than the LR period the round trip asks for: its answer may still come.
bool RequestAnswerMayStillCome()
{
    const int period = LinkRequestIntervalMs();
    return period > LINK_REQUEST_INTERVAL_MS && NowMs() - LastRequestMs < period - REQUEST_TICK_SLACK_MS;
}

void CountAttempt()
{
    // LINK_WAIT falls back to LINK_RESET (where an LA is no answer) only once the answer to
    // our last LR is overdue.
    if (AttemptCount + 1 == MAX_ATTEMPTS && RequestAnswerMayStillCome()) return;
    ++AttemptCount;
    if (AttemptCount == MAX_ATTEMPTS) {
        AttemptCount = 0;
        LinkState = LINK_RESET;
    }
}

void ResendLastTransfer()
{
    SendFrame(LinkTransferFrame);
    ++TransferSendings;
    TransferLastSentMs = NowMs();
    RestartTimer(TIMER_RETRY, RetryIntervalMs());
}

void Deliver(const std::uint8_t* frame)
{
    std::memcpy(DeliveryBuffer, frame, static_cast<std::size_t>(frame[0]) + 1);
    CurrentFrame[0] = 0;
    DeliverMessage();
}

// The LinkEstablishTimer tick of LINK_RESET and LINK_WAIT: the next LR, unless the answer
// to our last one can still be in flight. The ticks stay 500 ms apart whatever the round
// trip, and every one counts as an LR period (attempts, the exchange's length, the periods
// since our last LR), so the fall-back to LINK_RESET and the late-answer window keep their
// times. True if it ticked.
bool TimedRequestStep()
{
    if (EstablishTimerFired != 1) return false;
    EstablishTimerFired = 0;
    CountAttempt();
    const bool first = ExchangePeriods < 0;
    if (first && ExchangeMeasured) ExchangeStartMs = NowMs();
    ++ExchangePeriods;
    if (!first && RequestAnswerMayStillCome()) {
        if (RequestPeriods < 255) ++RequestPeriods;
        return true;
    }
    CounterOffersAnswered = 0;
    FramesAnswered = 0;
    SendLinkRequest();
    return true;
}

// An LR or LA from the radio during an establishment: the first is the answer to our first LR.
void NoteAnswer()
{
    if (ExchangeMeasured && ExchangePeriods >= 0 && FirstAnswerMs < 0) FirstAnswerMs = NowMs();
}

// Another frame than an LR in LINK_RESET, or an LT in LINK_WAIT, asks for an LR. Before the
// reset's first LR each one is answered (without moving that LR); after it, one per LR
// period, so that frames in flight cannot each begin an exchange of their own.
void AnswerWithLinkRequest()
{
    if (ExchangePeriods < 0) {
        SendLinkRequestFrame();
        return;
    }
    if (FramesAnswered >= MAX_FRAME_ANSWERS) return; // the next timed LR answers it
    // Within the round trip learnt of our last LR, the radio sent this before that LR reached
    // it; the answer to ours is on its way, or the next timed LR goes when it is overdue.
    if (RoundTripKnown && NowMs() - LastRequestMs < RoundTripBoundMs() + RETRY_MARGIN_MS) return;
    ++FramesAnswered;
    SendLinkRequest();
}

void ResetStateStep()
{
    if (TimedRequestStep()) return;
    if (CurrentFrame[0] != 0) {
        CurrentFrame[0] = 0;
        if (CurrentFrame[1] == LINK_MSG_LR || CurrentFrame[1] == LINK_MSG_LA) NoteAnswer();
        if (CurrentFrame[1] == LINK_MSG_LR) {
            NegotiateLinkParams();
            LinkState = LINK_WAIT;
            SendLinkRequest();
        } else {
            AnswerWithLinkRequest();
        }
    }
}

// An LR in LINK_WAIT with other parameters than ours. One that lowered ours is answered at
// once. One that changed nothing is answered only while this period's answers last, and
// without restarting the period, so a radio that never agrees cannot drive an exchange at
// the speed of the line nor hold off the timed attempts that end LINK_WAIT.
void CounterOffer(std::uint8_t param1Before, std::uint8_t param2Before)
{
    if (LinkParam1 != param1Before || LinkParam2 != param2Before) {
        SendLinkRequest();
        return;
    }
    if (CounterOffersAnswered >= MAX_COUNTER_ANSWERS) return; // the next timed LR answers it
    ++CounterOffersAnswered;
    SendLinkRequestFrame();
}

void WaitStateStep()
{
    if (TimedRequestStep()) return;
    if (CurrentFrame[0] == 0) return;
    CurrentFrame[0] = 0;
    switch (CurrentFrame[1]) {
    case LINK_MSG_LR: {
        NoteAnswer();
        const std::uint8_t param1 = LinkParam1;
        const std::uint8_t param2 = LinkParam2;
        if (NegotiateLinkParams()) {
            ResetSequence();
            EnterEstablished();
        } else {
            CounterOffer(param1, param2);
        }
        break;
    }
    case LINK_MSG_LA:
        // Back in LINK_WAIT from an established link, an LA sooner than any answer to our LR
        // was sent before the radio heard it: the radio acknowledging the old link, or taking
        // one of our acknowledgements as a link of its own after it restarted. Our LR is about
        // to restart or answer it; taken as the link, what the radio sends on it would be
        // delivered, and sent again once our LR restarts it.
        if (!ExchangeFromReset && NowMs() - WaitRequestMs < EarliestAnswerMs()) break;
        NoteAnswer();
        ResetSequence();
        PeerCredit = CurrentFrame[3];
        EnterEstablished();
        break;
    case LINK_MSG_LT:
        AnswerWithLinkRequest(); // not delivered before the link is up
        break;
    default:
        break;
    }
}

void SendNextTransfer()
{
    if (TransferHeld) {
        // The LT the last link left unacknowledged, numbered afresh.
        TransferHeld = false;
    } else {
        NetMessage message;
        TakeNextMessage(message);
        const int c = message[0];
        if (c > MAX_LT_MESSAGE) return; // QueueMessage refuses these; an LT count cannot hold one
        LinkTransferFrame[0] = static_cast<std::uint8_t>(c + LT_HEADER);
        LinkTransferFrame[1] = LINK_MSG_LT;
        LinkTransferFrame[3] = 0x01;
        LinkTransferFrame[4] = 0x00;
        std::memcpy(LinkTransferFrame + 5, message + 1, static_cast<std::size_t>(c));
    }
    LinkTransferFrame[2] = SendSeq;
    SendFrame(LinkTransferFrame);
    ++SendSeq;
    --PeerCredit;
    TransferSentMs = TransferLastSentMs = NowMs();
    TransferSendings = 1;
    RestartTimer(TIMER_RETRY, RetryIntervalMs());
    RetryCount = RETRY_START;
}

// Everything sent is acknowledged, the newest LT among it.
void NewestAcknowledged()
{
    AnswersStillDue = false;
    const std::int64_t took = NowMs() - TransferSentMs;
    if (TransferSendings == 1) {
        TakeRoundTripSample(took, true);
    } else if (TransferSendings > 1) {
        // Which sending this answers is not known (Karn): the answers the copies draw tell.
        PendingSampleMs = static_cast<int>(std::min<std::int64_t>(took, MAX_ROUND_TRIP_SAMPLE_MS + 1));
        StaleAcksDue += TransferSendings - 1;
        StaleAcksUntilMs = TransferLastSentMs + std::max<std::int64_t>(took, RoundTripBoundMs()) + RETRY_MARGIN_MS;
    }
    TransferSendings = 0;
}

// An LA acknowledging nothing new: true when it is the answer to an earlier sending.
bool TakeStaleAck()
{
    if (StaleAcksDue == 0) return false;
    if (NowMs() > StaleAcksUntilMs) {
        StaleAcksDue = 0;
        PendingSampleMs = -1;
        return false;
    }
    --StaleAcksDue;
    if (PendingSampleMs >= 0) {
        // A copy was answered after the first answer came: that one answered the first sending.
        TakeRoundTripSample(PendingSampleMs, true);
        PendingSampleMs = -1;
    }
    return true;
}

void ReceiveAck()
{
    const std::uint8_t nr = CurrentFrame[2];
    // Outside the window of LTs sent and not yet acknowledged.
    if (static_cast<std::uint8_t>(nr - LastAcked) > static_cast<std::uint8_t>(SendSeq - LastAcked)) {
        LinkReset();
        return;
    }
    ActivityCount = ACTIVITY_PERIODS;
    PeerCredit = CurrentFrame[3];
    if (nr == SendSeq) {
        if (nr != LastAcked) NewestAcknowledged();
        else TakeStaleAck();
        RetryCount = 0;
        LastAcked = nr;
        if (PeerCredit > 0) {
            // Let the next queued message leave now rather than at the next tick.
            CurrentFrame[0] = 0;
            LinkService();
        }
    } else if (nr == LastAcked) {
        // The answer to an earlier sending, or to one of our LRs, or one that overtook the
        // answer to our last sending, asks for nothing; only one that could answer it does.
        if (TakeStaleAck() || WithinRoundTripOfOurLastRequest() ||
            NowMs() - TransferLastSentMs < EarliestAnswerMs())
            return;
        --RetryCount;
        if (RetryCount == 0)
            LinkReset();
        else
            ResendLastTransfer();
    }
}

NetMessage& KeptTransfer(std::uint8_t ns) { return DeliveredTransfers[ns % KEPT_TRANSFERS]; }

void KeepDelivered(const std::uint8_t* frame)
{
    std::memcpy(KeptTransfer(frame[2]), frame, static_cast<std::size_t>(frame[0]) + 1);
    DeliveredKept[frame[2] % KEPT_TRANSFERS] = true;
}

// An LT behind the next expected. One behind with nothing kept to compare is a repeat, as
// the table has it. Otherwise it is a repeat (acknowledged, not delivered) when it is the
// very frame delivered with that N(S), one of the last few: a radio sends its LTs again
// while our acknowledgements of later ones cross them. One that differs, or lies further
// back, is the radio numbering afresh.
enum class Behind { Repeat, Afresh };
Behind JudgeBehind(std::uint8_t ns)
{
    const std::uint8_t behind = static_cast<std::uint8_t>(RecvSeq - ns);
    const bool kept = DeliveredKept[ns % KEPT_TRANSFERS] && KeptTransfer(ns)[2] == ns;
    if (behind == 1 && !kept) return Behind::Repeat;
    if (behind > KEPT_TRANSFERS || !kept) return Behind::Afresh;
    const NetMessage& k = KeptTransfer(ns);
    return std::memcmp(k, CurrentFrame, static_cast<std::size_t>(k[0]) + 1) == 0 ? Behind::Repeat : Behind::Afresh;
}

void ReceiveTransfer()
{
    const std::uint8_t ns = CurrentFrame[2];
    ActivityCount = ACTIVITY_PERIODS;
    const std::uint8_t ahead = static_cast<std::uint8_t>(ns - RecvSeq);
    if (ahead == 0) {
        ++RecvSeq;
        AnswersStillDue = false;
        KeepDelivered(CurrentFrame);
        SendLinkAck();
        Deliver(CurrentFrame);
    } else if (ahead == 1 || (ahead >= 128 && JudgeBehind(ns) == Behind::Repeat)) {
        SendLinkAck(); // a repeat, or one ahead: acknowledge, deliver nothing
    } else {
        ResetLinkParams();
        BackToWait();
    }
}

void EstablishedStep()
{
    if (RetryCount > 0 && RetryTimerFired == 1) {
        RetryTimerFired = 0;
        --RetryCount;
        if (RetryCount == 0)
            LinkReset();
        else
            ResendLastTransfer();
    } else if ((TransferHeld || !TxQueueEmpty()) && PeerCredit > 0) {
        SendNextTransfer();
    }

    if (ActivityTimerFired == 1) {
        ActivityTimerFired = 0;
        --ActivityCount;
        if (ActivityCount == 0)
            LinkReset();
        else
            SendLinkAck(); // keep-alive
    } else if (CurrentFrame[0] != 0) {
        switch (CurrentFrame[1]) {
        case LINK_MSG_LA:
            ReceiveAck();
            break;
        case LINK_MSG_LR:
            switch (JudgeUpRequest()) {
            case UpRequest::LateAnswer:
                // The radio is, or will be on this LA, established too.
                ++LateAnswersTaken;
                SendLinkAck();
                break;
            case UpRequest::AnswerRestarts:
                // Both number from 1 again; what we had not seen acknowledged goes again.
                ++LateAnswersTaken;
                HoldUnacknowledgedTransfer();
                ResetSequence();
                AnswersStillDue = true;
                SendLinkAck();
                break;
            case UpRequest::TooMany:
                break;
            case UpRequest::NewExchange:
                NegotiateLinkParams();
                BackToWait();
                break;
            }
            break;
        case LINK_MSG_LT:
            ReceiveTransfer();
            break;
        default:
            break;
        }
    }
    CurrentFrame[0] = 0;
}

void DirectStep()
{
    if (ActivityTimerFired == 1) AbortPartialFrame(); // SUP inter-byte time-out
    if (CurrentFrame[0] != 0) Deliver(CurrentFrame);
    if (!TxQueueEmpty()) {
        NetMessage message;
        TakeNextMessage(message);
        SendFrame(message);
    }
}

} // namespace

void LinkService()
{
    if (!PortIsOpen()) return;
    switch (LinkState) {
    case LINK_LOST:
        ShowLinkState("Link Lost");
        LampsOff();
        break;
    case LINK_RESET:
        ShowLinkState("Link Lost - Reset");
        LampsOff();
        ResetStateStep();
        break;
    case LINK_WAIT:
        ShowLinkState("Link Lost - Wait");
        LampsOff();
        WaitStateStep();
        break;
    case LINK_ESTABLISHED:
        if (EstablishTimerFired == 1) {
            if (RequestPeriods < 255) ++RequestPeriods;
            LateAnswersTaken = 0;
        }
        if (RetryCount >= 1 && RetryCount <= 9) {
            ShowLinkState("Retrying ");
            LampsOff();
        } else {
            ShowLinkState("Link Established ");
            SetLamp(LAMP_LINK, 1);
        }
        EstablishedStep();
        break;
    case LINK_DIRECT:
        SetLamp(LAMP_LINK, 1);
        DirectStep();
        break;
    }
}

void LinkReset()
{
    // The LT kept for the next link is given up with the rest: counted in this numbering's
    // unacknowledged if it was sent in it, else on its own (nothing was sent since).
    if (TransferHeld && HeldNumberingRestarted) ReportGivenUp(1);
    TransferHeld = false;
    ResetSequence();
    ResetLinkParams();
    RestartTimer(TIMER_ESTABLISH, 0);
    RestartTimer(TIMER_RETRY, 0);
    RestartTimer(TIMER_ACTIVITY, 0);
    PortReset();
    ClearTxQueue();
    RestartTimer(TIMER_ESTABLISH, LINK_FIRST_REQUEST_MS);
    CounterOffersAnswered = 0;
    FramesAnswered = 0;
    ExchangePeriods = -1; // the first LR, 10 ms after the reset, begins the exchange
    RoundTripPeriods = 0;
    ExchangeMeasured = true;
    ExchangeFromReset = true;
    FirstAnswerMs = -1;
    LinkState = (ProtocolMode == PROTOCOL_MAP27) ? LINK_RESET : LINK_DIRECT;
    DeliveryBuffer[0] = 1;
    DeliveryBuffer[1] = 0xFF;
    DeliverMessage();
}

void JoinEstablishedLink(std::uint8_t ns)
{
    LinkState = LINK_ESTABLISHED;
    RecvSeq = ns;
}

int RoundTripBoundMs()
{
    if (!RoundTripKnown) return 0;
    return std::min(RoundTripMs + 4 * RoundTripDeviationMs, MAX_ROUND_TRIP_BOUND_MS);
}

int RetryIntervalMs()
{
    if (!RoundTripKnown) return RETRY_INTERVAL_MS;
    const int due = RoundTripMs + std::max(4 * RoundTripDeviationMs, RETRY_MARGIN_MS);
    return std::clamp(due, RETRY_INTERVAL_MS, MAX_ROUND_TRIP_BOUND_MS);
}

int LinkRequestIntervalMs()
{
    const int bound = RoundTripBoundMs();
    if (bound <= LINK_REQUEST_INTERVAL_MS) return LINK_REQUEST_INTERVAL_MS;
    const int periods = (bound + RETRY_MARGIN_MS + LINK_REQUEST_INTERVAL_MS - 1) / LINK_REQUEST_INTERVAL_MS;
    return periods * LINK_REQUEST_INTERVAL_MS;
}

// The answer to the reset's first LR, with one LR period to spare: a longer LR period is
// not added, so the verdict on a silent radio comes no later than it did.
int LinkUpExpectedMs() { return LINK_FIRST_REQUEST_MS + LINK_REQUEST_INTERVAL_MS + RoundTripBoundMs(); }

bool TransferKeptForNextLink() { return TransferHeld; }

void ForgetRoundTrip()
{
    RoundTripKnown = false;
    RoundTripFromRequestsOnly = false;
    FastestAnswerMs = -1;
    RoundTripMs = 0;
    RoundTripDeviationMs = 0;
}

void Com_lvl1_ResetState()
{
    LinkState = LINK_LOST;
    AttemptCount = 0;
    RetryCount = 0;
    ActivityCount = 0;
    PeerCredit = 0;
    LastAcked = 0;
    SendSeq = 0;
    RecvSeq = 0;
    LinkParam1 = INITIAL_PARAM1;
    LinkParam2 = INITIAL_PARAM2;
    RequestPeriods = 255;
    CounterOffersAnswered = 0;
    FramesAnswered = 0;
    LateAnswersTaken = 0;
    ExchangePeriods = 0;
    RoundTripPeriods = 0;
    ForgetRoundTrip();
    LastRequestMs = 0;
    ExchangeMeasured = false;
    ExchangeStartMs = 0;
    FirstAnswerMs = -1;
    TransferSentMs = 0;
    TransferLastSentMs = 0;
    TransferSendings = 0;
    StaleAcksDue = 0;
    StaleAcksUntilMs = 0;
    PendingSampleMs = -1;
    AnswersStillDue = false;
    ExchangeFromReset = false;
    WaitRequestMs = 0;
    TransferHeld = false;
    HeldNumberingRestarted = false;
    std::memset(DeliveredTransfers, 0, sizeof DeliveredTransfers);
    std::fill(std::begin(DeliveredKept), std::end(DeliveredKept), false);
    InitLinkFrames();
}
