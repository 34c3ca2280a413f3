#include "platform/qt/LayoutFont.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringList>

#include <cmath>

namespace {

// Helvetica advance widths in 1/1000 em (Adobe's AFM), from the space (32) to "~" (126).
constexpr int HELVETICA_WIDTHS[] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, // space to /
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, // 0 to ?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, // @ to O
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556, // P to _
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556, // ` to o
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,      // p to ~
};
constexpr int N_WIDTH = 556;

// Captions of the windows are made of these; a sample of them sets the scale.
const QString& Sample()
{
    static const QString sample = QStringLiteral("Disconnect Software Code: Setup NPD Call Channel 0123456789");
    return sample;
}

double PixelSize(const QFont& font)
{
    const QFontInfo info(font);
    return info.pixelSize() > 0 ? info.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
}

} // namespace

double HelveticaWidth(const QString& text, double pixelSize)
{
    long units = 0;
    for (QChar c : text) {
        const int code = c.unicode();
        units += (code >= 32 && code <= 126) ? HELVETICA_WIDTHS[code - 32] : N_WIDTH;
    }
    return units * pixelSize / 1000.0;
}

bool HasLayoutMetrics(const QFont& font)
{
    static const QStringList laidOut{QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"),
                                     QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                                     QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("Liberation Sans Narrow"),
                                     QStringLiteral("Arial Narrow")};
    // Qt names a face found in more than one foundry "Family [foundry]".
    QString family = QFontInfo(font).family();
    if (const qsizetype bracket = family.indexOf(QStringLiteral(" [")); bracket > 0) family.truncate(bracket);
    return laidOut.contains(family, Qt::CaseInsensitive);
}

QFont NarrowToFit(QFont font, const QString& text, double width)
{
    // Synthetic stretch comes in steps that depend on the face and size, so each step
    // is measured: narrower down to two thirds, then smaller, until the text fits.
    constexpr int NARROWEST = 66;
    for (int step = 0; step < 64 && QFontMetrics(font).horizontalAdvance(text) > width; ++step) {
        const int stretch = font.stretch() > 0 ? font.stretch() : 100;
        if (stretch > NARROWEST) {
            font.setStretch(stretch - 2);
        } else {
            const int pixels = QFontInfo(font).pixelSize();
            if (pixels <= 6) break;
            font.setPixelSize(pixels - 1);
        }
    }
    return font;
}

QFont KeepLayoutWidths(QFont font)
{
    if (HasLayoutMetrics(font)) return font;
    return NarrowToFit(font, Sample(), HelveticaWidth(Sample(), PixelSize(font)));
}
