#include "platform/qt/LineListBox.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextOption>

#include <algorithm>
#include <cmath>

TLineListModel::TLineListModel(int maxLines, QObject* parent)
    : QAbstractListModel(parent), maxLines_(maxLines), slots_(static_cast<std::size_t>(2 * maxLines))
{
}

TLineListModel::Line* TLineListModel::NextSlot()
{
    const auto room = static_cast<qint64>(slots_.size());
    // The slot the line goes into still holds a published line.
    if (publishedEnd_ > publishedFirst_ && end_ - room >= publishedFirst_) return nullptr;
    Line& line = SlotAt(end_);
    line.Forget();
    ++end_;
    if (end_ - first_ > maxLines_) first_ = end_ - maxLines_;
    return &line;
}

bool TLineListModel::Append(const QString& text)
{
    Line* line = NextSlot();
    if (line) line->text = text;
    return line != nullptr;
}

bool TLineListModel::Append(std::string_view latin1)
{
    Line* line = NextSlot();
    if (!line) return false;
    // Assigned over the slot's own characters where they have room: a line's arrival costs
    // no allocation (a copy someone still holds keeps the old text).
    line->text = QLatin1StringView(latin1.data(), static_cast<qsizetype>(latin1.size()));
    return true;
}

void TLineListModel::Publish()
{
    if (!Pending()) return;
    // Published lines older than the oldest kept go, as one block at the top.
    const qint64 goneTo = std::min(first_, publishedEnd_);
    if (goneTo > publishedFirst_) {
        beginRemoveRows({}, 0, static_cast<int>(goneTo - publishedFirst_ - 1));
        publishedFirst_ = goneTo;
        endRemoveRows();
    }
    if (publishedFirst_ == publishedEnd_) publishedFirst_ = publishedEnd_ = first_;
    if (end_ > publishedEnd_) {
        const int at = static_cast<int>(publishedEnd_ - publishedFirst_);
        beginInsertRows({}, at, at + static_cast<int>(end_ - publishedEnd_) - 1);
        publishedEnd_ = end_;
        endInsertRows();
    }
}

int TLineListModel::SteadyShift() const
{
    const qint64 shift = end_ - publishedEnd_;
    const bool full = publishedEnd_ - publishedFirst_ == maxLines_ && end_ - first_ == maxLines_;
    return full && shift > 0 && shift < maxLines_ && first_ - publishedFirst_ == shift ? static_cast<int>(shift) : 0;
}

int TLineListModel::Growth() const
{
    const bool onlyAdded = first_ == publishedFirst_ && publishedEnd_ > publishedFirst_;
    return onlyAdded && end_ > publishedEnd_ ? static_cast<int>(end_ - publishedEnd_) : 0;
}

void TLineListModel::ShiftPublished(int shift)
{
    publishedFirst_ += shift;
    publishedEnd_ += shift;
}

void TLineListModel::Clear()
{
    if (publishedEnd_ > publishedFirst_) {
        beginRemoveRows({}, 0, static_cast<int>(publishedEnd_ - publishedFirst_ - 1));
        publishedFirst_ = publishedEnd_;
        endRemoveRows();
    }
    first_ = end_;
    publishedFirst_ = publishedEnd_ = end_;
}

void TLineListModel::ForgetLayouts()
{
    for (Line& line : slots_) line.Forget();
}

void TLineListModel::Line::Forget()
{
    // What was made for the slot's last line goes at the next Publish, a repaint tick, or
    // when this one is laid out: freeing it here would cost a line's arrival a pass over
    // cold memory.
    laidOut = false;
    for (Cut& cut : cuts) cut.width = -1;
}

void TLineListModel::Line::DropStale()
{
    if (laidOut) return;
    layout.reset();
    run = QGlyphRun();
    for (Cut& cut : cuts) cut = {};
}

void TLineListModel::DropStaleLayouts()
{
    const auto room = static_cast<qint64>(slots_.size());
    for (qint64 n = std::max(publishedEnd_, end_ - room); n < end_; ++n) SlotAt(n).DropStale();
}

int TLineListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(publishedEnd_ - publishedFirst_);
}

QVariant TLineListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return SlotAt(publishedFirst_ + index.row()).text;
}

Qt::ItemFlags TLineListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

TLineDelegate::TLineDelegate(TLineListModel* model, int rowHeight, RowWidth width, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), rowHeight_(rowHeight), width_(width)
{
}

TLineListModel::Line* TLineDelegate::LaidOut(const QModelIndex& index, const QFont& font) const
{
    if (index.model() != model_ || index.row() < 0 || index.row() >= model_->rowCount()) return nullptr;
    return LaidOut(model_->PublishedLine(index.row()), font);
}

