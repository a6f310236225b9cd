// Reading and writing the values of a field.
#include "platform/db/dbfield.h"

#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbvalue.h"

// A field is a view of one column of its data set: it holds the column's settings and type, while
// the cells stay in the TDBQuery. Reads fetch the raw cell, decode it with the data set's codec
// and convert it by the field's kind. Writes go the other way, from value to input text to encoded
// bytes, and end in the data set's setCell. The Check methods run the same conversion without
// storing anything. Methods ending in At take a record number counted from 1, and the others work
// on the current record.
TDBField::TDBField(TDBQuery *dataSet, int index)
    : m_dataSet(dataSet)
    , m_index(index)
{
}

void TDBField::SetDisplayLabel(const QString &label)
{
    m_label = label;
    m_dataSet->notify(&TDBQuery::layoutChanged);
}

void TDBField::SetVisible(bool visible)
{
    // An unchanged value sends no layoutChanged, so setting it again costs the listeners nothing.
    if (visible == m_visible)
        return;
    m_visible = visible;
    m_dataSet->notify(&TDBQuery::layoutChanged);
}

void TDBField::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

void TDBField::SetDisplayWidth(int width)
{
    if (width == m_displayWidth)
        return;
    m_displayWidth = width;
    m_dataSet->notify(&TDBQuery::layoutChanged);
}

void TDBField::SetAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    m_dataSet->notify(&TDBQuery::layoutChanged);
}

QString TDBField::textOf(QByteArrayView raw) const
{
    return m_dataSet->m_codec.Decode(raw);
}

// The bytes are not decoded and not owned: the view is good only as long as the data set keeps the
// cell. Without a current record it is empty.
QByteArrayView TDBField::RawText() const
{
    if (m_dataSet->m_cur < 0)
        return {};
    return m_dataSet->cell(m_dataSet->m_cur, m_index);
}

bool TDBField::IsNull() const
{
    return m_dataSet->cellIsNull(m_dataSet->m_cur, m_index);
}

bool TDBField::IsNullAt(int recNo) const
{
    // Record numbers count from 1 and the data set's rows from 0, so record 1 is row 0.
    return m_dataSet->cellIsNull(recNo - 1, m_index);
}

QString TDBField::AsStringAt(int recNo) const
{
    if (IsNullAt(recNo))
        return {};
    return dbvalue::AsString(m_type.kind, textOf(m_dataSet->cell(recNo - 1, m_index)));
}

QString TDBField::ServerTextAt(int recNo) const
{
    if (IsNullAt(recNo))
        return {};
    return textOf(m_dataSet->cell(recNo - 1, m_index));
}

QString TDBField::DisplayTextAt(int recNo) const
{
    // A NULL blob shows the "(blob)" marker too, while NULL in other kinds shows as empty text.
    if (IsNullAt(recNo))
        return m_type.kind == ftBlob ? QStringLiteral("(blob)") : QString();
    const QByteArrayView cell = m_dataSet->cell(recNo - 1, m_index);
    // The raw bytes are tried first, so that the cell is decoded only when this gives no text.
    if (std::optional<QString> shown = dbvalue::DisplayTextOfCell(m_type.kind, cell))
        return *std::move(shown);
    return dbvalue::DisplayText(m_type.kind, textOf(cell));
}

QString TDBField::AsString() const
{
    return AsStringAt(m_dataSet->RecNo());
}

QString TDBField::DisplayText() const
{
    return DisplayTextAt(m_dataSet->RecNo());
}

QVariant TDBField::Value() const
{
    if (IsNull())
        return {};
    return dbvalue::ToVariant(m_type.kind, textOf(RawText()));
}

// Reads through AsLargeInt and then checks the range: 3000000000 fits there but throws here. NULL
// gives 0.
qint32 TDBField::AsInteger() const
{
    const qint64 v = AsLargeInt();
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        throw EDBError::client(dbmsg::invalidValue(AsString(), FieldTypeName(ftInteger)));
    return qint32(v);
}

qint64 TDBField::AsLargeInt() const
{
    if (IsNull())
        return 0;
    if (m_type.kind == ftBoolean)
        return AsBoolean() ? 1 : 0;
    const QString text = textOf(RawText());
    bool ok = false;
    // Whole numbers are parsed as integers first, because a double is exact only up to 2^53 and
    // would change longer ones.
    const qint64 v = text.toLongLong(&ok);
    if (ok)
        return v;
    const double d = text.toDouble(&ok);
    if (!ok)
        throw EDBError::client(dbmsg::invalidValue(text, FieldTypeName(ftLargeint)));
    // The fraction is cut off, not rounded: "12.7" gives 12 and "-12.7" gives -12.
    return qint64(d);
}

