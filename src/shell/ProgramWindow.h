#pragma once
// The program as a whole: the single-instance guard, the application object that
// lets no exception through the event loop, and start-up in its fixed order.
#include <QApplication>
#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>

// One kvterm per user. A lock file named after "KVTERM_47316" in the user's runtime
// directory; the lock of a process that has died (crashed) counts as free.
class TInstanceGuard {
public:
    TInstanceGuard();
    // False when another live kvterm holds the guard.
    bool TryAcquire();
    static QString LockPath();

private:
    QLockFile lock_;
};

// Catches what a handler let escape and shows it with the standard error display.
class TKvtermApplication : public QApplication {
public:
    TKvtermApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

constexpr const char* ALREADY_RUNNING_TEXT = "Application Already Running";

// The entry point's body on an existing application object. A second instance calls
// refuse (by default a plain box "Application Already Running") and returns 0 before
// creating any window. Returns 0.
int RunKvterm(QApplication& app, const std::function<void()>& refuse = {});
