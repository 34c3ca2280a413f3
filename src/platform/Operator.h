#pragma once
// What the core may ask of the operator's desktop: the default beep, modal
// message boxes with one OK button and a save dialog. Only the window layer implements
// this; tests record.
#include <exception>
#include <string>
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
    // A modal save dialog titled title, proposing the path proposed and offering files
    // that match filter (for example "pcapng captures (*.pcapng)"). True with the path
    // chosen; false when the operator cancels (or there is no desktop to ask). Paths are
    // in the file system's encoding (UTF-8).
    virtual bool AskSaveFileName(std::string_view /*title*/, std::string_view /*proposed*/,
                                 std::string_view /*filter*/, std::string& /*chosen*/)
    {
        return false;
    }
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
