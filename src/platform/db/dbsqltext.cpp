// Parameter markers, statement kinds and error positions of statement text.
#include "platform/db/dbsqltext.h"

#include "platform/db/dberror.h"
#include "platform/db/dbsqllex.h"

#include <QLocale>
#include <utility>
#include <array>

namespace {

char32_t codePointAt(QStringView s, qsizetype i, int *width)
{
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        *width = 2;
        return QChar::surrogateToUcs4(c, s[i + 1]);
    }
    *width = 1;
    return c.unicode();
}

bool isLetter(char32_t cp)
{
    return QChar::isLetter(cp);
}

bool isAsciiDigit(char32_t cp)
{
    return cp >= '0' && cp <= '9';
}

bool isFullWidthDigit(char32_t cp)
{
    return cp >= 0xFF10 && cp <= 0xFF19; // "０" to "９"
}

// A character that may stand inside an SQL identifier or a number: a marker right
// after one is part of an expression such as an array slice, not a parameter.
bool isWordChar(char32_t cp)
{
    return isLetter(cp) || isAsciiDigit(cp) || cp == '_' || cp == '$' || isFullWidthDigit(cp);
}

// Walks statement text and skips what is not code: literals, quoted identifiers,
// comments and dollar-quoted bodies, as the server's scanner reads them.
class Scanner {
public:
    explicit Scanner(QStringView s)
        : m_s(s)
    {
    }

    // When a non-code element starts at `i`, returns the index just after it;
    // otherwise returns `i`. Quoted identifiers count as non-code when
    // `identifiersToo` is set. `closed` (when given) says whether the element ended
    // before the text did.
    qsizetype skipNonCode(qsizetype i, bool identifiersToo = true, bool *closed = nullptr) const
    {
        const TSQLToken t = SQLNonCodeAt(m_s, i);
        if (closed)
            *closed = true;
        if (t.Len == 0 || (t.Kind == TSQLTokenKind::QuotedName && !identifiersToo))
            return i;
        if (closed)
            *closed = t.Closed;
        return t.End();
    }

    // Calls visit(i) for every character of code (outside literals, comments and
    // bodies); visit returns the index to go on from, which may lie beyond the token
    // the character belongs to when it ends a token there.
    template <typename Visit>
    void walkCode(bool identifiersToo, Visit visit) const
    {
        TSQLLexer lexer(m_s);
        TSQLToken t;
        while (lexer.Next(t)) {
            if (IsNonCode(t.Kind) && (identifiersToo || t.Kind != TSQLTokenKind::QuotedName))
                continue;
            qsizetype i = t.Pos;
            while (i < t.End())
                i = visit(i);
            if (i > t.End())
                lexer.Seek(i);
        }
    }

private:
    QStringView m_s;
};

} // namespace

TSQLSkip SkipNonCode(QStringView sql, qsizetype pos, bool identifiersToo)
{
    TSQLSkip skip{pos, true};
    if (pos >= 0 && pos < sql.size())
        skip.end = Scanner(sql).skipNonCode(pos, identifiersToo, &skip.closed);
    return skip;
}

int ScanParamName(QStringView text, qsizetype pos, bool allowDots)
{
    qsizetype i = pos;
    int width = 1;
    if (i >= text.size())
        return 0;
    const char32_t first = codePointAt(text, i, &width);
    if (!isLetter(first) && first != '_')
        return 0;
    i += width;
    while (i < text.size()) {
        const char32_t cp = codePointAt(text, i, &width);
        const bool belongs = isLetter(cp) || isAsciiDigit(cp) || isFullWidthDigit(cp)
            || cp == '_' || cp == '$' || cp == '#' || (allowDots && cp == '.');
        if (!belongs)
            break;
        i += width;
    }
    return int(i - pos);
}

namespace {

// The highest $n the text already holds: our markers are numbered after it, so
// that a statement mixing both styles fails on the server instead of binding a
// value to the wrong place.
int highestPositional(QStringView s, const Scanner &scanner)
{
    int highest = 0;
    scanner.walkCode(true, [&](qsizetype i) {
        if (s[i] != QLatin1Char('$') || (i > 0 && IsSQLNameChar(s[i - 1])))
            return i + 1;
        qsizetype j = i + 1;
        while (j < s.size() && s[j].isDigit())
            ++j;
        if (j > i + 1) {
            // A number past the server's limit need only count as past it: the statement
            // fails there whatever is bound, and the markers numbered after it stay in range.
            bool ok = false;
            const int number = s.mid(i + 1, j - i - 1).toInt(&ok);
            highest = qMax(highest, ok && number <= MaxServerParams ? number : MaxServerParams + 1);
        }
        return qMax(j, i + 1);
    });
    return highest;
}

} // namespace

