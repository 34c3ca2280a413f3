#include "shell/HeadlessSession.h"

#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"
#include "link/COM_LVL00.h"
#include "link/Com_lvl1.h"
#include "platform/Convert.h"
#include "platform/NetMessage.h"
#include "shell/CoreState.h"
#include "shell/MainForm.h"
#include "trunk/Txfunc_unit.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int GRID_ROWS = 48;
constexpr int LAMPS = 5;
// Far more than a link's credit lets out unacknowledged.
constexpr std::size_t TAKEN_KEPT = 256;
constexpr const char* CLEAR_DOWN_CAPTION = "CLEAR DOWN";
constexpr const char* SETUP_NPD_CAPTION = "Setup NPD Call";

std::vector<std::uint8_t> Copy(const std::uint8_t* message)
{
    return std::vector<std::uint8_t>(message, message + 1 + message[0]);
}

} // namespace

std::string_view HeadlessLampName(int lamp, int mode)
{
    constexpr std::string_view trunk[LAMPS] = {"Link", "Radio", "Service", "Busy", "Transmit"};
    constexpr std::string_view pmr[LAMPS] = {"Link", "Radio", "Carrier", "Valid Signal", "Transmit"};
    if (lamp < 0 || lamp >= LAMPS) return "?";
    return mode == 1 ? pmr[lamp] : trunk[lamp];
}

std::string SentMessageName(const std::uint8_t* message, int protocol)
{
    char hex[3] = {};
    if (protocol == PROTOCOL_MAP27) {
        if (message[0] < 1) return "empty message";
        for (const TxCommand& row : TxCommandTable)
            if (row.Code == message[1]) return row.Name;
        PutHexByte(message[1], hex);
        return std::string("type ") + hex;
    }
    if (message[0] < 2) return "SUP message";
    PutHexByte(message[2], hex);
    return std::string("SUP type ") + hex;
}

// ---- the views ----

class THeadlessSession::ListView final : public IRxList {
public:
    ListView(IHeadlessEvents& events, HeadlessTerminal which) : events_(events), which_(which) {}
    void AddLine(std::string_view text) override { events_.RxLine(which_, text); }

private:
    IHeadlessEvents& events_;
    HeadlessTerminal which_;
};

// The decoders end with ShowByteMeanings, which blanks every row, fills the message's rows and
// moves to the first cell: that move reports the rows in use.
class THeadlessSession::GridView final : public IDefinitionGrid {
public:
    GridView(IHeadlessEvents& events, HeadlessTerminal which) : events_(events), which_(which)
    {
        for (auto& column : cells_) column.fill(" ");
    }
    int RowCount() const override { return GRID_ROWS; }
    void SetCell(int col, int row, std::string_view text) override
    {
        if (col >= 0 && col < 2 && row >= 0 && row < GRID_ROWS) cells_[col][row] = text;
    }
    void SetCurrentCell(int col, int row) override
    {
        if (col != 0 || row != 0) return;
        std::vector<HeadlessGridRow> rows;
        // A value is two hex digits, never the blank of an unused row.
        for (int r = 0; r < GRID_ROWS && cells_[0][r] != " "; ++r) rows.push_back({cells_[0][r], cells_[1][r]});
        events_.GridShown(which_, rows);
    }

private:
    IHeadlessEvents& events_;
    HeadlessTerminal which_;
    std::array<std::array<std::string, GRID_ROWS>, 2> cells_;
};

void THeadlessSession::CaptionView::SetText(std::string_view text)
{
    const bool changed = text != text_;
    text_ = text;
    if (everyText_)
        events_.CallProgress(text);
    else if (changed)
        events_.NpdCaption(text);
}

class THeadlessSession::LampView final : public ILampView {
public:
    explicit LampView(IHeadlessEvents& events) : events_(events) { on_.fill(false); }
    void SetLampColour(int lamp, std::uint32_t rgb) override
    {
        if (lamp < 0 || lamp >= LAMPS) return;
        const bool on = rgb != LAMP_WHITE;
        if (on == on_[lamp]) return;
        on_[lamp] = on;
        events_.Lamp(lamp, on);
    }

private:
    IHeadlessEvents& events_;
    std::array<bool, LAMPS> on_;
};

