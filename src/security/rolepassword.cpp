// The PASSWORD clauses of role statements, read by a lexer that follows the server's.
#include "security/rolepassword.h"

#include "core/ktsub.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

enum class TKind { Word, Name, String, Other, Semicolon };

struct TToken {
    TKind Kind = TKind::Other;
    qsizetype Start = 0;
    qsizetype End = 0;  // just after the token (a continued literal: after its last part)
    QString Upper;      // a word in ASCII upper case
    QString Value;      // a word folded as the server folds it, a name or a literal's text
    bool Known = true;  // Value is what the server reads (false: an escape that cannot be told)
};

const QString Unreadable = u"PASSWORD 句を正しく読み取れないため、送信を中止しました。"_s;

[[noreturn]] void refuse(const QString &Why)
{
    throw EPasswordClause(Unreadable + u"\r\n"_s + Why);
}

bool isHorizontalSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\f';
}

bool isSpace(QChar c)
{
    return isHorizontalSpace(c) || c == u'\n' || c == u'\r' || c == u'\v';
}

bool isIdentStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c.unicode() >= 0x80;
}

bool isIdentChar(QChar c)
{
    return isIdentStart(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Appends a code point; false for one that is no character.
bool appendCodePoint(QString &Out, char32_t Code)
{
    if (Code == 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
        return false;
    Out += QString::fromUcs4(&Code, 1);
    return true;
}

// The unquoted name the server holds for an identifier: ASCII letters folded down.
QString foldName(const QString &Word)
{
    QString name = Word;
    for (QChar &c : name)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return name;
}

class TLexer {
public:
    TLexer(const QString &Text, bool Scs) : s(Text), scs(Scs) {}

    QList<TToken> Run()
    {
        QList<TToken> tokens;
        while (p < s.size()) {
            const QChar c = s[p];
            if (isSpace(c)) {
                ++p;
            } else if (c == u'-' && at(p + 1) == u'-') {
                while (p < s.size() && s[p] != u'\n' && s[p] != u'\r')
                    ++p;
            } else if (c == u'/' && at(p + 1) == u'*') {
                blockComment();
            } else if (c == u';') {
                tokens << TToken{TKind::Semicolon, p, p + 1, {}, {}, true};
                ++p;
            } else {
                tokens << token();
            }
        }
        return tokens;
    }

    bool Unterminated = false;

private:
    QChar at(qsizetype i) const { return i < s.size() ? s[i] : QChar(); }
    bool startsWordAt(qsizetype i) const { return i == 0 || !isIdentChar(s[i - 1]); }

    void blockComment()
    {
        int depth = 0;
        while (p < s.size()) {
            if (s[p] == u'/' && at(p + 1) == u'*') {
                ++depth;
                p += 2;
            } else if (s[p] == u'*' && at(p + 1) == u'/') {
                p += 2;
                if (--depth == 0)
                    return;
            } else {
                ++p;
            }
        }
        Unterminated = true;
    }

    TToken token()
    {
        const qsizetype start = p;
        const QChar c = s[p];
        const QChar n1 = at(p + 1);
        const QChar n2 = at(p + 2);
        if ((c == u'E' || c == u'e') && n1 == u'\'')
            return literal(start, p + 1, true);
        if ((c == u'N' || c == u'n') && n1 == u'\'')
            return literal(start, p + 1, !scs);
        if ((c == u'U' || c == u'u') && n1 == u'&' && n2 == u'\'')
            return unicodeLiteral(start);
        if ((c == u'U' || c == u'u') && n1 == u'&' && n2 == u'"') {
            p += 2;
            TToken name = quotedName(start);
            name.Known = false; // its escapes follow UESCAPE rules the name is not needed for
            return name;
        }
        if ((c == u'B' || c == u'b' || c == u'X' || c == u'x') && n1 == u'\'') {
            TToken bits = literal(start, p + 1, false);
            bits.Kind = TKind::Other;
            return bits;
        }
        if (c == u'\'')
            return literal(start, p, !scs);
        if (c == u'"')
            return quotedName(start);
        if (c == u'$' && (n1 == u'$' || (isIdentStart(n1) && n1 != u'$')))
            if (const qsizetype close = dollarTagEnd(p); close > 0)
                return dollarBody(start, close);
        if (isIdentStart(c)) {
            while (p < s.size() && isIdentChar(s[p]))
                ++p;
            const QString word = s.mid(start, p - start);
            return {TKind::Word, start, p, word.toUpper(), foldName(word), true};
        }
        if (c >= u'0' && c <= u'9') {
            while (p < s.size() && (isIdentChar(s[p]) || s[p] == u'.'))
                ++p;
            return {TKind::Other, start, p, {}, {}, true};
        }
        ++p;
        return {TKind::Other, start, p, s.mid(start, 1), {}, true};
    }

    // The end of the opening tag of a dollar quote at Open ($tag$), or 0 when none.
    qsizetype dollarTagEnd(qsizetype Open) const
    {
        qsizetype i = Open + 1;
        while (i < s.size() && s[i] != u'$') {
            if (!isIdentStart(s[i]) && !(s[i] >= u'0' && s[i] <= u'9'))
                return 0;
            ++i;
        }
        return i < s.size() ? i + 1 : 0;
    }

    TToken dollarBody(qsizetype Start, qsizetype BodyStart)
    {
        const QString tag = s.mid(Start, BodyStart - Start);
        const qsizetype close = s.indexOf(tag, BodyStart);
        if (close < 0) {
            Unterminated = true;
            p = s.size();
            return {TKind::String, Start, p, {}, s.mid(BodyStart), false};
        }
        p = close + tag.size();
        return {TKind::String, Start, p, {}, s.mid(BodyStart, close - BodyStart), true};
    }

    TToken quotedName(qsizetype Start)
    {
        QString name;
        ++p;
        while (p < s.size()) {
            if (s[p] == u'"') {
                if (at(p + 1) == u'"') {
                    name += u'"';
                    p += 2;
                    continue;
                }
                ++p;
                return {TKind::Name, Start, p, {}, name, true};
            }
            name += s[p++];
        }
        Unterminated = true;
        return {TKind::Name, Start, p, {}, name, false};
    }

    // After a closing quote at End: whitespace holding a line break (comments allowed)
    // and another quote continue the literal. The position of that quote, or -1.
    qsizetype continuation(qsizetype End) const
    {
        qsizetype i = End;
        const auto lineComment = [&] {
            if (at(i) == u'-' && at(i + 1) == u'-') {
                while (i < s.size() && s[i] != u'\n' && s[i] != u'\r')
                    ++i;
                return true;
            }
            return false;
        };
        while (i < s.size() && (isHorizontalSpace(s[i]) || lineComment()))
            if (i < s.size() && isHorizontalSpace(s[i]))
                ++i;
        if (i >= s.size() || (s[i] != u'\n' && s[i] != u'\r'))
            return -1;
        while (i < s.size() && (isSpace(s[i]) || lineComment()))
            if (i < s.size() && isSpace(s[i]))
                ++i;
        return at(i) == u'\'' ? i : -1;
    }

    // The raw text between the quotes of a literal opening at Quote and of every part
    // that continues it; p ends after the last part. Escapes says backslashes escape.
    QString rawParts(qsizetype Quote, bool Escapes, bool &Closed)
    {
        QString raw;
        p = Quote + 1;
        Closed = false;
        while (p < s.size()) {
            const QChar c = s[p];
            if (Escapes && c == u'\\' && p + 1 < s.size()) {
                raw += c;
                raw += s[p + 1];
                p += 2;
                continue;
            }
            if (c == u'\'') {
                if (at(p + 1) == u'\'') {
                    raw += u"''"_s;
                    p += 2;
                    continue;
                }
                ++p;
                const qsizetype next = continuation(p);
                if (next < 0) {
                    Closed = true;
                    return raw;
                }
                p = next + 1;
                continue;
            }
            raw += c;
            ++p;
        }
        Unterminated = true;
        return raw;
    }

    TToken literal(qsizetype Start, qsizetype Quote, bool Escapes)
    {
        bool closed = false;
        const QString raw = rawParts(Quote, Escapes, closed);
        TToken t{TKind::String, Start, p, {}, {}, closed};
        if (!Escapes) {
            t.Value = QString(raw).replace(u"''"_s, u"'"_s);
            return t;
        }
        // Backslash escapes: the server builds bytes; those above ASCII belong to its
        // encoding, which is not known here for sure.
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const QChar c = raw[i];
            if (c == u'\'') {
                t.Value += c;
                ++i;
                continue;
            }
            if (c != u'\\' || i + 1 >= raw.size()) {
                t.Value += c;
                continue;
            }
            const QChar e = raw[++i];
            const auto number = [&](int Base, int MaxDigits) {
                int value = 0;
                int digits = 0;
                while (digits < MaxDigits && i + 1 < raw.size()) {
                    const int d = hexValue(raw[i + 1]);
                    if (d < 0 || d >= Base)
                        break;
                    value = value * Base + d;
                    ++digits;
                    ++i;
                }
                return digits == 0 ? -1 : value;
            };
            switch (e.unicode()) {
            case u'b': t.Value += u'\b'; break;
            case u'f': t.Value += u'\f'; break;
            case u'n': t.Value += u'\n'; break;
            case u'r': t.Value += u'\r'; break;
            case u't': t.Value += u'\t'; break;
            case u'x': {
                const int value = number(16, 2);
                if (value < 0)
                    t.Value += e;
                else if (value == 0 || value >= 0x80)
                    t.Known = false;
                else
                    t.Value += QChar(value);
                break;
            }
            case u'u':
            case u'U': {
                const int width = e == u'u' ? 4 : 8;
                char32_t code = 0;
                for (int k = 0; k < width; ++k) {
                    const int d = i + 1 < raw.size() ? hexValue(raw[i + 1]) : -1;
                    if (d < 0) {
                        t.Known = false;
                        break;
                    }
                    code = code * 16 + char32_t(d);
                    ++i;
                }
                // A surrogate pair is written as two escapes.
                if (code >= 0xD800 && code <= 0xDBFF && i + 6 < raw.size() && raw[i + 1] == u'\\'
                    && raw[i + 2] == u'u') {
                    char32_t low = 0;
                    for (int k = 0; k < 4; ++k)
                        low = low * 16 + char32_t(std::max(0, hexValue(raw[i + 3 + k])));
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        i += 6;
                    }
                }
                if (t.Known && !appendCodePoint(t.Value, code))
                    t.Known = false;
                break;
            }
            default:
                if (e >= u'0' && e <= u'7') {
                    --i;
                    const int value = number(8, 3);
                    if (value == 0 || value >= 0x80)
                        t.Known = false;
                    else
                        t.Value += QChar(value);
                } else {
                    t.Value += e;
                }
            }
        }
        return t;
    }

    // U&'…' with its UESCAPE 'c' when one follows.
    TToken unicodeLiteral(qsizetype Start)
    {
        bool closed = false;
        const QString raw = rawParts(Start + 2, false, closed);
        TToken t{TKind::String, Start, p, {}, {}, closed};
        QChar escape = u'\\';
        // UESCAPE, after blanks or comments, names another escape character.
        qsizetype i = p;
        const auto skip = [&] {
            for (;;) {
                while (i < s.size() && isSpace(s[i]))
                    ++i;
                if (at(i) == u'-' && at(i + 1) == u'-') {
                    while (i < s.size() && s[i] != u'\n' && s[i] != u'\r')
                        ++i;
                    continue;
                }
                return;
            }
        };
        skip();
        if (s.mid(i, 7).compare(u"UESCAPE"_s, Qt::CaseInsensitive) == 0 && !isIdentChar(at(i + 7))) {
            i += 7;
            skip();
            if (at(i) == u'\'' && at(i + 2) == u'\'' && at(i + 1) != u'\'') {
                escape = s[i + 1];
                p = i + 3;
                t.End = p;
            } else {
                t.Known = false;
            }
        }
        if (!scs)
            t.Known = false;
        const QString text = QString(raw).replace(u"''"_s, u"'"_s);
        for (qsizetype k = 0; k < text.size() && t.Known; ++k) {
            if (text[k] != escape) {
                t.Value += text[k];
                continue;
            }
            if (k + 1 < text.size() && text[k + 1] == escape) {
                t.Value += escape;
                ++k;
                continue;
            }
            const bool six = k + 1 < text.size() && text[k + 1] == u'+';
            const int width = six ? 6 : 4;
            qsizetype pos = k + (six ? 2 : 1);
            char32_t code = 0;
            for (int d = 0; d < width; ++d, ++pos) {
                const int v = pos < text.size() ? hexValue(text[pos]) : -1;
                if (v < 0) {
                    t.Known = false;
                    break;
                }
                code = code * 16 + char32_t(v);
            }
            if (!t.Known)
                break;
            if (code >= 0xD800 && code <= 0xDBFF && pos + 4 < text.size() && text[pos] == escape) {
                char32_t low = 0;
                for (int d = 1; d <= 4; ++d)
                    low = low * 16 + char32_t(std::max(0, hexValue(text[pos + d])));
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    pos += 5;
                }
            }
            if (!appendCodePoint(t.Value, code))
                t.Known = false;
            k = pos - 1;
        }
        return t;
    }

    const QString &s;
    const bool scs;
    qsizetype p = 0;
};

