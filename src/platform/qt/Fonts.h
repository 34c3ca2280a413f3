#pragma once
// The windows' fonts: one sans-serif face for forms and dialogs, and the Courier New stand-in.
#include <QFont>

// The terminal forms' font: 8 points in a face with Helvetica metrics, the nearest
// to MS Sans Serif; a wider fallback such as DejaVu Sans is narrowed to fit the layouts.
QFont FormFont();
// The dialog font: the same face, 11 pixels high whatever the screen.
QFont DialogFont();
QFont FixedFont(int pointSize);
