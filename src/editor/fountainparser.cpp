// The table-driven tokenizer.
#include "editor/fountainparser.h"

#include "editor/edtchars.h"

namespace {

// Splits a row of text into tokens and works out the state in which the next row starts. NewData
// loads a row with its starting state; each NextToken call then skips blanks and reads one token,
// trying first a token carried over from the row above, then an open bracket, then what Dispatch
// selects. A test that accepts an opener usually moves the read position past it, and the matching
// handler sets FToken and reads on. LastTokenBracket runs the same loop to produce the state for
// the following row. TEditorParser adds the recognisers its scheme switches on and maps tokens to
// colours.
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsHexDigit(QChar c) { return IsDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }
bool IsAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
// ASCII only, unlike QChar's own letter and digit tests; other characters reach the symbol or
// wide-run handlers through the method table.
bool IsWordChar(QChar c) { return IsAsciiLetter(c) || IsDigit(c) || c == u'_'; }

bool InSet(QChar c, const char* set)
{
    // A QLatin1Char cannot stand for a code above 255, so such characters are refused at once.
    if (c.unicode() > 255)
        return false;
    for (const char* p = set; *p; ++p)
        if (c == QLatin1Char(*p))
            return true;
    return false;
}

bool IsMailChar(QChar c)
{
    return IsAsciiLetter(c) || IsDigit(c) || InSet(c, "!$%&*,-./;=?@^_~");
}

bool IsUrlChar(QChar c)
{
    return IsAsciiLetter(c) || IsDigit(c) || InSet(c, "#%&+-./:=?_~");
}

} // namespace

TFountainParser::TFountainParser(TFountain* fountain) : FFountain(fountain)
{
    if (!fountain)
        throw EEditorError(QStringLiteral("TFountainParser.Create need instance of TFountain"));
    TFountainParser::InitMethodTable();
}

TFountainParser::TFountainParser(NoFountain)
{
    TFountainParser::InitMethodTable();
}

void TFountainParser::InitMethodTable()
{
    // Codes 128 to 254 fall through to SymbolProc, so U+00E9 becomes a symbol of one unit. Slot
    // 255 is set after the loop because it serves every code from 255 up: callers index with the
    // smaller of the code and 255.
    for (int c = 0; c < 255; ++c) {
        const QChar ch(c);
        if (c == 0 || c == '\r' || c == '\n')
            FMethodTable[c] = &TFountainParser::EndProc;
        else if (c == '\t')
            FMethodTable[c] = &TFountainParser::TabProc;
        else if (IsDigit(ch))
            FMethodTable[c] = &TFountainParser::NumberProc;
        else if (IsWordChar(ch))
            FMethodTable[c] = &TFountainParser::WordProc;
        else
            FMethodTable[c] = &TFountainParser::SymbolProc;
    }
    FMethodTable[255] = &TFountainParser::WideRunProc;

    // This table is indexed by token kind and resumes a token cut by a row break. A kind without
    // an entry of its own resumes as a single symbol.
    for (THandler& handler : FTokenMethodTable)
        handler = &TFountainParser::SymbolProc;
    FTokenMethodTable[tokInteger] = &TFountainParser::NumberProc;
    FTokenMethodTable[tokFloat] = &TFountainParser::NumberProc;
    FTokenMethodTable[tokBracket] = &TFountainParser::BracketProc;
    FTokenMethodTable[tokComment] = &TFountainParser::CommentProc;
    FTokenMethodTable[tokReserveWord] = &TFountainParser::ReserveWordProc;
    FTokenMethodTable[tokWord] = &TFountainParser::WordProc;
    FTokenMethodTable[tokWideRun] = &TFountainParser::WideRunContinueProc;
    FTokenMethodTable[tokUrl] = &TFountainParser::UrlProc;
    FTokenMethodTable[tokMailAddress] = &TFountainParser::MailProc;
    FTokenMethodTable[tokHexNumber] = &TFountainParser::HexProc;
}

