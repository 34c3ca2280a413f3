// The MAP27 link layer driven through its public roads (the data-available handler, the
// three timer ticks, QueueMessage plus a step, LinkReset, StartComms, closing the port) by
// a scripted radio over a loopback port on virtual time, and by a model radio on the far
// side of a line 0 to 3000 ms long, with other implementations' habits: it repeats its LTs
// at a period of its own, may take any LA as credit or send an LT for every LA, drops or
// keeps its unacknowledged LTs at a link-down and may restart while traffic flows.
// Checked from the outside, on what the PC writes and delivers:
// - every frame written is whole, well formed (LR, LA, LT) and carries a good FCS;
// - new LTs since the radio's last LA never exceed the credit that LA granted;
// - new LTs carry the queued messages intact, in queuing order, with N(S) counting up; the
//   LT a link left unacknowledged may open the next link once; QueueMessage refuses
//   exactly what does not fit or is too long;
// - an LT is delivered only when its N(S) is the N(R) of the PC's last LA, which is then
//   followed by an LA for N(S) + 1 (so in sequence and at most once), and always when
//   the link is up and it is the one expected;
// - once the script ends and only the model radio talks, the traffic drains and the PC's
//   output falls back to a bounded rate.
// The harness allocates nothing per event, so the runs spend their time in the code under test.
#include "shell/CoreState.h"
#include "FuzzCheck.h"
#include "VirtualClock.h"
#include "decode/Dat_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "link/Com_lvl2.h"
#include "platform/Operator.h"
#include "platform/Views.h"
#include "shell/MainForm.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

namespace {

// Names the broken invariant by its line before aborting.
FUZZ_CHECKER void Check(bool ok, int line = __builtin_LINE())
{
    if (ok) return;
    std::fprintf(stderr, "link_fuzz: check at line %d failed\n", line);
    std::abort();
}

// CRC-16/USB bit by bit, apart from the table-driven codec under test.
FUZZ_CHECKER std::uint16_t ReferenceCrc(const std::uint8_t* data, std::size_t n)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return static_cast<std::uint16_t>(crc ^ 0xFFFF);
}

// A link message: its bytes (the frame's data, DLE doubling undone).
struct Msg {
    std::uint8_t n = 0;
    std::uint8_t b[255];
    std::uint8_t operator[](std::size_t i) const { return b[i]; }
    bool operator==(const Msg& o) const { return n == o.n && std::memcmp(b, o.b, n) == 0; }
};

FUZZ_CHECKER Msg MakeMsg(std::initializer_list<std::uint8_t> bytes)
{
    Msg m;
    for (std::uint8_t x : bytes) m.b[m.n++] = x;
    return m;
}

// A loopback port without allocation: what the PC writes, what the radio has sent it.
class FuzzPort final : public ISerialPort {
public:
    FUZZ_CHECKER void SetComNumber(int n) override { com_ = n; }
    FUZZ_CHECKER int ComNumber() const override { return com_; }
    FUZZ_CHECKER void SetAutoOpen(bool) override {}
    FUZZ_CHECKER void SetOpen(bool open) override { open_ = open; }
    FUZZ_CHECKER bool IsOpen() const override { return open_; }
    FUZZ_CHECKER std::uint8_t GetChar() override { return in_ < inLength_ ? inBytes_[in_++] : 0; }
    FUZZ_CHECKER void PutChar(std::uint8_t b) override
    {
        Check(outLength_ < sizeof out_); // far more than one event writes
        out_[outLength_++] = b;
    }
    FUZZ_CHECKER void Flush() override {}
    void SetDataAvailableHandler(std::function<void(int)> handler) override { onData_ = std::move(handler); }
    void SetLostHandler(std::function<void(const std::string&)>) override {}

    // One event bringing these bytes, announced once.
    FUZZ_CHECKER void Deliver(const std::uint8_t* bytes, std::size_t n)
    {
        if (n == 0) return;
        std::memcpy(inBytes_, bytes, n);
        inLength_ = n;
        in_ = 0;
        if (onData_) onData_(static_cast<int>(n));
        inLength_ = in_ = 0; // what the handler left unread is not announced again
    }
    const std::uint8_t* Written() const { return out_; }
    std::size_t WrittenLength() const { return outLength_; }
    void ClearWritten() { outLength_ = 0; }

private:
    int com_ = 0;
    bool open_ = false;
    std::uint8_t inBytes_[MAP27_MAX_FRAME];
    std::size_t inLength_ = 0, in_ = 0;
    std::uint8_t out_[1 << 16];
    std::size_t outLength_ = 0;
    std::function<void(int)> onData_;
};

