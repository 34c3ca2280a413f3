#pragma once
// The emulated radio: a MAP27 trunked mobile or a SUP conventional radio at the far end
// of the serial line. Pure logic: bytes in, bytes out through a callback, time passed in
// as monotonic milliseconds, so the POSIX shell around it owns the pty, the clock and stdin.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// How the radio meets a link request. Table: as the terminal's own table (in Wait an
// equal LR establishes and draws an LA). AnswerEveryRequest: every LR, also while up, is
// answered with the radio's own LR and restarts its side; the terminal's LA after that
// exchange establishes the link, as radios following the public MAP27 procedure do.
enum class LinkStyle { Table, AnswerEveryRequest };

// When the radio sends its next LT. OneAtATime: once the last is acknowledged and an LA
// has granted credit. AnyAck: on the credit of every LA, also one acknowledging nothing
// new, with earlier LTs still unacknowledged. EveryAck: one new LT for each LA received,
// whatever its credit, as a script that answers each LA does.
enum class CreditStyle { OneAtATime, AnyAck, EveryAck };

struct RadioOptions {
    bool pmr = false;
    LinkStyle linkStyle = LinkStyle::Table;
    bool negotiate = true;      // false: keeps its own parameters whatever the terminal offers
    int delayMs = 0;            // everything sent reaches the line this much later
    // Link request parameters this radio offers; lowered to the terminal's when those are lower.
    int linkParam1 = 14;
    int linkParam2 = 1;
    int credit = 1;             // credit byte of every LA the radio sends
    int keepAliveMs = 10000;    // LA after this long without a frame sent; 0 = never
    int retryMs = 500;          // retransmission period of an unacknowledged LT
    int retries = 10;           // retransmissions before the radio gives the link up
    CreditStyle creditStyle = CreditStyle::OneAtATime;
    // At a link-down (it gives up, or an LR restarts it), its LTs not yet acknowledged are
    // dropped, or with this sent again, first, in the next link (which may deliver one twice
    // when only its acknowledgement was lost).
    bool resendUnacked = false;
    // Restarts its side of the link (as the command lr 1) right after taking this many
    // messages from the terminal, once; 0 never.
    int restartAfterMessages = 0;
    int progressDelayMs = 300;  // alerting to connected, for NPD set-up
    bool silent = false;
    // false: take the terminal's messages without answering them (a replay sends only what
    // was recorded).
    bool answer = true;
    // Numbering Information b1..b14 (the fleet of the known example: prefix 5, own ident
    // 0x0C35, individual base 0x0C1E with two-digit units, highest ident 3200, group base
    // 0x0D7A with three-digit groups, highest group 3584, group 05 0D7A).
    std::uint8_t numbering[14] = {0x05, 0x0C, 0x35, 0x0C, 0x1E, 0x0C, 0x80,
                                  0x8D, 0x7A, 0x0E, 0x00, 0x05, 0x0D, 0x7A};
    // Operating Condition b1..b3: in service, field strength, MCDT indefinite.
    std::uint8_t condition[3] = {0x04, 0x1F, 0xFF};
    // SUP Status Report: signal data, flags 00 91 (carrier, transmit, valid signal), RSSI 0x40, channel 300.
    Bytes statusReport = {0x00, 0x9B, 0x00, 0x00, 0x91, 0x40, 0x01, 0x2C};
};

// One line per event, "YYYY-MM-DDTHH:MM:SS.mmmZ tag text" (UTC, the date included so that
// times stay in order across midnight), flushed at once so a reader sees it live.
class FrameLog {
public:
    explicit FrameLog(std::FILE* out) : out_(out) {}
    void Line(std::string_view tag, std::string_view text);
    static std::string Hex(const std::uint8_t* data, std::size_t n);

private:
    std::FILE* out_;
};

class Radio {
public:
    using Writer = std::function<void(const std::uint8_t*, std::size_t)>;
    Radio(const RadioOptions& options, FrameLog& log, Writer write);

    void OnBytes(const std::uint8_t* data, std::size_t n, std::int64_t now);
    // Runs whatever is due at now: retries, keep-alives, delayed answers, slow bytes, script.
    void Tick(std::int64_t now);
    // Earliest time something is due, or -1.
    std::int64_t NextDeadline() const;

    // One command line (stdin or script). Returns an error text, empty on success.
    std::string Command(std::string_view line, std::int64_t now);
    void LoadScript(std::vector<std::string> lines, std::int64_t now);
    // Every line of a script tried on a scratch radio that sends nothing and never waits;
    // returns one text per faulty line ("line N: why").
    static std::vector<std::string> CheckScript(const RadioOptions& options, const std::vector<std::string>& lines);

