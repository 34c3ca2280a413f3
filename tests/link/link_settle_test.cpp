// The terminal's link layer against the emulator's radio over a simulated serial line, both
// on one virtual clock: slow, jittery, lossy, corrupting and duplicating lines, radios that
// reboot, send several link requests at once or never agree. The link must come up within a
// stated bound, stay up, carry every message once and in order, and fall back to keep-alive
// traffic.
#include "LinkFixture.h"
#include "MemoryLog.h"
#include "Radio.h"

#include <gmock/gmock.h>

#include "trunk/CFG_Form.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>

namespace {

constexpr std::int64_t LR_PERIOD = LINK_REQUEST_INTERVAL_MS;
constexpr std::int64_t FIRST_LR = LINK_FIRST_REQUEST_MS;
constexpr std::int64_t KEEP_ALIVE = ACTIVITY_INTERVAL_MS;
// A clean run of this many events without reaching the end is a livelock.
constexpr int MAX_EVENTS = 200'000;

struct Faults {
    int delayMs = 0;   // one way
    int jitterMs = 0;  // added to the delay, 0..jitterMs; the line keeps its order
    int lossPct = 0;   // whole frames lost
    int corruptPct = 0; // one bit flipped in a frame
    int dupPct = 0;    // a frame arrives twice
};

// Splits the terminal's output into whole MAP27 frames (it writes nothing else).
std::vector<Bytes> WireFrames(const Bytes& wire)
{
    std::vector<Bytes> frames;
    std::size_t i = 0;
    while (i + 3 < wire.size()) {
        std::size_t j = i + 3;
        while (j + 1 < wire.size() && !(wire[j] == DLE && wire[j + 1] == ETX)) j += wire[j] == DLE ? 2 : 1;
        const std::size_t end = std::min(wire.size(), j + 4);
        frames.emplace_back(wire.begin() + static_cast<long>(i), wire.begin() + static_cast<long>(end));
        i = end;
    }
    return frames;
}

// One direction of the line: frames arrive after the delay, in order, perhaps spoiled.
class Channel {
public:
    explicit Channel(unsigned seed) : rng_(seed) {}
    void SetFaults(const Faults& f) { faults_ = f; }

    void Send(Bytes frame, std::int64_t now)
    {
        if (Chance(faults_.lossPct)) return;
        if (Chance(faults_.corruptPct)) frame[Pick(frame.size())] ^= static_cast<std::uint8_t>(1u << Pick(8));
        std::int64_t due = now + faults_.delayMs + (faults_.jitterMs > 0 ? Pick(faults_.jitterMs + 1) : 0);
        due = std::max(due, lastDue_);
        lastDue_ = due;
        const bool twice = Chance(faults_.dupPct);
        queue_.push_back({due, frame});
        if (twice) queue_.push_back({due, frame});
    }
    std::int64_t NextDue() const { return queue_.empty() ? -1 : queue_.front().due; }
    bool TakeDue(std::int64_t now, Bytes& out)
    {
        if (queue_.empty() || queue_.front().due > now) return false;
        out = std::move(queue_.front().bytes);
        queue_.pop_front();
        return true;
    }

private:
    bool Chance(int pct) { return pct > 0 && static_cast<int>(Pick(100)) < pct; }
    std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    struct Pending {
        std::int64_t due;
        Bytes bytes;
    };
    Faults faults_;
    std::mt19937 rng_;
    std::deque<Pending> queue_;
    std::int64_t lastDue_ = 0;
};

struct OutFrame {
    std::int64_t at;
    Bytes message; // link message as the terminal framed it
};

std::string Describe(const Bytes& m)
{
    std::ostringstream os;
    for (std::uint8_t b : m) os << std::hex << (b < 16 ? "0" : "") << int(b) << ' ';
    return os.str();
}

} // namespace

// The pair: the terminal's core link layer on the fixture's loopback port and virtual timers,
// the emulator's Radio on the same clock, a Channel each way. The one owner of time steps to
// the earliest wake-up of either side or the line.
class LinkPair : public LinkFixture {
protected:
    LinkPair() : toRadio_(1), toPc_(2)
    {
        DebugMode = 1; // delivered messages show as hex lines in the receive list
    }
    ~LinkPair() override
    {
        radio_.reset();
    }

    void MakeRadio(const RadioOptions& options, unsigned seed)
    {
        toRadio_ = Channel(seed * 2 + 1);
        toPc_ = Channel(seed * 2 + 2);
        frameLog_ = std::make_unique<FrameLog>(log_.File());
        radio_ = std::make_unique<Radio>(options, *frameLog_, [this](const std::uint8_t* d, std::size_t n) {
            toPc_.Send(Bytes(d, d + n), clock.Now());
        });
    }
    void SetFaults(const Faults& f) { SetFaults(f, f); }
    void SetFaults(const Faults& towardsRadio, const Faults& towardsPc)
    {
        toRadio_.SetFaults(towardsRadio);
        toPc_.SetFaults(towardsPc);
    }

    void StartPair() { Start(PROTOCOL_MAP27); }

    // Runs until the clock reaches end; fails on a livelock.
    void DriveUntil(std::int64_t end)
    {
        int events = 0;
        for (;;) {
            std::int64_t next = std::numeric_limits<std::int64_t>::max();
            for (const VirtualTimer* t : {&establishTimer, &retryTimer, &activityTimer})
                if (t->Armed()) next = std::min(next, t->DueAt());
            for (std::int64_t t : {radio_->NextDeadline(), toRadio_.NextDue(), toPc_.NextDue()})
                if (t >= 0) next = std::min(next, t);
            if (next > end) break;
            ASSERT_LT(++events, MAX_EVENTS) << "livelock at " << clock.Now() << " ms\n" << Recent();
            clock.Advance(std::max<std::int64_t>(0, next - clock.Now()));
            CollectPc();
            const std::int64_t now = clock.Now();
            for (Bytes b; toPc_.TakeDue(now, b);) {
                for (Bytes& m : radioDeframer_.Feed(b)) trace_.push_back({{now, std::move(m)}, " ms PC< "});
                port.Deliver(b);
                CollectPc();
            }
            for (Bytes b; toRadio_.TakeDue(now, b);) radio_->OnBytes(b.data(), b.size(), now);
            radio_->Tick(now);
            CollectPc();
        }
        clock.Advance(end - clock.Now());
        CollectPc();
    }

