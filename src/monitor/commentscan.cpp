// The comment scanner and the colouring of comment lines.
#include "monitor/commentscan.h"

namespace {

bool at(const QString &Text, qsizetype Index, char First, char Second)
{
    return Index + 1 < Text.size() && Text.at(Index) == QLatin1Char(First) && Text.at(Index + 1) == QLatin1Char(Second);
}

// A character that takes two columns on a fixed-pitch Japanese display.
bool isWide(QChar Ch)
{
    const char16_t c = Ch.unicode();
    // ASCII and the half-width katakana block U+FF61 to U+FF9F take one column; everything else
    // counts as two.
    if (c < 0x80)
        return false;
    return !(c >= 0xFF61 && c <= 0xFF9F);
}

} // namespace

bool LineHasComment(const QString &Line, int &State)
{
    bool seen = false;
    for (qsizetype i = 0; i < Line.size(); ++i) {
        const QChar c = Line.at(i);
        switch (State) {
        case csCode:
            if (c == u'"') {
                State = csName;
            } else if (c == u'\'') {
                State = csLiteral;
            } else if (at(Line, i, '-', '-')) {
                State = csLine;
                seen = true;
                ++i;
            } else if (at(Line, i, '/', '*')) {
                State = csBlock;
                seen = true;
                ++i;
            }
            break;
        case csBlock:
            if (at(Line, i, '*', '/')) {
                State = csCode;
                seen = true;
                ++i;
            }
            break;
        case csLiteral:
            // A doubled quote needs no case of its own: in 'it''s' the first closes the literal
            // and the second reopens it at once.
            if (c == u'\'')
                State = csCode;
            break;
        case csName:
            if (c == u'"')
                State = csCode;
            break;
        // csLine stays to the end of the line; CommentLines turns it back into csCode before the
        // next one.
        default:
            break;
        }
    }
    // The second test catches a line in the middle of a block, which holds neither marker.
    return seen || State == csBlock;
}

QStringList SourceLines(const QString &Source)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Source.size(); ++i) {
        const QChar c = Source.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        // Empty lines are kept so that list positions match line numbers: "a\r\n\r\nb" gives "a",
        // "" and "b".
        lines.append(Source.mid(start, i - start));
        if (c == u'\r' && i + 1 < Source.size() && Source.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < Source.size())
        lines.append(Source.mid(start));
    return lines;
}

QList<TCommentLine> CommentLines(const QString &Source, int &State)
{
    QList<TCommentLine> found;
    const QStringList lines = SourceLines(Source);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Taken before the reset below, so a line after a "--" line is recorded with csLine, which
        // CommentColouring treats like code.
        const int start = State;
        if (State == csLine)
            State = csCode;
        if (LineHasComment(lines.at(i), State))
            found.append({int(i + 1), lines.at(i), start});
    }
    return found;
}

QList<bool> CommentColouring(const QString &Line, int StartState)
{
    QList<bool> green;
    bool carried = StartState == csBlock;
    int state = csCode;
    bool colour = false;
    for (qsizetype i = 0; i < Line.size(); ++i) {
        const QChar c = Line.at(i);
        if (c == u'\r' || c == u'\n')
            break;
        if (carried) {
            if (at(Line, i, '*', '/')) {
                // A closing marker adds two entries for its two characters, keeping the list's
                // index equal to the character's.
                green << true << true;
                ++i;
                carried = false;
                colour = false;
            } else {
                green << true;
            }
            continue;
        }
        if (c == u'"' && (state == csCode || state == csName)) {
            state = state == csCode ? csName : csCode;
        } else if (c == u'\'' && (state == csCode || state == csLiteral)) {
            state = state == csCode ? csLiteral : csCode;
        } else if (state == csCode && at(Line, i, '-', '-')) {
            state = csLine;
            colour = true;
        } else if (state == csCode && at(Line, i, '/', '*')) {
            state = csBlock;
            colour = true;
        } else if (state == csBlock && at(Line, i, '*', '/')) {
            green << true << true;
            ++i;
            state = csCode;
            colour = false;
            continue;
        }
        // An opening marker has already set colour when it gets here, so the marker itself is
        // coloured: "a -- b" gives two false, then four true.
        green << colour;
    }
    return green;
}

int TabFillWidth(const QString &TextBefore, int TabWidth)
{
    // At least 1, since the width is a divisor below.
    const int width = qMax(TabWidth, 1);
    int columns = 0;
    for (const QChar c : TextBefore) {
        if (c == u'\t')
            columns += width - columns % width;
        else
            columns += isWide(c) ? 2 : 1;
    }
    // Never 0: with a width of 4, "ab" leaves 2 blanks, while "abcd" already stands on a stop and
    // gets a full 4.
    return width - columns % width;
}
