// kvterm against kvradio over a real pseudo-terminal where the timing is hostile: a radio
// whose every frame arrives 600, 1000 or 2000 ms late, one that repeats its LTs faster than
// the round trip and takes any LA as credit, and a radio sending two link requests at once.
// What happens, and in what order, is read back from the radio's frame log.
#include "KvtermSession.h"
#include "RadioProcess.h"

#include "decode/Dat_unit.h"
#include "decode/Rxfunc_unit.h"
#include "link/Com_lvl1.h"
#include "platform/qt/LineListBox.h"
#include "shell/MainForm.h"
#include "shell/MainFormWindow.h"
#include "trunk/CFG_FormWindow.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The detection timer's verdict falls 3.5 s after Start; a few LR periods beyond it.
constexpr int WATCH_MS = 5000;

class LinkSettleEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { WriteSettingsFile(temp.path, {0, 0, 1}); }

    void StartRadio(std::vector<std::string> args)
    {
        radio = std::make_unique<RadioProcess>(temp.path, std::move(args));
        ASSERT_TRUE(radio->Running());
    }
    // Runs the event loop for ms, noting whether the link ever left LINK_ESTABLISHED.
    static bool StaysEstablished(int ms)
    {
        bool left = false;
        WaitUntil(
            [&] {
                left = left || LinkState != LINK_ESTABLISHED;
                return false;
            },
            ms);
        return !left && LinkState == LINK_ESTABLISHED;
    }
    // Index of the first log line at or after from with this tag and part, or -1.
    static int IndexOf(const std::vector<LogLine>& log, const std::string& tag, const std::string& part, int from = 0)
    {
        for (int i = from; i < static_cast<int>(log.size()); ++i)
            if (log[static_cast<std::size_t>(i)].tag == tag && log[static_cast<std::size_t>(i)].text.find(part) != std::string::npos)
                return i;
        return -1;
    }

    static void SendSdm(const std::string& unit, const std::string& text)
    {
        CFG_Form_Config->CFG_Edit_ToUnit->setText(QString::fromStdString(unit));
        CFG_Form_Config->CFG_Edit_JobNo->setText("1");
        CFG_Form_Config->CFG_RadioGrp_DataTypeButtons->button(1)->click(); // SDM
        CFG_Form_Config->CFG_Memo_SendMsg->setPlainText(QString::fromStdString(text));
        Click(CFG_Form_Config->CFG_Btn_Send);
    }
    // Lines of the DTE Interface receive list equal to line.
    static int RxLines(const std::string& line)
    {
        const TLineListBox* list = CFG_Form_Config->CFG_ListBox_RxCmds;
        int n = 0;
        for (int i = 0; i < list->LineCount(); ++i) n += list->LineText(i).toStdString() == line ? 1 : 0;
        return n;
    }
    // The radio took the SDM with this text, how often.
    std::size_t RadioTook(const std::string& text) const
    {
        std::string hex;
        for (unsigned char c : text) {
            char b[4];
            std::snprintf(b, sizeof b, " %02X", c);
            hex += b;
        }
        std::size_t n = 0;
        for (const LogLine& l : radio->Find("msg-in", "81 "))
            n += l.text.size() >= hex.size() && l.text.compare(l.text.size() - hex.size(), hex.size(), hex) == 0;
        return n;
    }
    // No box, or only the detection's verdict, which a first Start with a round trip
    // longer than 3.5 s brings before the link is up.
    static ::testing::AssertionResult AtMostTheDetectionBox(const std::vector<ShownBox>& boxes)
    {
        if (boxes.empty()) return ::testing::AssertionSuccess();
        if (boxes.size() == 1 && boxes[0].text == CANNOT_DETECT_MOBILE_TEXT) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << boxes.size() << " boxes, the first: " << boxes[0].text;
    }

    TempDir temp;
    std::unique_ptr<RadioProcess> radio;
};

} // namespace

