// Quoting and splitting of the grids' tab-separated clipboard text, and the values a
// copy carries beside it.
#include "controls/gridclip.h"

#include "platform/db/dbfield.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>
#include <QRegularExpression>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// What the values format holds: a header (what kind of copy it is, and the clipboard
// text it came with, by its length and hash, so that a text put there since is told
// apart), then the values record by record, each a kind and (but for NULL) its text's
// length and UTF-16 units, each record closed by an end mark. Numbers and texts are
// held in the machine's own byte order: the format is read by the program that wrote it.
enum class TCopyKind : quint8 { Value, Records };
struct TClipCopy {
    TCopyKind Kind = TCopyKind::Records;
    QList<TClipRecord> Records;
};
constexpr quint8 kEndOfRecord = 0xff;

size_t textHash(const QString &text)
{
    return qHash(QStringView(text), size_t(0));
}

template<class T>
void append(QByteArray &bytes, const T &value)
{
    bytes.append(reinterpret_cast<const char *>(&value), sizeof(T));
}

// The header's room at the start of the values, filled in when they are put.
constexpr qsizetype kHeaderSize = sizeof(quint8) + sizeof(qint64) + sizeof(quint64) + sizeof(qint64);

void putCopy(const QString &text, TCopyKind kind, QByteArray values, qint64 records)
{
    QByteArray header;
    header.reserve(kHeaderSize);
    append(header, quint8(kind));
    append(header, qint64(text.size()));
    append(header, quint64(textHash(text)));
    append(header, records);
    std::memcpy(values.data(), header.constData(), size_t(kHeaderSize));
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(ClipValuesFormat), values);
    QGuiApplication::clipboard()->setMimeData(data);
}

// Reads the values format, each read checked against its end.
class TReader {
public:
    explicit TReader(const QByteArray &bytes) : m_at(bytes.constData()), m_end(bytes.constData() + bytes.size()) {}
    template<class T>
    bool Read(T &value)
    {
        if (m_end - m_at < qsizetype(sizeof(T)))
            return false;
        std::memcpy(&value, m_at, sizeof(T));
        m_at += sizeof(T);
        return true;
    }
    bool Read(QString &text)
    {
        quint32 units = 0;
        if (!Read(units) || quint64(m_end - m_at) < quint64(units) * 2)
            return false;
        text.resize(qsizetype(units));
        std::memcpy(text.data(), m_at, size_t(units) * 2);
        m_at += qsizetype(units) * 2;
        return true;
    }
    bool AtEnd() const { return m_at == m_end; }

private:
    const char *m_at;
    const char *m_end;
};

// The values a copy of the program put beside the clipboard's text (with KindOnly, what
// kind of copy it is, without them); none for a text from elsewhere, or one put there
// since.
std::optional<TClipCopy> copyOf(const QMimeData *data, bool kindOnly = false)
{
    const QString format = QString::fromLatin1(ClipValuesFormat);
    if (!data || !data->hasFormat(format))
        return std::nullopt;
    const QString text = data->text();
    const QByteArray bytes = data->data(format);
    TReader in(bytes);
    quint8 kind = 0;
    qint64 size = 0, records = 0;
    quint64 hash = 0;
    if (!in.Read(kind) || !in.Read(size) || !in.Read(hash) || !in.Read(records) || kind > quint8(TCopyKind::Records)
        || size != text.size() || hash != quint64(textHash(text)) || records < 0)
        return std::nullopt;
    TClipCopy copy;
    copy.Kind = TCopyKind(kind);
    if (kindOnly)
        return copy;
    copy.Records.reserve(qsizetype(std::min<qint64>(records, 1 << 20)));
    for (qint64 r = 0; r < records; ++r) {
        TClipRecord record;
        for (;;) {
            quint8 valueKind = 0;
            if (!in.Read(valueKind))
                return std::nullopt;
            if (valueKind == kEndOfRecord)
                break;
            if (valueKind > quint8(TClipValue::TKind::Bytes))
                return std::nullopt;
            TClipValue value{TClipValue::TKind(valueKind), QString()};
            if (value.Kind != TClipValue::TKind::Null && !in.Read(value.Text))
                return std::nullopt;
            record << std::move(value);
        }
        copy.Records << std::move(record);
    }
    if (!in.AtEnd())
        return std::nullopt;
    return copy;
}

