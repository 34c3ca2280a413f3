// The fallback for a machine without the faces the windows are laid out for: forced
// here by asking for DejaVu Sans, which is wider than Helvetica.
#include "platform/qt/LayoutFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

QFont DejaVu(int pointSize)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(pointSize);
    return f;
}

bool HaveDejaVu() { return QFontInfo(DejaVu(8)).family() == QStringLiteral("DejaVu Sans"); }

} // namespace

TEST(LayoutFont, HelveticaWidthsAreAdobesMetrics)
{
    // "Disconnect" is 4946/1000 em in Helvetica; an unknown character counts as "n".
    EXPECT_DOUBLE_EQ(HelveticaWidth(QStringLiteral("Disconnect"), 10.0), 49.46);
    EXPECT_DOUBLE_EQ(HelveticaWidth(QStringLiteral(" ~"), 1000.0), 278.0 + 584.0);
    EXPECT_DOUBLE_EQ(HelveticaWidth(QString(QChar(0x00E9)), 1000.0), 556.0);
}

TEST(LayoutFont, AWiderFallbackIsNarrowedToHelveticasWidths)
{
    if (!HaveDejaVu()) GTEST_SKIP() << "DejaVu Sans is not installed";
    const QFont wide = DejaVu(8);
    ASSERT_FALSE(HasLayoutMetrics(wide));
    const QString caption = QStringLiteral("Software Code:");
    const double helvetica = HelveticaWidth(caption, QFontInfo(wide).pixelSize());
    ASSERT_GT(QFontMetrics(wide).horizontalAdvance(caption), helvetica); // the fault to mend
    const QFont narrowed = KeepLayoutWidths(wide);
    EXPECT_LE(QFontMetrics(narrowed).horizontalAdvance(caption), helvetica + 1);
    // Still legible: the same face at the same height.
    EXPECT_EQ(QFontInfo(narrowed).family(), QStringLiteral("DejaVu Sans"));
    EXPECT_GE(QFontMetrics(narrowed).height(), QFontMetrics(wide).height() - 2);
}

TEST(LayoutFont, ACaptionIsNarrowedUntilItFitsItsButton)
{
    if (!HaveDejaVu()) GTEST_SKIP() << "DejaVu Sans is not installed";
    const QString caption = QStringLiteral("Disconnect");
    for (int width : {49, 40, 30}) {
        const QFont f = NarrowToFit(DejaVu(8), caption, width);
        EXPECT_LE(QFontMetrics(f).horizontalAdvance(caption), width) << width;
    }
    // What fits already is left alone.
    const QFont roomy = NarrowToFit(DejaVu(8), caption, 200);
    EXPECT_EQ(roomy, DejaVu(8));
}

TEST(LayoutFont, TheLaidOutFacesAreLeftAlone)
{
    QFont nimbus(QStringLiteral("Nimbus Sans"));
    nimbus.setPointSize(8);
    if (!HasLayoutMetrics(nimbus)) GTEST_SKIP() << "Nimbus Sans is not installed";
    EXPECT_EQ(KeepLayoutWidths(nimbus), nimbus);
}
