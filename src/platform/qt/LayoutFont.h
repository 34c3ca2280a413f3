#pragma once
// The windows are laid out for Helvetica's metrics (Nimbus Sans, Liberation Sans or Arial
// installed). On a machine with none of them the font falls back to a wider face, such as
// DejaVu Sans, and captions would be clipped: these narrow the fallback to fit.
#include <QFont>
#include <QString>

// True when the font resolves to one of the faces the windows are laid out for.
bool HasLayoutMetrics(const QFont& font);
// The font as it is when it has the layout's metrics; otherwise narrowed (a condensed
// stretch, or a smaller size where stretch is not honoured) so that text is no wider than
// in Helvetica at the same size.
QFont KeepLayoutWidths(QFont font);
// The font, narrowed where needed so that text takes no more than width pixels.
QFont NarrowToFit(QFont font, const QString& text, double width);
// Helvetica's advance width of the text at the font's pixel size (characters it has no
// metric for count as wide as "n").
double HelveticaWidth(const QString& text, double pixelSize);
