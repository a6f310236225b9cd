// Names, literals, type texts, text routines and connection captions of the core library.
#include "core/ktsub.h"

#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"
#include "platform/textcodec.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>


namespace {

// Stands for a blank while a qualified name is split, so that a name with a blank
// always comes out quoted.
constexpr QChar BlankPlaceholder(0xF8F3);

template<typename Pred>
QString trimmed(const QString &text, Pred trims)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && trims(text[from]))
        ++from;
    while (to > from && trims(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

QString quoted(const QString &name)
{
    QString result = name;
    result.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + result + QLatin1Char('"');
}

// A complete quoted identifier: enclosed in double quotes, every inner one doubled.
bool isQuotedIdent(const QString &name)
{
    if (name.size() < 2 || !name.startsWith(QLatin1Char('"')) || !name.endsWith(QLatin1Char('"')))
        return false;
    for (qsizetype i = 1; i < name.size() - 1; ++i) {
        if (name[i] != QLatin1Char('"'))
            continue;
        if (i + 1 >= name.size() - 1 || name[i + 1] != QLatin1Char('"'))
            return false;
        ++i;
    }
    return true;
}

// Splits a delimited list: items end at the delimiter or at a control character or
// blank; an item that begins with a double quote runs to its closing quote, loses the
// quotes and has its doubled quotes made single; a delimiter at the very end adds an
// empty item.
QStringList splitDelimited(const QString &text, QChar delimiter)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype p = 0;
    auto skipBlanks = [&] {
        while (p < n && text[p].unicode() >= 1 && text[p].unicode() <= 0x20)
            ++p;
    };
    skipBlanks();
    while (p < n) {
        QString item;
        if (text[p] == QLatin1Char('"')) {
            ++p;
            while (p < n) {
                if (text[p] == QLatin1Char('"')) {
                    if (p + 1 < n && text[p + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const qsizetype from = p;
            while (p < n && text[p].unicode() > 0x20 && text[p] != delimiter)
                ++p;
            item = text.mid(from, p - from);
        }
        items << item;
        skipBlanks();
        if (p < n && text[p] == delimiter) {
            if (p + 1 == n)
                items << QString();
            ++p;
            skipBlanks();
        }
    }
    return items;
}

QString withoutArraySuffix(const QString &typeName, bool &isArray)
{
    isArray = typeName.endsWith(QLatin1String("[]"));
    return isArray ? typeName.chopped(2) : typeName;
}

bool inGroup(const QString &typeName, std::initializer_list<const char *> group)
{
    for (const char *name : group)
        if (typeName == QLatin1String(name))
            return true;
    return false;
}

bool isTimeType(const QString &typeName)
{
    return inGroup(typeName, {"time with time zone", "time with time zone[]",
                              "time without time zone", "time without time zone[]",
                              "timestamp with time zone", "timestamp with time zone[]",
                              "timestamp without time zone", "timestamp without time zone[]"});
}

bool isIntervalType(const QString &typeName)
{
    return inGroup(typeName, {"interval", "interval[]"});
}

bool isNumericType(const QString &typeName)
{
    return inGroup(typeName, {"numeric", "numeric[]"});
}

bool isBitType(const QString &typeName)
{
    return inGroup(typeName, {"bit", "bit[]", "bit varying", "bit varying[]"});
}

bool isCharacterType(const QString &typeName)
{
    return inGroup(typeName, {"character", "char", "character varying", "varchar", "character[]",
                              "char[]", "character varying[]", "varchar[]"});
}

bool isSizedType(const QString &typeName)
{
    return inGroup(typeName,
                   {"character", "char", "character varying", "varchar", "bit", "bit varying",
                    "numeric", "character[]", "char[]", "character varying[]", "varchar[]",
                    "bit[]", "bit varying[]", "numeric[]", "interval", "interval[]",
                    "interval SECOND", "interval SECOND[]", "interval DAY TO SECOND",
                    "interval DAY TO SECOND[]", "interval HOUR TO SECOND",
                    "interval HOUR TO SECOND[]", "interval MINUTE TO SECOND",
                    "interval MINUTE TO SECOND[]"});
}

// The interval field combinations as the server keeps them in the high 16 bits of the
// type modifier; the low 16 bits hold the fractional-second precision.
struct IntervalFields {
    int mask;
    const char *words;
    bool hasSeconds;
};

constexpr int IntervalAllFields = 0x7FFF;
constexpr int IntervalNoPrecision = 0xFFFF;

constexpr IntervalFields IntervalTable[] = {
    {0x0002, "MONTH", false},
    {0x0004, "YEAR", false},
    {0x0006, "YEAR TO MONTH", false},
    {0x0008, "DAY", false},
    {0x0400, "HOUR", false},
    {0x0408, "DAY TO HOUR", false},
    {0x0800, "MINUTE", false},
    {0x0C00, "HOUR TO MINUTE", false},
    {0x0C08, "DAY TO MINUTE", false},
    {0x1000, "SECOND", true},
    {0x1800, "MINUTE TO SECOND", true},
    {0x1C00, "HOUR TO SECOND", true},
    {0x1C08, "DAY TO SECOND", true},
};

const IntervalFields *intervalFields(int typMod)
{
    const int mask = (typMod >> 16) & 0xFFFF;
    for (const IntervalFields &fields : IntervalTable)
        if (fields.mask == mask)
            return &fields;
    return nullptr;
}

int intervalPrecision(int typMod)
{
    return typMod & 0xFFFF;
}

bool intervalAllFields(int typMod)
{
    return ((typMod >> 16) & 0xFFFF) == IntervalAllFields;
}

QString intervalQualifier(int typMod, bool withPrecision)
{
    const int precision = intervalPrecision(typMod);
    const bool hasPrecision = withPrecision && precision != IntervalNoPrecision;
    const QString precisionText = QStringLiteral(" (%1)").arg(precision);
    if (const IntervalFields *fields = intervalFields(typMod)) {
        QString text = QLatin1Char(' ') + QLatin1String(fields->words);
        if (fields->hasSeconds && hasPrecision)
            text += precisionText;
        return text;
    }
    if (intervalAllFields(typMod) && hasPrecision)
        return precisionText;
    return {};
}

// The server packs a numeric modifier as ((precision << 16) | (scale & 0x7FF)) + 4; the
// scale is an 11-bit signed value, negative since PostgreSQL 15 (numeric(5,-2)).
int numericPrecision(int typMod)
{
    return ((typMod - 4) >> 16) & 0xFFFF;
}

int numericScale(int typMod)
{
    return (((typMod - 4) & 0x7FF) ^ 0x400) - 0x400;
}

// The system ANSI code page of the program's users is CP932 (Shift-JIS).
bool isCp932LeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool useLowerName()
{
    return Option.UseLowerName;
}

} // namespace

QString QuoteIdent(const QString &name)
{
    return QuoteIdent(name, useLowerName());
}

QString QuoteIdent(const QString &name, bool quoteAll)
{
    const QString trimmedName = TrimText(name);
    bool quote = false;
    if (!trimmedName.startsWith(QLatin1Char('"'))) {
        quote = trimmedName != name.toLower() || name.contains(QLatin1Char('-')) || quoteAll;
    } else if (isQuotedIdent(name)) {
        // Already written as an identifier: quoting it again would name something else.
        return name;
    }
    if (!quote) {
        static const QString special = QStringLiteral("()（） @=") + BlankPlaceholder;
        for (QChar c : special)
            if (name.contains(c)) {
                quote = true;
                break;
            }
    }
    return quote ? quoted(name) : name;
}

QString QuoteLiteral(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + result + QLatin1Char('\'');
}

QString StripQuotes(const QString &name)
{
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        return name.mid(1, name.size() - 2);
    return name;
}

QString UnquoteIdent(const QString &name)
{
    if (!name.startsWith(QLatin1Char('"')))
        return name;
    QString result;
    for (qsizetype i = 1; i < name.size(); ++i) {
        if (name[i] == QLatin1Char('"')) {
            if (i + 1 < name.size() && name[i + 1] == QLatin1Char('"')) {
                result += QLatin1Char('"');
                ++i;
                continue;
            }
            break;
        }
        result += name[i];
    }
    return result;
}

QString QuoteQualifiedName(const QString &text, bool isList, const QString &delimiter)
{
    QString work = text;
    work.replace(QLatin1Char(' '), BlankPlaceholder);
    QString result;
    if (isList) {
        QStringList items = splitDelimited(work, QLatin1Char(','));
        for (QString &item : items)
            item = QuoteIdent(item);
        result = items.join(QLatin1Char(','));
    } else if (delimiter.isEmpty() || !work.contains(delimiter)) {
        result = work;
    } else {
        QStringList parts = splitDelimited(work, delimiter[0]);
        for (QString &part : parts)
            part = QuoteIdent(part);
        result = parts.join(delimiter);
    }
    result.replace(BlankPlaceholder, QLatin1Char(' '));
    return result;
}

QString FoldName(const QString &name)
{
    return useLowerName() ? name : name.toLower();
}

void SplitAclItem(const QString &aclItem, const QString &grantor, QString &grantee,
                  QString &privileges)
{
    const qsizetype cut = grantor.size() + (aclItem.endsWith(QLatin1Char('"')) ? 3 : 1);
    const QString rest = aclItem.left(qMax<qsizetype>(0, aclItem.size() - cut));
    const qsizetype equal = rest.lastIndexOf(QLatin1Char('='));
    grantee = UnquoteIdent(equal < 0 ? QString() : rest.left(equal));
    if (grantee.isEmpty())
        grantee = QStringLiteral("public");
    privileges = rest.mid(equal + 1);
}

QString FormatTypeName(const QString &typeName, int typMod)
{
    bool isArray = false;
    QString name = withoutArraySuffix(typeName, isArray);
    const QString suffix = isArray ? QStringLiteral("[]") : QString();
    if (typMod == -1) {
        name.remove(QLatin1Char('"'));
        return QuoteQualifiedName(name, false, QStringLiteral(".")) + suffix;
    }
    if (isTimeType(name)) {
        const qsizetype blank = name.indexOf(QLatin1Char(' '));
        return name.left(blank) + QStringLiteral("(%1)").arg(typMod) + name.mid(blank) + suffix;
    }
    if (name.contains(QLatin1String("interval")))
        return name + intervalQualifier(typMod, true) + suffix;
    if (name.contains(QLatin1String("numeric")))
        return name + QStringLiteral("(%1,%2)").arg(numericPrecision(typMod)).arg(numericScale(typMod))
            + suffix;
    if (name.contains(QLatin1String("bit")))
        return name + QStringLiteral("(%1)").arg(typMod) + suffix;
    return name + QStringLiteral("(%1)").arg(typMod - 4) + suffix;
}

QString FormatIntervalType(const QString &typeName, int typMod)
{
    bool isArray = false;
    const QString name = withoutArraySuffix(typeName, isArray);
    return name + intervalQualifier(typMod, false) + (isArray ? QStringLiteral("[]") : QString());
}

QString GetTypeModifierText(const QString &typeName, int typMod)
{
    if (typMod == -1)
        return {};
    if (isIntervalType(typeName)) {
        const IntervalFields *fields = intervalFields(typMod);
        const int precision = intervalPrecision(typMod);
        const bool seconds = (fields && fields->hasSeconds) || intervalAllFields(typMod);
        return seconds && precision >= 0 && precision <= 6 ? QString::number(precision) : QString();
    }
    if (isNumericType(typeName)) {
        const int precision = numericPrecision(typMod);
        const int scale = numericScale(typMod);
        if (precision <= 0)
            return {};
        return scale != 0 ? QStringLiteral("%1,%2").arg(precision).arg(scale)
                          : QString::number(precision);
    }
    if (isBitType(typeName) || isTimeType(typeName))
        return QString::number(typMod);
    return QString::number(typMod - 4);
}

QString GetColumnSizeText(const QString &typeName, const QVariant &length,
                          const QVariant &precision, const QVariant &scale)
{
    auto text = [](const QVariant &field) { return field.isNull() ? QString() : field.toString(); };
    if (isCharacterType(typeName))
        return text(length);
    if (isNumericType(typeName)) {
        if (precision.isNull())
            return {};
        if (scale.isNull())
            return text(precision);
        return text(precision) + QLatin1Char(',') + text(scale);
    }
    if (isSizedType(typeName))
        return text(precision);
    return {};
}

int GetDisplayWidth(const QString &text)
{
    int width = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        width += (u >= 0x20 && u <= 0x7E) || (u >= 0xFF61 && u <= 0xFF9F) ? 1 : 2;
    }
    return width;
}

bool IsDBCSChar(const QString &text, int index)
{
    if (index < 1 || index > text.size())
        return false;
    // A character the code page cannot hold comes back as the one byte "?".
    const QByteArray bytes = EncodeText(QString(text[index - 1]), TTextEncoding::Ansi);
    return !bytes.isEmpty() && isCp932LeadByte(static_cast<unsigned char>(bytes[0]));
}

int PosFrom(const QString &subStr, const QString &text, int index)
{
    if (subStr.isEmpty())
        return 0;
    if (index <= 0)
        return int(text.indexOf(subStr)) + 1;
    int start = index + 1;
    if (index <= text.size() && text[index - 1].isHighSurrogate())
        ++start;
    if (start > text.size())
        return 0;
    return int(text.indexOf(subStr, start - 1)) + 1;
}

int AnsiPosFrom(const QByteArray &subStr, const QByteArray &text, int start)
{
    if (subStr.isEmpty() || start > text.size())
        return 0;
    return int(text.indexOf(subStr, qMax(start, 1) - 1)) + 1;
}

QString CopyRange(const QString &text, int fromPos, int toPos)
{
    const int from = qMax(fromPos, 1);
    if (toPos < from)
        return {};
    return text.mid(from - 1, toPos - from + 1);
}

QString TrimBlanks(const QString &text)
{
    return trimmed(text, [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
            || c == QLatin1Char('\n');
    });
}

QString TrimText(const QString &text)
{
    return trimmed(text, [](QChar c) { return c.unicode() <= 0x20; });
}

bool IsTextInList(const QString &text, const QStringList &values)
{
    return values.contains(text, Qt::CaseSensitive);
}

int StringsIndexOf(const QStringList &strings, const QString &text)
{
    return int(strings.indexOf(text));
}

int ComboIndexOf(const QComboBox *combo, const QString &text)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i) == text)
            return i;
    return -1;
}

