// Values of the generator's rules and the statements that receive them.
#include "output/datagen/datagenvalue.h"

#include "core/ktfiles.h"
#include "core/ktsub.h"
#include "platform/db/dbconnection.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QtNumeric>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// The engine is built on the first call and then shared by the whole process, so each draw moves
// the one sequence on. With a fixed seed, adding, removing or reordering a draw anywhere changes
// every value after it.
std::mt19937_64 &engine()
{
    static std::mt19937_64 e(quint64(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                             quint64(std::chrono::system_clock::now().time_since_epoch().count()));
    return e;
}

// Exact for n up to 18, since 10^19 no longer fits in 64 bits. Callers cap a column's scale or
// length with qMin(..., 18) first. Zero or a negative n gives 1.
qint64 pow10(int n)
{
    qint64 v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}

// Whether a whole number may be cast to 64 bits. Bounds and units may come from a rule
// file: what lies beyond is refused, never cast.
bool fitsWhole(double v)
{
    // The limit sits just below 2^63, about 9.223e18. NaN fails the comparison and is refused as
    // well.
    return std::fabs(v) < 9.2e18;
}

// The shortest decimal text of a number, never in exponent form.
QString decimalText(double v)
{
    // Whole values print without a decimal point, 3.0 as "3". Larger ones stay in floating point,
    // because the cast to 64 bits would be undefined.
    if (std::trunc(v) == v && fitsWhole(v))
        return QString::number(qint64(v));
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

// A whole number as a parameter: the 64-bit kind, so bigint columns take every value
// and the server range-checks the narrower ones.
QVariant wholeNumber(double v)
{
    if (!fitsWhole(v))
        throw EDataGenValue(u"値が大きすぎます: "_s + decimalText(v));
    // The cast drops a fraction toward zero. The 64-bit type also matters later: AppendValueText
    // and ArrayLiteral recognise it and write the digits directly.
    return QVariant::fromValue(qint64(v));
}

// A date and time as the wall clock reads them. Generated values carry no zone (the
// columns are "without time zone"), and local-time arithmetic would ask the system's
// time zone for every value.
QDateTime wall(const QDate &Date, const QTime &Time)
{
    return QDateTime(Date, Time, Qt::UTC);
}

// The letters stand on both sides of the digits so that one table serves two draws: indexes 0 to
// 25 give letters only, and the 36 from index 26 give digits and letters, each once.
const QString &letterTable()
{
    static const QString t = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s;
    return t;
}

const QString &fullWidthTable()
{
    static const QString t = u"０１２３４５６７８９"
                             u"あいうえおかきくけこさしすせそたちつてとなにぬねのはまやらわ"
                             u"アイウエオカキクケコサシスセソタチツテトナニヌネノハマヤラワ"
                             u"\u3000"_s;
    return t;
}

const QStringList &endings()
{
    static const QStringList e = {u".com"_s, u".co.jp"_s, u".ne.jp"_s, u".ac.jp"_s, u".jp"_s, u".net"_s};
    return e;
}

// k digits, never all zeros.
QString digits(int k)
{
    // The draw covers 1 to 10^k - 1 and is padded with zeros on the left: for k = 4, a 7 becomes
    // "0007".
    return u"%1"_s.arg(datagen::Random(pow10(k) - 1) + 1, k, 10, QLatin1Char('0'));
}

// The forms are tried from the most to the least specific, and the first valid one wins. The
// result keeps the date and time as written.
QDateTime parseDateTime(const QString &Text)
{
    const QString t = Text.trimmed();
    static const QStringList formats = {u"yyyy-MM-dd HH:mm:ss.zzz"_s, u"yyyy-MM-dd HH:mm:ss"_s, u"yyyy/MM/dd HH:mm:ss"_s,
                                        u"yyyy-MM-dd HH:mm"_s,        u"yyyy/MM/dd HH:mm"_s};
    for (const QString &f : formats) {
        // The text is cut to the format's length, so a longer tail does not spoil the match:
        // "2024-05-06 07:08:09+09" fails the 23-character form, then matches the 19-character one
        // with the zone dropped.
        const QDateTime d = QDateTime::fromString(t.left(f.size()), f);
        if (d.isValid())
            return wall(d.date(), d.time());
    }
    for (const QString &f : {u"yyyy-MM-dd"_s, u"yyyy/MM/dd"_s}) {
        const QDate d = QDate::fromString(t, f);
        if (d.isValid())
            return wall(d, QTime(0, 0));
    }
    // A time alone is placed on today's date, because the result has to be a full date-time.
    for (const QString &f : {u"HH:mm:ss"_s, u"HH:mm"_s, u"H:mm:ss"_s}) {
        const QTime time = QTime::fromString(t.left(8), f);
        if (time.isValid())
            return wall(QDate::currentDate(), time);
    }
    // The ISO form with a "T" gets this far because the formats above want a space between date
    // and time.
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid())
        throw EDataGenValue(u"'%1' は有効な日付ではありません。"_s.arg(Text));
    return d;
}

QVariant sequenceNumber(const TColParams &c, qint64 RowNo)
{
    const double v = c.NumFrom + double(RowNo) * c.Marume;
    // Only a numeric column without padding or prefix gets a real number; a fractional step stays
    // a double so that wholeNumber does not cut it. Everything else is built as text.
    if (!c.StrFull && !c.FlgPrefix && IsNumericType(c.DataType))
        return std::trunc(v) != v ? QVariant(v) : wholeNumber(v);
    const QString s = decimalText(v);
    if (c.StrFull) {
        // Length counts the prefix for character columns only. With Length 8, prefix "AB" and
        // number 12, zeros is 8 - 2 - 2 = 4 and the value is "AB000012". A number already longer
        // than Length is not shortened.
        int zeros = c.Length - int(s.size());
        if (c.FlgPrefix && IsCharType(c.DataType))
            zeros -= int(c.StrPrefix.size());
        const QString filled = QString(qMax(zeros, 0), u'0') + s;
        return c.FlgPrefix ? c.StrPrefix + filled : filled;
    }
    if (c.FlgPrefix)
        return c.StrPrefix + s;
    return s;
}

// Draws a whole number r counted in units of the last decimal place, rounds it down if a unit is
// given, then scales it back and adds NumFrom. Working in whole units keeps the rounding exact
// until the final division.
QVariant randomNumber(const TColParams &c)
{
    qint64 r;
    // A NumTo of 0 means that no range is given, and Length then sets the number of digits. With a
    // range the upper end is exclusive: 10 to 20 with Scale 2 gives a span of 1000, r from 0 to
    // 999, and values from 10.00 to 19.99.
    if (c.NumTo != 0) {
        const double width = std::trunc(c.NumTo - c.NumFrom);
        // The width is checked before it is cast, and the multiplication reports overflow instead
        // of wrapping, so an oversized range ends in the exception below.
        qint64 span = fitsWhole(width) ? qint64(width) : 0;
        if (!fitsWhole(width) || (c.Scale >= 1 && qMulOverflow(pow10(qMin(c.Scale, 18)), span, &span)))
            throw EDataGenValue(u"値が大きすぎます: "_s + decimalText(c.NumTo));
        r = datagen::Random(span);
    } else
        r = c.Length < 1 ? datagen::Random(2147483647) : datagen::Random(pow10(qMin(c.Length, 18)));
    // The rounding unit is brought to the same scale as r. With Scale 2 and a unit of 0.25, u is
    // 25, so r = 999 becomes q = 975 and the result is 9.75 + NumFrom.
    if (c.Marume != 0) {
        const QString unitText = QString::number(c.Marume, 'f', QLocale::FloatingPointShortest);
        const qsizetype dot = unitText.indexOf(u'.');
        const int d = dot < 0 ? 0 : int(unitText.size() - dot - 1);
        const int b = qMax(c.Scale, d);
        const double unit = std::trunc(b > 0 ? double(pow10(qMin(b, 18))) * c.Marume : c.Marume);
        const qint64 u = fitsWhole(unit) ? qint64(unit) : 0;
        // A unit too small for the scale, or too large for 64 bits, arrives here as 0 and must be
        // refused before the division by u.
        if (u == 0)
            throw EDataGenValue(u"丸め単位 %1 は使用できません。"_s.arg(unitText));
        const qint64 q = (r / u) * u;
        return (b > 0 ? double(q) / double(pow10(qMin(b, 18))) : double(q)) + c.NumFrom;
    }
    if (c.Scale >= 1)
        return double(r) / double(pow10(qMin(c.Scale, 18))) + c.NumFrom;
    // A decimal column without a scale gets zero to four decimals, chosen anew for each value: r =
    // 12345 may become 12345, 1234.5 or 1.2345.
    if (IsDecimalType(c.DataType))
        return double(r) / double(pow10(int(datagen::Random(5)))) + c.NumFrom;
    return wholeNumber(double(r) + c.NumFrom);
}

// Takes one word from each list that has any. The separator is added only when both lists supply a
// word.
QString templateWords(const TColParams &c)
{
    QString w = c.Template1.isEmpty() ? QString() : c.Template1.at(datagen::Random(c.Template1.size()));
    if (!c.Template2.isEmpty()) {
        const QString second = c.Template2.at(datagen::Random(c.Template2.size()));
        w = w.isEmpty() ? second : w + c.TemplateSep + second;
    }
    // Types without a declared length (text, varchar) take the words whole.
    if (c.Length > 0 && w.size() > c.Length && c.DataType != u"text"_s)
        w.truncate(c.Length);
    return w;
}

} // namespace

