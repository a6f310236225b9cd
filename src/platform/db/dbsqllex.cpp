// Statement text token by token, by the rules of the server's own scanner.
#include "platform/db/dbsqllex.h"

#include <QByteArray>
#include <QStringDecoder>

namespace {

using K = TSQLTokenKind;

bool isSpace(QChar c)
{
    switch (c.unicode()) {
    case u' ': case u'\t': case u'\n': case u'\r': case u'\f': case u'\v':
        return true;
    default:
        return false;
    }
}

// The blanks of the server's scanner. A vertical tab is none of them: the server refuses
// it outside a literal, so it neither joins a literal's parts nor stands between UESCAPE
// and its character.
bool isScannerBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

bool IsSQLOperatorChar(QChar c)
{
    switch (c.unicode()) {
    case u'~': case u'!': case u'@': case u'#': case u'^': case u'&': case u'|': case u'`': case u'?':
    case u'+': case u'-': case u'*': case u'/': case u'%': case u'<': case u'>': case u'=':
        return true;
    default:
        return false;
    }
}

namespace {

// How a literal's body is read: doubled quotes, and backslash escapes in E''. Bit and hex
// strings end at their first quote.
enum class Quote : quint8 { Plain, Escape, Bits };

class Reader {
public:
    explicit Reader(QStringView s) : s(s), n(s.size()) {}

    QChar at(qsizetype i) const { return i < n ? s[i] : QChar(); }

    TSQLToken token(qsizetype pos, qsizetype end, K kind, bool closed = true) const
    {
        return TSQLToken{pos, qint32(end - pos), kind, closed};
    }

    // From the opening quote at `i`; the literal goes on after a line end when its next
    // part opens there, as the server joins 'a'<line end>'b'.
    TSQLToken string(qsizetype start, qsizetype i, Quote mode) const
    {
        for (;;) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = s[i];
                if (c == u'\\' && mode == Quote::Escape) {
                    i = qMin(i + 2, n);
                    continue;
                }
                if (c == u'\'') {
                    if (mode != Quote::Bits && at(i + 1) == u'\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                ++i;
            }
            if (!closed)
                return token(start, n, K::String, false);
            const qsizetype next = continuation(i);
            if (next < 0)
                return token(start, i, K::String);
            i = next;
        }
    }

    // The index of the quote that continues a literal ending at `i`: only blanks and
    // line comments stand between, and at least one line end. -1 when none does.
    qsizetype continuation(qsizetype i) const
    {
        bool lineEnd = false;
        while (i < n) {
            const QChar c = s[i];
            if (c == u'\n' || c == u'\r') {
                lineEnd = true;
                ++i;
            } else if (isScannerBlank(c)) {
                ++i;
            } else if (c == u'-' && at(i + 1) == u'-') {
                while (i < n && s[i] != u'\n' && s[i] != u'\r')
                    ++i;
            } else {
                break;
            }
        }
        return lineEnd && at(i) == u'\'' ? i : -1;
    }

    TSQLToken quotedName(qsizetype start, qsizetype i) const
    {
        ++i;
        while (i < n) {
            if (s[i] == u'"') {
                if (at(i + 1) == u'"') {
                    i += 2;
                    continue;
                }
                return token(start, i + 1, K::QuotedName);
            }
            ++i;
        }
        return token(start, n, K::QuotedName, false);
    }

    TSQLToken lineComment(qsizetype i) const
    {
        qsizetype j = i + 2;
        while (j < n && s[j] != u'\n' && s[j] != u'\r')
            ++j;
        return token(i, j, K::LineComment);
    }

    TSQLToken blockComment(qsizetype i) const
    {
        int depth = 0;
        qsizetype j = i;
        while (j < n) {
            if (s[j] == u'/' && at(j + 1) == u'*') {
                ++depth;
                j += 2;
            } else if (s[j] == u'*' && at(j + 1) == u'/') {
                j += 2;
                if (--depth == 0)
                    return token(i, j, K::BlockComment);
            } else {
                ++j;
            }
        }
        return token(i, n, K::BlockComment, false);
    }

    // At a "$" that starts a token: $1, a $tag$ body, or the "$" alone. A tag is made of
    // name characters other than "$" and does not begin with a digit.
    TSQLToken dollar(qsizetype i) const
    {
        if (isDigit(at(i + 1)))
            return number(i, i + 1, K::Param);
        qsizetype j = i + 1;
        if (j < n && IsSQLNameStart(s[j])) {
            ++j;
            while (j < n && (IsSQLNameStart(s[j]) || isDigit(s[j])))
                ++j;
        }
        if (at(j) != u'$')
            return token(i, i + 1, K::Other);
        const QStringView tag = s.mid(i, j - i + 1);
        const qsizetype close = s.indexOf(tag, j + 1);
        if (close < 0)
            return token(i, n, K::DollarBody, false);
        return token(i, close + tag.size(), K::DollarBody);
    }