    void PcQueues(std::uint8_t n)
    {
        Queue({0xB6, n}); // taken silently by the radio
        LinkService();
        CollectPc();
    }
    void RadioQueues(std::uint8_t n)
    {
        char line[32];
        std::snprintf(line, sizeof line, "send EE %02X", n);
        ASSERT_EQ(radio_->Command(line, clock.Now()), "");
    }

    // Messages EE nn delivered to the terminal, in order.
    std::vector<int> PcGot() const
    {
        std::vector<int> got;
        for (const std::string& l : views.trunkRx.lines)
            if (l.size() == 6 && l.rfind("EE ", 0) == 0) got.push_back(std::stoi(l.substr(3, 2), nullptr, 16));
        return got;
    }
    // Messages B6 nn taken by the radio, in order.
    std::vector<int> RadioGot()
    {
        std::vector<int> got;
        std::istringstream in(log_.Text());
        for (std::string l; std::getline(in, l);) {
            const auto at = l.find(" msg-in B6 ");
            if (at != std::string::npos) got.push_back(std::stoi(l.substr(at + 11, 2), nullptr, 16));
        }
        return got;
    }

    // The radio's log lines with this tag whose text starts with prefix: the rest of each, in order.
    std::vector<std::string> RadioLog(const std::string& tag, const std::string& prefix = {})
    {
        std::vector<std::string> out;
        std::istringstream in(log_.Text());
        const std::string key = " " + tag + " " + prefix;
        for (std::string l; std::getline(in, l);) {
            const auto at = l.find(key);
            if (at != std::string::npos && l.find(' ') == at) out.push_back(l.substr(at + key.size()));
        }
        return out;
    }
    // The hex lines of the messages delivered to the terminal ("EE 01"), in order.
    std::vector<std::string> PcHexLines() const
    {
        std::vector<std::string> out;
        for (const std::string& l : views.trunkRx.lines) {
            bool hex = !l.empty() && l.size() % 3 == 0;
            for (std::size_t i = 0; hex && i < l.size(); i += 3)
                hex = std::isxdigit(static_cast<unsigned char>(l[i])) && std::isxdigit(static_cast<unsigned char>(l[i + 1])) &&
                      !std::islower(static_cast<unsigned char>(l[i])) && !std::islower(static_cast<unsigned char>(l[i + 1])) &&
                      l[i + 2] == ' ';
            if (hex) out.push_back(l.substr(0, l.size() - 1));
        }
        return out;
    }
    // From the first LT either way on, in the radio's log: how often its own link came up,
    // and how often it went down (the restart it was told to make, an LR while up, or giving
    // the link up).
    struct RadioLinkChanges {
        int linkUps = 0;
        int restarts = 0;
    };
    RadioLinkChanges RadioLinkChangesAfterFirstTraffic()
    {
        RadioLinkChanges changes;
        bool traffic = false;
        std::istringstream in(log_.Text());
        for (std::string l; std::getline(in, l);) {
            const auto tagAt = l.find(' ');
            if (tagAt == std::string::npos) continue;
            const auto textAt = l.find(' ', tagAt + 1);
            if (textAt == std::string::npos) continue;
            const std::string tag = l.substr(tagAt + 1, textAt - tagAt - 1);
            const std::string text = l.substr(textAt + 1);
            if ((tag == "tx" || tag == "rx") && text.rfind("LT ", 0) == 0) traffic = true;
            if (!traffic || tag != "note") continue;
            if (text == "link established") ++changes.linkUps;
            for (const char* down : {"link restarted", "link request while established", "link reset:"})
                if (text.rfind(down, 0) == 0) ++changes.restarts;
        }
        return changes;
    }
    int PcEstablishments() const
    {
        return static_cast<int>(std::count_if(states_.begin(), states_.end(), [](auto s) { return s.second == LINK_ESTABLISHED; }));
    }
    // Frames the terminal sent in [from, to).
    std::vector<OutFrame> SentBetween(std::int64_t from, std::int64_t to) const
    {
        std::vector<OutFrame> out;
        for (const OutFrame& s : sent_)
            if (s.at >= from && s.at < to) out.push_back(s);
        return out;
    }
    static int CountType(const std::vector<OutFrame>& s, std::uint8_t type)
    {
        return static_cast<int>(std::count_if(s.begin(), s.end(), [type](const OutFrame& x) { return x.message[0] == type; }));
    }

    // Three keep-alive periods from quietFrom: the PC sends LAs only, one a period at the
    // most, and the link state does not move.
    void ExpectOnlyKeepAlivesFrom(std::int64_t quietFrom)
    {
        const std::size_t statesBefore = states_.size();
        const std::int64_t end = quietFrom + 3 * KEEP_ALIVE;
        DriveUntil(end);
        const auto quiet = SentBetween(quietFrom, end);
        EXPECT_EQ(CountType(quiet, 0x02), static_cast<int>(quiet.size())) << Recent();
        EXPECT_LE(quiet.size(), 4u) << Recent();
        EXPECT_EQ(states_.size(), statesBefore) << Recent();
    }

