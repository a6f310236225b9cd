// Tokens and words of the editor control at a client point or at the caret: their kind
// and text, selecting them, and the caret move from token to token.
#include "editor/editor.h"

#include "editor/tokenparser.h"

namespace {

// The token of a logical line that holds a point.
struct TTokenAt {
    // While false, the other members keep their defaults, so callers that skip the test get an
    // empty text and kind 0.
    bool Found = false;
    int LineRow = 0; // the first row of the line
    int Start = 0;   // character index within the line
    int Length = 0;
    QString Text;
    char16_t Kind = 0;
    QString Phrase; // the token with its reserved-word phrase, from the token on
};

TTokenAt FindToken(const TEditor& e, QPoint pos, bool useScheme, bool bracket)
{
    TTokenAt at;
    int row = 0;
    int index = 0;
    if (!e.PosToRowChar(pos, row, index) || row >= e.ListCount())
        return at;
    TEditorScreenStrings* list = e.InternalList();
    // Parsing covers the whole logical line, because wrapping can split a token between two rows.
    const int lineRow = list->LineStartRow(row);
    QString line;
    // The point is converted to an index in that line: with two wrapped rows of 80 characters
    // before it, index 5 becomes 165.
    const int point = list->CharsBefore(lineRow, row) + index;
    for (int r = lineRow; r <= list->LineEndRow(row); ++r)
        line += list->StringView(r);
    std::unique_ptr<TFountainParser> parser;
    TRowAttributeData data;
    if (useScheme) {
        parser = e.ActiveFountain()->CreateParser();
        // The row data supplies the parser's state at the line's start, so an unscanned row must
        // be scanned before it is read.
        if (!list->Scanned(lineRow))
            list->ScanRows(lineRow, false);
        data = list->RowData(lineRow);
        // Outside a block comment or string open at the line's start.
        if (!bracket)
            data.BracketIndex = -1;
    } else {
        parser = std::make_unique<TTokenParser>();
    }
    parser->NewData(line, data);
    while (const char16_t kind = parser->NextToken()) {
        const int start = parser->SourcePos();
        const int length = parser->TokenLength();
        // Tokens come in ascending order. Once one begins behind the point, the point lies in a
        // gap and nothing is found.
        if (start > point)
            break;
        // The end counts as part of the token: start 4 and length 3 match points 4 to 7. Where two
        // tokens touch, the left one wins, so a caret right behind a word still finds it.
        if (start + length >= point) {
            at = {true, lineRow, start, length, parser->TokenString(), kind, parser->TokenStringStatsPack().mid(start)};
            break;
        }
    }
    return at;
}

// Text and kind through the overridable TokenInfoFromPos.
std::pair<QString, char16_t> TokenInfo(TEditor& e, QPoint pos, bool useScheme, bool bracket)
{
    std::pair<QString, char16_t> info{QString(), 0};
    e.TokenInfoFromPos(pos, useScheme, info.first, bracket, info.second);
    return info;
}

QPoint CaretPoint(const TEditor& e)
{
    // The caret variants go through its pixel position and so share the lookup used for client
    // points.
    int x = 0;
    int y = 0;
    e.GetCaretPixelPos(x, y);
    return QPoint(x, y);
}

} // namespace

void TEditor::TokenInfoFromPos(QPoint pos, bool useScheme, QString& s, bool bracket, char16_t& kind)
{
    const TTokenAt at = FindToken(*this, pos, useScheme, bracket);
    s = at.Text;
    kind = at.Kind;
}

void TEditor::SelectTokenAtPos(QPoint pos, bool useScheme, bool bracket)
{
    const TTokenAt at = FindToken(*this, pos, useScheme, bracket);
    // Tested before CleanSelection, so a miss leaves the present selection untouched.
    if (!at.Found)
        return;
    CleanSelection();
    // Start counts from the logical line's beginning, so it may reach beyond the first row;
    // SetRowCharIndex gets it together with that row.
    SetRowCharIndex(at.LineRow, at.Start);
    SetSelLength(at.Length);
}

void TEditor::SelectStatsPackWordAtPos(QPoint pos, bool useScheme, bool bracket)
{
    const TTokenAt at = FindToken(*this, pos, useScheme, bracket);
    if (!at.Found)
        return;
    // One leading blank of the phrase is left out. A phrase of 9 characters starting with a blank
    // is selected from Start + 1 with length 8.
    const int blank = at.Phrase.startsWith(u' ') ? 1 : 0;
    CleanSelection();
    SetRowCharIndex(at.LineRow, at.Start + blank);
    SetSelLength(static_cast<int>(at.Phrase.size()) - blank);
}

