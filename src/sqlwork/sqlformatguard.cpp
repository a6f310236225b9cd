// The guard reads text the way the server's flex scanner does: at each place every rule
// of the scanner's first state is tried, the longest match wins and the earlier rule wins
// a tie; a rule that gives back part of its match (an operator ending in "-", a "$" that
// opens nothing) says how much it keeps. Each rule reads its whole literal, comment or
// body, so that one match is one piece to compare.
#include "sqlwork/sqlformatguard.h"

#include <QStringView>

namespace {

enum class Piece : quint8 { Blank, Exact, Name };

struct Match {
    qsizetype length = 0; // what the rule matched (decides between rules)
    qsizetype keep = 0;   // what it keeps as its token
    Piece piece = Piece::Exact;
};

using Rule = Match (*)(QStringView s, qsizetype i);

QChar charAt(QStringView s, qsizetype i)
{
    return i < s.size() ? s[i] : QChar();
}

bool oneOf(QChar c, QStringView set)
{
    return !c.isNull() && set.contains(c);
}

// [ \t\n\r\f\v]
bool space(QChar c)
{
    return oneOf(c, u" \t\n\r\f\v");
}
bool newline(QChar c)
{
    return c == u'\n' || c == u'\r';
}
bool digit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
// ident_start [A-Za-z\200-\377_]; the UTF-8 bytes of every character beyond ASCII are
// in \200-\377.
bool identStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c.unicode() >= 0x80;
}
// ident_cont [A-Za-z\200-\377_0-9\$]
bool identCont(QChar c)
{
    return identStart(c) || digit(c) || c == u'$';
}
// dolq_cont [A-Za-z\200-\377_0-9]
bool dolqCont(QChar c)
{
    return identStart(c) || digit(c);
}
// op_chars [\~\!\@\#\^\&\|\`\?\+\-\*\/\%\<\>\=]
bool opChar(QChar c)
{
    return oneOf(c, u"~!@#^&|`?+-*/%<>=");
}

Match whole(qsizetype length, Piece piece = Piece::Exact)
{
    return {length, length, piece};
}

// {whitespace}: {space}+, or a "--" comment (kept: a comment is part of the text).
Match ruleSpace(QStringView s, qsizetype i)
{
    qsizetype j = i;
    while (space(charAt(s, j)))
        ++j;
    return whole(j - i, Piece::Blank);
}

Match ruleLineComment(QStringView s, qsizetype i)
{
    if (charAt(s, i) != u'-' || charAt(s, i + 1) != u'-')
        return {};
    qsizetype j = i + 2;
    while (j < s.size() && !newline(s[j]))
        ++j;
    return whole(j - i);
}

// <xc>: comments nest; {xcstart} opens one more, {xcstop} (\*+\/) closes one.
Match ruleBlockComment(QStringView s, qsizetype i)
{
    if (charAt(s, i) != u'/' || charAt(s, i + 1) != u'*')
        return {};
    qsizetype j = i + 2;
    int depth = 1;
    while (j < s.size() && depth > 0) {
        if (s[j] == u'/' && charAt(s, j + 1) == u'*') {
            ++depth;
            j += 2;
        } else if (s[j] == u'*') {
            qsizetype k = j;
            while (charAt(s, k) == u'*')
                ++k;
            if (charAt(s, k) == u'/') {
                --depth;
                j = k + 1;
            } else {
                j = k;
            }
        } else {
            ++j;
        }
    }
    return whole(j - i);
}

enum class Body : quint8 { Q, E, B }; // <xq>/<xus>, <xe>, <xb>/<xh>

// A literal from its opening quote at `q` to the end of its last part: <xqs> looks past
// the closing quote for {quotecontinue}, a line end among blanks and "--" comments
// followed by a quote, which goes on with the same literal.
qsizetype literalEnd(QStringView s, qsizetype q, Body body)
{
    qsizetype j = q + 1;
    for (;;) {
        while (j < s.size()) {
            const QChar c = s[j];
            if (body == Body::E && c == u'\\') {
                j += 2; // {xeescape} and its kin take the character after the backslash
                continue;
            }
            if (c == u'\'') {
                if (body != Body::B && charAt(s, j + 1) == u'\'') {
                    j += 2; // {xqdouble}
                    continue;
                }
                break;
            }
            ++j;
        }
        if (j >= s.size())
            return s.size();
        ++j; // the closing quote
        qsizetype k = j;
        bool sawNewline = false;
        for (;;) {
            if (space(charAt(s, k))) {
                sawNewline = sawNewline || newline(s[k]);
                ++k;
            } else if (charAt(s, k) == u'-' && charAt(s, k + 1) == u'-') {
                while (k < s.size() && !newline(s[k]))
                    ++k;
            } else {
                break;
            }
        }
        if (!sawNewline || charAt(s, k) != u'\'')
            return j;
        j = k + 1;
    }
}