void TFountainParser::NewData(const QString& s, const TRowAttributeData& data)
{
    // The member keeps the characters alive for the raw pointers taken from it below.
    FText = s;
    FBuffer = FText.constData();
    FEnd = FBuffer + FText.size();
    FP = FTokenPtr = FSourcePtr = FBuffer;
    FRowAttribute = data.RowAttribute;
    FPrevRowAttribute = data.PrevRowAttribute;
    FBracketIndex = data.BracketIndex;
    FElementIndex = data.ElementIndex;
    FWrappedByte = data.WrappedByte;
    FRemain = data.Remain;
    FStartToken = data.StartToken;
    FPrevToken = data.PrevToken;
    FDataStr = data.DataStr;
    // Here -2 means that no bracket has been read yet. FBracketIndex, in contrast, is -1 outside
    // brackets and the pair's index inside one.
    FDrawBracketIndex = -2;
    FToken = tokEnd;
    FIsStartToken = false;
}

bool TFountainParser::StartsWith(const QString& s, Qt::CaseSensitivity cs) const
{
    // An empty string never matches, so an unset bracket or prefix cannot open an empty token; the
    // length test keeps the view inside the text.
    if (s.isEmpty() || FEnd - FP < s.size())
        return false;
    return QStringView(FP, s.size()).compare(s, cs) == 0;
}

char16_t TFountainParser::NextToken()
{
    SkipBlanks();
    FTokenPtr = FP;
    // Noted before StartTokenProc clears FStartToken. IsReserveWord needs it later, because a
    // carried-over token is only the tail of a word and must not be looked up.
    FIsStartToken = FStartToken != 0;
    if (IsEnd(Cur()))
        FToken = tokEnd;
    else if (FStartToken != 0)
        StartTokenProc();
    else if (FBracketIndex >= 0)
        BracketProc();
    else
        Dispatch();
    FSourcePtr = FP;
    return FToken;
}

void TFountainParser::SkipBlanks()
{
    while (true) {
        const char16_t c = Cur().unicode();
        // Tab is left in place because it forms a token of its own.
        if (c >= 1 && c <= 32 && c != u'\t')
            Advance();
        else
            break;
    }
}

// Finishes a token begun on the row above. A positive FWrappedByte gives the exact number of units
// still to take; otherwise the handler for the kind finds the end itself. For a bracket, the count
// covers the rest of a split closing mark: with "*)" cut after "*", one unit is taken and the
// bracket is closed, while FDrawBracketIndex keeps the pair for colouring.
void TFountainParser::StartTokenProc()
{
    if (FWrappedByte > 0) {
        FToken = FStartToken;
        for (int i = 0; i < FWrappedByte && !IsEnd(Cur()); ++i)
            Advance();
        if (FToken == tokBracket) {
            FDrawBracketIndex = FBracketIndex;
            FBracketIndex = -1;
        }
    } else {
        (this->*FTokenMethodTable[std::min<int>(FStartToken, 255)])();
    }
    // Cleared even if the handler took nothing, so the next call reads on normally instead of
    // resuming again.
    FStartToken = 0;
    FWrappedByte = 0;
}

void TFountainParser::Dispatch()
{
    if (FBracketIndex == -1 && IsBracketProc())
        BracketProc();
    else
        (this->*FMethodTable[std::min<int>(Cur().unicode(), 255)])();
}

bool TFountainParser::IsBracketProc()
{
    TFountainBracketCollection* brackets = FFountain ? FFountain->Brackets() : nullptr;
    if (!brackets)
        return false;
    // The first matching pair wins, not the longest. If "(" stood before "(*" in the collection,
    // "(*" would never be recognised, so longer marks must come first.
    for (int i = 0; i < brackets->Count(); ++i) {
        const QString& left = brackets->BracketItems(i)->LeftBracket;
        if (!left.isEmpty() && StartsWith(left)) {
            FBracketIndex = i;
            FP += left.size();
            return true;
        }
    }
    return false;
}

