#include "platform/qt/TerminalViews.h"

#include "platform/Convert.h"
#include "platform/Operator.h"
#include "platform/qt/LayoutFont.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QTableWidget>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr int HEADING_HEIGHT = 27;
constexpr int PANEL_BORDER = 1; // raised bevel of the panels; aligned children sit inside it

} // namespace

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, int left, int top)
{
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize(); // auto-size: the caption is never clipped
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QRect& geometry, int maxLength, const char* hint,
                    const char* accessibleName)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(geometry);
    if (maxLength > 0) edit->setValidator(new TypingLimit(edit, maxLength));
    if (hint) edit->setStatusTip(QString::fromLatin1(hint));
    edit->setAccessibleName(QString::fromLatin1(accessibleName));
    return edit;
}

TypingLimit::TypingLimit(QLineEdit* edit, int limit)
    : QValidator(edit), edit_(edit), limit_(limit), lengthBefore_(edit->text().size())
{
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { lengthBefore_ = text.size(); });
}

QValidator::State TypingLimit::validate(QString& input, int&) const
{
    if (input.size() <= limit_ || input.size() <= lengthBefore_) return Acceptable;
    // setText clears the undo history before it checks the new text; an operator's edit
    // is checked with that edit on the history.
    return edit_->isUndoAvailable() ? Invalid : Acceptable;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const QRect& geometry,
                        const char* hint)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    // Where the form's width is tight for the caption (57 pixels for "Disconnect"),
    // a narrow face of the same family keeps it whole.
    if (button->fontMetrics().horizontalAdvance(button->text()) + 8 > geometry.width()) {
        QFont narrow = button->font();
        narrow.setFamilies({QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("Liberation Sans Narrow"),
                            QStringLiteral("Arial Narrow")});
        narrow.setStretch(QFont::SemiCondensed);
        // Without any narrow face of that family, the fallback is narrowed to the caption.
        if (!HasLayoutMetrics(narrow)) narrow = NarrowToFit(button->font(), button->text(), geometry.width() - 8);
        button->setFont(narrow);
    }
    if (hint) button->setStatusTip(QString::fromLatin1(hint));
    // No fixed accessible name: assistive technology then reads the caption, whatever
    // the program changes it to ("Setup NPD Call", "CLEAR DOWN").
    return button;
}

void SetTextIfChanged(QLineEdit* edit, std::string_view text)
{
    const QString value = FromLatin1(text);
    if (edit->text() != value) edit->setText(value);
}

void SetupStringGrid(QTableWidget* grid, int columns, int rows)
{
    grid->setColumnCount(columns);
    grid->setRowCount(rows);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setShowGrid(true);
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setDefaultSectionSize(64);
    grid->verticalHeader()->setDefaultSectionSize(24);
    grid->horizontalScrollBar()->setTracking(true);
    grid->verticalScrollBar()->setTracking(true);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col) grid->setItem(row, col, new QTableWidgetItem());
}

QFrame* MakePanel(QWidget* parent, const char* name, QFrame::Shadow bevel, const char* hint)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | bevel);
    if (hint) panel->setStatusTip(QString::fromLatin1(hint));
    return panel;
}

TLineListBox* MakeListBox(QWidget* parent, const char* name, int rowHeight, int height, const char* hint,
                          const char* accessibleName)
{
    auto* list = new TLineListBox(parent, MAX_RX_LINES, rowHeight, RowWidth::Measured);
    list->setObjectName(QString::fromLatin1(name));
    list->resize(list->width(), height);
    if (hint) list->setStatusTip(QString::fromLatin1(hint));
    list->setAccessibleName(QString::fromLatin1(accessibleName));
    return list;
}

QTableWidget* MakeStringGrid(QWidget* parent, const char* name, int columns, int rows, int height)
{
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(QString::fromLatin1(name));
    SetupStringGrid(grid, columns, rows);
    grid->resize(grid->width(), height);
    grid->setAccessibleName(QStringLiteral("Byte Definitions"));
    return grid;
}

void ListBoxRxList::AddLine(std::string_view text) { list_->AddLine(FromLatin1(text)); }

int StringGridView::RowCount() const { return grid_->rowCount(); }

void StringGridView::SetCell(int col, int row, std::string_view text)
{
    if (row < 0 || row >= grid_->rowCount() || col < 0 || col >= grid_->columnCount()) return;
    QTableWidgetItem* cell = grid_->item(row, col);
    const QString value = FromLatin1(text);
    // Unchanged cells cost no repaint.
    if (cell->text() != value) cell->setText(value);
}

void StringGridView::SetCurrentCell(int col, int row)
{
    if (row < 0 || row >= grid_->rowCount() || col < 0 || col >= grid_->columnCount()) return;
    grid_->setCurrentCell(row, col);
}