namespace datagen {

void Seed(quint64 Value)
{
    engine().seed(Value);
}

// For N < 1 nothing is drawn, so the sequence does not advance. Callers rely on the 0 for empty
// lists and reversed ranges. The standard leaves the distribution's algorithm open, so a seed
// repeats its values only with the same standard library.
qint64 Random(qint64 N)
{
    if (N < 1)
        return 0;
    return std::uniform_int_distribution<qint64>(0, N - 1)(engine());
}

} // namespace datagen

using datagen::Random;

// Both ends are included. A limit binds a part only while all larger parts equal that limit's:
// from 2023-11-20 to 2024-02-10, year 2023 allows months 11 and 12, and November allows days 20 to
// 30. Each part is drawn evenly, so the dates as a whole are not equally likely.
QDateTime RandomDateTime(const QString &Kind, const QDateTime &From, const QDateTime &To)
{
    const QDate from = From.date(), to = To.date();
    const QTime t1 = From.time(), t2 = To.time();
    // The parts of a date once each: every part asked of a date works out all of them.
    struct Ymd {
        int year = 0, month = 0, day = 0;
    } d1, d2;
    from.getDate(&d1.year, &d1.month, &d1.day);
    to.getDate(&d2.year, &d2.month, &d2.day);
    QDate date = from;
    QTime time = t1;
    if (Kind != u"TIME"_s) {
        const int y = int(d1.year + Random(d2.year - d1.year + 1));
        const bool ly = y == d1.year, hy = y == d2.year;
        int m;
        if (ly && hy)
            m = int(d1.month + Random(d2.month - d1.month + 1));
        else if (ly)
            m = int(d1.month + Random(13 - d1.month));
        else if (hy)
            m = int(1 + Random(d2.month));
        else
            m = int(1 + Random(12));
        static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // An invalid date has 0 for its parts, and qBound keeps the table index in range even
        // then.
        const int last = m == 2 && QDate::isLeapYear(y) ? 29 : monthDays[qBound(1, m, 12) - 1];
        const bool lm = ly && m == d1.month, hm = hy && m == d2.month;
        int d;
        if (lm && hm)
            d = int(d1.day + Random(d2.day - d1.day + 1));
        else if (lm)
            d = int(d1.day + Random(last - d1.day + 1));
        else if (hm)
            d = int(1 + Random(d2.day));
        else
            d = int(1 + Random(last));
        date = QDate(y, m, qMin(d, last));
    }
    if (Kind != u"DATE"_s) {
        // The time limits count only on the limit's own date. For "TIME" the date is always that
        // of From, so To's time takes effect only when both carry the same date.
        const bool ld = date == from, hd = date == to;
        // Draws lo to hi, lo to count - 1, 0 to hi, or 0 to count - 1, depending on which limits
        // still bind. The flags pass from hour to minute to second, so the order of the three
        // calls matters.
        const auto draw = [](bool low, bool high, int lo, int hi, int count) {
            if (low && high)
                return int(lo + Random(hi - lo + 1));
            if (low)
                return int(lo + Random(count - lo));
            if (high)
                return int(Random(hi + 1));
            return int(Random(count));
        };
        const int h = draw(ld, hd, t1.hour(), t2.hour(), 24);
        const bool lh = ld && h == t1.hour(), hh = hd && h == t2.hour();
        const int n = draw(lh, hh, t1.minute(), t2.minute(), 60);
        const bool ln = lh && n == t1.minute(), hn = hh && n == t2.minute();
        const int s = draw(ln, hn, t1.second(), t2.second(), 60);
        time = QTime(h, n, s);
    } else {
        // A date keeps From's time of day, cut to whole seconds.
        time = QTime(t1.hour(), t1.minute(), t1.second());
    }
    return wall(date, time);
}

