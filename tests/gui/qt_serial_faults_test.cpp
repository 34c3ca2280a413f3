// Why QtSerialPort cannot reach a radio, found out from the device node: a serial port
// with no hardware (through a fake port list) and, for real, a node the user may not open.
#include "platform/qt/QtSerialDevices.h"
#include "platform/qt/PortLocks.h"
#include "platform/qt/QtSerialPort.h"

#include "Doubles.h"
#include "pty_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <iostream>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* CHILD_DIR_ENV = "KV_PORT_CHILD_DIR";

std::vector<SerialPortInfo> Listing(const std::string& device)
{
    SerialPortInfo p;
    p.device = device;
    return {p};
}

// A working folder with COM1 linked to a fresh pseudo-terminal.
class PortFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "kvfault-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        ASSERT_GE(pty.master, 0) << "openpty failed";
        fs::create_symlink(pty.slavePath, dir / "COM1");
        fs::current_path(dir);
        port.SetDevices(devices);
        port.SetComNumber(1);
    }
    void TearDown() override
    {
        port.SetOpen(false);
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    PortFault OpenFault()
    {
        try {
            port.SetOpen(true);
        } catch (const EPortError& e) {
            return e.fault;
        }
        ADD_FAILURE() << "opened";
        return {};
    }

    fs::path previous, dir;
    Pty pty;
    FakeSerialDevices devices;
    QtSerialPort port;
};

} // namespace

TEST_F(PortFolder, ASerialPortThePortInformationDoesNotListHasNoHardware)
{
    devices.serialNodes = {pty.slavePath};
    const PortFault fault = OpenFault();
    EXPECT_EQ(fault.kind, PortFaultKind::NoHardware);
    EXPECT_EQ(fault.comNumber, 1);
    EXPECT_EQ(fault.device, pty.slavePath);
    EXPECT_FALSE(port.IsOpen());

    // Listed, it opens: nothing of the refused attempt is left holding the device.
    devices.ports = Listing(pty.slavePath);
    port.SetOpen(true);
    EXPECT_TRUE(port.IsOpen());
}

TEST_F(PortFolder, ADriverThatKnowsNoUartAtItsPortHasNoHardware)
{
    devices.serialNodes = {pty.slavePath};
    devices.ports = Listing(pty.slavePath);
    devices.noUart = true;
    EXPECT_EQ(OpenFault().kind, PortFaultKind::NoHardware);
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(PortFolder, APseudoTerminalIsNeverJudgedByThePortList)
{
    devices.noUart = true; // the list has nothing, and would deny a UART
    port.SetOpen(true);
    EXPECT_TRUE(port.IsOpen());
}

TEST_F(PortFolder, TheSystemListTellsAPseudoTerminalFromASerialPort)
{
    const QtSerialDevices& system = QtSerialDevices::System();
    EXPECT_FALSE(system.IsSerialPortNode(pty.slavePath));
    EXPECT_FALSE(system.IsSerialPortNode((dir / "COM1").string()));
    EXPECT_FALSE(system.IsSerialPortNode("/nonexistent/ttyUSB0"));
    EXPECT_FALSE(system.ReportsNoUart(pty.master));
    EXPECT_FALSE(system.ReportsNoUart(-1));
    for (const SerialPortInfo& p : system.Ports()) {
        EXPECT_TRUE(system.IsSerialPortNode(p.device)) << p.device;
        if (!p.byIdPath.empty()) {
            EXPECT_EQ(fs::canonical(p.byIdPath), fs::canonical(p.device));
        }
    }
}

// Run as a user outside the node's group by the test below: opens COM1 and prints what it is told.
TEST(PortPermissionChild, OpensComOneAndPrintsTheFault)
{
    const char* dir = std::getenv(CHILD_DIR_ENV);
    if (!dir) GTEST_SKIP() << "runs only as the unprivileged child";
    fs::current_path(dir);
    QtSerialPort port;
    port.SetComNumber(1);
    try {
        port.SetOpen(true);
        std::cout << "OPENED\n";
    } catch (const EPortError& e) {
        std::cout << "KIND " << static_cast<int>(e.fault.kind) << "\nTEXT<" << e.what() << ">TEXT\n";
    } catch (const EAlreadyOpen& e) {
        std::cout << "IN USE\nKIND " << static_cast<int>(e.fault.kind) << "\nTEXT<" << e.what() << ">TEXT\n";
    }
}

// The tests below hand the device to the user nobody, which needs root.
class OtherUser : public PortFolder {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the device to another user";
        setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        const passwd* nobody = ::getpwnam("nobody");
        if (setpriv.isEmpty() || !nobody) GTEST_SKIP() << "needs setpriv and the user nobody";
        nobodyUid = nobody->pw_uid;
        nobodyGid = nobody->pw_gid;
        PortFolder::SetUp();
        folderReady = true;
        // A lock whose holder has ended names an earlier pseudo-terminal of this number, gone
        // now; left, it would stand in for the fault each test sets up itself.
        if (const auto left = FindPortLock(pty.slavePath); left && !left->holderAlive) {
            std::cerr << "removing " << left->path << ", left by process " << left->pid << " (" << left->program
                      << ")\n";
            fs::remove(left->path);
        }
        ASSERT_FALSE(FindPortLock(pty.slavePath).has_value()) << "a running program holds a lock for the test's device";
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                 | fs::perms::others_read | fs::perms::others_exec);
    }
    void TearDown() override
    {
        if (!lockFile.empty()) fs::remove(lockFile);
        if (folderReady) PortFolder::TearDown();
    }

    // Runs PortPermissionChild as nobody in the folder and returns what it printed.
    std::string OpenAsNobody()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(CHILD_DIR_ENV), QString::fromStdString(dir.string()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(QString::fromStdString(dir.string()));
        child.start(setpriv, {QStringLiteral("--reuid=%1").arg(nobodyUid), QStringLiteral("--regid=%1").arg(nobodyGid),
                              QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                              QStringLiteral("--gtest_filter=PortPermissionChild.*")});
        EXPECT_TRUE(child.waitForFinished(30000));
        const std::string out = child.readAllStandardOutput().toStdString();
        EXPECT_EQ(child.exitCode(), 0) << out << child.readAllStandardError().toStdString();
        return out;
    }
    static std::string Kind(PortFaultKind kind) { return "KIND " + std::to_string(static_cast<int>(kind)) + "\n"; }

    QString setpriv;
    uid_t nobodyUid = 0;
    gid_t nobodyGid = 0;
    std::string lockFile; // removed at the end
    bool folderReady = false;
};