TLineListModel::Line* TLineDelegate::LaidOut(TLineListModel::Line& line, const QFont& font) const
{
    if (!fontKnown_ || font != font_) {
        model_->ForgetLayouts();
        shaper_.emplace(font);
        ellipsis_.emplace(font);
        tails_.clear();
        focusStyle_ = nullptr;
        font_ = font;
        fontKnown_ = true;
    }
    if (!line.laidOut) {
        line.DropStale(); // what the slot's last line left
        line.laidOut = true;
        // Control characters and line breaks the style turns into lines of their own.
        const bool plainText = !line.text.isEmpty() && std::all_of(line.text.cbegin(), line.text.cend(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() != 0x7F && c != QChar::LineSeparator &&
                   c != QChar::ParagraphSeparator;
        });
        if (!plainText) {
            line.naturalWidth = -1;
        } else if (shaper_->Shape(line.text, line.run, line.naturalWidth)) {
            line.height = shaper_->Height();
            line.ascent = shaper_->Ascent();
        } else {
            line.layout = LayOutRowText(line.text, font);
            const QTextLine first = line.layout->lineAt(0);
            if (line.layout->lineCount() != 1) {
                line.naturalWidth = -1;
            } else {
                line.naturalWidth = first.naturalTextWidth();
                line.height = static_cast<int>(std::ceil(first.height()));
                line.ascent = first.ascent();
            }
        }
    }
    return line.naturalWidth < 0 ? nullptr : &line;
}

const TLineListModel::Line::Cut* TLineDelegate::Elided(TLineListModel::Line& line, const QFont& font, int width) const
{
    for (const TLineListModel::Line::Cut& cut : line.cuts)
        if (cut.width == width) return cut.keep < 0 ? nullptr : &cut;
    // The older of the two goes; the newest is first.
    std::swap(line.cuts[0], line.cuts[1]);
    TLineListModel::Line::Cut& cut = line.cuts[0];
    cut = {};
    cut.width = width;
    cut.keep = CutPoint(line, *ellipsis_, width);
    if (cut.keep < 0) return nullptr;
    const Tail& tail = TailAfter(cut.keep > 0 ? line.text[cut.keep - 1].unicode() : 0xFFFF, font);
    cut.kept = line.GlyphsBefore(cut.keep);
    cut.ellipsis = tail.glyphs;
    cut.tailAt = QPointF(cut.keep > 0 ? line.XAt(cut.keep - 1) : 0, line.ascent - tail.ascent);
    return &cut;
}

const TLineDelegate::Tail& TLineDelegate::TailAfter(char16_t last, const QFont& font) const
{
    const auto known = tails_.constFind(last);
    if (known != tails_.cend()) return *known;
    const bool none = last == 0xFFFF;
    const auto layout = LayOutRowText(none ? ellipsis_->text : QString(QChar(last)) + ellipsis_->text, font);
    Tail tail;
    const int from = none ? 0 : 1;
    tail.glyphs = layout->glyphRuns(from, static_cast<int>(layout->text().size()) - from);
    tail.ascent = layout->lineCount() > 0 ? layout->lineAt(0).ascent() : 0;
    return *tails_.insert(last, tail);
}

TEllipsis::TEllipsis(const QFont& font)
{
    // The font's own ellipsis, or three full stops when it has none.
    const QFontMetricsF metrics(font);
    const bool own = metrics.inFont(QChar(0x2026));
    text = own ? QString(QChar(0x2026)) : QStringLiteral("...");
    width = own ? metrics.horizontalAdvance(QChar(0x2026)) : 3 * metrics.horizontalAdvance(QLatin1Char('.'));
}

namespace {

template <typename XAt>
int CutAt(int length, const TEllipsis& ellipsis, int width, XAt xAt)
{
    const qreal room = width - ellipsis.width;
    if (room < 0) return -1;
    // Every Latin-1 character is a grapheme of its own: keep the characters that end
    // before the room runs out, all but the last at most. Their ends only grow, so the
    // first that does not is found by halving.
    int low = 1, high = length - 1; // the answer is the first end in [low, high] not below room, else length - 1
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        if (xAt(mid) < room)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return low - 1;
}

} // namespace

int CutPoint(const TLineListModel::Line& line, const TEllipsis& ellipsis, int width)
{
    return CutAt(static_cast<int>(line.text.size()), ellipsis, width, [&](int i) { return line.XAt(i); });
}

qreal TLineListModel::Line::XAt(int i) const
{
    if (layout) return layout->lineAt(0).cursorToX(i);
    const QList<QPointF> at = run.positions();
    return i < at.size() ? at[i].x() : naturalWidth;
}

