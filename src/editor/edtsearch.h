// The search routine of the editor: finds a search string in a buffer of UTF-16 units,
// towards the end or towards the start of a given selection.
#pragma once

#include <QString>
#include <QStringView>

enum TSearchOption : quint16 {
    sfrDown = 1 << 0,
    sfrMatchCase = 1 << 1,
    sfrWholeWord = 1 << 2,
    sfrNoMatchZenkaku = 1 << 3,
    sfrReplace = 1 << 4,
    sfrReplaceAll = 1 << 5,
    sfrReplaceConfirm = 1 << 6,
    sfrIncludeCRLF = 1 << 7,
    sfrIncludeSpace = 1 << 8,
    sfrWholeFile = 1 << 9,
};
using TSearchOptions = quint16;

// On entry SelStart/SelLength are the current selection or hit; on success the hit.
struct TSearchPosition {
    int SelStart = 0;
    int SelLength = 0;
};

// The buffer ends at its first #0. A surrogate pair is one character: a hit never starts
// on its second half. Without sfrMatchCase the pattern and the text are compared after
// the same upper-casing, for every letter (ASCII, accented and full-width alike).
const QChar* SearchTextPtr(QStringView buffer, TSearchPosition& pos, const QString& searchValue, TSearchOptions options);
bool SearchText(QStringView buffer, TSearchPosition& pos, const QString& searchValue, TSearchOptions options);

// Where a replace-all pass changed the text: the number of hits, the offset of the first
// hit, the end of the last hit in the original text and the end of its replacement in
// the new text.
struct TReplaceAllResult {
    int Count = 0;
    int FirstHit = 0;
    int LastHitEnd = 0;
    int ReplacedEnd = 0;
};

// The buffer (up to its first #0) with every match of searchValue, from the start
// towards the end and not overlapping, replaced by replaceValue, matched by the rules of
// SearchText (sfrMatchCase). The replacements are never searched again, whatever they hold.
QString ReplaceAllText(QStringView buffer, const QString& searchValue, const QString& replaceValue,
                       TSearchOptions options, TReplaceAllResult& result);