// Splits what the PC wrote in one event into link messages; anything but whole, good
// frames aborts. Calls take(msg) for each.
template <typename Take>
FUZZ_CHECKER void ParseWritten(const std::uint8_t* w, std::size_t size, Take&& take)
{
    std::size_t i = 0;
    Msg m;
    std::uint8_t covered[255 + 2];
    while (i < size) {
        Check(i + 3 <= size && w[i] == 0x16 && w[i + 1] == 0x10 && w[i + 2] == 0x02);
        i += 3;
        m.n = 0;
        for (;;) {
            Check(i < size);
            const std::uint8_t b = w[i++];
            if (b == 0x10) {
                Check(i < size);
                const std::uint8_t next = w[i++];
                if (next == 0x03) break;
                Check(next == 0x10);
            }
            Check(m.n < 255);
            m.b[m.n++] = b;
        }
        Check(i + 2 <= size);
        std::memcpy(covered, m.b, m.n);
        covered[m.n] = 0x10;
        covered[m.n + 1] = 0x03;
        const std::uint16_t fcs = ReferenceCrc(covered, m.n + 2u);
        Check(w[i] == (fcs & 0xFF) && w[i + 1] == (fcs >> 8));
        i += 2;
        Check(m.n >= 4);
        switch (m[0]) {
        case LINK_MSG_LR: Check(m.n == 4 && m[3] == 0x01); break;
        case LINK_MSG_LA: Check(m.n == 4 && m[2] == 0x01 && m[3] == 0x00); break;
        case LINK_MSG_LT: Check(m[2] == 0x01 && m[3] == 0x00); break;
        default: Check(false);
        }
        take(m);
    }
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

// The receive list: each delivery's hex line, kept as bytes.
struct LineTap final : IRxList {
    FUZZ_CHECKER void AddLine(std::string_view text) override
    {
        ++lines;
        auto value = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
        last.n = 0;
        for (std::size_t i = 0; i + 1 < text.size() && last.n < 255; i += 3)
            last.b[last.n++] = static_cast<std::uint8_t>(value(text[i]) * 16 + value(text[i + 1]));
    }
    int lines = 0;
    Msg last;
};

// A fixed ring, oldest first.
template <typename T, std::size_t N>
struct Ring {
    T items[N];
    std::size_t head = 0, count = 0;
    bool Full() const { return count == N; }
    bool Empty() const { return count == 0; }
    T& Front() { return items[head]; }
    const T& At(std::size_t i) const { return items[(head + i) % N]; }
    T& At(std::size_t i) { return items[(head + i) % N]; }
    void Push(const T& x)
    {
        Check(!Full());
        items[(head + count) % N] = x;
        ++count;
    }
    void PushFront(const T& x)
    {
        Check(!Full());
        head = (head + N - 1) % N;
        items[head] = x;
        ++count;
    }
    void Pop()
    {
        head = (head + 1) % N;
        --count;
    }
    void Clear() { head = count = 0; }
};

struct Timed {
    std::int64_t due;
    Msg msg;
};

// The far end of the line, after a one-way delay that keeps the order of frames. Kind 0
// follows the PC's own table (in Wait an equal LR establishes and draws an LA; up, an LR
// restarts it); kind 1 answers every LR with its own and takes the PC's LA as the
// establishment; kind 2 insists on higher parameters and never agrees. Its LTs carry
// EE id; it repeats the newest every retryMs, whatever the line, and gives the link up
// after as many repeats as outlast the round trip.
enum class CreditStyle { OneAtATime, AnyAck, EveryAck };
struct ModelRadio {
    int kind = 0;
    CreditStyle credit = CreditStyle::OneAtATime;
    bool dropUnacked = true;
    int delayMs = 1;
    int retryMs = 500;
    int retries = 10;
    int restartAfter = 0; // restart the link right after taking this many messages, once

    enum class State { Reset, Wait, Up } state = State::Reset;
    // Its offer: lowered to the PC's lower ones, back to its own when it restarts.
    std::uint8_t p1 = 0x0E, p2 = 0x01;
    std::uint8_t sendSeq = 1, recvSeq = 1;
    int peerCredit = 0;
    Ring<std::uint8_t, 8> queue;   // ids of its messages not yet sent
    Ring<std::uint8_t, 16> unacked; // ids sent and not acknowledged, N(S) from unackedFrom
    std::uint8_t unackedFrom = 1;
    int retriesLeft = 0;
    std::int64_t retryDue = -1;
    int taken = 0;
    Ring<Timed, 128>* out = nullptr; // to the PC
    std::int64_t now = 0;

    FUZZ_CHECKER void Send(const Msg& m)
    {
        if (!out->Full()) out->Push({now + delayMs, m});
    }
    FUZZ_CHECKER void SendLr() { Send(MakeMsg({LINK_MSG_LR, p1, p2, 0x01})); }
    FUZZ_CHECKER void SendLa() { Send(MakeMsg({LINK_MSG_LA, recvSeq, 0x01, 0x00})); }
    FUZZ_CHECKER void SendLt(std::uint8_t ns, std::uint8_t id) { Send(MakeMsg({LINK_MSG_LT, ns, 0x01, 0x00, 0xEE, id})); }

    FUZZ_CHECKER void Renumber()
    {
        sendSeq = recvSeq = 1;
        peerCredit = 0;
        unackedFrom = 1;
        retryDue = -1;
    }
    // The link goes down: its unacknowledged LTs are dropped or queued again in front.
    FUZZ_CHECKER void LinkDown()
    {
        if (!dropUnacked)
            for (std::size_t i = unacked.count; i-- > 0;)
                if (!queue.Full()) queue.PushFront(unacked.At(i));
        unacked.Clear();
        Renumber();
    }
    FUZZ_CHECKER void Restart()
    {
        if (state == State::Up) LinkDown();
        state = State::Wait;
        Renumber();
        p1 = 0x0E;
        p2 = 0x01;
        SendLr();
    }
    FUZZ_CHECKER void NewLt()
    {
        if (state != State::Up || queue.Empty() || unacked.Full()) return;
        if (unacked.Empty()) unackedFrom = sendSeq;
        const std::uint8_t id = queue.Front();
        queue.Pop();
        unacked.Push(id);
        SendLt(sendSeq++, id);
        if (peerCredit > 0) --peerCredit;
        retriesLeft = retries;
        retryDue = now + retryMs;
    }
    FUZZ_CHECKER void Pump()
    {
        if (credit == CreditStyle::OneAtATime && !unacked.Empty()) return;
        while (peerCredit > 0 && !queue.Empty() && !unacked.Full()) {
            NewLt();
            if (credit == CreditStyle::OneAtATime) return;
        }
    }
    FUZZ_CHECKER void Acknowledged(std::uint8_t nr)
    {
        const std::size_t acked = static_cast<std::uint8_t>(nr - unackedFrom);
        if (acked == 0 || acked > unacked.count) return;
        for (std::size_t i = 0; i < acked; ++i) unacked.Pop();
        unackedFrom = nr;
        retryDue = unacked.Empty() ? -1 : now + retryMs;
        retriesLeft = retries;
    }
    FUZZ_CHECKER void Hear(const Msg& f)
    {
        switch (f[0]) {
        case LINK_MSG_LR:
            if (kind == 2) return Send(MakeMsg({LINK_MSG_LR, 0x10, 0x02, 0x01}));
            if (kind == 0 && state == State::Wait && f[1] == p1 && f[2] == p2) {
                state = State::Up;
                Renumber();
                return SendLa();
            }
            p1 = std::min(p1, f[1]);
            p2 = std::min(p2, f[2]);
            if (state == State::Up) LinkDown();
            state = State::Wait;
            Renumber();
            return SendLr();
        case LINK_MSG_LA:
            if (kind == 2) return;
            if (state == State::Reset) return SendLr();
            if (state == State::Wait) {
                state = State::Up;
                Renumber();
                peerCredit = f[2];
                SendLa();
            } else {
                peerCredit = f[2];
                Acknowledged(f[1]);
            }
            if (credit == CreditStyle::EveryAck) return NewLt();
            return Pump();
        case LINK_MSG_LT:
            if (state != State::Up) return kind == 2 ? void() : SendLr();
            if (f[1] == recvSeq) {
                ++recvSeq;
                SendLa();
                if (++taken == restartAfter) Restart();
            } else if (static_cast<std::uint8_t>(f[1] + 1) == recvSeq) {
                SendLa();
            } else {
                Restart(); // out of sequence
            }
            return;
        default:
            return;
        }
    }
    std::int64_t NextDue() const { return state == State::Up && !unacked.Empty() ? retryDue : -1; }
    FUZZ_CHECKER void Tick()
    {
        if (state != State::Up || unacked.Empty() || retryDue < 0 || now < retryDue) return;
        if (retriesLeft-- <= 0) return Restart(); // never acknowledged
        SendLt(static_cast<std::uint8_t>(unackedFrom + unacked.count - 1), unacked.At(unacked.count - 1));
        retryDue = now + retryMs;
    }
    bool Idle() const { return queue.Empty() && unacked.Empty(); }
};

constexpr int QUEUE_ROOM = TX_QUEUE_SIZE - 1; // one byte stays free in the ring

// A message queued by the script: its length and the op that made it, from which its
// bytes follow.
struct Queued {
    int length;
    int op;
};
FUZZ_CHECKER std::uint8_t QueuedByte(const Queued& q, int k)
{
    return static_cast<std::uint8_t>(k == 0 ? q.op : q.op * 31 + k);
}
FUZZ_CHECKER bool Carries(const Msg& lt, const Queued& q)
{
    if (lt.n != q.length + LT_HEADER) return false;
    for (int k = 0; k < q.length; ++k)
        if (lt.b[LT_HEADER + k] != QueuedByte(q, k)) return false;
    return true;
}

struct Harness {
    VirtualClock clock;
    VirtualTimer establish{clock}, retry{clock}, activity{clock};
    FuzzPort port;
    std::optional<TCOM_LVL0_Serial> serial;
    CountingOperator op;
    LineTap tap;

    // What the PC has said and what it may still send.
    std::optional<std::uint8_t> lastAckNr; // N(R) of the PC's last LA in this link session
    Msg lastTransfer;                      // the PC's last LT, which a retransmission repeats
    bool haveLastTransfer = false;
    std::optional<std::uint8_t> lastNewNs;
    Msg held;              // an LT the last session left unacknowledged
    bool haveHeld = false;
    int credit = 0;        // granted by the radio's last LA
    int newSinceGrant = 0;
    std::optional<int> grantArriving; // the credit of an LA this event brings
    Ring<Queued, 1024> queued;        // accepted and not yet carried by an LT
    int queuedBytes = 0;

    // The scripted radio's side.
    std::uint8_t radioNs = 1;
    Msg lastInjectedLt;
    bool haveInjectedLt = false;
    NetMessage shadow{}; // what CurrentFrame holds behind a short frame
    ModelRadio model;
    bool modelOn = false;
    Ring<Timed, 128> toPc, toRadio;
    std::int64_t framesWritten = 0;
    std::uint8_t modelIds = 0;

    Harness()
    {
        serial.emplace(establish, retry, activity, port);
        model.out = &toPc;
    }
    ~Harness()
    {
        InstallViews({});
        InstallOperator(nullptr);
    }

    FUZZ_CHECKER void SessionOver()
    {
        // The LT the PC keeps for the next link, its last one, may open a later session once
        // (with a new N(S)); kept from an earlier session, it stays what it was.
        if (TransferKeptForNextLink()) {
            Check(haveLastTransfer || haveHeld);
            if (haveLastTransfer) held = lastTransfer;
            haveHeld = true;
        } else {
            haveHeld = false;
        }
        lastAckNr.reset();
        haveLastTransfer = false;
        lastNewNs.reset();
        credit = 0;
        newSinceGrant = 0;
        radioNs = 1;
        haveInjectedLt = false;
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
    FUZZ_CHECKER void AfterEvent(const Msg* injected, int beepsBefore, int linesBefore, bool upBefore,
                                 std::optional<std::uint8_t> ackBefore)
    {
        // An LR taken while up without an LR in answer, the numbering and the credit back at
        // their start (the radio answered one of ours with a link of its own): the session
        // ends where the PC's LA with N(R) 1 says so.
        const bool lrCame = injected && injected->n > 0 && (*injected)[0] == LINK_MSG_LR;
        bool renumbered = lrCame && upBefore && LinkState == LINK_ESTABLISHED && SendSeq == 1 && RecvSeq == 1 &&
                          LastAcked == 1 && PeerCredit == 0;
        ParseWritten(port.Written(), port.WrittenLength(), [&](const Msg& f) {
            ++framesWritten;
            switch (f[0]) {
            case LINK_MSG_LR:
                SessionOver();
                break;
            case LINK_MSG_LA:
                if (renumbered && f[1] == 1) {
                    SessionOver();
                    renumbered = false;
                }
                lastAckNr = f[1];
                break;
            case LINK_MSG_LT: {
                if (haveLastTransfer && f == lastTransfer) break; // a retransmission
                // An event that brings an LA may first send on the credit in force, then
                // (the LA taken) on the new one.
                if (grantArriving && newSinceGrant >= credit) GrantArrives();
                Check(++newSinceGrant <= credit);
                if (lastNewNs) Check(f[1] == static_cast<std::uint8_t>(*lastNewNs + 1));
                lastNewNs = f[1];
                Msg renumberedHeld = held;
                renumberedHeld.b[1] = f[1];
                if (haveHeld && f == renumberedHeld) {
                    haveHeld = false; // the LT the last session left, numbered afresh
                } else {
                    haveHeld = false;
                    Check(!queued.Empty() && Carries(f, queued.Front()));
                    queuedBytes -= queued.Front().length + 1;
                    queued.Pop();
                }
                lastTransfer = f;
                haveLastTransfer = true;
                break;
            }
            }
            if (modelOn && !toRadio.Full()) toRadio.Push({clock.Now() + model.delayMs, f});
        });
        port.ClearWritten();

        if (grantArriving) GrantArrives();
        const int delivered = tap.lines - linesBefore;
        const bool isTransfer = injected && injected->n > 0 && (*injected)[0] == LINK_MSG_LT;
        Check(delivered == 0 || (isTransfer && delivered == 1));
        if (isTransfer && injected->n >= 5) {
            const std::uint8_t ns = shadow[2];
            if (delivered == 1) {
                Check(ackBefore && *ackBefore == ns);
                Check(tap.last.n == injected->n - 4 && std::memcmp(tap.last.b, injected->b + 4, tap.last.n) == 0);
                Check(lastAckNr && *lastAckNr == static_cast<std::uint8_t>(ns + 1));
            } else {
                // Up and the one expected: it must not be lost.
                Check(!(upBefore && ackBefore && *ackBefore == ns && op.beeps == beepsBefore));
            }
        }
        if (op.beeps != beepsBefore) { // LinkReset: the queue is emptied, a new session begins
            queued.Clear();
            queuedBytes = 0;
            SessionOver();
            haveHeld = false;
            std::memset(shadow, 0, sizeof shadow);
        }
        if (LinkState != LINK_ESTABLISHED) {
            credit = 0;
            lastAckNr.reset();
        }
    }

    template <typename Event>
    FUZZ_CHECKER void Run(Event&& event, const Msg* injected = nullptr)
    {
        const int beeps = op.beeps;
        const int lines = tap.lines;
        const bool up = LinkState == LINK_ESTABLISHED;
        const std::optional<std::uint8_t> ack = lastAckNr;
        event();
        AfterEvent(injected, beeps, lines, up, ack);
    }

    FUZZ_CHECKER void Inject(const Msg& data)
    {
        if (!port.IsOpen()) return; // a closed device hears nothing
        shadow[0] = data.n;
        if (data.n > 0) std::memcpy(shadow + 1, data.b, data.n);
        if (data.n > 0 && data[0] == LINK_MSG_LA) grantArriving = shadow[3];
        // The PC may begin counting afresh; what it has said stands until it says otherwise.
        if (data.n > 0 && data[0] == LINK_MSG_LR) lastNewNs.reset();
        std::uint8_t frame[MAP27_MAX_FRAME];
        const std::size_t length = BuildMap27Frame(data.b, data.n, frame);
        Run([&] { port.Deliver(frame, length); }, &data);
    }

    FUZZ_CHECKER void Queue(int n, int opIndex)
    {
        NetMessage m{};
        m[0] = static_cast<std::uint8_t>(n);
        const Queued q{n, opIndex};
        for (int k = 0; k < n; ++k) m[k + 1] = QueuedByte(q, k);
        const QueueResult want = n > MAX_LT_MESSAGE                  ? QueueResult::TooLong
                                 : queuedBytes + n + 1 > QUEUE_ROOM ? QueueResult::Full
                                                                     : QueueResult::Queued;
        // Booked first: the step may carry it at once.
        if (want == QueueResult::Queued) {
            queued.Push(q);
            queuedBytes += n + 1;
        }
        QueueResult result{};
        Run([&] {
            result = QueueMessage(m);
            LinkService();
        });
        Check(result == want);
    }

    // Moves virtual time to `until`, one timer tick, frame or move of the model at a time.
    FUZZ_CHECKER void AdvanceTo(std::int64_t until, std::int64_t maxEvents)
    {
        for (std::int64_t events = 0; events < maxEvents; ++events) {
            std::int64_t next = until + 1;
            for (VirtualTimer* t : {&establish, &retry, &activity})
                if (t->Armed()) next = std::min(next, t->DueAt());
            if (!toPc.Empty()) next = std::min(next, toPc.Front().due);
            if (!toRadio.Empty()) next = std::min(next, toRadio.Front().due);
            if (modelOn && model.NextDue() >= 0) next = std::min(next, model.NextDue());
            if (next > until) {
                Run([&] { clock.Advance(until - clock.Now()); });
                return;
            }
            // The timers due by then fire first, each step checked.
            Run([&] { clock.Advance(std::max<std::int64_t>(0, next - clock.Now())); });
            model.now = clock.Now();
            if (!toPc.Empty() && toPc.Front().due <= model.now) {
                const Msg f = toPc.Front().msg;
                toPc.Pop();
                Inject(f);
            } else if (!toRadio.Empty() && toRadio.Front().due <= model.now) {
                const Msg f = toRadio.Front().msg;
                toRadio.Pop();
                if (modelOn) model.Hear(f);
            } else if (modelOn && model.NextDue() >= 0 && model.NextDue() <= model.now) {
                model.Tick();
            }
        }
        Check(false); // more events than any settled link produces: a livelock
    }
};

// Far more timer ticks and frames than a settled link brings in the times below.
constexpr std::int64_t MAX_EVENTS = 20000;
// After the script: the traffic in flight drains (each message a round trip at the most,
// the model's repeats included), then 30 s to settle past any retries and the fall back
// from Wait, then a window of a keep-alive period in which the output must be bounded.
constexpr std::int64_t DRAIN_STEP_MS = 10000;
constexpr int DRAIN_STEPS = 60;
constexpr std::int64_t SETTLE_MS = 30000;
constexpr std::int64_t WINDOW_MS = 15000;
// A radio that never agrees holds no traffic: past one LINK_WAIT spell, a few LR periods show the cadence.
constexpr std::int64_t STUBBORN_SETTLE_MS = MAX_ATTEMPTS * LINK_REQUEST_INTERVAL_MS;
constexpr std::int64_t STUBBORN_WINDOW_MS = 5000;

constexpr int STEPS_MS[] = {1, 5, 10, 50, 100, 299, 300, 301, 499, 500, 501, 1000, 3300, 6000, 15000, 75000};

} // namespace

// A small quarantine keeps the resident size well below the runs' limit while
// use-after-free is still caught for recent frees.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096) return 0;
    ResetCoreState();
    // One place for every input's harness, so that its buffers are not fresh pages each time.
    alignas(Harness) static unsigned char storage[sizeof(Harness)];
    static Harness* h = nullptr;
    if (h) h->~Harness();
    h = new (storage) Harness;
    Input in{data, size};
    InstallOperator(&h->op);
    ViewSet views;
    views.pmrRxList = &h->tap; // OperatingMode 2: the hex line of each delivery, nothing decoded
    InstallViews(views);
    DebugMode = 1;
    OperatingMode = 2;

    // The model radio: its kind and habits, and a line of 0 to 3000 ms.
    const std::uint8_t setup = in.Byte(), habits = in.Byte(), delay = in.Byte(), period = in.Byte();
    ModelRadio& model = h->model;
    model.kind = (setup >> 1) % 3;
    model.credit = static_cast<CreditStyle>(habits % 3);
    model.dropUnacked = (habits & 0x04) != 0;
    model.restartAfter = (habits >> 3) & 0x07;
    model.delayMs = 1 + delay * 3000 / 255;
    model.retryMs = 100 + period % 10 * 100;
    // It gives up only after repeats that outlast the round trip, or it never could be reached.
    model.retries = std::max(3 + (period >> 4), (2 * model.delayMs + 1000) / model.retryMs + 1);
    if ((setup & 1) == 0 && StartComms() == 1) h->Run([] { LinkReset(); });

    int ops = 0;
    while (!in.Done() && ++ops < 400) {
        const std::uint8_t code = in.Byte();
        switch (code % 16) {
        case 0: { // LR, with the PC's parameters or others
            const std::uint8_t a = in.Byte(), b = in.Byte();
            const bool same = (code & 0x10) != 0;
            h->Inject(MakeMsg({LINK_MSG_LR, same ? LinkParam1 : a, same ? LinkParam2 : b, 0x01}));
            break;
        }
        case 1: { // LA: acknowledging everything, nothing new, or any N(R); any credit
            const std::uint8_t pick = in.Byte(), credit = in.Byte();
            const std::uint8_t nr = (pick & 3) == 0   ? static_cast<std::uint8_t>(h->lastNewNs.value_or(0) + 1)
                                    : (pick & 3) == 1 ? LastAcked
                                                      : pick;
            h->Inject(MakeMsg({LINK_MSG_LA, nr, static_cast<std::uint8_t>(credit & 0x80 ? credit : credit & 3), 0x00}));
            break;
        }
        case 2: { // a new LT from the radio: the next N(S) or any
            const std::uint8_t pick = in.Byte();
            const std::uint8_t ns = (pick & 1) ? h->radioNs++ : pick;
            Msg lt = MakeMsg({LINK_MSG_LT, ns, 0x01, 0x00});
            const int n = in.Byte() % 32;
            for (int k = 0; k < n; ++k) lt.b[lt.n++] = in.Byte();
            h->lastInjectedLt = lt;
            h->haveInjectedLt = true;
            h->Inject(lt);
            break;
        }
        case 3: // the radio's last LT again
            if (h->haveInjectedLt) {
                const Msg lt = h->lastInjectedLt;
                h->Inject(lt);
            }
            break;
        case 4: { // any frame of 0 to 15 bytes
            const int n = in.Byte() % 16;
            Msg f;
            for (int k = 0; k < n; ++k) f.b[f.n++] = in.Byte();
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
            h->Queue((pick & 0x80) ? 224 + (pick & 0x1F) : pick % 40, ops);
            break;
        }
        case 10: h->Run([] { LinkReset(); }); break;
        case 11: h->Run([] { StopComms(); }); break;
        case 12: h->Run([&] { h->port.SetOpen(false); }); break; // the device goes away
        case 13: h->Run([] { StartComms(); }); break;
        case 14: h->modelOn = !h->modelOn; break;
        case 15: // the model radio: a message of its own, or a restart while traffic flows
            model.now = h->clock.Now();
            if (code & 0x10) model.Restart();
            else if (!model.queue.Full()) model.queue.Push(++h->modelIds), model.Pump();
            break;
        default: break;
        }
    }

    // The script is over; only the model radio talks. The traffic drains; after 30 s more
    // to settle, the next 15 s must carry no more than a link at rest: a radio that agrees
    // sees a keep-alive and at most a re-establishment (40 frames allow for far more on a
    // short line, plus what a round trip of the line holds); one that never agrees, after a
    // LINK_WAIT spell, sees the LR cadence for 5 s, at most four frames per 500 ms period. A
    // livelock sends thousands.
    h->modelOn = true;
    if (!h->port.IsOpen() && StartComms() == 1) h->Run([] { LinkReset(); });
    for (int i = 0; i < DRAIN_STEPS && model.kind != 2; ++i) {
        const bool drained = TxQueueEmpty() && RetryCount == 0 && model.Idle() && h->toPc.Empty() && h->toRadio.Empty();
        if (drained && LinkState == LINK_ESTABLISHED) break;
        h->AdvanceTo(h->clock.Now() + DRAIN_STEP_MS, MAX_EVENTS);
    }
    const bool stubborn = model.kind == 2;
    h->AdvanceTo(h->clock.Now() + (stubborn ? STUBBORN_SETTLE_MS : SETTLE_MS), MAX_EVENTS);
    const std::int64_t before = h->framesWritten;
    const std::int64_t window = stubborn ? STUBBORN_WINDOW_MS : WINDOW_MS;
    h->AdvanceTo(h->clock.Now() + window, MAX_EVENTS);
    // A re-establishment over the line costs besides the LRs of a round trip and the
    // answers to them, at most four frames per LR period each way.
    const std::int64_t inFlight = 4 * (2 * model.delayMs / LINK_REQUEST_INTERVAL_MS);
    const std::int64_t bound = stubborn ? 4 * (window / LINK_REQUEST_INTERVAL_MS) : 40 + inFlight;
    Check(h->framesWritten - before <= bound);
    return 0;
}
