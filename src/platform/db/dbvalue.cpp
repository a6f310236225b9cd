// Conversions between server text and Qt values.
#include "platform/db/dbvalue.h"

#include "platform/db/dberror.h"

#include <QRegularExpression>
#include <array>

namespace dbvalue {

namespace {

// "HH:MM:SS[.ffffff]" followed by an optional zone ("+09", "-03:30").
QTime parseClock(QStringView text, int *consumed)
{
    *consumed = 0;
    if (text.size() < 8 || text[2] != QLatin1Char(':') || text[5] != QLatin1Char(':'))
        return {};
    bool okH = false, okM = false, okS = false;
    const int h = text.mid(0, 2).toInt(&okH);
    const int m = text.mid(3, 2).toInt(&okM);
    const int s = text.mid(6, 2).toInt(&okS);
    if (!okH || !okM || !okS)
        return {};
    int i = 8;
    int ms = 0;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        int digits = 0;
        while (i < text.size() && text[i].isDigit()) {
            if (digits < 3)
                ms = ms * 10 + text[i].digitValue();
            ++digits;
            ++i;
        }
        for (; digits < 3; ++digits)
            ms *= 10;
    }
    *consumed = i;
    if (h == 24 && m == 0 && s == 0)
        return QTime(23, 59, 59, 999); // "24:00:00" is a valid PostgreSQL time
    return QTime(h, m, s, ms);
}

bool isZone(QStringView rest)
{
    static const QRegularExpression zone(QStringLiteral("^[+-]\\d{2}(:\\d{2}(:\\d{2})?)?$"));
    return rest.isEmpty() || zone.match(rest).hasMatch();
}

QString dateTimeFormat()
{
    return DisplayDateFormat() + QLatin1Char(' ') + DisplayTimeFormat();
}

[[noreturn]] void refuse(TFieldType kind, const QString &text)
{
    throw EDBError::client(dbmsg::invalidValue(text, FieldTypeName(kind)));
}

bool isIntegerKind(TFieldType kind)
{
    return kind == ftSmallint || kind == ftInteger || kind == ftLargeint || kind == ftWord
        || kind == ftLongWord || kind == ftAutoInc || kind == ftShortint || kind == ftByte;
}

bool isFloatKind(TFieldType kind)
{
    return kind == ftFloat || kind == ftSingle || kind == ftExtended;
}

struct BoolWord {
    const char *word;
    bool value;
};
constexpr std::array kBoolWords = {
    BoolWord{"true", true},  BoolWord{"t", true},   BoolWord{"yes", true},
    BoolWord{"y", true},     BoolWord{"on", true},  BoolWord{"1", true},
    BoolWord{"false", false}, BoolWord{"f", false}, BoolWord{"no", false},
    BoolWord{"n", false},    BoolWord{"off", false}, BoolWord{"0", false},
};

QString stringInput(TFieldType kind, const QString &text)
{
    if (kind == ftBoolean) {
        bool b = false;
        if (!ParseBoolean(text, &b))
            refuse(kind, text);
        return b ? QStringLiteral("true") : QStringLiteral("false");
    }
    const QString t = text.trimmed();
    if (isIntegerKind(kind)) {
        static const QRegularExpression integer(QStringLiteral("^[+-]?\\d+$"));
        if (!integer.match(t).hasMatch())
            refuse(kind, text);
        return t;
    }
    if (isFloatKind(kind)) {
        bool ok = false;
        t.toDouble(&ok);
        static const QRegularExpression special(QStringLiteral("^([+-]?inf(inity)?|nan)$"),
                                                QRegularExpression::CaseInsensitiveOption);
        if (!ok && !special.match(t).hasMatch())
            refuse(kind, text);
        return t;
    }
    if (kind == ftBCD || kind == ftFMTBcd) {
        static const QRegularExpression number(
            QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$|^NaN$"),
            QRegularExpression::CaseInsensitiveOption);
        if (!number.match(t).hasMatch())
            refuse(kind, text);
        return t;
    }
    // Dates and times typed in the display formats go to the server in ISO form;
    // anything else is left for the server to read.
    if (kind == ftDate) {
        const QDate d = QDate::fromString(t, DisplayDateFormat());
        return d.isValid() ? d.toString(Qt::ISODate) : text;
    }
    if (kind == ftTime) {
        const QTime tm = QTime::fromString(t, DisplayTimeFormat());
        return tm.isValid() ? tm.toString(QStringLiteral("HH:mm:ss.zzz")) : text;
    }
    if (kind == ftDateTime || kind == ftTimeStamp || kind == ftTimeStampOffset) {
        QDateTime dt = QDateTime::fromString(t, dateTimeFormat());
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(t, DisplayDateFormat());
            if (d.isValid())
                dt = d.startOfDay();
        }
        return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : text;
    }
    return text;
}

} // namespace

