// The list box of the receive lists and the monitor: the latest lines in a ring, shown in
// one step at each Publish, painted from each row's cached layout exactly as the style
// paints it.
#include "platform/qt/Fonts.h"
#include "platform/qt/LineListBox.h"
#include "platform/qt/PairShaper.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <QTest>

#include <gmock/gmock.h>

#include <string>

namespace {

// What the style itself paints and measures, rows of one height: the reference.
class StyleRows final : public QStyledItemDelegate {
public:
    StyleRows(int rowHeight, RowWidth width) : rowHeight_(rowHeight), width_(width) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (width_ == RowWidth::ByCount)
            return {static_cast<int>(index.data().toString().size()) * option.fontMetrics.averageCharWidth() + 4,
                    rowHeight_};
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(rowHeight_);
        return size;
    }

private:
    int rowHeight_;
    RowWidth width_;
};

QImage Painted(TLineListBox& list)
{
    QApplication::processEvents();
    list.doItemsLayout();
    return list.viewport()->grab().toImage();
}

struct PaintCase {
    const char* what;
    QFont font;
    int rowHeight;
    RowWidth width;
    int listWidth;
    bool focus;
    bool enabled;
};

} // namespace

TEST(LineListBox, PaintsEveryRowAsTheStyleDoes)
{
    const std::vector<QString> lines = {
        QStringLiteral("43   SDM: HELLO WORLD"),
        QStringLiteral("81 05 0C 35 00 B7 31 32 33 34 35 48 45 4C 4C 4F 20 57 4F 52 4C 44 31 32 33 34 35 36 37 38 "),
        QString::fromLatin1("Caf\xE9 \xA0 \xFF"),
        QStringLiteral(" "),
        QStringLiteral(""),
        QStringLiteral("two\nlines"),
        QStringLiteral("tab\there"),
        QStringLiteral("04 01 01 00        81 05 0C 35 00 B7 31 32 33 34 35 48 45 4C 4C 4F 20 57 4F 52 4C 44 "),
        QStringLiteral("02 02 01 00   T   "),
        QStringLiteral("AVATAR To Wa Ty LT Yo P. F, V; kerning pairs cut anywhere: AV AV AV AV AV AV AV"),
        QStringLiteral("80 01 00 2A "),
    };
    QFont bigger = FormFont();
    bigger.setPointSize(14); // taller than its rows
    const PaintCase cases[] = {
        {"receive list", FixedFont(8), 14, RowWidth::Measured, 386, false, true},
        {"receive list, narrow", FixedFont(8), 14, RowWidth::Measured, 150, false, true},
        {"receive list with focus", FixedFont(8), 14, RowWidth::Measured, 386, true, true},
        {"PMR list", FormFont(), 13, RowWidth::Measured, 386, false, true},
        {"disabled", FormFont(), 13, RowWidth::Measured, 386, false, false},
        {"monitor", FormFont(), 13, RowWidth::ByCount, 425, false, true},
        {"monitor, narrow", FormFont(), 13, RowWidth::ByCount, 200, false, true},
        {"font taller than the rows", bigger, 13, RowWidth::Measured, 300, false, true},
    };
    // Long rows cut at many places.
    std::vector<PaintCase> all(std::begin(cases), std::end(cases));
    for (int width = 120; width < 420; width += 23) {
        all.push_back({"monitor cut", FormFont(), 13, RowWidth::ByCount, width, false, true});
        all.push_back({"receive list cut", FixedFont(8), 14, RowWidth::Measured, width, false, true});
    }
    for (const PaintCase& c : all) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.listWidth));
        TLineListBox list(nullptr, 200, c.rowHeight, c.width);
        list.setFont(c.font);
        list.resize(c.listWidth, 200);
        list.setEnabled(c.enabled);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        for (const QString& line : lines) list.AddLine(line);
        // Newest last, and once with a long line newest: the rows take the newest line's width.
        for (const QString& newest : {lines.back(), lines[1]}) {
            list.AddLine(newest);
            if (c.focus) list.setFocus();
            const QImage ours = Painted(list);
            QAbstractItemDelegate* mine = list.itemDelegate();
            StyleRows style(c.rowHeight, c.width);
            list.setItemDelegate(&style);
            const QImage reference = Painted(list);
            list.setItemDelegate(mine);
            ASSERT_EQ(ours.size(), reference.size());
            EXPECT_TRUE(ours == reference) << "newest: " << newest.toStdString();
        }
    }
}