// Reads to the closing mark, from just after the opener or from the start of a row that begins
// inside the bracket. If the row ends first, FBracketIndex stays set, and that is how the bracket
// stays open for the next row. On closing it returns to -1, so FDrawBracketIndex keeps the pair
// for the colour lookup.
void TFountainParser::BracketProc()
{
    FToken = tokBracket;
    FDrawBracketIndex = FBracketIndex;
    TFountainBracketCollection* brackets = FFountain ? FFountain->Brackets() : nullptr;
    if (!brackets || FBracketIndex < 0 || FBracketIndex >= brackets->Count()
        || brackets->BracketItems(FBracketIndex)->RightBracket.isEmpty()) {
        FToken = tokEnd;
        return;
    }
    const QString right = brackets->BracketItems(FBracketIndex)->RightBracket;
    while (!IsEnd(Cur())) {
        if (StartsWith(right)) {
            FP += right.size();
            FBracketIndex = -1;
            return;
        }
        Advance();
    }
}

bool TFountainParser::IsMailProc()
{
    if (!IsMailChar(Cur()) || Cur() == u'@')
        return false;
    bool atPassed = false;
    for (const QChar* p = FP; !IsEnd(At(p)) && IsMailChar(At(p)); ++p) {
        if (At(p) == u'@')
            atPassed = true;
        else if (At(p) == u'.' && atPassed) {
            FP = p + 1;
            return true;
        }
    }
    return false;
}

void TFountainParser::MailProc()
{
    FToken = tokMailAddress;
    ScanWhile(IsMailChar);
}

bool TFountainParser::IsUrlProc()
{
    static const struct { char16_t first; const char* prefixes[2]; } kPrefixes[] = {
        {u'f', {"ftp:", nullptr}}, {u'h', {"http:", "https:"}}, {u'w', {"www.", nullptr}}};
    for (const auto& entry : kPrefixes) {
        // This compares the exact lower-case letter, so "HTTP:" is not taken as a URL.
        if (Cur() != entry.first)
            continue;
        for (const char* prefix : entry.prefixes) {
            if (prefix && StartsWith(QLatin1String(prefix))) {
                FP += static_cast<int>(qstrlen(prefix));
                return true;
            }
        }
    }
    return false;
}

void TFountainParser::UrlProc()
{
    FToken = tokUrl;
    ScanWhile(IsUrlChar);
}

// Resumes a reserved word cut by a row break: the character table finds where the rest ends, and
// the kind is then set back to reserved.
void TFountainParser::ReserveWordProc()
{
    (this->*FMethodTable[std::min<int>(Cur().unicode(), 255)])();
    FToken = tokReserveWord;
}

void TFountainParser::EndProc()
{
    FToken = tokEnd;
}

void TFountainParser::TabProc()
{
    FToken = tokTab;
    Advance();
}

void TFountainParser::LFProc()
{
    FToken = tokEnd;
}

void TFountainParser::CRProc()
{
    FToken = tokEnd;
}

void TFountainParser::CommentProc()
{
    FToken = tokComment;
    while (!IsEnd(Cur()))
        Advance();
}

void TFountainParser::ScanWhile(bool (*accept)(QChar))
{
    while (!IsEnd(Cur()) && accept(Cur()))
        Advance();
}

void TFountainParser::HexProc()
{
    FToken = tokHexNumber;
    ScanWhile(IsHexDigit);
}

void TFountainParser::ScanExponent()
{
    Advance(); // the "E" or "e"
    if (Cur() == u'+' || Cur() == u'-')
        Advance();
    ScanWhile(IsDigit);
}

void TFountainParser::NumberProc()
{
    FToken = tokInteger;
    ScanWhile(IsDigit);
    // The dot is taken only when a digit or an exponent follows. "2.5e-3" is thus one token, while
    // in "1..5" the token ends before the first dot, which is read next as a symbol.
    if (Cur() == u'.') {
        FToken = tokFloat;
        const QChar next = At(FP + 1);
        if (IsDigit(next)) {
            Advance();
            ScanWhile(IsDigit);
            if (Cur() == u'E' || Cur() == u'e')
                ScanExponent();
        } else if (next == u'E' || next == u'e') {
            Advance();
            ScanExponent();
        }
    } else if (Cur() == u'E' || Cur() == u'e') {
        FToken = tokFloat;
        ScanExponent();
    }
}

