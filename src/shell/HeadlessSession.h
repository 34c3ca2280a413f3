#pragma once
// The core without windows: one session puts the serial module on a port and its timers and,
// where kvterm has windows, text views that report what the receive lists, the definition
// grids, the call-progress label, the NPD button, the lamps, the monitor and the message
// boxes would show. Its operations are the buttons: each fills the fields the window would
// hold and calls the very composer the window calls, inside a handler edge, so the checks,
// the boxes and the Job No. counting are kvterm's own. kvcli and kvdecode drive the core
// through it; kvterm's composition root (app/Program) keeps its windows.
//
// One session at a time: it starts from the process-start state, installs its views,
// operator and message watcher for its lifetime, then puts back the views and operator that
// were installed before and leaves the core at the process-start state. It never reads or
// writes the settings file.
#include "link/Com_lvl2.h"
#include "platform/Operator.h"
#include "platform/SerialPort.h"
#include "platform/Timer.h"
#include "platform/Views.h"
#include "pmr/PMR_Form.h"
#include "trunk/CFG_Form.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TCOM_LVL0_Serial;

// Which terminal window a receive list or grid belongs to.
enum class HeadlessTerminal { Trunk, Pmr };
enum class HeadlessBox { Error, Warning, Info, Exception };
// Why the link lost a message: sent and never acknowledged, or still waiting in the queue.
enum class HeadlessLoss { Unacknowledged, Queued };

struct HeadlessGridRow {
    std::string value;   // two hex digits
    std::string meaning; // the decoder's label
};

// What the windows would show, as it happens. Texts are the core's 8-bit (Latin-1) bytes;
// messages are NetMessages (count byte first). Every report has an empty default.
class IHeadlessEvents {
public:
    virtual ~IHeadlessEvents() = default;
    virtual void RxLine(HeadlessTerminal /*list*/, std::string_view /*text*/) {}
    // After each decoding: the grid's rows in use, in order.
    virtual void GridShown(HeadlessTerminal /*grid*/, const std::vector<HeadlessGridRow>& /*rows*/) {}
    // Every text the call-progress label is given, also one it already shows.
    virtual void CallProgress(std::string_view /*text*/) {}
    // The NPD button's caption, when it changes.
    virtual void NpdCaption(std::string_view /*text*/) {}
    // A lamp that goes on or off (HeadlessLampName names it).
    virtual void Lamp(int /*lamp*/, bool /*on*/) {}
    // The serial monitor's link state, when it changes.
    virtual void LinkStateText(std::string_view /*text*/) {}
    // A serial monitor line: one per frame, both ways.
    virtual void Trace(std::string_view /*text*/) {}
    virtual void Box(HeadlessBox /*kind*/, std::string_view /*text*/) {}
    virtual void Beep() {}
    // The link layer took a message off the queue and wrote it to the line.
    virtual void Sent(const std::uint8_t* /*message*/) {}
    // A message the link gave up: at a link reset, or when the link was established anew.
    virtual void Lost(HeadlessLoss /*why*/, const std::uint8_t* /*message*/) {}
    // A message the link layer handed to the dispatcher (DeliveryBuffer; count 0 for the
    // reset indication).
    virtual void Delivered(const std::uint8_t* /*message*/) {}
    // Once a session: a message was shown with the sender's fleet number before any
    // Numbering Information was decoded, so that number is not the radio's.
    virtual void UnitNumbersWithoutNumbering() {}
};

// What Setup would hold, without a settings file.
struct HeadlessSetup {
    int mode = 0;       // 0 Trunk, 1 PMR
    int protocol = 0;   // 0 MAP27, 1 SUP
    bool debug = false; // the receive lists get each message's hex line
    int comPortIndex = 0; // COM1
};

// "Link", "Radio", then the three lamps by mode ("Service", "Busy", "Transmit" in Trunk
// mode; "Carrier", "Valid Signal", "Transmit" in PMR mode), as the main window's hints name them.
std::string_view HeadlessLampName(int lamp, int mode);
// A sent message by the command table's name of its type (MAP27), or "SUP type XX".
std::string SentMessageName(const std::uint8_t* message, int protocol);

class THeadlessSession final : private IOperator, private IMessageWatcher {
public:
    // The three link timers, and the detection timer that Start runs as the main window does.
    THeadlessSession(ISerialPort& port, ITimer& linkEstablishTimer, ITimer& retryTimer, ITimer& activityTimer,
                     ITimer& detectTimer, IHeadlessEvents& events, const HeadlessSetup& setup = {});
    ~THeadlessSession() override;
    THeadlessSession(const THeadlessSession&) = delete;
    THeadlessSession& operator=(const THeadlessSession&) = delete;

    const HeadlessSetup& Setup() const { return setup_; }
    // Setup's OK: the record's fields and the port moved as ApplySetup does, then a link reset.
    void ApplySetup(const HeadlessSetup& setup);

