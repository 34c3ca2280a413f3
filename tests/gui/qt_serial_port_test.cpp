// QtSerialPort against a real pseudo-terminal pair made here: the test holds the
// master side (the "radio"), the port under test opens the slave through COM<n>.
#include "platform/qt/QtSerialPort.h"

#include "platform/qt/PortLocks.h"

#include "pty_support.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A hung-up handle left open keeps the event loop from ever coming back, so a wait
// for the loss would never time out; this ends the program instead.
void ArmWatchdog(unsigned seconds)
{
    ::signal(SIGALRM, [](int) {
        static const char message[] = "port loss: the event loop never came back (busy hung-up handle)\n";
        [[maybe_unused]] auto n = ::write(2, message, sizeof message - 1);
        ::_exit(1);
    });
    ::alarm(seconds);
}

class QtSerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "kvport-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::filesystem::current_path(dir);
        ASSERT_GE(pty.master, 0) << "openpty failed";
        Link("COM1", pty.slavePath);

        // What the application does: read every announced byte at once.
        port.onDataAvailable = [this](int count) {
            counts.push_back(count);
            for (int i = 0; i < count; ++i) received.push_back(port.GetChar());
        };
        port.onLost = [this](const std::string& text) {
            lostTexts.push_back(text);
            lostWhileOpen = port.IsOpen();
        };
    }
    void TearDown() override
    {
        port.SetOpen(false);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
    static void Link(const char* name, const std::string& target)
    {
        std::filesystem::remove(name);
        std::filesystem::create_symlink(target, name);
    }
    bool WaitForReceived(std::size_t n)
    {
        return QTest::qWaitFor([&] { return received.size() >= n; }, 10000);
    }
    // A frame the tests put, and putting bytes one by one.
    static inline const Bytes LA_FRAME{0x16, 0x10, 0x02, 0x02, 0x01, 0x01, 0x00, 0x10, 0x03, 0x5A, 0xA5};
    void Put(const Bytes& bytes)
    {
        for (std::uint8_t b : bytes) port.PutChar(b);
    }
    // Up to n bytes from the far end, without running the event loop.
    Bytes ReadWithoutTheEventLoop(std::size_t n)
    {
        Bytes got;
        pollfd p{pty.master, POLLIN, 0};
        while (got.size() < n && ::poll(&p, 1, 5000) > 0) {
            const Bytes more = pty.Drain();
            got.insert(got.end(), more.begin(), more.end());
        }
        return got;
    }

    std::filesystem::path previous, dir;
    Pty pty;
    QtSerialPort port;
    Bytes received;
    std::vector<int> counts;
    std::vector<std::string> lostTexts;
    bool lostWhileOpen = false;
};

TEST_F(QtSerialPortTest, FlushWritesTheQueuedBytesWithoutTheEventLoop)
{
    port.SetComNumber(1);
    port.SetOpen(true);
    ASSERT_TRUE(port.IsOpen());
    const Bytes& frame = LA_FRAME;
    Put(frame);
    port.Flush();
    // No event is processed from here on: the bytes are on the device already.
    EXPECT_EQ(ReadWithoutTheEventLoop(frame.size()), frame);
}

// Bytes put without a Flush leave on the event loop's next pass: from a loop that waits
// for events (a dialog's, the program's own) as from one that only looks for them.
TEST_F(QtSerialPortTest, BytesPutWithoutAFlushLeaveOnTheEventLoopsNextPass)
{
    port.SetComNumber(1);
    port.SetOpen(true);
    ASSERT_TRUE(port.IsOpen());
    const Bytes& frame = LA_FRAME;
    Put(frame);
    EXPECT_TRUE(pty.Drain().empty()); // nothing before control is back in the loop
    Bytes got;
    {
        QEventLoop loop;
        QSocketNotifier readable(pty.master, QSocketNotifier::Read);
        QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&] {
            const Bytes more = pty.Drain();
            got.insert(got.end(), more.begin(), more.end());
            if (got.size() >= frame.size()) loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_EQ(got, frame);

    // And again, the loop only asked for what is there already.
    const Bytes second{0x16, 0x10, 0x02, 0x02, 0x01, 0x02, 0x00, 0x10, 0x03, 0x33, 0x44};
    Put(second);
    QCoreApplication::processEvents();
    EXPECT_EQ(ReadWithoutTheEventLoop(second.size()), second);
}

TEST_F(QtSerialPortTest, AFlushOfMoreThanTheDeviceTakesLeavesTheRestToTheEventLoop)
{
    port.SetComNumber(1);
    port.SetOpen(true);
    ASSERT_TRUE(port.IsOpen());
    // Far more than a pseudo-terminal holds while nobody reads it.
    Bytes frame(256 * 1024);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    Put(frame);
    port.Flush();
    EXPECT_TRUE(port.IsOpen());
    Bytes got;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const Bytes more = pty.Drain();
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= frame.size();
    }, 10000));
    EXPECT_TRUE(got == frame) << got.size() << " bytes came";
    EXPECT_TRUE(port.IsOpen());
    EXPECT_TRUE(lostTexts.empty());
}