// Hexadecimal digits, two per byte, as FieldValueText writes bytes.
bool isHexBytes(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^(?:[0-9A-Fa-f]{2})+$"));
    return hex.match(text).hasMatch();
}

// What a pasted value gives a field: a text read as the user types it, a text the
// server wrote to read back as it is, or a value (a null QVariant for NULL).
struct TFieldInput {
    enum class THow : quint8 { Typed, Server, Value };
    THow How = THow::Value;
    QString Text;
    QVariant Value;
};

TFieldInput inputOf(const TDBField &field, const TClipValue &value)
{
    using TKind = TClipValue::TKind;
    using THow = TFieldInput::THow;
    const bool bytes = IsByteValue(field);
    // Read as typed, the digits would be stored as characters, not as the bytes.
    if (bytes && value.Kind != TKind::Null && isHexBytes(value.Text))
        return {THow::Value, {}, QVariant(QByteArray::fromHex(value.Text.toLatin1()))};
    switch (value.Kind) {
    case TKind::Null:
        return {THow::Value, {}, QVariant()};
    case TKind::Typed:
        return {THow::Typed, value.Text, {}};
    case TKind::Text:
    case TKind::Bytes:
        if (bytes && value.Text.isEmpty())
            return {THow::Value, {}, QVariant(QByteArray())};
        // The server reads back what it wrote (booleans as True and False too), where a
        // reading as typed would take an empty text for NULL or refuse a form the user
        // would not type.
        return {THow::Server, value.Text, {}};
    }
    return {};
}

// Puts a pasted value into Into (the field itself) when given; else asks the field
// whether it would take it, which throws as putting it would.
void putClipValue(const TDBField &field, const TClipValue &value, TDBField *into)
{
    const TFieldInput input = inputOf(field, value);
    switch (input.How) {
    case TFieldInput::THow::Typed:
        into ? into->SetAsString(input.Text) : field.CheckAsString(input.Text);
        break;
    case TFieldInput::THow::Server:
        into ? into->SetServerText(input.Text) : field.CheckServerText(input.Text);
        break;
    case TFieldInput::THow::Value:
        into ? into->SetValue(input.Value) : field.CheckValue(input.Value);
        break;
    }
}

// In double quotes, inner quotes doubled, line ends as LF.
QString enclose(const QString &value)
{
    QString text = value;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

} // namespace

QString QuoteClipValue(const QString &value)
{
    const auto needsQuotes = [](QChar c) {
        return c == u'\t' || c == u'\n' || c == u'\r' || c == u'"';
    };
    if (std::none_of(value.begin(), value.end(), needsQuotes))
        return value;
    return enclose(value);
}

QString QuoteClipValue(const QString &value, QChar separator, bool isNull)
{
    // An unquoted empty field is NULL to COPY ... CSV (and psql's \copy); an empty text
    // is "" (as the unload's FORCE QUOTE writes it), whichever the separator.
    if (!isNull && (value.isEmpty() || value.contains(separator)))
        return enclose(value);
    return QuoteClipValue(value);
}

bool IsClipRecords(const QString &text)
{
    return text.contains(QStringLiteral("\r\n")) || text.contains(u'\t');
}

