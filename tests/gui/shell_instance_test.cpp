// One kvterm per user: a second one refuses before any window exists and ends with 0;
// the guard of a process that died does not block the next start.
#include "shell/MainFormWindow.h"
#include "app/Program.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Marks the run of this test program that plays the second instance.
constexpr const char* CHILD_ENV = "KVTERM_SECOND_INSTANCE_CHILD";

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 15000)
{
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (condition()) return true;
        QTest::qWait(20);
    }
    return condition();
}

// kvterm in a scratch working directory on the offscreen platform.
class KvtermProcess {
public:
    KvtermProcess()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~KvtermProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QTemporaryDir dir;
    QProcess process;
};

#ifdef KVTERM_PATH
// Starts kvterm and waits until it holds the guard (it then has its windows).
bool StartFirst(KvtermProcess& first)
{
    first.process.start(QStringLiteral(KVTERM_PATH), {});
    if (!first.process.waitForStarted(10000)) return false;
    // Read who holds the guard without trying to take it: a probe that takes it, even
    // for an instant, can make the starting kvterm see a running copy and refuse.
    return WaitFor([&] {
        const QLockFile guard(TInstanceGuard::LockPath());
        qint64 owner = 0;
        QString host, app;
        return first.process.state() == QProcess::Running && guard.getLockInfo(&owner, &host, &app)
            && owner == first.process.processId();
    });
}
#endif

// Each test has a runtime directory of its own, where the guard lives, so test programs
// running side by side (and a kvterm on the desktop) do not hold each other's guard.
// Child processes inherit it.
class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) oldRuntime = old;
        setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
        ASSERT_TRUE(TInstanceGuard::LockPath().startsWith(runtime.path()));
    }
    void TearDown() override
    {
        if (oldRuntime.empty()) unsetenv("XDG_RUNTIME_DIR");
        else setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    }
    QTemporaryDir runtime;
    std::string oldRuntime;
};

// Stops a helper process however the test ends.
struct ProcessStopper {
    QProcess& process;
    ~ProcessStopper()
    {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
};

} // namespace

