#pragma once
// The list boxes the receive path writes into (the terminals' receive lists, the serial
// monitor): a list view over a fixed ring of the latest lines, rows of one height, each
// row's text laid out once, the view told of new lines in one step. Lines can stream in
// far faster than anyone reads them (thousands a second): between two repaint ticks they
// are only stored, and at the tick the view learns of them all at once and the newest
// line becomes the current, selected and visible row.
#include "platform/qt/PairShaper.h"

#include <QListView>
#include <QAbstractListModel>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The lines, oldest first, at most maxLines of them. Views see the lines published so
// far; Append only stores, Publish tells the views. Lines published stay stored until the
// next Publish, so a view may read them meanwhile.
class TLineListModel final : public QAbstractListModel {
public:
    TLineListModel(int maxLines, QObject* parent);

    int MaxLines() const { return maxLines_; }
    // The lines kept, published or not; row 0 is the oldest.
    int LineCount() const { return static_cast<int>(end_ - first_); }
    const QString& LineText(int row) const { return SlotAt(first_ + row).text; }

    // Stores a line, dropping the oldest beyond maxLines. False, and nothing stored, when
    // a published line would have to go first: publish, then append.
    bool Append(const QString& text);
    bool Append(std::string_view latin1);
    // Whether lines were appended or dropped since the last Publish.
    bool Pending() const { return first_ != publishedFirst_ || end_ != publishedEnd_; }
    // The views learn of every change since the last Publish: the dropped lines as one
    // removal at the top, the new ones as one insertion at the end.
    void Publish();
    // When the list is full and stays full, the lines that came as many as those that
    // went (fewer than maxLines): the count, else 0.
    int SteadyShift() const;
    // When lines only came since the last Publish, none went and some were published
    // before: how many came, else 0.
    int Growth() const;
    // Every row shows the line shift places on, without telling the views: rows keep
    // their numbers, so a view that moves its pixels up by shift rows and paints the rows
    // uncovered shows what it would have shown after the removal and insertion.
    void ShiftPublished(int shift);
    // Every line gone, views told at once.
    void Clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // What a painted row keeps: its text laid out once, for the font it was laid out in.
    struct Line {
        QString text;
        bool laidOut = false;
        // The text shaped by Qt as a whole, or null and its glyphs placed pair by pair.
        std::unique_ptr<QTextLayout> layout;
        QGlyphRun run; // on the baseline at ascent
        // Where character i starts, or the natural width past the last.
        qreal XAt(int i) const;
        // The glyphs of the first count characters, ready to draw.
        QList<QGlyphRun> GlyphsBefore(int count) const;
        // Laid out again when next painted or measured; until then the layouts above are
        // stale, dropped by DropStale (at the next Publish, or as the line is laid out).
        void Forget();
        void DropStale();
        qreal naturalWidth = 0; // negative: the style draws this text (empty, several lines, controls)
        int height = 0;         // the laid-out text's height, whole pixels
        qreal ascent = 0;
        // Where the text is cut with an ellipsis to fit a row's width, for the last two
        // widths asked (the rows take the width of the newest line, which comes and goes):
        // the characters kept, drawn from the layout above, and the ellipsis placed as the
        // last of them with the ellipsis laid out places it.
        struct Cut {
            int width = -1; // none yet
            int keep = 0;
            QList<QGlyphRun> kept, ellipsis; // ready to draw, the ellipsis from tailAt
            QPointF tailAt;                  // relative to the full text's layout
        };
        Cut cuts[2];
    };
    // A published row, for painting and measuring.
    Line& PublishedLine(int row) { return SlotAt(publishedFirst_ + row); }
    // The newest line kept, published or not; only while there is one.
    Line& NewestLine() { return SlotAt(end_ - 1); }
    // The layouts were made for another font: every row lays its text out again.
    void ForgetLayouts();
    // The layouts the slots of lines not yet published still hold for their old lines go
    // (at a tick, not as each line arrives).
    void DropStaleLayouts();

private:
    // The slot the next line goes into, its old line forgotten; null when a published line
    // would have to go first.
    Line* NextSlot();
    Line& SlotAt(qint64 n) { return slots_[static_cast<std::size_t>(n % static_cast<qint64>(slots_.size()))]; }
    const Line& SlotAt(qint64 n) const
    {
        return slots_[static_cast<std::size_t>(n % static_cast<qint64>(slots_.size()))];
    }

    int maxLines_;
    std::vector<Line> slots_; // room for maxLines published and as many more arriving
    // Line numbers since the start: the oldest kept, one past the newest, and the same
    // for what the views were last told.
    qint64 first_ = 0, end_ = 0;
    qint64 publishedFirst_ = 0, publishedEnd_ = 0;
};

