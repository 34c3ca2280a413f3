// The MAP27 link layer driven through its public roads (the data-available handler, the
// three timer ticks, QueueMessage plus a step, LinkReset, StartComms, closing the port) by
// a scripted radio over a loopback port on virtual time, optionally with a prompt model
// radio answering on the far side. Checked from the outside, on what the PC writes and
// delivers:
// - every frame written is whole, well formed (LR, LA, LT) and carries a good FCS;
// - new LTs since the radio's last LA never exceed the credit that LA granted;
// - new LTs carry the queued messages intact, in queuing order, with N(S) counting up;
//   QueueMessage refuses exactly what does not fit or is too long;
// - an LT is delivered only when its N(S) is the N(R) of the PC's last LA, which is then
//   followed by an LA for N(S) + 1 (so in sequence and at most once), and always when
//   the link is up and it is the one expected;
// - once the script ends and only the model radio talks, the PC's output falls back to a
//   bounded rate.
#include "shell/CoreState.h"
#include "FuzzCheck.h"
#include "Doubles.h"
#include "VirtualClock.h"
#include "decode/Dat_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "link/Com_lvl2.h"
#include "platform/Views.h"
#include "shell/MainForm.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Names the broken invariant by its line before aborting.
FUZZ_CHECKER void Check(bool ok, int line = __builtin_LINE())
{
    if (ok) return;
    std::fprintf(stderr, "link_fuzz: check at line %d failed\n", line);
    std::abort();
}

// CRC-16/USB bit by bit, apart from the table-driven codec under test.
FUZZ_CHECKER std::uint16_t ReferenceCrc(const Bytes& data)
{
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : data) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return static_cast<std::uint16_t>(crc ^ 0xFFFF);
}

// Splits what the PC wrote in one event into frames; anything but whole, good frames aborts.
FUZZ_CHECKER std::vector<Bytes> ParseWritten(const Bytes& w)
{
    std::vector<Bytes> frames;
    std::size_t i = 0;
    while (i < w.size()) {
        Check(i + 3 <= w.size() && w[i] == 0x16 && w[i + 1] == 0x10 && w[i + 2] == 0x02);
        i += 3;
        Bytes data;
        for (;;) {
            Check(i < w.size());
            const std::uint8_t b = w[i++];
            if (b != 0x10) {
                data.push_back(b);
                continue;
            }
            Check(i < w.size());
            const std::uint8_t next = w[i++];
            if (next == 0x10) {
                data.push_back(0x10);
            } else {
                Check(next == 0x03);
                break;
            }
        }
        Check(i + 2 <= w.size());
        Bytes covered = data;
        covered.push_back(0x10);
        covered.push_back(0x03);
        const std::uint16_t fcs = ReferenceCrc(covered);
        Check(w[i] == (fcs & 0xFF) && w[i + 1] == (fcs >> 8));
        i += 2;
        Check(data.size() >= 4);
        switch (data[0]) {
        case LINK_MSG_LR: Check(data.size() == 4 && data[3] == 0x01); break;
        case LINK_MSG_LA: Check(data.size() == 4 && data[2] == 0x01 && data[3] == 0x00); break;
        case LINK_MSG_LT: Check(data[2] == 0x01 && data[3] == 0x00); break;
        default: Check(false);
        }
        frames.push_back(std::move(data));
    }
    return frames;
}

FUZZ_CHECKER Bytes Frame(const Bytes& data)
{
    Bytes out(7 + 2 * data.size());
    out.resize(BuildMap27Frame(data.data(), data.size(), out.data()));
    return out;
}

FUZZ_CHECKER Bytes FromHexLine(std::string_view line)
{
    Bytes out;
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    for (std::size_t i = 0; i + 1 < line.size(); i += 3)
        out.push_back(static_cast<std::uint8_t>(value(line[i]) * 16 + value(line[i + 1])));
    return out;
}

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t Byte() { return size ? (--size, *data++) : 0; }
    bool Done() const { return size == 0; }
};

struct CountingOperator final : IOperator {
    void Beep() override { ++beeps; }
    void ErrorBox(std::string_view) override {}
    void WarningBox(std::string_view) override {}
    void InfoBox(std::string_view) override {}
    void ShowException(std::string_view) override { Check(false); } // nothing may escape a handler
    int beeps = 0;
};

