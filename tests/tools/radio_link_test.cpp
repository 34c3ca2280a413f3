// The radio's side of the MAP27 link on virtual time: establishment and negotiation,
// credit, numbering, retransmission and give-up, keep-alive.
#include "RadioRig.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Numbering Information of the default fleet.
const Bytes NUMBERING = {0xB1, 0x05, 0x0C, 0x35, 0x0C, 0x1E, 0x0C, 0x80, 0x8D, 0x7A, 0x0E, 0x00, 0x05, 0x0D, 0x7A};
const Bytes RADIO_LR = {0x01, 0x0E, 0x01, 0x01};

RadioOptions With(void (*set)(RadioOptions&))
{
    RadioOptions o;
    set(o);
    return o;
}

// LR, the radio's LR, LR again, its LA, then our LA granting credit 1: the link is up.
void Establish(RadioRig& rig)
{
    rig.TerminalSends(TERMINAL_LR);
    rig.TerminalSends(TERMINAL_LR);
    ASSERT_TRUE(rig.radio.LinkEstablished());
    rig.TerminalSends(La(1));
}

TEST(RadioLink, AnswersTheFirstLinkRequestWithItsOwnAndTheSecondWithAnLa)
{
    RadioRig rig;
    rig.TerminalSends(TERMINAL_LR);
    ASSERT_EQ(rig.writes.size(), 1u);
    // The known wire forms of LR 01 0E 01 01 and LA 02 01 01 00.
    EXPECT_EQ(rig.writes[0].bytes, (Bytes{0x16, 0x10, 0x02, 0x01, 0x0E, 0x01, 0x01, 0x10, 0x03, 0x8A, 0x09}));
    EXPECT_FALSE(rig.radio.LinkEstablished());
    rig.TerminalSends(TERMINAL_LR);
    ASSERT_EQ(rig.writes.size(), 2u);
    EXPECT_EQ(rig.writes[1].bytes, (Bytes{0x16, 0x10, 0x02, 0x02, 0x01, 0x01, 0x00, 0x10, 0x03, 0x8F, 0xFB}));
    EXPECT_TRUE(rig.radio.LinkEstablished());
    EXPECT_EQ(rig.Count("note", "link established"), 1u);
    EXPECT_EQ(rig.Count("rx", "LR p1=14 p2=1 | 01 0E 01 01"), 2u);
}

TEST(RadioLink, AnLaToItsOwnRequestAlsoEstablishesAndIsAnswered)
{
    RadioRig rig;
    rig.TerminalSends(TERMINAL_LR);
    rig.TerminalSends(La(1, 2));
    EXPECT_TRUE(rig.radio.LinkEstablished());
    EXPECT_THAT(rig.Frames(), ElementsAre(RADIO_LR, La(1)));
}

TEST(RadioLink, AnLaBeforeAnyRequestIsAnsweredWithARequest)
{
    RadioRig rig;
    rig.TerminalSends(La(1));
    EXPECT_FALSE(rig.radio.LinkEstablished());
    EXPECT_THAT(rig.Frames(), ElementsAre(RADIO_LR));
}

struct Negotiation {
    const char* name;
    int radio1, radio2;
    Bytes terminal;     // the terminal's first LR
    Bytes radioAnswer;  // the LR the radio answers with, and agrees to
};

class RadioNegotiation : public ::testing::TestWithParam<Negotiation> {};

TEST_P(RadioNegotiation, TheParametersOnlyGoDown)
{
    const Negotiation& c = GetParam();
    RadioOptions o;
    o.linkParam1 = c.radio1;
    o.linkParam2 = c.radio2;
    RadioRig rig(o);
    rig.TerminalSends(c.terminal);
    ASSERT_THAT(rig.Frames(), ElementsAre(c.radioAnswer));
    // An offer that is still higher is not agreement: the radio repeats its lower one.
    if (c.terminal != c.radioAnswer) {
        rig.TerminalSends(c.terminal);
        EXPECT_FALSE(rig.radio.LinkEstablished());
        EXPECT_EQ(rig.LastFrame(), c.radioAnswer);
    }
    rig.TerminalSends(c.radioAnswer);
    EXPECT_TRUE(rig.radio.LinkEstablished());
    EXPECT_EQ(rig.LastFrame(), La(1));
}