double TDBField::AsFloat() const
{
    if (IsNull())
        return 0;
    const QString text = textOf(RawText());
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok)
        throw EDBError::client(dbmsg::invalidValue(text, FieldTypeName(ftFloat)));
    return v;
}

bool TDBField::AsBoolean() const
{
    if (IsNull())
        return false;
    const QString text = textOf(RawText());
    bool b = false;
    if (!dbvalue::ParseBoolean(text, &b))
        throw EDBError::client(dbmsg::invalidValue(text, FieldTypeName(ftBoolean)));
    return b;
}

QDate TDBField::AsDate() const
{
    if (IsNull())
        return {};
    const QString text = textOf(RawText());
    // The first ten characters are the date part of a timestamp: "2024-03-05 14:30:00" gives
    // 2024-03-05.
    const QDate d = dbvalue::ParseDate(text.left(10));
    return d;
}

QTime TDBField::AsTime() const
{
    if (IsNull())
        return {};
    const QString text = textOf(RawText());
    if (m_type.kind == ftTime)
        return dbvalue::ParseTime(text);
    return dbvalue::ParseDateTime(text).time();
}

QDateTime TDBField::AsDateTime() const
{
    if (IsNull())
        return {};
    const QString text = textOf(RawText());
    // A date becomes the first moment of that day in local time, which is not 00:00 where a clock
    // change skips midnight.
    if (m_type.kind == ftDate)
        return dbvalue::ParseDate(text).startOfDay();
    return dbvalue::ParseDateTime(text);
}

QByteArray TDBField::AsBytes() const
{
    if (IsNull())
        return {};
    const QByteArray raw = RawText().toByteArray();
    // Only blobs are turned from the server's bytea text into their bytes; other kinds give the
    // cell's bytes undecoded.
    return m_type.kind == ftBlob ? dbvalue::ParseBytea(raw) : raw;
}

std::optional<QByteArray> TDBField::cellOfText(const QString &value) const
{
    const bool textKind = IsStringKind(m_type.kind) || IsMemoKind(m_type.kind);
    // An empty entry in a number or date field means no value; text fields keep "".
    if (value.isNull() || (value.isEmpty() && !textKind))
        return std::nullopt;
    return cellOfValue(QVariant(value));
}

// An empty result stands for NULL. Unlike cellOfText, this does not itself take an empty string
// for NULL.
std::optional<QByteArray> TDBField::cellOfValue(const QVariant &value) const
{
    if (value.isNull())
        return std::nullopt;
    return m_dataSet->m_codec.Encode(inputText(value));
}

void TDBField::SetAsString(const QString &value)
{
    // The conversion runs before setCell is called, so a value that throws leaves the cell as it
    // was.
    m_dataSet->setCell(m_index, cellOfText(value));
}

void TDBField::CheckAsString(const QString &value) const
{
    (void)cellOfText(value);
}

QString TDBField::inputText(const QVariant &value) const
{
    try {
        return dbvalue::InputText(m_type.kind, value);
    } catch (const EDBError &) {
        // The user typed for a column of a server type: say which, not the layer's kind.
        const QString type = ServerTypeName(m_typeOid, m_typeMod);
        // Replaces the error with one that names the column and its server type; the kind's name
        // steps in when the type has no name.
        throw EDBError::client(
            dbmsg::invalidColumnValue(value.toString(), m_name, type.isEmpty() ? FieldTypeName(m_type.kind) : type));
    }
}

void TDBField::SetValue(const QVariant &value)
{
    m_dataSet->setCell(m_index, cellOfValue(value));
}

void TDBField::CheckValue(const QVariant &value) const
{
    (void)cellOfValue(value);
}

// Takes text already in the server's form: it is encoded as it stands, without the conversion and
// checks of inputText.
void TDBField::SetServerText(const QString &value)
{
    m_dataSet->setCell(m_index, m_dataSet->m_codec.Encode(value));
}

void TDBField::CheckServerText(const QString &value) const
{
    (void)m_dataSet->m_codec.Encode(value);
}

void TDBField::Clear()
{
    m_dataSet->setCell(m_index, std::nullopt);
}