struct LineTap final : IRxList {
    void AddLine(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// A prompt radio on the far side. Kind 0 follows the PC's own table (in Wait an equal
// LR establishes and draws an LA; up, an LR sends it back to Wait with an LR); kind 1
// answers every LR with its own LR and takes the PC's LA as the establishment; kind 2
// insists on higher parameters and answers every LR with them, never agreeing.
struct ModelRadio {
    int kind = 0;
    bool up = false;
    std::uint8_t recv = 1; // N(S) it expects of the PC

    FUZZ_CHECKER std::optional<Bytes> Answer(const Bytes& f)
    {
        const Bytes la = {LINK_MSG_LA, 0, 0x01, 0x00};
        auto ack = [&](std::uint8_t nr) {
            Bytes a = la;
            a[1] = nr;
            return a;
        };
        switch (f[0]) {
        case LINK_MSG_LR:
            if (kind == 2) return Bytes{LINK_MSG_LR, 0x10, 0x02, 0x01};
            if (kind == 1 || up) {
                up = false;
                return Bytes{LINK_MSG_LR, f[1], f[2], 0x01};
            }
            up = true;
            recv = 1;
            return ack(recv);
        case LINK_MSG_LA:
            if (up || kind == 2) return std::nullopt;
            up = true;
            recv = 1;
            if (kind == 0) return ack(recv);
            return std::nullopt;
        case LINK_MSG_LT:
            if (!up) return kind == 0 ? std::optional<Bytes>(Bytes{LINK_MSG_LR, 0x0E, 0x01, 0x01}) : std::nullopt;
            if (f[1] == recv) ++recv;
            return ack(recv);
        default:
            return std::nullopt;
        }
    }
};

constexpr int CHANNEL_DELAY_MS = 1;
constexpr int QUEUE_ROOM = TX_QUEUE_SIZE - 1; // one byte stays free in the ring

struct Harness {
    VirtualClock clock;
    VirtualTimer establish{clock}, retry{clock}, activity{clock};
    LoopbackPort port;
    std::optional<TCOM_LVL0_Serial> serial;
    CountingOperator op;
    LineTap tap;

    // What the PC has said and what it may still send.
    std::optional<std::uint8_t> lastAckNr; // N(R) of the PC's last LA in this link session
    Bytes lastTransfer;                    // the PC's last LT, which a retransmission repeats
    std::optional<std::uint8_t> lastNewNs;
    int credit = 0;       // granted by the radio's last LA
    int newSinceGrant = 0;
    std::optional<int> grantArriving; // the credit of an LA this event brings
    std::deque<Bytes> queued; // accepted and not yet carried by an LT
    int queuedBytes = 0;

    // The scripted radio's side.
    std::uint8_t radioNs = 1;
    Bytes lastInjectedLt;
    NetMessage shadow{}; // what CurrentFrame holds behind a short frame
    ModelRadio model;
    bool modelOn = false;
    std::deque<std::pair<std::int64_t, Bytes>> toPc;
    std::int64_t framesWritten = 0;

    Harness()
    {
        serial.emplace(establish, retry, activity, port);
        if (!port.onDataAvailable) port.onDataAvailable = [this](int count) { serial->ApdComPort1TriggerAvail(count); };
    }
    ~Harness() { InstallViews({}); InstallOperator(nullptr); }

    FUZZ_CHECKER void SessionOver()
    {
        lastAckNr.reset();
        lastTransfer.clear();
        lastNewNs.reset();
        credit = 0;
        newSinceGrant = 0;
        radioNs = 1;
        lastInjectedLt.clear();
        grantArriving.reset(); // an LA that draws an LR grants nothing
    }

    FUZZ_CHECKER void GrantArrives()
    {
        credit = *grantArriving;
        newSinceGrant = 0;
        grantArriving.reset();
    }

    // Checks and books what the PC wrote and delivered during one event. injected is the
    // frame the event brought, if any.
    FUZZ_CHECKER void AfterEvent(const Bytes* injected, int beepsBefore, std::size_t linesBefore, bool upBefore,
                    std::optional<std::uint8_t> ackBefore)
    {
        const std::vector<Bytes> frames = ParseWritten(port.TakeWritten());
        framesWritten += static_cast<std::int64_t>(frames.size());
        for (const Bytes& f : frames) {
            switch (f[0]) {
            case LINK_MSG_LR: SessionOver(); break;
            case LINK_MSG_LA: lastAckNr = f[1]; break;
            case LINK_MSG_LT:
                if (f == lastTransfer) break; // a retransmission
                // An event that brings an LA may first send on the credit in force, then
                // (the LA taken) on the new one.
                if (grantArriving && newSinceGrant >= credit) GrantArrives();
                Check(++newSinceGrant <= credit);
                if (lastNewNs) Check(f[1] == static_cast<std::uint8_t>(*lastNewNs + 1));
                lastNewNs = f[1];
                Check(!queued.empty() && Bytes(f.begin() + 4, f.end()) == queued.front());
                queuedBytes -= static_cast<int>(queued.front().size()) + 1;
                queued.pop_front();
                lastTransfer = f;
                break;
            }
            if (modelOn)
                if (auto answer = model.Answer(f)) toPc.emplace_back(clock.Now() + 2 * CHANNEL_DELAY_MS, *answer);
        }

        if (grantArriving) GrantArrives();
        const std::size_t delivered = tap.lines.size() - linesBefore;
        const bool isTransfer = injected && !injected->empty() && (*injected)[0] == LINK_MSG_LT;
        Check(delivered == 0 || (isTransfer && delivered == 1));
        if (isTransfer && injected->size() >= 5) {
            const std::uint8_t ns = shadow[2];
            if (delivered == 1) {
                Check(ackBefore && *ackBefore == ns);
                Check(FromHexLine(tap.lines.back()) == Bytes(injected->begin() + 4, injected->end()));
                Check(lastAckNr && *lastAckNr == static_cast<std::uint8_t>(ns + 1));
            } else {
                // Up and the one expected: it must not be lost.
                Check(!(upBefore && ackBefore && *ackBefore == ns && op.beeps == beepsBefore));
            }
        }
        if (op.beeps != beepsBefore) { // LinkReset: the queue is emptied, a new session begins
            queued.clear();
            queuedBytes = 0;
            SessionOver();
            std::memset(shadow, 0, sizeof shadow);
        }
        if (LinkState != LINK_ESTABLISHED) {
            credit = 0;
            lastAckNr.reset();
        }
        if (tap.lines.size() > 64) tap.lines.clear();
    }

    template <typename Event>
    void Run(Event&& event, const Bytes* injected = nullptr)
    {
        const int beeps = op.beeps;
        const std::size_t lines = tap.lines.size();
        const bool up = LinkState == LINK_ESTABLISHED;
        const std::optional<std::uint8_t> ack = lastAckNr;
        event();
        AfterEvent(injected, beeps, lines, up, ack);
    }

    FUZZ_CHECKER void Inject(const Bytes& data)
    {
        if (!port.IsOpen()) return; // a closed device hears nothing
        const std::size_t n = std::min<std::size_t>(data.size(), 255);
        shadow[0] = static_cast<std::uint8_t>(n);
        if (n > 0) std::memcpy(shadow + 1, data.data(), n);
        if (n > 0 && data[0] == LINK_MSG_LA) grantArriving = shadow[3];
        // The PC may begin counting afresh; what it has said stands until it says otherwise.
        if (n > 0 && data[0] == LINK_MSG_LR) lastNewNs.reset();
        const Bytes frame = Frame(Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n)));
        Run([&] { port.Deliver(frame); }, &data);
    }

