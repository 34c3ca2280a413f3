#include "LinkFixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const Bytes LR_OURS = {0x01, 0x0E, 0x01, 0x01};

Bytes LA(std::uint8_t nr, std::uint8_t credit = 1) { return {0x02, nr, credit, 0x00}; }

Bytes LT(std::uint8_t ns, const Bytes& message) { return Concat({0x04, ns, 0x01, 0x00}, message); }

// A sent link message as seen on the wire, with the time it left.
struct Timed {
    std::int64_t at;
    Bytes message;
    bool operator==(const Timed&) const = default;
};

void PrintTo(const Timed& t, std::ostream* os)
{
    *os << t.at << "ms:";
    for (auto b : t.message) *os << ' ' << std::hex << int(b) << std::dec;
}

} // namespace

class LinkLayer : public LinkFixture {
protected:
    LinkLayer() { DebugMode = 1; } // delivered messages show as hex lines in the receive list

    // Runs the clock tick by tick up to ms from now, noting each message sent.
    std::vector<Timed> RunFor(std::int64_t ms)
    {
        std::vector<Timed> out;
        const std::int64_t end = clock.Now() + ms;
        while (clock.FireNext(end - clock.Now()))
            for (Bytes& m : Sent()) out.push_back({clock.Now(), m});
        clock.Advance(end - clock.Now());
        return out;
    }

    static std::vector<Timed> OfType(const std::vector<Timed>& all, std::uint8_t type)
    {
        std::vector<Timed> out;
        for (const Timed& t : all)
            if (!t.message.empty() && t.message[0] == type) out.push_back(t);
        return out;
    }
};

// ---- Establishment ----

TEST_F(LinkLayer, BeforeTheFirstResetAStepOnlyShowsTheLinkLostAndPutsTheLampsOut)
{
    ASSERT_EQ(StartComms(), 1);
    views.monitor.linkState.clear();
    LinkLampOn = RadioLampOn = 1;
    RadioSends(LR_OURS);
    EXPECT_EQ(LinkState, LINK_LOST);
    EXPECT_EQ(views.monitor.linkState, "Link Lost");
    EXPECT_EQ(LinkLampOn, 0);
    EXPECT_EQ(RadioLampOn, 0);
    EXPECT_THAT(views.lamps.changes, ElementsAre(std::pair{0, LAMP_WHITE}, std::pair{1, LAMP_WHITE}));
    EXPECT_TRUE(port.TakeWritten().empty());
}

TEST_F(LinkLayer, ResetBeepsThenSendsLinkRequestsAt10MsAndEvery500Ms)
{
    Start(PROTOCOL_MAP27);
    EXPECT_EQ(op.beeps, 1);
    EXPECT_EQ(LinkState, LINK_RESET);
    const auto sent = RunFor(1600);
    EXPECT_THAT(sent, ElementsAre(Timed{10, LR_OURS}, Timed{510, LR_OURS}, Timed{1010, LR_OURS}, Timed{1510, LR_OURS}));
    EXPECT_EQ(views.monitor.linkState, "Link Lost - Reset");
    EXPECT_EQ(LinkLampOn, 0);
    EXPECT_EQ(RadioLampOn, 0);
    EXPECT_THAT(views.trunkRx.lines, IsEmpty());
}