void SelectComboText(QComboBox *combo, const QString &text)
{
    combo->setCurrentIndex(ComboIndexOf(combo, text));
}

void ExitActiveControl()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(focus))
        emit spin->editingFinished();
    else if (auto *combo = qobject_cast<QComboBox *>(focus); combo && combo->lineEdit())
        emit combo->lineEdit()->editingFinished();
    else if (auto *edit = qobject_cast<QLineEdit *>(focus))
        emit edit->editingFinished();
}

QString TextToHex(const QString &text, int maxBytes)
{
    QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian)
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    if (maxBytes >= 0)
        bytes.resize(maxBytes, '\0');
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString FilterNumericText(const QString &text, bool allowMinus)
{
    QString result;
    bool pointKept = false;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            result.prepend(c);
        } else if (c == QLatin1Char('.') && !pointKept) {
            result.prepend(c);
            pointKept = true;
        }
    }
    if (allowMinus && text.contains(QLatin1Char('-')))
        result.prepend(QLatin1Char('-'));
    return result;
}

QString FormatText(const QString &format, const QVariantList &args)
{
    QString result;
    qsizetype next = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (format[i] != QLatin1Char('%')) {
            result += format[i];
            continue;
        }
        const qsizetype specStart = i;
        if (i + 1 < n && format[i + 1] == QLatin1Char('%')) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        auto readNumber = [&](int &value) {
            bool any = false;
            value = 0;
            if (i + 1 < n && format[i + 1] == QLatin1Char('*')) {
                ++i;
                value = next < args.size() ? args[next++].toInt() : 0;
                return true;
            }
            while (i + 1 < n && format[i + 1].isDigit()) {
                value = value * 10 + format[++i].digitValue();
                any = true;
            }
            return any;
        };
        int number = 0;
        bool hasNumber = readNumber(number);
        if (hasNumber && i + 1 < n && format[i + 1] == QLatin1Char(':')) {
            next = number;
            ++i;
            hasNumber = false;
        }
        bool left = false;
        if (i + 1 < n && format[i + 1] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        int width = 0;
        if (!hasNumber)
            hasNumber = readNumber(number);
        if (hasNumber)
            width = number;
        int precision = -1;
        if (i + 1 < n && format[i + 1] == QLatin1Char('.')) {
            ++i;
            readNumber(precision);
        }
        if (i + 1 >= n || next >= args.size()) {
            // An incomplete specifier or a missing argument stays as written.
            result += format.mid(specStart, i + 1 - specStart);
            continue;
        }
        const QChar type = format[++i].toLower();
        const QVariant &arg = args[next++];
        QString text;
        switch (type.unicode()) {
        case 'd':
        case 'u':
            text = QString::number(arg.toLongLong());
            if (precision > 0) {
                const bool negative = text.startsWith(QLatin1Char('-'));
                QString digits = negative ? text.mid(1) : text;
                digits = digits.rightJustified(precision, QLatin1Char('0'));
                text = negative ? QLatin1Char('-') + digits : digits;
            }
            break;
        case 'x':
            text = QString::number(arg.toLongLong(), 16).toUpper();
            if (precision > 0)
                text = text.rightJustified(precision, QLatin1Char('0'));
            break;
        case 'f':
            text = QString::number(arg.toDouble(), 'f', precision < 0 ? 2 : precision);
            break;
        case 'e':
            text = QString::number(arg.toDouble(), 'E', precision < 0 ? 15 : precision - 1);
            break;
        case 'g':
            text = QString::number(arg.toDouble(), 'g', precision < 0 ? 15 : precision);
            break;
        case 'n':
            text = QLocale::system().toString(arg.toDouble(), 'f', precision < 0 ? 2 : precision);
            break;
        case 's':
            text = arg.toString();
            if (precision >= 0)
                text.truncate(precision);
            break;
        default:
            text = format.mid(specStart, i + 1 - specStart);
            --next;
        }
        result += left ? text.leftJustified(width) : text.rightJustified(width);
    }
    return result;
}