namespace {

// Appends sql[from, to) to the server text, each CR of a CR LF left out and recorded
// as an edit so that error positions still point into the caller's text.
void appendServerText(TDBStatementText &out, QStringView sql, qsizetype from, qsizetype to)
{
    qsizetype copied = from;
    for (qsizetype i = from; i < to; ++i) {
        if (sql[i] != u'\r' || i + 1 >= sql.size() || sql[i + 1] != u'\n')
            continue;
        out.server += sql.mid(copied, i - copied);
        out.edits.append({int(out.server.size()), 0, int(i), 1});
        copied = i + 1;
    }
    out.server += sql.mid(copied, to - copied);
}

} // namespace

TDBStatementText TDBStatementText::Plain(const QString &sql)
{
    TDBStatementText text;
    text.original = sql;
    if (sql.contains(u'\r'))
        appendServerText(text, sql, 0, sql.size());
    else
        text.server = sql;
    return text;
}

TDBStatementText ParseParams(const QString &sql, bool allowDots, bool numberedToo)
{
    TDBStatementText out;
    out.original = sql;
    const QStringView s(sql);
    const Scanner scanner(s);
    const QLocale locale;
    const int highest = highestPositional(s, scanner);
    int firstNumber = highest + 1;
    // Beyond the server's limit the statement fails there whatever is bound.
    if (numberedToo && highest <= MaxServerParams) {
        for (int n = 1; n <= highest; ++n)
            out.paramNames.append(QLatin1Char('$') + QString::number(n));
        firstNumber = 1;
    }
    qsizetype copied = 0; // sql[copied..] not yet in out.server
    scanner.walkCode(true, [&](qsizetype i) -> qsizetype {
        if (s[i] != QLatin1Char(':'))
            return i + 1;
        const QChar next = i + 1 < s.size() ? s[i + 1] : QChar();
        if (next == QLatin1Char(':') || next == QLatin1Char('='))
            return i + 2;
        if (i > 0) {
            int width = 1;
            qsizetype prev = i - 1;
            if (prev > 0 && s[prev].isLowSurrogate())
                --prev;
            if (isWordChar(codePointAt(s, prev, &width)))
                return i + 1;
        }
        QString name;
        qsizetype end = i + 1;
        if (next == QLatin1Char('"')) {
            // The server refuses an empty quoted name (""), so :"" names nothing.
            const qsizetype close = scanner.skipNonCode(i + 1);
            if (s[close - 1] != QLatin1Char('"') || close - i < 4)
                return i + 1;
            name = s.mid(i + 2, close - i - 3).toString().replace(QStringLiteral("\"\""),
                                                                  QStringLiteral("\""));
            end = close;
        } else {
            const int length = ScanParamName(s, i + 1, allowDots);
            if (length == 0)
                return i + 1;
            name = locale.toUpper(s.mid(i + 1, length).toString());
            end = i + 1 + length;
        }
        if (name.size() > MaxParamNameLength)
            throw EDBError::client(dbmsg::paramNameTooLong(name));
        qsizetype number = out.paramNames.indexOf(name);
        if (number < 0) {
            out.paramNames.append(name);
            number = out.paramNames.size() - 1;
        }
        appendServerText(out, s, copied, i);
        const QString marker = QLatin1Char('$') + QString::number(number + firstNumber);
        out.edits.append({int(out.server.size()), int(marker.size()), int(i), int(end - i)});
        out.server += marker;
        copied = end;
        return end;
    });
    appendServerText(out, s, copied, s.size());
    return out;
}

int TDBStatementText::OriginalPosition(int serverCharPosition) const
{
    if (serverCharPosition <= 0)
        return 0;
    // The server counts code points; our positions are UTF-16 units.
    qsizetype index = 0;
    for (int n = 1; n < serverCharPosition && index < server.size(); ++n)
        index += (server[index].isHighSurrogate() && index + 1 < server.size()) ? 2 : 1;
    qsizetype shift = 0;
    for (const Edit &e : edits) {
        if (index < e.serverStart)
            break;
        if (index < e.serverStart + e.serverLength)
            return e.originalStart + 1;
        shift += e.originalLength - e.serverLength;
    }
    return int(index + shift + 1);
}