class THeadlessSession::MonitorView final : public IMonitorView {
public:
    explicit MonitorView(IHeadlessEvents& events) : events_(events) {}
    void AddLine(std::string_view text) override { events_.Trace(text); }
    void SetLinkState(std::string_view text) override
    {
        if (text == state_) return;
        state_ = text;
        events_.LinkStateText(text);
    }

private:
    IHeadlessEvents& events_;
    std::string state_;
};

// ---- the session ----

THeadlessSession::THeadlessSession(ISerialPort& port, ITimer& linkEstablishTimer, ITimer& retryTimer,
                                   ITimer& activityTimer, ITimer& detectTimer, IHeadlessEvents& events,
                                   const HeadlessSetup& setup)
    : events_(events), previousViews_(Views()), previousOperator_(&Operator()), setup_(setup), detectTimer_(detectTimer), cfg_(InitialCfgFields()), pmr_(DefaultPmrFields()),
      callStatus_(events, "Call Progress", true), npd_(events, SETUP_NPD_CAPTION, false),
      trunkList_(std::make_unique<ListView>(events, HeadlessTerminal::Trunk)),
      pmrList_(std::make_unique<ListView>(events, HeadlessTerminal::Pmr)),
      trunkGrid_(std::make_unique<GridView>(events, HeadlessTerminal::Trunk)),
      pmrGrid_(std::make_unique<GridView>(events, HeadlessTerminal::Pmr)),
      lamps_(std::make_unique<LampView>(events)), monitor_(std::make_unique<MonitorView>(events))
{
    ResetCoreState();
    InstallOperator(this);
    InstallMessageWatcher(this);
    ViewSet views;
    views.trunkRxList = trunkList_.get();
    views.pmrRxList = pmrList_.get();
    views.trunkGrid = trunkGrid_.get();
    views.pmrGrid = pmrGrid_.get();
    views.callStatus = &callStatus_;
    views.npdButton = &npd_;
    views.lamps = lamps_.get();
    views.monitor = monitor_.get();
    InstallViews(views);
    ApplyWorkingSetup();
    serial_ = std::make_unique<TCOM_LVL0_Serial>(linkEstablishTimer, retryTimer, activityTimer, port);
    // The main window's detection timer: 500 ms, started by Start.
    detectTimer_.SetEnabled(false);
    detectTimer_.SetInterval(500);
    detectTimer_.SetTickHandler([this] { RunHandler([this] { DetectMobileTick(detectTimer_); }); });
}

THeadlessSession::~THeadlessSession()
{
    detectTimer_.SetTickHandler({});
    // No port event or link tick reaches the views from here on.
    serial_.reset();
    InstallViews(previousViews_);
    InstallMessageWatcher(nullptr);
    InstallOperator(previousOperator_);
    ResetCoreState();
}

void THeadlessSession::ApplyWorkingSetup()
{
    SettingsRecord.ComPortIndex = setup_.comPortIndex;
    SettingsRecord.ModeSetting = setup_.mode;
    SettingsRecord.DebugSetting = setup_.debug ? 1 : 0;
    SettingsRecord.ProtocolSetting = setup_.protocol;
    OperatingMode = setup_.mode;
    DebugMode = setup_.debug ? 1 : 0;
}

void THeadlessSession::ApplySetup(const HeadlessSetup& setup)
{
    RunHandler([&] {
        setup_ = setup;
        SetupChoices choices;
        choices.comPortIndex = setup.comPortIndex;
        choices.mode = setup.mode;
        choices.debug = setup.debug;
        choices.protocol = setup.protocol;
        DebugMode = setup.debug ? 1 : 0; // Setup's check box changes it at once
        ::ApplySetup(choices);
        LinkReset();
    });
}

bool THeadlessSession::Start()
{
    bool opened = false;
    RunHandler([&] {
        if (!detectTimer_.Enabled()) detectTimer_.SetEnabled(true);
        if (StartComms() == 1) {
            opened = true;
            LinkReset();
        }
    });
    return opened;
}