QList<QStringList> ParseClipRecords(const QString &text)
{
    QList<QStringList> records;
    QStringList fields;
    QString field;
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool atStart = true;  // at the first character of a field
    bool lineOpen = false;
    const auto endField = [&] {
        if (field.endsWith(u'\r'))
            field.chop(1);
        fields << field;
        field.clear();
        atStart = true;
    };
    while (i < n) {
        lineOpen = true;
        const QChar c = text[i];
        if (atStart && c == u'"') {
            atStart = false;
            for (++i; i < n; ++i) {
                if (text[i] != u'"') {
                    field += text[i];
                } else if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            // What lies between the closing quote and the field's end is dropped.
            while (i < n && text[i] != u'\t' && text[i] != u'\n')
                ++i;
            fields << field; // a CR inside the quotes is the value's own
            field.clear();
            if (i < n && text[i] == u'\t') {
                ++i;
                atStart = true;
            } else if (i < n) {
                ++i;
                records << fields;
                fields.clear();
                atStart = true;
                lineOpen = false;
            } else {
                records << fields;
                fields.clear();
                lineOpen = false;
            }
            continue;
        }
        atStart = false;
        ++i;
        if (c == u'\t') {
            endField();
        } else if (c == u'\n') {
            endField();
            records << fields;
            fields.clear();
            lineOpen = false;
        } else {
            field += c;
        }
    }
    if (lineOpen) {
        endField();
        records << fields;
    }
    return records;
}

bool IsByteValue(const TDBField &field)
{
    const TFieldType kind = field.DataType();
    return kind == ftBytes || kind == ftVarBytes || kind == ftBlob;
}

QString FieldValueText(const TDBField &field, int recNo)
{
    if (field.IsNullAt(recNo))
        return {};
    const QString text = field.AsStringAt(recNo);
    // The server's hex form "\x..." carries the bytes, NUL bytes included.
    if (IsByteValue(field) && text.startsWith(QStringLiteral("\\x")))
        return text.mid(2).toUpper();
    return text;
}

bool IsClipRecords(const QMimeData *data)
{
    if (!data)
        return false;
    if (const std::optional<TClipCopy> copy = copyOf(data, true); copy && copy->Kind == TCopyKind::Value)
        return false;
    return IsClipRecords(data->text());
}

QList<TClipRecord> ClipRecords(const QMimeData *data)
{
    if (std::optional<TClipCopy> copy = copyOf(data))
        return std::move(copy->Records);
    QList<TClipRecord> records;
    if (!data)
        return records;
    const QList<QStringList> texts = ParseClipRecords(data->text());
    records.reserve(texts.size());
    for (const QStringList &fields : texts) {
        TClipRecord record;
        record.reserve(fields.size());
        for (const QString &field : fields)
            record << TClipValue{TClipValue::TKind::Typed, field};
        records << std::move(record);
    }
    return records;
}

TClipValue ClipValue(const QMimeData *data)
{
    if (const std::optional<TClipCopy> copy = copyOf(data);
        copy && copy->Records.size() == 1 && copy->Records.front().size() == 1)
        return copy->Records.front().front();
    return {TClipValue::TKind::Typed, data ? data->text() : QString()};
}

TClipValues::TClipValues()
    : m_bytes(kHeaderSize, '\0')
{
}

void TClipValues::Reserve(qsizetype Chars, qsizetype Values)
{
    m_bytes.reserve(kHeaderSize + 2 * Chars + 5 * Values);
}

void TClipValues::Add(const TClipValue &Value)
{
    const bool null = Value.Kind == TClipValue::TKind::Null;
    const quint32 units = null ? 0 : quint32(Value.Text.size());
    const qsizetype at = m_bytes.size();
    // One step a value: a copy writes many.
    m_bytes.resize(at + 1 + (null ? 0 : qsizetype(sizeof units) + 2 * qsizetype(units)));
    char *to = m_bytes.data() + at;
    *to = char(Value.Kind);
    if (null)
        return;
    std::memcpy(to + 1, &units, sizeof units);
    std::memcpy(to + 1 + sizeof units, Value.Text.utf16(), 2 * size_t(units));
}

void TClipValues::EndRecord()
{
    append(m_bytes, kEndOfRecord);
    ++m_records;
}

void CopyClipValue(const TClipValue &value)
{
    TClipValues values;
    values.Add(value);
    values.EndRecord();
    putCopy(value.Text, TCopyKind::Value, std::move(values.m_bytes), values.m_records);
}

void CopyClipRecords(const QString &text, TClipValues values)
{
    putCopy(text, TCopyKind::Records, std::move(values.m_bytes), values.m_records);
}

TClipValue FieldClipValue(const TDBField &field, int recNo)
{
    using TKind = TClipValue::TKind;
    if (field.IsNullAt(recNo))
        return {TKind::Null, QString()};
    return {IsByteValue(field) ? TKind::Bytes : TKind::Text, FieldValueText(field, recNo)};
}

void SetClipValue(TDBField &field, const TClipValue &value)
{
    putClipValue(field, value, &field);
}

void CheckClipValue(const TDBField &field, const TClipValue &value)
{
    putClipValue(field, value, nullptr);
}