void ButtonCaptionView::SetText(std::string_view text) { button_->setText(FromLatin1(text)); }

std::string ButtonCaptionView::Text() const { return ToLatin1(button_->text()); }

std::string MemoText(const QPlainTextEdit* memo)
{
    QString text = memo->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return ToLatin1(text);
}

void SetMemoText(QPlainTextEdit* memo, std::string_view text)
{
    QString value = FromLatin1(text);
    value.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    memo->setPlainText(value);
}

std::string MemoShown(const QPlainTextEdit* memo)
{
    QString text = memo->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return ToLatin1(text);
}

void InheritedHintFilter::WatchDescendants(QWidget* root)
{
    // Leaving a hinted child for its panel sends no Enter to the panel: its own moves show its hint again.
    if (!root->statusTip().isEmpty()) {
        root->setMouseTracking(true);
        root->installEventFilter(this);
    }
    const auto children = root->findChildren<QWidget*>();
    for (QWidget* child : children)
        if (child->statusTip().isEmpty()) child->installEventFilter(this);
}

bool InheritedHintFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        // Moves over children without tracking reach the panel too; only its bare area is its own.
        auto* widget = qobject_cast<QWidget*>(watched);
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (widget && !widget->statusTip().isEmpty() && !widget->childAt(at)) {
            QStatusTipEvent tip(widget->statusTip());
            QCoreApplication::sendEvent(widget, &tip);
        }
        return false;
    }
    if (event->type() == QEvent::Enter) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->statusTip().isEmpty()) {
            for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
                if (!up->statusTip().isEmpty()) {
                    QStatusTipEvent tip(up->statusTip());
                    QCoreApplication::sendEvent(widget, &tip);
                    break;
                }
            }
        }
    }
    return false;
}

bool SwallowReturnFilter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    return false;
}

TReceivePanel::TReceivePanel(QWidget* form, const Parts& parts, std::function<void()> lineChosen)
    : QObject(form), form_(form), p_(parts), rxList_(parts.list), grid_(parts.grid)
{
    connect(p_.list, &QAbstractItemView::clicked, this, [lineChosen] { lineChosen(); });
    connect(p_.list->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, lineChosen] {
        if (!p_.list->SelectingByCode() && QGuiApplication::mouseButtons() == Qt::NoButton) lineChosen();
    });
    form_->installEventFilter(this);
}

void TReceivePanel::Align()
{
    p_.left->setGeometry(0, 0, p_.leftWidth, form_->height());
    p_.panel->setGeometry(p_.leftWidth, 0, std::max(0, form_->width() - p_.leftWidth), form_->height());
    const int inner = std::max(0, p_.panel->width() - 2 * PANEL_BORDER);
    p_.heading->setGeometry(PANEL_BORDER, PANEL_BORDER, inner, HEADING_HEIGHT);
    p_.list->setGeometry(PANEL_BORDER, PANEL_BORDER + HEADING_HEIGHT, inner, p_.list->height());
    const int gridHeight = p_.grid->height();
    p_.grid->setGeometry(PANEL_BORDER, p_.panel->height() - PANEL_BORDER - gridHeight, inner, gridHeight);
    if (p_.onTop) p_.onTop->raise();
}

void TReceivePanel::LayOut(bool on, bool setColumnWidths)
{
    const int h = p_.panel->height();
    const int w = p_.panel->width();
    if (on || setColumnWidths) {
        p_.grid->setColumnWidth(0, 50);
        p_.grid->setColumnWidth(1, 320);
    }
    p_.list->resize(p_.list->width(), on ? h - h / 2 - 57 : 237);
    p_.clear->move(w / 2 - 40, on ? h / 2 : 280);
    p_.grid->setVisible(on);
    p_.grid->resize(p_.grid->width(), on ? h - h / 2 - 30 : 66);
    Align();
}

void TReceivePanel::ApplyDebugLayout(bool on)
{
    RunHandler([&] { LayOut(on, true); });
}

bool TReceivePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_ && event->type() == QEvent::Resize) {
        RunHandler([&] {
            Align();
            // Clear centred again.
            p_.clear->move(p_.panel->width() / 2 - 20, p_.clear->y());
        });
    } else if (watched == form_ && event->type() == QEvent::Close) {
        event->ignore();
        return true;
    }
    return false;
}

void DecodeSelectedLine(const TLineListBox* list, void (*decode)(const std::uint8_t* body, int length))
{
    const QString selected = list->CurrentText();
    if (selected.isNull()) return;
    const std::string line = ToLatin1(selected);
    std::uint8_t body[256];
    const std::size_t k = ParseHexText(line, line.size(), body, sizeof body);
    decode(body, static_cast<int>(k));
}