// The radio 2000 ms away repeats its LTs every 500 ms, takes every LA as fresh credit and
// drops what it has not seen acknowledged when its link goes down. A minute of traffic
// both ways, an SDM each way every few seconds: the link comes up once and stays up, and
// every message arrives once.
TEST_F(LinkSettleEndToEnd, RadioTwoSecondsLateWithLooseCreditCarriesAMinuteOfTrafficOnOneLink)
{
    constexpr int MESSAGES = 12;
    constexpr int SPACING_MS = 5000; // a minute of traffic
    StartRadio({"--delay", "2000", "--credit-style", "any-ack"});
    KvtermSession session(temp.path);
    bool stayedUp = true;
    int lastDelivered = 0;
    session.Run([&] {
        Click(MF_Form_MainForm->SpeedButton2); // Start
        ASSERT_TRUE(WaitUntil([] { return LinkState == LINK_ESTABLISHED; }, EVENT_MS));
        Click(MF_Form_MainForm->MF_SpeedBtn_RadioInfo); // Initialise
        ASSERT_TRUE(WaitUntil([] { return RadioLampOn == 1; }, EVENT_MS));
        for (int k = 1; k <= MESSAGES; ++k) {
            char text[8];
            std::snprintf(text, sizeof text, "P%02d", k);
            SendSdm(std::to_string(30 + k), text);
            std::snprintf(text, sizeof text, "R%02d", k);
            radio->Command("sdm 43 " + std::string(text));
            stayedUp = StaysEstablished(SPACING_MS) && stayedUp;
        }
        // The last of them on their way: each one delivered, and their acknowledgements.
        ASSERT_TRUE(WaitUntil([&] {
            for (int k = 1; k <= MESSAGES; ++k) {
                char text[24];
                std::snprintf(text, sizeof text, "43   SDM: R%02d", k);
                if (RxLines(text) == 0) return false;
                std::snprintf(text, sizeof text, "P%02d", k);
                if (RadioTook(text) == 0) return false;
            }
            return true;
        }, EVENT_MS));
        stayedUp = StaysEstablished(2000) && stayedUp; // the answers still in flight
        for (int k = 1; k <= MESSAGES; ++k) {
            char text[24];
            std::snprintf(text, sizeof text, "43   SDM: R%02d", k);
            EXPECT_EQ(RxLines(text), 1) << text;
            lastDelivered += RxLines(text);
            std::snprintf(text, sizeof text, "P%02d", k);
            EXPECT_EQ(RadioTook(text), 1u) << text;
        }
        EXPECT_EQ(LinkLampOn, 1);
        EXPECT_EQ(RadioLampOn, 1);
    });
    EXPECT_TRUE(stayedUp) << radio->LogText();
    EXPECT_EQ(lastDelivered, MESSAGES);
    EXPECT_TRUE(AtMostTheDetectionBox(session.boxes)); // no SEND refused
    // In order, on the radio's side: the link up, the interrogation, and from then on no LR
    // from the terminal and no restart of the radio's link.
    const auto log = radio->Log();
    const int asked = IndexOf(log, "msg-in", "B0 01");
    ASSERT_GE(asked, 0);
    EXPECT_EQ(IndexOf(log, "rx", "LR ", asked), -1) << radio->LogText();
    EXPECT_EQ(IndexOf(log, "note", "link request while established", asked), -1) << radio->LogText();
    EXPECT_EQ(IndexOf(log, "note", "link reset", asked), -1) << radio->LogText();
    EXPECT_EQ(IndexOf(log, "note", "link down", asked), -1) << radio->LogText();
    // Its repeats came faster than the round trip, and were taken once.
    EXPECT_GT(radio->Count("tx", "retransmission"), 0u);
}