// {xbstart} {xhstart} {xnstart} {xqstart} {xestart} {xusstart}
Match ruleLiteral(QStringView s, qsizetype i)
{
    const QChar c = charAt(s, i);
    if (c == u'\'')
        return whole(literalEnd(s, i, Body::Q) - i);
    if (charAt(s, i + 1) == u'\'') {
        if (oneOf(c, u"bBxX"))
            return whole(literalEnd(s, i + 1, Body::B) - i);
        if (oneOf(c, u"eE"))
            return whole(literalEnd(s, i + 1, Body::E) - i);
        if (oneOf(c, u"nN"))
            return whole(literalEnd(s, i + 1, Body::Q) - i);
    }
    if (oneOf(c, u"uU") && charAt(s, i + 1) == u'&' && charAt(s, i + 2) == u'\'')
        return whole(literalEnd(s, i + 2, Body::Q) - i);
    return {};
}

// {xdstart} {xuistart}: to the closing quote, "" standing for one.
Match ruleQuotedName(QStringView s, qsizetype i)
{
    qsizetype q = i;
    if (oneOf(charAt(s, i), u"uU") && charAt(s, i + 1) == u'&')
        q = i + 2;
    if (charAt(s, q) != u'"')
        return {};
    qsizetype j = q + 1;
    while (j < s.size()) {
        if (s[j] == u'"') {
            if (charAt(s, j + 1) != u'"')
                return whole(j + 1 - i);
            ++j;
        }
        ++j;
    }
    return whole(s.size() - i);
}

// {dolqdelim} \$({dolq_start}{dolq_cont}*)?\$ reads on to the same delimiter;
// {dolqfailed} \${dolq_start}{dolq_cont}* keeps the "$" alone.
Match ruleDollar(QStringView s, qsizetype i)
{
    if (charAt(s, i) != u'$')
        return {};
    qsizetype j = i + 1;
    if (identStart(charAt(s, j)))
        while (dolqCont(charAt(s, j)))
            ++j;
    if (charAt(s, j) != u'$')
        return {j - i, 1, Piece::Exact};
    const QStringView delimiter = s.mid(i, j + 1 - i);
    const qsizetype close = s.indexOf(delimiter, j + 1);
    return whole((close < 0 ? s.size() : close + delimiter.size()) - i);
}

// {typecast} {dot_dot} {colon_equals} {equals_greater} {less_equals} {greater_equals}
// {less_greater} {not_equals}
Match ruleTwoCharacters(QStringView s, qsizetype i)
{
    static const char16_t *const pairs[] = {u"::", u"..", u":=", u"=>", u"<=", u">=", u"<>", u"!="};
    for (const char16_t *p : pairs)
        if (charAt(s, i) == QChar(p[0]) && charAt(s, i + 1) == QChar(p[1]))
            return whole(2);
    return {};
}

// {self}
Match ruleSelf(QStringView s, qsizetype i)
{
    return oneOf(charAt(s, i), u",()[].;:+-*/%^<>=") ? whole(1) : Match{};
}

// {operator}: the run stops before an embedded "/*" or "--"; a trailing "+" or "-" is given
// back unless the run holds one of ~ ! @ # ^ & | ` ? %.
Match ruleOperator(QStringView s, qsizetype i)
{
    qsizetype j = i;
    while (opChar(charAt(s, j)))
        ++j;
    if (j == i)
        return {};
    const QStringView run = s.mid(i, j - i);
    qsizetype keep = run.size();
    for (const QStringView start : {QStringView(u"/*"), QStringView(u"--")}) {
        const qsizetype at = run.indexOf(start);
        if (at >= 0 && at < keep)
            keep = at;
    }
    if (keep == 0)
        return {}; // a comment, read by its own rule
    if (keep > 1 && oneOf(run[keep - 1], u"+-")) {
        bool special = false;
        for (qsizetype k = 0; k < keep - 1; ++k)
            special = special || oneOf(run[k], u"~!@#^&|`?%");
        if (!special)
            while (keep > 1 && oneOf(run[keep - 1], u"+-"))
                --keep;
    }
    return {run.size(), keep, Piece::Exact};
}

