// QtTimer on the real event loop: the semantics the link layer's timers rely on.
#include "platform/qt/QtTimer.h"

#include "Doubles.h"

#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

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
