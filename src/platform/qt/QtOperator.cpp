#include "platform/qt/QtOperator.h"

#include "platform/qt/Latin1.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

const QString QtOperator::Title = QStringLiteral("KVTERM");

namespace {
// exec() runs a nested event loop: serial data and timers go on being handled.
void ShowBox(QWidget* parent, QMessageBox::Icon icon, std::string_view text)
{
    QMessageBox box(icon, QtOperator::Title, FromLatin1(text), QMessageBox::Ok, parent);
    // Exact texts, never read as markup: blanks and any '<' stay as they are.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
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
