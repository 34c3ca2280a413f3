#include "LinkFixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// The radio's side of the MAP27 link, just enough to establish, grant credit one
// LT at a time, acknowledge what it receives and send its own LTs.
class RadioPeer {
public:
    explicit RadioPeer(LoopbackPort& port) : port_(port) {}

    // Answers everything the terminal has written, until it writes nothing more.
    void Pump()
    {
        while (!port_.written.empty())
            for (const Bytes& m : deframer_.Feed(port_.TakeWritten())) Handle(m);
    }

    void SendMessage(const Bytes& message)
    {
        Send(Concat({0x04, sendSeq_++, 0x01, 0x00}, message));
    }

    bool established = false;
    int dropLts = 0; // LTs from the terminal to lose on the line
    std::vector<Bytes> received;
    std::vector<std::uint8_t> acksFromTerminal;

private:
    void Handle(const Bytes& m)
    {
        if (m.empty()) return;
        switch (m[0]) {
        case 0x01: // LR: agree to the terminal's parameters
            established = false;
            Send({0x01, m[1], m[2], 0x01});
            break;
        case 0x02:
            if (!established) {
                established = true;
                sendSeq_ = 1;
                recvSeq_ = 1;
                Send({0x02, 0x01, 0x01, 0x00}); // credit 1
            } else {
                acksFromTerminal.push_back(m[1]);
            }
            break;
        case 0x04:
            if (dropLts > 0) {
                --dropLts;
                return;
            }
            if (m[1] == recvSeq_) {
                received.emplace_back(m.begin() + 4, m.end());
                ++recvSeq_;
            }
            Send({0x02, recvSeq_, 0x01, 0x00});
            break;
        default:
            break;
        }
    }

    void Send(const Bytes& linkMessage) { port_.Deliver(Map27Wire(linkMessage)); }

    LoopbackPort& port_;
    Map27Deframer deframer_;
    std::uint8_t sendSeq_ = 1;
    std::uint8_t recvSeq_ = 1;
};

} // namespace

class LinkWithRadio : public LinkFixture {
protected:
    LinkWithRadio() { DebugMode = 1; }

    void RunFor(std::int64_t ms)
    {
        for (std::int64_t t = 0; t < ms; t += 10) {
            clock.Advance(10);
            radio.Pump();
        }
    }

    RadioPeer radio{port};
};

TEST_F(LinkWithRadio, EstablishesAndExchangesMessagesBothWays)
{
    SettingsRecord.ProtocolSetting = PROTOCOL_MAP27;
    ASSERT_EQ(StartComms(), 1);
    LinkReset();
    RunFor(20);
    ASSERT_EQ(LinkState, LINK_ESTABLISHED);
    ASSERT_TRUE(radio.established);
    RunFor(500);
    EXPECT_EQ(LinkLampOn, 1);
    EXPECT_EQ(views.monitor.linkState, "Link Established ");

    // Terminal to radio: two messages, one LT at a time as the credit allows.
    Queue({0x02, 0xB0, 0x01});
    Queue({0x81, 0x01, 0x02, 0x10, 0x03});
    LinkService();
    radio.Pump();
    EXPECT_THAT(radio.received, ElementsAre(Bytes{0x02, 0xB0, 0x01}, Bytes{0x81, 0x01, 0x02, 0x10, 0x03}));
    EXPECT_TRUE(TxQueueEmpty());
    EXPECT_EQ(RetryCount, 0);

    // Radio to terminal: delivered once each and acknowledged.
    radio.SendMessage({0xEE, 0x10, 0x01});
    radio.SendMessage({0xEE, 0x10, 0x02});
    radio.Pump();
    EXPECT_THAT(radio.acksFromTerminal, ElementsAre(2, 3));
    EXPECT_EQ(RxLinesEqual("EE 10 01 "), 1);
    EXPECT_EQ(RxLinesEqual("EE 10 02 "), 1);

    // The link stays up for minutes while both sides talk now and then.
    for (int minute = 0; minute < 3; ++minute) {
        RunFor(50'000);
        radio.SendMessage({0xEE, static_cast<std::uint8_t>(minute)});
        radio.Pump();
    }
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
    EXPECT_EQ(op.beeps, 1);
}

TEST_F(LinkWithRadio, LostTransferIsRecoveredByRetransmission)
{
    SettingsRecord.ProtocolSetting = PROTOCOL_MAP27;
    ASSERT_EQ(StartComms(), 1);
    LinkReset();
    RunFor(20);
    ASSERT_EQ(LinkState, LINK_ESTABLISHED);
    radio.dropLts = 2;
    Queue({0x02, 0xB0, 0x01});
    LinkService();
    radio.Pump();
    EXPECT_TRUE(radio.received.empty());
    RunFor(590);
    EXPECT_TRUE(radio.received.empty());
    RunFor(20);
    EXPECT_THAT(radio.received, ElementsAre(Bytes{0x02, 0xB0, 0x01}));
    RunFor(5000);
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
    EXPECT_EQ(radio.received.size(), 1u);
}
