#include "LinkFixture.h"

#include "link/Com_util.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

class SerialModule : public LinkFixture {};

namespace {

// dialout's node refused to a user outside the group.
PortFault Denied(int comNumber, const char* device)
{
    PortFault f;
    f.kind = PortFaultKind::PermissionDenied;
    f.comNumber = comNumber;
    f.device = device;
    f.user = "alice";
    f.group = "dialout";
    f.groupMayReadWrite = true;
    return f;
}

} // namespace

TEST_F(SerialModule, ConstructionGivesTheTimersTheirInitialSettings)
{
    EXPECT_EQ(COM_LVL0_Serial, &serial);
    EXPECT_EQ(establishTimer.Interval(), 1000);
    EXPECT_EQ(retryTimer.Interval(), 0);
    EXPECT_EQ(activityTimer.Interval(), 0);
    EXPECT_TRUE(establishTimer.Enabled() && retryTimer.Enabled() && activityTimer.Enabled());
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialModuleLifetime, DestructionClearsTheInstanceAndUnbindsTheTimers)
{
    VirtualClock clock;
    VirtualTimer a(clock), b(clock), c(clock);
    LoopbackPort port;
    {
        TCOM_LVL0_Serial serial(a, b, c, port);
        EXPECT_EQ(COM_LVL0_Serial, &serial);
    }
    EXPECT_EQ(COM_LVL0_Serial, nullptr);
    clock.Advance(5000); // ticks reach no handler
    EXPECT_EQ(a.Ticks(), 5);
}

TEST_F(SerialModule, StartCommsOpensTheConfiguredPort)
{
    SettingsRecord.ComPortIndex = 2;
    establishTimer.SetEnabled(false);
    EXPECT_EQ(StartComms(), 1);
    EXPECT_EQ(port.ComNumber(), 3);
    EXPECT_TRUE(port.autoOpen);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_TRUE(establishTimer.Enabled());
    EXPECT_EQ(establishTimer.Interval(), 1000);
}

TEST_F(SerialModule, AnyIndexFromTheFileGivesASixteenBitComNumberWithoutOverflow)
{
    const struct {
        std::int32_t index;
        int comNumber;
    } cases[] = {
        {0, 1}, {3, 4}, {9, 10}, {-1, 0}, {32766, 32767}, {32767, -32768}, {65535, 0},
        {2147483647, 0}, {-2147483647 - 1, 1},
    };
    for (const auto& c : cases) {
        SettingsRecord.ComPortIndex = c.index;
        port.SetOpen(false);
        StartComms();
        EXPECT_EQ(port.ComNumber(), c.comNumber) << "index " << c.index;
    }
}

TEST_F(SerialModule, PortHeldElsewhereIsReportedAndNotOpened)
{
    // Whatever the platform found out about the holder, Start says the same.
    PortFault held;
    held.kind = PortFaultKind::HeldByOther;
    held.comNumber = 1;
    held.device = "/dev/pts/4";
    held.lock = PortLock{"/var/lock/LCK..pts_4", 4242, "kvterm", "bob", true};
    for (bool withFault : {false, true}) {
        op.boxes.clear();
        if (withFault) port.failFault = held;
        else port.failAlreadyOpen = true;
        EXPECT_EQ(StartComms(), 0);
        EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Error, "Wrong COM Port specified.\nPlease change your COM Port."}));
        EXPECT_FALSE(port.IsOpen());
        EXPECT_TRUE(establishTimer.Enabled() && retryTimer.Enabled() && activityTimer.Enabled());
    }
}

TEST_F(SerialModule, PortsTheUserCannotUseAreReportedAtStartAndNotOpened)
{
    const PortFault denied = Denied(1, "/dev/ttyUSB0");
    PortFault noHardware;
    noHardware.kind = PortFaultKind::NoHardware;
    noHardware.comNumber = 1;
    noHardware.device = "/dev/ttyS0";
    PortFault staleLock;
    staleLock.kind = PortFaultKind::StaleLock;
    staleLock.comNumber = 1;
    staleLock.device = "/dev/ttyUSB0";
    staleLock.user = "alice";
    staleLock.lock = PortLock{"/var/lock/LCK..ttyUSB0", 812, "kvterm", "root", false};
    for (const PortFault& fault : {denied, noHardware, staleLock}) {
        op.boxes.clear();
        port.failFault = fault;
        EXPECT_EQ(StartComms(), 0);
        EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Error, PortFaultText(fault)}));
        EXPECT_FALSE(port.IsOpen());
        EXPECT_TRUE(establishTimer.Enabled() && retryTimer.Enabled() && activityTimer.Enabled());
    }
}

TEST_F(SerialModule, AFaultOfNoKnownKindPropagatesWithItsText)
{
    PortFault other;
    other.comNumber = 1;
    other.device = "/dev/pts/9";
    other.reason = "Input/output error";
    port.failFault = other;
    try {
        StartComms();
        FAIL() << "no error";
    } catch (const EPortError& e) {
        EXPECT_STREQ(e.what(), "COM1 (/dev/pts/9) could not be opened: Input/output error");
    }
    EXPECT_TRUE(op.boxes.empty());
}