QList<QGlyphRun> TLineListModel::Line::GlyphsBefore(int count) const
{
    if (layout) return layout->glyphRuns(0, count);
    QGlyphRun kept;
    kept.setRawFont(run.rawFont());
    kept.setGlyphIndexes(run.glyphIndexes().first(count));
    kept.setPositions(run.positions().first(count));
    return {kept};
}

QSize TLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.model() == model_ && index.row() >= 0 && index.row() < model_->rowCount())
        return {RowWidthOf(model_->PublishedLine(index.row()), option), rowHeight_};
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(rowHeight_);
    return size;
}

int TLineDelegate::RowWidthOf(TLineListModel::Line& line, const QStyleOptionViewItem& option) const
{
    if (width_ == RowWidth::ByCount) return static_cast<int>(line.text.size()) * option.fontMetrics.averageCharWidth() + 4;
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, widget) + 1;
    if (const TLineListModel::Line* laidOut = LaidOut(line, option.font))
        return static_cast<int>(std::ceil(laidOut->naturalWidth)) + 2 * margin;
    // As the style measures it.
    QStyleOptionViewItem item = option;
    item.text = line.text;
    item.text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    item.features |= QStyleOptionViewItem::HasDisplay;
    return style->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), widget).width();
}

void TLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The focused row, a background or alternating colour, other than left to right and
    // left aligned: as the style has it.
    const bool selected = option.state & QStyle::State_Selected;
    const bool plain = !(option.state & QStyle::State_Editing) &&
                       !(option.features & QStyleOptionViewItem::Alternate) &&
                       option.backgroundBrush.style() == Qt::NoBrush && option.direction == Qt::LeftToRight &&
                       (option.displayAlignment & Qt::AlignHorizontal_Mask) == Qt::AlignLeft;
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    TLineListModel::Line* line = plain ? LaidOut(index, option.font) : nullptr;
    // The style paints a selected row's highlight over the text's own rectangle unless it
    // shows the decoration selected too; then over the whole row, with no layout.
    if (!line || (selected && !style->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &option, widget))) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = option.rect.adjusted(margin, 0, -margin, 0);
    QPalette::ColorGroup group = (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active)) group = QPalette::Inactive;
    const QRect at = QStyle::alignedRect(Qt::LeftToRight, option.displayAlignment,
                                         QSize(textRect.width(), line->height), textRect);
    painter->save();
    painter->setClipRect(option.rect);
    if (selected) {
        QStyleOptionViewItem panel = option;
        initStyleOption(&panel, index);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);
    }
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    if (line->naturalWidth <= textRect.width()) {
        if (line->layout)
            line->layout->draw(painter, at.topLeft());
        else
            painter->drawGlyphRun(at.topLeft(), line->run);
    } else {
        // Wider than the row: the characters kept, then the ellipsis where the cut text
        // puts it, on the full text's baseline.
        if (const TLineListModel::Line::Cut* cut = Elided(*line, option.font, textRect.width())) {
            const QPointF origin = at.topLeft();
            for (const QGlyphRun& run : cut->kept) painter->drawGlyphRun(origin, run);
            for (const QGlyphRun& run : cut->ellipsis) painter->drawGlyphRun(origin + cut->tailAt, run);
        }
    }
    if (option.state & QStyle::State_HasFocus) {
        // After the text, as the style draws it.
        QStyleOptionFocusRect frame;
        frame.QStyleOption::operator=(option);
        frame.rect = FocusFrame(option, index, style).translated(option.rect.topLeft());
        frame.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        const QPalette::ColorGroup cg = (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        frame.backgroundColor = option.palette.color(cg, selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, widget);
    }
    painter->restore();
}

QRect TLineDelegate::FocusFrame(const QStyleOptionViewItem& option, const QModelIndex& index, const QStyle* style) const
{
    // The style lays the row out to place it, which costs as much as drawing it; for a row
    // of plain text it depends on the row's size, not on its text.
    if (style != focusStyle_ || option.rect.size() != focusRowSize_) {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        focusFrame_ = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &item, option.widget)
                          .translated(-option.rect.topLeft());
        focusStyle_ = style;
        focusRowSize_ = option.rect.size();
    }
    return focusFrame_;
}

