#pragma once
// Look shared by the shell's windows: the 8-point UI font, fixed dialog frames, centring.
#include "platform/qt/Fonts.h"
#include "platform/qt/Latin1.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QWidget>

// A dialog as the forms have it: its name and title, the dialog font, a fixed single
// border with only a close box, client area w × h.
inline void SetUpFixedDialog(QDialog* dialog, const char* name, const char* title, int w, int h)
{
    dialog->setObjectName(FromLatin1(name));
    dialog->setWindowTitle(FromLatin1(title));
    dialog->setFont(DialogFont());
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