void THeadlessSession::Stop()
{
    RunHandler([] {
        SetLamp(0, 0);
        SetLamp(1, 0);
        StopComms();
    });
}

bool THeadlessSession::Initialise()
{
    bool queued = false;
    RunHandler([&] { queued = SendInitialise(); });
    return queued;
}

bool THeadlessSession::SendCfgDataCall(int dataType, std::string_view toUnit, std::string_view text)
{
    cfg_.dataType = dataType;
    cfg_.toUnit = toUnit;
    if (dataType == DATA_TYPE_STATUS)
        cfg_.statusNumber = text;
    else
        cfg_.message = text;
    bool queued = false;
    RunHandler([&] { queued = ::SendDataCall(cfg_); });
    return queued;
}

bool THeadlessSession::SendStatus(std::string_view toUnit, std::string_view statusNumber)
{
    return SendCfgDataCall(DATA_TYPE_STATUS, toUnit, statusNumber);
}

bool THeadlessSession::SendSdm(std::string_view toUnit, std::string_view text)
{
    return SendCfgDataCall(DATA_TYPE_SDM, toUnit, text);
}

bool THeadlessSession::SendEdm(std::string_view toUnit, std::string_view text)
{
    return SendCfgDataCall(DATA_TYPE_EDM, toUnit, text);
}

bool THeadlessSession::SendNpdData(std::string_view toUnit, std::string_view text)
{
    return SendCfgDataCall(DATA_TYPE_NPD, toUnit, text);
}

bool THeadlessSession::SetupNpdCall(std::string_view toUnit)
{
    cfg_.dataType = DATA_TYPE_NPD;
    cfg_.toUnit = toUnit;
    CfgFields pressed = cfg_;
    pressed.npdCaption = SETUP_NPD_CAPTION;
    bool queued = false;
    RunHandler([&] { queued = SetupOrClearNpdCall(pressed); });
    return queued;
}

bool THeadlessSession::ClearDown()
{
    CfgFields pressed = cfg_;
    pressed.npdCaption = CLEAR_DOWN_CAPTION;
    bool queued = false;
    RunHandler([&] { queued = SetupOrClearNpdCall(pressed); });
    return queued;
}

bool THeadlessSession::CancelCall(std::string_view toUnit)
{
    cfg_.toUnit = toUnit;
    bool queued = false;
    RunHandler([&] { queued = ::CancelCall(cfg_); });
    return queued;
}

bool THeadlessSession::SendCommand(int row, const std::string* params)
{
    bool queued = false;
    RunHandler([&] {
        command_.command = row;
        ChooseTxCommand(command_);
        if (params) command_.data = *params;
        queued = SendTxCommand(command_);
    });
    return queued;
}

void THeadlessSession::SetCommandAddress(std::string_view prefix, std::string_view ident)
{
    command_.prefix = prefix;
    command_.ident = ident;
    RunHandler([&] {
        StoreTrunkPrefix(prefix);
        StoreTrunkIdent(ident);
    });
}

void THeadlessSession::SetJobNo(std::string_view jobNo)
{
    if (setup_.mode == 1)
        pmr_.jobNo = jobNo;
    else
        cfg_.jobNo = jobNo;
}

void THeadlessSession::TypePmrToUnit(std::string_view toUnit)
{
    if (pmr_.toUnit == toUnit) return;
    pmr_.toUnit = toUnit;
    // The window's change handler runs as the text changes.
    RunHandler([&] { CheckPmrToUnit(pmr_); });
}

bool THeadlessSession::SendPmr(int format)
{
    pmr_.dataFormat = format;
    lastPmrFormat_ = format;
    bool queued = false;
    RunHandler([&] { queued = SendPmrMessage(pmr_, PmrSender::Send); });
    return queued;
}

bool THeadlessSession::SendPmrData(std::string_view toUnit, std::string_view text)
{
    TypePmrToUnit(toUnit);
    pmr_.data = text;
    return SendPmr(PMR_FORMAT_DATA);
}

bool THeadlessSession::SendGpsPoll(std::string_view toUnit)
{
    TypePmrToUnit(toUnit);
    return SendPmr(PMR_FORMAT_GPS_POLL);
}