    FUZZ_CHECKER void Queue(const Bytes& message)
    {
        NetMessage m{};
        m[0] = static_cast<std::uint8_t>(message.size());
        if (!message.empty()) std::memcpy(m + 1, message.data(), message.size());
        const int n = static_cast<int>(message.size());
        const QueueResult want = n > MAX_LT_MESSAGE                  ? QueueResult::TooLong
                                 : queuedBytes + n + 1 > QUEUE_ROOM ? QueueResult::Full
                                                                     : QueueResult::Queued;
        // Booked first: the step may carry it at once.
        if (want == QueueResult::Queued) {
            queued.push_back(message);
            queuedBytes += n + 1;
        }
        QueueResult result{};
        Run([&] {
            result = QueueMessage(m);
            LinkService();
        });
        Check(result == want);
    }

    // Moves virtual time to `until`, one timer tick or model-radio frame at a time.
    FUZZ_CHECKER void AdvanceTo(std::int64_t until, std::int64_t maxEvents)
    {
        for (std::int64_t events = 0; events < maxEvents; ++events) {
            std::int64_t next = until;
            for (VirtualTimer* t : {&establish, &retry, &activity})
                if (t->Armed() && t->DueAt() < next) next = t->DueAt();
            const bool frameFirst = !toPc.empty() && toPc.front().first <= next;
            if (frameFirst) next = toPc.front().first;
            if (next >= until && !frameFirst) {
                Run([&] { clock.Advance(until - clock.Now()); });
                return;
            }
            if (frameFirst) {
                clock.Advance(next - clock.Now());
                const Bytes f = std::move(toPc.front().second);
                toPc.pop_front();
                Inject(f);
            } else {
                Run([&] { clock.Advance(next - clock.Now()); });
            }
        }
        Check(false); // more events than any settled link produces: a livelock
    }
};

// Time steps for the advance operation, from quicker than any timer to past the keep-alive.
constexpr std::int64_t SETTLE_MS = 30000;
constexpr std::int64_t WINDOW_MS = 15000;
// Far more timer ticks and frames than a minute of a settled link brings.
constexpr std::int64_t MAX_EVENTS = 20000;

constexpr int STEPS_MS[] = {1, 5, 10, 50, 100, 299, 300, 301, 499, 500, 501, 1000, 3300, 15000, 75000};

} // namespace