    // The last frames both ways (all of them with KV_SETTLE_ALL set) and the link states.
    std::string Recent() const
    {
        std::ostringstream os;
        const std::size_t keep = std::getenv("KV_SETTLE_ALL") ? trace_.size() : 40;
        for (std::size_t i = trace_.size() > keep ? trace_.size() - keep : 0; i < trace_.size(); ++i)
            os << trace_[i].first.at << trace_[i].second << Describe(trace_[i].first.message) << '\n';
        os << "states:";
        for (auto [at, s] : states_) os << ' ' << at << ':' << s;
        if (std::getenv("KV_SETTLE_RADIO_LOG")) os << "\nradio log:\n" << log_.Text();
        return os.str();
    }

    // Times at which the terminal's link state changed, with the new state.
    std::vector<std::pair<std::int64_t, int>> states_;
    // A step found the link retrying (the lamps off) at this time, or -1.
    std::int64_t retryingAt_ = -1;
    std::unique_ptr<Radio> radio_;

private:
    void CollectPc()
    {
        const Bytes wire = port.TakeWritten();
        if (!wire.empty()) {
            for (Bytes& m : deframer.Feed(wire)) {
                trace_.push_back({{clock.Now(), m}, " ms PC> "});
                sent_.push_back({clock.Now(), std::move(m)});
            }
            for (Bytes& f : WireFrames(wire)) toRadio_.Send(std::move(f), clock.Now());
        }
        if (states_.empty() || states_.back().second != LinkState) states_.emplace_back(clock.Now(), LinkState);
        if (retryingAt_ < 0 && LinkState == LINK_ESTABLISHED && RetryCount >= 1 && RetryCount <= 9) retryingAt_ = clock.Now();
    }

    Channel toRadio_, toPc_;
    MemoryLog log_;
    std::unique_ptr<FrameLog> frameLog_;
    std::vector<OutFrame> sent_;
    std::vector<std::pair<OutFrame, const char*>> trace_; // both ways, in the order of events
    Map27Deframer radioDeframer_;
};

