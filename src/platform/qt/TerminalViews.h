#pragma once
// Qt pieces shared by the windows: the receive list and definition grid as core views,
// the form controls, and hint and key handling of the VCL forms.
#include "platform/Views.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/Latin1.h"
#include "platform/qt/LineListBox.h"

#include <QFrame>
#include <QObject>
#include <QString>
#include <QValidator>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;
class QRect;
class QPlainTextEdit;
class QTableWidget;
class QAbstractButton;
class QWidget;

// Controls as the forms place them. Labels size themselves to their captions;
// edits and buttons get their hint and a name for assistive technology.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, int left, int top);
// maxLength > 0 limits what the operator types (a TypingLimit), not what the program sets.
QLineEdit* MakeEdit(QWidget* parent, const char* name, const QRect& geometry, int maxLength, const char* hint,
                    const char* accessibleName);
// An entry's length limit as the operator meets it: typing, pasting or dropping text never
// makes it longer than the limit, or than it already was; a text the program sets is kept
// whole however long (QLineEdit's own maxLength would cut it).
class TypingLimit final : public QValidator {
public:
    TypingLimit(QLineEdit* edit, int limit);
    State validate(QString& input, int& pos) const override;

private:
    QLineEdit* edit_;
    int limit_;
    qsizetype lengthBefore_;
};
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const QRect& geometry,
                        const char* hint);
// Sets the text only when it differs, so no change handler runs for nothing.
void SetTextIfChanged(QLineEdit* edit, std::string_view text);

// A string grid without fixed rows or columns; every cell exists from the start.
void SetupStringGrid(QTableWidget* grid, int columns, int rows);
// A bevelled panel (QFrame::Raised or QFrame::Sunken); hint may be null.
QFrame* MakePanel(QWidget* parent, const char* name, QFrame::Shadow bevel, const char* hint);
// A receive list of MAX_RX_LINES rows of rowHeight, height pixels high; hint may be null.
TLineListBox* MakeListBox(QWidget* parent, const char* name, int rowHeight, int height, const char* hint,
                          const char* accessibleName);
// A definition grid, height pixels high, named "Byte Definitions" for assistive technology.
QTableWidget* MakeStringGrid(QWidget* parent, const char* name, int columns, int rows, int height);

// Decodes the selected line of a receive list again. The whole line is parsed,
// however long: a hex line of n bytes is 3n characters.
void DecodeSelectedLine(const TLineListBox* list, void (*decode)(const std::uint8_t* body, int length));

// The receive list: at most MAX_RX_LINES lines, each shown at once with the last one selected.
class ListBoxRxList final : public IRxList {
public:
    explicit ListBoxRxList(TLineListBox* list) : list_(list) {}
    void AddLine(std::string_view text) override;

private:
    TLineListBox* list_;
};

class StringGridView final : public IDefinitionGrid {
public:
    explicit StringGridView(QTableWidget* grid) : grid_(grid) {}
    int RowCount() const override;
    void SetCell(int col, int row, std::string_view text) override;
    void SetCurrentCell(int col, int row) override;

private:
    QTableWidget* grid_;
};

class ButtonCaptionView final : public ITextView {
public:
    explicit ButtonCaptionView(QAbstractButton* button) : button_(button) {}
    void SetText(std::string_view text) override;
    std::string Text() const override;

private:
    QAbstractButton* button_;
};

// The receive side of a terminal window: beside a left panel of fixed width, a panel
// holding the heading, the receive list, the Clear button and the definition grid. It
// keeps that layout through every resize of the form, refuses the form's close (the
// window lives for the whole run: the core keeps writing into its views), and offers
// the list and the grid as core views.
class TReceivePanel final : public QObject {
public:
    struct Parts {
        QFrame* left;
        int leftWidth;
        QFrame* panel;
        QFrame* heading;
        TLineListBox* list;
        QPushButton* clear;
        QTableWidget* grid;
        QWidget* onTop = nullptr; // a control of the panel kept above the aligned ones
    };
    // lineChosen runs when the operator selects a line, by a click (once, on release) or
    // the arrow keys; never when adding a line moves the selection.
    TReceivePanel(QWidget* form, const Parts& parts, std::function<void()> lineChosen);

    IRxList* RxList() { return &rxList_; }
    IDefinitionGrid* Grid() { return &grid_; }

    // The left panel keeps its width, the receive panel takes the rest; inside it the
    // heading and list stack at the top and the grid sits at the bottom, all full width.
    void Align();
    // The list, Clear and grid for debug display on or off, then aligned; the grid's
    // column widths are set when on or when setColumnWidths.
    void LayOut(bool on, bool setColumnWidths);
    // Setup's debug choice: laid out for on or off, column widths set in both cases.
    void ApplyDebugLayout(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* form_;
    Parts p_;
    ListBoxRxList rxList_;
    StringGridView grid_;
};

// Runs op, then apply, also when op throws part-way (apply, then rethrow): the
// composers change their fields struct in place, and changes made so far stand.
template <typename Op, typename Apply>
void RunThenApply(Op&& op, Apply&& apply)
{
    try {
        op();
    } catch (...) {
        apply();
        throw;
    }
    apply();
}

// A memo's text with the line breaks the radio and the settings file use (CR LF).
std::string MemoText(const QPlainTextEdit* memo);
void SetMemoText(QPlainTextEdit* memo, std::string_view text);
// A memo's text as it shows it: each line break one LF, no-break spaces kept (plain text
// would turn them into blanks).
std::string MemoShown(const QPlainTextEdit* memo);

// Over a control without a hint, show the hint of its nearest ancestor that has one.
class InheritedHintFilter final : public QObject {
public:
    using QObject::QObject;
    // Watches every descendant of root that has no hint of its own, and root itself when it has one.
    void WatchDescendants(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Swallows Return and Enter, for a memo whose Enter key must not break lines.
class SwallowReturnFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