int VarToIntDef(const QVariant &value, int defaultValue)
{
    if (value.isNull())
        return defaultValue;
    // Through double, so that texts, floats and 64-bit integers all get the range test.
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()))
        return defaultValue;
    return int(std::nearbyint(number));
}

double VarToFloatDef(const QVariant &value, double defaultValue)
{
    if (value.isNull())
        return defaultValue;
    bool ok = false;
    const double result = value.toDouble(&ok);
    return ok ? result : defaultValue;
}

QDateTime VarToDateTimeDef(const QVariant &value, const QDateTime &defaultValue)
{
    if (value.isNull())
        return defaultValue;
    QDateTime result;
    if (value.canConvert<QDateTime>())
        result = value.toDateTime();
    if (!result.isValid() && value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        result = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!result.isValid())
            result = QLocale::system().toDateTime(text, QLocale::ShortFormat);
    }
    return result.isValid() ? result : defaultValue;
}

QVariant VarIIf(bool condition, const QVariant &a, const QVariant &b)
{
    return condition ? a : b;
}

TRecParam MakeRecParam(const QString &server, const QString &db, const QString &schema,
                       const QString &port, const QString &userNm, const QString &password,
                       const QString &objNm, const QString &paramNm, const QString &tblNm)
{
    return {server, db, schema, port, userNm, password, objNm, paramNm, tblNm};
}

