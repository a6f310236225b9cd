// One line of text in a grid or list cell: how high a row must be for the glyphs of a
// font, and where the line then sits in its cell. Every grid and list sizes its rows and
// places its cell texts through these, so no row is lower than the text it holds.
#pragma once

#include <QFont>
#include <QString>
#include <QStringView>
#include <Qt>

class QPainter;
class QRect;

// Between a cell's top edge and its text, as the grids have always drawn it.
constexpr int CellTextTop = 2;

// The height of one line of text in the font actually used (the data grids' CJK font
// too): its ascent and descent, each rounded up, so that descenders (g, j, p, q, y, the
// comma's tail) fit at any device pixel ratio. Japanese characters of a font without
// them are drawn from a CJK font on the same baseline, inside that line.
int CellLineHeight(const QFont &Font);
// The ascent of that line: the baseline's distance below the text's top.
int CellLineAscent(const QFont &Font);
// A row that holds one line of the font with Padding pixels besides the line (the
// margins above and below it and the grid line); never lower than MinHeight.
int CellRowHeight(const QFont &Font, int Padding, int MinHeight = 0);

// A width Text (one line) does not exceed in Font, found without shaping the text where
// its characters need none: the sum of their own advances, each measured once per font
// (kerning only narrows such text). Text of scripts whose letters join, reorder or
// compose is measured shaped.
qreal CellTextWidthBound(const QFont &Font, QStringView Text);

// Draws Text as one line in Cell with the painter's font and pen, clipped to the cell:
// its top CellTextTop below the cell's top, left-aligned Left pixels after the cell's
// left edge, right-aligned ending Right pixels before its right edge, centred between;
// a text wider than the room between them is left-aligned. The text stops at its first
// line end. With MarkCut a text that does not show whole (cut at the cell's edge, or
// lines after its first) ends in a faint ellipsis; a text that fits is drawn as without.
void DrawCellLine(QPainter &Painter, const QRect &Cell, const QString &Text, Qt::Alignment Horizontal = Qt::AlignLeft,
                  int Left = 2, int Right = 3, bool MarkCut = false);
