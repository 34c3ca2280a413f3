#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <string>

TEST(VirtualClock, FiresTimersInTimeOrderAndRestartsThePeriodOnChange)
{
    VirtualClock clock;
    VirtualTimer a(clock), b(clock);
    std::string order;
    a.SetTickHandler([&] { order += 'a'; });
    b.SetTickHandler([&] { order += 'b'; });
    a.SetInterval(10);
    b.SetInterval(25);
    clock.Advance(50);
    EXPECT_EQ(order, "aabaaab");  // a at 10,20,30,40,50; b at 25,50 (a created first)
    order.clear();
    clock.Advance(5);             // now 55
    a.SetInterval(10);            // next a at 65, not 60
    clock.Advance(9);
    EXPECT_EQ(order, "");
    clock.Advance(1);
    EXPECT_EQ(order, "a");
}

TEST(VirtualClock, IntervalZeroAndDisabledTimersNeverFire)
{
    VirtualClock clock;
    VirtualTimer t(clock);
    int ticks = 0;
    t.SetTickHandler([&] { ++ticks; });
    t.SetInterval(0);
    clock.Advance(10'000);
    t.SetInterval(100);
    t.SetEnabled(false);
    clock.Advance(10'000);
    EXPECT_EQ(ticks, 0);
    t.SetEnabled(true);
    clock.Advance(250);
    EXPECT_EQ(ticks, 2);
}