// The ellipsis a font cuts text with, and its width.
struct TEllipsis {
    explicit TEllipsis(const QFont& font);
    QString text;
    qreal width;
};
// Where a laid-out line of Latin-1 text wider than width is cut on the right, as
// QFontMetrics::elidedText cuts it (whole characters while the width so far stays below
// what the ellipsis leaves), found from the line's own glyph positions rather than by
// shaping the text again: the count of characters kept before the ellipsis, or -1 when not
// even the ellipsis fits (nothing is drawn).
int CutPoint(const TLineListModel::Line& line, const TEllipsis& ellipsis, int width);

// How wide a row is when the list asks (a uniform list asks for its newest row): the
// style's measure of the text, or the character count times the font's average character
// width plus 4, which needs no layout at all.
enum class RowWidth { Measured, ByCount };

// Paints a plain row from its cached layout, exactly as the style would, and leaves the
// few rows that need more (the selected or focused one, one too wide for the row, text of
// several lines) to the style.
class TLineDelegate final : public QStyledItemDelegate {
public:
    TLineDelegate(TLineListModel* model, int rowHeight, RowWidth width, QObject* parent);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The width sizeHint gives a line, shown or not.
    int RowWidthOf(TLineListModel::Line& line, const QStyleOptionViewItem& option) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The row's line laid out in font, or null when the style must draw it.
    TLineListModel::Line* LaidOut(const QModelIndex& index, const QFont& font) const;
    TLineListModel::Line* LaidOut(TLineListModel::Line& line, const QFont& font) const;
    // The line cut to width as the style cuts it; null when nothing is drawn.
    const TLineListModel::Line::Cut* Elided(TLineListModel::Line& line, const QFont& font, int width) const;
    // The ellipsis laid out after character last (none: 0xFFFF), as it is drawn after it:
    // shaping is pairwise for these texts, so the last character kept moves the ellipsis
    // (kerning) and nothing before it does.
    struct Tail {
        QList<QGlyphRun> glyphs; // relative to where the character last starts
        qreal ascent = 0;
    };
    const Tail& TailAfter(char16_t last, const QFont& font) const;

    // The focus frame of a plain row as the style places it: relative to the row, for rows
    // of the size last asked.
    QRect FocusFrame(const QStyleOptionViewItem& option, const QModelIndex& index, const QStyle* style) const;

    TLineListModel* model_;
    int rowHeight_;
    RowWidth width_;
    mutable QFont font_;
    mutable bool fontKnown_ = false;
    // For the font above, made when it is first seen.
    mutable std::optional<TPairShaper> shaper_;
    mutable std::optional<TEllipsis> ellipsis_;
    mutable QHash<char16_t, Tail> tails_;
    mutable const QStyle* focusStyle_ = nullptr;
    mutable QSize focusRowSize_;
    mutable QRect focusFrame_;
};

class TLineListBox final : public QListView {
    Q_OBJECT
public:
    TLineListBox(QWidget* parent, int maxLines, int rowHeight, RowWidth width);

    // The lines kept, whether or not the view shows them yet; row 0 is the oldest.
    int LineCount() const { return model_->LineCount(); }
    QString LineText(int row) const { return model_->LineText(row); }

    // Appends a line and shows it at once as the current, selected and visible row.
    void AddLine(const QString& text);
    // Appends a line that the view shows at the next Publish (on show when hidden).
    void AddLineLater(const QString& text);
    void AddLineLater(std::string_view latin1);
    bool Pending() const { return model_->Pending(); }
    // Shows what was appended since the last Publish; when that is anything, the newest
    // line becomes the current, selected and visible row, unless the operator has chosen
    // a line since it came.
    void Publish();
    void Clear();

    // The current row as the view shows it, and its text (null when there is none).
    int CurrentRow() const;
    QString CurrentText() const;
    // Where a shown row is, in viewport coordinates.
    QRect RowRect(int row) const;
    // True while the list moves its own selection, so a handler can tell the operator's.
    bool SelectingByCode() const { return selectingByCode_; }

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void showEvent(QShowEvent* event) override;

private:
    template <typename Text>
    void Store(const Text& text);
    // Publish by moving the rows' pixels, when that shows the same as telling the view.
    bool ScrollInto(int shift);
    // Publish lines that only add rows: the view learns of them, and the rows' pixels move
    // as far as the view scrolled, the rows below the one that loses the selection painted.
    bool GrowInto(int added);
    // The newest published row is the current and only selected one, scrolled into view
    // at the bottom, and the rows can keep their width when the newest line is the next.
    bool NewestShownAndSelected(int rows);

    TLineListModel* model_;
    TLineDelegate* delegate_;
    bool selectingByCode_ = false;
    bool selectNewest_ = false;
};