QString RandomString(const TColParams &c)
{
    if (c.StrType == strPhone) {
        switch (Random(5)) {
        case 0: return u"03-"_s + digits(4) + u"-"_s + digits(4);
        case 1: return u"04-"_s + digits(4) + u"-"_s + digits(4);
        case 2: return u"06-"_s + digits(4) + u"-"_s + digits(4);
        case 3: {
            // The parts are drawn in statements of their own because C++ does not fix the order in
            // which operands of + are evaluated; a seeded run would otherwise depend on the
            // compiler. Each phone form has ten digits in total.
            const QString a = digits(2), b = digits(3);
            return u"0"_s + a + u"-"_s + b + u"-"_s + digits(4);
        }
        default: {
            const QString a = digits(3), b = digits(2);
            return u"0"_s + a + u"-"_s + b + u"-"_s + digits(4);
        }
        }
    }
    if (c.StrType == strPostal) {
        const QString a = digits(3);
        return a + u"-"_s + digits(4);
    }
    // Text that is not a number gives 0. StrFull asks for exactly Length characters. Otherwise
    // StrDigit is the upper limit for the kinds from strLetters to strFullWidth, then Length for
    // types other than text. Random(0) + 1 makes the length 1 when no limit is given.
    const qint64 maxLen = c.StrDigit.trimmed().toLongLong();
    qint64 n;
    if (c.StrFull)
        n = c.Length;
    else if (maxLen >= 1 && c.StrType >= strLetters && c.StrType <= strFullWidth)
        n = Random(maxLen) + 1;
    else if (c.DataType != u"text"_s)
        n = Random(c.Length) + 1;
    else
        n = Random(maxLen) + 1;
    if (c.StrType == strFullWidth)
        n = qMax<qint64>(n, 1);
    else if (c.StrType == strURL)
        n = qMax<qint64>(n - 10, 3);
    else if (c.StrType == strMail)
        n = qMax<qint64>(n - 10, 4);
    // Beyond what the kinds cut to, a length never asks for more than fits in memory.
    n = qMin<qint64>(n, 1024 * 1024);
    // URL and mail addresses are made of lower-case letters.
    const bool lower = c.StrType == strURL || c.StrType == strMail;
    const QString &letters = letterTable();
    // The buffer starts uninitialized, so the loop must write every position; its default branch
    // covers the kinds without a case.
    QString s(n, Qt::Uninitialized);
    QChar *out = s.data();
    for (qint64 i = 0; i < n; ++i) {
        switch (c.StrType) {
        case strDigits: out[i] = QChar(u'0' + int(Random(10))); break;
        case strAlnum: out[i] = letters.at(26 + Random(36)); break;
        case strFullWidth: out[i] = fullWidthTable().at(Random(fullWidthTable().size())); break;
        default: out[i] = lower ? QChar(u'a' + int(Random(26))) : letters.at(Random(26)); break;
        }
    }
    if (c.StrType == strURL) {
        const QString &ending = endings().at(Random(6));
        QString url;
        url.reserve(4 + s.size() + ending.size());
        url.append(u"www."_s).append(s).append(ending);
        s = std::move(url);
    } else if (c.StrType == strMail) {
        const qsizetype l = s.size();
        // k runs from 2 to l, and the letter at the cut appears on both sides: "abcd" with k = 2
        // gives "ab@bcd" plus the ending. At least two letters stand before the @ and one after
        // it.
        const qsizetype k = Random(l - 1) + 2;
        const QString &ending = endings().at(Random(6));
        QString mail;
        mail.reserve(l + 2 + ending.size());
        mail.append(QStringView(s).left(k)).append(u'@').append(QStringView(s).mid(k - 1)).append(ending);
        s = std::move(mail);
    }
    if (c.StrType != strFullWidth && s.size() > 1024)
        s.truncate(1024);
    return s;
}