TEST_F(SerialModule, OtherOpenFailuresPropagate)
{
    port.failOpenReason = "COM1: no such device";
    EXPECT_THROW(StartComms(), EPortError);
    EXPECT_TRUE(op.boxes.empty());
}

TEST_F(SerialModule, StopCommsSilencesEverything)
{
    ASSERT_EQ(StartComms(), 1);
    LinkReset();
    StopComms();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.autoOpen);
    EXPECT_FALSE(establishTimer.Enabled() || retryTimer.Enabled() || activityTimer.Enabled());
    port.TakeWritten();
    clock.Advance(5000);
    EXPECT_TRUE(port.TakeWritten().empty());
    EXPECT_EQ(LinkState, LINK_RESET);
}

TEST_F(SerialModule, PortResetClearsReceiveStateTakesTheProtocolAndOpens)
{
    RxFrameRing[17] = 0x55;
    CurrentFrame[0] = 3;
    RxWriteIndex = RxReadIndex = RxFrameStart = 40;
    RxFrameCount = 2;
    RxState = RX_FCS2;
    TxCrc = RxCrc = 0x1234;
    SettingsRecord.ProtocolSetting = 1;
    PortReset();
    EXPECT_EQ(RxFrameRing[17], 0);
    EXPECT_EQ(CurrentFrame[0], 0);
    EXPECT_EQ(RxWriteIndex + RxReadIndex + RxFrameStart + RxFrameCount, 0);
    EXPECT_EQ(RxState, RX_HUNT);
    EXPECT_EQ(TxCrc, 0);
    EXPECT_EQ(RxCrc, 0);
    EXPECT_EQ(ProtocolMode, PROTOCOL_SUP);
    EXPECT_TRUE(port.IsOpen());
    PortReset();
    EXPECT_EQ(port.openCount, 1);
}

TEST_F(SerialModule, PortResetLetsAnOpenFailurePropagate)
{
    port.failOpenReason = "busy";
    EXPECT_THROW(PortReset(), EPortError);
}

TEST_F(SerialModule, PortResetLetsAPermissionFaultPropagateWithItsText)
{
    const PortFault denied = Denied(2, "/dev/ttyUSB1");
    port.failFault = denied;
    try {
        PortReset();
        FAIL() << "no error";
    } catch (const EPortError& e) {
        EXPECT_EQ(e.what(), PortFaultText(denied));
    }
    EXPECT_TRUE(op.boxes.empty());
}

TEST_F(SerialModule, RestartTimerStartsThePeriodAfresh)
{
    RestartTimer(TIMER_RETRY, 500);
    clock.Advance(400);
    RestartTimer(TIMER_RETRY, 500);
    clock.Advance(499);
    EXPECT_EQ(retryTimer.Ticks(), 0);
    clock.Advance(1);
    EXPECT_EQ(retryTimer.Ticks(), 1);
}

TEST_F(SerialModule, RestartTimerIgnoresUnknownSlotsAndZeroSilences)
{
    RestartTimer(3, 500);
    RestartTimer(-1, 500);
    EXPECT_EQ(establishTimer.Interval(), 1000);
    EXPECT_EQ(retryTimer.Interval(), 0);
    EXPECT_EQ(activityTimer.Interval(), 0);
    const struct {
        int slot;
        VirtualTimer* timer;
    } slots[] = {{TIMER_ESTABLISH, &establishTimer}, {TIMER_RETRY, &retryTimer}, {TIMER_ACTIVITY, &activityTimer}};
    for (const auto& c : slots) {
        SCOPED_TRACE(c.slot);
        const int ticks = c.timer->Ticks();
        RestartTimer(c.slot, 200);
        RestartTimer(c.slot, 0);
        EXPECT_TRUE(c.timer->Enabled());
        EXPECT_EQ(c.timer->Interval(), 0);
        clock.Advance(1000);
        EXPECT_EQ(c.timer->Ticks(), ticks);
    }
}

namespace {
// Notes which fired flags are set while a link step shows its state.
struct FlagProbe final : IMonitorView {
    void AddLine(std::string_view) override {}
    void SetLinkState(std::string_view) override
    {
        seen.push_back({EstablishTimerFired, RetryTimerFired, ActivityTimerFired});
    }
    std::vector<std::array<int, 3>> seen;
};
} // namespace