namespace {

enum class Disturbance { None, RebootAnnounced, RebootSilent, TwoRequests, ThreeRequests };

struct Case {
    std::string name;
    LinkStyle style;
    Faults line;
    Disturbance disturbance = Disturbance::None;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Bounds, from the constants and the line:
//  - up: the first LR leaves at 10 ms; its answer is back one round trip later; the
//    exchange then needs at most two LR periods and one more round trip for the answers
//    crossing it, so the link is up by 10 + 2 LR periods + 2 round trips.
//  - settled: once up, the answers to the LRs still in flight are back within one round
//    trip; each queued message needs one round trip (credit 1) plus, on a slow line, the
//    stale acknowledgements of its retransmissions, one more; after that and two LR
//    periods the terminal sends keep-alives only.
std::int64_t RoundTrip(const Faults& f) { return 2 * (f.delayMs + f.jitterMs); }
std::int64_t UpBound(const Faults& f) { return FIRST_LR + 2 * LR_PERIOD + 2 * RoundTrip(f); }
constexpr int MESSAGES = 3;
std::int64_t SettleBound(const Faults& f) { return (3 + 2 * MESSAGES) * RoundTrip(f) + 2 * LR_PERIOD; }

// An LT unacknowledged for 3.3 s resets the link (ten retransmissions 300 ms apart), so the
// terminal's own messages cross only a line whose round trip is shorter. Beyond about
// 1.5 s, each retransmission of one LT draws a stale LA that acknowledges nothing new and
// costs the next LT a retry of its own, so only one message at a time gets through.
int PcMessages(const Faults& f)
{
    const std::int64_t rt = RoundTrip(f);
    return rt < 1500 ? MESSAGES : rt < RETRY_START * RETRY_INTERVAL_MS ? 1 : 0;
}
std::vector<int> Numbers(int from, int count)
{
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(from + i);
    return v;
}

class LinkSettle : public LinkPair, public ::testing::WithParamInterface<Case> {};

} // namespace

TEST_P(LinkSettle, ComesUpStaysUpCarriesEveryMessageOnceAndFallsBackToKeepAlive)
{
    const Case& c = GetParam();
    RadioOptions options;
    options.linkStyle = c.style;
    MakeRadio(options, 7);
    SetFaults(c.line);
    StartPair();
    const int pcMessages = PcMessages(c.line);
    for (std::uint8_t n = 1; n <= MESSAGES; ++n) {
        if (n <= pcMessages) PcQueues(n);
        RadioQueues(n);
    }

    const std::int64_t upBound = UpBound(c.line);
    DriveUntil(upBound);
    ASSERT_EQ(LinkState, LINK_ESTABLISHED) << "not up within " << upBound << " ms\n" << Recent();
    const std::int64_t upAt = states_.back().first;

    const std::int64_t settled = upAt + SettleBound(c.line);
    DriveUntil(settled);
    EXPECT_EQ(PcGot(), Numbers(1, MESSAGES)) << Recent();
    EXPECT_EQ(RadioGot(), Numbers(1, pcMessages)) << Recent();

    std::int64_t quietFrom = settled;
    if (c.disturbance != Disturbance::None) {
        switch (c.disturbance) {
        case Disturbance::RebootAnnounced:
            radio_->PortReplaced();
            radio_->RestartLink(1);
            break;
        case Disturbance::RebootSilent:
            radio_->PortReplaced();
            break;
        case Disturbance::TwoRequests:
            radio_->RestartLink(2);
            break;
        case Disturbance::ThreeRequests:
            radio_->RestartLink(3);
            break;
        case Disturbance::None:
            break;
        }
        // A silent reboot is found by the next keep-alive at the latest.
        const std::int64_t found = c.disturbance == Disturbance::RebootSilent ? KEEP_ALIVE : 0;
        const std::int64_t back = settled + found + UpBound(c.line);
        DriveUntil(back);
        ASSERT_EQ(LinkState, LINK_ESTABLISHED) << "not back up by " << back << " ms\n" << Recent();
        ASSERT_TRUE(radio_->LinkEstablished());
        for (std::uint8_t n = 1; n <= MESSAGES; ++n) {
            if (n <= pcMessages) PcQueues(static_cast<std::uint8_t>(MESSAGES + n));
            RadioQueues(static_cast<std::uint8_t>(MESSAGES + n));
        }
        quietFrom = back + SettleBound(c.line);
        DriveUntil(quietFrom);
        std::vector<int> pcSent = Numbers(1, pcMessages);
        for (int n : Numbers(MESSAGES + 1, pcMessages)) pcSent.push_back(n);
        EXPECT_EQ(PcGot(), Numbers(1, 2 * MESSAGES)) << Recent();
        EXPECT_EQ(RadioGot(), pcSent) << Recent();
    }
    ExpectOnlyKeepAlivesFrom(quietFrom);
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
    EXPECT_TRUE(radio_->LinkEstablished());
    if (c.disturbance == Disturbance::None) {
        // Up once, never down again.
        EXPECT_EQ(std::count_if(states_.begin(), states_.end(), [](auto s) { return s.second == LINK_ESTABLISHED; }), 1)
            << Recent();
    }
}

namespace {

constexpr LinkStyle TABLE = LinkStyle::Table;
constexpr LinkStyle ANSWER = LinkStyle::AnswerEveryRequest;

std::vector<Case> SettleCases()
{
    std::vector<Case> cases;
    auto add = [&](const std::string& name, LinkStyle style, Faults f, Disturbance d = Disturbance::None) {
        cases.push_back({(style == TABLE ? "Table_" : "AnswerAll_") + name, style, f, d});
    };
    for (LinkStyle s : {TABLE, ANSWER}) {
        for (int d : {0, 50, 250, 499, 501, 600, 1000, 2000}) add("Delay" + std::to_string(d), s, {d});
        add("Delay600Jitter100", s, {600, 100});
        add("RebootAnnounced", s, {}, Disturbance::RebootAnnounced);
        add("RebootSilent", s, {}, Disturbance::RebootSilent);
        add("RebootAnnouncedDelay600", s, {600}, Disturbance::RebootAnnounced);
        add("TwoRequests", s, {}, Disturbance::TwoRequests);
        add("ThreeRequests", s, {}, Disturbance::ThreeRequests);
        add("TwoRequestsDelay600", s, {600}, Disturbance::TwoRequests);
        add("ThreeRequestsDelay1000", s, {1000}, Disturbance::ThreeRequests);
    }
    return cases;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Lines, LinkSettle, ::testing::ValuesIn(SettleCases()), CaseName);

// ---- A radio that never agrees ----

namespace {

struct Stubborn {
    std::string name;
    LinkStyle style;
    int delayMs;
};
void PrintTo(const Stubborn& c, std::ostream* os) { *os << c.name; }

class NeverAgreeing : public LinkPair, public ::testing::WithParamInterface<Stubborn> {};

} // namespace

// Higher parameters, never lowered: the terminal keeps its own, answers at most
// MAX_COUNTER_ANSWERS counter-offers per LR period beside its timed LR, and the
// twentieth timed attempt ends each LINK_WAIT spell.
TEST_P(NeverAgreeing, LinkRequestsStayAtTheTimedCadenceAndTheAttemptLimitEndsEachWait)
{
    RadioOptions options;
    options.linkStyle = GetParam().style;
    options.linkParam1 = 16;
    options.linkParam2 = 2;
    options.negotiate = false;
    MakeRadio(options, 3);
    SetFaults({GetParam().delayMs});
    StartPair();
    constexpr std::int64_t RUN = 60'000;
    DriveUntil(RUN);

    const auto sent = SentBetween(0, RUN);
    EXPECT_EQ(CountType(sent, 0x01), static_cast<int>(sent.size())); // nothing but LRs
    for (const OutFrame& f : sent) ASSERT_EQ(f.message, (Bytes{0x01, 0x0E, 0x01, 0x01}));
    // Per LR period: the timed LR, the answers allowed, and the one a return to LINK_RESET draws.
    constexpr int PER_PERIOD = 1 + MAX_COUNTER_ANSWERS + 1;
    for (const OutFrame& f : sent)
        ASSERT_LE(SentBetween(f.at, f.at + LR_PERIOD).size(), static_cast<std::size_t>(PER_PERIOD)) << f.at << " ms\n" << Recent();
    EXPECT_LE(sent.size(), static_cast<std::size_t>((1 + MAX_COUNTER_ANSWERS) * (RUN / LR_PERIOD) + RUN / (MAX_ATTEMPTS * LR_PERIOD) + 1));

    int waits = 0;
    for (std::size_t i = 0; i + 1 < states_.size(); ++i) {
        EXPECT_NE(states_[i].second, LINK_ESTABLISHED);
        if (states_[i].second != LINK_WAIT) continue;
        ++waits;
        EXPECT_EQ(states_[i + 1].second, LINK_RESET);
        EXPECT_LE(states_[i + 1].first - states_[i].first, MAX_ATTEMPTS * LR_PERIOD) << Recent();
    }
    EXPECT_GE(waits, static_cast<int>(RUN / (MAX_ATTEMPTS * LR_PERIOD + GetParam().delayMs * 2 + LR_PERIOD)) - 1);
    EXPECT_FALSE(radio_->LinkEstablished());
}

INSTANTIATE_TEST_SUITE_P(Radios, NeverAgreeing,
                         ::testing::Values(Stubborn{"Table_Delay0", LinkStyle::Table, 0},
                                           Stubborn{"Table_Delay50", LinkStyle::Table, 50},
                                           Stubborn{"Table_Delay600", LinkStyle::Table, 600},
                                           Stubborn{"AnswerAll_Delay0", LinkStyle::AnswerEveryRequest, 0},
                                           Stubborn{"AnswerAll_Delay50", LinkStyle::AnswerEveryRequest, 50},
                                           Stubborn{"AnswerAll_Delay600", LinkStyle::AnswerEveryRequest, 600}),
                         [](const auto& info) { return info.param.name; });

// ---- Lossy lines ----

namespace {

struct Lossy {
    std::string name;
    LinkStyle style;
    Faults line;
    unsigned seed;
};
void PrintTo(const Lossy& c, std::ostream* os) { *os << c.name; }

class LossyLine : public LinkPair, public ::testing::WithParamInterface<Lossy> {};

// Strictly increasing: in order and never twice.
bool InOrderOnce(const std::vector<int>& v)
{
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] <= v[i - 1]) return false;
    return true;
}

} // namespace

