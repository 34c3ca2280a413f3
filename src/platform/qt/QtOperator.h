#pragma once
// IOperator for the desktop: modal message boxes with one OK button and the system beep.
#include "platform/Operator.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QtOperator final : public IOperator {
public:
    // Boxes are centred on parent when given (the main window), else on the screen.
    explicit QtOperator(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    void Beep() override;
    void ErrorBox(std::string_view text) override;
    void WarningBox(std::string_view text) override;
    void InfoBox(std::string_view text) override;
    void ShowException(std::string_view text) override;
    bool AskSaveFileName(std::string_view title, std::string_view proposed, std::string_view filter,
                         std::string& chosen) override;

    static const QString Title; // "KVTERM", the application title

private:
    QPointer<QWidget> parent_; // cleared if the window goes first
};