// The radio 2000 ms away (only what it sends is late) keeps one LT out, restarts its link
// right after the fourth message it takes and then sends again the LT it had not seen
// acknowledged. It restarts its link on every LR it hears: the terminal's LRs must wait for
// the answer in flight, or each one costs another restart and another copy. (A radio with
// looser credit can take one more mistaken link on our LA of the old numbering, and show a
// message once more; the settling table bounds that case.)
TEST_F(LinkSettleEndToEnd, RadioTwoSecondsLateThatRestartsAndResendsShowsEachMessageAtMostTwice)
{
    constexpr int MESSAGES = 5;
    constexpr int SPACING_MS = 4000;
    StartRadio({"--delay", "2000", "--resend-unacked", "--restart-after", "4"});
    KvtermSession session(temp.path);
    session.Run([&] {
        Click(MF_Form_MainForm->SpeedButton2); // Start
        for (int k = 1; k <= MESSAGES; ++k) {
            ASSERT_TRUE(WaitUntil([] { return LinkState == LINK_ESTABLISHED; }, EVENT_MS)) << k;
            if (RadioLampOn == 0) {
                Click(MF_Form_MainForm->MF_SpeedBtn_RadioInfo); // Initialise
                ASSERT_TRUE(WaitUntil([] { return RadioLampOn == 1; }, EVENT_MS)) << k;
            }
            char text[8];
            std::snprintf(text, sizeof text, "P%02d", k);
            SendSdm(std::to_string(30 + k), text);
            std::snprintf(text, sizeof text, "R%02d", k);
            radio->Command("sdm 43 " + std::string(text));
            WaitUntil([] { return false; }, SPACING_MS);
        }
        ASSERT_TRUE(WaitUntil([&] {
            for (int k = 1; k <= MESSAGES; ++k) {
                char text[24];
                std::snprintf(text, sizeof text, "43   SDM: R%02d", k);
                if (RxLines(text) == 0) return false;
            }
            return true;
        }, EVENT_MS));
        WaitUntil([] { return false; }, 3000); // copies still in flight
        for (int k = 1; k <= MESSAGES; ++k) {
            char text[24];
            std::snprintf(text, sizeof text, "43   SDM: R%02d", k);
            EXPECT_GE(RxLines(text), 1) << text;
            EXPECT_LE(RxLines(text), 2) << text << '\n' << radio->LogText();
            std::printf("FIGURES %s shown %d times\n", text, RxLines(text));
        }
        EXPECT_EQ(LinkState, LINK_ESTABLISHED);
    });
    ASSERT_EQ(radio->Count("note", "link restarted"), 1u) << radio->LogText();
    // Its link came up again after the restart.
    const auto log = radio->Log();
    const int restart = IndexOf(log, "note", "link restarted");
    int upsAfter = 0;
    for (int i = restart; (i = IndexOf(log, "note", "link established", i + 1)) >= 0;) ++upsAfter;
    EXPECT_GE(upsAfter, 1);
    std::printf("FIGURES radio link-ups after its restart: %d\n", upsAfter);
}

// Five SENDs 0.25 s apart to a radio 1000 ms late: each taken and acknowledged on the first
// Initialise; no retry puts the radio lamp out while an answer is on its way.
TEST_F(LinkSettleEndToEnd, FiveSendsAQuarterSecondApartToARadioASecondLateAreAllTaken)
{
    StartRadio({"--delay", "1000"});
    KvtermSession session(temp.path);
    bool lampsStayedOn = true;
    session.Run([&] {
        Click(MF_Form_MainForm->SpeedButton2);
        ASSERT_TRUE(WaitUntil([] { return LinkState == LINK_ESTABLISHED; }, EVENT_MS));
        Click(MF_Form_MainForm->MF_SpeedBtn_RadioInfo);
        ASSERT_TRUE(WaitUntil([] { return RadioLampOn == 1; }, EVENT_MS));
        for (int k = 1; k <= 5; ++k) {
            SendSdm(std::to_string(30 + k), "S" + std::to_string(k));
            WaitUntil([&] {
                lampsStayedOn = lampsStayedOn && LinkLampOn == 1 && RadioLampOn == 1;
                return false;
            }, 250);
        }
        ASSERT_TRUE(WaitUntil([&] {
            lampsStayedOn = lampsStayedOn && LinkLampOn == 1 && RadioLampOn == 1;
            for (int k = 1; k <= 5; ++k)
                if (RadioTook("S" + std::to_string(k)) == 0) return false;
            return radio->Count("rx", "LA nr=7 ") > 0; // its acknowledgement of the fifth's answer
        }, EVENT_MS));
    });
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(RadioTook("S" + std::to_string(k)), 1u) << k;
    EXPECT_TRUE(session.boxes.empty()) << session.boxes.front().text; // none refused
    EXPECT_TRUE(lampsStayedOn);
    EXPECT_EQ(radio->Count("msg-in", "B0 01"), 1u); // one Initialise
    EXPECT_EQ(radio->Count("note", "repeated LT"), 0u) << radio->LogText(); // nothing sent twice
}

