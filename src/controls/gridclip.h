// The tab-separated clipboard form the data grids and the result frame share: how a
// value is quoted when copied, how a pasted text splits into records, the text a
// field's value takes in a copy, and the values a copy carries beside its text for a
// paste within the program.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QMimeData;
class TDBField;

// The clipboard format that carries, beside the text of a copy, the values the text
// stands for: the text writes NULL and an empty text alike, turns line ends into LF and
// bytes into hexadecimal digits, so a paste within the program reads the values, as
// long as the clipboard's text is still the one they came with. It also tells a copy of
// one cell's value from records: pasted into a cell, that value goes in whole, whatever
// line ends or tabs it holds.
inline constexpr char ClipValuesFormat[] = "application/x-ktdbgrid-values";

// One value of a copy or a paste, as a field takes it.
struct TClipValue {
    enum class TKind : quint8 {
        Typed, // a text from elsewhere: read as the user's typed text
        Null,
        Text,  // a copied text, as it was ('' stays '')
        Bytes, // copied bytes, Text their hexadecimal digits
    };
    TKind Kind = TKind::Typed;
    QString Text;
    bool operator==(const TClipValue &) const = default;
};
using TClipRecord = QList<TClipValue>;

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
// The same for what the clipboard holds: never a copy of one cell's value.
bool IsClipRecords(const QMimeData *data);
// The records a paste of the clipboard's content makes: the values copied, or the
// text's records (ParseClipRecords), each field a typed text.
QList<TClipRecord> ClipRecords(const QMimeData *data);
// The value a paste of the clipboard's content into one cell gives: the value copied
// (a cell's, or a copy of one record's one field), or the text, typed.
TClipValue ClipValue(const QMimeData *data);

// The values of a copy of records, written record by record as its text is.
class TClipValues {
public:
    TClipValues();
    // Room for values of about Chars characters in all.
    void Reserve(qsizetype Chars, qsizetype Values);
    void Add(const TClipValue &Value);
    void EndRecord();

private:
    friend void CopyClipValue(const TClipValue &value);
    friend void CopyClipRecords(const QString &text, TClipValues values);
    QByteArray m_bytes;
    qint64 m_records = 0;
};

// Puts a cell's value (or a part of one, as a copied text) on the clipboard, as one
// value: its text for other programs, the value beside it.
void CopyClipValue(const TClipValue &value);
// Puts records on the clipboard: Text as other programs read it (the quoted
// tab-separated form), the values beside it.
void CopyClipRecords(const QString &text, TClipValues values);

// Whether the field holds byte strings, which a copy writes and a paste reads as
// hexadecimal digits.
bool IsByteValue(const TDBField &field);
// The text of a value in a copy or an output: byte strings as upper-case hexadecimal,
// two digits per byte; NULL as an empty text; anything else as the server sent it.
QString FieldValueText(const TDBField &field, int recNo);
// A field's value as a copy carries it.
TClipValue FieldClipValue(const TDBField &field, int recNo);
// Puts a pasted value into a field being edited: a copied value as it was (NULL, '',
// bytes, a text as the server wrote it, for the server to read); a typed text as the
// user's typed text. Hexadecimal digits (as FieldValueText writes bytes) pasted into a
// field of bytes are those bytes; an empty copied text there is no bytes.
void SetClipValue(TDBField &field, const TClipValue &value);
// Throws as SetClipValue would, and changes nothing.
void CheckClipValue(const TDBField &field, const TClipValue &value);
