#include "platform/qt/QtOperator.h"

#include "platform/qt/Latin1.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

#include <deque>

const QString QtOperator::Title = QStringLiteral("KVTERM");

namespace {

struct WaitingBox {
    QPointer<QWidget> parent;
    QMessageBox::Icon icon;
    QString text;
};

// A box is modal over the whole program, so while one is open only a timer tick or a port
// event can raise another; that one waits for the open box to close instead of covering it.
bool boxOpen = false;
std::deque<WaitingBox> waiting;

void RunBox(QWidget* parent, QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QtOperator::Title, text, QMessageBox::Ok, parent);
    // Exact texts, never read as markup: blanks and any '<' stay as they are.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

// exec() runs a nested event loop: serial data and timers go on being handled.
void ShowBox(QWidget* parent, QMessageBox::Icon icon, std::string_view text)
{
    if (boxOpen) {
        waiting.push_back({parent, icon, FromLatin1(text)});
        return;
    }
    boxOpen = true;
    struct Closed {
        ~Closed() { boxOpen = false; }
    } closed;
    RunBox(parent, icon, FromLatin1(text));
    while (!waiting.empty()) {
        const WaitingBox next = waiting.front();
        waiting.pop_front();
        RunBox(next.parent, next.icon, next.text);
    }
}

} // namespace

void QtOperator::Beep() { QApplication::beep(); }

void QtOperator::ErrorBox(std::string_view text) { ShowBox(parent_, QMessageBox::Critical, text); }

void QtOperator::WarningBox(std::string_view text) { ShowBox(parent_, QMessageBox::Warning, text); }

void QtOperator::InfoBox(std::string_view text) { ShowBox(parent_, QMessageBox::NoIcon, text); }

void QtOperator::ShowException(std::string_view text) { ShowBox(parent_, QMessageBox::Critical, text); }

bool QtOperator::AskSaveFileName(std::string_view title, std::string_view proposed, std::string_view filter,
                                 std::string& chosen)
{
    // Runs a nested event loop like the boxes. An existing file is confirmed before it is chosen.
    const QString path = QFileDialog::getSaveFileName(
        parent_, QString::fromLatin1(title.data(), static_cast<qsizetype>(title.size())),
        QString::fromUtf8(proposed.data(), static_cast<qsizetype>(proposed.size())),
        QString::fromLatin1(filter.data(), static_cast<qsizetype>(filter.size())));
    if (path.isEmpty()) return false;
    chosen = path.toStdString();
    return true;
}
