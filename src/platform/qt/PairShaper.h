#pragma once
// Row texts of Latin-1 characters placed glyph by glyph from the shaping of each pair of
// neighbours, which a font needs once per pair: in the fonts the rows use, a glyph's place
// depends on its neighbours alone (kerning), so a row costs look-ups instead of shaping
// the whole text. A pair that shapes otherwise (a ligature, another font standing in, a
// glyph moved up or down) leaves the text to Qt's shaping of the whole text.
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QTextLayout>

#include <memory>

// The text laid out on one line as the style lays a row's text out: no wrapping, left to right.
std::unique_ptr<QTextLayout> LayOutRowText(const QString& text, const QFont& font);

class TPairShaper {
public:
    explicit TPairShaper(const QFont& font) : font_(font) {}
    // The text's glyphs as LayOutRowText places them, on the baseline at Ascent(), and its
    // natural width; false when the text needs Qt's shaping.
    bool Shape(const QString& text, QGlyphRun& run, qreal& width);
    qreal Ascent() const { return baseline_; }
    int Height() const { return height_; }

private:
    struct Alone {
        bool known = false, plain = false;
        quint32 glyph = 0;
        qreal width = 0; // the character's natural width on a line of its own
    };
    struct Pair {
        bool plain = false;
        qreal advance = 0; // from the first glyph to the second
    };
    const Alone& AloneOf(char16_t c);
    const Pair& PairOf(char16_t first, char16_t second);
    // The glyphs Qt shapes text into, when they are in one run of the font the others use.
    bool ShapedGlyphs(const QString& text, QList<quint32>& glyphs, QList<QPointF>& positions, qreal* width);

    QFont font_;
    bool fontKnown_ = false;
    QRawFont raw_;
    qreal baseline_ = 0;
    int height_ = 0;
    Alone alone_[256];
    QHash<quint32, Pair> pairs_;
};