// Checks the text here so that a bad list, linked or parent value is reported with its own
// wording. Character types and others not handled below get the text unchanged, spaces included.
QVariant ConvertByType(const TColParams &c, const QString &Text)
{
    if (IsDecimalType(c.DataType) || c.DataType == u"real"_s || c.DataType == u"double precision"_s) {
        bool ok = false;
        double v = Text.trimmed().toDouble(&ok);
        // The C form with a decimal point is tried first, then the default locale's, which may
        // accept group separators or a decimal comma.
        if (!ok)
            v = QLocale().toDouble(Text.trimmed(), &ok);
        if (!ok)
            throw EDataGenValue(u"'%1' は有効な数値ではありません。"_s.arg(Text));
        return v;
    }
    if (IsNumericType(c.DataType)) {
        bool ok = false;
        const qint64 v = Text.trimmed().toLongLong(&ok);
        if (!ok)
            throw EDataGenValue(u"'%1' は有効な整数ではありません。"_s.arg(Text));
        // Types other than bigint and bigserial are checked against 32 bits; a narrower limit such
        // as smallint's is left to the server.
        const bool wide = c.DataType.startsWith(u"bigint"_s) || c.DataType.startsWith(u"bigserial"_s);
        if (!wide && (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max()))
            throw EDataGenValue(u"'%1' は整数の範囲を超えています。"_s.arg(Text));
        return QVariant::fromValue(v);
    }
    if (IsDateTimeType(c.DataType))
        return parseDateTime(Text);
    return Text;
}