// The scheme parser is used here, but a block comment or string open at the line's start is
// ignored; the Bracket variants take it into account.
char16_t TEditor::TokenFromPos(QPoint pos) { return TokenInfo(*this, pos, true, false).second; }
char16_t TEditor::TokenBracketFromPos(QPoint pos) { return TokenInfo(*this, pos, true, true).second; }
QString TEditor::TokenStringFromPos(QPoint pos) { return TokenInfo(*this, pos, true, false).first; }
QString TEditor::TokenStringBracketFromPos(QPoint pos) { return TokenInfo(*this, pos, true, true).first; }
// Without the scheme, TTokenParser splits the line, and the bracket argument has no effect in
// FindToken.
QString TEditor::WordFromPos(QPoint pos) { return TokenInfo(*this, pos, false, false).first; }

void TEditor::SelectTokenFromPos(QPoint pos) { SelectTokenAtPos(pos, true, false); }
void TEditor::SelectTokenBracketFromPos(QPoint pos) { SelectTokenAtPos(pos, true, true); }
void TEditor::SelectWordFromPos(QPoint pos) { SelectTokenAtPos(pos, false, false); }
void TEditor::SelectWordFromPosStatsPack(QPoint pos) { SelectStatsPackWordAtPos(pos, false, false); }

char16_t TEditor::TokenFromCaret() { return TokenFromPos(CaretPoint(*this)); }
char16_t TEditor::TokenBracketFromCaret() { return TokenBracketFromPos(CaretPoint(*this)); }
QString TEditor::TokenStringFromCaret() { return TokenStringFromPos(CaretPoint(*this)); }
QString TEditor::TokenStringBracketFromCaret() { return TokenStringBracketFromPos(CaretPoint(*this)); }
QString TEditor::WordFromCaret() { return WordFromPos(CaretPoint(*this)); }
void TEditor::SelectTokenFromCaret() { SelectTokenFromPos(CaretPoint(*this)); }
void TEditor::SelectTokenBracketFromCaret() { SelectTokenBracketFromPos(CaretPoint(*this)); }
void TEditor::SelectWordFromCaret() { SelectWordFromPos(CaretPoint(*this)); }
void TEditor::SelectWordFromCaretStatsPack() { SelectWordFromPosStatsPack(CaretPoint(*this)); }

// Moves one stop forward when dir is 1 and backward otherwise. Line ends are stops too. The
// references change only if a new position is found; false means there was none.
bool TEditor::NextTokenPos(int& row, int& charIndex, int dir) const
{
    const int count = ListCount();
    // If the list has no end-of-text row, the position one past the last row is valid as well.
    const int lastRow = count > 0 && ListRow(count - 1) == raEof ? count - 1 : count;
    if (row < 0 || row > lastRow || count == 0)
        return false;
    const int startRow = row;
    const int startIndex = charIndex;
    int r = row;
    int i = charIndex;
    const auto width = [this](int at) { return static_cast<int>(RowDisplayString(at).size()); };
    // Token starts of a row's display string, blanks and one-unit symbols left out.
    const auto starts = [this](int at) {
        std::vector<int> found;
        const QString display = RowDisplayString(at);
        std::unique_ptr<TFountainParser> parser = ActiveFountain()->CreateParser();
        // The row is parsed on its own with default data, so a comment or string begun on an
        // earlier row has no influence on the stops.
        parser->NewData(display, TRowAttributeData());
        while (const char16_t kind = parser->NextToken())
            if (!(kind == tokSymbol && parser->TokenLength() == 1))
                found.push_back(parser->SourcePos());
        return found;
    };
    if (dir == 1) {
        if (i >= width(r)) {
            if (r >= lastRow)
                return false;
            ++r;
            // At -1 a token starting at index 0 of the new row still satisfies s > i.
            i = -1;
        }
        const std::vector<int> found = starts(r);
        // With starts at 0, 2 and 5 in a row of 7, going forward from 2 gives 5, and from 5 the
        // row's end at 7. If the row is wrapped, the start of the next row is used instead.
        const auto next = std::find_if(found.begin(), found.end(), [i](int s) { return s > i; });
        if (next != found.end())
            i = *next;
        else if (ListRow(r) == raWrapped && r + 1 < count)
            ++r, i = 0;
        else
            i = width(r);
    } else {
        if (i <= 0) {
            if (r == 0)
                return false;
            --r;
            i = width(r);
            // The end of a real line is a stop of its own. A wrapped row continues the same line,
            // so there the search goes on for a token start.
            if (ListRow(r) != raWrapped) {
                row = r;
                charIndex = i;
                return true;
            }
        }
        const std::vector<int> found = starts(r);
        // Searching in reverse yields the nearest start before the index: from 5, with starts at
        // 0, 2 and 5, it is 2.
        const auto before = std::find_if(found.rbegin(), found.rend(), [i](int s) { return s < i; });
        if (before != found.rend())
            i = *before;
        else if (r > 0)
            --r, i = width(r);
        else
            i = 0;
    }
    row = r;
    charIndex = i;
    return row != startRow || charIndex != startIndex;
}