bool THeadlessSession::SendChannelChange(std::string_view toUnit, std::string_view channel)
{
    TypePmrToUnit(toUnit);
    pmr_.channel = channel;
    return SendPmr(PMR_FORMAT_CHANNEL_CHANGE);
}

bool THeadlessSession::RetryPmr()
{
    pmr_.dataFormat = lastPmrFormat_;
    bool queued = false;
    RunHandler([&] { queued = SendPmrMessage(pmr_, PmrSender::Retry); });
    return queued;
}

void THeadlessSession::SetRingTone(int tone) { pmr_.ringTone = tone; }

bool THeadlessSession::SendRaw(const std::uint8_t* message)
{
    bool queued = false;
    RunHandler([&] { queued = SendQueuedMessage(message); });
    return queued;
}

bool THeadlessSession::PortOpen() const { return PortIsOpen(); }

bool THeadlessSession::Idle() const
{
    if (!TxQueueEmpty() || TransferKeptForNextLink()) return false;
    return LinkState != LINK_ESTABLISHED || SendSeq == LastAcked;
}

std::vector<THeadlessSession::Pending> THeadlessSession::PendingMessages() const
{
    std::vector<Pending> pending;
    // The LT kept for the next link was the newest taken, and nothing was sent after it.
    const std::size_t kept = TransferKeptForNextLink() ? 1 : 0;
    const std::size_t sent = LinkState == LINK_ESTABLISHED ? static_cast<std::uint8_t>(SendSeq - LastAcked) : 0;
    const std::size_t unacknowledged = std::min(sent + kept, taken_.size());
    for (std::size_t i = taken_.size() - unacknowledged; i < taken_.size(); ++i)
        pending.push_back({HeadlessLoss::Unacknowledged, taken_[i]});
    ForEachQueuedMessage([&](const std::uint8_t* message) { pending.push_back({HeadlessLoss::Queued, Copy(message)}); });
    return pending;
}

void THeadlessSession::SetOperatingMode(int mode)
{
    setup_.mode = mode;
    SettingsRecord.ModeSetting = mode;
    OperatingMode = mode;
}

void THeadlessSession::DecodeMap27(const std::uint8_t* body, int length)
{
    RunHandler([&] { DecodeMap27Message(body, length); });
}

void THeadlessSession::ResetLink()
{
    RunHandler([] { LinkReset(); });
}

void THeadlessSession::JoinEstablishedLink(std::uint8_t ns) { ::JoinEstablishedLink(ns); }

void THeadlessSession::DropPartialFrame()
{
    if (ProtocolMode == PROTOCOL_SUP)
        AbortPartialFrame();
    else if (RxState != RX_HUNT)
        PortReset();
}

// ---- operator and watcher ----

void THeadlessSession::Beep() { events_.Beep(); }
void THeadlessSession::ErrorBox(std::string_view text) { events_.Box(HeadlessBox::Error, text); }
void THeadlessSession::WarningBox(std::string_view text) { events_.Box(HeadlessBox::Warning, text); }
void THeadlessSession::InfoBox(std::string_view text) { events_.Box(HeadlessBox::Info, text); }
void THeadlessSession::ShowException(std::string_view text) { events_.Box(HeadlessBox::Exception, text); }

void THeadlessSession::Taken(const std::uint8_t* message)
{
    taken_.push_back(Copy(message));
    if (taken_.size() > TAKEN_KEPT) taken_.pop_front();
    events_.Sent(message);
}

void THeadlessSession::GivenUp(int count)
{
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), taken_.size());
    for (std::size_t i = taken_.size() - n; i < taken_.size(); ++i)
        events_.Lost(HeadlessLoss::Unacknowledged, taken_[i].data());
    taken_.clear();
}

void THeadlessSession::Discarded(const std::uint8_t* message) { events_.Lost(HeadlessLoss::Queued, message); }

void THeadlessSession::Delivered(const std::uint8_t* message)
{
    events_.Delivered(message);
    if (numberingMissingTold_ || !FleetNumberWithoutNumbering(message)) return;
    numberingMissingTold_ = true;
    events_.UnitNumbersWithoutNumbering();
}