struct TReplacement {
    qsizetype Start;
    qsizetype End;
    QString Text;
};

bool isWord(const QList<TToken> &T, qsizetype I, const char *Upper)
{
    return I < T.size() && T[I].Kind == TKind::Word && T[I].Upper == QLatin1String(Upper);
}

// The role a statement names at I: its name as the server holds it, or empty when the
// statement names it otherwise (CURRENT_USER ...).
QString roleNameAt(const QList<TToken> &T, qsizetype I)
{
    if (I >= T.size() || !T[I].Known)
        return QString();
    if (T[I].Kind == TKind::Name)
        return T[I].Value;
    static const QStringList special{u"CURRENT_USER"_s, u"SESSION_USER"_s, u"CURRENT_ROLE"_s};
    if (T[I].Kind == TKind::Word && !special.contains(T[I].Upper))
        return T[I].Value;
    return QString();
}

// Skips a list of role names whose first name is at I (name [, name]...): a role may be
// named password. The index after the list.
qsizetype skipNameList(const QList<TToken> &T, qsizetype I)
{
    ++I;
    while (I + 1 < T.size() && T[I].Kind == TKind::Other && T[I].Upper == u",")
        I += 2;
    return I;
}

// A literal or body that carries a role statement with a password: statements built at
// run time, which no reading of the text can hash.
bool carriesPasswordStatement(const TToken &Token)
{
    static const QRegularExpression inside(
        u"\\b(CREATE|ALTER)\\s+(ROLE|USER|GROUP)\\b.*\\bPASSWORD\\b"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return Token.Kind == TKind::String && inside.match(Token.Value).hasMatch();
}

// The replacements of one statement's PASSWORD literals.
void statementPasswords(const QList<TToken> &T, const TPasswordHasher &Hash, QList<TReplacement> &Out)
{
    if (T.isEmpty())
        return;
    const bool create = isWord(T, 0, "CREATE");
    const bool alter = isWord(T, 0, "ALTER");
    const bool roleWord = isWord(T, 1, "ROLE") || isWord(T, 1, "USER") || isWord(T, 1, "GROUP");
    // CREATE USER MAPPING is no role statement.
    const bool role = (create || alter) && roleWord && !(create && isWord(T, 2, "MAPPING"));
    QList<qsizetype> passwordLiterals;
    if (role) {
        const QString name = roleNameAt(T, 2);
        qsizetype i = 3;
        if (isWord(T, i, "WITH"))
            ++i;
        // ALTER ROLE … RENAME, SET, RESET and IN DATABASE carry no options, nor does ALTER
        // GROUP (members only).
        const bool options = !(alter && (isWord(T, 1, "GROUP") || isWord(T, i, "RENAME") || isWord(T, i, "SET")
                                          || isWord(T, i, "RESET") || isWord(T, i, "IN")));
        while (options && i < T.size()) {
            if (isWord(T, i, "PASSWORD")) {
                const qsizetype v = i + 1;
                if (isWord(T, v, "NULL")) {
                    i = v + 1;
                    continue;
                }
                if (v >= T.size() || T[v].Kind != TKind::String)
                    refuse(u"PASSWORD の後には文字列定数か NULL を書いて下さい。"_s);
                if (!T[v].Known)
                    refuse(u"PASSWORD の文字列定数に、値を確定できないエスケープがあります。"_s);
                passwordLiterals << v;
                const QString value = T[v].Value;
                if (!value.isEmpty() && !LooksLikePasswordHash(value))
                    Out << TReplacement{T[v].Start, T[v].End, QuoteLiteral(Hash(value, name))};
                i = v + 1;
            } else if (isWord(T, i, "IN")) {
                i = skipNameList(T, i + 2);
            } else if (create && (isWord(T, i, "ROLE") || isWord(T, i, "ADMIN") || isWord(T, i, "USER"))) {
                i = skipNameList(T, i + 1);
            } else {
                ++i;
            }
        }
    }
    if (isWord(T, 0, "COMMENT"))
        return;
    for (qsizetype i = 0; i < T.size(); ++i)
        if (!passwordLiterals.contains(i) && carriesPasswordStatement(T[i]))
            refuse(u"文字列の中で作られるロール文のパスワードは、ハッシュ値にできません。"_s);
}

} // namespace