QVariant GenerateColumnValue(const TColParams &c, qint64 RowNo, const QString *Source)
{
    // NullPar is a percentage: 0 never gives NULL and 100 always does. The draw is made even at 0.
    // A NULL does not hold back a sequence, because RowNo counts on and its number is simply
    // skipped.
    if (Random(100) < c.NullPar)
        return {};
    switch (c.SetType) {
    case stSeqNum: return sequenceNumber(c, RowNo);
    case stSeqDate: return wall(c.DateFrom.date(), c.DateFrom.time()).addDays(RowNo);
    case stSeqTime:
    case stSeqDtTm: return wall(c.DateFrom.date(), c.DateFrom.time()).addSecs(RowNo);
    case stRandNum: return randomNumber(c);
    case stRandStr: return RandomString(c);
    case stRandDate: return RandomDateTime(u"DATE"_s, c.DateFrom, c.DateTo);
    case stRandTime: return RandomDateTime(u"TIME"_s, c.DateFrom, c.DateTo);
    case stRandDtTm: return RandomDateTime(u"DATETIME"_s, c.DateFrom, c.DateTo);
    case stIn: {
        // An empty list gives index 0, which fails the size check and yields NULL.
        const qint64 i = Random(c.Variable.size());
        return i < c.Variable.size() ? ConvertByType(c, c.Variable.at(i)) : QVariant();
    }
    case stTemplate: return templateWords(c);
    case stLink:
    case stMaster: return Source ? ConvertByType(c, *Source) : QVariant();
    case stNone:
    case stVar: break;
    }
    return {};
}

