// Character classes of East Asian text (display width after Unicode 5.1, combining
// marks, surrogate pairs), the small string routines of the editor and the splitting
// of a text into lines.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

class TheStringList;

// The line end the editor keeps between rows, and the escape character it marks where
// it stands in a row.
inline const QString kCrLf = QStringLiteral("\r\n");
inline constexpr QChar kEsc = u'\x1B';

enum TEastAsianWidth : unsigned char {
    eawNeutral = 0,
    eawFullwidth = 1,
    eawHalfwidth = 2,
    eawWide = 3,
    eawNarrow = 4,
    eawAmbiguous = 5,
};

// Unicode 5.1 class of a code point; the private-use planes 15 and 16 are neutral.
TEastAsianWidth EastAsianWidth(char32_t codePoint);
// General category Mark (Mn, Mc, Me) of Unicode 5.1.
bool IsCombiningMark(char32_t codePoint);

inline bool IsHighSurrogate(QChar c) { return c.unicode() >= 0xD800 && c.unicode() <= 0xDBFF; }
inline bool IsLowSurrogate(QChar c) { return c.unicode() >= 0xDC00 && c.unicode() <= 0xDFFF; }
// 0 outside 1..Length(S) or for no surrogate, 1 for a high surrogate, 2 for a low one.
int SurrogateKindAt(QStringView s, int index);
// The same over a character pointer and a 0-based index (0 for a null pointer).
int SurrogateKindAt(const QChar* p, int index);
// Code points terminated by a 0 entry; pairs join, unpaired surrogates are dropped.
std::vector<char32_t> StringToUCS4(QStringView s);
// Whether the Index-th code point (1-based) is full-width.
bool IsWideCharAt(QStringView s, int index, bool ambiguousIsWide);

// Display columns of one UTF-16 unit of a code point: 2 when the code point is full-width
// (Fullwidth or Wide, or Ambiguous where ambiguous characters are wide), else 1. The one
// width rule of the editor: column attributes, painting and the caret all count with it.
int ColumnWidth(char32_t codePoint, bool ambiguousIsWide);

// The character that starts at index i of s: its code point and the UTF-16 units it
// takes (2 for a surrogate pair; 0 for an unpaired surrogate, which takes no column).
struct TCharUnits {
    char32_t Code = 0;
    int Units = 0;
};
TCharUnits CharUnitsAt(QStringView s, qsizetype i);
bool IsDBCSCharset(int charset);
bool IsCJKLocale(int lcid);
// The user's locale as a Windows-style locale identifier (1041 for Japanese, ...),
// read once.
int UserDefaultLCID();

// Double-byte position routines. This system reads text as UTF-16 only, so no unit is
// a lead byte: no character takes the unit after it as its second half, and positions
// never fall inside a pair. The routines keep their meaning for callers that step by
// characters.
bool IsLeadByte(QChar c);
bool IsLeadByteAt(QStringView s, int index);
bool IsTrailByteAt(QStringView s, int index);
bool TextIncludes(QStringView subStr, QStringView s);

QChar CharAt(QStringView s, int index);
int CountChar(QStringView s, QChar c, int maxLen);
// Width of the leading blanks: a blank counts 1, the pair "・@" counts 2; -1 for "".
int LeadingBlankWidth(QStringView s);
// S without its leading units up to U+0020 and "・@" pairs.
QString TrimLeadingBlanks(QStringView s);

// Spans (start, length) of the lines of a text: CR LF, CR and LF each end a line, a
// final line break makes no empty last line, and the text ends at its first #0. With
// lineEnds, also the kinds of line break met ("\r\n", "\r", "\n"), each once, in the order
// of its first use: what a file's save writes back, learned in the same walk.
std::vector<std::pair<int, int>> SplitLines(QStringView text, QStringList* lineEnds = nullptr);
// Replaces the contents of a list by the lines of a text (lineEnds as for SplitLines).
void SetTextToStrings(const QString& text, TheStringList* strings, QStringList* lineEnds = nullptr);