void TFountainParser::WordProc()
{
    FToken = tokWord;
    // Once a combining mark has been taken, only further marks may follow. A word with a mark
    // after its "e" and then an "s" ends at the mark, and the "s" starts a new token. Marks stored
    // as surrogate pairs are taken as two units.
    bool markSeen = false;
    while (!IsEnd(Cur())) {
        if (!markSeen && IsWordChar(Cur())) {
            Advance();
            continue;
        }
        char32_t code = Cur().unicode();
        int units = 1;
        if (IsHighSurrogate(Cur()) && IsLowSurrogate(At(FP + 1))) {
            code = QChar::surrogateToUcs4(Cur(), At(FP + 1));
            units = 2;
        }
        if (!IsCombiningMark(code))
            break;
        FP += units;
        markSeen = true;
    }
}

void TFountainParser::WideRunContinueProc()
{
    FToken = tokWideRun;
    const char16_t c = Cur().unicode();
    const char16_t next = At(FP + 1).unicode();
    const bool pair = c == 0x81 || (c >= 0x84 && c <= 0x87)
        || (c == 0x30FB
            && ((next >= 64 && next <= 78) || (next >= 89 && next <= 95) || (next >= 122 && next <= 128)
                || (next >= 151 && next <= 240) || (next >= 242 && next <= 255)));
    if (pair && !IsEnd(At(FP + 1)))
        FP += 2;
}

void TFountainParser::WideRunProc()
{
    FToken = tokWideRun;
    // The first unit is taken unconditionally because slot 255 also sends U+00FF here, which the
    // loop's test would refuse; without this the token could be empty.
    Advance();
    while (!IsEnd(Cur()) && Cur().unicode() >= 256)
        Advance();
}

void TFountainParser::SymbolProc()
{
    FToken = tokSymbol;
    Advance();
}

void TFountainParser::MarkReserveWord()
{
    if (IsReserveWord())
        FToken = tokReserveWord;
}

bool TFountainParser::IsReserveWord()
{
    if (FIsStartToken || FToken == tokEnd || FToken == tokBracket || FToken == tokComment)
        return false;
    if (!FFountain)
        return false;
    const TWordList& words = FFountain->ReserveWordList();
    if (words.Count() == 0)
        return false;
    // The first word acts as a switch for the whole list. With it, the lookup uses the row's text
    // from its start through the phrase around the token, not the token alone.
    if (words[0].contains(QLatin1String("KTSTS")))
        return words.IndexOf(QStringLiteral("KTSTS") + TokenStringStatsPack()) >= 0;
    return words.Find(TokenString());
}

// Extends from the end of the current token over letters, digits 1 to 9, parentheses and hyphens,
// crossing single blanks, and returns everything from the row's start. For "Mean x 0" it returns
// "Mean x" whether the current token is "Mean" or "x", because "0" stops the scan; both tokens
// therefore look up the same phrase.
QString TFountainParser::TokenStringStatsPack() const
{
    auto extends = [](QChar c) {
        return c == u'(' || c == u')' || c == u'-' || (c >= u'1' && c <= u'9') || IsAsciiLetter(c);
    };
    const QChar* p = FSourcePtr;
    while (p < FEnd) {
        if (extends(*p))
            ++p;
        else if (*p == u' ' && p + 1 < FEnd && extends(p[1]))
            p += 2;
        else
            break;
    }
    return QString(FBuffer, static_cast<int>(p - FBuffer));
}

