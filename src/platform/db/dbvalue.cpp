// Conversions between server text and Qt values.
#include "platform/db/dbvalue.h"

#include "platform/db/dbdatefmt.h"
#include "platform/db/dberror.h"
#include "platform/textcodec.h"

#include <QRegularExpression>
#include <array>

namespace dbvalue {

namespace {

QString dateTimeFormat()
{
    return DisplayDateFormat() + QLatin1Char(' ') + DisplayTimeFormat();
}

// Marked noreturn because it ends by throwing, which lets the checks in stringInput call it
// without a return of their own. The message carries the text as the user typed it, before
// trimming, and the kind's name as written in code.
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
// ParseBoolean lowercases its input before comparing, so a word added here must be in lower case
// or it can never match.
constexpr std::array kBoolWords = {
    BoolWord{"true", true},  BoolWord{"t", true},   BoolWord{"yes", true},
    BoolWord{"y", true},     BoolWord{"on", true},  BoolWord{"1", true},
    BoolWord{"false", false}, BoolWord{"f", false}, BoolWord{"no", false},
    BoolWord{"n", false},    BoolWord{"off", false}, BoolWord{"0", false},
};

// Turns typed text into what is sent to the server. Boolean, integer, float and BCD kinds are
// checked for form and refused with an exception; date and time kinds are rewritten when they
// match a display format and otherwise pass through. The remaining kinds return the text
// untouched, with its outer spaces, since those belong to a string value.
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
        // Only the form is checked, not the range: "99999" passes for ftSmallint and "12.5" is
        // refused.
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
        // BCD kinds are matched as text and never tried as a double, which could not hold all
        // their digits. "12.", ".5", "1e3" and "nan" pass; a lone "." and an empty text are
        // refused.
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
        // With the pattern yyyy/MM/dd, "2024/01/02" is sent as "2024-01-02". Text that does not
        // fit the pattern goes out as typed, so words such as "infinity" still reach the server.
        const QDate d = QDate::fromString(t, DisplayDateFormat());
        return d.isValid() ? d.toString(Qt::ISODate) : text;
    }
    if (kind == ftTime) {
        const QTime tm = QTime::fromString(t, DisplayTimeFormat());
        return tm.isValid() ? tm.toString(QStringLiteral("HH:mm:ss.zzz")) : text;
    }
    if (kind == ftDateTime || kind == ftTimeStamp || kind == ftTimeStampOffset) {
        QDateTime dt = QDateTime::fromString(t, dateTimeFormat());
        // A date typed without a time is accepted as the start of that day: "2024/01/02" becomes
        // "2024-01-02 00:00:00.000".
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

// Ignores case and outer spaces. When no word matches, including for empty text, it returns false
// and leaves *value unchanged, so callers must test the result before using the value.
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

namespace {

// The server's text as our own QString or as the cell's bytes: every character the
// readers below accept is ASCII, which every client encoding writes as the same byte.
inline char16_t charAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}

inline char16_t charAt(QByteArrayView text, qsizetype i)
{
    // The cast stops a byte above 127 from being sign-extended where char is signed: 0xE9 stays
    // 0x00E9 instead of becoming 0xFFE9.
    return uchar(text[i]);
}

// The value of the ASCII digits text[from, from + count), or -1.
template <typename Text>
int digitsAt(Text text, qsizetype from, int count)
{
    // There is no bounds check here: the caller must already know that from + count lies within
    // the text. The -1 for a non-digit lets callers store the result first and reject it later in
    // their range checks.
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = charAt(text, i);
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The server's ISO form of a date, a time and a time stamp ("2024-01-02",
// "13:04:05.123456+09", "2024-01-02 13:04:05"), read without building Qt values. False
// for anything else (BC, infinity, other date styles), which the general path handles.
template <typename Text>
bool readDate(Text text, TDateTimeParts &parts)
{
    if (text.size() != 10 || charAt(text, 4) != '-' || charAt(text, 7) != '-')
        return false;
    parts.Year = digitsAt(text, 0, 4);
    parts.Month = digitsAt(text, 5, 2);
    parts.Day = digitsAt(text, 8, 2);
    // The test on the year is needed besides isValid: digitsAt gives -1 for a bad year, and QDate
    // takes negative years as BC dates. A bad month or day is also -1, which isValid rejects.
    return parts.Year > 0 && QDate::isValid(parts.Year, parts.Month, parts.Day);
}

// Nothing, or a zone: +hh, +hh:mm or +hh:mm:ss.
template <typename Text>
bool isZoneText(Text zone)
{
    if (zone.isEmpty())
        return true;
    if ((zone.size() != 3 && zone.size() != 6 && zone.size() != 9)
        || (charAt(zone, 0) != '+' && charAt(zone, 0) != '-') || digitsAt(zone, 1, 2) < 0)
        return false;
    // Each further group is a colon and two digits. For "+05:30" the loop runs once, with the
    // colon at 3 and the digits from 4.
    for (qsizetype at = 3; at < zone.size(); at += 3)
        if (charAt(zone, at) != ':' || digitsAt(zone, at + 1, 2) < 0)
            return false;
    return true;
}

// Reads HH:mm:ss, an optional fraction and an optional zone. The zone is only checked for its form
// and then dropped, so the parts hold the clock time as the server wrote it, with no shift.
template <typename Text>
bool readClock(Text text, TDateTimeParts &parts)
{
    if (text.size() < 8 || charAt(text, 2) != ':' || charAt(text, 5) != ':')
        return false;
    parts.Hour = digitsAt(text, 0, 2);
    parts.Minute = digitsAt(text, 3, 2);
    parts.Second = digitsAt(text, 6, 2);
    parts.Msec = 0;
    qsizetype i = 8;
    if (i < text.size() && charAt(text, i) == '.') {
        int digits = 0;
        for (++i; i < text.size(); ++i, ++digits) {
            const char16_t c = charAt(text, i);
            if (c < '0' || c > '9')
                break;
            // Digits past the third are skipped but still counted, so the fraction is cut and not
            // rounded: ".123456" gives 123.
            if (digits < 3)
                parts.Msec = parts.Msec * 10 + (c - '0');
        }
        // Pads a short fraction to milliseconds: ".5" leaves the loop above as 5 after one digit
        // and becomes 500.
        for (; digits < 3; ++digits)
            parts.Msec *= 10;
    }
    if (!isZoneText(text.sliced(i)))
        return false;
    // "24:00:00" is a valid time: it is read as hour 24, which no clock shows.
    if (parts.Hour == 24 && parts.Minute == 0 && parts.Second == 0 && parts.Msec == 0)
        return true;
    // The lower bounds catch the -1 that digitsAt returns for characters that are not digits.
    return parts.Hour >= 0 && parts.Hour < 24 && parts.Minute >= 0 && parts.Minute < 60 && parts.Second >= 0
        && parts.Second < 60;
}

// Fills only the parts the kind has: a date leaves the clock fields alone and a time leaves the
// date fields alone. On false the parts may be half written and must not be used.
template <typename Text>
bool readServerText(TFieldType kind, Text text, TDateTimeParts &parts)
{
    if (kind == ftDate)
        return readDate(text, parts);
    if (kind == ftTime)
        return readClock(text, parts);
    // Every kind other than ftDate and ftTime is read as a time stamp, so callers must pass date
    // and time kinds only. The 19 is ten characters of date, the space and eight of clock;
    // checking it first keeps the slices within the text.
    return text.size() >= 19 && charAt(text, 10) == ' ' && readDate(text.first(10), parts)
        && readClock(text.sliced(11), parts);
}

// Must name the same kinds as the first cases of DisplayText; another kind let through would be
// read by readServerText as a time stamp.
bool isShownByFormat(TFieldType kind)
{
    return kind == ftDate || kind == ftTime || kind == ftDateTime || kind == ftTimeStamp
        || kind == ftTimeStampOffset;
}

// The end of the day, hour 24, in a display format would read as another time (23:59:59
// or the midnight the day began with): it is shown as the server wrote it.
bool isEndOfDay(const TDateTimeParts &parts)
{
    return parts.Hour == 24;
}

// The clock time of the parts; the end of the day, which QTime cannot hold, as its last
// millisecond.
QTime clockTime(const TDateTimeParts &parts)
{
    if (isEndOfDay(parts))
        return QTime(23, 59, 59, 999);
    return QTime(parts.Hour, parts.Minute, parts.Second, parts.Msec);
}

// The display formats compiled for this thread, renewed when the options change them.
const TDisplayFormat &displayFormat(TFieldType kind)
{
    struct Compiled {
        // Starts at -1 so that the first call on a thread compiles the formats, provided the real
        // generation is never -1.
        int generation = -1;
        TDisplayFormat date, time, dateTime;
    };
    // Each thread keeps its own copy, so no lock is needed around it. The returned reference
    // points into this copy, and a later call on the same thread may replace its contents after
    // the options change.
    thread_local Compiled compiled;
    const int generation = DisplayFormatsGeneration();
    if (compiled.generation != generation) {
        compiled.date = TDisplayFormat(DisplayDateFormat(), TDisplayFormat::Parts::Date);
        compiled.time = TDisplayFormat(DisplayTimeFormat(), TDisplayFormat::Parts::Time);
        compiled.dateTime = TDisplayFormat(dateTimeFormat(), TDisplayFormat::Parts::DateTime);
        compiled.generation = generation;
    }
    return kind == ftDate ? compiled.date : kind == ftTime ? compiled.time : compiled.dateTime;
}

} // namespace

QString DisplayText(TFieldType kind, const QString &text)
{
    switch (kind) {
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftTimeStampOffset:
        break;
    case ftBoolean:
        return AsString(kind, text);
    case ftBlob:
        return QStringLiteral("(BLOB)");
    default:
        return text;
    }
    TDateTimeParts parts;
    // A value the display formats cannot express (BC, infinity, the end of the day) stays
    // as sent.
    return readServerText(kind, QStringView(text), parts) && !isEndOfDay(parts) ? displayFormat(kind).Format(parts)
                                                                                : text;
}

std::optional<QString> DisplayTextOfCell(TFieldType kind, QByteArrayView cell)
{
    // Nothing is returned for the end of the day as well, so that the caller falls back on
    // DisplayText, which shows such a value as sent.
    TDateTimeParts parts;
    if (!isShownByFormat(kind) || !readServerText(kind, cell, parts) || isEndOfDay(parts))
        return std::nullopt;
    return displayFormat(kind).Format(parts);
}

QDate ParseDate(const QString &text)
{
    TDateTimeParts parts;
    return readServerText(ftDate, QStringView(text), parts) ? QDate(parts.Year, parts.Month, parts.Day) : QDate();
}

QTime ParseTime(const QString &text)
{
    TDateTimeParts parts;
    return readServerText(ftTime, QStringView(text), parts) ? clockTime(parts) : QTime();
}

QDateTime ParseDateTime(const QString &text)
{
    TDateTimeParts parts;
    if (!readServerText(ftDateTime, QStringView(text), parts))
        return {};
    // Any zone in the text has been dropped by readClock, so the result carries the server's clock
    // digits as local time. "2024-01-02 24:00:00" becomes 23:59:59.999 on the same date.
    return QDateTime(QDate(parts.Year, parts.Month, parts.Day), clockTime(parts));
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

// Text that does not convert, such as a date of "infinity", comes back as a string variant instead
// of an invalid one, so callers must check the type they receive.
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
        // ftLongWord needs the wider type, since unsigned 32-bit values above 2147483647 do not
        // fit an int.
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
    // The hex form is two digits per byte: "\x4142" gives the bytes "AB".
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
            // The three digits are octal: \101 is 65, the byte "A". The index then skips them, and
            // the loop's own step passes the backslash.
            out.append(char(text.mid(i + 1, 3).toInt(nullptr, 8)));
            i += 3;
        }
    }
    return out;
}

// The type of the value chooses the path first, and the kind only refines it. Typed Qt values are
// written directly; strings and types not listed go through stringInput, which is where the
// exception for a refused value arises.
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
        // Seventeen significant digits are enough for a double to read back as the same value, at
        // the price of longer text: 0.1 is sent as 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // The ISO form can carry a zone suffix, which matters only to the kind with an offset; the
        // plain pattern below writes the clock digits alone.
        if (kind == ftTimeStampOffset)
            return dt.toString(Qt::ISODateWithMs);
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
    case QMetaType::QByteArray:
        // The reverse of ParseBytea's hex form: the bytes "AB" are sent as "\x4142".
        if (IsBlobKind(kind))
            return QStringLiteral("\\x") + QString::fromLatin1(value.toByteArray().toHex());
        return Utf8ToText(value.toByteArray());
    default:
        // An unset variant arrives here as an empty string, which the boolean, integer, float and
        // BCD kinds refuse.
        return stringInput(kind, value.toString());
    }
}

} // namespace dbvalue