    qsizetype digits(qsizetype j) const
    {
        // "_" between digits groups them (1_000).
        while (j < n && (isDigit(s[j]) || (s[j] == u'_' && isDigit(at(j + 1)) && j > 0 && isDigit(s[j - 1]))))
            ++j;
        return j;
    }

    // A number from `i` whose digits start at `j` (after its point when `fraction`):
    // integer and decimal part, exponent, then the name characters glued to it, which the
    // server takes as part of it (and refuses). "1..2" is 1, "..", 2.
    TSQLToken number(qsizetype i, qsizetype j, K kind = K::Number, bool fraction = false) const
    {
        j = digits(j);
        if (kind == K::Number) {
            if (!fraction && at(j) == u'.' && at(j + 1) != u'.')
                j = digits(j + 1);
            if (at(j) == u'e' || at(j) == u'E') {
                qsizetype k = j + 1;
                if (at(k) == u'+' || at(k) == u'-')
                    ++k;
                if (isDigit(at(k)))
                    j = digits(k);
            }
        }
        if (j < n && IsSQLNameStart(s[j]))
            while (j < n && IsSQLNameChar(s[j]))
                ++j;
        return token(i, j, kind);
    }

    // A run of operator characters, cut before a comment, and without trailing "+" and
    // "-" unless it holds a character that no SQL operator has (so "=-" is "=" then "-",
    // while "@-" stays one operator).
    TSQLToken op(qsizetype i) const
    {
        qsizetype j = i + 1;
        while (j < n && IsSQLOperatorChar(s[j])) {
            if ((s[j] == u'-' && at(j + 1) == u'-') || (s[j] == u'/' && at(j + 1) == u'*'))
                break;
            ++j;
        }
        if (j - i > 1 && (s[j - 1] == u'+' || s[j - 1] == u'-')) {
            bool special = false;
            for (qsizetype k = i; k < j - 1 && !special; ++k) {
                switch (s[k].unicode()) {
                case u'~': case u'!': case u'@': case u'#': case u'^': case u'&': case u'|': case u'`':
                case u'?': case u'%':
                    special = true;
                    break;
                default:
                    break;
                }
            }
            if (!special)
                while (j - i > 1 && (s[j - 1] == u'+' || s[j - 1] == u'-'))
                    --j;
        }
        return token(i, j, K::Operator);
    }

    TSQLToken read(qsizetype i) const
    {
        const QChar c = s[i];
        const QChar next = at(i + 1);
        if (isSpace(c)) {
            qsizetype j = i + 1;
            while (j < n && isSpace(s[j]))
                ++j;
            return token(i, j, K::Space);
        }
        switch (c.unicode()) {
        case u'-':
            if (next == u'-')
                return lineComment(i);
            break;
        case u'/':
            if (next == u'*')
                return blockComment(i);
            break;
        case u'\'':
            return string(i, i, Quote::Plain);
        case u'"':
            return quotedName(i, i);
        case u'e': case u'E':
            if (next == u'\'')
                return string(i, i + 1, Quote::Escape);
            break;
        case u'b': case u'B': case u'x': case u'X':
            if (next == u'\'')
                return string(i, i + 1, Quote::Bits);
            break;
        case u'n': case u'N':
            if (next == u'\'')
                return string(i, i + 1, Quote::Plain);
            break;
        case u'u': case u'U':
            if (next == u'&' && at(i + 2) == u'\'')
                return string(i, i + 2, Quote::Plain);
            if (next == u'&' && at(i + 2) == u'"')
                return quotedName(i, i + 2);
            break;
        case u'$':
            return dollar(i);
        case u':':
            if (next == u':')
                return token(i, i + 2, K::Punct);
            if (next == u'=')
                return token(i, i + 2, K::Operator);
            return token(i, i + 1, K::Punct);
        case u'.':
            if (isDigit(next))
                return number(i, i + 1, K::Number, true);
            return token(i, next == u'.' ? i + 2 : i + 1, K::Punct);
        case u'(': case u')': case u'[': case u']': case u',': case u';':
            return token(i, i + 1, K::Punct);
        default:
            break;
        }
        if (isDigit(c))
            return number(i, i);
        if (IsSQLNameStart(c)) {
            qsizetype j = i + 1;
            while (j < n && IsSQLNameChar(s[j]))
                ++j;
            return token(i, j, K::Name);
        }
        if (IsSQLOperatorChar(c))
            return op(i);
        return token(i, i + 1, K::Other);
    }

