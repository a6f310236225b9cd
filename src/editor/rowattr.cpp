// Packed row attributes.
#include "editor/rowattr.h"

TRowAttributeData TRowAttributeStringList::RowData(int i) const
{
    TRowAttributeData data;
    data.RowAttribute = Rows(i);
    data.PrevRowAttribute = PrevRows(i);
    data.BracketIndex = Brackets(i);
    data.ElementIndex = Elements(i);
    data.WrappedByte = WrappedBytes(i);
    data.Remain = Remains(i);
    data.StartToken = Tokens(i);
    data.PrevToken = PrevTokens(i);
    data.DataStr = GetDataStr(i);
    return data;
}

// Both words are rebuilt from what is stored, so the row marks in the upper half of the second
// word outlive a new scan result.
void TRowAttributeStringList::SetRowData(int i, const TRowAttributeData& data)
{
    quint32 item = GetItem(i) & 0x3u;
    item = (item & ~0xCu) | ((static_cast<quint32>(data.PrevRowAttribute) & 0x3u) << 2);
    // The shift by 2 turns -2..13 into 0..15 to fit four bits, so -1 is stored as 1.
    item |= (static_cast<quint32>(data.BracketIndex + 2) & 0xFu) << 4;
    item |= (static_cast<quint32>(data.ElementIndex) & 0xFFu) << 8;
    item |= (static_cast<quint32>(data.WrappedByte) & 0xFFu) << 16;
    item |= (static_cast<quint32>(data.Remain) & 0xFFu) << 24;
    PutItem(i, item);
    const quint32 item2 = (GetItem2(i) & 0xFFFF0000u) | (static_cast<quint32>(data.StartToken) & 0xFFu)
        | ((static_cast<quint32>(data.PrevToken) & 0xFFu) << 8);
    PutItem2(i, item2);
    PutDataStr(i, data.DataStr);
}

// Cleared bits 4-7 read back as 0 - 2 = -2, which Scanned takes as not scanned; the row end and
// row marks stay.
void TRowAttributeStringList::MarkUnscanned(int i)
{
    PutItem(i, GetItem(i) & 0x3u);
    PutItem2(i, GetItem2(i) & 0xFFFF0000u);
    if (!GetDataStr(i).isEmpty())
        PutDataStr(i, QString());
}