TLineListBox::TLineListBox(QWidget* parent, int maxLines, int rowHeight, RowWidth width)
    : QListView(parent), model_(new TLineListModel(maxLines, this))
{
    setModel(model_);
    // Rows of one height: adding and scrolling need not measure each line.
    setUniformItemSizes(true);
    delegate_ = new TLineDelegate(model_, rowHeight, width, this);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TLineListBox::AddLine(const QString& text)
{
    AddLineLater(text);
    Publish();
}

template <typename Text>
void TLineListBox::Store(const Text& text)
{
    if (!model_->Append(text)) {
        Publish();
        model_->Append(text);
    }
    selectNewest_ = true;
}

void TLineListBox::AddLineLater(const QString& text) { Store(text); }

void TLineListBox::AddLineLater(std::string_view latin1) { Store(latin1); }

void TLineListBox::Publish()
{
    if (!model_->Pending() && !selectNewest_) return;
    model_->DropStaleLayouts();
    // Dropping a selected oldest line moves the selection too: that is no operator's choice.
    selectingByCode_ = true;
    if (!ScrollInto(model_->SteadyShift()) && !GrowInto(model_->Growth())) {
        model_->Publish();
        if (selectNewest_ && model_->rowCount() > 0)
            selectionModel()->setCurrentIndex(model_->index(model_->rowCount() - 1),
                                              QItemSelectionModel::ClearAndSelect);
    }
    selectNewest_ = false;
    selectingByCode_ = false;
}

bool TLineListBox::NewestShownAndSelected(int rows)
{
    if (!selectNewest_ || !isVisible() || QAccessible::isActive() || itemDelegate() != delegate_ || rows == 0 ||
        currentIndex().row() != rows - 1 || verticalScrollBar()->value() != verticalScrollBar()->maximum())
        return false;
    const QItemSelection selected = selectionModel()->selection();
    if (selected.size() != 1 || selected.front().top() != rows - 1 || selected.front().bottom() != rows - 1 ||
        selected.front().left() != 0 || selected.front().right() != 0)
        return false;
    // Rows are as wide as the newest line or the viewport, whichever is wider.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int was = delegate_->RowWidthOf(model_->PublishedLine(rows - 1), option);
    const int now = delegate_->RowWidthOf(model_->NewestLine(), option);
    const int room = viewport()->width();
    return was == now || (was <= room && now <= room);
}

bool TLineListBox::ScrollInto(int shift)
{
    // A full list scrolled to its newest line, which is selected and stays so: the rows
    // move up by shift and only the new ones and the one that lost the selection paint.
    const int rows = model_->rowCount();
    if (shift <= 0 || !NewestShownAndSelected(rows)) return false;
    const QRect newest = visualRect(model_->index(rows - 1));
    if (newest.height() <= 0 || shift * newest.height() >= viewport()->height()) return false;
    model_->ShiftPublished(shift);
    viewport()->scroll(0, -shift * newest.height());
    // From the row that lost the selection down: the new rows, and whatever lay below.
    const int from = newest.top() - shift * newest.height();
    viewport()->update(QRect(0, from, viewport()->width(), viewport()->height() - from));
    return true;
}

bool TLineListBox::GrowInto(int added)
{
    const int rows = model_->rowCount();
    if (added <= 0 || !NewestShownAndSelected(rows)) return false;
    QWidget* port = viewport();
    const QSize size = port->size();
    const int top = visualRect(model_->index(rows - 1)).top();
    // The view repaints all its rows when rows are inserted, and scrolls its pixels when
    // it scrolls to the newest: held back here, the rows above the one that loses the
    // selection are the same lines, moved as far as the view scrolled.
    port->setAttribute(Qt::WA_UpdatesDisabled, true);
    model_->Publish();
    executeDelayedItemsLayout();
    selectionModel()->setCurrentIndex(model_->index(model_->rowCount() - 1), QItemSelectionModel::ClearAndSelect);
    port->setAttribute(Qt::WA_UpdatesDisabled, false);
    const int from = visualRect(model_->index(rows - 1)).top();
    const int moved = from - top;
    // A scroll bar came (the viewport narrowed) or the view jumped: all of it paints.
    if (port->size() != size || moved > 0 || -moved >= port->height() || from < 0 || from >= port->height()) {
        port->update();
        return true;
    }
    if (moved != 0) port->scroll(0, moved);
    port->update(QRect(0, from, port->width(), port->height() - from));
    return true;
}

void TLineListBox::Clear()
{
    selectingByCode_ = true;
    model_->Clear();
    selectNewest_ = false;
    selectingByCode_ = false;
}

int TLineListBox::CurrentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

QString TLineListBox::CurrentText() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.data(Qt::DisplayRole).toString() : QString();
}

QRect TLineListBox::RowRect(int row) const { return visualRect(model_->index(row)); }

void TLineListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The operator's choice stands until the next line comes.
    if (!selectingByCode_) selectNewest_ = false;
    QListView::currentChanged(current, previous);
}

void TLineListBox::showEvent(QShowEvent* event)
{
    // Lines that came while hidden.
    Publish();
    QListView::showEvent(event);
}