// A slot of the ring takes a line again and again: each line is laid out for itself, whatever
// the slot held before (Qt's shaping, glyphs placed pair by pair, several lines, cut or not).
TEST(LineListBox, ASlotTakenAgainPaintsItsNewLineAsTheStyleDoes)
{
    const std::vector<QString> kinds = {
        QStringLiteral("81 05 0C 35 00 B7 31 32 33 34 35 48 45 4C 4C 4F 20 57 4F 52 4C 44"),
        QString::fromUtf8("\u03A9 beyond Latin-1, shaped by Qt as a whole: 81 05 0C 35 00 B7 31 32"),
        QStringLiteral("AVATAR To Wa Ty LT Yo P. F, V; AV AV AV AV AV AV AV AV AV AV AV AV"),
        QStringLiteral("two\nlines"),
        QStringLiteral("short"),
    };
    for (const int width : {150, 260}) {
        SCOPED_TRACE(width);
        TLineListBox list(nullptr, 3, 14, RowWidth::Measured);
        list.setFont(FixedFont(8));
        list.resize(width, 120);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        // 6 slots and 5 kinds: each slot meets every kind in turn.
        for (int i = 0; i < 31; ++i) {
            const QString& line = kinds[static_cast<std::size_t>(i % kinds.size())];
            list.AddLine(line);
            const QImage ours = Painted(list);
            QAbstractItemDelegate* mine = list.itemDelegate();
            StyleRows style(14, RowWidth::Measured);
            list.setItemDelegate(&style);
            const QImage reference = Painted(list);
            list.setItemDelegate(mine);
            ASSERT_TRUE(ours == reference) << "line " << i << ": " << line.toStdString();
        }
    }
}

// Latin-1 bytes become the line's characters, written over the slot's old ones; a copy of an
// old line taken meanwhile keeps its text.
TEST(LineListBox, LatinOneLinesAreStoredAsTheirCharacters)
{
    TLineListBox list(nullptr, 2, 14, RowWidth::Measured);
    list.AddLineLater(std::string_view("first line, the longest of them all"));
    const QString kept = list.LineText(0);
    list.AddLineLater(std::string_view("second"));
    const std::string high = "Caf\xE9 \xA0 \xFF \x01";
    // 2 lines kept in 4 slots: the first slot is taken again by the fifth line.
    list.AddLineLater(std::string_view("third"));
    list.Publish();
    list.AddLineLater(std::string_view("fourth"));
    list.AddLineLater(std::string_view(high));
    ASSERT_EQ(list.LineCount(), 2);
    EXPECT_EQ(list.LineText(0), QStringLiteral("fourth"));
    EXPECT_EQ(list.LineText(1), QString::fromLatin1(high.data(), static_cast<qsizetype>(high.size())));
    EXPECT_EQ(kept, QStringLiteral("first line, the longest of them all"));
    list.AddLineLater(std::string_view(""));
    EXPECT_EQ(list.LineText(1), QString());
    EXPECT_EQ(list.LineText(0), QString::fromLatin1(high.data(), static_cast<qsizetype>(high.size())));
}

// A slot taken by a new line holds its old line's layouts only until the next Publish: a
// stream of lines nobody paints keeps no layouts.
TEST(LineListModel, AnOldLinesLayoutsGoAtTheNextPublish)
{
    TLineListModel model(2, nullptr); // 4 slots
    model.Append(QStringLiteral("laid out"));
    TLineListModel::Line& slot = model.NewestLine();
    slot.laidOut = true;
    slot.run.setGlyphIndexes({1, 2, 3});
    slot.cuts[0].width = 80;
    slot.cuts[0].kept = {slot.run};
    model.Publish();
    for (const char* text : {"b", "c", "d"}) model.Append(QString::fromLatin1(text));
    model.Publish();
    model.Append(QStringLiteral("e")); // the first slot again
    ASSERT_EQ(&model.NewestLine(), &slot);
    EXPECT_FALSE(slot.laidOut);
    EXPECT_EQ(slot.cuts[0].width, -1); // no cut of the old line is taken for the new one
    model.DropStaleLayouts();
    EXPECT_TRUE(slot.run.glyphIndexes().isEmpty());
    EXPECT_TRUE(slot.cuts[0].kept.isEmpty());
    EXPECT_EQ(slot.text, QStringLiteral("e"));
}

