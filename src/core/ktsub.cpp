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

#include <algorithm>
#include <string_view>

namespace {

template<typename Pred>
QString trimmedBy(const QString &text, Pred trims)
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
    QString result;
    result.reserve(name.size() + 2);
    result += QLatin1Char('"');
    if (name.contains(QLatin1Char('"')))
        result += QString(name).replace(QLatin1Char('"'), QLatin1String("\"\""));
    else
        result += name;
    result += QLatin1Char('"');
    return result;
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

// The key words the server reads as syntax where a name stands, so that a name spelt like
// one must be quoted: those pg_get_keywords() of PostgreSQL 15 lists in a category other
// than "U" (unreserved). Sorted, for a binary search.
constexpr std::string_view QuotedKeywords[] = {
    "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric", "authorization",
    "between", "bigint", "binary", "bit", "boolean", "both", "case", "cast", "char", "character",
    "check", "coalesce", "collate", "collation", "column", "concurrently", "constraint", "create",
    "cross", "current_catalog", "current_date", "current_role", "current_schema", "current_time",
    "current_timestamp", "current_user", "dec", "decimal", "default", "deferrable", "desc",
    "distinct", "do", "else", "end", "except", "exists", "extract", "false", "fetch", "float",
    "for", "foreign", "freeze", "from", "full", "grant", "greatest", "group", "grouping", "having",
    "ilike", "in", "initially", "inner", "inout", "int", "integer", "intersect", "interval", "into",
    "is", "isnull", "join", "lateral", "leading", "least", "left", "like", "limit", "localtime",
    "localtimestamp", "national", "natural", "nchar", "none", "normalize", "not", "notnull", "null",
    "nullif", "numeric", "offset", "on", "only", "or", "order", "out", "outer", "overlaps",
    "overlay", "placing", "position", "precision", "primary", "real", "references", "returning",
    "right", "row", "select", "session_user", "setof", "similar", "smallint", "some", "substring",
    "symmetric", "table", "tablesample", "then", "time", "timestamp", "to", "trailing", "treat",
    "trim", "true", "union", "unique", "user", "using", "values", "varchar", "variadic", "verbose",
    "when", "where", "window", "with", "xmlattributes", "xmlconcat", "xmlelement", "xmlexists",
    "xmlforest", "xmlnamespaces", "xmlparse", "xmlpi", "xmlroot", "xmlserialize", "xmltable",
};

bool isQuotedKeyword(const QString &name)
{
    // Every name of a script passes here: no allocation for the look-up.
    char latin[20];
    if (name.size() > qsizetype(sizeof latin))
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c > 0x7F)
            return false;
        latin[i] = char(c);
    }
    const std::string_view word(latin, size_t(name.size()));
    return std::binary_search(std::begin(QuotedKeywords), std::end(QuotedKeywords), word);
}

// A letter the server keeps as it is in an unquoted name: the server folds only upper
// case, and a letter that has no case (kanji, kana) is kept. A character outside the
// basic plane is quoted: nothing is lost by it, and no client encoding must guess.
bool isUnfoldedLetter(QChar c)
{
    if (c.unicode() < 0x80)
        return c >= u'a' && c <= u'z';
    return c.isLetter() && c.toLower() == c;
}

// A name the server reads back unchanged without quotes: letters of any script that are
// not upper case, digits, "_" and "$", not beginning with a digit or "$", and no key
// word that needs quoting.
bool isPlainIdent(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool asciiDigit = c >= u'0' && c <= u'9';
        if (!isUnfoldedLetter(c) && c != u'_' && (i == 0 || !(asciiDigit || c == u'$')))
            return false;
    }
    return !isQuotedKeyword(name);
}

