// Row texts placed pair by pair land where Qt's shaping of the whole text puts them, or are
// left to that shaping.
#include "platform/qt/Fonts.h"
#include "platform/qt/PairShaper.h"

#include <QFontDatabase>

#include <gmock/gmock.h>

#include <string>

TEST(PairShaper, PlacesEveryGlyphWhereShapingTheWholeTextDoes)
{
    const QString texts[] = {
        QStringLiteral("04 8D 01 00        81 05 0C 35 00 B7 31 32 33 34 35 48 45 4C 4C 4F 20 57 4F 52 4C 44 "),
        QStringLiteral("02 8E 01 00   T   "),
        QStringLiteral("314  SDM: 12345HELLO WORLD"),
        QStringLiteral("AVATAR To Wa Ty LT Yo P. F, V; kerning pairs: AV AV Te Yo"),
        QString::fromLatin1("Caf\xE9 \xA0 \xFF \xC6\xD8\xC5 \xBF\xA1 trailing  "),
        QStringLiteral("office fifty flow ffi fl"), // ligatures where the font has them
        QStringLiteral(" "),
        QStringLiteral("x"),
    };
    QFont bold = FormFont();
    bold.setBold(true);
    QFont big = FormFont();
    big.setPointSize(14);
    QFont spaced = FormFont();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    const QFont fonts[] = {FixedFont(8), FormFont(), bold, DialogFont(), big, spaced};
    int shapedHex = 0;
    for (const QFont& font : fonts) {
        TPairShaper shaper(font);
        for (const QString& text : texts) {
            SCOPED_TRACE(font.toString().toStdString() + " | " + text.toStdString());
            QGlyphRun run;
            qreal width = -1;
            const bool shaped = shaper.Shape(text, run, width);
            if (text.startsWith(QStringLiteral("04 8D"))) shapedHex += shaped ? 1 : 0;
            if (!shaped) continue;
            const auto layout = LayOutRowText(text, font);
            const QList<QGlyphRun> whole = layout->glyphRuns();
            ASSERT_EQ(whole.size(), 1);
            EXPECT_EQ(run.rawFont(), whole[0].rawFont());
            EXPECT_EQ(run.glyphIndexes(), whole[0].glyphIndexes());
            EXPECT_EQ(run.positions(), whole[0].positions());
            EXPECT_EQ(width, layout->lineAt(0).naturalTextWidth());
            EXPECT_EQ(shaper.Ascent(), layout->lineAt(0).ascent());
        }
    }
    // The rows' usual texts take the short way in every font here.
    EXPECT_EQ(shapedHex, static_cast<int>(std::size(fonts)));
}

TEST(PairShaper, LeavesTextBeyondLatin1AndSoftHyphensToQt)
{
    TPairShaper shaper(FormFont());
    QGlyphRun run;
    qreal width = 0;
    EXPECT_FALSE(shaper.Shape(QStringLiteral("caf\u00e9 \u20ac"), run, width));
    EXPECT_FALSE(shaper.Shape(QString::fromLatin1("soft\xADhyphen"), run, width));
    EXPECT_FALSE(shaper.Shape(QString(), run, width));
    EXPECT_TRUE(shaper.Shape(QStringLiteral("plain"), run, width));
}