TEST_F(OtherUser, AUserOutsideTheDevicesGroupIsToldTheGroupAndTheRemedy)
{
    const group* dialout = ::getgrnam("dialout");
    if (!dialout) GTEST_SKIP() << "needs the group dialout";
    // The device as a USB adapter is set up on Debian: root:dialout, mode 0660.
    ASSERT_EQ(::chown(pty.slavePath.c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(pty.slavePath.c_str(), 0660), 0);
    const std::string out = OpenAsNobody();

    const std::string expected = "No permission to open COM1.\n\n"
                                 "    COM1 is " + pty.slavePath + ", which belongs to the group dialout.\n"
                                 "    Add your user to that group and log in again:\n"
                                 "    sudo adduser nobody dialout";
    EXPECT_NE(out.find(Kind(PortFaultKind::PermissionDenied)), std::string::npos) << out;
    EXPECT_NE(out.find("TEXT<" + expected + ">TEXT"), std::string::npos) << out;
}

// root's kvterm died holding the port: its lock file stays, and only root may remove it.
TEST_F(OtherUser, AStaleLockOfAnotherUserNamesTheFileAndHowToRemoveIt)
{
    ASSERT_EQ(::chmod(pty.slavePath.c_str(), 0666), 0);
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);

    lockFile = PortLockPathFor(pty.slavePath);
    ASSERT_FALSE(lockFile.empty());
    {
        std::ofstream lock(lockFile);
        lock << ended << "\nkvterm\n" << host << "\n";
    }
    ASSERT_EQ(::chmod(lockFile.c_str(), 0644), 0);

    const std::string out = OpenAsNobody();
    const std::string expected = "COM1 (" + pty.slavePath + ") is locked by a program that has ended.\n\n"
                                 "    Its lock file " + lockFile + " was left by process " + std::to_string(ended) +
                                 " (kvterm) of the user root.\n"
                                 "    Remove it, then press Start again:\n"
                                 "    sudo rm " + lockFile;
    EXPECT_NE(out.find(Kind(PortFaultKind::StaleLock)), std::string::npos) << out;
    EXPECT_NE(out.find("TEXT<" + expected + ">TEXT"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(lockFile));
}

// A program that keeps no lock file but has the device to itself (exclusive mode).
TEST_F(OtherUser, ADeviceAnotherProgramHasToItselfIsHeld)
{
    ASSERT_EQ(::chmod(pty.slavePath.c_str(), 0666), 0);
    const int holder = ::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);

    const std::string out = OpenAsNobody();
    ::close(holder);
    EXPECT_NE(out.find("IN USE\n" + Kind(PortFaultKind::HeldByOther)), std::string::npos) << out;
    EXPECT_NE(out.find("TEXT<COM1 (" + pty.slavePath + ") is held by another program (" + std::strerror(EBUSY) +
                       ").>TEXT"),
              std::string::npos)
        << out;
    EXPECT_FALSE(FindPortLock(pty.slavePath).has_value()); // the refused open left none behind
}
