// Font names as the settings store them (the Japanese Windows font names) mapped to the
// CJK fonts installed here.
#pragma once

#include <QFont>
#include <QString>

// "ＭＳ ゴシック", "FixedSys" and the other fixed-pitch Windows names become the installed CJK
// monospace font, the proportional ones the CJK sans-serif font; other names stay.
QString MapFontFamily(const QString &Name);
// A font of that (mapped) family and point size; FixedPitch asks for a monospace font.
QFont MakeFont(const QString &Name, int PointSize, bool FixedPitch = false);
