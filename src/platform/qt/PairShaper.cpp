#include "platform/qt/PairShaper.h"

#include <QTextLine>
#include <QTextOption>
#include <QWidget>

#include <cmath>

std::unique_ptr<QTextLayout> LayOutRowText(const QString& text, const QFont& font)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    // Left aligned, the width a line is given moves nothing; the row's width only decides
    // whether the text fits.
    QTextLine first = layout->createLine();
    if (first.isValid()) {
        first.setLineWidth(QWIDGETSIZE_MAX);
        first.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

bool TPairShaper::ShapedGlyphs(const QString& text, QList<quint32>& glyphs, QList<QPointF>& positions, qreal* width)
{
    const std::unique_ptr<QTextLayout> layout = LayOutRowText(text, font_);
    if (layout->lineCount() != 1) return false;
    const QList<QGlyphRun> runs = layout->glyphRuns();
    if (runs.size() != 1) return false;
    const QGlyphRun& run = runs.front();
    if (run.overline() || run.underline() || run.strikeOut() || run.isRightToLeft()) return false;
    glyphs = run.glyphIndexes();
    positions = run.positions();
    if (glyphs.size() != text.size() || positions.size() != text.size()) return false;
    const QTextLine line = layout->lineAt(0);
    if (!fontKnown_) {
        raw_ = run.rawFont();
        baseline_ = line.ascent();
        height_ = static_cast<int>(std::ceil(line.height()));
        fontKnown_ = true;
    } else if (run.rawFont() != raw_ || line.ascent() != baseline_) {
        return false;
    }
    for (const QPointF& at : positions)
        if (at.y() != baseline_) return false;
    if (positions.front().x() != 0) return false;
    if (width) *width = line.naturalTextWidth();
    return true;
}

const TPairShaper::Alone& TPairShaper::AloneOf(char16_t c)
{
    Alone& alone = alone_[c];
    if (!alone.known) {
        alone.known = true;
        QList<quint32> glyphs;
        QList<QPointF> positions;
        alone.plain = ShapedGlyphs(QString(QChar(c)), glyphs, positions, &alone.width);
        if (alone.plain) alone.glyph = glyphs.front();
    }
    return alone;
}

const TPairShaper::Pair& TPairShaper::PairOf(char16_t first, char16_t second)
{
    const quint32 key = (quint32{first} << 16) | second;
    const auto known = pairs_.constFind(key);
    if (known != pairs_.cend()) return *known;
    Pair pair;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    const QChar both[2] = {QChar(first), QChar(second)};
    // Each keeps the glyph it has alone: no ligature, no other form next to the other.
    pair.plain = ShapedGlyphs(QString(both, 2), glyphs, positions, nullptr) && glyphs[0] == AloneOf(first).glyph &&
                 glyphs[1] == AloneOf(second).glyph;
    if (pair.plain) pair.advance = positions[1].x();
    return *pairs_.insert(key, pair);
}

bool TPairShaper::Shape(const QString& text, QGlyphRun& run, qreal& width)
{
    const qsizetype length = text.size();
    if (length == 0) return false;
    for (const QChar c : text)
        // Beyond Latin-1, or a soft hyphen, which shows only where a line breaks.
        if (c.unicode() > 0xFF || c.unicode() == 0xAD || !AloneOf(c.unicode()).plain) return false;
    QList<quint32> glyphs(length);
    QList<QPointF> positions(length);
    qreal x = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text[i].unicode();
        glyphs[i] = alone_[c].glyph;
        positions[i] = QPointF(x, baseline_);
        if (i + 1 == length) {
            width = x + alone_[c].width;
            break;
        }
        const Pair& pair = PairOf(c, text[i + 1].unicode());
        if (!pair.plain) return false;
        x += pair.advance;
    }
    run = QGlyphRun();
    run.setRawFont(raw_);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    return true;
}
