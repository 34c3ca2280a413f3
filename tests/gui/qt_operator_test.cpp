// QtOperator's boxes, inspected and dismissed from inside their own nested loop.
#include "platform/qt/QtOperator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>
#include <string_view>

namespace {

struct SeenBox {
    bool shown = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    int buttons = 0;
    bool okButton = false;
    bool modal = false;
    Qt::TextFormat format = Qt::AutoText;
};

// Looks at the box once it is up and presses OK; a timer firing at all shows that the
// box runs a nested event loop.
SeenBox ShowAndDismiss(const std::function<void()>& show)
{
    SeenBox seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poll.stop();
        seen.shown = true;
        seen.icon = box->icon();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.buttons = static_cast<int>(box->buttons().size());
        seen.okButton = box->button(QMessageBox::Ok) != nullptr;
        seen.modal = box->isModal();
        seen.format = box->textFormat();
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
        else box->close();
    });
    poll.start();
    show();
    return seen;
}

struct BoxCase {
    const char* name;
    void (QtOperator::*show)(std::string_view);
    QMessageBox::Icon icon;
};

class QtOperatorBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(QtOperatorBox, IsModalWithOneOkButtonItsIconAndTheExactText)
{
    QtOperator op;
    const std::string_view text = "Wrong COM Port specified.\nPlease change your COM Port.";
    const SeenBox seen = ShowAndDismiss([&] { (op.*GetParam().show)(text); });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.icon, GetParam().icon);
    EXPECT_EQ(seen.title, QStringLiteral("KVTERM"));
    EXPECT_EQ(seen.text, QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_TRUE(seen.okButton);
    EXPECT_TRUE(seen.modal);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, QtOperatorBox,
    ::testing::Values(BoxCase{"Error", &QtOperator::ErrorBox, QMessageBox::Critical},
                      BoxCase{"Warning", &QtOperator::WarningBox, QMessageBox::Warning},
                      BoxCase{"Info", &QtOperator::InfoBox, QMessageBox::NoIcon},
                      BoxCase{"Exception", &QtOperator::ShowException, QMessageBox::Critical}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QtOperatorTest, TextsAreLatin1AndKeepTheirBlanks)
{
    QtOperator op;
    const std::string_view text = "Caf\xE9 <b>  \n    line   ";
    const SeenBox seen = ShowAndDismiss([&] { op.InfoBox(text); });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QString::fromUtf8("Caf\u00e9 <b>  \n    line   "));
    EXPECT_EQ(seen.format, Qt::PlainText);
}

// A timer tick that raises a box while another is open (mobile detection over a port's
// box): the second waits for the first to be closed instead of covering it.
TEST(QtOperatorTest, ABoxRaisedWhileAnotherIsOpenWaitsForItToClose)
{
    QtOperator op;
    std::vector<QString> seen;
    int openAtOnce = 0;
    bool secondReturned = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        int visible = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++visible;
        openAtOnce = std::max(openAtOnce, visible);
        if (seen.empty() || seen.back() != box->text()) seen.push_back(box->text());
        if (box->text() == QStringLiteral("first") && !secondReturned) {
            op.ErrorBox("second"); // from inside the first box's loop
            secondReturned = true;
            return;
        }
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    op.ErrorBox("first");
    EXPECT_TRUE(secondReturned);
    EXPECT_EQ(openAtOnce, 1);
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("second")}));

    // Later boxes show at once again.
    seen.clear();
    op.InfoBox("third");
    EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("third")});
}

} // namespace