// While the line spoils frames, what arrives arrives once and in order; once it is clean
// again, the link is up within the stated bound (a keep-alive period to notice, then the
// clean establishment), carries every message once and falls back to keep-alive traffic.
TEST_P(LossyLine, WhatArrivesArrivesOnceAndInOrderAndTheLinkSettlesOnceTheLineIsClean)
{
    const Lossy& c = GetParam();
    RadioOptions options;
    options.linkStyle = c.style;
    MakeRadio(options, c.seed);
    SetFaults(c.line);
    StartPair();
    std::uint8_t n = 0;
    for (std::int64_t t = 2'000; t <= 60'000; t += 2'000) {
        DriveUntil(t);
        ++n;
        PcQueues(n);
        RadioQueues(n);
    }
    DriveUntil(70'000);
    EXPECT_TRUE(InOrderOnce(PcGot())) << ::testing::PrintToString(PcGot());
    EXPECT_TRUE(InOrderOnce(RadioGot())) << ::testing::PrintToString(RadioGot());
    EXPECT_GE(PcGot().size(), 10u); // most get through
    EXPECT_GE(RadioGot().size(), 10u);

    Faults clean;
    clean.delayMs = c.line.delayMs;
    SetFaults(clean);
    const std::int64_t cleanAt = clock.Now() + RoundTrip(c.line); // spoiled frames still on the line
    // Spoiled frames may have left either side thinking the link is up while the other
    // does not: the next keep-alive (or the radio's) finds out.
    const std::int64_t back = cleanAt + KEEP_ALIVE + UpBound(clean);
    DriveUntil(back);
    ASSERT_EQ(LinkState, LINK_ESTABLISHED) << Recent();
    ASSERT_TRUE(radio_->LinkEstablished()) << Recent();
    const std::size_t pcBefore = PcGot().size(), radioBefore = RadioGot().size();
    for (std::uint8_t k = 0; k < MESSAGES; ++k) {
        PcQueues(static_cast<std::uint8_t>(100 + k));
        RadioQueues(static_cast<std::uint8_t>(100 + k));
    }
    const std::int64_t quietFrom = back + SettleBound(clean);
    DriveUntil(quietFrom);
    const std::vector<int> pc = PcGot(), radio = RadioGot();
    EXPECT_EQ(std::vector<int>(pc.begin() + static_cast<long>(pcBefore), pc.end()), Numbers(100, MESSAGES)) << Recent();
    EXPECT_EQ(std::vector<int>(radio.begin() + static_cast<long>(radioBefore), radio.end()), Numbers(100, MESSAGES))
        << Recent();
    ExpectOnlyKeepAlivesFrom(quietFrom);
}

namespace {

std::vector<Lossy> LossyCases()
{
    std::vector<Lossy> cases;
    const std::pair<const char*, Faults> lines[] = {
        {"Loss10", {20, 10, 10, 0, 0}},
        {"Corrupt10", {20, 10, 0, 10, 0}},
        {"Duplicate10", {20, 10, 0, 0, 10}},
        {"AllFaults5", {20, 10, 5, 5, 5}},
        {"AllFaults5Delay600", {600, 50, 5, 5, 5}},
    };
    for (LinkStyle s : {LinkStyle::Table, LinkStyle::AnswerEveryRequest})
        for (const auto& [name, f] : lines)
            for (unsigned seed : {11u, 12u, 13u})
                cases.push_back({std::string(s == LinkStyle::Table ? "Table_" : "AnswerAll_") + name + "_Seed" +
                                     std::to_string(seed),
                                 s, f, seed});
    return cases;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Lines, LossyLine, ::testing::ValuesIn(LossyCases()), [](const auto& info) { return info.param.name; });

// ---- Traffic both ways, with radios of other habits ----

namespace {

struct Traffic {
    std::string name;
    LinkStyle style;
    CreditStyle credit;
    Faults line;
    bool restart = false;       // the radio restarts its link while traffic flows
    bool resendUnacked = false; // and sends its unacknowledged LTs again afterwards
    bool startAgain = false;    // the operator presses Start while traffic flows
    bool fromRadioOnly = false; // the delay only on what the radio sends, as kvradio --delay
};
void PrintTo(const Traffic& c, std::ostream* os) { *os << c.name; }

class LinkTraffic : public LinkPair, public ::testing::WithParamInterface<Traffic> {};

constexpr int SENDS = 5;
constexpr int RADIO_MESSAGES = 5;
constexpr std::int64_t RADIO_SPACING = 1500; // the radio's own messages, from Start on
constexpr std::int64_t OPERATOR_STEP = 20;   // how quickly the operator sees a lamp change
constexpr std::int64_t SEND_SPACING = 250;   // the operator's SENDs
// With a restart, the SENDs are a second apart and the radio restarts right after taking
// the third SDM, so that the restart falls after the answers to the establishment.
constexpr std::int64_t SEND_SPACING_RESTART = 1000;
constexpr int RESTART_AFTER = 4; // Initialise and three SDMs
constexpr int START_AFTER_SENDS = 3;
constexpr int RADIO_RETRIES = 20;

// Bounds, with rt the longest round trip the line gives (twice delay plus jitter):
//  - up: the first LR leaves at 10 ms. A radio answering within an LR period brings the link
//    up after two round trips (its LR, our LR, its answer); a slower one answers our second
//    LR (10 + LR period) within a round trip of it, whatever it did with the first. So the
//    link is up by 10 ms + one LR period + 2 rt.
//  - delivered: with credit 1 each LT waits for its LA, one round trip; at the worst the
//    messages of both sides take turns, so all M messages queued are through by the last
//    queuing + (M + 2) rt + 2 LR periods (the answers to the LRs of the establishment still
//    crossing the first ones), plus one establishment for a restart.
//  - quiet: one more round trip for the radio's repeats in flight and their LAs; from then on
//    the PC sends keep-alive LAs only, one per keep-alive period.
std::int64_t TrafficRoundTrip(const Traffic& c) { return c.fromRadioOnly ? RoundTrip(c.line) / 2 : RoundTrip(c.line); }
std::int64_t UpWithin(std::int64_t rt) { return FIRST_LR + LR_PERIOD + 2 * rt; }
std::int64_t DeliveredWithin(std::int64_t rt, int messages) { return (messages + 2) * rt + 2 * LR_PERIOD; }

std::string Hex2(int n)
{
    char b[4];
    std::snprintf(b, sizeof b, "%02X", n);
    return b;
}

// The SDM text of SEND k and the unit it goes to (each its own, so every answer differs).
std::string SendText(int k) { return "PC" + std::to_string(k); }
std::string SendUnit(int k) { return std::to_string(40 + k); }

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
std::string TextHex(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) out += (out.empty() ? "" : " ") + Hex2(c);
    return out;
}

// What the terminal got against what the radio sent: every message once and in order,
// except one the radio dropped at a link-down (there at most once) or sent again after one
// (there once or twice, the second time after the link-down): once more for each time the
// radio says it kept it.
::testing::AssertionResult DeliveredOnceInOrder(const std::vector<std::string>& sent, const std::vector<std::string>& got,
                                                const std::vector<std::string>& dropped,
                                                const std::vector<std::string>& resent)
{
    auto in = [](const std::vector<std::string>& v, const std::string& x) { return std::find(v.begin(), v.end(), x) != v.end(); };
    std::vector<std::string> repeatsLeft = resent;
    std::size_t i = 0; // the next message sent
    for (const std::string& g : got) {
        std::size_t k = i;
        while (k < sent.size() && sent[k] != g && in(dropped, sent[k])) ++k;
        if (k < sent.size() && sent[k] == g) {
            i = k + 1;
            continue;
        }
        const auto repeat = std::find(repeatsLeft.begin(), repeatsLeft.end(), g);
        if (repeat != repeatsLeft.end() && in(std::vector<std::string>(sent.begin(), sent.begin() + static_cast<long>(i)), g)) {
            repeatsLeft.erase(repeat);
            continue;
        }
        return ::testing::AssertionFailure() << "delivered out of order or twice: " << g;
    }
    for (; i < sent.size(); ++i)
        if (!in(dropped, sent[i])) return ::testing::AssertionFailure() << "never delivered: " << sent[i];
    return ::testing::AssertionSuccess();
}

// What a link reset throws away of the terminal's messages: those still queued, and those
// sent and not acknowledged (which the radio may or may not have taken), by their texts.
class LostMessages final : public IMessageWatcher {
public:
    LostMessages() { InstallMessageWatcher(this); }
    ~LostMessages() override { InstallMessageWatcher(nullptr); }
    void Taken(const std::uint8_t* m) override { taken_.push_back(Text(m)); }
    void GivenUp(int count) override
    {
        for (std::size_t i = taken_.size() - std::min<std::size_t>(static_cast<std::size_t>(count), taken_.size());
             i < taken_.size(); ++i)
            lost.push_back(taken_[i]);
        taken_.clear();
    }
    void Discarded(const std::uint8_t* m) override { lost.push_back(Text(m)); }
    void Delivered(const std::uint8_t*) override {}
    std::vector<std::string> lost;

private:
    // "B0 01", or the SDM's text.
    static std::string Text(const std::uint8_t* m)
    {
        if (m[0] >= 2 && m[1] == 0xB0 && m[2] == 0x01) return "B0 01";
        std::string text;
        for (int i = m[0]; i > 0 && m[i] >= 0x30 && m[i] < 0x7F; --i) text.insert(text.begin(), static_cast<char>(m[i]));
        return text.size() >= 3 ? text.substr(text.size() - 3) : text;
    }
    std::vector<std::string> taken_;
};

} // namespace

TEST_P(LinkTraffic, ComesUpOnceCarriesEverythingOnceAndTakesEverySend)
{
    const Traffic& c = GetParam();
    RadioOptions options;
    options.linkStyle = c.style;
    options.creditStyle = c.credit;
    options.resendUnacked = c.resendUnacked;
    // Its own LTs are repeated every 500 ms whatever the line; ten repeats would give up on
    // each before a 6 s round trip can bring the acknowledgement.
    options.retries = RADIO_RETRIES;
    if (c.restart) options.restartAfterMessages = RESTART_AFTER;
    MakeRadio(options, 5);
    if (c.fromRadioOnly) SetFaults(Faults{}, c.line);
    else SetFaults(c.line);
    const std::int64_t rt = TrafficRoundTrip(c);
    LostMessages lostAtStart;
    StartPair();

    const bool disturbed = c.restart || c.startAgain;
    const std::int64_t spacing = disturbed ? SEND_SPACING_RESTART : SEND_SPACING;
    bool startedAgain = false;
    const std::int64_t upWithin = UpWithin(rt);
    std::int64_t upAt = -1, lastQueued = 0, nextSend = -1;
    int radioQueued = 0, sends = 0, initialises = 0, refused = 0;
    bool awaitingNumbering = false;
    std::vector<std::string> pcSent; // what the operator had queued, in order
    const std::int64_t giveUp = RADIO_MESSAGES * RADIO_SPACING + 2 * upWithin + 60 * rt + 60'000;
    // The operator: Initialise whenever the link lamp is lit and the radio lamp is not (and
    // its answer is not awaited), a SEND every spacing while both are lit.
    for (std::int64_t t = OPERATOR_STEP; sends < SENDS || radioQueued < RADIO_MESSAGES; t += OPERATOR_STEP) {
        DriveUntil(t);
        if (upAt < 0 && LinkState == LINK_ESTABLISHED) upAt = states_.back().first;
        if (upAt < 0) {
            ASSERT_LT(t, upWithin) << "not up within " << upWithin << " ms\n" << Recent();
        }
        if (RadioLampOn == 1) awaitingNumbering = false;
        if (LinkLampOn == 1 && RadioLampOn == 0 && !awaitingNumbering) {
            ASSERT_TRUE(SendInitialise());
            ++initialises;
            awaitingNumbering = true;
            pcSent.push_back("B0 01");
            lastQueued = t;
        }
        if (RadioLampOn == 1 && nextSend < 0) nextSend = t;
        if (sends < SENDS && nextSend >= 0 && t >= nextSend && LinkLampOn == 1 && RadioLampOn == 1) {
            CfgFields f;
            f.jobNo = std::to_string(sends + 1);
            f.toUnit = SendUnit(sends + 1);
            f.dataType = 1;
            f.message = SendText(sends + 1);
            if (SendDataCall(f)) pcSent.push_back(SendText(sends + 1));
            else ++refused;
            ++sends;
            nextSend = t + spacing;
            lastQueued = t;
            if (c.startAgain && sends == START_AFTER_SENDS && !startedAgain) {
                ASSERT_EQ(StartComms(), 1); // Start, with all that is in flight
                LinkReset();
                startedAgain = true;
            }
        }
        while (radioQueued < RADIO_MESSAGES && t >= (radioQueued + 1) * RADIO_SPACING) {
            RadioQueues(static_cast<std::uint8_t>(++radioQueued));
            lastQueued = std::max(lastQueued, t);
        }
        ASSERT_LT(t, giveUp) << "the SENDs never went\n" << Recent();
    }
    EXPECT_EQ(refused, 0);
    EXPECT_TRUE(op.boxes.empty()) << op.boxes.front().text;
    // Initialise once, and once more after a restart of the radio or a Start.
    EXPECT_LE(initialises, disturbed ? 2 : 1) << Recent();

    // Messages on both sides: Initialise and the SENDs; the radio's own, the Numbering
    // Information for each Initialise and an acknowledgement for each SDM.
    const int messages = initialises + SENDS + RADIO_MESSAGES + initialises + SENDS;
    std::int64_t delivered = lastQueued + DeliveredWithin(rt, messages);
    const std::int64_t quiet = delivered + rt + LR_PERIOD;
    DriveUntil(delivered);

    std::vector<std::string> radioTook;
    for (const std::string& m : RadioLog("msg-in")) {
        if (m == "B0 01") radioTook.push_back(m);
        for (int k = 1; k <= SENDS; ++k)
            if (m.rfind("81 ", 0) == 0 && EndsWith(m, TextHex(SendText(k)))) radioTook.push_back(SendText(k));
    }
    // The terminal drops nothing and repeats nothing; Start throws away what it had queued
    // or not seen acknowledged.
    EXPECT_TRUE(DeliveredOnceInOrder(pcSent, radioTook, lostAtStart.lost, {}))
        << "queued " << ::testing::PrintToString(pcSent) << "\ntaken " << ::testing::PrintToString(radioTook)
        << "\nthrown away " << ::testing::PrintToString(lostAtStart.lost) << '\n' << Recent();
    if (!c.startAgain) {
        EXPECT_EQ(radioTook, pcSent);
    }
    const auto radioSent = RadioLog("msg-out");
    // Its own, and an answer to each message it took.
    EXPECT_EQ(radioSent.size(), RADIO_MESSAGES + radioTook.size());
    const auto dropped = RadioLog("note", "link down: unacknowledged LT dropped | ");
    const auto resent = RadioLog("note", "link down: unacknowledged LT kept for the next link | ");
    EXPECT_TRUE(DeliveredOnceInOrder(radioSent, PcHexLines(), dropped, resent))
        << "sent " << ::testing::PrintToString(radioSent) << "\ngot " << ::testing::PrintToString(PcHexLines())
        << "\ndropped " << ::testing::PrintToString(dropped) << "\nresent " << ::testing::PrintToString(resent) << '\n'
        << Recent();

    // Up once; a restart costs one more establishment at the most; Start begins exactly one.
    if (c.startAgain) {
        EXPECT_EQ(PcEstablishments(), 2) << Recent();
    } else {
        EXPECT_LE(PcEstablishments(), c.restart ? 2 : 1) << Recent();
    }
    // So does the radio's own link, once traffic has begun: its side goes down only for the
    // disturbance (the restart it makes, or the LR of a Start) and comes up again once, so
    // what it sends again after a link-down it sends once. Before the first traffic, on a
    // first exchange with nothing learnt, it may still restart on LRs of ours still in flight.
    // Left out for a restart of the radio: until its LR reaches us, what we send in the old
    // numbering (acknowledgements, LTs) reaches a radio in its LINK_WAIT that takes an LA as a
    // new link and an LT out of sequence as a reason to restart again, and we cannot know of
    // the restart sooner; there it goes down and up two or three times (still open).
    const auto radioChanges = RadioLinkChangesAfterFirstTraffic();
    if (!c.restart) {
        EXPECT_LE(radioChanges.restarts, disturbed ? 1 : 0) << radio_->LinkEstablished() << '\n' << Recent();
        EXPECT_LE(radioChanges.linkUps, disturbed ? 1 : 0) << Recent();
    }
    // Each of the radio's messages on show once, and once more for its resending after a
    // restart. Not yet for a radio with loose credit (several LTs out at its restart): our
    // LTs of the old numbering make it restart once more, its two LRs come back to back, and
    // the second renumbers the link on which its first resending was delivered (still open).
    if (c.credit == CreditStyle::OneAtATime) {
        const auto pcGot = PcHexLines();
        for (const std::string& m : radioSent) {
            const auto times = std::count(radioSent.begin(), radioSent.end(), m); // the same answer twice
            EXPECT_LE(std::count(pcGot.begin(), pcGot.end(), m), times * (c.resendUnacked ? 2 : 1)) << m << '\n' << Recent();
        }
    }
    if (!c.restart) {
        EXPECT_EQ(retryingAt_, -1) << "retrying at " << retryingAt_ << " ms\n" << Recent();
    }
    ExpectOnlyKeepAlivesFrom(quiet);
    EXPECT_EQ(LinkState, LINK_ESTABLISHED);
    EXPECT_TRUE(radio_->LinkEstablished());

    if (std::getenv("KV_SETTLE_FIGURES")) {
        // From the end back: LAs a keep-alive period apart are the keep-alives; the frame
        // before them is the PC's last busy one.
        const auto all = SentBetween(0, quiet + 3 * KEEP_ALIVE);
        std::size_t i = all.size();
        while (i > 1 && all[i - 1].message[0] == 0x02 && all[i - 1].at - all[i - 2].at >= KEEP_ALIVE - 1) --i;
        const std::int64_t lastBusy = i > 0 ? all[i - 1].at : 0;
        std::size_t radioRepeats = 0;
        for (const std::string& l : RadioLog("tx")) radioRepeats += l.find(" retransmission") != std::string::npos;
        std::printf("FIGURES %s up=%lld PC-LRs=%d PC-ups=%d radio-ups=%zu radio-ups-in-traffic=%d radio-restarts-in-traffic=%d "
                    "PC->radio=%zu/%zu radio->PC=%zu/%zu "
                    "dropped=%zu resent=%zu lastQueued=%lld lastBusy=%lld quietBound=%lld pc-repeats=%zu radio-repeats=%zu\n",
                    c.name.c_str(), static_cast<long long>(upAt), CountType(all, 0x01), PcEstablishments(),
                    RadioLog("note", "link established").size(), radioChanges.linkUps, radioChanges.restarts,
                    radioTook.size(), pcSent.size(),
                    PcHexLines().size(), radioSent.size(), dropped.size(), resent.size(),
                    static_cast<long long>(lastQueued), static_cast<long long>(lastBusy), static_cast<long long>(quiet),
                    RadioLog("note", "repeated LT").size(), radioRepeats);
    }
}

namespace {

std::vector<Traffic> TrafficCases()
{
    struct Kind {
        const char* name;
        LinkStyle style;
        CreditStyle credit;
    };
    const Kind kinds[] = {
        {"Table", LinkStyle::Table, CreditStyle::OneAtATime},
        {"AnswerAll", LinkStyle::AnswerEveryRequest, CreditStyle::OneAtATime},
        {"TableAnyAck", LinkStyle::Table, CreditStyle::AnyAck},
        {"AnswerAllEveryAck", LinkStyle::AnswerEveryRequest, CreditStyle::EveryAck},
        {"TableEveryAck", LinkStyle::Table, CreditStyle::EveryAck},
    };
    struct Line {
        std::string name;
        Faults faults;
        bool fromRadioOnly = false;
    };
    auto delay = [](int d) { return Line{"Delay" + std::to_string(d), {d}}; };
    // As kvradio --delay has it: what the radio sends 2000 ms late, what it hears at once.
    const Line fromRadio2000{"Delay2000FromRadio", {2000}, true};
    std::vector<Line> lines;
    for (int d : {0, 250, 499, 501, 600, 1000, 2000, 3000}) lines.push_back(delay(d));
    lines.push_back({"Delay600Jitter300", {300, 600}}); // 300 to 900 ms one way
    lines.push_back(fromRadio2000);
    std::vector<Traffic> cases;
    auto add = [&](const Kind& k, const Line& l, const std::string& what, bool restart, bool resend, bool startAgain) {
        cases.push_back({std::string(k.name) + "_" + l.name + what, k.style, k.credit, l.faults, restart, resend, startAgain,
                         l.fromRadioOnly});
    };
    for (const Kind& k : kinds)
        for (const Line& l : lines) add(k, l, "", false, false, false);
    for (const Kind& k : kinds)
        for (const Line& l : {delay(0), delay(600), delay(2000), fromRadio2000})
            for (bool resend : {false, true}) add(k, l, resend ? "_RestartResend" : "_RestartDrop", true, resend, false);
    for (const Kind& k : kinds)
        for (const Line& l : {delay(0), delay(600), delay(2000), delay(3000), fromRadio2000})
            add(k, l, "_StartAgain", false, false, true);
    return cases;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Radios, LinkTraffic, ::testing::ValuesIn(TrafficCases()),
                         [](const auto& info) { return info.param.name; });