// Run in a child process by SecondKvtermRefusesAndEndsWithZero: the entry point's body
// while the first kvterm holds the guard.
TEST(InstanceChild, RefusesBeforeCreatingAnyWindow)
{
    if (!std::getenv(CHILD_ENV)) GTEST_SKIP() << "runs only as the second instance";
    int refusals = 0;
    const int status = RunKvterm(*qApp, [&] {
        ++refusals;
        std::printf("refused: %s\n", ALREADY_RUNNING_TEXT);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(MF_Form_MainForm, nullptr);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    std::printf("windows: %d\n", static_cast<int>(QApplication::topLevelWidgets().size()));
    std::fflush(stdout);
}

TEST_F(InstanceTest, ASecondGuardIsRefusedWhileTheFirstIsHeld)
{
    TInstanceGuard first;
    ASSERT_TRUE(first.TryAcquire());
    TInstanceGuard second;
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_TRUE(TInstanceGuard::LockPath().endsWith(QStringLiteral("KVTERM_47316.lock")));
}

TEST(InstanceGuardPath, LivesInTheRuntimeDirectoryOrUnderAPerUserNameInTheTemporaryFolder)
{
    EXPECT_EQ(TInstanceGuard::LockPathFor(QStringLiteral("/run/user/1000")),
              QStringLiteral("/run/user/1000/KVTERM_47316.lock"));
    const QString fallback = TInstanceGuard::LockPathFor(QString());
    EXPECT_EQ(fallback, QDir(QDir::tempPath()).absoluteFilePath(
                            QStringLiteral("KVTERM_47316-%1.lock").arg(static_cast<qulonglong>(::getuid()))));
}

TEST_F(InstanceTest, IsFreeAgainOnceItsHolderIsGone)
{
    {
        TInstanceGuard first;
        ASSERT_TRUE(first.TryAcquire());
    }
    TInstanceGuard next;
    EXPECT_TRUE(next.TryAcquire());
}

#ifdef KVTERM_PATH
TEST_F(InstanceTest, SecondKvtermRefusesAndEndsWithZero)
{
    KvtermProcess first;
    ASSERT_TRUE(StartFirst(first)) << first.process.readAll().toStdString();

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(CHILD_ENV), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(first.dir.path());
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=InstanceChild.RefusesBeforeCreatingAnyWindow")});
    ASSERT_TRUE(second.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(second.readAll());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("refused: Application Already Running"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("windows: 0"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    // The first is untouched and has written no settings yet.
    EXPECT_EQ(first.process.state(), QProcess::Running);
    EXPECT_FALSE(QFileInfo::exists(QDir(first.dir.path()).filePath(QStringLiteral("SU47316.dat"))));
}

// Both copies real kvterm processes on a private X display, the box answered with Enter
// as an operator would. Needs Xvfb and xdotool; skipped without them.
TEST_F(InstanceTest, SecondRealKvtermShowsTheBoxAndEndsWithZeroOnceAnswered)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || xdotool.isEmpty()) GTEST_SKIP() << "needs Xvfb and xdotool";
    // Xvfb picks a free display and writes its number to standard output.
    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("800x600x24")});
    ASSERT_TRUE(server.waitForStarted(5000));
    ProcessStopper stopServer{server};
    QString number;
    ASSERT_TRUE(WaitFor([&] {
        number += QString::fromLocal8Bit(server.readAllStandardOutput());
        return number.contains('\n');
    }));
    const QString display = QStringLiteral(":") + number.trimmed();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), display);
    // On an X display Qt starts the session bus client, whose one-time buffer a leak
    // checker in a sanitised build reports at exit, making the exit code 1.
    QTemporaryFile suppressions;
    ASSERT_TRUE(suppressions.open());
    suppressions.write("leak:libdbus-1.so\n");
    suppressions.flush();
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions.fileName());
    auto xdo = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(xdotool, args);
        p.waitForFinished(5000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    };
    // The server is up once a client can talk to it.
    ASSERT_TRUE(WaitFor([&] { return !xdo({QStringLiteral("getdisplaygeometry")}).isEmpty(); }));

    KvtermProcess first;
    first.process.setProcessEnvironment(env);
    ASSERT_TRUE(StartFirst(first)) << "state " << first.process.state() << ", output: " << first.process.readAll().toStdString();
    KvtermProcess second;
    second.process.setProcessEnvironment(env);
    second.process.start(QStringLiteral(KVTERM_PATH), {});
    ASSERT_TRUE(second.process.waitForStarted(10000));
    // The box: a window titled "KVTERM"; the first copy's window has the product title.
    QString box;
    ASSERT_TRUE(WaitFor([&] {
        box = xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^KVTERM$")});
        return !box.isEmpty();
    }));
    EXPECT_EQ(second.process.state(), QProcess::Running); // waiting for the operator
    // Without a window manager a key can reach the box before it has the keyboard focus
    // on a loaded machine; an operator would press again, and so does the test.
    bool finished = false;
    for (int press = 0; press < 10 && !finished; ++press) {
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box.split('\n').first()});
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
        finished = second.process.waitForFinished(2000);
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

TEST_F(InstanceTest, AKvtermThatCrashedDoesNotBlockTheNext)
{
    KvtermProcess crashed;
    ASSERT_TRUE(StartFirst(crashed)) << crashed.process.readAll().toStdString();
    ::kill(static_cast<pid_t>(crashed.process.processId()), SIGKILL);
    ASSERT_TRUE(crashed.process.waitForFinished(5000));
    EXPECT_TRUE(QFileInfo::exists(TInstanceGuard::LockPath())); // left behind

    KvtermProcess next;
    EXPECT_TRUE(StartFirst(next)) << next.process.readAll().toStdString();
}
#endif
