// QtTimer on the real event loop: the semantics the link layer's timers rely on.
#include "platform/qt/QtTimer.h"

#include "Doubles.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

TEST(QtTimerTest, StartsEnabledAtTheDefaultSecond)
{
    QtTimer timer;
    EXPECT_EQ(timer.Interval(), 1000);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_TRUE(timer.Ticking());
}

TEST(QtTimerTest, IntervalZeroNeverFiresEvenWhileEnabled)
{
    QtTimer timer;
    int ticks = 0;
    timer.SetTickHandler([&] { ++ticks; });
    timer.SetInterval(0);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_FALSE(timer.Ticking());
    QTest::qWait(50);
    EXPECT_EQ(ticks, 0);
}

TEST(QtTimerTest, FiresRepeatedlyAtItsIntervalUntilDisabled)
{
    QtTimer timer;
    int ticks = 0;
    timer.SetTickHandler([&] { ++ticks; });
    timer.SetInterval(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 10000));

    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Ticking());
    const int atStop = ticks;
    QTest::qWait(50);
    EXPECT_EQ(ticks, atStop);
    EXPECT_EQ(timer.Interval(), 10); // disabling keeps the interval

    timer.SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > atStop; }, 10000));
}

TEST(QtTimerTest, ANewIntervalStartsThePeriodAfresh)
{
    QtTimer timer;
    timer.SetInterval(400);
    EXPECT_EQ(timer.RemainingMs(), 400);
    // Let at least half the period pass, however long the machine takes to get there.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const int left = timer.RemainingMs();
        return left >= 0 && left <= 200;
    }, 10000));
    const int before = timer.RemainingMs();
    timer.SetInterval(400); // the same interval again: without a restart the old period ran on
    EXPECT_GT(timer.RemainingMs(), before);
    timer.SetEnabled(false);
    EXPECT_EQ(timer.RemainingMs(), -1);
}

// However often the timer is restarted, each tick comes a whole interval after the latest
// restart before it; then it goes on ticking. (Only ticks a restart moved are held to the
// interval here: on Windows a QTimer's own period is kept to a coarser clock.)
TEST(QtTimerTest, EachRestartMovesTheTickAWholeIntervalOn)
{
    constexpr int INTERVAL = 60;
    QtTimer timer;
    QElapsedTimer sinceRestart;
    std::vector<qint64> tickAfterMs; // from the latest restart
    timer.SetTickHandler([&] { tickAfterMs.push_back(sinceRestart.elapsed()); });
    timer.SetInterval(INTERVAL);
    for (int i = 0; i < 12; ++i) { // a restart every quarter of the interval, as frames come
        sinceRestart.start();
        timer.Restart(INTERVAL);
        EXPECT_TRUE(timer.Enabled());
        EXPECT_EQ(timer.Interval(), INTERVAL);
        QTest::qWait(INTERVAL / 4);
    }
    sinceRestart.start();
    timer.Restart(INTERVAL);
    const std::size_t first = tickAfterMs.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tickAfterMs.size() >= first + 2; }, 10000));
    timer.SetEnabled(false);
    for (std::size_t i = 0; i <= first; ++i) EXPECT_GE(tickAfterMs[i], INTERVAL) << "tick " << i;
}

// Restarted and then disabled, the timer does not tick; a restart enables it again.
TEST(QtTimerTest, ATimerDisabledAfterARestartIsSilentUntilRestarted)
{
    constexpr int INTERVAL = 20;
    QtTimer timer;
    int ticks = 0;
    timer.SetTickHandler([&] { ++ticks; });
    timer.SetInterval(INTERVAL);
    timer.Restart(INTERVAL);
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_FALSE(timer.Ticking());
    EXPECT_EQ(timer.RemainingMs(), -1);
    QTest::qWait(4 * INTERVAL);
    EXPECT_EQ(ticks, 0);

    timer.Restart(INTERVAL);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_TRUE(timer.Ticking());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 1; }, 10000));
    timer.SetEnabled(false);
}

// After a restart, a shorter period set by a new interval or a restart counts from then,
// not from the restart's deadline: the timer ticks before one started beside it at 300 ms.
TEST(QtTimerTest, AShorterPeriodAfterARestartCountsAtOnce)
{
    const std::function<void(QtTimer&)> shorten[] = {
        [](QtTimer& t) { t.SetInterval(50); },
        [](QtTimer& t) { t.Restart(50); },
    };
    for (const auto& shortenTo50 : shorten) {
        QtTimer moved, beside;
        std::vector<char> order;
        moved.SetTickHandler([&] {
            order.push_back('m');
            moved.SetEnabled(false);
        });
        beside.SetTickHandler([&] {
            order.push_back('b');
            beside.SetEnabled(false);
        });
        moved.SetInterval(400);
        moved.Restart(400);
        beside.SetInterval(300);
        shortenTo50(moved);
        ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 10000));
        EXPECT_EQ(order, (std::vector<char>{'m', 'b'}));
    }
}

// A handler may restart its own timer, as the keep-alive does, and it goes on ticking until
// a handler disables it.
TEST(QtTimerTest, AHandlerMayRestartItsOwnTimer)
{
    constexpr int INTERVAL = 15;
    QtTimer timer;
    int ticks = 0;
    timer.SetTickHandler([&] {
        if (++ticks < 4)
            timer.Restart(INTERVAL);
        else
            timer.SetEnabled(false);
    });
    timer.Restart(INTERVAL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 4; }, 10000));
    QTest::qWait(4 * INTERVAL);
    EXPECT_EQ(ticks, 4);
    EXPECT_FALSE(timer.Ticking());
}

TEST(QtTimerTest, AHandlerMaySilenceItsOwnTimer)
{
    QtTimer timer;
    int ticks = 0;
    timer.SetTickHandler([&] {
        ++ticks;
        timer.SetInterval(0);
    });
    timer.SetInterval(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 1; }, 10000));
    EXPECT_FALSE(timer.Ticking());
    QTest::qWait(40);
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(timer.Enabled());
}

TEST(QtTimerTest, AnErrorInTheHandlerGoesToTheStandardErrorDisplay)
{
    InstalledOperator op;
    QtTimer timer;
    int ticks = 0;
    timer.SetTickHandler([&] {
        ++ticks;
        throw std::runtime_error("'x' is not a valid integer value");
    });
    timer.SetInterval(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 10000)); // it goes on ticking
    timer.SetEnabled(false);
    ASSERT_GE(op.boxes.size(), 2u);
    EXPECT_EQ(op.boxes[0], (Box{Box::Exception, "'x' is not a valid integer value"}));
}

} // namespace
