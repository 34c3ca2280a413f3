#pragma once
// What the core may ask of the operator's desktop: the default beep and modal
// message boxes with one OK button. Only the window layer implements this; tests record.
#include <exception>
#include <string_view>

class IOperator {
public:
    virtual ~IOperator() = default;
    virtual void Beep() = 0;
    virtual void ErrorBox(std::string_view text) = 0;   // error symbol, OK
    virtual void WarningBox(std::string_view text) = 0; // warning symbol, OK
    virtual void InfoBox(std::string_view text) = 0;    // no symbol, OK
    // The standard error display for an error that escaped a handler.
    virtual void ShowException(std::string_view text) = 0;
};

// The operator interface installed by the application (or a test). Never null:
// until one is installed a silent one stands in.
IOperator& Operator();
void InstallOperator(IOperator* op);

// Runs a handler body; an exception that escapes it goes to the standard error display
// instead of crossing the event loop.
template <typename F>
void RunHandler(F&& body) noexcept
{
    try {
        body();
    } catch (const std::exception& e) {
        try { Operator().ShowException(e.what()); } catch (...) {}
    } catch (...) {
        try { Operator().ShowException("Unknown error"); } catch (...) {}
    }
}