    QStringView s;
    qsizetype n;
};

} // namespace

bool TSQLLexer::Next(TSQLToken &token)
{
    if (m_pos >= m_s.size())
        return false;
    token = Reader(m_s).read(m_pos);
    m_pos = token.End();
    return true;
}

TSQLToken TSQLLexer::ReadAt(QStringView text, qsizetype pos)
{
    if (pos < 0 || pos >= text.size())
        return TSQLToken{pos, 0, K::Space, true};
    return Reader(text).read(pos);
}

TSQLToken SQLNonCodeAt(QStringView text, qsizetype pos)
{
    const TSQLToken none{pos, 0, K::Space, true};
    if (pos < 0 || pos >= text.size())
        return none;
    const Reader r(text);
    const QChar c = text[pos];
    const auto startsWord = [&](qsizetype at) { return at <= 0 || !IsSQLNameChar(text[at - 1]); };
    switch (c.unicode()) {
    case u'\'': {
        // The prefix letter before the quote, when it starts a word of its own, says how
        // the literal reads.
        const QChar prefix = pos > 0 ? text[pos - 1] : QChar();
        if ((prefix == u'e' || prefix == u'E') && startsWord(pos - 1))
            return r.string(pos, pos, Quote::Escape);
        if ((prefix == u'b' || prefix == u'B' || prefix == u'x' || prefix == u'X') && startsWord(pos - 1))
            return r.string(pos, pos, Quote::Bits);
        return r.string(pos, pos, Quote::Plain);
    }
    case u'"':
        return r.quotedName(pos, pos);
    case u'$': {
        // A "$" goes on with a name (a$b) but not with a number or a parameter (1$$ and
        // $1$$ open a body after the digits).
        qsizetype w = pos;
        while (w > 0 && IsSQLNameChar(text[w - 1]))
            --w;
        qsizetype d = w < pos && text[w] == u'$' ? w + 1 : w;
        const bool numeric = d < pos && isDigit(text[d]);
        while (numeric && d < pos && (isDigit(text[d]) || text[d] == u'_'))
            ++d;
        if (w < pos && !(numeric && d == pos))
            return none;
        if (const TSQLToken t = r.dollar(pos); t.Kind == K::DollarBody)
            return t;
        return none;
    }
    case u'-':
        return r.at(pos + 1) == u'-' ? r.lineComment(pos) : none;
    case u'/':
        return r.at(pos + 1) == u'*' ? r.blockComment(pos) : none;
    default:
        return none;
    }
}

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isHighSurrogate(char32_t Code)
{
    return Code >= 0xD800 && Code <= 0xDBFF;
}

bool isLowSurrogate(char32_t Code)
{
    return Code >= 0xDC00 && Code <= 0xDFFF;
}

// The value of a literal as its escapes build it: characters, and the bytes that octal and
// hex escapes make, which the server checks against its encoding.
class ValueBuilder {
public:
    explicit ValueBuilder(bool ServerUtf8) : m_utf8(ServerUtf8) {}