// Splits a delimited list: items end at the delimiter or at a control character; an
// item that begins with a double quote runs to its closing quote, loses the quotes and
// has its doubled quotes made single; a delimiter at the very end adds an empty item.
// Blanks belong to the items: a name may hold them.
QStringList splitDelimited(const QString &text, QChar delimiter)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype p = 0;
    // NUL is no break: it stays in its item, which then comes out quoted, and the
    // loops below always move on.
    auto isBreak = [&](qsizetype at) { return text[at].unicode() >= 1 && text[at].unicode() < 0x20; };
    auto skipBreaks = [&] {
        while (p < n && isBreak(p))
            ++p;
    };
    skipBreaks();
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
            while (p < n && !isBreak(p) && text[p] != delimiter)
                ++p;
            item = text.mid(from, p - from);
        }
        items << item;
        skipBreaks();
        if (p < n && text[p] == delimiter) {
            if (p + 1 == n)
                items << QString();
            ++p;
            skipBreaks();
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

// The types whose column takes a length, or precision and scale.
const char *const SizedTypeNames[] = {
    "character", "char", "character varying", "varchar", "bit", "bit varying",
    "numeric", "character[]", "char[]", "character varying[]", "varchar[]",
    "bit[]", "bit varying[]", "numeric[]", "interval", "interval[]",
    "interval SECOND", "interval SECOND[]", "interval DAY TO SECOND",
    "interval DAY TO SECOND[]", "interval HOUR TO SECOND",
    "interval HOUR TO SECOND[]", "interval MINUTE TO SECOND",
    "interval MINUTE TO SECOND[]"};

bool isSizedType(const QString &typeName)
{
    for (const char *name : SizedTypeNames)
        if (typeName == QLatin1String(name))
            return true;
    return false;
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

// The modifier less the 4-byte header the server counts in; wide, because a modifier
// read from a damaged or foreign catalog may lie near INT_MIN.
qint64 withoutHeader(int typMod)
{
    return qint64(typMod) - 4;
}

// The server packs a numeric modifier as ((precision << 16) | (scale & 0x7FF)) + 4; the
// scale is an 11-bit signed value, negative since PostgreSQL 15 (numeric(5,-2)).
int numericPrecision(int typMod)
{
    return int((withoutHeader(typMod) >> 16) & 0xFFFF);
}

int numericScale(int typMod)
{
    return int(((withoutHeader(typMod) & 0x7FF) ^ 0x400) - 0x400);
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

QString QuoteCatalogName(const QString &name)
{
    return QuoteCatalogName(name, useLowerName());
}

QString QuoteCatalogName(const QString &name, bool quoteAll)
{
    return !quoteAll && isPlainIdent(name) ? name : quoted(name);
}

QString QuoteCatalogName(const QString &schema, const QString &name)
{
    return schema.isEmpty() ? QuoteCatalogName(name) : QuoteCatalogName(schema) + QLatin1Char('.') + QuoteCatalogName(name);
}

QString QuoteIdent(const QString &name)
{
    return QuoteIdent(name, useLowerName());
}

QString QuoteIdent(const QString &name, bool quoteAll)
{
    // A typed name already written as an identifier stays: quoting it again would name
    // another object. Only a whole well-formed one counts, so a leading quote cannot
    // open SQL.
    return isQuotedIdent(name) ? name : QuoteCatalogName(name, quoteAll);
}

QString EditedName(const QString &text, const QString &serverName)
{
    return text == serverName ? serverName : UnquoteIdent(text);
}

QString QuoteLiteral(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('\''), QLatin1String("''"));
    if (!text.contains(QLatin1Char('\\')))
        return QLatin1Char('\'') + result + QLatin1Char('\'');
    // With standard_conforming_strings off a plain literal reads a backslash as an escape;
    // the E form reads a doubled one as itself under either setting.
    result.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return QStringLiteral("E'") + result + QLatin1Char('\'');
}

QString StripQuotes(const QString &name)
{
    return isQuotedIdent(name) ? name.mid(1, name.size() - 2) : name;
}

QString UnquoteIdent(const QString &name)
{
    if (!isQuotedIdent(name))
        return name;
    QString result = name.mid(1, name.size() - 2);
    result.replace(QLatin1String("\"\""), QLatin1String("\""));
    return result;
}

QString QuoteQualifiedName(const QString &text, bool isList, const QString &delimiter)
{
    if (!isList && (delimiter.isEmpty() || !text.contains(delimiter)))
        return QuoteIdent(text);
    QStringList parts = splitDelimited(text, isList ? QChar(u',') : delimiter[0]);
    // Split, every part is the exact name it stands for: one written in quotes has lost them.
    for (QString &part : parts)
        part = QuoteCatalogName(part);
    return parts.join(isList ? QStringLiteral(",") : delimiter);
}

QStringList SplitNameParts(const QString &text, QChar delimiter)
{
    QStringList parts;
    QString part;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;   // a doubled quote closes and opens again
        if (c == delimiter && !quoted) {
            parts << part;
            part.clear();
            continue;
        }
        part += c;
    }
    parts << part;
    return parts;
}

QStringList SplitTypedNames(const QString &text, QChar delimiter)
{
    QStringList names;
    for (const QString &part : SplitNameParts(text, delimiter))
        if (const QString name = part.trimmed(); !name.isEmpty())
            names << name;
    return names;
}

QString LikeName(const QString &name, bool asPrefix)
{
    QString pattern;
    pattern.reserve(name.size() + 2);
    for (const QChar c : name) {
        if (c == u'%' || c == u'_' || c == u'#')
            pattern += u'#';
        pattern += c;
    }
    if (asPrefix)
        pattern += u'%';
    return QStringLiteral("LIKE ") + QuoteLiteral(pattern) + QStringLiteral(" ESCAPE '#'");
}

QString LikePattern(const QString &pattern)
{
    // No escape character at all: a backslash the user typed is a character to find.
    return QStringLiteral("LIKE ") + QuoteLiteral(pattern) + QStringLiteral(" ESCAPE ''");
}

QString FoldName(const QString &name)
{
    return useLowerName() ? name : name.toLower();
}

void SplitAclItem(const QString &aclItem, QString &grantee, QString &privileges)
{
    // The server writes an item as grantee=letters/grantor and puts a name in double
    // quotes (inner ones doubled) whenever it holds more than letters, digits and "_", so
    // "=" and "/" end a part only outside the quotes; the grantor is not needed here.
    qsizetype i = 0;
    QString name;
    if (aclItem.startsWith(QLatin1Char('"'))) {
        for (i = 1; i < aclItem.size(); ++i) {
            if (aclItem[i] != QLatin1Char('"')) {
                name += aclItem[i];
            } else if (i + 1 < aclItem.size() && aclItem[i + 1] == QLatin1Char('"')) {
                name += QLatin1Char('"');
                ++i;
            } else {
                ++i;
                break;
            }
        }
    } else {
        i = aclItem.indexOf(QLatin1Char('='));
        if (i < 0)
            i = aclItem.size();
        name = aclItem.left(i);
    }
    if (i < aclItem.size() && aclItem[i] == QLatin1Char('='))
        ++i;
    const qsizetype slash = aclItem.indexOf(QLatin1Char('/'), i);
    privileges = aclItem.mid(i, slash < 0 ? -1 : slash - i);
    grantee = name.isEmpty() ? QStringLiteral("public") : name;
}

QString AggregateSignature(const QString &TypLst)
{
    return TypLst.isEmpty() ? QStringLiteral("*") : TypLst;
}

QString FormatTypeName(const QString &typeName, int typMod)
{
    bool isArray = false;
    QString name = withoutArraySuffix(typeName, isArray);
    const QString suffix = isArray ? QStringLiteral("[]") : QString();
    if (typMod == -1) {
        // The server's own text (format_type): a type without a schema is its own spelling
        // ("character varying", "\"Mixed\""), which must stay as it is; a qualified one is
        // written again part by part, as the option UseLowerName asks.
        if (!name.contains(QLatin1Char('.')))
            return name + suffix;
        QStringList parts = splitDelimited(name, QLatin1Char('.'));
        for (QString &part : parts)
            part = QuoteCatalogName(part);
        return parts.join(QLatin1Char('.')) + suffix;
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
    return name + QStringLiteral("(%1)").arg(withoutHeader(typMod)) + suffix;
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
    return QString::number(withoutHeader(typMod));
}

bool IsSizedType(const QString &typeName)
{
    for (const char *name : SizedTypeNames)
        if (typeName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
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
    return trimmedBy(text, [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
            || c == QLatin1Char('\n');
    });
}

QString TrimText(const QString &text)
{
    return trimmedBy(text, [](QChar c) { return c.unicode() <= 0x20; });
}

QString UpperCaseAscii(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    return out;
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

QString ComboName(const QComboBox *combo)
{
    const QString text = combo->currentText();
    return ComboIndexOf(combo, text) >= 0 ? text : UnquoteIdent(text);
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

// Widths and precisions are cut to this: a larger one comes from a broken format or
// argument and would otherwise cost gigabytes.
constexpr qint64 MaxFieldWidth = 4096;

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
        // A number of the format or a "*" argument, -1 when there is neither. Digits
        // saturate at the widest field: more can only come from a broken format.
        auto readNumber = [&](qint64 &value) {
            value = -1;
            if (i + 1 < n && format[i + 1] == QLatin1Char('*')) {
                ++i;
                value = next < args.size() ? std::clamp<qint64>(args[next++].toLongLong(), -MaxFieldWidth, MaxFieldWidth) : 0;
                return true;
            }
            while (i + 1 < n && format[i + 1].isDigit())
                value = std::min<qint64>(std::max<qint64>(value, 0) * 10 + format[++i].digitValue(), MaxFieldWidth);
            return value >= 0;
        };
        qint64 number = 0;
        bool hasNumber = readNumber(number);
        if (hasNumber && i + 1 < n && format[i + 1] == QLatin1Char(':')) {
            // An index before the arguments is as missing as one after them.
            next = number < 0 ? args.size() : qsizetype(std::min<qint64>(number, args.size()));
            ++i;
            hasNumber = false;
        }
        bool left = false;
        if (i + 1 < n && format[i + 1] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        if (!hasNumber)
            hasNumber = readNumber(number);
        // A negative width from "*" justifies to the left, as in C.
        if (hasNumber && number < 0)
            left = true;
        const int width = hasNumber ? int(qAbs(number)) : 0;
        int precision = -1;
        if (i + 1 < n && format[i + 1] == QLatin1Char('.')) {
            ++i;
            qint64 value = 0;
            readNumber(value);
            precision = value < 0 ? -1 : int(value);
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