namespace {

struct Token {
    QString word; // upper-cased keyword or name; empty for punctuation
    QChar punct;
    int depth = 0;
};

// The words and brackets of a statement, with their bracket depth.
QList<Token> tokens(const QString &sql)
{
    QList<Token> out;
    const QStringView s(sql);
    const Scanner scanner(s);
    int depth = 0;
    scanner.walkCode(false, [&](qsizetype i) -> qsizetype {
        const QChar c = s[i];
        if (c == QLatin1Char('"')) {
            // A quoted name is a word, never a keyword.
            out.append({QStringLiteral("\""), QChar(), depth});
            return scanner.skipNonCode(i, true);
        }
        if (IsSQLNameStart(c)) {
            qsizetype end = i;
            while (end < s.size() && IsSQLNameChar(s[end]))
                ++end;
            out.append({s.mid(i, end - i).toString().toUpper(), QChar(), depth});
            return end;
        }
        if (c == QLatin1Char('(')) {
            out.append({QString(), c, depth++});
        } else if (c == QLatin1Char(')')) {
            depth = qMax(0, depth - 1);
            out.append({QString(), c, depth});
        } else if (c == QLatin1Char(';') && depth == 0) {
            return s.size(); // only the first statement counts
        } else if (!c.isSpace()) {
            out.append({QString(), c, depth});
        }
        return i + 1;
    });
    return out;
}

struct KindRow {
    const char *keyword;
    TDBCommandKind kind;
};

constexpr std::array kLeadingKeywords = {
    KindRow{"SELECT", skSelect},       KindRow{"VALUES", skSelect},
    KindRow{"TABLE", skSelect},        KindRow{"SHOW", skSelect},
    KindRow{"EXPLAIN", skSelect},      KindRow{"FETCH", skSelect},
    KindRow{"INSERT", skInsert},       KindRow{"UPDATE", skUpdate},
    KindRow{"DELETE", skDelete},       KindRow{"MERGE", skMerge},
    KindRow{"CREATE", skCreate},       KindRow{"ALTER", skAlter},
    KindRow{"DROP", skDrop},           KindRow{"COMMIT", skCommit},
    KindRow{"END", skCommit},          KindRow{"ROLLBACK", skRollback},
    KindRow{"ABORT", skRollback},      KindRow{"BEGIN", skStartTransaction},
    KindRow{"START", skStartTransaction}, KindRow{"SET", skSet},
    KindRow{"RESET", skSet},           KindRow{"CALL", skStoredProc},
    KindRow{"EXECUTE", skExecute},     KindRow{"DO", skExecute},
};

TDBCommandKind kindOfKeyword(const QString &word)
{
    for (const KindRow &row : kLeadingKeywords)
        if (word == QLatin1String(row.keyword))
            return row.kind;
    return skOther;
}

bool isDml(TDBCommandKind kind)
{
    return kind == skInsert || kind == skUpdate || kind == skDelete || kind == skMerge;
}

// The kind of the statement whose leading keyword is tokens[at].
TDBCommandKind classifyFrom(const QList<Token> &t, qsizetype at)
{
    const int depth = t[at].depth;
    TDBCommandKind kind = kindOfKeyword(t[at].word);
    if (kind == skSelect && t[at].word == QLatin1String("SELECT")) {
        // SELECT ... INTO at the statement's own level makes a table and returns no rows
        // (CREATE TABLE AS in an older spelling); INTO inside brackets is a subquery's.
        for (qsizetype i = at + 1; i < t.size(); ++i)
            if (t[i].depth == depth && t[i].word == QLatin1String("INTO"))
                return skCreate;
        for (qsizetype i = at + 1; i + 1 < t.size(); ++i) {
            if (t[i].depth != depth || t[i].word != QLatin1String("FOR"))
                continue;
            const QString &w = t[i + 1].word;
            if (w == QLatin1String("UPDATE") || w == QLatin1String("SHARE")
                || w == QLatin1String("NO") || w == QLatin1String("KEY"))
                return skSelectForLock;
        }
    } else if (isDml(kind)) {
        for (qsizetype i = at + 1; i < t.size(); ++i)
            if (t[i].depth == depth && t[i].word == QLatin1String("RETURNING"))
                return skSelect;
    }
    return kind;
}

} // namespace

TDBCommandKind ClassifyStatement(const QString &sql)
{
    const QList<Token> t = tokens(sql);
    qsizetype at = 0;
    while (at < t.size() && t[at].punct == QLatin1Char('('))
        ++at;
    if (at >= t.size() || t[at].word.isEmpty())
        return t.isEmpty() ? skUnknown : skOther;
    if (t[at].word != QLatin1String("WITH"))
        return classifyFrom(t, at);
    // The main statement is the first statement keyword at the depth of WITH; the
    // common table expressions before it stand in brackets.
    const int depth = t[at].depth;
    for (qsizetype i = at + 1; i < t.size(); ++i) {
        if (t[i].depth != depth)
            continue;
        const TDBCommandKind kind = kindOfKeyword(t[i].word);
        if (kind == skSelect || isDml(kind))
            return classifyFrom(t, i);
    }
    return skOther;
}

