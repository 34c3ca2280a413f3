#include "LineEditor.h"

#include <cstdio>
#include <cstdlib>

#include <editline/readline.h>

TLineEditor* TLineEditor::active_ = nullptr;

TLineEditor::TLineEditor(const char* prompt, LineHandler handler) : handler_(std::move(handler))
{
    active_ = this;
    // Ctrl-C is kvcli's to handle: it closes the port and ends.
    rl_catch_signals = 0;
    rl_catch_sigwinch = 1;
    using_history();
    stifle_history(500);
    rl_callback_handler_install(prompt, &TLineEditor::OnLine);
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
    std::fflush(stdout);
}

void TLineEditor::ReadChar()
{
    if (open_) rl_callback_read_char();
}

void TLineEditor::OnLine(char* line)
{
    TLineEditor* self = active_;
    if (!self) {
        std::free(line);
        return;
    }
    if (line && *line) add_history(line);
    if (!line) {
        // End of input: the prompt's line is finished, so the shell's starts on its own.
        std::fputs("\n", stdout);
        self->Close();
    }
    self->handler_(line);
    std::free(line);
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