    bool QuitRequested() const { return quit_; }
    // Set by "unplug MS": the shell closes the pty for that long, then offers a fresh one.
    int TakeUnplugRequest();
    // The pty has been replaced: restart the receiver and the link from scratch.
    void PortReplaced();

    bool LinkEstablished() const { return linkState_ == LinkState::Established; }
    // Restarts the radio's side of the link and sends count LRs back to back.
    void RestartLink(int count);

private:
    enum class LinkState { Reset, Wait, Established };
    enum class RxState { Hunt, Syn, SynDle, Data, DataDle, Fcs1, Fcs2 };

    struct Timed {
        std::int64_t due;
        Bytes message;
    };

    // Frame level.
    void ReceiveMap27(std::uint8_t b);
    void ReceiveSup(std::uint8_t b);
    void FrameReceived(const Bytes& frame);
    void SendFrame(const Bytes& data, std::string_view what);
    void WireOut(const std::uint8_t* data, std::size_t n);

    // Radio side of the MAP27 link.
    void LinkFrame(const Bytes& frame);
    void SendLinkRequest();
    void SendLinkAck();
    void EnterEstablished();
    void ResetSequence();
    void GiveUpLink(std::string_view why);
    void PumpLt();
    void SendNewLt();
    void Acknowledged(std::uint8_t nr);
    // The link goes down: the LTs not yet acknowledged are dropped, or go back to the queue.
    void SetAsideUnacked();

    // Radio behaviour above the link.
    void Map27Answer(const Bytes& message);
    void SupAnswer(const Bytes& message);
    void Send(Bytes message);
    void SendLater(Bytes message, int delayMs);

    // Commands.
    std::string Map27Traffic(std::string_view verb, std::string_view args, Bytes& out) const;
    std::string SupTraffic(std::string_view verb, std::string_view args, Bytes& out) const;
    bool UnitToAddress(int unit, std::uint8_t& prefix, std::uint8_t& high, std::uint8_t& low) const;
    void RunScript();
    std::string Execute(std::string_view line);

    RadioOptions options_;
    FrameLog& log_;
    Writer write_;
    std::int64_t now_ = 0;

    // Receiver.
    RxState rxState_ = RxState::Hunt;
    Bytes rxData_;
    std::uint8_t rxFcs1_ = 0;
    std::int64_t rxLastByte_ = 0;
    std::size_t rxExpected_ = 0;   // SUP: message bytes announced by the length byte

    // Link.
    LinkState linkState_ = LinkState::Reset;
    int param1_, param2_;
    std::uint8_t sendSeq_ = 1;  // N(S) of the next new LT
    std::uint8_t recvSeq_ = 1;  // N(S) expected from the terminal
    int peerCredit_ = 0;
    std::deque<Bytes> unacked_;  // LTs sent and not yet acknowledged, oldest first
    int retriesLeft_ = 0;
    std::int64_t retryDue_ = -1;
    std::int64_t keepAliveDue_ = -1;
    std::deque<Bytes> txQueue_;

    // Faults.
    int corruptNext_ = 0;
    int dropNext_ = 0;
    bool withhold_ = false;

    // Scheduled output.
    std::deque<Timed> delayed_;   // bytes held back by options_.delayMs, oldest first
    std::vector<Timed> later_;
    std::deque<std::uint8_t> slowBytes_;
    int slowGapMs_ = 60;
    std::int64_t slowDue_ = -1;

    // Script.
    std::deque<std::string> script_;
    std::int64_t scriptDue_ = -1;
    bool scriptAwaitLink_ = false;
    bool scriptAwaitFrame_ = false; // until a good frame from the terminal arrives
    bool scriptAwaitNumbering_ = false; // until the terminal has been sent our numbering
    std::uint64_t numberingSent_ = 0;   // Numbering Information messages sent
    std::uint64_t numberingAtAwait_ = 0;
    std::uint64_t framesReceived_ = 0;
    std::uint64_t framesAtAwait_ = 0;
    int messagesTaken_ = 0;

    // NPD call in progress, for the Cleared answer to a disconnect.
    std::uint8_t callAddress_[3] = {0, 0, 0};

    bool quit_ = false;
    int unplugMs_ = 0;
    unsigned noiseSeed_ = 1;
};

// Usage text of kvradio --help.
extern const char* const KVRADIO_USAGE;