TEST_F(QtSerialPortTest, OpensCom1ThroughItsLinkAndCarriesBytesBothWays)
{
    port.SetComNumber(1);
    port.SetOpen(true);
    ASSERT_TRUE(port.IsOpen());
    EXPECT_EQ(port.DevicePath().toStdString(), pty.slavePath);

    const Bytes frame{0x16, 0x10, 0x02, 0x00, 0x10, 0x10, 0xFF, 0x10, 0x03};
    pty.Write(frame);
    ASSERT_TRUE(WaitForReceived(frame.size()));
    EXPECT_EQ(received, frame);
    int total = 0;
    for (int c : counts) {
        EXPECT_GT(c, 0);
        total += c;
    }
    EXPECT_EQ(total, static_cast<int>(frame.size()));

    const Bytes reply{0x16, 0x10, 0x02, 0x80, 0x00, 0x10, 0x03, 0xAB, 0xCD};
    Put(reply);
    Bytes written;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const Bytes more = pty.Drain();
        written.insert(written.end(), more.begin(), more.end());
        return written.size() >= reply.size();
    }, 10000));
    EXPECT_EQ(written, reply);
}

TEST_F(QtSerialPortTest, RunsTheLineAt19200Baud8N1WithoutFlowControl)
{
    port.SetComNumber(1);
    port.SetOpen(true);
    ASSERT_TRUE(port.IsOpen());

    termios t{};
    ASSERT_EQ(::tcgetattr(pty.master, &t), 0); // the slave's settings, seen from the master
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B19200));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & PARENB, 0u);
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
}

TEST_F(QtSerialPortTest, BytesThatWaitedBeforeTheOpenAreNotDelivered)
{
    pty.Write({0xEE, 0xEE, 0xEE});
    port.SetComNumber(1);
    port.SetOpen(true);
    ASSERT_TRUE(port.IsOpen());

    pty.Write({0x01, 0x02});
    ASSERT_TRUE(WaitForReceived(2));
    QTest::qWait(20);
    EXPECT_EQ(received, (Bytes{0x01, 0x02}));
}

TEST_F(QtSerialPortTest, BytesArrivingDuringANestedLoopAreAnnouncedOnceInOrder)
{
    // The first event's handler runs a nested loop (as a message box does) and reads
    // its bytes only afterwards; bytes that arrive meanwhile must follow, announced once.
    bool nested = false;
    port.onDataAvailable = [&](int count) {
        counts.push_back(count);
        if (!nested) {
            nested = true;
            pty.Write({0x03, 0x04, 0x05});
            QTest::qWait(50);
        }
        for (int i = 0; i < count; ++i) received.push_back(port.GetChar());
    };
    port.SetComNumber(1);
    port.SetOpen(true);

    pty.Write({0x01, 0x02});
    ASSERT_TRUE(WaitForReceived(5));
    QTest::qWait(20);
    EXPECT_EQ(received, (Bytes{0x01, 0x02, 0x03, 0x04, 0x05}));
    int total = 0;
    for (int c : counts) total += c;
    EXPECT_EQ(total, 5);
}

TEST_F(QtSerialPortTest, ClosedPortDropsWritesAndReadsNothing)
{
    port.SetComNumber(1);
    EXPECT_FALSE(port.IsOpen());
    port.PutChar(0x42);
    EXPECT_EQ(port.GetChar(), 0);
    QTest::qWait(20);
    EXPECT_TRUE(pty.Drain().empty());
}

TEST_F(QtSerialPortTest, ClosingAndOpeningAgainWorks)
{
    port.SetComNumber(1);
    port.SetOpen(true);
    port.SetOpen(false);
    EXPECT_FALSE(port.IsOpen());
    port.SetOpen(true);
    ASSERT_TRUE(port.IsOpen());
    pty.Write({0x7E});
    ASSERT_TRUE(WaitForReceived(1));
    EXPECT_EQ(received, Bytes{0x7E});
}

