#pragma once
// Look shared by the shell's windows: the 8-point UI font, fixed dialog frames, centring.
#include <QDialog>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QWidget>

// The dialog font: 8 points, 11 pixels high, in the face the terminal windows use
// (Helvetica metrics, the nearest to MS Sans Serif; DejaVu Sans is too wide for the layouts).
inline QFont DialogFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                   QStringLiteral("DejaVu Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    return f;
}

// Fixed single border with only a close box; client area w × h.
inline void SetFixedDialogSize(QDialog* dialog, int w, int h)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setFixedSize(w, h);
    dialog->setSizeGripEnabled(false);
}

inline void CentreOnScreen(QWidget* w)
{
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = w->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    w->move(frame.topLeft());
}

inline QString Latin1(const char* text) { return QString::fromLatin1(text); }