QString RecParamCaption(const TRecParam &param, int style, bool shorten)
{
    const QString at = QStringLiteral(" @ ") + param.strDB + QLatin1Char('/') + param.strServer
        + QLatin1Char(':') + param.strPort;
    const QChar dot = QLatin1Char('.');
    QString caption;
    switch (style) {
    case 0: caption = param.strUserNm + at; break;
    case 1: caption = param.strUserNm + dot + param.strObjNm + at; break;
    case 2: caption = param.strUserNm + at + QLatin1Char(':') + param.strSchema; break;
    case 3: caption = param.strSchema + at; break;
    case 4: caption = param.strSchema + dot + param.strObjNm + at; break;
    case 5:
        caption = param.strSchema + dot + param.strObjNm
            + (param.strParamNm.isEmpty() ? QString() : QLatin1Char('(') + param.strParamNm + QLatin1Char(')'))
            + at;
        break;
    case 6: caption = param.strSchema + dot + param.strTblNm + dot + param.strObjNm + at; break;
    case 7: caption = param.strObjNm + at; break;
    default: return {};
    }
    if (shorten && caption.size() > 12)
        caption = caption.left(10) + QChar(0x2026);
    return caption;
}

QString GetConnectString(const TDBConnection &connection)
{
    QString text = connection.Param(QStringLiteral("User_Name")) + QLatin1Char('/')
        + connection.Param(QStringLiteral("Password")) + QLatin1Char('@')
        + connection.Param(QStringLiteral("Database"));
    // No mode at all is the normal logon too: our sessions never carry one.
    const QString mode = connection.Param(QStringLiteral("AuthMode"));
    if (!mode.isEmpty() && mode.toUpper() != QLatin1String("NORMAL"))
        text += QStringLiteral(" AS ") + mode;
    return text;
}