// A line laid out again (a new font) and now placed pair by pair draws from its glyph run,
// not from the layout Qt made for it before.
TEST(LineListModel, ALineLaidOutAgainKeepsNothingOfItsOldLayout)
{
    TLineListModel model(2, nullptr);
    model.Append(QStringLiteral("04 EA 01 00"));
    model.Publish();
    TLineDelegate delegate(&model, 14, RowWidth::Measured, nullptr);
    TLineListModel::Line& line = model.PublishedLine(0);
    line.layout = LayOutRowText(line.text, FixedFont(10)); // what another font left
    line.laidOut = true;
    model.ForgetLayouts();
    QStyleOptionViewItem option;
    option.font = FixedFont(8);
    EXPECT_GT(delegate.RowWidthOf(line, option), 0); // lays it out
    ASSERT_TRUE(line.laidOut);
    EXPECT_EQ(line.layout, nullptr);
    EXPECT_EQ(line.run.glyphIndexes().size(), line.text.size());
}

TEST(LineListBox, StoresAtOnceAndShowsAtPublishWithTheNewestSelected)
{
    TLineListBox list(nullptr, 200, 14, RowWidth::Measured);
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.AddLine(QStringLiteral("first"));
    list.AddLineLater(QStringLiteral("second"));
    list.AddLineLater(QStringLiteral("third"));
    EXPECT_EQ(list.LineCount(), 3);
    EXPECT_EQ(list.LineText(2), "third");
    EXPECT_TRUE(list.Pending());
    // The view still shows what it showed.
    EXPECT_EQ(list.model()->rowCount(), 1);
    EXPECT_EQ(list.CurrentText(), "first");

    list.Publish();
    EXPECT_FALSE(list.Pending());
    ASSERT_EQ(list.model()->rowCount(), 3);
    EXPECT_EQ(list.CurrentRow(), 2);
    EXPECT_TRUE(list.selectionModel()->isRowSelected(2, {}));
    EXPECT_EQ(list.selectionModel()->selectedRows().size(), 1);
}

TEST(LineListBox, ManyLinesBetweenPublishesKeepTheLatestAndWhatTheViewShows)
{
    TLineListBox list(nullptr, 200, 14, RowWidth::Measured);
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    for (int i = 1; i <= 200; ++i) list.AddLine(QString::number(i));
    // Far more than the ring holds besides the rows shown: the view is told early, never left
    // with rows whose lines are gone.
    for (int i = 201; i <= 1500; ++i) {
        list.AddLineLater(QString::number(i));
        // The rows shown are still the lines they were: consecutive, the latest at most i.
        const int rows = list.model()->rowCount();
        ASSERT_EQ(rows, 200);
        const int firstShown = list.model()->index(0, 0).data().toString().toInt();
        const int lastShown = list.model()->index(rows - 1, 0).data().toString().toInt();
        ASSERT_EQ(lastShown - firstShown + 1, rows);
        ASSERT_LE(lastShown, i);
    }
    list.Publish();
    ASSERT_EQ(list.LineCount(), 200);
    ASSERT_EQ(list.model()->rowCount(), 200);
    EXPECT_EQ(list.model()->index(0, 0).data().toString(), "1301");
    EXPECT_EQ(list.LineText(199), "1500");
    EXPECT_EQ(list.CurrentText(), "1500");
}

TEST(LineListBox, TheOperatorsChoiceStandsUntilTheNextLine)
{
    TLineListBox list(nullptr, 200, 14, RowWidth::Measured);
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    for (int i = 1; i <= 5; ++i) list.AddLine(QString::number(i));
    list.AddLineLater(QStringLiteral("6"));
    // The operator picks a shown line before the tick.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.RowRect(1).center());
    EXPECT_EQ(list.CurrentText(), "2");
    list.Publish();
    EXPECT_EQ(list.model()->rowCount(), 6);
    EXPECT_EQ(list.CurrentText(), "2");
    list.AddLineLater(QStringLiteral("7"));
    list.Publish();
    EXPECT_EQ(list.CurrentText(), "7");
}