TEST_F(LinkLayer, InResetLinkRequestsGoOnIndefinitely)
{
    Start(PROTOCOL_MAP27);
    const auto sent = RunFor(30'000);
    EXPECT_EQ(sent.size(), 60u);
    EXPECT_EQ(OfType(sent, 0x01).size(), 60u);
    EXPECT_EQ(LinkState, LINK_RESET);
}

TEST_F(LinkLayer, InResetAnyOtherFrameDrawsALinkRequest)
{
    Start(PROTOCOL_MAP27);
    for (const Bytes& frame : {LA(1), LT(1, {0xEE}), Bytes{0x09, 0x00}}) {
        RadioSends(frame);
        EXPECT_THAT(Sent(), ElementsAre(LR_OURS));
        EXPECT_EQ(LinkState, LINK_RESET);
    }
    EXPECT_THAT(views.trunkRx.lines, IsEmpty());
}

TEST_F(LinkLayer, LowerParameterFromTheRadioIsAdoptedAndEchoed)
{
    Start(PROTOCOL_MAP27);
    RadioSends({0x01, 0x0A, 0x01, 0x01});
    EXPECT_EQ(LinkState, LINK_WAIT);
    EXPECT_EQ(LinkParam1, 10);
    EXPECT_THAT(Sent(), ElementsAre(Bytes{0x01, 0x0A, 0x01, 0x01}));
    RadioSends({0x01, 0x0A, 0x01, 0x01});
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
    EXPECT_THAT(Sent(), ElementsAre(LA(1)));
    EXPECT_EQ(views.monitor.linkState, "Link Lost - Wait"); // shown at the start of that step
}

TEST_F(LinkLayer, HigherParametersFromTheRadioAreNotAdopted)
{
    Start(PROTOCOL_MAP27);
    for (int i = 0; i < 3; ++i) {
        RadioSends({0x01, 0x10, 0x02, 0x01});
        EXPECT_THAT(Sent(), ElementsAre(LR_OURS));
        EXPECT_EQ(LinkState, LINK_WAIT);
    }
    EXPECT_EQ(LinkParam1, 14);
    EXPECT_EQ(LinkParam2, 1);
}

TEST_F(LinkLayer, EachParameterOnlyComesDown)
{
    Start(PROTOCOL_MAP27);
    RadioSends({0x01, 0x10, 0x00, 0x01});
    EXPECT_THAT(Sent(), ElementsAre(Bytes{0x01, 0x0E, 0x00, 0x01}));
    RadioSends({0x01, 0x08, 0x05, 0x01});
    EXPECT_THAT(Sent(), ElementsAre(Bytes{0x01, 0x08, 0x00, 0x01}));
    RadioSends({0x01, 0x08, 0x00, 0x01});
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
}

TEST_F(LinkLayer, LinkAckInWaitEstablishesWithTheRadiosCredit)
{
    Start(PROTOCOL_MAP27);
    RadioSends(LR_OURS);
    Sent();
    RadioSends(LA(7, 3)); // its N(R) is not examined
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
    EXPECT_EQ(PeerCredit, 3);
    EXPECT_EQ(SendSeq, 1);
    EXPECT_EQ(RecvSeq, 1);
    EXPECT_THAT(Sent(), ElementsAre(LA(1)));
}

TEST_F(LinkLayer, LinkTransferInWaitIsNotDeliveredAndDrawsALinkRequest)
{
    Start(PROTOCOL_MAP27);
    RadioSends(LR_OURS);
    Sent();
    RadioSends(LT(1, {0xEE, 0x01}));
    EXPECT_THAT(Sent(), ElementsAre(LR_OURS));
    EXPECT_EQ(LinkState, LINK_WAIT);
    EXPECT_EQ(RxLinesEqual("EE 01 "), 0);
}

TEST_F(LinkLayer, UnknownLinkMessageInWaitDrawsNothing)
{
    Start(PROTOCOL_MAP27);
    RadioSends(LR_OURS);
    ASSERT_EQ(LinkState, LINK_WAIT);
    Sent();
    for (const Bytes& frame : {Bytes{0x09, 0x00}, Bytes{0x00, 0x01, 0x01, 0x01}, Bytes{0x03, 0x01, 0x01, 0x00}}) {
        RadioSends(frame);
        EXPECT_THAT(Sent(), IsEmpty());
        EXPECT_EQ(LinkState, LINK_WAIT);
    }
}

TEST_F(LinkLayer, WaitFallsBackToResetOnTheTwentiethTimedAttempt)
{
    Start(PROTOCOL_MAP27);
    clock.Advance(10); // attempt 1, in LINK_RESET
    RadioSends({0x01, 0x0E, 0x00, 0x01});
    ASSERT_EQ(LinkState, LINK_WAIT);
    Sent();
    // Attempts 2..19 keep waiting; the 20th goes back to LINK_RESET, each with an LR.
    for (int attempt = 2; attempt <= 20; ++attempt) {
        SCOPED_TRACE(attempt);
        clock.Advance(500);
        EXPECT_THAT(Sent(), ElementsAre(Bytes{0x01, 0x0E, 0x00, 0x01}));
        EXPECT_EQ(LinkState, attempt < 20 ? LINK_WAIT : LINK_RESET);
    }
    EXPECT_EQ(AttemptCount, 0);
}

// ---- Established: traffic ----

TEST_F(LinkLayer, EstablishedShowsItselfAndLightsTheLinkLamp)
{
    Establish();
    clock.Advance(500); // a plain step
    EXPECT_EQ(views.monitor.linkState, "Link Established ");
    EXPECT_EQ(LinkLampOn, 1);
    EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(LinkLayer, CreditOneSendsOneTransferAndTheAckReleasesTheNext)
{
    Establish(1);
    Queue({0x02, 0xB0, 0x01});
    Queue({0x81, 0x05});
    LinkService();
    EXPECT_THAT(Sent(), ElementsAre(LT(1, {0x02, 0xB0, 0x01})));
    LinkService();
    EXPECT_THAT(Sent(), IsEmpty());
    RadioSends(LA(2));
    EXPECT_THAT(Sent(), ElementsAre(LT(2, {0x81, 0x05})));
    RadioSends(LA(3));
    EXPECT_THAT(Sent(), IsEmpty());
    EXPECT_EQ(RetryCount, 0);
    EXPECT_EQ(LastAcked, 3);
}

TEST_F(LinkLayer, NoCreditHoldsMessagesUntilAnAckGivesSome)
{
    Establish(0);
    Queue({0x02, 0xB0, 0x01});
    LinkService();
    clock.Advance(2000);
    EXPECT_THAT(Sent(), IsEmpty());
    RadioSends(LA(1, 1)); // N(R) = SendSeq, credit 1
    EXPECT_THAT(Sent(), ElementsAre(LT(1, {0x02, 0xB0, 0x01})));
}

TEST_F(LinkLayer, AckOutsideTheWindowResetsTheLink)
{
    Establish(1);
    Queue({0x11});
    LinkService();
    Sent();
    ASSERT_EQ(SendSeq, 2);
    RadioSends(LA(5));
    EXPECT_EQ(LinkState, LINK_RESET);
    EXPECT_EQ(op.beeps, 2);
}

TEST_F(LinkLayer, AckOfNothingNewResendsTheLastTransfer)
{
    Establish(1);
    Queue({0x11});
    LinkService();
    Sent();
    RadioSends(LA(1));
    EXPECT_THAT(Sent(), ElementsAre(LT(1, {0x11})));
    EXPECT_EQ(RetryCount, 10);
}

TEST_F(LinkLayer, PartialAckLeavesTheRestOutstandingAndRetriesResendTheNewest)
{
    Establish(2);
    Queue({0x11});
    Queue({0x22});
    LinkService();
    LinkService();
    EXPECT_THAT(Sent(), ElementsAre(LT(1, {0x11}), LT(2, {0x22})));
    RadioSends(LA(2, 1));
    EXPECT_THAT(Sent(), IsEmpty());
    EXPECT_EQ(LastAcked, 1);
    EXPECT_EQ(RetryCount, 11);
    clock.Advance(300);
    EXPECT_THAT(Sent(), ElementsAre(LT(2, {0x22})));
    RadioSends(LA(3, 1));
    EXPECT_EQ(RetryCount, 0);
    EXPECT_EQ(LastAcked, 3);
}

TEST_F(LinkLayer, UnacknowledgedTransferIsResentTenTimesThenTheLinkResetsAt3300Ms)
{
    Establish(1);
    const std::int64_t t0 = clock.Now();
    Queue({0x02, 0xB0, 0x01});
    LinkService();
    EXPECT_THAT(Sent(), ElementsAre(LT(1, {0x02, 0xB0, 0x01})));
    const auto sent = RunFor(3300);
    std::vector<Timed> expected;
    for (int i = 1; i <= 10; ++i) expected.push_back({t0 + 300 * i, LT(1, {0x02, 0xB0, 0x01})});
    EXPECT_EQ(OfType(sent, 0x04), expected);
    EXPECT_EQ(LinkState, LINK_RESET);
    EXPECT_EQ(op.beeps, 2);
    EXPECT_TRUE(TxQueueEmpty());
}

TEST_F(LinkLayer, RetriesShowRetryingAndPutTheLampsOut)
{
    Establish(1);
    Queue({0x11});
    LinkService();
    clock.Advance(300); // RetryCount 11 -> 10, resent
    ASSERT_EQ(RetryCount, 10);
    LinkService();
    EXPECT_EQ(views.monitor.linkState, "Link Established ");
    EXPECT_EQ(LinkLampOn, 1);
    clock.Advance(300); // 10 -> 9
    ASSERT_EQ(RetryCount, 9);
    LinkService();
    EXPECT_EQ(views.monitor.linkState, "Retrying ");
    EXPECT_EQ(LinkLampOn, 0);
    EXPECT_EQ(RadioLampOn, 0);
}

TEST_F(LinkLayer, LinkRequestWhileEstablishedGoesBackToWait)
{
    Establish(1);
    Queue({0x11});
    LinkService();
    Sent();
    RadioSends({0x01, 0x0C, 0x01, 0x01});
    EXPECT_EQ(LinkState, LINK_WAIT);
    EXPECT_EQ(RetryCount, 0);
    EXPECT_THAT(Sent(), ElementsAre(Bytes{0x01, 0x0C, 0x01, 0x01}));
}

// ---- Established: late answers to our own LRs ----

// An LR with the agreed parameters soon after our last LR is the radio's answer to one of
// ours still in flight: acknowledged, the link stays up and nothing is renumbered. "Soon"
// is the longest exchange since the reset (a measure of the round trip) plus two LR
// periods, at most ten. Later, or with other parameters, it is the radio restarting: back
// to LINK_WAIT with an LR.
TEST_F(LinkLayer, LinkRequestWithTheAgreedParametersIsALateAnswerOnlySoonAfterOurLastRequest)
{
    struct Row {
        int exchange; // LR periods that passed before the radio first answered
        int periods;  // LR periods since our last LR
        Bytes lr;
        bool lateAnswer;
    };
    const Row rows[] = {
        {0, 0, LR_OURS, true},
        {0, 1, LR_OURS, true},
        {0, 2, LR_OURS, false},
        {3, 4, LR_OURS, true},
        {3, 5, LR_OURS, false},
        {12, LATE_ANSWER_PERIODS - 1, LR_OURS, true},
        {12, LATE_ANSWER_PERIODS, LR_OURS, false},
        {0, 0, {0x01, 0x0C, 0x01, 0x01}, false},
        {0, 0, {0x01, 0x0E, 0x00, 0x01}, false},
        {3, 0, {0x01, 0x10, 0x02, 0x01}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.exchange << " exchange, " << row.periods << " periods, LR "
                                          << int(row.lr[1]) << "," << int(row.lr[2]));
        Start(PROTOCOL_MAP27);
        clock.Advance(10 + LINK_REQUEST_INTERVAL_MS * row.exchange);
        RadioSends(LR_OURS); // LINK_RESET -> LINK_WAIT with our last LR
        RadioSends(LA(1));   // LINK_ESTABLISHED
        ASSERT_EQ(LinkState, LINK_ESTABLISHED);
        Queue({0x11});
        LinkService();
        RadioSends(LA(2));
        RadioSends(LT(1, {0xEE, 0x01}));
        clock.Advance(LINK_REQUEST_INTERVAL_MS * row.periods);
        Sent();
        RadioSends(row.lr);
        if (row.lateAnswer) {
            EXPECT_THAT(Sent(), ElementsAre(LA(2)));
            EXPECT_EQ(LinkState, LINK_ESTABLISHED);
            EXPECT_EQ(SendSeq, 2);
            EXPECT_EQ(RecvSeq, 2);
        } else {
            const Bytes ours = {0x01, std::min<std::uint8_t>(row.lr[1], 0x0E), std::min<std::uint8_t>(row.lr[2], 0x01), 0x01};
            EXPECT_THAT(Sent(), ElementsAre(ours));
            EXPECT_EQ(LinkState, LINK_WAIT);
        }
        ResetCoreState();
    }
}

TEST_F(LinkLayer, LateAnswersAreAcknowledgedEachTimeAndOurNextRequestOpensTheWindowAgain)
{
    Establish();
    for (int i = 0; i < 3; ++i) {
        RadioSends(LR_OURS);
        EXPECT_THAT(Sent(), ElementsAre(LA(1)));
    }
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
    // An LT in flight is left to its retries.
    Queue({0x11});
    LinkService();
    EXPECT_THAT(Sent(), ElementsAre(LT(1, {0x11})));
    RadioSends(LR_OURS);
    EXPECT_THAT(Sent(), ElementsAre(LA(1)));
    EXPECT_EQ(RetryCount, RETRY_START);
    clock.Advance(RETRY_INTERVAL_MS);
    EXPECT_THAT(Sent(), ElementsAre(LT(1, {0x11})));
    RadioSends(LA(2));
    clock.Advance(LINK_REQUEST_INTERVAL_MS * LATE_ANSWER_PERIODS);
    Sent();
    RadioSends(LR_OURS); // the radio restarting
    EXPECT_THAT(Sent(), ElementsAre(LR_OURS));
    EXPECT_EQ(LinkState, LINK_WAIT);
    RadioSends(LR_OURS);
    EXPECT_THAT(Sent(), ElementsAre(LA(1)));
    RadioSends(LR_OURS); // its answer to the LR we just sent
    EXPECT_THAT(Sent(), ElementsAre(LA(1)));
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
}

// ---- Wait: counter-offers that change nothing ----

TEST_F(LinkLayer, CounterOffersThatChangeNothingAreAnsweredTwicePerPeriodWithoutRestartingIt)
{
    Start(PROTOCOL_MAP27);
    clock.Advance(10); // the first timed LR
    Sent();
    const Bytes higher = {0x01, 0x10, 0x02, 0x01};
    std::vector<std::vector<Bytes>> answers;
    for (int i = 0; i < 4; ++i) {
        RadioSends(higher);
        answers.push_back(Sent());
    }
    // The first draws the LR of LINK_RESET, two more are answered, the fourth waits.
    EXPECT_THAT(answers, ElementsAre(ElementsAre(LR_OURS), ElementsAre(LR_OURS), ElementsAre(LR_OURS), IsEmpty()));
    EXPECT_EQ(LinkState, LINK_WAIT);
    // The period that the first answer began still ends on time with the timed LR, which
    // gives two answers again.
    const auto sent = RunFor(500);
    EXPECT_THAT(sent, ElementsAre(Timed{510, LR_OURS}));
    RadioSends(higher);
    RadioSends(higher);
    EXPECT_THAT(Sent(), ElementsAre(LR_OURS, LR_OURS));
    RadioSends(higher);
    EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(LinkLayer, CounterOfferThatLowersOurParametersIsAlwaysAnsweredAndRestartsThePeriod)
{
    Start(PROTOCOL_MAP27);
    clock.Advance(10);
    RadioSends({0x01, 0x10, 0x02, 0x01}); // LINK_RESET -> LINK_WAIT
    RadioSends({0x01, 0x10, 0x02, 0x01});
    RadioSends({0x01, 0x10, 0x02, 0x01}); // the period's answers are used up
    Sent();
    clock.Advance(100);
    RadioSends({0x01, 0x0C, 0x02, 0x01});
    EXPECT_THAT(Sent(), ElementsAre(Bytes{0x01, 0x0C, 0x01, 0x01}));
    const auto sent = RunFor(600);
    EXPECT_THAT(sent, ElementsAre(Timed{610, Bytes{0x01, 0x0C, 0x01, 0x01}}));
}

TEST_F(LinkLayer, TwentiethTimedAttemptEndsWaitWhileCounterOffersKeepArriving)
{
    Start(PROTOCOL_MAP27);
    clock.Advance(10); // attempt 1
    RadioSends({0x01, 0x10, 0x02, 0x01});
    ASSERT_EQ(LinkState, LINK_WAIT);
    Sent();
    int lrs = 0;
    std::int64_t waitEnded = -1;
    for (int step = 0; step < 110 && waitEnded < 0; ++step) { // a counter-offer every 100 ms
        clock.Advance(100);
        if (LinkState == LINK_WAIT) RadioSends({0x01, 0x10, 0x02, 0x01});
        lrs += static_cast<int>(Sent().size());
        if (LinkState == LINK_RESET) waitEnded = clock.Now();
    }
    EXPECT_EQ(waitEnded, 10 + 19 * 500);
    // Nineteen periods, each with two answers and the timed LR that ends it.
    EXPECT_EQ(lrs, 19 * (1 + MAX_COUNTER_ANSWERS));
}

// ---- Established: receiving ----

TEST_F(LinkLayer, InSequenceTransferIsDeliveredOnceAndAcknowledged)
{
    Establish();
    RadioSends(LT(1, {0xEE, 0x01}));
    EXPECT_THAT(Sent(), ElementsAre(LA(2)));
    EXPECT_EQ(RxLinesEqual("EE 01 "), 1);
    EXPECT_EQ(DeliveryBuffer[0], 6);
    EXPECT_EQ(DeliveryBuffer[1], 0x04);

    RadioSends(LT(1, {0xEE, 0x01})); // the repeat
    EXPECT_THAT(Sent(), ElementsAre(LA(2)));
    EXPECT_EQ(RxLinesEqual("EE 01 "), 1);
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
}

TEST_F(LinkLayer, TransferOneAheadIsAcknowledgedButNotDelivered)
{
    Establish();
    RadioSends(LT(2, {0xEE, 0x02}));
    EXPECT_THAT(Sent(), ElementsAre(LA(1)));
    EXPECT_EQ(RxLinesEqual("EE 02 "), 0);
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
}

TEST_F(LinkLayer, TransferFarOutOfSequenceResetsTheParametersAndWaits)
{
    Establish();
    RadioSends({0x01, 0x0A, 0x01, 0x01}); // WAIT with 10
    RadioSends({0x01, 0x0A, 0x01, 0x01}); // ESTABLISHED with 10
    ASSERT_EQ(LinkState, LINK_ESTABLISHED);
    Sent();
    RadioSends(LT(4, {0xEE, 0x03}));
    EXPECT_EQ(LinkState, LINK_WAIT);
    EXPECT_THAT(Sent(), ElementsAre(LR_OURS));
    EXPECT_EQ(LinkParam1, 14);
    EXPECT_EQ(RxLinesEqual("EE 03 "), 0);
}

TEST_F(LinkLayer, UnknownLinkMessageIsIgnoredWhenEstablished)
{
    Establish();
    RadioSends({0x09, 0x01});
    EXPECT_THAT(Sent(), IsEmpty());
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
}

TEST_F(LinkLayer, EmptyFrameIsTreatedAsNoFrame)
{
    Start(PROTOCOL_MAP27);
    RadioSends({});
    EXPECT_THAT(Sent(), IsEmpty());
}

// ---- Keep-alive ----

TEST_F(LinkLayer, SilentRadioGetsFourKeepAlivesAndTheLinkResetsAtTheFifthPeriod)
{
    Establish();
    const std::int64_t t0 = clock.Now();
    const auto sent = RunFor(75'000);
    EXPECT_EQ(OfType(sent, 0x02),
              (std::vector<Timed>{{t0 + 15'000, LA(1)}, {t0 + 30'000, LA(1)}, {t0 + 45'000, LA(1)}, {t0 + 60'000, LA(1)}}));
    EXPECT_EQ(LinkState, LINK_RESET);
    EXPECT_EQ(op.beeps, 2);
}

TEST_F(LinkLayer, TrafficFromTheRadioPostponesTheResetButNotTheKeepAlive)
{
    Establish();
    const std::int64_t t0 = clock.Now();
    RunFor(40'000);
    RadioSends(LA(1, 1)); // ActivityCount back to 5; the 15 s period is not restarted
    const auto sent = RunFor(64'999);
    EXPECT_EQ(OfType(sent, 0x02).front().at, t0 + 45'000);
    EXPECT_EQ(OfType(sent, 0x02).size(), 4u); // 45, 60, 75, 90 s
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
    RunFor(1);
    EXPECT_EQ(LinkState, LINK_RESET); // at 105 s
}

TEST_F(LinkLayer, OwnAckRestartsTheActivityPeriod)
{
    Establish();
    const std::int64_t t0 = clock.Now();
    RunFor(10'000);
    RadioSends(LT(1, {0xEE})); // acknowledged: a new 15 s period starts now
    Sent();
    const auto sent = RunFor(20'000);
    EXPECT_EQ(OfType(sent, 0x02).front().at, t0 + 25'000);
}

// ---- Sequence number wrap ----

TEST_F(LinkLayer, SequenceNumbersWrapFrom255To0WithoutAReset)
{
    Establish(1);
    for (int i = 1; i <= 300; ++i) {
        const auto ns = static_cast<std::uint8_t>(i);
        Queue({static_cast<std::uint8_t>(i)});
        LinkService();
        ASSERT_THAT(Sent(), ElementsAre(LT(ns, {static_cast<std::uint8_t>(i)}))) << i;
        RadioSends(LA(static_cast<std::uint8_t>(i + 1)));
        ASSERT_THAT(Sent(), IsEmpty());
        RadioSends(LT(ns, {0xEE, static_cast<std::uint8_t>(i)}));
        ASSERT_THAT(Sent(), ElementsAre(LA(static_cast<std::uint8_t>(i + 1)))) << i;
        ASSERT_EQ(DeliveryBuffer[2], ns);
        ASSERT_EQ(DeliveryBuffer[6], static_cast<std::uint8_t>(i));
    }
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
    EXPECT_EQ(op.beeps, 1);
}

TEST_F(LinkLayer, AckWindowIsJudgedModulo256)
{
    Establish(2);
    SendSeq = LastAcked = 255;
    Queue({0x01});
    Queue({0x02});
    LinkService();
    LinkService();
    EXPECT_THAT(Sent(), ElementsAre(LT(255, {0x01}), LT(0, {0x02})));
    RadioSends(LA(0)); // one of two acknowledged
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
    RadioSends(LA(1)); // both
    EXPECT_EQ(LastAcked, 1);
    RadioSends(LA(2)); // beyond what was sent
    EXPECT_EQ(LinkState, LINK_RESET);
}

// ---- Direct mode (SUP) ----

class DirectLink : public LinkLayer {
protected:
    DirectLink() { OperatingMode = 1; }
};

TEST_F(DirectLink, ResetEntersDirectModeAndStepsEvery10Ms)
{
    Start(PROTOCOL_SUP);
    EXPECT_EQ(LinkState, LINK_DIRECT);
    EXPECT_EQ(op.beeps, 1);
    clock.Advance(10);
    EXPECT_EQ(LinkLampOn, 1);
    EXPECT_EQ(views.monitor.linkState, "Link Lost");
    EXPECT_EQ(establishTimer.Interval(), 10);
    EXPECT_TRUE(port.TakeWritten().empty());
}

TEST_F(DirectLink, QueuedMessagesLeaveOnePerStepAsTheyAre)
{
    Start(PROTOCOL_SUP);
    Queue({0x41, 0x42});
    Queue({0x00, 0xB5, 0x00, 0x00, 0x00, 0x01, 0x06});
    LinkService();
    EXPECT_EQ(port.TakeWritten(), (Bytes{0x03, 0x41, 0x42, 0x86}));
    clock.Advance(10);
    EXPECT_EQ(port.TakeWritten(), (Bytes{0x08, 0x00, 0xB5, 0x00, 0x00, 0x00, 0x01, 0x06, 0xC4}));
    clock.Advance(100);
    EXPECT_TRUE(port.TakeWritten().empty());
}

TEST_F(DirectLink, ReceivedFramesAreDeliveredWithoutAcknowledgement)
{
    Start(PROTOCOL_SUP);
    port.Deliver({0x03, 0x41, 0x42, 0x86, 0x02, 0x07, 0x09});
    EXPECT_EQ(RxLinesEqual("41 42 "), 1);
    EXPECT_EQ(RxLinesEqual("07 "), 1);
    EXPECT_EQ(DeliveryBuffer[0], 1);
    EXPECT_EQ(DeliveryBuffer[1], 0x07);
    EXPECT_TRUE(port.TakeWritten().empty());
}

TEST_F(DirectLink, FrameInterruptedFor50MsIsDropped)
{
    Start(PROTOCOL_SUP);
    clock.Advance(5);
    port.Deliver({0x03, 0x41});
    clock.Advance(49);
    EXPECT_EQ(RxState, RX_DATA);
    clock.Advance(1);
    EXPECT_EQ(RxState, RX_HUNT);
    EXPECT_EQ(RxWriteIndex, RxFrameStart);
    port.Deliver({0x42, 0x86}); // 0x42 now opens a new frame
    EXPECT_EQ(RxState, RX_DATA);
    EXPECT_EQ(RxLinesEqual("41 42 "), 0);
}

TEST_F(DirectLink, BytesCloserThan50MsApartKeepTheFrame)
{
    Start(PROTOCOL_SUP);
    for (std::uint8_t b : {0x03, 0x41, 0x42, 0x86}) {
        port.Deliver({b});
        clock.Advance(45);
    }
    EXPECT_EQ(RxLinesEqual("41 42 "), 1);
    EXPECT_FALSE(activityTimer.Enabled()); // the frame's end silences the time-out
}

TEST_F(DirectLink, LastByteArriving100MsLateLosesTheFrame)
{
    Start(PROTOCOL_SUP);
    port.Deliver({0x03, 0x41, 0x42});
    clock.Advance(100);
    port.Deliver({0x86});
    EXPECT_EQ(RxLinesEqual("41 42 "), 0);
    EXPECT_EQ(RxState, RX_DATA); // 0x86 (134) is taken as the length byte of a new frame
}

// ---- The round trip learnt ----

// The radio's first answer to our LRs comes answerMs after the first of them, and so does
// its LA for our first LT: the round trip that LT measured replaces the exchange's.
class RoundTrip : public LinkLayer {
protected:
    void LearnFromOneLt(std::int64_t answerMs)
    {
        Start(PROTOCOL_MAP27);
        clock.Advance(LINK_FIRST_REQUEST_MS + answerMs);
        RadioSends(LR_OURS);
        RadioSends(LA(1));
        ASSERT_EQ(LinkState, LINK_ESTABLISHED);
        Queue({0x11});
        LinkService();
        clock.Advance(answerMs);
        RadioSends(LA(2));
        Sent();
    }
    // When the next LT is first sent again, after it left.
    std::int64_t NextRetransmission(std::uint8_t ns)
    {
        Queue({0x22});
        LinkService();
        const std::int64_t sentAt = clock.Now();
        EXPECT_THAT(Sent(), ElementsAre(LT(ns, {0x22})));
        for (const Timed& t : OfType(RunFor(20'000), 0x04)) return t.at - sentAt;
        return -1;
    }
};

TEST_F(RoundTrip, AnLtIsSentAgainOnlyOnceItsAnswerIsOverdueAndNeverSoonerThan300Ms)
{
    struct Row {
        std::int64_t answerMs; // how long each earlier LT waited for its LA
        int lts;               // how many did
        std::int64_t retryMs;  // estimate + 4 deviations, at least the estimate + 100, at least 300
    };
    const Row rows[] = {
        {0, 1, 300},     // a prompt radio: the table's period
        {100, 1, 300},   // 100 + 4 x 50
        {150, 1, 450},   // 150 + 4 x 75
        {1000, 1, 3000}, // 1000 + 4 x 500
        {1000, 4, 1840}, // the deviation falls to 210 with each answer as long as the first
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.lts << " LTs answered after " << row.answerMs << " ms");
        LearnFromOneLt(row.answerMs);
        for (int i = 1; i < row.lts; ++i) {
            Queue({0x33});
            LinkService();
            clock.Advance(row.answerMs);
            RadioSends(LA(static_cast<std::uint8_t>(2 + i)));
            Sent();
        }
        EXPECT_EQ(NextRetransmission(static_cast<std::uint8_t>(1 + row.lts)), row.retryMs);
        ResetCoreState();
    }
}

TEST_F(RoundTrip, ItIsKeptAcrossResetsAndStartAndForgottenWhenSetupChangesThePortOrTheProtocol)
{
    LearnFromOneLt(1000);
    ASSERT_EQ(RetryIntervalMs(), 3000);
    LinkReset(); // as Start does
    EXPECT_TRUE(RoundTripKnown);
    EXPECT_EQ(RetryIntervalMs(), 3000);
    SetupChoices same;
    ApplySetup(same);
    EXPECT_EQ(RetryIntervalMs(), 3000);
    SetupChoices otherProtocol;
    otherProtocol.protocol = 1;
    ApplySetup(otherProtocol);
    EXPECT_FALSE(RoundTripKnown);
    EXPECT_EQ(RetryIntervalMs(), RETRY_INTERVAL_MS);

    ResetCoreState();
    LearnFromOneLt(1000);
    SetupChoices otherPort;
    otherPort.comPortIndex = 1;
    ApplySetup(otherPort);
    EXPECT_FALSE(RoundTripKnown);
}

TEST_F(RoundTrip, AnAckOfNothingNewIsNoRequestToResendWhileTheAnswerCanStillBeOnItsWay)
{
    LearnFromOneLt(1000); // answers are due within 3 s, none sooner than 750 ms
    Queue({0x22});
    LinkService();
    Sent();
    clock.Advance(400);
    RadioSends(LA(2)); // the radio's keep-alive, crossing our LT
    EXPECT_THAT(Sent(), IsEmpty());
    EXPECT_EQ(RetryCount, RETRY_START);
    EXPECT_EQ(views.monitor.linkState, "Link Established ");
    clock.Advance(600);
    RadioSends(LA(3));
    EXPECT_EQ(RetryCount, 0);
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
}

// An LT sent again before its answer came draws a second LA. That one acknowledges nothing
// new when it comes, and is no request to send the next LT again; it also shows that the
// first LA answered the first sending, whose round trip then counts.
TEST_F(RoundTrip, TheAnswerToACopySentTooSoonAsksForNothingAndTeachesTheRoundTrip)
{
    Establish(1); // prompt so far: the retry period is 300 ms
    Queue({0x11});
    LinkService();
    Sent();
    clock.Advance(300);
    EXPECT_THAT(Sent(), ElementsAre(LT(1, {0x11})));
    clock.Advance(100);
    Queue({0x22});
    RadioSends(LA(2)); // the answer to the first sending, 400 ms on
    EXPECT_THAT(Sent(), ElementsAre(LT(2, {0x22})));
    clock.Advance(100);
    RadioSends(LA(2)); // the answer to the copy
    EXPECT_THAT(Sent(), IsEmpty());
    EXPECT_EQ(RetryCount, RETRY_START);
    clock.Advance(100);
    RadioSends(LA(3)); // 200 ms after it left, with a 400 ms round trip learnt
    // 400 ms with 200 deviation, then 200: 375 ms with 200.
    EXPECT_EQ(RetryIntervalMs(), 375 + 4 * 200);
    EXPECT_EQ(NextRetransmission(3), 375 + 4 * 200);
}

TEST_F(RoundTrip, TimedLrsWaitForTheAnswerInFlightAndFramesInFlightDrawNone)
{
    struct Row {
        std::int64_t answerMs;
        std::int64_t periodMs; // between the timed LRs of the next establishment
    };
    const Row rows[] = {
        {100, LINK_REQUEST_INTERVAL_MS}, // answers due within 300 ms: 500 ms as before
        {1000, 3500},                    // due within 1000 + 4 x 500 ms, plus the margin, in whole periods
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answerMs);
        LearnFromOneLt(row.answerMs);
        ASSERT_EQ(LinkRequestIntervalMs(), row.periodMs);
        LinkReset();
        const std::int64_t resetAt = clock.Now();
        RunFor(LINK_FIRST_REQUEST_MS);
        Sent();
        // An LA the radio sent before our LR reached it: the answer to ours is still due.
        clock.Advance(50);
        RadioSends(LA(3));
        EXPECT_THAT(Sent(), IsEmpty());
        std::vector<std::int64_t> at;
        for (const Timed& t : OfType(RunFor(4 * row.periodMs), 0x01)) at.push_back(t.at - resetAt);
        std::vector<std::int64_t> expected;
        for (int i = 1; i <= 3; ++i) expected.push_back(LINK_FIRST_REQUEST_MS + i * row.periodMs);
        EXPECT_THAT(std::vector<std::int64_t>(at.begin(), at.begin() + std::min<std::size_t>(3, at.size())),
                    ::testing::ElementsAreArray(expected));
        ResetCoreState();
    }
}

TEST_F(RoundTrip, DetectionWaitsForAnEstablishmentAsLongAsTheRoundTripLearnt)
{
    struct Row {
        int roundTripMs, deviationMs;
        int tickLimit; // the box comes at the tick after it, 500 ms apart
    };
    const Row rows[] = {
        {0, 0, DETECT_TICK_LIMIT},
        {1500, 200, DETECT_TICK_LIMIT}, // up by 10 + 500 + 2300: within 3.5 s
        {2600, 100, 8},                 // up by 3510: the verdict at 4.5 s
        {4000, 100, 10},                // up by 4910: at 5.5 s
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.roundTripMs);
        RoundTripKnown = row.roundTripMs > 0;
        RoundTripMs = row.roundTripMs;
        RoundTripDeviationMs = row.deviationMs;
        EXPECT_EQ(DetectTickLimit(), row.tickLimit);
    }
}

// ---- LRs while up, against the round trip learnt ----

TEST_F(RoundTrip, AnLrWithTheAgreedParametersIsALateAnswerWhileAnswersCanStillCome)
{
    struct Row {
        std::int64_t afterMs; // since our last LR
        bool answered;        // the radio acknowledged our LT and sent one of its own before the LR
        const char* meaning;
    };
    const Row rows[] = {
        {3000, false, "late"},
        {5399, false, "late"},    // 4000 + 4 x 100 + two LR periods
        {5400, false, "restart"}, // the radio restarting: back to LINK_WAIT
        {3000, true, "afresh"},   // it answers our LR with a link of its own: both number from 1
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.afterMs << " ms, answered " << row.answered);
        Establish(1);
        auto learnt = [] { // as a slow line taught it
            RoundTripKnown = true;
            RoundTripMs = 4000;
            RoundTripDeviationMs = 100;
        };
        learnt();
        Queue({0x11});
        LinkService();
        if (row.answered) {
            RadioSends(LA(2));
            RadioSends(LT(1, {0xEE, 0x01}));
            learnt(); // what that prompt answer measured left aside
        }
        clock.Advance(row.afterMs);
        Sent();
        RadioSends(LR_OURS);
        const std::string meaning(row.meaning);
        if (meaning == "restart") {
            EXPECT_THAT(Sent(), ElementsAre(LR_OURS));
            EXPECT_EQ(LinkState, LINK_WAIT);
        } else if (meaning == "late") {
            EXPECT_THAT(Sent(), ElementsAre(LA(1)));
            EXPECT_EQ(LinkState, LINK_ESTABLISHED);
            EXPECT_EQ(SendSeq, 2); // the LT in flight keeps its number and its retries
            EXPECT_GT(RetryCount, 0);
        } else {
            EXPECT_THAT(Sent(), ElementsAre(LA(1)));
            EXPECT_EQ(LinkState, LINK_ESTABLISHED);
            EXPECT_EQ(SendSeq, 1);
            EXPECT_EQ(RecvSeq, 1);
            RadioSends(LT(1, {0xEE, 0x02})); // the first of its new link, delivered
            EXPECT_EQ(RecvSeq, 2);
            EXPECT_EQ(DeliveryBuffer[6], 0x02);
        }
        ResetCoreState();
    }
}

// A radio that answers every LA with an LR (one that lost its link and waits in reset)
// would otherwise bounce with us at the speed of the line while the window is open.
TEST_F(LinkLayer, LateAnswersAreAcknowledgedAsOftenPerLrPeriodAsWeSendLrsInOne)
{
    Establish();
    std::vector<Bytes> answers;
    for (int i = 0; i < MAX_LATE_ANSWERS + 2; ++i) {
        RadioSends(LR_OURS);
        for (Bytes& b : Sent()) answers.push_back(b);
    }
    EXPECT_EQ(answers, std::vector<Bytes>(MAX_LATE_ANSWERS, LA(1)));
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
    clock.Advance(LINK_REQUEST_INTERVAL_MS); // the next period, still soon after our last LR
    RadioSends(LR_OURS);
    EXPECT_THAT(Sent(), ElementsAre(LA(1)));
}

// ---- Repeats of the radio's LTs ----

TEST_F(LinkLayer, RepeatsBehindTheLastAreAcknowledgedOnlyWhenTheyAreTheFramesDelivered)
{
    struct Row {
        Bytes lt;
        bool repeat; // acknowledged with LA(5); otherwise the radio numbering afresh
    };
    const Row rows[] = {
        {LT(4, {0xEE, 0x04}), true},
        {LT(2, {0xEE, 0x02}), true},  // its repeats crossing our LAs of later ones
        {LT(2, {0xEE, 0x09}), false}, // another message with that number: a new link of the radio's
        {LT(3, {0xEE, 0x03, 0x00}), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.lt));
        DebugMode = 1; // each delivery a line
        Establish();
        for (std::uint8_t n = 1; n <= 4; ++n) RadioSends(LT(n, {0xEE, n}));
        Sent();
        const auto lines = views.trunkRx.lines.size();
        ASSERT_GE(lines, 4u);
        RadioSends(row.lt);
        EXPECT_EQ(views.trunkRx.lines.size(), lines); // never delivered
        if (row.repeat) {
            EXPECT_THAT(Sent(), ElementsAre(LA(5)));
            EXPECT_EQ(LinkState, LINK_ESTABLISHED);
        } else {
            EXPECT_THAT(Sent(), ElementsAre(LR_OURS));
            EXPECT_EQ(LinkState, LINK_WAIT);
        }
        ResetCoreState();
    }
}

// ---- The LT in flight when the link goes back to LINK_WAIT ----

TEST_F(LinkLayer, AnLtUnacknowledgedWhenTheLinkGoesBackToWaitIsSentAgainOnceItIsUp)
{
    Establish(1);
    Queue({0x02, 0xB0, 0x01});
    Queue({0x81, 0x05});
    LinkService();
    EXPECT_THAT(Sent(), ElementsAre(LT(1, {0x02, 0xB0, 0x01})));
    clock.Advance(2 * LINK_REQUEST_INTERVAL_MS); // past the late answers: the radio restarting
    Sent();                                      // with the LT sent again meanwhile
    RadioSends(LR_OURS);
    ASSERT_EQ(LinkState, LINK_WAIT);
    EXPECT_THAT(Sent(), ElementsAre(LR_OURS));
    RadioSends(LA(1));
    ASSERT_EQ(LinkState, LINK_ESTABLISHED);
    LinkService(); // the next step
    EXPECT_THAT(Sent(), ElementsAre(LA(1), LT(1, {0x02, 0xB0, 0x01})));
    RadioSends(LA(2));
    EXPECT_THAT(Sent(), ElementsAre(LT(2, {0x81, 0x05})));
}

// ---- Other frames in LINK_RESET and LINK_WAIT ----

TEST_F(LinkLayer, OtherFramesInResetAndWaitDrawOneLrBetweenTwoTimedLrs)
{
    Start(PROTOCOL_MAP27);
    clock.Advance(10); // the first timed LR
    Sent();
    for (int i = 0; i < 3; ++i) RadioSends(LA(1));
    EXPECT_THAT(Sent(), ElementsAre(LR_OURS));
    EXPECT_EQ(LinkState, LINK_RESET);
    // That LR restarted the period, as the table's LR does; the next timed LR allows one more.
    const auto sent = RunFor(500);
    EXPECT_THAT(sent, ElementsAre(Timed{510, LR_OURS}));
    RadioSends(LT(1, {0xEE}));
    RadioSends(LT(2, {0xEE}));
    EXPECT_THAT(Sent(), ElementsAre(LR_OURS));
    RadioSends({0x01, 0x0E, 0x00, 0x01}); // LINK_WAIT, with our lower offer
    const Bytes lower = {0x01, 0x0E, 0x00, 0x01};
    EXPECT_THAT(Sent(), ElementsAre(lower));
    RadioSends(LT(3, {0xEE})); // the period's answer is spent
    EXPECT_THAT(Sent(), IsEmpty());
    EXPECT_EQ(RunFor(500).size(), 1u); // the timed LR
    for (std::uint8_t n = 1; n <= 3; ++n) RadioSends(LT(n, {0xEE}));
    EXPECT_THAT(Sent(), ElementsAre(lower));
    EXPECT_EQ(LinkState, LINK_WAIT);
    EXPECT_EQ(RxLinesEqual("EE "), 0);
}