// The statement builders apply this same test, RuleActive and not stVar, when they write
// parameters. It has to stay in step with them, or values and parameters no longer match.
bool HasParameter(const TColParams &Col, TGenMode Mode, const TTableKeys &Keys)
{
    return RuleActive(Col, Mode, Keys) && Col.SetType != stVar;
}

namespace {

// PostgreSQL requires this clause for explicit values in a GENERATED ALWAYS identity column, and
// it belongs between the column list and VALUES or SELECT.
QString overriding(const TColParamList &Cols, TGenMode Mode, const TTableKeys &Keys)
{
    return OverridesIdentity(Cols, Mode, Keys) ? u" OVERRIDING SYSTEM VALUE"_s : QString();
}

} // namespace

// Parameters are numbered by position in the whole list, not among the active columns. With
// columns 0 and 2 active and two rows, the lists are (:COL0, :COL2), (:COL0_1, :COL2_1).
QString BuildInsertSQL(const TColParamList &Cols, TGenMode Mode, const TTableKeys &Keys, const QString &Target,
                       int Rows)
{
    QStringList names;
    QList<int> active;
    for (int i = 0; i < Cols.size(); ++i)
        if (RuleActive(Cols[i], Mode, Keys)) {
            names << QuoteCatalogName(Cols[i].ColumnName);
            active << i;
        }
    QStringList rows;
    for (int r = 0; r < Rows; ++r) {
        QStringList values;
        for (int i : active) {
            if (Cols[i].SetType == stVar)
                values << FixedExpressionText(Cols[i].Variable);
            else
                values << (r == 0 ? u":COL%1"_s.arg(i) : u":COL%1_%2"_s.arg(i).arg(r));
        }
        rows << u"("_s + values.join(u", "_s) + u")"_s;
    }
    return u"INSERT INTO "_s + Target + u"("_s + names.join(u", "_s) + u")"_s + overriding(Cols, Mode, Keys) +
           u" VALUES "_s + rows.join(u", "_s);
}

// The text does not depend on the number of rows. With column 1 fixed it reads SELECT u.c0, the
// expression, u.c2 FROM unnest(:A0, :A2) AS u(c0, c2), casts aside. It needs at least one
// generated column, and arrays of equal length, since unnest fills shorter ones with NULL.
QString BuildInsertArraySQL(const TColParamList &Cols, TGenMode Mode, const TTableKeys &Keys, const QString &Target)
{
    QStringList names, values, arrays, fields;
    for (int i = 0; i < Cols.size(); ++i) {
        const TColParams &c = Cols[i];
        if (!RuleActive(c, Mode, Keys))
            continue;
        names << QuoteCatalogName(c.ColumnName);
        if (c.SetType == stVar) {
            values << FixedExpressionText(c.Variable);
            continue;
        }
        const QString field = u"c%1"_s.arg(i);
        fields << field;
        values << u"u."_s + field;
        // Character columns take text, which keeps every character for the column's own
        // length check; the others their type without modifier.
        arrays << u":A%1::"_s.arg(i) + (IsCharType(c.DataType) ? u"text"_s : c.DataType) + u"[]"_s;
    }
    return u"INSERT INTO "_s + Target + u"("_s + names.join(u", "_s) + u")"_s + overriding(Cols, Mode, Keys) +
           u" SELECT "_s + values.join(u", "_s) +
           u" FROM unnest("_s + arrays.join(u", "_s) + u") AS u("_s + fields.join(u", "_s) + u")"_s;
}

