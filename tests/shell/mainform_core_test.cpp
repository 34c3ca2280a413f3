// What the main window and Setup decide, on the loopback port and the virtual clock:
// Initialise's messages, mobile detection and Setup's OK.
#include "../link/LinkFixture.h"

#include "shell/MainForm.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

Bytes LT(std::uint8_t ns, const Bytes& message) { return Concat({0x04, ns, 0x01, 0x00}, message); }

class InitialiseTest : public LinkFixture {};

TEST_F(InitialiseTest, TrunkAsksForTheRadiosParametersAndResetsTheNpdCaption)
{
    Establish();
    views.npdButton.text = "Clear NPD Call";
    OperatingMode = 0;
    EXPECT_TRUE(SendInitialise());
    EXPECT_THAT(Sent(), ElementsAre(LT(1, {0xB0, 0x01})));
    EXPECT_EQ(views.npdButton.text, "Setup NPD Call");
}

TEST_F(InitialiseTest, PmrSendsTheParameterRequestAndLeavesTheNpdCaption)
{
    OperatingMode = 1;
    Start(PROTOCOL_SUP);
    views.npdButton.text = "Clear NPD Call";
    EXPECT_TRUE(SendInitialise());
    EXPECT_EQ(port.TakeWritten(), SupWire({0x00, 0xB5, 0x00, 0x00, 0x00, 0x01, 0x06}));
    EXPECT_EQ(views.npdButton.text, "Clear NPD Call");
}

TEST_F(InitialiseTest, WaitsInTheQueueWhileTheLinkIsDown)
{
    Start(PROTOCOL_MAP27);
    EXPECT_TRUE(SendInitialise());
    EXPECT_THAT(Sent(), IsEmpty());
    clock.Advance(10);
    RadioSends({0x01, 0x0E, 0x01, 0x01});
    RadioSends({0x02, 0x01, 0x01, 0x00});
    ASSERT_EQ(LinkState, LINK_ESTABLISHED);
    std::vector<Bytes> sent = Sent();
    clock.Advance(500);
    for (Bytes& b : Sent()) sent.push_back(b);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), LT(1, {0xB0, 0x01})), 1);
}

// Detection as the main window runs it: a 500 ms timer from Start.
class DetectMobileTest : public LinkFixture {
protected:
    DetectMobileTest()
    {
        detect.SetInterval(500);
        detect.SetTickHandler([this] {
            // The box runs a nested loop in the program: the timer must be off by then.
            if (!op.boxes.empty()) timerOnAtBox = timerOnAtBox || detect.Enabled();
            DetectMobileTick(detect);
            if (!op.boxes.empty() && boxAt < 0) {
                boxAt = clock.Now();
                timerOnAtBox = detect.Enabled();
            }
        });
        detect.SetEnabled(true);
    }
    VirtualTimer detect{clock};
    std::int64_t boxAt = -1;
    bool timerOnAtBox = false;
};

TEST_F(DetectMobileTest, NoLinkGivesUpOnTheSeventhTickWithABeepAndTheBox)
{
    Start(PROTOCOL_MAP27);
    const int beeps = op.beeps;
    clock.Advance(3499);
    EXPECT_THAT(op.boxes, IsEmpty());
    EXPECT_EQ(DetectTicks, DETECT_TICK_LIMIT);
    clock.Advance(1);
    EXPECT_THAT(op.boxes, ElementsAre(Box{Box::Error, CANNOT_DETECT_MOBILE_TEXT}));
    EXPECT_EQ(op.beeps, beeps + 1);
    EXPECT_EQ(boxAt, 3500);
    EXPECT_FALSE(timerOnAtBox);
    EXPECT_EQ(DetectTicks, 0);
    clock.Advance(5000);
    EXPECT_EQ(op.boxes.size(), 1u);
}

TEST_F(DetectMobileTest, AnEstablishedLinkEndsDetectionAndClearsTheCount)
{
    Start(PROTOCOL_MAP27);
    clock.Advance(1000);
    EXPECT_EQ(DetectTicks, 2);
    RadioSends({0x01, 0x0E, 0x01, 0x01});
    RadioSends({0x02, 0x01, 0x01, 0x00});
    ASSERT_EQ(LinkState, LINK_ESTABLISHED);
    clock.Advance(500);
    EXPECT_EQ(DetectTicks, 0);
    EXPECT_FALSE(detect.Enabled());
    clock.Advance(10000);
    EXPECT_THAT(op.boxes, IsEmpty());
}

TEST_F(DetectMobileTest, TheSupLinkCountsAsFound)
{
    Start(PROTOCOL_SUP);
    ASSERT_EQ(LinkState, LINK_DIRECT);
    clock.Advance(500);
    EXPECT_FALSE(detect.Enabled());
    EXPECT_EQ(DetectTicks, 0);
}

TEST_F(DetectMobileTest, TheProcessStartResetClearsTheCount)
{
    Start(PROTOCOL_MAP27);
    clock.Advance(1500);
    ASSERT_EQ(DetectTicks, 3);
    ResetCoreState();
    EXPECT_EQ(DetectTicks, 0);
}

class ApplySetupTest : public LinkFixture {};

TEST_F(ApplySetupTest, WritesTheChoicesIntoTheRecordAndTheWorkingMode)
{
    SetupChoices choices;
    choices.comPortIndex = 2;
    choices.mode = 1;
    choices.debug = true;
    choices.protocol = 1;
    ApplySetup(choices);
    EXPECT_EQ(SettingsRecord.ComPortIndex, 2);
    EXPECT_EQ(SettingsRecord.ModeSetting, 1);
    EXPECT_EQ(OperatingMode, 1);
    EXPECT_EQ(SettingsRecord.DebugSetting, 1);
    EXPECT_EQ(SettingsRecord.ProtocolSetting, 1);
    // A closed port only takes the new number.
    EXPECT_EQ(port.ComNumber(), 3);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.openCount, 0);
}

TEST_F(ApplySetupTest, MovesAnOpenPortAtOnceAndLeavesItWhereItIs)
{
    Start(PROTOCOL_MAP27);
    ASSERT_EQ(port.ComNumber(), 1);
    const int opened = port.openCount;
    SetupChoices choices;
    choices.comPortIndex = 0;
    ApplySetup(choices);
    EXPECT_EQ(port.openCount, opened); // same COM number: not reopened
    choices.comPortIndex = 3;
    ApplySetup(choices);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.ComNumber(), 4);
    EXPECT_EQ(port.openCount, opened + 1);
}

TEST_F(ApplySetupTest, AFailedMoveEndsBeforeTheOtherChoices)
{
    Start(PROTOCOL_MAP27);
    SettingsRecord.ModeSetting = 0;
    port.failOpenReason = "COM2 (/dev/ttyS1) could not be opened: No such file";
    SetupChoices choices;
    choices.comPortIndex = 1;
    choices.mode = 1;
    choices.protocol = 1;
    EXPECT_THROW(ApplySetup(choices), EPortError);
    EXPECT_EQ(SettingsRecord.ComPortIndex, 1);
    EXPECT_EQ(SettingsRecord.ModeSetting, 0);
    EXPECT_EQ(OperatingMode, 0);
    EXPECT_EQ(SettingsRecord.ProtocolSetting, 0);
}

} // namespace