// On entry data holds the state at the start of row index; on return, the state at the start of
// the row after it. Rows must be handled in order, each fed with the result of the one before.
void TFountainParser::LastTokenBracket(int index, const TRowAttributeStringList& strings, TRowAttributeData& data)
{
    const bool wrapped = strings.Rows(index) == raWrapped;
    // A kind that covers whole rows needs no scan: it carries on while the row is wrapped and ends
    // with the last row of the line.
    if (IsRowWide(data.StartToken)) {
        if (!wrapped)
            data.StartToken = 0;
        data.WrappedByte = 0;
        return;
    }
    QString text = strings.Get(index);
    const int n = static_cast<int>(text.size());
    // An empty row or one of blanks only passes its state on untouched, so an open bracket stays
    // open across it.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u' '; }))
        return;
    const bool appended = wrapped && index < strings.Count() - 1;
    // With the next row's text joined on, a token cut by the row break is read whole, and its end
    // shows how far it reaches.
    if (appended)
        text += strings.StringView(index + 1);

    NewData(text, data);
    char16_t kind = tokEnd;
    int drawBracket = -2;
    bool stoppedAtToken = false;
    while (true) {
        const char16_t token = NextToken();
        if (token == tokEnd)
            break;
        data.BracketIndex = FBracketIndex;
        kind = token;
        if (token == tokBracket)
            drawBracket = FDrawBracketIndex;
        // A token that crosses the row's end stops the loop before ElementIndex and PrevToken are
        // stored, so these describe the last token lying wholly inside the row.
        if (SourcePos() + TokenLength() > n) {
            stoppedAtToken = true;
            break;
        }
        data.ElementIndex = FElementIndex;
        data.PrevToken = FPrevToken;
    }
    data.WrappedByte = 0;
    data.StartToken = 0;
    if (!stoppedAtToken)
        return;
    // This token lies entirely in the joined text and belongs to the next row, which will read it
    // itself; a bracket it opened must not count as open yet.
    if (SourcePos() >= n) {
        data.BracketIndex = -1;
        return;
    }
    const int e = SourcePos() + TokenLength();
    if (kind == tokBracket) {
        // The closing mark was found in the joined text, so at the row break the bracket is still
        // open and its index is put back.
        if (data.BracketIndex == -1 && drawBracket >= 0) {
            data.BracketIndex = drawBracket;
            const QString right = FFountain->Brackets()->BracketItems(drawBracket)->RightBracket;
            // Fewer units past the break than the closing mark is long means the mark itself is
            // cut. For "(*a*" followed by ")b", n is 4 and e is 5, so 1 is below 2 and one unit is
            // carried over. With the whole mark on the next row, BracketProc finds it there
            // without help.
            if (e - n < right.size()) {
                data.StartToken = tokBracket;
                data.WrappedByte = e - n;
            }
        }
        return;
    }
    // Decided here, while the word is whole; neither half could be matched on its own.
    if (IsReserveWord())
        kind = tokReserveWord;
    data.StartToken = kind;
    // Other kinds carry a count: with n = 10 and e = 13, three units are left. If the token fills
    // the joined text and the next row wraps too, its true end is unknown, so the count stays 0
    // and the kind's handler looks for the end.
    if (!IsContinuable(kind)) {
        const bool reachesEnd = e >= text.size();
        const bool nextWrapped = index + 1 < strings.Count() && strings.Rows(index + 1) == raWrapped;
        if (!(reachesEnd && nextWrapped))
            data.WrappedByte = e - n;
    }
}

TEditorParser::TEditorParser(TEditorFountain* fountain) : TFountainParser(fountain)
{
    TEditorParser::InitMethodTable();
}

void TEditorParser::InitMethodTable()
{
    // The base table is filled first because it sets every slot to a default, which would wipe out
    // the three entries added here.
    TFountainParser::InitMethodTable();
    FTokenMethodTable[tokQuoted] = static_cast<THandler>(&TEditorParser::QuotationProc);
    FTokenMethodTable[tokCharCode] = static_cast<THandler>(&TEditorParser::CharCodeProc);
    FTokenMethodTable[tokCharCodeHex] = static_cast<THandler>(&TEditorParser::CharCodeHexProc);
}

void TEditorParser::Dispatch()
{
    TEditorFountain* f = EditorFountain();
    if (FBracketIndex == -1 && IsBracketProc())
        BracketProc();
    else if (f->FMail && IsMailProc())
        MailProc();
    else if (f->FUrl && IsUrlProc())
        UrlProc();
    else if (IsCommentProc())
        CommentProc();
    else if (IsQuotationProc())
        QuotationProc();
    else if (IsCharCodeHexProc())
        CharCodeHexProc();
    else if (IsCharCodeProc())
        CharCodeProc();
    else if (IsHexPrefixProc()) {
        FToken = tokHexNumber;
        HexProc();
    } else
        (this->*FMethodTable[std::min<int>(Cur().unicode(), 255)])();
}

