#include "platform/qt/Fonts.h"

#include "platform/qt/LayoutFont.h"

#include <QString>
#include <QStringList>

namespace {

QFont SansFace()
{
    QFont font;
    font.setFamilies({QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

QFont FormFont()
{
    QFont font = SansFace();
    font.setPointSize(8);
    return KeepLayoutWidths(font);
}

QFont DialogFont()
{
    QFont font = SansFace();
    font.setPixelSize(11); // in place of the point size
    return KeepLayoutWidths(font);
}

QFont FixedFont(int pointSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Mono"), QStringLiteral("Courier New"),
                      QStringLiteral("Nimbus Mono PS"), QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(pointSize);
    return font;
}