INSTANTIATE_TEST_SUITE_P(
    Offers, RadioNegotiation,
    ::testing::Values(Negotiation{"Equal", 14, 1, {0x01, 0x0E, 0x01, 0x01}, {0x01, 0x0E, 0x01, 0x01}},
                      Negotiation{"RadioLower", 10, 1, {0x01, 0x0E, 0x01, 0x01}, {0x01, 0x0A, 0x01, 0x01}},
                      Negotiation{"TerminalLower", 14, 3, {0x01, 0x08, 0x02, 0x01}, {0x01, 0x08, 0x02, 0x01}},
                      Negotiation{"EachLowerInOne", 10, 3, {0x01, 0x0C, 0x02, 0x01}, {0x01, 0x0A, 0x02, 0x01}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RadioLink, EveryLaCarriesTheConfiguredCredit)
{
    RadioRig rig(With([](RadioOptions& o) { o.credit = 3; }));
    Establish(rig);
    rig.TerminalSends(Lt(1, {0xB6, 0x01}));
    EXPECT_THAT(rig.Frames(), ElementsAre(RADIO_LR, La(1, 3), La(2, 3)));
}

TEST(RadioLink, SendsNothingWithoutCreditAndOneLtAtATime)
{
    RadioRig rig;
    rig.TerminalSends(TERMINAL_LR);
    rig.TerminalSends(TERMINAL_LR); // established, but the terminal has granted nothing yet
    const std::size_t up = rig.writes.size();
    EXPECT_EQ(rig.Command("status 43 5"), "");
    EXPECT_EQ(rig.Command("status 43 6"), "");
    EXPECT_EQ(rig.writes.size(), up);

    rig.TerminalSends(La(1));
    EXPECT_THAT(rig.Frames(up), ElementsAre(Lt(1, {0x80, 0x05, 0x0C, 0x35, 0x00, 0x05})));
    // The second waits for the first's acknowledgement, not merely for more credit.
    rig.TerminalSends(La(1));
    EXPECT_EQ(rig.writes.size(), up + 1);
    rig.TerminalSends(La(2));
    EXPECT_THAT(rig.Frames(up + 1), ElementsAre(Lt(2, {0x80, 0x05, 0x0C, 0x35, 0x00, 0x06})));
}

TEST(RadioLink, AnswersTheInterrogationsInLtsNumberedFromOne)
{
    RadioRig rig;
    Establish(rig);
    std::size_t from = rig.writes.size();
    rig.TerminalSends(Lt(1, {0xB0, 0x01}));
    EXPECT_THAT(rig.Frames(from), ElementsAre(La(2), Lt(1, NUMBERING)));
    EXPECT_EQ(rig.Count("msg-in", "B0 01"), 1u);
    rig.TerminalSends(La(2));
    from = rig.writes.size();
    rig.TerminalSends(Lt(2, {0xB0, 0x03}));
    EXPECT_THAT(rig.Frames(from), ElementsAre(La(3), Lt(2, {0xB2, 0x04, 0x1F, 0xFF})));
}

TEST(RadioLink, ANewEstablishmentNumbersBothWaysFromOneAgain)
{
    RadioRig rig;
    Establish(rig);
    rig.TerminalSends(Lt(1, {0xB0, 0x01}));
    rig.TerminalSends(La(2));
    rig.TerminalSends(Lt(2, {0xB0, 0x03}));
    rig.TerminalSends(La(3));

    // The terminal starts over; this time it takes the radio's request as final.
    rig.TerminalSends(TERMINAL_LR);
    EXPECT_EQ(rig.Count("note", "link request while established"), 1u);
    rig.TerminalSends(La(1));
    ASSERT_TRUE(rig.radio.LinkEstablished());
    const std::size_t from = rig.writes.size();
    rig.TerminalSends(Lt(1, {0xB0, 0x01}));
    EXPECT_THAT(rig.Frames(from), ElementsAre(La(2), Lt(1, NUMBERING)));
    EXPECT_EQ(rig.Count("msg-in", "B0 01"), 2u);
}

TEST(RadioLink, ARepeatedLtIsAcknowledgedAgainButTakenOnce)
{
    RadioRig rig;
    Establish(rig);
    const std::size_t from = rig.writes.size();
    rig.TerminalSends(Lt(1, {0xB0, 0x05}));
    rig.TerminalSends(Lt(1, {0xB0, 0x05}));
    EXPECT_THAT(rig.Frames(from), ElementsAre(La(2), Lt(1, {0xB4, 0x02}), La(2)));
    EXPECT_EQ(rig.Count("msg-in", "B0 05"), 1u);
    EXPECT_EQ(rig.Count("note", "repeated LT acknowledged again"), 1u);
}

TEST(RadioLink, AnLtOutOfSequenceRestartsTheLink)
{
    RadioRig rig(With([](RadioOptions& o) { o.linkParam1 = 10; }));
    rig.TerminalSends({0x01, 0x0A, 0x01, 0x01});
    rig.TerminalSends({0x01, 0x0A, 0x01, 0x01});
    rig.TerminalSends(La(1));
    rig.TerminalSends(Lt(3, {0xB0, 0x01}));
    EXPECT_FALSE(rig.radio.LinkEstablished());
    EXPECT_EQ(rig.LastFrame(), (Bytes{0x01, 0x0A, 0x01, 0x01}));
    EXPECT_EQ(rig.Count("note", "link reset: out of sequence"), 1u);
    EXPECT_EQ(rig.Count("msg-in", "B0 01"), 0u);
}

TEST(RadioLink, AnLtWhileTheLinkIsDownAsksForANewLink)
{
    RadioRig rig;
    rig.TerminalSends(Lt(1, {0xB0, 0x01}));
    EXPECT_THAT(rig.Frames(), ElementsAre(RADIO_LR));
    EXPECT_EQ(rig.Count("msg-in", ""), 0u);
}

TEST(RadioLink, RetransmitsAtItsPeriodThenGivesTheLinkUpWithItsOwnOffer)
{
    RadioRig rig(With([](RadioOptions& o) {
        o.retryMs = 100;
        o.retries = 2;
    }));
    Establish(rig);
    rig.now = 1000;
    const std::size_t from = rig.writes.size();
    rig.Command("status 43 5");
    rig.Advance(1000);
    const Bytes status = Lt(1, {0x80, 0x05, 0x0C, 0x35, 0x00, 0x05});
    ASSERT_THAT(rig.Frames(from), ElementsAre(status, status, status, RADIO_LR));
    EXPECT_EQ(rig.writes[from].ms, 1000);
    EXPECT_EQ(rig.writes[from + 1].ms, 1100);
    EXPECT_EQ(rig.writes[from + 2].ms, 1200);
    EXPECT_EQ(rig.writes[from + 3].ms, 1300);
    EXPECT_EQ(rig.Count("tx", "LT ns=1 retransmission"), 2u);
    EXPECT_EQ(rig.Count("note", "link reset: LT never acknowledged"), 1u);
    EXPECT_FALSE(rig.radio.LinkEstablished());
}

TEST(RadioLink, AnAcknowledgementStopsTheRetransmissions)
{
    RadioRig rig;
    Establish(rig);
    const std::size_t from = rig.writes.size();
    rig.Command("status 43 5");
    rig.Advance(499);
    rig.TerminalSends(La(2));
    rig.Advance(5000);
    EXPECT_EQ(rig.writes.size(), from + 1);
    EXPECT_TRUE(rig.radio.LinkEstablished());
}

TEST(RadioLink, KeepsTheLinkAliveWithAnLaAfterEachQuietPeriod)
{
    RadioRig rig(With([](RadioOptions& o) { o.keepAliveMs = 150; }));
    rig.now = 100;
    Establish(rig); // the radio's LA at 100
    const std::size_t from = rig.writes.size();
    rig.Advance(460);
    ASSERT_THAT(rig.Frames(from), ElementsAre(La(1), La(1), La(1)));
    EXPECT_EQ(rig.writes[from].ms, 250);
    EXPECT_EQ(rig.writes[from + 1].ms, 400);
    EXPECT_EQ(rig.writes[from + 2].ms, 550);

    // A frame sent restarts the quiet period.
    rig.Command("status 43 2");
    EXPECT_EQ(rig.writes.back().ms, 560);
    rig.TerminalSends(La(2));
    rig.Advance(200);
    EXPECT_EQ(rig.writes.back().ms, 710);
    EXPECT_EQ(rig.LastFrame(), La(1));
}

TEST(RadioLink, KeepAliveZeroSendsNothingWhileItWaits)
{
    RadioRig rig(With([](RadioOptions& o) { o.keepAliveMs = 0; }));
    Establish(rig);
    const std::size_t from = rig.writes.size();
    rig.Advance(60000);
    EXPECT_EQ(rig.writes.size(), from);
    EXPECT_EQ(rig.radio.NextDeadline(), -1);
}

TEST(RadioLink, TheKeepaliveCommandChangesThePeriodAtOnce)
{
    RadioRig rig;
    Establish(rig);
    rig.now = 10;
    EXPECT_EQ(rig.Command("keepalive 50"), "");
    EXPECT_EQ(rig.radio.NextDeadline(), 60);
    EXPECT_EQ(rig.Command("keepalive 0"), "");
    EXPECT_EQ(rig.radio.NextDeadline(), -1);
    EXPECT_EQ(rig.Command("keepalive soon"), "keepalive needs milliseconds (0 = none)");
}

TEST(RadioLink, AFreshPortStartsTheLinkAndItsQueuesFromScratch)
{
    RadioRig rig;
    Establish(rig);
    rig.Command("status 43 5"); // sent, waiting for its acknowledgement
    rig.Command("status 43 6"); // queued behind it
    rig.radio.PortReplaced();
    EXPECT_FALSE(rig.radio.LinkEstablished());
    EXPECT_EQ(rig.radio.NextDeadline(), -1);
    const std::size_t from = rig.writes.size();
    Establish(rig);
    rig.Advance(2000);
    // Neither status outlives the old port: no retransmission, no queued LT.
    EXPECT_THAT(rig.Frames(from), ElementsAre(RADIO_LR, La(1)));
}

// ---- Other radios' habits ----

Bytes Status(std::uint8_t ns, std::uint8_t n) { return Lt(ns, {0x80, 0x05, 0x0C, 0x35, 0x00, n}); }

TEST(RadioLink, TheCreditStylesDecideWhenTheNextLtLeaves)
{
    struct Row {
        CreditStyle style;
        // LTs on the line after each of: the LA granting credit, an LA acknowledging
        // nothing new (credit 1), the same with credit 0.
        std::vector<std::size_t> after;
    };
    const Row rows[] = {
        {CreditStyle::OneAtATime, {1, 1, 1}}, // waits for the acknowledgement
        {CreditStyle::AnyAck, {1, 2, 2}},     // any LA grants its credit afresh
        {CreditStyle::EveryAck, {1, 2, 3}},   // one LT for every LA, whatever its credit
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.style));
        RadioOptions o;
        o.creditStyle = row.style;
        RadioRig r(o);
        r.TerminalSends(TERMINAL_LR);
        r.TerminalSends(TERMINAL_LR);
        for (std::uint8_t n = 5; n <= 8; ++n) r.Command("status 43 " + std::to_string(n));
        const std::size_t from = r.writes.size();
        auto lts = [&] {
            std::size_t k = 0;
            for (const Bytes& f : r.Frames(from)) k += !f.empty() && f[0] == 0x04;
            return k;
        };
        std::vector<std::size_t> got;
        r.TerminalSends(La(1));
        got.push_back(lts());
        r.TerminalSends(La(1));
        got.push_back(lts());
        r.TerminalSends(La(1, 0));
        got.push_back(lts());
        EXPECT_EQ(got, row.after);
        // However many left, they are numbered on from 1 and carry the queue in order.
        for (std::size_t i = 0; i < lts(); ++i) EXPECT_EQ(r.Frames(from)[i], Status(static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(5 + i)));
    }
}