namespace {

// Digits of a whole number appended without a temporary string.
void appendWhole(QString &Out, qint64 V)
{
    char16_t buf[24];
    char16_t *end = buf + std::size(buf), *p = end;
    // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose magnitude
    // does not fit in a signed one.
    quint64 u = V < 0 ? 0 - quint64(V) : quint64(V);
    // Digits are written from the right end backwards, and the loop runs at least once so that 0
    // gives "0".
    do {
        *--p = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (V < 0)
        *--p = u'-';
    Out.append(QStringView(p, end));
}

// "yyyy-MM-dd HH:mm:ss"; the calendar's own formatting only for years outside 1 .. 9999.
bool appendDateTime(QString &Out, const QDateTime &Value)
{
    if (!Value.isValid())
        return false;
    int year = 0, month = 0, day = 0;
    Value.date().getDate(&year, &month, &day);
    const QTime t = Value.time();
    if (year < 1 || year > 9999 || !t.isValid()) {
        Out += Value.toString(u"yyyy-MM-dd HH:mm:ss"_s);
        return true;
    }
    char16_t buf[19];
    // Writes V right-aligned with leading zeros: put(5, 3, 2) sets "03" at positions 5 and 6.
    const auto put = [&buf](int At, int V, int Width) {
        for (int i = Width - 1; i >= 0; --i, V /= 10)
            buf[At + i] = char16_t(u'0' + V % 10);
    };
    put(0, year, 4);
    buf[4] = u'-';
    put(5, month, 2);
    buf[7] = u'-';
    put(8, day, 2);
    buf[10] = u' ';
    put(11, t.hour(), 2);
    buf[13] = u':';
    put(14, t.minute(), 2);
    buf[16] = u':';
    put(17, t.second(), 2);
    Out.append(QStringView(buf, std::size(buf)));
    return true;
}

} // namespace

// The types the generator produces are read directly from the variant, without a converted copy.
// An invalid date-time counts as NULL, like an empty variant.
bool AppendValueText(QString &Out, const QVariant &Value)
{
    switch (Value.typeId()) {
    case QMetaType::UnknownType: return false;
    case QMetaType::LongLong: appendWhole(Out, *static_cast<const qint64 *>(Value.constData())); return true;
    case QMetaType::Double:
        Out += QString::number(*static_cast<const double *>(Value.constData()), 'g', QLocale::FloatingPointShortest);
        return true;
    case QMetaType::QDateTime: return appendDateTime(Out, *static_cast<const QDateTime *>(Value.constData()));
    case QMetaType::QString:
        // A text value is never NULL, not even a null string.
        Out += *static_cast<const QString *>(Value.constData());
        return true;
    default: break;
    }
    if (Value.isNull())
        return false;
    Out += Value.toString();
    return true;
}

QString ValueText(const QVariant &Value)
{
    QString text;
    if (!AppendValueText(text, Value))
        return {};
    // Appending an empty string leaves text null, which callers would read as NULL; the literal ""
    // keeps an empty value distinct.
    return text.isNull() ? u""_s : text;
}

void AppendCopyRow(QString &Out, const QVariantList &Values)
{
    static thread_local QString text;
    for (qsizetype i = 0; i < Values.size(); ++i) {
        if (i > 0)
            Out += u'\t';
        const QVariant &v = Values[i];
        // Strings go straight to AppendField without the detour through the buffer. An empty one
        // writes nothing between the tabs, which COPY's text format reads as an empty string, not
        // as NULL.
        if (v.typeId() == QMetaType::QString) {
            const QString &s = *static_cast<const QString *>(v.constData());
            if (!s.isEmpty())
                TDBCopyIn::AppendField(Out, s);
            continue;
        }
        // resize(0) keeps the allocated memory, so the buffer is reused from value to value and
        // row to row.
        text.resize(0);
        if (!AppendValueText(text, v))
            Out += QLatin1String("\\N");
        else if (!text.isEmpty())
            TDBCopyIn::AppendField(Out, text);
    }
    Out += u'\n';
}

// Anything but numbers and NULL is quoted, so the word NULL, an empty string, commas and braces
// stay plain data. The values 5, NULL and a"b become {5,NULL,"a\"b"}.
QString ArrayLiteral(const QVariantList &Values)
{
    QString text;
    text.reserve(Values.size() * 12 + 2);
    text += u'{';
    for (qsizetype i = 0; i < Values.size(); ++i) {
        if (i > 0)
            text += u',';
        const QVariant &v = Values[i];
        const QString s = ValueText(v);
        if (s.isNull()) {
            text += u"NULL"_s;
            continue;
        }
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double) {
            text += s;
            continue;
        }
        text += u'"';
        for (const QChar ch : s) {
            if (ch == u'"' || ch == u'\\')
                text += u'\\';
            text += ch;
        }
        text += u'"';
    }
    text += u'}';
    return text;
}

