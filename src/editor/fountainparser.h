// The table-driven tokenizer of the editor: splits a row into tokens, carries open
// bracket pairs and tokens cut by word wrap from row to row, and maps token kinds to
// the colour items of the editor's scheme.
#pragma once

#include "editor/fountain.h"
#include "editor/rowattr.h"

#include <QString>

enum TTokenKind : char16_t {
    tokEnd = 0,
    tokSymbol = 1,
    tokInteger = 3,
    tokFloat = 4,
    tokBracket = 6,
    tokComment = 7,
    tokReserveWord = 8,
    tokTab = 9,
    tokWord = 11,
    tokWideRun = 12,
    tokUrl = 21,
    tokMailAddress = 22,
    tokHexNumber = 23,
    tokQuoted = 26,
    tokCharCode = 27,
    tokCharCodeHex = 28,
};

class TFountainParser {
public:
    using THandler = void (TFountainParser::*)();

    // Raises "TFountainParser.Create need instance of TFountain" without a scheme.
    explicit TFountainParser(TFountain* fountain);
    virtual ~TFountainParser() = default;
    TFountainParser(const TFountainParser&) = delete;
    TFountainParser& operator=(const TFountainParser&) = delete;

    // Starts on a text with the state at its start; the parser keeps its own copy.
    virtual void NewData(const QString& s, const TRowAttributeData& data);
    virtual char16_t NextToken();
    int SourcePos() const { return static_cast<int>(FTokenPtr - FBuffer); }
    int TokenLength() const { return static_cast<int>(FSourcePtr - FTokenPtr); }
    QString TokenString() const { return QString(FTokenPtr, TokenLength()); }
    QString TokenStringStatsPack() const;
    // The colour item of the current token, or none for plain text.
    virtual TFountainColor* TokenToFountainColor() = 0;
    // Turns Data, the start state of row Index, into the start state of row Index + 1.
    virtual void LastTokenBracket(int index, const TRowAttributeStringList& strings, TRowAttributeData& data);
    virtual bool IsReserveWord();

    char16_t Token() const { return FToken; }
    int BracketIndex() const { return FBracketIndex; }
    int DrawBracketIndex() const { return FDrawBracketIndex; }
    bool IsStartToken() const { return FIsStartToken; }
    TFountain* Fountain() const { return FFountain; }

protected:
    struct NoFountain {};
    // For the plain word splitter, which has no scheme.
    explicit TFountainParser(NoFountain);

    QChar At(const QChar* p) const { return p < FEnd ? *p : QChar(0); }
    QChar Cur() const { return At(FP); }
    static bool IsEnd(QChar c) { return c == u'\0' || c == u'\r' || c == u'\n'; }
    bool StartsWith(const QString& s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    void Advance() { ++FP; }

    virtual void InitMethodTable();
    virtual void SkipBlanks();
    virtual bool IsBracketProc();
    virtual void BracketProc();
    virtual bool IsMailProc();
    virtual void MailProc();
    virtual bool IsUrlProc();
    virtual void UrlProc();
    virtual void ReserveWordProc();
    virtual void EndProc();
    virtual void TabProc();
    virtual void LFProc();
    virtual void CRProc();
    virtual void CommentProc();
    virtual void HexProc();
    virtual void NumberProc();
    virtual void WordProc();
    virtual void WideRunContinueProc();
    virtual void WideRunProc();
    virtual void SymbolProc();
    virtual void StartTokenProc();
    virtual void Dispatch();
    virtual void MarkReserveWord();
    virtual bool IsContinuable(char16_t kind) const { return kind == tokComment; }
    virtual bool IsRowWide(char16_t kind) const { return kind == tokComment; }

    void ScanExponent();
    void ScanWhile(bool (*accept)(QChar));

    THandler FMethodTable[256] = {};
    THandler FTokenMethodTable[256] = {};
    QString FText;
    const QChar* FBuffer = nullptr;
    const QChar* FEnd = nullptr;
    int FBracketIndex = -1;
    QString FDataStr;
    int FDrawBracketIndex = -2;
    int FElementIndex = 0;
    TFountain* FFountain = nullptr;
    bool FIsStartToken = false;
    const QChar* FP = nullptr;
    TRowAttribute FPrevRowAttribute = raCrlf;
    char16_t FPrevToken = 0;
    int FRemain = 0;
    TRowAttribute FRowAttribute = raCrlf;
    const QChar* FSourcePtr = nullptr;
    char16_t FStartToken = 0;
    char16_t FToken = 0;
    const QChar* FTokenPtr = nullptr;
    int FWrappedByte = 0;
};

// The parser of the editor's own scheme: line comments, quoted strings, mail addresses,
// URLs, character codes and hexadecimal numbers.
class TEditorParser : public TFountainParser {
public:
    explicit TEditorParser(TEditorFountain* fountain);
    TFountainColor* TokenToFountainColor() override;

protected:
    void InitMethodTable() override;
    void Dispatch() override;
    bool IsContinuable(char16_t kind) const override { return kind == tokComment || kind == tokQuoted; }

    virtual bool IsQuotationProc();
    virtual void QuotationProc();
    virtual bool IsCommentProc();
    virtual bool IsHexPrefixProc();
    virtual bool IsCharCodeHexProc();
    virtual void CharCodeHexProc();
    virtual bool IsCharCodeProc();
    virtual void CharCodeProc();

    TEditorFountain* EditorFountain() const { return static_cast<TEditorFountain*>(FFountain); }
};
