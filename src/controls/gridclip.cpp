// Quoting and splitting of the grids' tab-separated clipboard text.
#include "controls/gridclip.h"

#include "platform/db/dbfield.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>

#include <algorithm>

namespace {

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

bool IsClipRecords(const QMimeData *data)
{
    return data && !data->hasFormat(QString::fromLatin1(ClipValueFormat)) && IsClipRecords(data->text());
}

void CopyClipValue(const QString &value)
{
    auto *data = new QMimeData;
    data->setText(value);
    data->setData(QString::fromLatin1(ClipValueFormat), QByteArray());
    QGuiApplication::clipboard()->setMimeData(data);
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

void SetFieldValueText(TDBField &field, const QString &text)
{
    // Read as typed, the digits would be stored as characters, not as the bytes.
    static const QRegularExpression hex(QStringLiteral("^(?:[0-9A-Fa-f]{2})+$"));
    if (IsByteValue(field) && hex.match(text).hasMatch()) {
        field.SetAsBytes(QByteArray::fromHex(text.toLatin1()));
        return;
    }
    field.SetText(text);
}