    // The main window's Start: true when the port opened (the link is then reset).
    bool Start();
    // The monitor's Stop: lamps 0 and 1 off, the port closed and the timers stopped.
    void Stop();
    // The main window's Initialise.
    bool Initialise();

    // DTE Interface window. Each sets the fields the window would show and presses its
    // button; true when a message was queued.
    bool SendStatus(std::string_view toUnit, std::string_view statusNumber);
    bool SendSdm(std::string_view toUnit, std::string_view text);
    bool SendEdm(std::string_view toUnit, std::string_view text);
    bool SendNpdData(std::string_view toUnit, std::string_view text); // SEND with "NPD" selected
    // Setup NPD Call (with "NPD" selected, where the button shows), whatever the caption reads.
    bool SetupNpdCall(std::string_view toUnit);
    // CLEAR DOWN, whatever the caption reads.
    bool ClearDown();
    // CANCEL, cause by the data call type last used.
    bool CancelCall(std::string_view toUnit);
    // The command panel: row chosen in the list (its saved or default parameters), the
    // parameter text replaced when params is given, then its SEND.
    bool SendCommand(int row, const std::string* params);
    // The command panel's Prefix and Ident fields.
    void SetCommandAddress(std::string_view prefix, std::string_view ident);
    // The Job No. of the terminal of the mode in force.
    void SetJobNo(std::string_view jobNo);

    // PMR DTE window.
    bool SendPmrData(std::string_view toUnit, std::string_view text);
    bool SendGpsPoll(std::string_view toUnit);
    bool SendChannelChange(std::string_view toUnit, std::string_view channel);
    // Retry: the last format's message built afresh from the fields, Job No. unchanged.
    bool RetryPmr();
    void SetRingTone(int tone);

    // A network-layer message as it is (NetMessage), through the queue.
    bool SendRaw(const std::uint8_t* message);

    const CfgFields& TrunkFields() const { return cfg_; }
    const PmrFields& PmrFieldsNow() const { return pmr_; }
    std::string NpdCaptionNow() const { return npd_.Text(); }

    bool PortOpen() const;
    // Nothing queued and nothing sent that waits for its acknowledgement.
    bool Idle() const;
    // What Idle waits for, oldest first: the unacknowledged, then the queued.
    struct Pending {
        HeadlessLoss why;
        std::vector<std::uint8_t> message;
    };
    std::vector<Pending> PendingMessages() const;

    // For reading a recording. Setup's Mode choice alone: the record's mode and the working
    // copy, without the link reset of OK.
    void SetOperatingMode(int mode);
    // A MAP27 message decoded as a click on its hex line in the DTE Interface window decodes
    // it, with every effect of the decoder (a recording's Numbering Information learnt).
    void DecodeMap27(const std::uint8_t* body, int length);
    // A link reset (the link layer's own, also its reset indication).
    void ResetLink();
    // The recording began while the link was up: the link as the terminal had it, with the
    // radio's next LT numbered ns.
    void JoinEstablishedLink(std::uint8_t ns);
    // The receiver forgets a frame it has half read.
    void DropPartialFrame();

private:
    class ListView;
    class GridView;
    class LampView;
    class MonitorView;

    // IOperator
    void Beep() override;
    void ErrorBox(std::string_view text) override;
    void WarningBox(std::string_view text) override;
    void InfoBox(std::string_view text) override;
    void ShowException(std::string_view text) override;
    // IMessageWatcher
    void Taken(const std::uint8_t* message) override;
    void GivenUp(int count) override;
    void Discarded(const std::uint8_t* message) override;
    void Delivered(const std::uint8_t* message) override;

    bool SendCfgDataCall(int dataType, std::string_view toUnit, std::string_view text);
    void TypePmrToUnit(std::string_view toUnit);
    bool SendPmr(int format);
    void ApplyWorkingSetup();

    IHeadlessEvents& events_;
    ViewSet previousViews_;
    IOperator* previousOperator_;
    HeadlessSetup setup_;
    ITimer& detectTimer_;
    CfgFields cfg_;
    CfgCommandFields command_;
    PmrFields pmr_;
    int lastPmrFormat_ = 0;
    bool numberingMissingTold_ = false;
    std::deque<std::vector<std::uint8_t>> taken_; // newest last, for what a restart gives up

    class CaptionView final : public ITextView {
    public:
        CaptionView(IHeadlessEvents& events, std::string initial, bool everyText)
            : events_(events), text_(std::move(initial)), everyText_(everyText)
        {
        }
        void SetText(std::string_view text) override;
        std::string Text() const override { return text_; }

    private:
        IHeadlessEvents& events_;
        std::string text_;
        bool everyText_; // call progress reports every text, the NPD caption its changes
    };
    CaptionView callStatus_;
    CaptionView npd_;
    std::unique_ptr<ListView> trunkList_, pmrList_;
    std::unique_ptr<GridView> trunkGrid_, pmrGrid_;
    std::unique_ptr<LampView> lamps_;
    std::unique_ptr<MonitorView> monitor_;
    std::unique_ptr<TCOM_LVL0_Serial> serial_;
};