bool LooksLikePasswordHash(const QString &Value)
{
    static const QRegularExpression md5(u"^md5[0-9a-f]{32}$"_s);
    return Value.startsWith(u"SCRAM-SHA-256$"_s) || md5.match(Value).hasMatch();
}

QString HashPasswordClauses(const QString &Script, bool StandardConformingStrings, const TPasswordHasher &Hash)
{
    TLexer lexer(Script, StandardConformingStrings);
    const QList<TToken> tokens = lexer.Run();
    // An element that never ends swallows the rest of the script, password and all; the
    // server would log the failing text.
    if (lexer.Unterminated && Script.contains(u"PASSWORD"_s, Qt::CaseInsensitive))
        refuse(u"閉じられていない文字列、引用符付きの名前、コメントのいずれかがあります。"_s);
    QList<TReplacement> replacements;
    QList<TToken> statement;
    for (const TToken &t : tokens) {
        if (t.Kind == TKind::Semicolon) {
            statementPasswords(statement, Hash, replacements);
            statement.clear();
        } else {
            statement << t;
        }
    }
    statementPasswords(statement, Hash, replacements);
    QString out = Script;
    for (qsizetype i = replacements.size() - 1; i >= 0; --i)
        out.replace(replacements[i].Start, replacements[i].End - replacements[i].Start, replacements[i].Text);
    return out;
}