TEST_F(QtSerialPortTest, ADeviceHeldByAnotherPortIsAlreadyOpen)
{
    port.SetComNumber(1);
    port.SetOpen(true);
    ASSERT_TRUE(port.IsOpen());

    // The lock file QSerialPort left is where the port looks for it, and names this process.
    const std::optional<PortLock> lock = FindPortLock(pty.slavePath);
    ASSERT_TRUE(lock.has_value());
    EXPECT_TRUE(std::filesystem::exists(lock->path)) << lock->path;
    EXPECT_EQ(lock->pid, ::getpid());
    EXPECT_TRUE(lock->holderAlive);
    EXPECT_EQ(lock->owner, CurrentUserName());
    EXPECT_EQ(lock->program, std::string(program_invocation_short_name).substr(0, 15)); // as the kernel names it

    QtSerialPort other;
    other.SetComNumber(1);
    try {
        other.SetOpen(true);
        ADD_FAILURE() << "opened";
    } catch (const EAlreadyOpen& e) {
        EXPECT_EQ(e.fault.kind, PortFaultKind::HeldByOther);
        EXPECT_EQ(std::string(e.what()),
                  "COM1 (" + pty.slavePath + ") is held by another program: its lock file " + lock->path +
                      " belongs to process " + std::to_string(::getpid()) + " (" + lock->program + ") of the user " +
                      CurrentUserName() + ".");
    }
    EXPECT_FALSE(other.IsOpen());
    EXPECT_TRUE(port.IsOpen());

    // Closed, the lock goes with it and the device opens for the next one.
    port.SetOpen(false);
    EXPECT_FALSE(FindPortLock(pty.slavePath).has_value());
    other.SetOpen(true);
    EXPECT_TRUE(other.IsOpen());
}

TEST_F(QtSerialPortTest, ComNumbersResolveToTheirLinkOrToTtyS)
{
    std::filesystem::remove("COM1");
    EXPECT_EQ(QtSerialPort::DevicePathFor(1).toStdString(), "/dev/ttyS0");
    EXPECT_EQ(QtSerialPort::DevicePathFor(2).toStdString(), "/dev/ttyS1");
    EXPECT_EQ(QtSerialPort::DevicePathFor(4).toStdString(), "/dev/ttyS3");

    Link("COM3", pty.slavePath);
    EXPECT_EQ(QtSerialPort::DevicePathFor(3).toStdString(), pty.slavePath);
    EXPECT_EQ(QtSerialPort::DevicePathFor(2).toStdString(), "/dev/ttyS1");

    // A link whose device has gone is still that port's.
    Link("COM2", "/nonexistent/ttyUSB7");
    EXPECT_EQ(QtSerialPort::DevicePathFor(2).toStdString(), "/nonexistent/ttyUSB7");
}

TEST_F(QtSerialPortTest, AMissingDeviceThrowsPortErrorNamingPortDeviceAndReason)
{
    Link("COM2", "/nonexistent/ttyUSB7");
    port.SetComNumber(2);
    try {
        port.SetOpen(true);
        FAIL() << "no error";
    } catch (const EPortError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("COM2"), std::string::npos) << text;
        EXPECT_NE(text.find("/nonexistent/ttyUSB7"), std::string::npos) << text;
        EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    }
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(QtSerialPortTest, LosingTheDeviceClosesThePortReportsOnceAndDoesNotSpin)
{
    port.SetComNumber(1);
    port.SetOpen(true);
    ASSERT_TRUE(port.IsOpen());

    ArmWatchdog(20);
    pty.Close(); // the emulator goes away: the slave hangs up
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lostTexts.empty(); }, 10000));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(lostWhileOpen);

    // The hung-up handle must not keep the event loop busy: once what is pending has been
    // handled, a pass of the loop finds nothing to do (a live notifier on it would fire every time).
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int i = 0; i < 100 && dispatcher->processEvents(QEventLoop::AllEvents); ++i) {
    }
    EXPECT_FALSE(dispatcher->processEvents(QEventLoop::AllEvents)) << "the event loop stays busy after the loss";
    ::alarm(0);

    ASSERT_EQ(lostTexts.size(), 1u);
    EXPECT_EQ(lostTexts[0], "COM1 (" + pty.slavePath +
                                ") was lost: the device hung up or was unplugged. Press Start when it is back.");

    // The device comes back (a new emulator on a new pseudo-terminal): Start works again.
    Pty again;
    ASSERT_GE(again.master, 0);
    Link("COM1", again.slavePath);
    port.SetOpen(true);
    ASSERT_TRUE(port.IsOpen());
    again.Write({0x55});
    ASSERT_TRUE(WaitForReceived(1));
    EXPECT_EQ(received, Bytes{0x55});
    EXPECT_EQ(lostTexts.size(), 1u);
}

TEST_F(QtSerialPortTest, AHungUpHandleIsFoundWithoutAnyErrorFromQSerialPort)
{
    port.SetComNumber(1);
    port.SetOpen(true);
    ASSERT_TRUE(port.IsOpen());
    port.CheckDevice();
    EXPECT_TRUE(port.IsOpen()); // a live device passes

    ArmWatchdog(20);
    pty.Close();
    port.CheckDevice(); // before the event loop has seen anything of the hang-up
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(lostTexts.empty()); // reported from the event loop, once the handle is closed
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lostTexts.empty(); }, 10000));
    QTest::qWait(50); // room for a second report, which must not come
    ::alarm(0);
    ASSERT_EQ(lostTexts.size(), 1u);
    EXPECT_FALSE(lostWhileOpen);
    EXPECT_NE(lostTexts[0].find("was lost"), std::string::npos);
}

} // namespace
