// Process-wide resources shared by every editor: the box-selection clipboard format,
// the two editor cursors, the default row-mark glyphs and the cache of dotted lines.
#pragma once

#include "platform/colors.h"

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QPainter;

using TColor = quint32;       // $00BBGGRR, $FF0000nn for system colour nn
using TCursor = qint16;       // a screen cursor number: 0 arrow, -4 I-beam, -12 drag, >0 ours

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clWindow = 0xFF000005;
inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clBtnFace = 0xFF00000F;

// The one conversion of a stored colour to Qt's (clNone, "no colour", comes from
// platform/colors.h); system colours come from the palette.
inline QColor ColorToQColor(TColor color) { return ColorFromStored(color); }

// The clipboard mime type under which a box selection is put beside the plain text.
inline constexpr char BoxClipboardFormat[] = "application/x-teditor-box";

// Screen cursors by number. Numbers up to 0 are the standard ones; positive numbers are
// registered by the program.
QCursor ScreenCursor(TCursor number);
int FindFreeCursorIndex();
TCursor crRightArrow();
TCursor crDragSelCopy();

// Row-mark glyphs: digits 0..9 (8 × 11) for marks 0 to 9, pictures (11 × 11) for 10 to 15.
const QList<QImage>& DefaultDigitImages();
const QList<QImage>& DefaultMarkImages();

class TDotLineItem {
public:
    TDotLineItem(TColor color, TColor bkColor, int width);
    bool Equal(TColor color, TColor bkColor) const { return FColor == color && FBkColor == bkColor; }
    void Paint();
    const QImage& Line() const { return FLine; }
    TColor Color() const { return FColor; }
    TColor BkColor() const { return FBkColor; }

private:
    TColor FColor;
    TColor FBkColor;
    QImage FLine;
};

// One cached one-pixel line per colour pair ever asked for; items are never removed.
class TDotLineCollection {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const QImage& LineBitmap(TColor color, TColor bkColor);

private:
    std::vector<std::unique_ptr<TDotLineItem>> FItems;
};

TDotLineCollection& DotLineCollection();
void DrawDotLine(QPainter& painter, int x, int y, int width, TColor color, TColor bkColor);
void DrawDottedLine(QPainter& painter, int x1, int y, int x2, TColor color, TColor bkColor);