// Columns follow list order, because COPY matches values to columns by position alone. An empty
// result tells the caller to use INSERT instead.
QString BuildCopySQL(const TColParamList &Cols, TGenMode Mode, const TTableKeys &Keys, const QString &Target)
{
    if (Mode == gmUpdate)
        return {};
    QStringList names;
    for (const TColParams &c : Cols) {
        if (!RuleActive(c, Mode, Keys))
            continue;
        if (c.SetType == stVar)
            return {}; // a fixed value is an expression of the statement
        names << QuoteCatalogName(c.ColumnName);
    }
    return u"COPY "_s + Target + u" ("_s + names.join(u", "_s) + u") FROM STDIN"_s;
}

// The text has no WHERE clause and would change every row as it stands. The caller has to append a
// condition such as KeyCondition's, with a space before it.
QString BuildUpdateSQL(const TColParamList &Cols, const TTableKeys &Keys, const QString &Target)
{
    QStringList sets;
    for (int i = 0; i < Cols.size(); ++i) {
        const TColParams &c = Cols[i];
        if (!RuleActive(c, gmUpdate, Keys))
            continue;
        sets << QuoteCatalogName(c.ColumnName) + u" = "_s +
                    (c.SetType == stVar ? FixedExpressionText(c.Variable) : u":COL%1"_s.arg(i));
    }
    return u"UPDATE "_s + Target + u" SET "_s + sets.join(u", "_s);
}

QString KeyCondition(const QStringList &KeyColumns, const QStringList &Values)
{
    QStringList parts;
    // value(i) returns a null string when Values is shorter than KeyColumns, where at(i) would go
    // out of range.
    for (int i = 0; i < KeyColumns.size(); ++i)
        parts << QuoteCatalogName(KeyColumns[i]) + u" = "_s + QuoteLiteral(Values.value(i));
    return u"WHERE "_s + parts.join(u" AND "_s);
}

namespace {

// The folder is searched rather than the path composed, so the case of the name does not matter on
// a case-sensitive file system either. Name is compared with bare file names, so one that contains
// a path matches nothing.
QString templateFile(const QString &Folder, const QString &Name)
{
    const QDir dir(Folder);
    for (const QFileInfo &f : dir.entryInfoList({u"*"_s}, QDir::Files))
        if (f.fileName().compare(Name + u".txt"_s, Qt::CaseInsensitive) == 0)
            return f.filePath();
    return {};
}

} // namespace

void LoadTemplates(TColParamList &Cols, const QString &Folder)
{
    for (TColParams &c : Cols) {
        if (c.SetType != stTemplate)
            continue;
        // An empty name or a missing file returns before Words is touched, so words already there
        // remain.
        const auto load = [&](const QString &Name, QStringList &Words) {
            if (Name.isEmpty())
                return;
            const QString path = templateFile(Folder, Name);
            if (path.isEmpty())
                return;
            try {
                Words = LoadLinesFromFile(path);
                // Trailing empty lines would otherwise be drawn as empty words. Empty lines
                // between words are kept and can be drawn.
                while (!Words.isEmpty() && Words.last().isEmpty())
                    Words.removeLast();
            } catch (const std::exception &) {
                // An unreadable list gives empty words.
            }
        };
        load(c.TemplateName1, c.Template1);
        load(c.TemplateName2, c.Template2);
    }
}

QStringList TemplateNames(const QString &Folder)
{
    QStringList names;
    for (const QFileInfo &f : QDir(Folder).entryInfoList({u"*.txt"_s, u"*.TXT"_s}, QDir::Files))
        names << f.completeBaseName().toUpper();
    names.removeDuplicates();
    return names;
}
