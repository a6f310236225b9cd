// Statement text token by token, by the rules of the server's own scanner.
#include "platform/db/dbsqllex.h"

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
            } else if (isSpace(c)) {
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
