#include "LineEditor.h"

#include <cstdio>
#include <cstdlib>

#include <editline/readline.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

TLineEditor* TLineEditor::active_ = nullptr;

TLineEditor::TLineEditor(std::string prompt, LineHandler handler) : prompt_(std::move(prompt)), handler_(std::move(handler))
{
    active_ = this;
    // Ctrl-C is kvcli's to handle: it closes the port and ends.
    rl_catch_signals = 0;
    using_history();
    stifle_history(500);
    rl_callback_handler_install(prompt_.c_str(), &TLineEditor::OnLine);
    open_ = true;
}

TLineEditor::~TLineEditor()
{
    Close();
    if (active_ == this) active_ = nullptr;
}

void TLineEditor::Close()
{
    if (!open_) return;
    open_ = false;
    rl_callback_handler_remove();
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

void TLineEditor::OnLine(char* line)
{
    if (TLineEditor* self = active_) {
        if (line && *line) add_history(line);
        self->finished_.push_back(line ? std::optional<std::string>(line) : std::nullopt);
    }
    std::free(line);
}

namespace {

// The terminal throws away what was typed when Ctrl-C comes, so input announced a moment
// ago may be gone; libedit's read would then block the event loop, and the signal with it.
bool InputWaiting()
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true; // the read reports the end
    int count = 0;
    return ::ioctl(STDIN_FILENO, FIONREAD, &count) != 0 || count > 0;
}

} // namespace

void TLineEditor::ReadChar()
{
    if (!open_ || !InputWaiting()) return;
    rl_callback_read_char();
    if (finished_.empty()) return;
    // libedit shows the next line right only when the handler is installed afresh.
    rl_callback_handler_remove();
    if (finished_.back()) rl_callback_handler_install(prompt_.c_str(), &TLineEditor::OnLine);
    while (!finished_.empty()) {
        const std::optional<std::string> line = std::move(finished_.front());
        finished_.pop_front();
        if (!line) {
            // End of input: the terminal is given back already.
            open_ = false;
            std::fputs("\n", stdout);
            std::fflush(stdout);
            handler_(nullptr);
            return;
        }
        handler_(line->c_str());
    }
}

void TLineEditor::Print(const std::string& line, bool toStderr)
{
    std::FILE* out = toStderr ? stderr : stdout;
    if (!open_) {
        std::fputs(line.c_str(), out);
        std::fputc('\n', out);
        std::fflush(out);
        return;
    }
    // Over the prompt's line: carriage return and erase it, the line, then the prompt again.
    std::fputs("\r\033[K", stdout);
    std::fflush(stdout);
    std::fputs(line.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
    rl_forced_update_display();
}
