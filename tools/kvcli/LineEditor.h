#pragma once
// The interactive prompt: line editing and history from libedit in its callback mode, so
// the Qt event loop keeps reading the port while the operator types. Lines printed while
// the prompt is shown go above it, and the prompt and the half-typed line come back below.
#include <deque>
#include <functional>
#include <optional>
#include <string>

class TLineEditor {
public:
    // line is the typed line, or nullptr at end of input (Ctrl-D on an empty line).
    using LineHandler = std::function<void(const char* line)>;
    TLineEditor(std::string prompt, LineHandler handler);
    ~TLineEditor();
    TLineEditor(const TLineEditor&) = delete;
    TLineEditor& operator=(const TLineEditor&) = delete;

    // Standard input has something: one character for the editor, and the line it finishes.
    void ReadChar();
    // A finished line (no line break) on stdout or stderr, above the prompt.
    void Print(const std::string& line, bool toStderr);
    // Gives the terminal back as it was, on a line of its own; the editor takes no more.
    void Close();

private:
    static void OnLine(char* line);
    static TLineEditor* active_;
    std::string prompt_;
    LineHandler handler_;
    bool open_ = false;
    // Lines the editor finished, handed on once it is ready for the next: inside its
    // callback its display still holds the finished line.
    std::deque<std::optional<std::string>> finished_;
};