    void Char(QChar c)
    {
        flush();
        m_value += c;
    }
    void Code(char32_t Code)
    {
        // Code 0, a surrogate and anything past the last plane are no character.
        if (Code == 0 || Code > 0x10FFFF || isHighSurrogate(Code) || isLowSurrogate(Code)) {
            m_ok = false;
            return;
        }
        flush();
        // Not through fromUcs4, which takes a U+FEFF at the start for a byte-order mark
        // and drops it.
        if (QChar::requiresSurrogates(Code)) {
            m_value += QChar(QChar::highSurrogate(Code));
            m_value += QChar(QChar::lowSurrogate(Code));
        } else {
            m_value += QChar(char16_t(Code));
        }
    }
    void Byte(unsigned char b)
    {
        if (b == 0)
            m_ok = false;
        else if (b < 0x80 && m_bytes.isEmpty())
            m_value += QChar(b);
        else
            m_bytes += char(b);
    }
    void Fail() { m_ok = false; }
    std::optional<QString> Result()
    {
        flush();
        return m_ok ? std::optional<QString>(m_value) : std::nullopt;
    }

private:
    void flush()
    {
        if (m_bytes.isEmpty())
            return;
        if (!m_utf8) {
            m_ok = false;
        } else {
            // EF BB BF is the character U+FEFF here, not a byte-order mark to drop.
            QStringDecoder decode(QStringDecoder::Utf8,
                                  QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            const QString text = decode(m_bytes);
            if (decode.hasError())
                m_ok = false;
            m_value += text;
        }
        m_bytes.clear();
    }

    bool m_utf8;
    bool m_ok = true;
    QString m_value;
    QByteArray m_bytes;
};

// Reads `digits` hex digits at `at`; -1 when one is missing.
qint64 hexRun(QStringView s, qsizetype at, int digits)
{
    qint64 value = 0;
    for (int k = 0; k < digits; ++k) {
        const int d = at + k < s.size() ? hexDigit(s[at + k]) : -1;
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

// One backslash escape of E'…' at `i` (the backslash), by the server's rules: \b \f \n \r
// \t, \ooo and \xh[h] make bytes, \uXXXX and \UXXXXXXXX characters (a surrogate pair as
// two escapes), any other character stands for itself. The index after it.
qsizetype backslashEscape(QStringView s, qsizetype i, ValueBuilder &Out)
{
    const QChar e = s[i + 1];
    switch (e.unicode()) {
    case u'b': Out.Char(u'\b'); return i + 2;
    case u'f': Out.Char(u'\f'); return i + 2;
    case u'n': Out.Char(u'\n'); return i + 2;
    case u'r': Out.Char(u'\r'); return i + 2;
    case u't': Out.Char(u'\t'); return i + 2;
    case u'x': {
        qsizetype j = i + 2;
        int value = 0;
        while (j < i + 4 && j < s.size() && hexDigit(s[j]) >= 0)
            value = value * 16 + hexDigit(s[j++]);
        if (j == i + 2)
            Out.Char(e);
        else
            Out.Byte(static_cast<unsigned char>(value));
        return j;
    }
    case u'u':
    case u'U': {
        const int width = e == u'u' ? 4 : 8;
        const qint64 code = hexRun(s, i + 2, width);
        if (code < 0) {
            Out.Fail();
            return i + 2;
        }
        qsizetype j = i + 2 + width;
        if (isHighSurrogate(char32_t(code))) {
            // The low half must follow at once, as an escape of its own.
            const QChar next = j + 1 < s.size() && s[j] == u'\\' ? s[j + 1] : QChar();
            const int lowWidth = next == u'u' ? 4 : next == u'U' ? 8 : 0;
            const qint64 low = lowWidth ? hexRun(s, j + 2, lowWidth) : -1;
            if (low < 0 || !isLowSurrogate(char32_t(low))) {
                Out.Fail();
                return j;
            }
            Out.Code(0x10000 + ((char32_t(code) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
            return j + 2 + lowWidth;
        }
        Out.Code(code > 0x10FFFF ? 0x110000 : char32_t(code));
        return j;
    }
    default:
        if (e >= u'0' && e <= u'7') {
            qsizetype j = i + 1;
            int value = 0;
            while (j < i + 4 && j < s.size() && s[j] >= u'0' && s[j] <= u'7')
                value = value * 8 + (s[j++].unicode() - u'0');
            // The server keeps the low byte of \400 … \777.
            Out.Byte(static_cast<unsigned char>(value & 0xFF));
            return j;
        }
        Out.Char(e);
        return i + 2;
    }
}

// The text of U&'…' (its doubled quotes already single) with Escape as its escape
// character: \XXXX and \+XXXXXX make characters (a surrogate pair as two escapes), a
// doubled escape character stands for itself; anything else after it is refused.
std::optional<QString> unicodeEscapes(QStringView Raw, QChar Escape)
{
    ValueBuilder out(true);
    char32_t high = 0; // the first half of a surrogate pair, while its second is due
    for (qsizetype i = 0; i < Raw.size();) {
        if (Raw[i] != Escape) {
            if (high)
                return std::nullopt;
            out.Char(Raw[i++]);
            continue;
        }
        if (!high && i + 1 < Raw.size() && Raw[i + 1] == Escape) {
            out.Char(Escape);
            i += 2;
            continue;
        }
        qint64 code = hexRun(Raw, i + 1, 4);
        qsizetype next = i + 5;
        if (code < 0 && i + 1 < Raw.size() && Raw[i + 1] == u'+') {
            code = hexRun(Raw, i + 2, 6);
            next = i + 8;
        }
        if (code < 0)
            return std::nullopt;
        i = next;
        if (high) {
            if (!isLowSurrogate(char32_t(code)))
                return std::nullopt;
            out.Code(0x10000 + ((high - 0xD800) << 10) + (char32_t(code) - 0xDC00));
            high = 0;
        } else if (isHighSurrogate(char32_t(code))) {
            high = char32_t(code);
        } else {
            out.Code(code > 0x10FFFF ? 0x110000 : char32_t(code));
        }
    }
    if (high)
        return std::nullopt;
    return out.Result();
}

// The position of the next token after `i` that is neither blank nor a comment.
qsizetype skipBlanks(QStringView s, qsizetype i)
{
    while (i < s.size()) {
        if (isScannerBlank(s[i])) {
            ++i;
            continue;
        }
        const TSQLToken t = TSQLLexer::ReadAt(s, i);
        if (t.Kind != K::LineComment && t.Kind != K::BlockComment)
            break;
        i = t.End();
    }
    return i;
}

} // namespace

TSQLString SQLStringAt(QStringView text, qsizetype pos, const TSQLLiteralRules &Rules)
{
    TSQLString out;
    out.End = pos;
    const qsizetype n = text.size();
    if (pos < 0 || pos >= n)
        return out;
    const Reader r(text);
    const QChar c = text[pos];
    const QChar next = r.at(pos + 1);
    if (c == u'$') {
        const TSQLToken body = r.dollar(pos);
        if (body.Kind != K::DollarBody)
            return out;
        out.End = body.End();
        out.Closed = body.Closed;
        if (body.Closed) {
            const qsizetype tag = text.indexOf(u'$', pos + 1) + 1 - pos;
            out.Value = text.mid(pos + tag, body.Len - 2 * tag).toString();
        }
        return out;
    }
    enum class Mode { Plain, Escape, Unicode, Bits };
    Mode mode;
    qsizetype quote = pos + 1;
    const Mode plain = Rules.StandardConformingStrings ? Mode::Plain : Mode::Escape;
    if (c == u'\'') {
        mode = plain;
        quote = pos;
    } else if ((c == u'e' || c == u'E') && next == u'\'') {
        mode = Mode::Escape;
    } else if ((c == u'n' || c == u'N') && next == u'\'') {
        mode = plain;
    } else if ((c == u'b' || c == u'B' || c == u'x' || c == u'X') && next == u'\'') {
        mode = Mode::Bits;
    } else if ((c == u'u' || c == u'U') && next == u'&' && r.at(pos + 2) == u'\'') {
        mode = Mode::Unicode;
        quote = pos + 2;
    } else {
        return out;
    }

    ValueBuilder value(Rules.ServerUtf8);
    QString raw; // the text of U&'…' before its escapes are read
    qsizetype i = quote + 1;
    for (;;) {
        bool closed = false;
        while (i < n) {
            const QChar ch = text[i];
            if (ch == u'\'') {
                if (mode != Mode::Bits && r.at(i + 1) == u'\'') {
                    value.Char(ch);
                    raw += ch;
                    i += 2;
                    continue;
                }
                ++i;
                closed = true;
                break;
            }
            if (ch == u'\\' && mode == Mode::Escape) {
                if (i + 1 >= n) {
                    i = n;
                    break;
                }
                i = backslashEscape(text, i, value);
                continue;
            }
            value.Char(ch);
            raw += ch;
            ++i;
        }
        if (!closed) {
            out.End = n;
            return out;
        }
        const qsizetype part = r.continuation(i);
        if (part < 0)
            break;
        i = part + 1;
    }
    out.End = i;
    out.Closed = true;
    if (mode == Mode::Bits)
        return out;
    if (mode != Mode::Unicode) {
        out.Value = value.Result();
        return out;
    }
    // UESCAPE names another escape character in a simple literal ('…', E'…' or a dollar
    // body; not N'…', U&'…' or a bit string): one ASCII character that cannot be taken
    // for a part of an escape or for a blank.
    QChar escape = u'\\';
    const qsizetype word = skipBlanks(text, i);
    const TSQLToken uescape = TSQLLexer::ReadAt(text, word);
    if (uescape.Kind == K::Name && text.mid(word, uescape.Len).compare(u"UESCAPE", Qt::CaseInsensitive) == 0) {
        const qsizetype at = skipBlanks(text, uescape.End());
        const QChar first = r.at(at);
        const bool simple = first == u'\'' || first == u'$' || ((first == u'e' || first == u'E') && r.at(at + 1) == u'\'');
        const TSQLString given = simple ? SQLStringAt(text, at, Rules) : TSQLString{};
        if (!given.Closed)
            return out;
        out.End = given.End;
        const QString e = given.Value.value_or(QString());
        if (e.size() != 1 || e[0].unicode() >= 0x80 || hexDigit(e[0]) >= 0 || e[0] == u'+' || e[0] == u'\''
            || e[0] == u'"' || isScannerBlank(e[0]))
            return out;
        escape = e[0];
    }
    if (Rules.StandardConformingStrings)
        out.Value = unicodeEscapes(raw, escape);
    return out;
}
