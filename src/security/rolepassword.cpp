// The PASSWORD clauses of role statements, read by a lexer that follows the server's.
#include "security/rolepassword.h"

#include "core/ktsub.h"
#include "platform/db/dbsqllex.h"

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
        if ((c == u'E' || c == u'e' || c == u'N' || c == u'n') && n1 == u'\'')
            return stringConstant(start);
        if ((c == u'U' || c == u'u') && n1 == u'&' && n2 == u'\'')
            return stringConstant(start);
        if ((c == u'U' || c == u'u') && n1 == u'&' && n2 == u'"') {
            p += 2;
            TToken name = quotedName(start);
            name.Known = false; // its escapes follow UESCAPE rules the name is not needed for
            return name;
        }
        if ((c == u'B' || c == u'b' || c == u'X' || c == u'x') && n1 == u'\'') {
            TToken bits = stringConstant(start);
            bits.Kind = TKind::Other;
            return bits;
        }
        if (c == u'\'')
            return stringConstant(start);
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

    // A string constant with its later parts and UESCAPE clause, read as the server reads
    // it; a byte beyond ASCII that an escape makes belongs to the server's encoding, which
    // is not known here for sure.
    TToken stringConstant(qsizetype Start)
    {
        const TSQLString read = SQLStringAt(s, Start, TSQLLiteralRules{scs, false});
        p = std::max(read.End, Start + 1);
        if (!read.Closed)
            Unterminated = true;
        return {TKind::String, Start, p, {}, read.Value.value_or(QString()), read.Value.has_value()};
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
