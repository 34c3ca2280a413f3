#include "link/Com_lvl1.h"

#include "decode/Dat_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl2.h"
#include "link/Com_util.h"
#include "link/MON_Form.h"

#include <algorithm>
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

NetMessage LinkRequestFrame = {4, LINK_MSG_LR, 14, 1, 0x01};
NetMessage LinkAckFrame = {4, LINK_MSG_LA, 0x00, 0x01, 0x00};
NetMessage LinkTransferFrame;

namespace {

constexpr int LAMP_LINK = 0;
constexpr int LAMP_RADIO = 1;
constexpr std::uint8_t INITIAL_PARAM1 = 14;
constexpr std::uint8_t INITIAL_PARAM2 = 1;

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

void EnterEstablished()
{
    SendLinkAck();
    LinkState = LINK_ESTABLISHED;
    // The exchange could not end before the first answer came back: a measure of the round trip.
    RoundTripPeriods = std::max(RoundTripPeriods, ExchangePeriods);
}

// Leaving LINK_ESTABLISHED for LINK_WAIT, with our LR: a new exchange begins.
void BackToWait()
{
    RetryCount = 0;
    SendLinkRequest();
    LinkState = LINK_WAIT;
    ExchangePeriods = 0;
}

bool IsLateAnswer()
{
    const int window = std::min(RoundTripPeriods + LATE_ANSWER_MARGIN, LATE_ANSWER_PERIODS);
    return CarriesOurParams() && RequestPeriods < window;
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
    ReportGivenUp(static_cast<std::uint8_t>(SendSeq - LastAcked)); // for a watching tool only
    SendSeq = 1;
    RecvSeq = 1;
    LinkAckFrame[3] = 1; // the credit granted to the radio
    PeerCredit = 0;
    LastAcked = 1;
    RetryCount = 0;
    ActivityCount = ACTIVITY_PERIODS;
}

void ResetLinkParams()
{
    LinkParam1 = INITIAL_PARAM1;
    LinkParam2 = INITIAL_PARAM2;
    AttemptCount = 0;
}

void CountAttempt()
{
    ++AttemptCount;
    if (AttemptCount == MAX_ATTEMPTS) {
        AttemptCount = 0;
        LinkState = LINK_RESET;
    }
}

void ResendLastTransfer()
{
    SendFrame(LinkTransferFrame);
    RestartTimer(TIMER_RETRY, RETRY_INTERVAL_MS);
}

void Deliver(const std::uint8_t* frame)
{
    std::memcpy(DeliveryBuffer, frame, static_cast<std::size_t>(frame[0]) + 1);
    CurrentFrame[0] = 0;
    DeliverMessage();
}

// The LinkEstablishTimer tick of LINK_RESET and LINK_WAIT: the next LR. True if it ticked.
bool TimedRequestStep()
{
    if (EstablishTimerFired != 1) return false;
    EstablishTimerFired = 0;
    CountAttempt();
    CounterOffersAnswered = 0;
    ++ExchangePeriods;
    SendLinkRequest();
    return true;
}

void ResetStateStep()
{
    if (TimedRequestStep()) return;
    if (CurrentFrame[0] != 0) {
        CurrentFrame[0] = 0;
        if (CurrentFrame[1] == LINK_MSG_LR) {
            NegotiateLinkParams();
            LinkState = LINK_WAIT;
        }
        SendLinkRequest();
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
        ResetSequence();
        PeerCredit = CurrentFrame[3];
        EnterEstablished();
        break;
    case LINK_MSG_LT:
        SendLinkRequest(); // not delivered before the link is up
        break;
    default:
        break;
    }
}

void SendNextTransfer()
{
    NetMessage message;
    TakeNextMessage(message);
    const int c = message[0];
    if (c > MAX_LT_MESSAGE) return; // QueueMessage refuses these; an LT count cannot hold one
    LinkTransferFrame[0] = static_cast<std::uint8_t>(c + LT_HEADER);
    LinkTransferFrame[1] = LINK_MSG_LT;
    LinkTransferFrame[2] = SendSeq;
    LinkTransferFrame[3] = 0x01;
    LinkTransferFrame[4] = 0x00;
    std::memcpy(LinkTransferFrame + 5, message + 1, static_cast<std::size_t>(c));
    SendFrame(LinkTransferFrame);
    ++SendSeq;
    --PeerCredit;
    RestartTimer(TIMER_RETRY, RETRY_INTERVAL_MS);
    RetryCount = RETRY_START;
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
        RetryCount = 0;
        LastAcked = nr;
        if (PeerCredit > 0) {
            // Let the next queued message leave now rather than at the next tick.
            CurrentFrame[0] = 0;
            LinkService();
        }
    } else if (nr == LastAcked) {
        --RetryCount;
        if (RetryCount == 0)
            LinkReset();
        else
            ResendLastTransfer();
    }
}

void ReceiveTransfer()
{
    const std::uint8_t ns = CurrentFrame[2];
    ActivityCount = ACTIVITY_PERIODS;
    if (ns == RecvSeq) {
        ++RecvSeq;
        SendLinkAck();
        Deliver(CurrentFrame);
    } else if (static_cast<std::uint8_t>(ns - RecvSeq) == 1 || static_cast<std::uint8_t>(RecvSeq - ns) == 1) {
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
    } else if (!TxQueueEmpty() && PeerCredit > 0) {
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
            if (IsLateAnswer()) {
                // A late answer to one of our LRs, still in flight when the link came up:
                // the radio is, or will be on this LA, established too.
                SendLinkAck();
                break;
            }
            NegotiateLinkParams();
            BackToWait();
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
        if (EstablishTimerFired == 1 && RequestPeriods < 255) ++RequestPeriods;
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
    ResetSequence();
    ResetLinkParams();
    RestartTimer(TIMER_ESTABLISH, 0);
    RestartTimer(TIMER_RETRY, 0);
    RestartTimer(TIMER_ACTIVITY, 0);
    PortReset();
    ClearTxQueue();
    RestartTimer(TIMER_ESTABLISH, LINK_FIRST_REQUEST_MS);
    CounterOffersAnswered = 0;
    ExchangePeriods = -1; // the first LR, 10 ms after the reset, begins the exchange
    RoundTripPeriods = 0;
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
    ExchangePeriods = 0;
    RoundTripPeriods = 0;
    InitLinkFrames();
}