// decinteger {decdigit}(_?{decdigit})*
qsizetype integerEnd(QStringView s, qsizetype j)
{
    while (digit(charAt(s, j)) || (charAt(s, j) == u'_' && digit(charAt(s, j + 1))))
        ++j;
    return j;
}

// {param} \${decinteger}, {decinteger}, {numeric}, {real}, and their {..._junk}: a number
// followed by an {identifier} is one (refused) token. {decimalfail} (1..) keeps the
// integer.
Match ruleNumber(QStringView s, qsizetype i)
{
    qsizetype j = i;
    if (charAt(s, i) == u'$') {
        if (!digit(charAt(s, i + 1)))
            return {};
        j = integerEnd(s, i + 1);
    } else {
        const bool point = charAt(s, i) == u'.';
        if (!digit(charAt(s, point ? i + 1 : i)))
            return {};
        j = integerEnd(s, point ? i + 1 : i);
        if (!point && charAt(s, j) == u'.') {
            if (charAt(s, j + 1) == u'.')
                return {j + 2 - i, j - i, Piece::Exact};
            j = integerEnd(s, j + 1);
        }
        if (oneOf(charAt(s, j), u"eE")) {
            qsizetype k = j + 1;
            if (oneOf(charAt(s, k), u"+-"))
                ++k;
            if (digit(charAt(s, k)))
                j = integerEnd(s, k);
        }
    }
    if (identStart(charAt(s, j)))
        while (identCont(charAt(s, j)))
            ++j;
    return whole(j - i);
}

Match ruleIdentifier(QStringView s, qsizetype i)
{
    if (!identStart(charAt(s, i)))
        return {};
    qsizetype j = i + 1;
    while (identCont(charAt(s, j)))
        ++j;
    return whole(j - i, Piece::Name);
}

// {other}
Match ruleOther(QStringView, qsizetype)
{
    return whole(1);
}

// In the scanner's order, which breaks ties.
constexpr Rule kRules[] = {
    ruleSpace, ruleLineComment, ruleBlockComment, ruleLiteral, ruleDollar, ruleQuotedName,
    ruleTwoCharacters, ruleSelf, ruleOperator, ruleNumber, ruleIdentifier, ruleOther,
};

struct GuardToken {
    qsizetype pos = 0;
    qsizetype length = 0;
    Piece piece = Piece::Blank;
};

// The tokens of a text that are not blanks, one at a time.
class Scanner {
public:
    explicit Scanner(QStringView s) : m_s(s) {}

    bool next(GuardToken &t)
    {
        while (m_pos < m_s.size()) {
            Match best;
            for (const Rule rule : kRules) {
                const Match m = rule(m_s, m_pos);
                if (m.length > best.length)
                    best = m;
            }
            t = GuardToken {m_pos, best.keep, best.piece};
            m_pos += best.keep;
            if (t.piece != Piece::Blank)
                return true;
        }
        return false;
    }

private:
    QStringView m_s;
    qsizetype m_pos = 0;
};

bool sameName(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x -= 32;
        if (y >= u'a' && y <= u'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

QString where(QStringView s, const GuardToken &t)
{
    const qsizetype line = s.left(t.pos).count(u'\n') + 1;
    QString text = s.mid(t.pos, t.length).toString();
    if (text.size() > 40)
        text = text.left(40) + QStringLiteral("…");
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return QStringLiteral("%1 行目の「%2」").arg(line).arg(text);
}

} // namespace

QString SQLFormatChange(const QString &Before, const QString &After)
{
    Scanner before(Before), after(After);
    GuardToken b, a;
    for (;;) {
        const bool hb = before.next(b);
        const bool ha = after.next(a);
        if (!hb && !ha)
            return {};
        if (!hb) {
            // Text the input did not have: name the end of the input.
            return QStringLiteral("%1 行目の末尾").arg(QStringView(Before).count(u'\n') + 1);
        }
        if (!ha || a.piece != b.piece)
            return where(Before, b);
        const QStringView x = QStringView(Before).mid(b.pos, b.length);
        const QStringView y = QStringView(After).mid(a.pos, a.length);
        if (b.piece == Piece::Name ? !sameName(x, y) : x != y)
            return where(Before, b);
    }
}