// Every event allocates a little in the harness; a small quarantine keeps the resident
// size well below the runs' limit while use-after-free is still caught for recent frees.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096) return 0;
    ResetCoreState();
    auto h = std::make_unique<Harness>();
    Input in{data, size};
    InstallOperator(&h->op);
    ViewSet views;
    views.pmrRxList = &h->tap; // OperatingMode 2: the hex line of each delivery, nothing decoded
    InstallViews(views);
    DebugMode = 1;
    OperatingMode = 2;

    const std::uint8_t setup = in.Byte();
    h->model.kind = (setup >> 1) % 3;
    if ((setup & 1) == 0 && StartComms() == 1) h->Run([] { LinkReset(); });

    int ops = 0;
    while (!in.Done() && ++ops < 400) {
        const std::uint8_t code = in.Byte();
        switch (code % 16) {
        case 0: { // LR, with the PC's parameters or others
            const std::uint8_t a = in.Byte(), b = in.Byte();
            const bool same = (code & 0x10) != 0;
            h->Inject({LINK_MSG_LR, same ? LinkParam1 : a, same ? LinkParam2 : b, 0x01});
            break;
        }
        case 1: { // LA: acknowledging everything, nothing new, or any N(R); any credit
            const std::uint8_t pick = in.Byte(), credit = in.Byte();
            const std::uint8_t nr = (pick & 3) == 0   ? static_cast<std::uint8_t>(h->lastNewNs.value_or(0) + 1)
                                    : (pick & 3) == 1 ? LastAcked
                                                      : pick;
            h->Inject({LINK_MSG_LA, nr, static_cast<std::uint8_t>(credit & 0x80 ? credit : credit & 3), 0x00});
            break;
        }
        case 2: { // a new LT from the radio: the next N(S) or any
            const std::uint8_t pick = in.Byte();
            const std::uint8_t ns = (pick & 1) ? h->radioNs++ : pick;
            Bytes lt = {LINK_MSG_LT, ns, 0x01, 0x00};
            const int n = in.Byte() % 32;
            for (int k = 0; k < n; ++k) lt.push_back(in.Byte());
            h->lastInjectedLt = lt;
            h->Inject(lt);
            break;
        }
        case 3: // the radio's last LT again
            if (!h->lastInjectedLt.empty()) {
                const Bytes lt = h->lastInjectedLt;
                h->Inject(lt);
            }
            break;
        case 4: { // any frame of 0 to 15 bytes
            const int n = in.Byte() % 16;
            Bytes f;
            for (int k = 0; k < n; ++k) f.push_back(in.Byte());
            h->Inject(f);
            break;
        }
        case 5: h->Run([&] { h->serial->LinkEstablishTimerTimer(); }); break;
        case 6: h->Run([&] { h->serial->RetryTimerTimer(); }); break;
        case 7: h->Run([&] { h->serial->ActivityTimerTimer(); }); break;
        case 8: {
            const int step = STEPS_MS[in.Byte() % std::size(STEPS_MS)];
            h->AdvanceTo(h->clock.Now() + step, MAX_EVENTS);
            break;
        }
        case 9: { // a message of 0..255 bytes (over 251 is too long for an LT)
            const std::uint8_t pick = in.Byte();
            const int n = (pick & 0x80) ? 224 + (pick & 0x1F) : pick % 40;
            Bytes m(static_cast<std::size_t>(n));
            // Each message its own bytes, so a new LT never looks like a repeat of the last.
            for (int k = 0; k < n; ++k) m[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k == 0 ? ops : ops * 31 + k);
            h->Queue(m);
            break;
        }
        case 10: h->Run([] { LinkReset(); }); break;
        case 11: h->Run([] { StopComms(); }); break;
        case 12: h->Run([&] { h->port.SetOpen(false); }); break; // the device goes away
        case 13: h->Run([] { StartComms(); }); break;
        case 14: h->modelOn = !h->modelOn; break;
        default: break;
        }
    }

    // The script is over; only the model radio talks. After 30 s to settle (past any
    // retries and the fall back from Wait), the next 15 s must carry no more than a link at
    // rest: a radio that agrees sees a keep-alive and at most a re-establishment (40 frames
    // allow for far more); one that never agrees sees the LR cadence, at most four frames
    // per 500 ms period. A livelock sends thousands.
    h->modelOn = true;
    if (!h->port.IsOpen() && StartComms() == 1) h->Run([] { LinkReset(); });
    h->AdvanceTo(h->clock.Now() + SETTLE_MS, MAX_EVENTS);
    const std::int64_t before = h->framesWritten;
    h->AdvanceTo(h->clock.Now() + WINDOW_MS, MAX_EVENTS);
    const std::int64_t bound = h->model.kind == 2 ? 4 * (WINDOW_MS / LINK_REQUEST_INTERVAL_MS) : 40;
    Check(h->framesWritten - before <= bound);
    return 0;
}