TEST_F(LinkSettleEndToEnd, RadioSixHundredMillisecondsLateGetsALinkThatComesUpAndStaysUp)
{
    StartRadio({"--delay", "600"});
    KvtermSession session(temp.path);
    bool stayedUp = false;
    session.Run([&] {
        Click(MF_Form_MainForm->SpeedButton2); // Start
        ASSERT_TRUE(WaitUntil([] { return LinkState == LINK_ESTABLISHED; }, 20000));
        Click(MF_Form_MainForm->MF_SpeedBtn_RadioInfo); // Initialise
        ASSERT_TRUE(WaitUntil([] { return RadioLampOn == 1; }, 20000));
        stayedUp = StaysEstablished(WATCH_MS);
        EXPECT_EQ(LinkLampOn, 1);
        EXPECT_EQ(RadioLampOn, 1);
        EXPECT_EQ(RadioParameters.OwnPrefix, 5); // the Numbering Information was delivered
    });
    EXPECT_TRUE(stayedUp) << radio->LogText();
    EXPECT_TRUE(session.boxes.empty()) << session.boxes.front().text; // no "Cannot Detect Mobile."
    // No LR from the terminal after the LA with which it came up: the answers still in
    // flight were acknowledged, not taken for a restart.
    const auto log = radio->Log();
    const int up = IndexOf(log, "rx", "LA nr=1 credit=1");
    ASSERT_GE(up, 0);
    EXPECT_EQ(IndexOf(log, "rx", "LR ", up), -1) << radio->LogText();
    EXPECT_EQ(radio->Count("note", "link reset"), 0u);
    // In order: the interrogation, its Numbering Information, and the terminal's LA for it.
    const int asked = IndexOf(log, "msg-in", "B0 01");
    ASSERT_GE(asked, 0);
    const int answered = IndexOf(log, "msg-out", "B1 05 0C 35", asked);
    ASSERT_GT(answered, asked);
    EXPECT_GT(IndexOf(log, "rx", "LA nr=2", answered), answered);
}

namespace {

class TwoRequestsAtOnce : public LinkSettleEndToEnd, public ::testing::WithParamInterface<const char*> {};

} // namespace

TEST_P(TwoRequestsAtOnce, SettleBackToKeepAliveTraffic)
{
    StartRadio({"--link-style", GetParam()});
    KvtermSession session(temp.path);
    std::size_t framesSettled = 0;
    std::size_t framesLater = 0;
    session.Run([&] {
        Click(MF_Form_MainForm->SpeedButton2);
        ASSERT_TRUE(WaitUntil([] { return LinkState == LINK_ESTABLISHED; }, 20000));
        ASSERT_TRUE(StaysEstablished(2000)); // past the answers a prompt exchange may still bring
        const std::size_t establishedBefore = radio->Count("note", "link established");
        ASSERT_TRUE(radio->CommandTaken("lr 2"));
        ASSERT_TRUE(WaitUntil(
            [&] { return radio->Count("note", "link established") > establishedBefore && LinkState == LINK_ESTABLISHED; },
            20000));
        // Settled: over the next LR periods nothing more crosses from the terminal (its
        // keep-alive is 15 s away), however fast the line is.
        WaitUntil([] { return false; }, 1000);
        framesSettled = radio->Find("rx", "").size();
        ASSERT_TRUE(StaysEstablished(2000));
        framesLater = radio->Find("rx", "").size();
    });
    EXPECT_EQ(framesLater, framesSettled) << radio->LogText();
    EXPECT_LT(framesSettled, 20u) << radio->LogText(); // a handful of frames, not a bounce
    // In order: the radio's two LRs, then the terminal's LR answering the first.
    const auto log = radio->Log();
    const int restart = IndexOf(log, "note", "link restarted");
    ASSERT_GE(restart, 0);
    const int first = IndexOf(log, "tx", "LR p1=14 p2=1", restart);
    const int second = IndexOf(log, "tx", "LR p1=14 p2=1", first + 1);
    ASSERT_GT(second, first);
    EXPECT_GT(IndexOf(log, "rx", "LR p1=14 p2=1", second), second);
    EXPECT_TRUE(session.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Radios, TwoRequestsAtOnce, ::testing::Values("table", "answer-all"),
                         [](const auto& info) { return std::string(info.param) == "table" ? "Table" : "AnswerAll"; });