bool TEditorParser::IsCommentProc()
{
    return !EditorFountain()->FCommenter.isEmpty() && StartsWith(EditorFountain()->FCommenter);
}

bool TEditorParser::IsQuotationProc()
{
    const QString& q = EditorFountain()->FQuotation;
    const QString& d = EditorFountain()->FDoubleQuotation;
    const bool opens = (!q.isEmpty() && Cur() == q[0]) || (!d.isEmpty() && Cur() == d[0]);
    if (opens)
        Advance();
    return opens;
}

void TEditorParser::QuotationProc()
{
    const QString& q = EditorFountain()->FQuotation;
    const QString& d = EditorFountain()->FDoubleQuotation;
    // Both strings must be non-empty because isQuote reads the first character of each.
    if (q.isEmpty() || d.isEmpty()) {
        FToken = tokEnd;
        return;
    }
    FToken = tokQuoted;
    auto isQuote = [&](QChar c) { return c == q[0] || c == d[0]; };
    while (!IsEnd(Cur())) {
        if (!isQuote(Cur())) {
            Advance();
            continue;
        }
        // A quote followed directly by another is content, and both are taken; a single one ends
        // the token. In 'it''s' the pair in the middle is skipped and the last mark closes. Either
        // mark can close what the other opened, and without a closing mark the token runs to the
        // row's end.
        Advance();
        if (!isQuote(Cur()))
            return;
        Advance();
    }
}

bool TEditorParser::IsHexPrefixProc()
{
    const QString& prefix = EditorFountain()->FHexPrefix;
    if (prefix.isEmpty() || !StartsWith(prefix, Qt::CaseInsensitive))
        return false;
    FP += prefix.size();
    return true;
}

bool TEditorParser::IsCharCodeHexProc()
{
    if (!EditorFountain()->FControlCode || !StartsWith(QStringLiteral("#$")))
        return false;
    FP += 2;
    return true;
}

void TEditorParser::CharCodeHexProc()
{
    FToken = tokCharCodeHex;
    ScanWhile(IsHexDigit);
}

bool TEditorParser::IsCharCodeProc()
{
    if (!EditorFountain()->FControlCode || Cur() != u'#')
        return false;
    Advance();
    return true;
}

void TEditorParser::CharCodeProc()
{
    FToken = tokCharCode;
    // The scan stops at the next "#", so "#13#10" gives two tokens.
    ScanWhile(IsDigit);
}

// Returns the colour item for the current token, or null for kinds without one, such as tabs, so
// callers must test for null. The reserved-word test comes first and lets a listed word override
// the colour of its kind.
TFountainColor* TEditorParser::TokenToFountainColor()
{
    TEditorColors* colors = EditorFountain()->Colors();
    if (IsReserveWord())
        return colors->Reserve();
    switch (FToken) {
    case tokSymbol: return colors->Symbol();
    case tokInteger:
    case tokFloat:
    case tokHexNumber: return colors->Int();
    case tokBracket: {
        TFountainBracketCollection* brackets = FFountain->Brackets();
        // The range test covers a collection that has shrunk since the row was read.
        return FDrawBracketIndex >= 0 && FDrawBracketIndex < brackets->Count()
            ? brackets->BracketItems(FDrawBracketIndex)->ItemColor()
            : nullptr;
    }
    case tokComment: return colors->Comment();
    // Reached by the tail of a reserved word cut by a row break, for which IsReserveWord answers
    // false.
    case tokReserveWord: return colors->Reserve();
    case tokWord: return colors->Ank();
    case tokWideRun: return colors->DBCS();
    case tokUrl: return colors->Url();
    case tokMailAddress: return colors->Mail();
    case tokQuoted:
    case tokCharCode:
    case tokCharCodeHex: return colors->Str();
    default: return nullptr;
    }
}
