// Colours as the settings store them: $00BBGGRR, $FF0000nn for the system colour nn,
// $1FFFFFFF for "no colour".
#pragma once

#include <QColor>
#include <QPalette>

constexpr quint32 clNone = 0x1FFFFFFF;

// The colour a stored value means; an invalid QColor for "no colour". System colours
// come from the palette (the application's by default).
QColor ColorFromStored(quint32 Value);
QColor ColorFromStored(quint32 Value, const QPalette &Palette);
// The stored form of a plain colour ($00BBGGRR); clNone for an invalid colour.
quint32 StoredFromColor(const QColor &Color);