bool ParseBoolean(const QString &text, bool *value)
{
    const QString t = text.trimmed().toLower();
    for (const BoolWord &w : kBoolWords) {
        if (t == QLatin1String(w.word)) {
            *value = w.value;
            return true;
        }
    }
    return false;
}

QDate ParseDate(const QString &text)
{
    if (text.size() != 10)
        return {}; // BC dates, infinity, other date styles
    return QDate::fromString(text, Qt::ISODate);
}

QTime ParseTime(const QString &text)
{
    int consumed = 0;
    const QTime t = parseClock(text, &consumed);
    if (!t.isValid() || !isZone(QStringView(text).mid(consumed)))
        return {};
    return t;
}

QDateTime ParseDateTime(const QString &text)
{
    if (text.size() < 19 || text[10] != QLatin1Char(' '))
        return {};
    const QDate d = ParseDate(text.left(10));
    int consumed = 0;
    const QTime t = parseClock(QStringView(text).mid(11), &consumed);
    if (!d.isValid() || !t.isValid() || !isZone(QStringView(text).mid(11 + consumed)))
        return {};
    return QDateTime(d, t);
}

QString DisplayText(TFieldType kind, const QString &text)
{
    switch (kind) {
    case ftBoolean:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftTimeStampOffset:
        break;
    case ftBlob:
        return QStringLiteral("(BLOB)");
    default:
        return text;
    }
    if (kind == ftBoolean)
        return AsString(kind, text);
    if (kind == ftDate) {
        const QDate d = ParseDate(text);
        return d.isValid() ? d.toString(DisplayDateFormat()) : text;
    }
    if (kind == ftTime) {
        const QTime t = ParseTime(text);
        return t.isValid() ? t.toString(DisplayTimeFormat()) : text;
    }
    const QDateTime dt = ParseDateTime(text);
    return dt.isValid() ? dt.toString(dateTimeFormat()) : text;
}

QString AsString(TFieldType kind, const QString &text)
{
    if (kind == ftBoolean) {
        if (text == QLatin1String("t"))
            return QStringLiteral("True");
        if (text == QLatin1String("f"))
            return QStringLiteral("False");
    }
    return text;
}

QVariant ToVariant(TFieldType kind, const QString &text)
{
    bool ok = false;
    switch (kind) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftShortint:
    case ftByte:
    case ftAutoInc: {
        const int v = text.toInt(&ok);
        return ok ? QVariant(v) : QVariant(text);
    }
    case ftLargeint:
    case ftLongWord: {
        const qlonglong v = text.toLongLong(&ok);
        return ok ? QVariant(v) : QVariant(text);
    }
    case ftFloat:
    case ftSingle:
    case ftExtended: {
        const double v = text.toDouble(&ok);
        return ok ? QVariant(v) : QVariant(text);
    }
    case ftBoolean:
        return QVariant(text == QLatin1String("t"));
    case ftDate: {
        const QDate d = ParseDate(text);
        return d.isValid() ? QVariant(d) : QVariant(text);
    }
    case ftTime: {
        const QTime t = ParseTime(text);
        return t.isValid() ? QVariant(t) : QVariant(text);
    }
    case ftDateTime:
    case ftTimeStamp:
    case ftTimeStampOffset: {
        const QDateTime dt = ParseDateTime(text);
        return dt.isValid() ? QVariant(dt) : QVariant(text);
    }
    case ftBlob:
        return QVariant(ParseBytea(text.toLatin1()));
    default:
        return QVariant(text); // numeric stays exact as text
    }
}

QByteArray ParseBytea(const QByteArray &text)
{
    if (text.startsWith("\\x"))
        return QByteArray::fromHex(text.mid(2));
    // The escape form: \\ for a backslash, \ooo for other bytes.
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 >= text.size()) {
            out.append(c);
        } else if (text[i + 1] == '\\') {
            out.append('\\');
            ++i;
        } else if (i + 3 < text.size()) {
            out.append(char(text.mid(i + 1, 3).toInt(nullptr, 8)));
            i += 3;
        }
    }
    return out;
}

QString InputText(TFieldType kind, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        if (kind == ftBoolean)
            return value.toLongLong() ? QStringLiteral("true") : QStringLiteral("false");
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (kind == ftTimeStampOffset)
            return dt.toString(Qt::ISODateWithMs);
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
    case QMetaType::QByteArray:
        if (IsBlobKind(kind))
            return QStringLiteral("\\x") + QString::fromLatin1(value.toByteArray().toHex());
        return QString::fromUtf8(value.toByteArray());
    default:
        return stringInput(kind, value.toString());
    }
}

} // namespace dbvalue
