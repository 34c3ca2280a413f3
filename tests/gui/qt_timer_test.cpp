// QtTimer on the real event loop: the semantics the link layer's timers rely on.
#include "platform/qt/QtTimer.h"

#include "Doubles.h"

#include <QElapsedTimer>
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 2000));

    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Ticking());
    const int atStop = ticks;
    QTest::qWait(50);
    EXPECT_EQ(ticks, atStop);
    EXPECT_EQ(timer.Interval(), 10); // disabling keeps the interval

    timer.SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > atStop; }, 2000));
}

TEST(QtTimerTest, ANewIntervalStartsThePeriodAfresh)
{
    QtTimer timer;
    int ticks = 0;
    QElapsedTimer sinceRestart;
    qint64 firstTickAfter = -1;
    timer.SetTickHandler([&] {
        if (++ticks == 1) firstTickAfter = sinceRestart.elapsed();
    });
    timer.SetInterval(150);
    QTest::qWait(100);
    ASSERT_EQ(ticks, 0);
    sinceRestart.start();
    timer.SetInterval(150); // without a restart the tick would come about 50 ms from now
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 1; }, 2000));
    EXPECT_GE(firstTickAfter, 135);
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 1; }, 2000));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 2000)); // it goes on ticking
    timer.SetEnabled(false);
    ASSERT_GE(op.boxes.size(), 2u);
    EXPECT_EQ(op.boxes[0], (Box{Box::Exception, "'x' is not a valid integer value"}));
}

} // namespace