TEST(RadioLink, AtALinkDownItsUnacknowledgedLtsAreDroppedOrSentAgainFirst)
{
    for (bool resend : {false, true}) {
        SCOPED_TRACE(resend);
        RadioOptions o;
        o.creditStyle = CreditStyle::AnyAck;
        o.resendUnacked = resend;
        RadioRig rig(o);
        rig.TerminalSends(TERMINAL_LR);
        rig.TerminalSends(TERMINAL_LR);
        rig.Command("status 43 5");
        rig.Command("status 43 6");
        rig.TerminalSends(La(1)); // credit for one
        rig.TerminalSends(La(1)); // and for one more, the first still unacknowledged
        rig.Command("status 43 7"); // queued behind them
        ASSERT_EQ(rig.Count("tx", "LT ns=2"), 1u);
        rig.TerminalSends(TERMINAL_LR); // the terminal restarts the link
        EXPECT_FALSE(rig.radio.LinkEstablished());
        const std::string fate = resend ? "kept for the next link" : "dropped";
        EXPECT_EQ(rig.Count("note", "unacknowledged LT " + fate + " | 80 05 0C 35 00 05"), 1u);
        EXPECT_EQ(rig.Count("note", "unacknowledged LT " + fate + " | 80 05 0C 35 00 06"), 1u);
        EXPECT_EQ(rig.Count("note", "unacknowledged LT"), 2u);
        const std::size_t from = rig.writes.size();
        for (int i = 0; i < 3; ++i) rig.TerminalSends(La(1)); // up again, and credit twice more
        std::vector<Bytes> lts;
        for (const Bytes& f : rig.Frames(from))
            if (!f.empty() && f[0] == 0x04) lts.push_back(f);
        if (resend)
            EXPECT_THAT(lts, ElementsAre(Status(1, 5), Status(2, 6), Status(3, 7)));
        else
            EXPECT_THAT(lts, ElementsAre(Status(1, 7)));
    }
}

TEST(RadioLink, RestartsItsLinkRightAfterTakingTheConfiguredMessage)
{
    RadioRig rig(With([](RadioOptions& o) { o.restartAfterMessages = 2; }));
    Establish(rig);
    rig.TerminalSends(Lt(1, {0xB6, 0x01}));
    EXPECT_TRUE(rig.radio.LinkEstablished());
    const std::size_t from = rig.writes.size();
    rig.TerminalSends(Lt(2, {0xB6, 0x02}));
    // Taken and acknowledged, then the restart.
    EXPECT_THAT(rig.Frames(from), ElementsAre(La(3), RADIO_LR));
    EXPECT_FALSE(rig.radio.LinkEstablished());
    EXPECT_EQ(rig.Count("msg-in", "B6 02"), 1u);
    // Only once.
    rig.TerminalSends(La(1)); // the terminal takes its LR as final
    ASSERT_TRUE(rig.radio.LinkEstablished());
    rig.TerminalSends(Lt(1, {0xB6, 0x03}));
    rig.TerminalSends(Lt(2, {0xB6, 0x04}));
    EXPECT_TRUE(rig.radio.LinkEstablished());
}

} // namespace