bool ReturnsRows(TDBCommandKind kind)
{
    return kind == skSelect || kind == skSelectForLock;
}

QString LeadingKeyword(const QString &sql)
{
    const QList<Token> t = tokens(sql);
    for (const Token &token : t) {
        if (token.punct == QLatin1Char('('))
            continue;
        return token.word == QLatin1String("\"") ? QString() : token.word;
    }
    return {};
}

bool BeginsNoTransaction(const QString &sql)
{
    QStringList words;
    for (const Token &token : tokens(sql)) {
        if (token.word.isEmpty() || words.size() == 4)
            break;
        words.append(token.word);
    }
    const auto word = [&words](qsizetype i) { return words.value(i); };
    const QString &first = word(0);
    static const QStringList alone = {QStringLiteral("BEGIN"),    QStringLiteral("START"),
                                      QStringLiteral("COMMIT"),   QStringLiteral("END"),
                                      QStringLiteral("ROLLBACK"), QStringLiteral("ABORT"),
                                      QStringLiteral("VACUUM")};
    if (alone.contains(first))
        return true;
    if (first == QLatin1String("PREPARE"))
        return word(1) == QLatin1String("TRANSACTION");
    if (first == QLatin1String("CLUSTER"))
        return words.size() == 1 || (words.size() == 2 && word(1) == QLatin1String("VERBOSE"));
    if (first == QLatin1String("DISCARD"))
        return word(1) == QLatin1String("ALL");
    if (first == QLatin1String("ALTER"))
        return word(1) == QLatin1String("SYSTEM");
    if (first == QLatin1String("REINDEX"))
        return words.mid(1).contains(QStringLiteral("CONCURRENTLY")) || word(1) == QLatin1String("DATABASE")
            || word(1) == QLatin1String("SYSTEM");
    if (first == QLatin1String("CREATE") || first == QLatin1String("DROP")) {
        const QString &what = word(1) == QLatin1String("UNIQUE") ? word(2) : word(1);
        const QString &then = word(1) == QLatin1String("UNIQUE") ? word(3) : word(2);
        return what == QLatin1String("DATABASE") || what == QLatin1String("TABLESPACE")
            || (what == QLatin1String("INDEX") && then == QLatin1String("CONCURRENTLY"));
    }
    return false;
}

QList<qsizetype> StatementTerminators(QStringView sql)
{
    QList<qsizetype> ends;
    TSQLLexer lexer(sql);
    TSQLToken t;
    int brackets = 0;
    // Inside BEGIN ATOMIC: the body's END closes it, and every CASE in it opens an END of
    // its own.
    int atomic = 0;
    bool afterBegin = false;
    const auto isWord = [&](const TSQLToken &token, QLatin1String word) {
        return token.Kind == TSQLTokenKind::Name && token.Len == word.size()
            && sql.mid(token.Pos, token.Len).compare(word, Qt::CaseInsensitive) == 0;
    };
    while (lexer.Next(t)) {
        if (t.Kind == TSQLTokenKind::Space || t.Kind == TSQLTokenKind::LineComment
            || t.Kind == TSQLTokenKind::BlockComment)
            continue;
        const bool begin = std::exchange(afterBegin, false);
        if (t.Kind == TSQLTokenKind::Name) {
            if (begin && isWord(t, QLatin1String("ATOMIC")))
                ++atomic;
            else if (atomic > 0 && isWord(t, QLatin1String("CASE")))
                ++atomic;
            else if (atomic > 0 && isWord(t, QLatin1String("END")))
                --atomic;
            afterBegin = isWord(t, QLatin1String("BEGIN"));
            continue;
        }
        if (t.Kind != TSQLTokenKind::Punct || t.Len != 1)
            continue;
        const QChar c = sql[t.Pos];
        if (c == u'(')
            ++brackets;
        else if (c == u')')
            brackets = qMax(0, brackets - 1);
        else if (c == u';' && brackets == 0 && atomic == 0)
            ends.append(t.Pos);
    }
    return ends;
}

QString MaskNonCode(const QString &sql)
{
    QString masked = sql;
    TSQLLexer lexer(sql);
    TSQLToken t;
    while (lexer.Next(t)) {
        if (!IsNonCode(t.Kind))
            continue;
        for (qsizetype k = t.Pos; k < t.End(); ++k)
            if (masked[k] != u'\n')
                masked[k] = u' ';
    }
    return masked;
}