TEST_F(SerialModule, EachTimerTickRunsOneStepWithOnlyItsOwnFlagSet)
{
    FlagProbe probe;
    InstallViews({.monitor = &probe});
    ASSERT_EQ(StartComms(), 1); // LINK_LOST: each step shows "Link Lost"
    const struct {
        ITimer* timer;
        std::array<int, 3> flags;
    } cases[] = {{&establishTimer, {1, 0, 0}}, {&retryTimer, {0, 1, 0}}, {&activityTimer, {0, 0, 1}}};
    for (const auto& c : cases) {
        probe.seen.clear();
        for (ITimer* t : {&establishTimer, &retryTimer, &activityTimer}) t->SetInterval(t == c.timer ? 100 : 0);
        clock.Advance(100);
        EXPECT_THAT(probe.seen, ElementsAre(c.flags));
        EXPECT_EQ(EstablishTimerFired + RetryTimerFired + ActivityTimerFired, 0);
    }
    InstallViews({});
}

TEST_F(SerialModule, TicksWhileThePortIsClosedShowNothing)
{
    clock.Advance(3000);
    EXPECT_EQ(views.monitor.linkState, "Link Lost");
    EXPECT_TRUE(views.lamps.changes.empty());
    EXPECT_TRUE(port.written.empty());
}

TEST_F(SerialModule, StepWhileThePortIsClosedSendsNothingAndShowsNothing)
{
    ASSERT_EQ(StartComms(), 1);
    LinkReset();
    StopComms();
    port.TakeWritten();
    views.lamps.changes.clear();
    views.monitor.linkState = "unchanged";
    Queue({0x02, 0xB0, 0x01});
    LinkService();
    EXPECT_TRUE(port.written.empty());
    EXPECT_TRUE(views.lamps.changes.empty());
    EXPECT_EQ(views.monitor.linkState, "unchanged");
}

namespace {
struct FailingWritePort final : ISerialPort {
    void SetComNumber(int) override {}
    int ComNumber() const override { return 1; }
    void SetAutoOpen(bool) override {}
    void SetOpen(bool o) override { open = o; }
    bool IsOpen() const override { return open; }
    std::uint8_t GetChar() override { return 0; }
    void PutChar(std::uint8_t) override { throw std::runtime_error("write failed"); }
    void SetDataAvailableHandler(std::function<void(int)>) override {}
    void SetLostHandler(std::function<void(const std::string&)>) override {}
    bool open = false;
};
} // namespace

TEST(SerialModuleErrors, AnErrorInsideATickGoesToTheErrorDisplayAndTheFlagIsCleared)
{
    ResetCoreState();
    InstalledOperator op;
    VirtualClock clock;
    VirtualTimer a(clock), b(clock), c(clock);
    FailingWritePort port;
    TCOM_LVL0_Serial serial(a, b, c, port);
    ASSERT_EQ(StartComms(), 1);
    LinkReset();
    EXPECT_NO_THROW(clock.Advance(10)); // the first LR cannot be written
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Exception, "write failed"}));
    EXPECT_EQ(EstablishTimerFired, 0);
    ResetCoreState();
}

// Each frame reaches the device before the step goes on, in both protocols.
TEST_F(SerialModule, EveryFrameIsFlushedToTheDeviceAsItIsWritten)
{
    for (const int protocol : {PROTOCOL_MAP27, PROTOCOL_SUP}) {
        SCOPED_TRACE(protocol);
        Start(protocol);
        port.flushedAt.clear();
        Message first({0xB0, 0x01});
        Message second({0x81, 0x05, 0x10});
        SendFrame(first.buffer);
        const std::size_t afterFirst = port.written.size();
        SendFrame(second.buffer);
        EXPECT_THAT(port.flushedAt, ElementsAre(afterFirst, port.written.size()));
        StopComms();
    }
}

namespace {
// A receive list that notes how much had reached the device when a line came.
struct DeviceAtLine final : IRxList {
    explicit DeviceAtLine(LoopbackPort& p) : port(p) {}
    void AddLine(std::string_view) override
    {
        if (flushedBytes >= 0) return;
        flushedBytes = port.flushedAt.empty() ? 0 : static_cast<long>(port.flushedAt.back());
        writtenBytes = static_cast<long>(port.written.size());
    }
    LoopbackPort& port;
    long flushedBytes = -1, writtenBytes = -1;
};
} // namespace

TEST_F(SerialModule, TheAcknowledgementIsOnTheDeviceBeforeTheMessageIsShown)
{
    Establish();
    DebugMode = 1;
    OperatingMode = 0;
    DeviceAtLine probe(port);
    ViewSet views = Views();
    views.trunkRxList = &probe;
    InstallViews(views);
    port.flushedAt.clear();
    port.TakeWritten();
    // An SDM from unit 43 in the first LT of the link.
    RadioSends({0x04, 0x01, 0x01, 0x00, 0x81, 0x05, 0x0C, 0x35, 0x00, 0xB7, 'H', 'I'});
    ASSERT_GE(probe.writtenBytes, 0) << "no line was shown";
    const std::vector<Bytes> sent = deframer.Feed(Bytes(port.written.begin(), port.written.begin() + probe.writtenBytes));
    EXPECT_THAT(sent, ElementsAre(Bytes{0x02, 0x02, 0x01, 0x00}));
    EXPECT_EQ(probe.flushedBytes, probe.writtenBytes);
}
