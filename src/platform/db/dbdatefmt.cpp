// Compiled date and time display formats.
#include "platform/db/dbdatefmt.h"

#include <QDateTime>

#include <algorithm>

namespace {

// The run of equal characters at `i`.
qsizetype runLength(const QString &format, qsizetype i)
{
    // `i` must be a valid index, so the run is at least 1 long. The bounds test comes before the
    // read, which lets a run reach the end of the format.
    qsizetype j = i + 1;
    while (j < format.size() && format[j] == format[i])
        ++j;
    return j - i;
}

// The text of a quoted part starting at the quote at `i`; `i` ends after it. "''" is one
// quote, inside or outside a quoted part.
QString quotedText(const QString &format, qsizetype &i)
{
    // Steps over the opening quote. A second quote right after it makes a literal quote; otherwise
    // the part runs to its closing quote, with doubled quotes inside kept as one: 'o''clock' gives
    // o'clock. A part that is not closed takes the rest of the format, and `i` then ends at its
    // size.
    ++i;
    if (i < format.size() && format[i] == QLatin1Char('\'')) {
        ++i;
        return QStringLiteral("'");
    }
    QString text;
    while (i < format.size()) {
        if (format[i] == QLatin1Char('\'')) {
            if (i + 1 < format.size() && format[i + 1] == QLatin1Char('\'')) {
                text += QLatin1Char('\'');
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        text += format[i++];
    }
    return text;
}

// Numbers written at `out` with a fixed count of digits (put1: one or two), returning the
// end: a grid formats millions of these.
inline char16_t *put2(char16_t *out, int value)
{
    // `value` must be 0 to 99: 100 would give '0' + 10, which is ':'. Format() checks the ranges
    // before it takes the compiled path.
    out[0] = char16_t(u'0' + value / 10);
    out[1] = char16_t(u'0' + value % 10);
    return out + 2;
}

inline char16_t *put1(char16_t *out, int value)
{
    if (value >= 10)
        return put2(out, value);
    *out = char16_t(u'0' + value);
    return out + 1;
}

// Takes 0 to 999 and keeps leading zeros: 7 is written as 0 and then put2(7), so 007.
inline char16_t *put3(char16_t *out, int value)
{
    *out = char16_t(u'0' + value / 100);
    return put2(out + 1, value % 100);
}

// 2024 is written as put2(20) and put2(24), and 99 as 0099.
inline char16_t *put4(char16_t *out, int value)
{
    return put2(put2(out, value / 100), value % 100);
}

// Values the compiled form must render exactly as Qt does before it is trusted: small
// and large fields, midnight and noon, trailing zeros of the milliseconds.
constexpr TDateTimeParts kProbes[] = {
    {2024, 1, 5, 3, 4, 5, 7},   {1999, 12, 31, 23, 59, 59, 999}, {99, 10, 10, 12, 0, 0, 120},
    {2000, 2, 29, 0, 0, 0, 0},  {5, 6, 7, 13, 30, 9, 100},       {2026, 11, 22, 11, 11, 11, 10},
};

} // namespace

// Compiles the format, then renders the probes both ways. One differing text turns the compiled
// form off for good, and Format() then hands its values to Qt. The pieces already built stay
// behind unused, since m_compiled guards them.
TDisplayFormat::TDisplayFormat(const QString &format, Parts parts)
    : m_format(format)
    , m_parts(parts)
{
    m_compiled = compile();
    if (!m_compiled)
        return;
    for (const TDateTimeParts &probe : kProbes) {
        if (formatCompiled(probe) != formatByQt(probe)) {
            m_compiled = false;
            return;
        }
    }
}

// Cuts the format into literal texts and numbers, in order. "yyyy/MM/dd" becomes Year4, "/",
// Month2, "/", Day2. Returning false leaves the pieces half built, so they may be read only when
// this returned true.
bool TDisplayFormat::compile()
{
    const bool date = m_parts != Parts::Time;
    const bool time = m_parts != Parts::Date;
    QString text;
    // Literal text collects in `text` until a number or the end of the format, so quoted and plain
    // characters that touch become one piece.
    auto addText = [this](QString &pending) {
        if (pending.isEmpty())
            return;
        m_pieces.append({Item::Text, m_texts.size(), pending.size()});
        m_texts += pending;
        pending.clear();
    };
    // The pending text goes out first; otherwise it would land behind the number that follows it.
    auto add = [&](Item item) {
        addText(text);
        m_pieces.append({item});
        m_length += 4;   // the widest number: a year below 10000
    };
    qsizetype i = 0;
    while (i < m_format.size()) {
        const QChar c = m_format[i];
        if (c == QLatin1Char('\'')) {
            text += quotedText(m_format, i);
            continue;
        }
        // `used` is how much of the run one item consumes. What is left over is read again as a
        // new run on the next pass.
        const qsizetype run = runLength(m_format, i);
        qsizetype used = 0;
        if (date && (c == QLatin1Char('y') || c == QLatin1Char('M') || c == QLatin1Char('d'))) {
            if (c == QLatin1Char('y')) {
                // "yyyyy" gives Year4 and then a single "y", which is plain text; "yyy" gives
                // Year2 and "y".
                used = run >= 4 ? 4 : run >= 2 ? 2 : 1;
                if (used == 1)
                    text += c;
                else
                    add(used == 4 ? Item::Year4 : Item::Year2);
            } else {
                used = qMin<qsizetype>(run, 4);
                if (used > 2)
                    return false;   // day and month names
                if (c == QLatin1Char('M'))
                    add(used == 1 ? Item::Month1 : Item::Month2);
                else
                    add(used == 1 ? Item::Day1 : Item::Day2);
            }
        } else if (time) {
            switch (c.unicode()) {
            case 'h':
            case 'H':
                // "hhh" gives Hour2 and then Hour1, since an item takes at most two letters.
                used = qMin<qsizetype>(run, 2);
                add(used == 1 ? Item::Hour1 : Item::Hour2);
                break;
            case 'm':
                used = qMin<qsizetype>(run, 2);
                add(used == 1 ? Item::Minute1 : Item::Minute2);
                break;
            case 's':
                used = qMin<qsizetype>(run, 2);
                add(used == 1 ? Item::Second1 : Item::Second2);
                break;
            case 'z':
                // A run of two is taken as two separate "z" items, because less than three letters
                // consume one at a time.
                used = run >= 3 ? 3 : 1;
                add(used == 1 ? Item::Msec1 : Item::Msec3);
                break;
            case 'a':
            case 'A':
            case 't':
                return false;   // AM/PM (which also changes "h") and time zones
            default:
                break;
            }
        }
        // Nothing claimed the run, so it is literal. This covers separators and also letters of
        // the other half, such as "h" in a date-only format or "y" in a time-only one.
        if (used == 0) {
            text += QString(run, c);
            used = run;
        }
        i += used;
    }
    addText(text);
    // An upper bound for the result: "h:mm" reserves 4 + 4 + 1 = 9 characters, though "3:04" needs
    // 4. The variable-width path allocates this much and writes without bounds checks, so a wider
    // item must raise the count in `add`.
    m_length += m_texts.size();
    buildTemplate();
    return true;
}

// Tries to lay the pieces out as one ready text with known number positions. A single number of
// varying width moves what follows it, so the attempt is then dropped and formatCompiled() writes
// piece by piece.
void TDisplayFormat::buildTemplate()
{
    struct Width {
        Item Kind;
        int Digits;
    };
    // Kinds absent here, the one-letter items, vary in width. A kind added here also needs a case
    // in the slot switch of formatCompiled(), or its zeros would stay in the result.
    static constexpr Width fixed[] = {{Item::Year2, 2},  {Item::Year4, 4},   {Item::Month2, 2}, {Item::Day2, 2},
                                      {Item::Hour2, 2},  {Item::Minute2, 2}, {Item::Second2, 2}, {Item::Msec3, 3}};
    for (const Piece &piece : std::as_const(m_pieces)) {
        if (piece.Kind == Item::Text) {
            m_template += QStringView(m_texts).sliced(piece.TextFrom, piece.TextLength);
            continue;
        }
        const auto width = std::find_if(std::begin(fixed), std::end(fixed),
                                        [&piece](const Width &w) { return w.Kind == piece.Kind; });
        if (width == std::end(fixed)) {
            m_template.clear();
            m_slots.clear();
            return;
        }
        // The slot is the template's length before its digits are added: "yyyy/MM/dd" gives slots
        // at 0, 5 and 8 in "0000/00/00".
        m_slots.append({piece.Kind, m_template.size()});
        m_template += QString(width->Digits, u'0');
    }
    m_fixedWidth = true;
}

QString TDisplayFormat::Format(const TDateTimeParts &value) const
{
    // The compiled form has room for numbers of up to four digits.
    const bool fits = value.Year >= 0 && value.Year <= 9999 && value.Msec >= 0 && value.Msec <= 999
        && value.Month >= 0 && value.Month <= 99 && value.Day >= 0 && value.Day <= 99 && value.Hour >= 0
        && value.Hour <= 99 && value.Minute >= 0 && value.Minute <= 99 && value.Second >= 0 && value.Second <= 99;
    // A field out of range goes to Qt, because the digit writers would produce wrong characters or
    // overrun their places.
    return m_compiled && fits ? formatCompiled(value) : formatByQt(value);
}

// Needs a successful compile() and fields within the ranges Format() tests; the constructor calls
// it directly with probes that meet them.
QString TDisplayFormat::formatCompiled(const TDateTimeParts &v) const
{
    if (m_fixedWidth) {
        // The uninitialized characters are all covered by the template copy, and the slots then
        // overwrite their zeros in place.
        QString out(m_template.size(), Qt::Uninitialized);
        char16_t *const at = reinterpret_cast<char16_t *>(out.data());
        std::copy_n(reinterpret_cast<const char16_t *>(m_template.constData()), m_template.size(), at);
        for (const Slot &slot : m_slots) {
            switch (slot.Kind) {
            case Item::Year2: put2(at + slot.At, v.Year % 100); break;
            case Item::Year4: put4(at + slot.At, v.Year); break;
            case Item::Month2: put2(at + slot.At, v.Month); break;
            case Item::Day2: put2(at + slot.At, v.Day); break;
            case Item::Hour2: put2(at + slot.At, v.Hour); break;
            case Item::Minute2: put2(at + slot.At, v.Minute); break;
            case Item::Second2: put2(at + slot.At, v.Second); break;
            case Item::Msec3: put3(at + slot.At, v.Msec); break;
            default: break;
            }
        }
        return out;
    }
    // One allocation per value: the pieces are written straight into the result.
    QString out(m_length, Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *p = begin;
    const char16_t *const texts = reinterpret_cast<const char16_t *>(m_texts.constData());
    for (const Piece &piece : m_pieces) {
        switch (piece.Kind) {
        case Item::Text:
            p = std::copy_n(texts + piece.TextFrom, piece.TextLength, p);
            break;
        case Item::Year2: p = put2(p, v.Year % 100); break;
        case Item::Year4: p = put4(p, v.Year); break;
        case Item::Month1: p = put1(p, v.Month); break;
        case Item::Month2: p = put2(p, v.Month); break;
        case Item::Day1: p = put1(p, v.Day); break;
        case Item::Day2: p = put2(p, v.Day); break;
        case Item::Hour1: p = put1(p, v.Hour); break;
        case Item::Hour2: p = put2(p, v.Hour); break;
        case Item::Minute1: p = put1(p, v.Minute); break;
        case Item::Minute2: p = put2(p, v.Minute); break;
        case Item::Second1: p = put1(p, v.Second); break;
        case Item::Second2: p = put2(p, v.Second); break;
        case Item::Msec3: p = put3(p, v.Msec); break;
        case Item::Msec1:
            // "z" is the fraction of the second: 3 digits without their trailing zeros
            // (at most two of them go, so 0 stays "0"), counted over the text so far.
            p = put3(p, v.Msec);
            // 120 becomes "12", 100 becomes "1" and 0 becomes "0", while 7 stays "007". Three
            // digits were just written, so cutting two cannot reach the text before them.
            for (int k = 0; k < 2 && p > begin && p[-1] == u'0'; ++k)
                --p;
            break;
        }
    }
    // Cuts the reserve down to what was written.
    out.truncate(p - begin);
    return out;
}

// The reference the probes are compared with, and the fallback for formats and values the compiled
// form does not take. Qt gives an empty text for an invalid date or time.
QString TDisplayFormat::formatByQt(const TDateTimeParts &v) const
{
    const QDate date(v.Year, v.Month, v.Day);
    const QTime time(v.Hour, v.Minute, v.Second, v.Msec);
    switch (m_parts) {
    case Parts::Date: return date.toString(m_format);
    case Parts::Time: return time.toString(m_format);
    case Parts::DateTime: break;
    }
    return QDateTime(date, time).toString(m_format);
}
