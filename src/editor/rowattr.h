// The row list of the editor: TheStringList with typed access to the packed attributes
// of each screen row (how it ends, the colouring state at its start, its row marks).
#pragma once

#include "editor/hestrlist.h"

enum TRowAttribute : quint8 { raCrlf = 0, raWrapped = 1, raEof = 2, raInvalid = 3 };

// rm0 .. rm15 as bits of a 16-bit set.
using TRowMarks = quint16;
inline constexpr TRowMarks RowMark(int n) { return static_cast<TRowMarks>(1u << n); }

// The colouring state at the start of a row, exchanged with the parser.
struct TRowAttributeData {
    TRowAttribute RowAttribute = raCrlf;
    TRowAttribute PrevRowAttribute = raCrlf;
    int BracketIndex = -1;
    int ElementIndex = 0;
    int WrappedByte = 0;
    int Remain = 0;
    char16_t StartToken = 0;
    char16_t PrevToken = 0;
    QString DataStr;

    bool operator==(const TRowAttributeData&) const = default;
};

// Items word: bits 0-1 Rows, 2-3 PrevRows, 4-7 Brackets + 2, 8-15 Elements,
// 16-23 WrappedBytes, 24-31 Remains. Items2 word: bits 0-7 Tokens, 8-15 PrevTokens,
// 16-31 RowMarks.
class TRowAttributeStringList : public TheStringList {
public:
    QString ClassName() const override { return QStringLiteral("TRowAttributeStringList"); }

    TRowAttribute Rows(int i) const { return static_cast<TRowAttribute>(Bits(GetItem(i), 0, 2)); }
    void SetRows(int i, TRowAttribute v) { PutItem(i, Put(GetItem(i), 0, 2, v)); }
    TRowAttribute PrevRows(int i) const { return static_cast<TRowAttribute>(Bits(GetItem(i), 2, 2)); }
    void SetPrevRows(int i, TRowAttribute v) { PutItem(i, Put(GetItem(i), 2, 2, v)); }
    // -2: not scanned yet; -1: no bracket open at the row start; 0..13: that item open.
    int Brackets(int i) const { return static_cast<int>(Bits(GetItem(i), 4, 4)) - 2; }
    void SetBrackets(int i, int v) { PutItem(i, Put(GetItem(i), 4, 4, static_cast<quint32>(v + 2) & 0xFF)); }
    int Elements(int i) const { return static_cast<int>(Bits(GetItem(i), 8, 8)); }
    void SetElements(int i, int v) { PutItem(i, Put(GetItem(i), 8, 8, v)); }
    int WrappedBytes(int i) const { return static_cast<int>(Bits(GetItem(i), 16, 8)); }
    void SetWrappedBytes(int i, int v) { PutItem(i, Put(GetItem(i), 16, 8, v)); }
    int Remains(int i) const { return static_cast<int>(Bits(GetItem(i), 24, 8)); }
    void SetRemains(int i, int v) { PutItem(i, Put(GetItem(i), 24, 8, v)); }
    char16_t Tokens(int i) const { return static_cast<char16_t>(Bits(GetItem2(i), 0, 8)); }
    void SetTokens(int i, char16_t v) { PutItem2(i, Put(GetItem2(i), 0, 8, v)); }
    char16_t PrevTokens(int i) const { return static_cast<char16_t>(Bits(GetItem2(i), 8, 8)); }
    void SetPrevTokens(int i, char16_t v) { PutItem2(i, Put(GetItem2(i), 8, 8, v)); }
    TRowMarks RowMarks(int i) const { return static_cast<TRowMarks>(Bits(GetItem2(i), 16, 16)); }
    void SetRowMarks(int i, TRowMarks v) { PutItem2(i, Put(GetItem2(i), 16, 16, v)); }

    // The stored state of row i (RowAttribute from Rows, DataStr from DataStrings).
    TRowAttributeData RowData(int i) const;
    // Stores the state of row i, all but RowAttribute (the row's end stays).
    void SetRowData(int i, const TRowAttributeData& data);
    bool Scanned(int i) const { return Brackets(i) != -2; }
    void MarkUnscanned(int i);

private:
    static quint32 Bits(quint32 word, int shift, int width) { return (word >> shift) & ((1u << width) - 1); }
    static quint32 Put(quint32 word, int shift, int width, quint32 value)
    {
        const quint32 mask = ((1u << width) - 1) << shift;
        return (word & ~mask) | ((value << shift) & mask);
    }
};

// The temporary row list that the wrap engine fills.
class TEditorStringList : public TRowAttributeStringList {
public:
    QString ClassName() const override { return QStringLiteral("TEditorStringList"); }
};