TEST(LineListBox, AHiddenListShowsItsLinesWhenShown)
{
    QWidget window;
    auto* list = new TLineListBox(&window, 200, 13, RowWidth::ByCount);
    list->resize(300, 200);
    for (int i = 1; i <= 30; ++i) list->AddLineLater(QString::number(i));
    EXPECT_EQ(list->model()->rowCount(), 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(list->model()->rowCount(), 30);
    EXPECT_EQ(list->CurrentText(), "30");
}

TEST(LineListBox, ClearEmptiesWhatIsShownAndWhatIsWaiting)
{
    TLineListBox list(nullptr, 200, 14, RowWidth::Measured);
    list.AddLine(QStringLiteral("shown"));
    list.AddLineLater(QStringLiteral("waiting"));
    list.Clear();
    EXPECT_EQ(list.LineCount(), 0);
    EXPECT_EQ(list.model()->rowCount(), 0);
    EXPECT_FALSE(list.Pending());
    EXPECT_EQ(list.CurrentRow(), -1);
    list.Publish();
    EXPECT_EQ(list.model()->rowCount(), 0);
    list.AddLine(QStringLiteral("again"));
    EXPECT_EQ(list.LineCount(), 1);
    EXPECT_EQ(list.CurrentText(), "again");
}

TEST(LineListBox, MovingTheRowsUpShowsWhatARepaintShows)
{
    struct Case {
        const char* what;
        RowWidth width;
        int linesBefore; // a full list, or one that fills from empty, its scroll bar coming
        bool wideLines;  // lines wider than the list come and go as the newest
    };
    const Case cases[] = {
        {"full", RowWidth::Measured, 200, true},
        {"full", RowWidth::ByCount, 200, true},
        {"filling", RowWidth::Measured, 0, false},
        {"filling", RowWidth::ByCount, 0, false},
        {"filling with wide lines", RowWidth::Measured, 0, true},
        {"filling with wide lines", RowWidth::ByCount, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLineListBox list(nullptr, 200, 14, c.width);
        list.setFont(FixedFont(8));
        list.resize(300, 160);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        for (int i = 0; i < c.linesBefore; ++i) list.AddLine(QStringLiteral("line %1").arg(i));
        QApplication::processEvents();
        QStringList texts = {QStringLiteral("43   SDM: HELLO %1"), QStringLiteral("02 %1 01 00        ")};
        if (c.wideLines)
            texts << QStringLiteral("81 05 0C 35 00 B7 31 32 33 34 35 48 45 4C 4C 4F 20 57 4F 52 4C 44 %1 ");
        auto onScreen = [&] {
            QApplication::processEvents();
            const QRect viewport = list.viewport()->geometry();
            return list.screen()->grabWindow(list.winId(), viewport.x(), viewport.y(), viewport.width(),
                                             viewport.height()).toImage();
        };
        // Until the list has been full for a while.
        for (int tick = 0; list.LineCount() < 200 || tick < 24; ++tick) {
            for (int n = 0; n <= tick % 3; ++n) list.AddLineLater(texts[(tick + n) % texts.size()].arg(tick));
            list.Publish();
            const QImage shown = onScreen();
            list.viewport()->repaint();
            const QImage repainted = onScreen();
            ASSERT_TRUE(shown == repainted) << "tick " << tick << ", " << list.LineCount() << " lines";
            const int newest = list.LineCount() - 1;
            ASSERT_EQ(list.CurrentRow(), newest);
            ASSERT_EQ(list.CurrentText(), list.LineText(newest));
            const QRect row = list.RowRect(newest);
            ASSERT_TRUE(row.top() >= 0 && row.bottom() < list.viewport()->height()) << "tick " << tick;
        }
    }
}

TEST(LineListBox, CutsALongLineAsTheFontMetricsDo)
{
    const QString texts[] = {
        QStringLiteral("04 01 01 00        81 05 0C 35 00 B7 31 32 33 34 35 48 45 4C 4C 4F 20 57 4F 52 4C 44 "),
        QStringLiteral("43   SDM: HELLO WORLD, A LONGER MESSAGE WITH AV To Wa kerning pairs"),
        QString::fromLatin1("Caf\xE9 \xC6\xD8\xC5 \xFF\xFE\xFD lines of Latin-1 text"),
        QStringLiteral("AB"),
    };
    QFont bold = FormFont();
    bold.setBold(true);
    for (const QFont& font : {FixedFont(8), FormFont(), bold, DialogFont()}) {
        const TEllipsis ellipsis(font);
        TPairShaper shaper(font);
        for (const QString& text : texts) {
            // The line laid out both ways a row is: by Qt as a whole, and pair by pair.
            TLineListModel::Line whole, pairwise;
            whole.text = pairwise.text = text;
            whole.layout = LayOutRowText(text, font);
            whole.naturalWidth = whole.layout->lineAt(0).naturalTextWidth();
            ASSERT_TRUE(shaper.Shape(text, pairwise.run, pairwise.naturalWidth)) << text.toStdString();
            auto cut = [&](const TLineListModel::Line& line, int width) {
                const int keep = CutPoint(line, ellipsis, width);
                return keep < 0 ? QString() : text.left(keep) + ellipsis.text;
            };
            for (int width = 0; width < static_cast<int>(whole.naturalWidth); width += 3) {
                const QString expected = QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
                ASSERT_EQ(cut(whole, width), expected) << text.toStdString() << " in " << width;
                ASSERT_EQ(cut(pairwise, width), expected) << "pair by pair: " << text.toStdString() << " in " << width;
            }
        }
    }
}
