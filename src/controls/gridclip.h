// The tab-separated clipboard form the data grids and the result frame share: how a
// value is quoted when copied, how a pasted text splits into records, and the text a
// field's value takes in a copy.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QMimeData;
class TDBField;

// The clipboard format that marks a copy as one value, beside its text: pasted into a
// cell it is that cell's value whole, whatever line ends or tabs it holds, rather than
// records.
inline constexpr char ClipValueFormat[] = "application/x-ktdbgrid-value";

// A value holding a tab, CR, LF or double quote goes in double quotes with inner
// quotes doubled and its line ends turned into LF; any other value is kept as it is.
QString QuoteClipValue(const QString &value);
// A value of a copy with Separator between the fields, as COPY ... CSV writes it, so
// that the server reads it back as it was: NULL as nothing, an empty text as "", and a
// value holding the separator quoted too; otherwise as QuoteClipValue.
QString QuoteClipValue(const QString &value, QChar separator, bool isNull);

// The records of a pasted text, one per line (CR LF or LF), fields split at tabs.
// A field that begins with a double quote runs to the next quote that is not
// doubled, across tabs and line ends, with each doubled quote read as one quote;
// what follows that closing quote up to the field's end is dropped.
QList<QStringList> ParseClipRecords(const QString &text);

// Whether a clipboard text is meant as records rather than as text for one cell.
bool IsClipRecords(const QString &text);
// The same for what the clipboard holds: never a copy marked as one value.
bool IsClipRecords(const QMimeData *data);
// Puts a value (a cell's, or a part of it) on the clipboard, marked as one value.
void CopyClipValue(const QString &value);

// Whether the field holds byte strings, which a copy writes and a paste reads as
// hexadecimal digits.
bool IsByteValue(const TDBField &field);
// The text of a value in a copy or an output: byte strings as upper-case hexadecimal,
// two digits per byte; NULL as an empty text; anything else as the server sent it.
QString FieldValueText(const TDBField &field, int recNo);
// A value's text in a copy put back into a field being edited: byte strings written as
// FieldValueText writes them (hexadecimal digits) read as those bytes; any other text as
// the user's typed text.
void SetFieldValueText(TDBField &field, const QString &text);
