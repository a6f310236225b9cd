// Parameter markers, statement kinds and error positions of statement text.
#include "platform/db/dbsqltext.h"

#include "platform/db/dbcodec.h"
#include "platform/db/dberror.h"
#include "platform/db/dbsqllex.h"

#include <QLocale>
#include <algorithm>
#include <utility>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>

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

// Appends sql[from, to) to the server text in one pass, the CRs that end a line (a run of
// them right before an LF) left out and recorded as an edit, so that error positions still
// point into the caller's text. A CR elsewhere is the text's own.
void appendServerText(TDBStatementText &out, QStringView sql, qsizetype from, qsizetype to)
{
    const qsizetype start = out.server.size();
    out.server.resize(start + (to - from));
    QChar *const base = out.server.data();
    QChar *w = base + start;
    qsizetype i = from;
    while (i < to) {
        qsizetype cr = sql.indexOf(u'\r', i);
        if (cr < 0 || cr >= to)
            cr = to;
        std::copy(sql.data() + i, sql.data() + cr, w);
        w += cr - i;
        if (cr == to)
            break;
        qsizetype lf = cr + 1;
        while (lf < sql.size() && sql[lf] == u'\r')
            ++lf;
        if (lf < sql.size() && sql[lf] == u'\n') {
            out.edits.append({int(w - base), 0, int(cr), int(lf - cr)});
            i = std::min(lf, to);
        } else {
            // CRs of the text itself; a run that reaches `to` is looked at whole here.
            const qsizetype end = std::min(lf, to);
            std::fill(w, w + (end - cr), QChar(u'\r'));
            w += end - cr;
            i = end;
        }
    }
    out.server.truncate(w - base);
}

} // namespace

TDBStatementText TDBStatementText::Plain(const QString &sql)
{
    TDBStatementText text;
    text.original = sql;
    text.server = sql;
    text.lineEndCRs = sql.contains(u'\r');
    return text;
}

namespace {

// Leaves out, in place, every run of CRs right before an LF of the characters from `begin`
// on, and gives their new count. A CR or LF byte is that character in every client encoding
// the server offers: bytes and UTF-16 units are read alike.
template <typename C>
qsizetype dropLineEndCRs(C *const begin, const qsizetype size)
{
    C *const end = begin + size;
    const auto nextCR = [end](C *from) {
        if constexpr (sizeof(C) == 1) {
            void *hit = std::memchr(from, '\r', std::size_t(end - from));
            return hit ? static_cast<C *>(hit) : end;
        } else {
            return std::find(from, end, C('\r'));
        }
    };
    C *p = nextCR(begin);
    C *w = p;
    while (p < end) {
        C *run = p;
        while (run < end && *run == C('\r'))
            ++run;
        if (run == end || *run != C('\n')) {
            std::memmove(w, p, std::size_t(run - p) * sizeof(C)); // CRs of the text itself
            w += run - p;
        }
        C *next = nextCR(run);
        std::memmove(w, run, std::size_t(next - run) * sizeof(C));
        w += next - run;
        p = next;
    }
    return w - begin;
}

// Where the text as the server has it goes on from `index` of `server`: past a run of
// CRs that ends a line.
qsizetype pastLineEndCRs(const QString &server, qsizetype index)
{
    qsizetype run = index;
    while (run < server.size() && server[run] == u'\r')
        ++run;
    return run > index && run < server.size() && server[run] == u'\n' ? run : index;
}

} // namespace

QByteArray TDBStatementText::Encoded(const TDBTextCodec &codec) const
{
    QByteArray bytes = codec.Encode(server);
    if (lineEndCRs)
        bytes.truncate(dropLineEndCRs(bytes.data(), bytes.size()));
    return bytes;
}

QString AsSentToServer(QStringView text)
{
    QString sent = text.toString();
    if (text.contains(u'\r'))
        sent.truncate(dropLineEndCRs(reinterpret_cast<char16_t *>(sent.data()), sent.size()));
    return sent;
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
    const auto sent = [this](qsizetype i) { return lineEndCRs ? pastLineEndCRs(server, i) : i; };
    qsizetype index = sent(0);
    for (int n = 1; n < serverCharPosition && index < server.size(); ++n)
        index = sent(index + ((server[index].isHighSurrogate() && index + 1 < server.size()) ? 2 : 1));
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

// A word with its ASCII letters upper-cased, as the server's scanner folds keywords: other
// letters stay as they are, so that "ſelect" or "commıt" never reads as a keyword.
QString asciiUpper(QStringView word)
{
    QString out = word.toString();
    for (QChar &c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return out;
}

struct Token {
    QString word; // keyword or name, ASCII letters upper-cased; empty for punctuation
    QChar punct;
    int depth = 0;
    qsizetype pos = 0; // where a name stands in the text, and how long it is there
    qsizetype len = 0;
    QChar uescape = u'\\'; // the escape character of a U&"..." name
};

// The character a UESCAPE clause names by the string constant `text` (the token t): a string
// of one byte in any spelling the server reads as a plain string ('!', E'!', $$!$$); none
// for the rest (U&'!', B'1', N'!'), which it refuses there. Whether the server takes that
// character for an escape is isUEscapeChar's.
std::optional<QChar> uescapeNamed(const TSQLToken &t, QStringView text)
{
    if (!t.Closed || text.isEmpty() || (t.Kind != TSQLTokenKind::String && t.Kind != TSQLTokenKind::DollarBody)
        || (t.Kind == TSQLTokenKind::String && QStringView(u"BbXxNnUu").contains(text.front())))
        return std::nullopt;
    const QString sent = AsSentToServer(text);
    const TSQLString read = SQLStringAt(sent, 0);
    if (!read.Closed || read.End != sent.size() || !read.Value || read.Value->size() != 1
        || read.Value->front().unicode() >= 0x80)
        return std::nullopt;
    return read.Value->front();
}

// The escape character a UESCAPE clause names right after a U&"..." name that ends at
// `from`, and where the clause ends; none when no clause follows. A clause that names no
// single character is kept with a character no escape can be, for the name to read as none.
struct UEscape {
    QChar escape = u'\\';
    qsizetype end = -1;
};
UEscape uescapeAfter(QStringView s, qsizetype from)
{
    TSQLLexer lexer(s, from);
    TSQLToken t;
    int seen = 0;
    UEscape out;
    while (lexer.Next(t)) {
        if (t.Kind == TSQLTokenKind::Space || t.Kind == TSQLTokenKind::LineComment
            || t.Kind == TSQLTokenKind::BlockComment)
            continue;
        const QStringView text = s.mid(t.Pos, t.Len);
        if (seen == 0) {
            if (t.Kind != TSQLTokenKind::Name || asciiUpper(text) != QLatin1String("UESCAPE"))
                return {};
            seen = 1;
            continue;
        }
        out.end = t.End();
        out.escape = uescapeNamed(t, text).value_or(QChar(u'\0'));
        return out;
    }
    return {};
}

// The words and brackets of the text's first statement (empty ones before it skipped), with
// their bracket depth.
QList<Token> tokens(QStringView s)
{
    QList<Token> out;
    int depth = 0;
    TSQLLexer lexer(s);
    TSQLToken t;
    while (lexer.Next(t)) {
        const QStringView text = s.mid(t.Pos, t.Len);
        switch (t.Kind) {
        case TSQLTokenKind::Space:
        case TSQLTokenKind::LineComment:
        case TSQLTokenKind::BlockComment:
        case TSQLTokenKind::String:
        case TSQLTokenKind::DollarBody:
            continue;
        case TSQLTokenKind::QuotedName: {
            // A quoted name is a word, never a keyword.
            Token name{QStringLiteral("\""), QChar(), depth, t.Pos, t.Len};
            if (text.front() != u'"') {
                const UEscape clause = uescapeAfter(s, t.End());
                if (clause.end > 0) {
                    name.uescape = clause.escape;
                    lexer.Seek(clause.end);
                }
            }
            out.append(name);
            continue;
        }
        case TSQLTokenKind::Name:
            out.append({asciiUpper(text), QChar(), depth, t.Pos, t.Len});
            continue;
        default:
            break;
        }
        const QChar c = text.front();
        if (c == u'(') {
            out.append({QString(), c, depth++});
        } else if (c == u')') {
            depth = qMax(0, depth - 1);
            out.append({QString(), c, depth});
        } else if (c == u';' && t.Kind == TSQLTokenKind::Punct && depth == 0) {
            if (!out.isEmpty())
                break; // only the first statement counts
        } else {
            out.append({QString(), c, depth});
        }
    }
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

namespace {

// The server's reserved words, in its order: they name no relation, routine, column or
// savepoint, and a bracket after one calls nothing.
constexpr std::array kReservedWords = {
    "ALL", "ANALYSE", "ANALYZE", "AND", "ANY", "ARRAY", "AS", "ASC",
    "ASYMMETRIC", "BOTH", "CASE", "CAST", "CHECK", "COLLATE", "COLUMN", "CONSTRAINT",
    "CREATE", "CURRENT_CATALOG", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "DEFAULT",
    "DEFERRABLE", "DESC", "DISTINCT", "DO", "ELSE", "END", "EXCEPT", "FALSE",
    "FETCH", "FOR", "FOREIGN", "FROM", "GRANT", "GROUP", "HAVING", "IN",
    "INITIALLY", "INTERSECT", "INTO", "LATERAL", "LEADING", "LIMIT", "LOCALTIME", "LOCALTIMESTAMP",
    "NOT", "NULL", "OFFSET", "ON", "ONLY", "OR", "ORDER", "PLACING",
    "PRIMARY", "REFERENCES", "RETURNING", "SELECT", "SESSION_USER", "SOME", "SYMMETRIC", "TABLE",
    "THEN", "TO", "TRAILING", "TRUE", "UNION", "UNIQUE", "USER", "USING",
    "VARIADIC", "WHEN", "WHERE", "WINDOW", "WITH",
};
// The words the server's grammar takes for the name of a type or a routine, but for no
// relation, column or savepoint: a bracket after one may call a routine ("left(k, 2)"; after
// JOIN it may open a join's table instead, which is taken for a call to be safe).
constexpr std::array kTypeFuncNameWords = {
    "AUTHORIZATION", "BINARY", "COLLATION", "CONCURRENTLY", "CROSS", "CURRENT_SCHEMA", "FREEZE", "FULL",
    "ILIKE", "INNER", "IS", "ISNULL", "JOIN", "LEFT", "LIKE", "NATURAL",
    "NOTNULL", "OUTER", "OVERLAPS", "RIGHT", "SIMILAR", "TABLESAMPLE", "VERBOSE",
};
// The words the server's grammar takes for a column's name but for no routine's or type's.
constexpr std::array kColNameWords = {
    "BETWEEN", "BIGINT", "BIT", "BOOLEAN", "CHAR", "CHARACTER", "COALESCE", "DEC", "DECIMAL", "EXISTS", "EXTRACT",
    "FLOAT", "GREATEST", "GROUPING", "INOUT", "INT", "INTEGER", "INTERVAL", "LEAST", "NATIONAL", "NCHAR", "NONE",
    "NORMALIZE", "NULLIF", "NUMERIC", "OUT", "OVERLAY", "POSITION", "PRECISION", "REAL", "ROW", "SETOF", "SMALLINT",
    "SUBSTRING", "TIME", "TIMESTAMP", "TREAT", "TRIM", "VALUES", "VARCHAR", "XMLATTRIBUTES", "XMLCONCAT",
    "XMLELEMENT", "XMLEXISTS", "XMLFOREST", "XMLNAMESPACES", "XMLPARSE", "XMLPI", "XMLROOT", "XMLSERIALIZE",
    "XMLTABLE",
};
// The server's other keywords, which name anything but where its grammar takes a plain
// identifier alone (a time zone's name).
constexpr std::array kUnreservedWords = {
    "ABORT", "ABSOLUTE", "ACCESS", "ACTION", "ADD", "ADMIN", "AFTER", "AGGREGATE", "ALSO", "ALTER", "ALWAYS",
    "ASENSITIVE", "ASSERTION", "ASSIGNMENT", "AT", "ATOMIC", "ATTACH", "ATTRIBUTE", "BACKWARD", "BEFORE", "BEGIN",
    "BREADTH", "BY", "CACHE", "CALL", "CALLED", "CASCADE", "CASCADED", "CATALOG", "CHAIN", "CHARACTERISTICS",
    "CHECKPOINT", "CLASS", "CLOSE", "CLUSTER", "COLUMNS", "COMMENT", "COMMENTS", "COMMIT", "COMMITTED", "COMPRESSION",
    "CONFIGURATION", "CONFLICT", "CONNECTION", "CONSTRAINTS", "CONTENT", "CONTINUE", "CONVERSION", "COPY", "COST",
    "CSV", "CUBE", "CURRENT", "CURSOR", "CYCLE", "DATA", "DATABASE", "DAY", "DEALLOCATE", "DECLARE", "DEFAULTS",
    "DEFERRED", "DEFINER", "DELETE", "DELIMITER", "DELIMITERS", "DEPENDS", "DEPTH", "DETACH", "DICTIONARY", "DISABLE",
    "DISCARD", "DOCUMENT", "DOMAIN", "DOUBLE", "DROP", "EACH", "ENABLE", "ENCODING", "ENCRYPTED", "ENUM", "ESCAPE",
    "EVENT", "EXCLUDE", "EXCLUDING", "EXCLUSIVE", "EXECUTE", "EXPLAIN", "EXPRESSION", "EXTENSION", "EXTERNAL",
    "FAMILY", "FILTER", "FINALIZE", "FIRST", "FOLLOWING", "FORCE", "FORWARD", "FUNCTION", "FUNCTIONS", "GENERATED",
    "GLOBAL", "GRANTED", "GROUPS", "HANDLER", "HEADER", "HOLD", "HOUR", "IDENTITY", "IF", "IMMEDIATE", "IMMUTABLE",
    "IMPLICIT", "IMPORT", "INCLUDE", "INCLUDING", "INCREMENT", "INDEX", "INDEXES", "INHERIT", "INHERITS", "INLINE",
    "INPUT", "INSENSITIVE", "INSERT", "INSTEAD", "INVOKER", "ISOLATION", "KEY", "LABEL", "LANGUAGE", "LARGE", "LAST",
    "LEAKPROOF", "LEVEL", "LISTEN", "LOAD", "LOCAL", "LOCATION", "LOCK", "LOCKED", "LOGGED", "MAPPING", "MATCH",
    "MATCHED", "MATERIALIZED", "MAXVALUE", "MERGE", "METHOD", "MINUTE", "MINVALUE", "MODE", "MONTH", "MOVE", "NAME",
    "NAMES", "NEW", "NEXT", "NFC", "NFD", "NFKC", "NFKD", "NO", "NORMALIZED", "NOTHING", "NOTIFY", "NOWAIT", "NULLS",
    "OBJECT", "OF", "OFF", "OIDS", "OLD", "OPERATOR", "OPTION", "OPTIONS", "ORDINALITY", "OTHERS", "OVER",
    "OVERRIDING", "OWNED", "OWNER", "PARALLEL", "PARAMETER", "PARSER", "PARTIAL", "PARTITION", "PASSING", "PASSWORD",
    "PLANS", "POLICY", "PRECEDING", "PREPARE", "PREPARED", "PRESERVE", "PRIOR", "PRIVILEGES", "PROCEDURAL",
    "PROCEDURE", "PROCEDURES", "PROGRAM", "PUBLICATION", "QUOTE", "RANGE", "READ", "REASSIGN", "RECHECK", "RECURSIVE",
    "REF", "REFERENCING", "REFRESH", "REINDEX", "RELATIVE", "RELEASE", "RENAME", "REPEATABLE", "REPLACE", "REPLICA",
    "RESET", "RESTART", "RESTRICT", "RETURN", "RETURNS", "REVOKE", "ROLE", "ROLLBACK", "ROLLUP", "ROUTINE",
    "ROUTINES", "ROWS", "RULE", "SAVEPOINT", "SCHEMA", "SCHEMAS", "SCROLL", "SEARCH", "SECOND", "SECURITY",
    "SEQUENCE", "SEQUENCES", "SERIALIZABLE", "SERVER", "SESSION", "SET", "SETS", "SHARE", "SHOW", "SIMPLE", "SKIP",
    "SNAPSHOT", "SQL", "STABLE", "STANDALONE", "START", "STATEMENT", "STATISTICS", "STDIN", "STDOUT", "STORAGE",
    "STORED", "STRICT", "STRIP", "SUBSCRIPTION", "SUPPORT", "SYSID", "SYSTEM", "TABLES", "TABLESPACE", "TEMP",
    "TEMPLATE", "TEMPORARY", "TEXT", "TIES", "TRANSACTION", "TRANSFORM", "TRIGGER", "TRUNCATE", "TRUSTED", "TYPE",
    "TYPES", "UESCAPE", "UNBOUNDED", "UNCOMMITTED", "UNENCRYPTED", "UNKNOWN", "UNLISTEN", "UNLOGGED", "UNTIL",
    "UPDATE", "VACUUM", "VALID", "VALIDATE", "VALIDATOR", "VALUE", "VARYING", "VERSION", "VIEW", "VIEWS", "VOLATILE",
    "WHITESPACE", "WITHIN", "WITHOUT", "WORK", "WRAPPER", "WRITE", "XML", "YEAR", "YES", "ZONE",
};
// The words of the grammar that may name a relation or a column but no routine, and that a
// bracket follows in syntax of their own (EXISTS (…), ROW (…), VALUES (…), COALESCE (…)).
// The others of their kind (SUBSTRING, TRIM, the type names with a modifier) call one of
// the server's own routines there.
constexpr std::array kSyntaxBracketWords = {
    "BETWEEN", "COALESCE", "EXISTS", "GREATEST", "GROUPING", "LEAST", "NULLIF", "ROW", "VALUES",
};

constexpr bool sortedWords(const auto &words)
{
    for (std::size_t i = 1; i < words.size(); ++i)
        if (std::string_view(words[i - 1]) >= std::string_view(words[i]))
            return false;
    return true;
}
static_assert(sortedWords(kReservedWords) && sortedWords(kTypeFuncNameWords) && sortedWords(kColNameWords)
              && sortedWords(kUnreservedWords) && sortedWords(kSyntaxBracketWords));

// The word (ASCII letters upper-cased) is one of the sorted `words`.
bool isOneOf(const auto &words, QStringView upper)
{
    if (upper.isEmpty() || upper.size() > 32)
        return false;
    char word[33];
    for (qsizetype i = 0; i < upper.size(); ++i) {
        if (upper[i].unicode() >= 0x80)
            return false;
        word[i] = char(upper[i].unicode());
    }
    const std::string_view key(word, std::size_t(upper.size()));
    const auto at = std::lower_bound(words.begin(), words.end(), key,
                                     [](const char *w, std::string_view k) { return std::string_view(w) < k; });
    return at != words.end() && std::string_view(*at) == key;
}

// The word can name a relation, a column or a savepoint by the server's grammar.
bool isColumnName(QStringView upper)
{
    return !isOneOf(kReservedWords, upper) && !isOneOf(kTypeFuncNameWords, upper);
}

// The word at t[i], followed by an opening bracket, calls a routine there. FILTER and OVER
// open their clauses with a bracket too, but only after a call's own closing bracket: the
// call counts already.
bool callsAt(const QList<Token> &t, qsizetype i)
{
    // A qualified name is a routine's, whatever word it is.
    if (i > 0 && t[i - 1].punct == QLatin1Char('.'))
        return true;
    const QString &word = t[i].word;
    // MATERIALIZED opens a WITH part's query after AS or AS NOT; anywhere else it names a routine.
    if (word == QLatin1String("MATERIALIZED") && i > 0
        && (t[i - 1].word == QLatin1String("AS")
            || (i > 1 && t[i - 1].word == QLatin1String("NOT") && t[i - 2].word == QLatin1String("AS"))))
        return false;
    return !isOneOf(kReservedWords, word) && !isOneOf(kSyntaxBracketWords, word);
}

// FOR UPDATE, FOR NO KEY UPDATE, FOR SHARE, FOR KEY SHARE at t[i], at any depth: a sub-select
// or a WITH part that locks rows locks them as the statement is read.
bool locksAt(const QList<Token> &t, qsizetype i)
{
    if (t[i].word != QLatin1String("FOR") || i + 1 >= t.size())
        return false;
    const QString &w = t[i + 1].word;
    return w == QLatin1String("UPDATE") || w == QLatin1String("SHARE") || w == QLatin1String("NO")
        || w == QLatin1String("KEY");
}

// The longest name the server keeps, in bytes: it cuts a longer one there (NAMEDATALEN - 1),
// at the last whole character, and says so in a notice.
constexpr qsizetype kMaxNameBytes = 63;

// A name cut where the server cuts it, its characters counted in UTF-8 (the encoding of the
// databases the program works with; in another one a name beyond ASCII may be cut elsewhere).
QString cutAsTheServerCuts(QString name)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        const bool pair = name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate();
        const qsizetype width = u < 0x80 ? 1 : u < 0x800 ? 2 : pair ? 4 : 3;
        if (bytes + width > kMaxNameBytes) {
            name.truncate(i);
            break;
        }
        bytes += width;
        if (pair)
            ++i;
    }
    return name;
}

// A character the server takes for the escape of a U&"..." name: one byte, and none that
// could be read as part of an escape or of the text around it.
bool isUEscapeChar(QChar c)
{
    const char16_t u = c.unicode();
    return u > 0 && u < 0x80 && !isxdigit(int(u)) && u != u'+' && u != u'\'' && u != u'"' && u != u' '
        && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f' && u != u'\v';
}

// The text of a U&"..." name (the part between its quotes, doubled quotes made single) with
// its escapes read; nullopt when it holds one the server refuses.
std::optional<QString> unicodeName(QStringView body, QChar escape)
{
    if (!isUEscapeChar(escape))
        return std::nullopt;
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != escape) {
            out += body[i];
            continue;
        }
        if (i + 1 < body.size() && body[i + 1] == escape) {
            out += escape;
            ++i;
            continue;
        }
        const bool wide = i + 1 < body.size() && body[i + 1] == u'+';
        const qsizetype digits = wide ? 6 : 4;
        const qsizetype from = i + (wide ? 2 : 1);
        bool ok = from + digits <= body.size();
        for (qsizetype k = from; ok && k < from + digits; ++k)
            ok = body[k].unicode() < 0x80 && isxdigit(int(body[k].unicode()));
        uint cp = ok ? body.mid(from, digits).toUInt(&ok, 16) : 0;
        if (!ok || cp == 0 || cp > 0x10FFFF || (cp >= 0xDC00 && cp <= 0xDFFF))
            return std::nullopt;
        i = from + digits - 1;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // The server joins a pair of escaped surrogates into one character.
            const qsizetype low = i + 1;
            bool pairOk = low + 5 <= body.size() && body[low] == escape;
            const uint second = pairOk ? body.mid(low + 1, 4).toUInt(&pairOk, 16) : 0;
            if (!pairOk || second < 0xDC00 || second > 0xDFFF)
                return std::nullopt;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (second - 0xDC00);
            i = low + 4;
        }
        const char32_t c = cp;
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

// A name token as the catalog stores it: a quoted one as written inside its quotes, a U&"..."
// one with its escapes read, another with its ASCII letters folded to lower case, as the server
// folds them; each cut where the server cuts it. nullopt for a name the server refuses.
std::optional<QString> catalogName(QStringView name, QChar uescape = u'\\')
{
    const auto quoted = [](QStringView body) { return AsSentToServer(body).replace(QStringLiteral("\"\""), QStringLiteral("\"")); };
    if (name.size() >= 2 && name.back() == u'"' && name.front() == u'"') {
        if (name.size() == 2)
            return std::nullopt; // the server refuses a name of nothing
        return cutAsTheServerCuts(quoted(name.mid(1, name.size() - 2)));
    }
    if (name.size() >= 4 && (name.front() == u'u' || name.front() == u'U') && name[1] == u'&' && name[2] == u'"') {
        if (name.back() != u'"' || name.size() == 4)
            return std::nullopt;
        std::optional<QString> read = unicodeName(quoted(name.mid(3, name.size() - 4)), uescape);
        if (!read || read->isEmpty())
            return std::nullopt;
        return cutAsTheServerCuts(*read);
    }
    QString folded = name.toString();
    for (QChar &c : folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return cutAsTheServerCuts(folded);
}

// The name of a routine as the catalog is asked about it: one the server cannot read is asked
// about as written, for the question to find none.
QString catalogSpelling(QStringView name, QChar uescape = u'\\')
{
    return catalogName(name, uescape).value_or(name.toString());
}

// The statements of a text as the server cuts them (dbsqltext.h, StatementTerminators), and
// whether the text ends where it seems to.
struct TextStatements {
    QList<qsizetype> terminators;  // every ";" that ends a statement, an empty one's too
    QList<QStringView> statements; // the statements that hold code, without their ";"
    // Every literal, quoted name, dollar body and comment ends, and so does every bracket
    // and BEGIN ATOMIC body.
    bool closed = true;
};

TextStatements readStatements(QStringView sql)
{
    TextStatements out;
    TSQLLexer lexer(sql);
    TSQLToken t;
    int brackets = 0;
    // Inside BEGIN ATOMIC: the body's END closes it, and every CASE in it opens an END of
    // its own.
    int atomic = 0;
    bool afterBegin = false;
    qsizetype from = -1; // where the statement read now starts its code
    const auto isWord = [&](const TSQLToken &token, QLatin1String word) {
        return token.Kind == TSQLTokenKind::Name && token.Len == word.size()
            && sql.mid(token.Pos, token.Len).compare(word, Qt::CaseInsensitive) == 0;
    };
    while (lexer.Next(t)) {
        if (!t.Closed)
            out.closed = false;
        if (t.Kind == TSQLTokenKind::Space || t.Kind == TSQLTokenKind::LineComment
            || t.Kind == TSQLTokenKind::BlockComment)
            continue;
        const bool begin = std::exchange(afterBegin, false);
        const bool ends = t.Kind == TSQLTokenKind::Punct && t.Len == 1 && sql[t.Pos] == u';' && brackets == 0
            && atomic == 0;
        if (ends) {
            out.terminators.append(t.Pos);
            if (from >= 0)
                out.statements.append(sql.mid(from, t.Pos - from));
            from = -1;
            continue;
        }
        if (from < 0)
            from = t.Pos;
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
        if (sql[t.Pos] == u'(')
            ++brackets;
        else if (sql[t.Pos] == u')')
            brackets = qMax(0, brackets - 1);
    }
    if (from >= 0)
        out.statements.append(sql.mid(from));
    out.closed = out.closed && brackets == 0 && atomic == 0;
    return out;
}

// The statements of the text that hold code; the text itself when it holds no ";" at all.
QList<QStringView> statementsOf(QStringView sql)
{
    if (!sql.contains(u';'))
        return {sql};
    return readStatements(sql).statements;
}

} // namespace

bool StatementMayWrite(const QString &sql, bool locksToo, QList<TSQLRoutineName> *calls)
{
    // The leading word first: it settles most statements without reading them whole.
    const QString lead = LeadingKeyword(sql);
    if (!(lead == QLatin1String("SELECT") || lead == QLatin1String("WITH") || lead == QLatin1String("TABLE")
          || lead == QLatin1String("VALUES")))
        return true;
    const TDBCommandKind kind = ClassifyStatement(sql);
    if (!(kind == skSelect || (!locksToo && kind == skSelectForLock)))
        return true;
    // The statements after it are read by nobody here.
    if (sql.contains(u';') && statementsOf(sql).size() > 1)
        return true;
    const QList<Token> t = tokens(sql);
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QString &word = t[i].word;
        if (word.isEmpty())
            continue;
        if (locksAt(t, i)) {
            if (locksToo)
                return true;
            continue;
        }
        // A part of a WITH that changes rows (UPDATE after FOR or KEY is a lock's).
        const bool lockWord = i > 0 && (t[i - 1].word == QLatin1String("FOR") || t[i - 1].word == QLatin1String("KEY"));
        if ((word == QLatin1String("INSERT") || word == QLatin1String("UPDATE") || word == QLatin1String("DELETE")
             || word == QLatin1String("MERGE"))
            && !lockWord)
            return true;
        // Whatever the routine is, it may write: the server runs it for every row read.
        if (i + 1 < t.size() && t[i + 1].punct == QLatin1Char('(') && callsAt(t, i)) {
            if (!calls)
                return true;
            const QStringView s(sql);
            const bool qualified = i >= 2 && t[i - 1].punct == QLatin1Char('.') && t[i - 2].len > 0;
            const TSQLRoutineName call{
                qualified ? catalogSpelling(s.mid(t[i - 2].pos, t[i - 2].len), t[i - 2].uescape) : QString(),
                catalogSpelling(s.mid(t[i].pos, t[i].len), t[i].uescape)};
            if (!calls->contains(call))
                calls->append(call);
        }
    }
    return false;
}

QString TextArrayLiteral(const QStringList &Items)
{
    // Written into one text: the arrays of a read-ahead hold tens of thousands of names.
    qsizetype size = 2;
    for (const QString &item : Items)
        size += item.size() + 3;
    QString literal;
    literal.reserve(size);
    literal += QLatin1Char('{');
    for (const QString &item : Items) {
        if (literal.size() > 1)
            literal += QLatin1Char(',');
        literal += QLatin1Char('"');
        qsizetype from = 0;
        for (qsizetype i = 0; i < item.size(); ++i)
            if (item[i] == QLatin1Char('\\') || item[i] == QLatin1Char('"')) {
                literal += QStringView(item).mid(from, i - from);
                literal += QLatin1Char('\\');
                from = i;
            }
        literal += QStringView(item).mid(from);
        literal += QLatin1Char('"');
    }
    literal += QLatin1Char('}');
    return literal;
}

QStringList RelationNames(const QString &sql)
{
    QStringList names;
    const auto add = [&names](const QString &name) {
        if (!names.contains(name))
            names.append(name);
    };
    const QStringView s(sql);
    TSQLLexer lexer(s);
    TSQLToken t;
    QStringList chain; // the parts of a dotted name as written
    bool afterDot = false;
    const auto endChain = [&] {
        if (!chain.isEmpty()) {
            // Of two parts the first may name a relation (a column's) and both one (a schema's).
            // A third part is a column's (schema, relation, column) or follows a database's
            // name (database, schema, relation, and perhaps a column): its second and third are
            // then the relation, the server refusing any other database than its own.
            add(chain[0]);
            if (chain.size() > 1)
                add(chain[0] + u'.' + chain[1]);
            if (chain.size() > 2)
                add(chain[1] + u'.' + chain[2]);
        }
        chain.clear();
        afterDot = false;
    };
    QString previous; // the word before, its ASCII letters upper-cased
    while (lexer.Next(t)) {
        if (t.Kind == TSQLTokenKind::Space || t.Kind == TSQLTokenKind::LineComment
            || t.Kind == TSQLTokenKind::BlockComment)
            continue;
        const QStringView text = s.mid(t.Pos, t.Len);
        if (t.Kind != TSQLTokenKind::Name)
            previous.clear();
        // The name as it is handed on: a U&"..." one read into a plain quoted name, which is
        // all the catalog's name parser reads.
        QString written;
        // A word of the grammar that can name no relation (reserved, or one that names only
        // types and routines) is left out, so that a query of none asks nothing; after a dot
        // any word is a name.
        bool grammarWord = false;
        if (t.Kind == TSQLTokenKind::Name) {
            written = text.toString();
            const QString upper = asciiUpper(text);
            grammarWord = !isColumnName(upper);
            // The words of ORDER BY, GROUP BY, PARTITION BY and NULLS FIRST or LAST, where
            // they name nothing.
            const bool pairedWith = !afterDot
                && ((upper == QLatin1String("BY")
                     && (previous == QLatin1String("ORDER") || previous == QLatin1String("GROUP")
                         || previous == QLatin1String("PARTITION")))
                    || ((upper == QLatin1String("FIRST") || upper == QLatin1String("LAST"))
                        && previous == QLatin1String("NULLS")));
            previous = upper;
            if (pairedWith) {
                if (chain.size() == 1)
                    chain.clear();
                endChain();
                continue;
            }
        } else if (t.Kind == TSQLTokenKind::QuotedName && t.Closed && text.size() > 2) {
            if (text.front() == u'"') {
                written = AsSentToServer(text);
            } else {
                const UEscape clause = uescapeAfter(s, t.End());
                if (clause.end > 0)
                    lexer.Seek(clause.end);
                if (const std::optional<QString> read = catalogName(text, clause.escape))
                    written = u'"' + QString(*read).replace(u'"', QStringLiteral("\"\"")) + u'"';
            }
        }
        const bool name = !written.isEmpty();
        if (name && (chain.isEmpty() || afterDot)) {
            if (chain.isEmpty() && grammarWord)
                continue;
            chain.append(written);
            afterDot = false;
            continue;
        }
        if (t.Kind == TSQLTokenKind::Punct && text == u"." && !chain.isEmpty() && !afterDot) {
            afterDot = true;
            continue;
        }
        endChain();
        if (name && !grammarWord)
            chain.append(written);
    }
    endChain();
    return names;
}

namespace {

// One of the first tokens of a statement, for what it says about the transaction: a
// keyword's ASCII letters upper-cased (empty for a name that cannot be a keyword, being
// quoted or holding other letters), a number, a plain literal's text, or a punctuation;
// with the token it was read from.
struct Lead {
    QString word;
    QChar punct;
    TSQLToken token;
};

// The statement's first tokens up to its end or `most` of them, without blanks, comments and
// the empty statements before it.
QList<Lead> leadingTokens(QStringView sql, qsizetype most)
{
    QList<Lead> out;
    TSQLLexer lexer(sql);
    TSQLToken t;
    while (out.size() < most && lexer.Next(t)) {
        const QStringView text = sql.mid(t.Pos, t.Len);
        switch (t.Kind) {
        case TSQLTokenKind::Space:
        case TSQLTokenKind::LineComment:
        case TSQLTokenKind::BlockComment:
            continue;
        case TSQLTokenKind::Name: {
            const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
            out.append({ascii ? asciiUpper(text) : QString(), QChar(), t});
            break;
        }
        case TSQLTokenKind::Number:
            out.append({text.toString(), QChar(), t});
            break;
        case TSQLTokenKind::String:
            out.append({text.size() >= 2 && text.front() == u'\'' && text.back() == u'\''
                             ? asciiUpper(text.mid(1, text.size() - 2))
                             : QString(),
                         QChar(), t});
            break;
        case TSQLTokenKind::Punct:
            if (text == u";") {
                if (out.isEmpty())
                    continue; // an empty statement, which the server skips
                return out;
            }
            out.append({QString(), text.front(), t});
            break;
        default:
            out.append({QString(), QChar(), t});
            break;
        }
    }
    return out;
}

// Reads the statement's leading words as the server's grammar does for what they do to the
// transaction.
class LeadReader {
public:
    explicit LeadReader(QStringView sql, qsizetype most = 64) : m_sql(sql), m_t(leadingTokens(sql, most)), m_most(most) {}

    const QString &word(qsizetype i) const
    {
        static const QString none;
        return i < m_t.size() ? m_t[i].word : none;
    }
    bool is(qsizetype i, const char *keyword) const { return word(i) == QLatin1String(keyword); }
    bool isAny(qsizetype i, std::initializer_list<const char *> keywords) const
    {
        return std::any_of(keywords.begin(), keywords.end(), [&](const char *k) { return is(i, k); });
    }
    bool opens(qsizetype i) const { return i < m_t.size() && m_t[i].punct == u'('; }
    bool isPunct(qsizetype i, QChar c) const { return i < m_t.size() && m_t[i].punct == c; }
    qsizetype size() const { return m_t.size(); }
    const TSQLToken *token(qsizetype i) const { return i < m_t.size() ? &m_t[i].token : nullptr; }
    // The token is a string constant where the grammar takes one: '...', E'...', U&'...' or a
    // dollar body; not a bit or byte string, nor N'...', which the grammar reads as a type and
    // a string; nor one whose escapes the server refuses, or whose bytes cannot be told here.
    bool isStringConstant(qsizetype i) const
    {
        const TSQLToken *t = token(i);
        return t
            && (t->Kind == TSQLTokenKind::DollarBody
                || (t->Kind == TSQLTokenKind::String && !QStringView(u"BbXxNn").contains(m_sql[t->Pos])))
            && SQLStringAt(text(i), 0).Value.has_value();
    }
    QStringView text(qsizetype i) const { return i < m_t.size() ? m_sql.mid(m_t[i].token.Pos, m_t[i].token.Len) : QStringView(); }
    // The statement's tokens were all read: it ends after `i` of them.
    bool endsAt(qsizetype i) const { return i == m_t.size() && m_t.size() < m_most; }

    // Reads a bracketed option list "(name [value], ...)" that opens at `i`; returns the
    // index after it and, through `on`, whether the option `name` is switched on there
    // (given without a value or with one other than false, off or 0).
    qsizetype options(qsizetype i, const char *name, bool *on) const
    {
        int depth = 0;
        bool atName = true;
        for (; i < m_t.size(); ++i) {
            const Lead &t = m_t[i];
            if (t.punct == u'(') {
                ++depth;
                atName = depth == 1;
                continue;
            }
            if (t.punct == u')') {
                if (--depth == 0)
                    return i + 1;
                continue;
            }
            if (depth == 1 && t.punct == u',') {
                atName = true;
                continue;
            }
            if (depth == 1 && atName && t.word == QLatin1String(name)) {
                const QString &value = word(i + 1);
                *on = !(value == QLatin1String("FALSE") || value == QLatin1String("OFF") || value == QLatin1String("0"));
            }
            atName = false;
        }
        return i;
    }

private:
    QStringView m_sql;
    QList<Lead> m_t;
    qsizetype m_most;
};

// The direction of a COPY statement's data is the client: COPY ... FROM or TO, [PROGRAM,] then
// STDIN or STDOUT, which the server takes alike for the client either way.
bool copiesThroughClient(QStringView statement)
{
    const QList<Token> t = tokens(statement);
    if (t.isEmpty() || t[0].word != QLatin1String("COPY"))
        return false;
    // The table's name cannot be FROM or TO, which the grammar reserves; the query of COPY
    // (query) TO stands in brackets.
    for (qsizetype i = 1; i < t.size(); ++i) {
        if (t[i].depth != 0 || (t[i].word != QLatin1String("FROM") && t[i].word != QLatin1String("TO")))
            continue;
        qsizetype where = i + 1;
        if (where < t.size() && t[where].word == QLatin1String("PROGRAM"))
            ++where;
        return where < t.size() && (t[where].word == QLatin1String("STDIN") || t[where].word == QLatin1String("STDOUT"));
    }
    return false;
}

} // namespace

bool CopiesThroughClient(const QString &sql)
{
    if (!sql.contains(QLatin1String("std"), Qt::CaseInsensitive))
        return false;
    const QList<QStringView> statements = statementsOf(sql);
    return std::any_of(statements.begin(), statements.end(), copiesThroughClient);
}

QString LeadingKeyword(const QString &sql)
{
    // Brackets that open a query come first; a quoted or non-ASCII name is no keyword.
    for (const Lead &t : leadingTokens(sql, 64)) {
        if (t.punct == u'(')
            continue;
        return t.word;
    }
    return {};
}

namespace {

TDBTxEffect effectOf(QStringView statement)
{
    using E = TDBTxEffect;
    const LeadReader r(statement);
    if (r.isAny(0, {"BEGIN", "START"}))
        return E::Begins;
    if (r.isAny(0, {"COMMIT", "END"}))
        return r.is(1, "PREPARED") ? E::OutsideOnly : E::Ends;
    if (r.is(0, "ROLLBACK")) {
        if (r.is(1, "PREPARED"))
            return E::OutsideOnly;
        const qsizetype to = r.isAny(1, {"WORK", "TRANSACTION"}) ? 2 : 1;
        return r.is(to, "TO") ? E::MovesSavepoints : E::Ends;
    }
    if (r.is(0, "ABORT"))
        return E::Ends;
    if (r.isAny(0, {"SAVEPOINT", "RELEASE"}))
        return E::MovesSavepoints;
    if (r.is(0, "PREPARE")) {
        // PREPARE TRANSACTION names its transaction by a string constant, in any of its
        // spellings; a statement may be named "transaction".
        return r.is(1, "TRANSACTION") && r.isStringConstant(2) ? E::Ends : E::Inside;
    }
    if (r.is(0, "VACUUM"))
        return E::OutsideOnly;
    if (r.is(0, "CLUSTER")) {
        // Without a table it clusters every table, which only runs outside a transaction.
        bool verbose = false;
        const qsizetype table = r.opens(1) ? r.options(1, "VERBOSE", &verbose) : (r.is(1, "VERBOSE") ? 2 : 1);
        return table >= r.size() ? E::OutsideOnly : E::Inside;
    }
    if (r.is(0, "REINDEX")) {
        bool concurrently = false;
        qsizetype at = r.opens(1) ? r.options(1, "CONCURRENTLY", &concurrently) : 1;
        const bool wide = r.isAny(at, {"SCHEMA", "DATABASE", "SYSTEM"});
        concurrently = concurrently || r.is(at + 1, "CONCURRENTLY");
        return wide || concurrently ? E::OutsideOnly : E::Inside;
    }
    if (r.is(0, "DISCARD"))
        return r.is(1, "ALL") ? E::OutsideOnly : E::Inside;
    if (r.is(0, "ALTER")) {
        if (r.is(1, "SYSTEM"))
            return E::OutsideOnly;
        return r.is(1, "DATABASE") && r.is(3, "SET") && r.is(4, "TABLESPACE") ? E::OutsideOnly : E::Inside;
    }
    if (r.isAny(0, {"CREATE", "DROP"})) {
        const qsizetype what = r.is(0, "CREATE") && r.is(1, "UNIQUE") ? 2 : 1;
        if (r.isAny(what, {"DATABASE", "TABLESPACE"}))
            return E::OutsideOnly;
        return r.is(what, "INDEX") && r.is(what + 1, "CONCURRENTLY") ? E::OutsideOnly : E::Inside;
    }
    return E::Inside;
}

} // namespace

TDBTxEffect TransactionEffect(QStringView sql)
{
    const TDBTxEffect effect = effectOf(sql);
    // A savepoint command further on in the text moves savepoints as well: a user's
    // savepoint never lands among the marks around the text.
    if (effect != TDBTxEffect::Inside || !sql.contains(u';'))
        return effect;
    const QList<QStringView> statements = statementsOf(sql);
    for (qsizetype i = 1; i < statements.size(); ++i)
        if (effectOf(statements[i]) == TDBTxEffect::MovesSavepoints)
            return TDBTxEffect::MovesSavepoints;
    return effect;
}

bool BeginsNoTransaction(const QString &sql)
{
    return BeginsNoTransaction(TransactionEffect(sql), sql);
}

bool BeginsNoTransaction(TDBTxEffect effect, const QString &sql)
{
    switch (effect) {
    case TDBTxEffect::Begins:
    case TDBTxEffect::Ends:
    case TDBTxEffect::OutsideOnly:
        return true;
    case TDBTxEffect::MovesSavepoints:
        // A transaction begun for it would only be aborted by it.
        return LeadingKeyword(sql) == QLatin1String("ROLLBACK");
    default:
        return false;
    }
}

bool AsksForRollback(TDBTxEffect effect, const QString &sql)
{
    if (effect != TDBTxEffect::Ends)
        return false;
    const QString word = LeadingKeyword(sql);
    return word == QLatin1String("ROLLBACK") || word == QLatin1String("ABORT");
}

namespace {

// The value of a setting written at r's token `i`, as the server's grammar hands it to the
// setting: a name or keyword (folded), a quoted name, a string constant, a number (a sign
// before it), TRUE, FALSE or ON; `next` is the token after it. nullopt for anything else,
// which the server refuses.
std::optional<QString> settingValue(const LeadReader &r, qsizetype i, qsizetype *next)
{
    const TSQLToken *t = r.token(i);
    if (!t)
        return std::nullopt;
    *next = i + 1;
    const QStringView text = r.text(i);
    switch (t->Kind) {
    case TSQLTokenKind::Name: {
        const QString upper = asciiUpper(text);
        if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE") || upper == QLatin1String("ON"))
            return upper.toLower();
        if (isOneOf(kReservedWords, upper))
            return std::nullopt;
        return catalogName(text);
    }
    case TSQLTokenKind::QuotedName:
        return catalogName(text);
    case TSQLTokenKind::String:
    case TSQLTokenKind::DollarBody: {
        if (!r.isStringConstant(i))
            return std::nullopt;
        const QString sent = AsSentToServer(text);
        const TSQLString read = SQLStringAt(sent, 0);
        if (!read.Closed || read.End != sent.size() || !read.Value)
            return std::nullopt;
        return read.Value;
    }
    case TSQLTokenKind::Number: {
        // Digits, a point and an exponent alone: this server refuses the rest as junk after
        // a number (1_000, 0x1F, 12ab).
        bool digits = false;
        for (qsizetype k = 0; k < text.size(); ++k) {
            const QChar c = text[k];
            if (c >= u'0' && c <= u'9')
                digits = true;
            else if ((c == u'e' || c == u'E') && digits && k + 1 < text.size())
                k += text[k + 1] == u'+' || text[k + 1] == u'-' ? 1 : 0;
            else if (c != u'.')
                return std::nullopt;
        }
        // An integer goes as the server prints it; another number as written.
        bool integer = false;
        const int value = text.toInt(&integer);
        return integer ? QString::number(value) : text.toString();
    }
    case TSQLTokenKind::Operator:
        if ((text == u"+" || text == u"-") && r.token(i + 1) && r.token(i + 1)->Kind == TSQLTokenKind::Number) {
            std::optional<QString> number = settingValue(r, i + 1, next);
            bool integer = false;
            const int value = number ? number->toInt(&integer) : 0;
            if (number && text == u"-")
                number = integer ? QString::number(-value) : u'-' + *number;
            return number;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// A boolean setting's value by the server's rule: a prefix of true, false, yes or no, of on or
// off from two letters on, 1 or 0, in any case of its ASCII letters; nullopt for none.
std::optional<bool> booleanValue(const QString &value)
{
    if (value.isEmpty())
        return std::nullopt;
    const QString lower = value.toLower();
    const auto prefixOf = [&](QLatin1String word, qsizetype least) {
        return lower.size() >= least && lower.size() <= word.size() && word.startsWith(lower)
            && std::all_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x80; });
    };
    if (prefixOf(QLatin1String("true"), 1) || prefixOf(QLatin1String("yes"), 1) || prefixOf(QLatin1String("on"), 2)
        || value == u"1")
        return true;
    if (prefixOf(QLatin1String("false"), 1) || prefixOf(QLatin1String("no"), 1) || prefixOf(QLatin1String("off"), 2)
        || value == u"0")
        return false;
    return std::nullopt;
}

// The isolation levels the server takes by name.
constexpr std::array kIsolationLevels = {"serializable", "repeatable read", "read committed", "read uncommitted"};

// What a statement sets of the transaction it runs in, read as the server reads it.
struct TransactionModes {
    bool first = false;             // only the start of a transaction takes it (isolation, deferrable, snapshot)
    std::optional<bool> readOnly;   // it leaves the transaction READ ONLY, or READ WRITE
    bool valid = false;             // the server takes the statement as written
    bool named = false;             // it names one of the transaction's settings, taken or not
};

// The transaction modes "ISOLATION LEVEL ..., READ ONLY | READ WRITE, [NOT] DEFERRABLE" from
// r's token `i` to the statement's end, commas or blanks between them.
TransactionModes readModes(const LeadReader &r, qsizetype i, bool noneTaken)
{
    TransactionModes modes;
    bool any = false;
    while (i < r.size()) {
        if (any && r.isPunct(i, u','))
            ++i;
        if (r.is(i, "ISOLATION") && r.is(i + 1, "LEVEL")) {
            if (r.is(i + 2, "SERIALIZABLE")) {
                i += 3;
            } else if ((r.is(i + 2, "REPEATABLE") && r.is(i + 3, "READ"))
                       || (r.is(i + 2, "READ") && r.isAny(i + 3, {"COMMITTED", "UNCOMMITTED"}))) {
                i += 4;
            } else {
                return {};
            }
            modes.first = true;
        } else if (r.is(i, "READ") && r.isAny(i + 1, {"ONLY", "WRITE"})) {
            modes.readOnly = r.is(i + 1, "ONLY");
            i += 2;
        } else if (r.is(i, "DEFERRABLE")) {
            modes.first = true;
            ++i;
        } else if (r.is(i, "NOT") && r.is(i + 1, "DEFERRABLE")) {
            modes.first = true;
            i += 2;
        } else {
            return {};
        }
        any = true;
    }
    modes.valid = (any || noneTaken) && r.endsAt(i);
    // READ ONLY alone may come anywhere; it goes first as well, where it cannot fail.
    modes.first = modes.valid && (modes.first || modes.readOnly.has_value());
    return modes;
}

// What one statement sets of the transaction's modes (SET TRANSACTION, SET of one of the
// transaction's own settings, BEGIN or START TRANSACTION, which inside a transaction set its
// modes with a warning).
TransactionModes transactionModes(QStringView statement)
{
    const LeadReader r(statement);
    if (r.isAny(0, {"BEGIN", "START"})) {
        const bool start = r.is(0, "START");
        if (start && !r.is(1, "TRANSACTION"))
            return {};
        const qsizetype at = start || r.isAny(1, {"WORK", "TRANSACTION"}) ? 2 : 1;
        return readModes(r, at, true);
    }
    const bool reset = r.is(0, "RESET");
    if (!r.is(0, "SET") && !reset)
        return {};
    // RESET TRANSACTION ISOLATION LEVEL: the grammar's own spelling of a reset of the setting.
    if (reset && r.is(1, "TRANSACTION") && r.is(2, "ISOLATION") && r.is(3, "LEVEL")) {
        TransactionModes modes;
        modes.named = true;
        modes.valid = modes.first = r.endsAt(4);
        return modes;
    }
    const qsizetype at = !reset && r.isAny(1, {"LOCAL", "SESSION"}) ? 2 : 1;
    if (!reset && r.is(at, "TRANSACTION")) {
        if (r.is(at + 1, "SNAPSHOT")) {
            TransactionModes snapshot;
            snapshot.valid = !r.is(1, "LOCAL") && r.isStringConstant(at + 2) && r.endsAt(at + 3);
            snapshot.first = snapshot.valid;
            return snapshot;
        }
        return readModes(r, at + 1, false);
    }
    // A setting named by a name of the grammar's (quoted or not), in any case.
    const TSQLToken *nameToken = r.token(at);
    if (!nameToken || (nameToken->Kind != TSQLTokenKind::Name && nameToken->Kind != TSQLTokenKind::QuotedName))
        return {};
    const std::optional<QString> name = catalogName(r.text(at));
    if (!name)
        return {};
    const QString setting = name->toLower();
    const bool isolation = setting == QLatin1String("transaction_isolation");
    const bool readOnly = setting == QLatin1String("transaction_read_only");
    if (!isolation && !readOnly && setting != QLatin1String("transaction_deferrable"))
        return {};
    TransactionModes modes;
    modes.named = true;
    std::optional<QString> value; // none for the default
    if (reset) {
        modes.valid = r.endsAt(at + 1);
    } else if (r.is(at + 1, "TO") || r.text(at + 1) == u"=") {
        qsizetype next = at + 3;
        if (r.is(at + 2, "DEFAULT")) {
            modes.valid = r.endsAt(at + 3);
        } else {
            value = settingValue(r, at + 2, &next);
            modes.valid = value && r.endsAt(next);
        }
    }
    if (!modes.valid)
        return {false, {}, false, true};
    if (isolation) {
        modes.valid = !value || std::any_of(kIsolationLevels.begin(), kIsolationLevels.end(), [&](const char *level) {
            return value->compare(QLatin1String(level), Qt::CaseInsensitive) == 0;
        });
    } else {
        const std::optional<bool> on = value ? booleanValue(*value) : std::optional<bool>(false);
        modes.valid = on.has_value();
        if (readOnly)
            modes.readOnly = on;
    }
    modes.first = modes.valid;
    if (!modes.valid)
        modes.readOnly.reset();
    return modes;
}

// The statements the server runs without its snapshot, read by its grammar's rules so far as
// to tell whether it takes them as written: what may go in one text with what must come first.
// Each reader gives the index of the token after what it read, or -1 where the grammar takes no
// such thing there.
class NoSnapshotGrammar {
public:
    explicit NoSnapshotGrammar(QStringView statement) : r(statement) {}

    bool takes() const
    {
        qsizetype end = -1;
        if (r.isAny(0, {"ABORT", "COMMIT", "END", "ROLLBACK"}))
            end = ending();
        else if (r.is(0, "SAVEPOINT"))
            end = colId(1);
        else if (r.is(0, "RELEASE"))
            end = r.is(1, "SAVEPOINT") && colId(2) >= 0 ? colId(2) : colId(1);
        else if (r.is(0, "PREPARE"))
            end = r.is(1, "TRANSACTION") && r.isStringConstant(2) ? 3 : -1;
        else if (r.is(0, "LOCK"))
            end = lock();
        else if (r.is(0, "LISTEN"))
            end = colId(1);
        else if (r.is(0, "UNLISTEN"))
            end = r.text(1) == u"*" ? 2 : colId(1);
        else if (r.is(0, "NOTIFY"))
            end = colId(1) >= 0 && r.isPunct(colId(1), u',') ? (r.isStringConstant(colId(1) + 1) ? colId(1) + 2 : -1)
                                                             : colId(1);
        else if (r.is(0, "CHECKPOINT"))
            end = 1;
        else if (r.isAny(0, {"FETCH", "MOVE"}))
            return fetch();
        else if (r.is(0, "SET"))
            return set();
        else if (r.is(0, "RESET"))
            return endsAny({varName(1), r.is(1, "ALL") ? 2 : -1, words(1, {"TIME", "ZONE"}),
                            words(1, {"TRANSACTION", "ISOLATION", "LEVEL"}), words(1, {"SESSION", "AUTHORIZATION"})});
        else if (r.is(0, "SHOW"))
            return endsAny({varName(1), r.is(1, "ALL") ? 2 : -1, words(1, {"TIME", "ZONE"}),
                            words(1, {"TRANSACTION", "ISOLATION", "LEVEL"}), words(1, {"SESSION", "AUTHORIZATION"})});
        return end >= 0 && r.endsAt(end);
    }

private:
    bool endsAny(std::initializer_list<qsizetype> ends) const
    {
        return std::any_of(ends.begin(), ends.end(), [&](qsizetype end) { return end >= 0 && r.endsAt(end); });
    }
    // The keywords in turn from `i`.
    qsizetype words(qsizetype i, std::initializer_list<const char *> keywords) const
    {
        for (const char *keyword : keywords)
            if (!r.is(i++, keyword))
                return -1;
        return i;
    }

    // A name of the grammar's kinds: an identifier (quoted, or of letters beyond ASCII), or a
    // keyword of the kinds the rule takes.
    enum class NameKind { ColId, NonReservedWord, ColLabel };
    qsizetype name(qsizetype i, NameKind kind) const
    {
        const TSQLToken *t = r.token(i);
        if (!t)
            return -1;
        if (t->Kind == TSQLTokenKind::Name) {
            const QString &word = r.word(i);
            if (word.isEmpty() || kind == NameKind::ColLabel)
                return i + 1;
            if (isOneOf(kReservedWords, word) || (kind == NameKind::ColId && isOneOf(kTypeFuncNameWords, word)))
                return -1;
            return i + 1;
        }
        if (t->Kind != TSQLTokenKind::QuotedName)
            return -1;
        const QStringView text = r.text(i);
        if (text.front() != u'"' && r.is(i + 1, "UESCAPE")) {
            const TSQLToken *escapeToken = r.token(i + 2);
            const std::optional<QChar> escape = escapeToken ? uescapeNamed(*escapeToken, r.text(i + 2)) : std::nullopt;
            return escape && catalogName(text, *escape) ? i + 3 : -1;
        }
        return catalogName(text) ? i + 1 : -1;
    }
    qsizetype colId(qsizetype i) const { return name(i, NameKind::ColId); }
    qsizetype nonReservedOrString(qsizetype i) const
    {
        return r.isStringConstant(i) ? i + 1 : name(i, NameKind::NonReservedWord);
    }
    // A setting's name: names joined by dots.
    qsizetype varName(qsizetype i) const
    {
        i = colId(i);
        while (i >= 0 && r.isPunct(i, u'.') && colId(i + 1) >= 0)
            i = colId(i + 1);
        return i;
    }
    // A relation's name: a name and at most two more parts after dots, of any word.
    qsizetype qualifiedName(qsizetype i) const
    {
        i = colId(i);
        for (int parts = 1; i >= 0 && parts < 3 && r.isPunct(i, u'.'); ++parts)
            i = name(i + 1, NameKind::ColLabel);
        return i >= 0 && r.isPunct(i, u'.') ? -1 : i;
    }
    // An integer constant, signed: digits alone, within the range of a 4-byte integer.
    qsizetype signedInteger(qsizetype i) const
    {
        if (r.text(i) == u"+" || r.text(i) == u"-")
            ++i;
        const TSQLToken *t = r.token(i);
        if (!t || t->Kind != TSQLTokenKind::Number)
            return -1;
        const QStringView digits = r.text(i);
        bool ok = false;
        const int value = digits.toInt(&ok);
        return ok && value >= 0 && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })
            ? i + 1
            : -1;
    }

    // COMMIT, END, ABORT, ROLLBACK [WORK | TRANSACTION] [AND [NO] CHAIN]; ROLLBACK ... TO
    // [SAVEPOINT] name; COMMIT PREPARED and ROLLBACK PREPARED 'id'.
    qsizetype ending() const
    {
        if (r.isAny(0, {"COMMIT", "ROLLBACK"}) && r.is(1, "PREPARED"))
            return r.isStringConstant(2) ? 3 : -1;
        qsizetype i = r.isAny(1, {"WORK", "TRANSACTION"}) ? 2 : 1;
        if (r.is(0, "ROLLBACK") && r.is(i, "TO"))
            return r.is(i + 1, "SAVEPOINT") && colId(i + 2) >= 0 ? colId(i + 2) : colId(i + 1);
        if (r.is(i, "AND")) {
            i += r.is(i + 1, "NO") ? 2 : 1;
            return r.is(i, "CHAIN") ? i + 1 : -1;
        }
        return i;
    }

    // LOCK [TABLE] relations [IN mode MODE] [NOWAIT]
    qsizetype lock() const
    {
        qsizetype i = r.is(1, "TABLE") ? 2 : 1;
        for (;;) {
            if (r.is(i, "ONLY")) {
                const bool bracket = r.opens(i + 1);
                i = qualifiedName(i + (bracket ? 2 : 1));
                if (bracket)
                    i = i >= 0 && r.isPunct(i, u')') ? i + 1 : -1;
            } else {
                i = qualifiedName(i);
                if (i >= 0 && r.text(i) == u"*")
                    ++i;
            }
            if (i < 0 || !r.isPunct(i, u','))
                break;
            ++i;
        }
        if (i >= 0 && r.is(i, "IN")) {
            static const std::initializer_list<const char *> kModes[] = {
                {"ACCESS", "SHARE"}, {"ROW", "SHARE"}, {"ROW", "EXCLUSIVE"}, {"SHARE", "UPDATE", "EXCLUSIVE"},
                {"SHARE", "ROW", "EXCLUSIVE"}, {"SHARE"}, {"EXCLUSIVE"}, {"ACCESS", "EXCLUSIVE"}};
            qsizetype after = -1;
            for (const auto &mode : kModes)
                if (const qsizetype at = words(i + 1, mode); at >= 0 && r.is(at, "MODE"))
                    after = at + 1;
            i = after;
        }
        return i >= 0 && r.is(i, "NOWAIT") ? i + 1 : i;
    }

    // FETCH or MOVE [direction] [FROM | IN] cursor
    bool fetch() const
    {
        // The cursor's name at `i`, after FROM or IN or neither.
        const auto cursor = [&](qsizetype i) {
            if (i < 0)
                return false;
            const qsizetype end = colId(r.isAny(i, {"FROM", "IN"}) ? i + 1 : i);
            return end >= 0 && r.endsAt(end);
        };
        if (cursor(1))
            return true;
        if (r.isAny(1, {"NEXT", "PRIOR", "FIRST", "LAST", "ALL"}))
            return cursor(2);
        if (r.isAny(1, {"ABSOLUTE", "RELATIVE"}))
            return cursor(signedInteger(2));
        if (r.isAny(1, {"FORWARD", "BACKWARD"}))
            return cursor(2) || (r.is(2, "ALL") && cursor(3)) || cursor(signedInteger(2));
        return cursor(signedInteger(1));
    }

    // SET [LOCAL | SESSION] of a setting, in any of the grammar's shapes but those of the
    // transaction's own modes (transactionModes()); SET CONSTRAINTS.
    bool set() const
    {
        if (r.is(1, "CONSTRAINTS")) {
            qsizetype i = 2;
            if (r.is(i, "ALL")) {
                ++i;
            } else {
                for (i = qualifiedName(i); i >= 0 && r.isPunct(i, u',');)
                    i = qualifiedName(i + 1);
            }
            if (i >= 0 && r.isAny(i, {"DEFERRED", "IMMEDIATE"}) && r.endsAt(i + 1))
                return true;
        }
        return setRest(1) || (r.isAny(1, {"LOCAL", "SESSION"}) && setRest(2));
    }
    bool setRest(qsizetype i) const
    {
        if (r.is(i, "SESSION") && r.is(i + 1, "CHARACTERISTICS") && r.is(i + 2, "AS") && r.is(i + 3, "TRANSACTION"))
            return readModes(r, i + 4, false).valid;
        qsizetype special = -1;
        if (r.is(i, "TIME") && r.is(i + 1, "ZONE"))
            special = zone(i + 2);
        else if (r.is(i, "SCHEMA"))
            special = r.isStringConstant(i + 1) ? i + 2 : -1;
        else if (r.is(i, "NAMES"))
            special = r.isStringConstant(i + 1) || r.is(i + 1, "DEFAULT") ? i + 2 : i + 1;
        else if (r.is(i, "ROLE"))
            special = nonReservedOrString(i + 1);
        else if (r.is(i, "SESSION") && r.is(i + 1, "AUTHORIZATION"))
            special = r.is(i + 2, "DEFAULT") ? i + 3 : nonReservedOrString(i + 2);
        else if (r.is(i, "XML") && r.is(i + 1, "OPTION"))
            special = r.isAny(i + 2, {"DOCUMENT", "CONTENT"}) ? i + 3 : -1;
        if (special >= 0 && r.endsAt(special))
            return true;
        const qsizetype named = varName(i);
        if (named < 0)
            return false;
        if (r.is(named, "FROM") && r.is(named + 1, "CURRENT"))
            return r.endsAt(named + 2);
        if (!(r.is(named, "TO") || r.text(named) == u"="))
            return false;
        if (r.is(named + 1, "DEFAULT"))
            return r.endsAt(named + 2);
        for (qsizetype at = named, next = -1;; at = next) {
            if (!settingValue(r, at + 1, &next))
                return false;
            if (!r.isPunct(next, u','))
                return r.endsAt(next);
        }
    }
    // A time zone: a string, a name, a number, INTERVAL '...' [HOUR [TO MINUTE] | MINUTE],
    // INTERVAL (n) '...', DEFAULT or LOCAL.
    qsizetype zone(qsizetype i) const
    {
        if (r.isAny(i, {"DEFAULT", "LOCAL"}) || r.isStringConstant(i))
            return i + 1;
        if (r.is(i, "INTERVAL")) {
            if (r.opens(i + 1)) {
                const qsizetype n = signedInteger(i + 2);
                return n == i + 3 && r.isPunct(n, u')') && r.isStringConstant(n + 1) ? n + 2 : -1;
            }
            if (!r.isStringConstant(i + 1))
                return -1;
            i += 2;
            if (r.is(i, "HOUR") && r.is(i + 1, "TO") && r.is(i + 2, "MINUTE"))
                return i + 3;
            return r.isAny(i, {"HOUR", "MINUTE"}) ? i + 1 : i;
        }
        // A name: a quoted one, or a plain one that is none of the grammar's keywords.
        const TSQLToken *t = r.token(i);
        if (t && t->Kind == TSQLTokenKind::QuotedName)
            return name(i, NameKind::ColId);
        if (t && t->Kind == TSQLTokenKind::Name) {
            const QString &word = r.word(i);
            return isOneOf(kReservedWords, word) || isOneOf(kTypeFuncNameWords, word) || isOneOf(kColNameWords, word)
                           || isOneOf(kUnreservedWords, word)
                       ? -1
                       : i + 1;
        }
        qsizetype next = -1;
        if (!(t && (t->Kind == TSQLTokenKind::Number || t->Kind == TSQLTokenKind::Operator)) || !settingValue(r, i, &next))
            return -1;
        return next;
    }

    LeadReader r;
};

// The server runs the statement without taking the transaction's snapshot: what only the
// start of a transaction takes may still come after it. The server's own list: transaction
// control (COMMIT and ROLLBACK PREPARED too), LOCK, SET, RESET, SHOW, SET CONSTRAINTS, FETCH and
// MOVE, LISTEN, NOTIFY, UNLISTEN and CHECKPOINT, whether they go through or fail.
bool takesNoSnapshot(QStringView statement)
{
    const LeadReader r(statement, 2);
    if (r.isAny(0, {"SET", "RESET", "SHOW", "LOCK", "LISTEN", "NOTIFY", "UNLISTEN", "CHECKPOINT", "FETCH", "MOVE"}))
        return true;
    if (r.isAny(0, {"COMMIT", "ROLLBACK"}) && r.is(1, "PREPARED"))
        return true;
    const TDBTxEffect effect = effectOf(statement);
    return effect == TDBTxEffect::Begins || effect == TDBTxEffect::Ends || effect == TDBTxEffect::MovesSavepoints;
}

} // namespace

bool MustComeFirstInTransaction(QStringView sql)
{
    // The word first: it is read for every statement sent while the transaction is new.
    if (!sql.contains(QLatin1String("set"), Qt::CaseInsensitive) && !sql.contains(QLatin1String("begin"), Qt::CaseInsensitive)
        && !sql.contains(QLatin1String("start"), Qt::CaseInsensitive))
        return false;
    const TextStatements text = readStatements(sql);
    if (!text.closed)
        return false;
    // Plain settings around it leave it first still: they take no snapshot, and the server
    // takes them as text. Anything else would run unguarded by a mark, and might leave the
    // transaction no longer new after it.
    bool first = false;
    for (const QStringView statement : text.statements) {
        const TransactionModes modes = transactionModes(statement);
        if (modes.first)
            first = true;
        else if (!modes.valid && (modes.named || !takesNoSnapshot(statement) || !NoSnapshotGrammar(statement).takes()))
            return false;
    }
    return first;
}

bool TakesNoSnapshot(QStringView sql)
{
    const QList<QStringView> statements = statementsOf(sql);
    return std::all_of(statements.begin(), statements.end(), takesNoSnapshot);
}

TDBReadOnlySetting ReadOnlySetting(QStringView sql)
{
    TDBReadOnlySetting setting = TDBReadOnlySetting::Unchanged;
    for (const QStringView statement : statementsOf(sql))
        if (const std::optional<bool> readOnly = transactionModes(statement).readOnly)
            setting = *readOnly ? TDBReadOnlySetting::ReadOnly : TDBReadOnlySetting::ReadWrite;
    return setting;
}

bool PreparesTransaction(TDBTxEffect effect, const QString &sql)
{
    return effect == TDBTxEffect::Ends && LeadingKeyword(sql) == QLatin1String("PREPARE");
}

bool SetsSavepoint(TDBTxEffect effect, const QString &sql)
{
    if (effect != TDBTxEffect::MovesSavepoints)
        return false;
    const QList<QStringView> statements = statementsOf(sql);
    return std::any_of(statements.begin(), statements.end(), [](QStringView statement) {
        return LeadReader(statement, 1).is(0, "SAVEPOINT");
    });
}

TDBSavepointName SavepointName(QStringView sql)
{
    struct Token {
        TSQLTokenKind kind;
        QStringView text;
        qsizetype end;
    };
    // The statement's first few tokens, the empty statements before it skipped.
    QList<Token> tokens;
    TSQLLexer lexer(sql);
    TSQLToken t;
    bool closed = true;
    while (tokens.size() < 6 && lexer.Next(t)) {
        closed = closed && t.Closed;
        if (t.Kind == TSQLTokenKind::Space || t.Kind == TSQLTokenKind::LineComment
            || t.Kind == TSQLTokenKind::BlockComment)
            continue;
        const QStringView text = sql.mid(t.Pos, t.Len);
        if (tokens.isEmpty() && t.Kind == TSQLTokenKind::Punct && text == u";")
            continue;
        tokens.append({t.Kind, text, t.End()});
    }
    const auto word = [&](qsizetype i) {
        return i < tokens.size() && tokens[i].kind == TSQLTokenKind::Name ? asciiUpper(tokens[i].text) : QString();
    };
    const auto isEnd = [&](qsizetype i) {
        return i >= tokens.size() || (tokens[i].kind == TSQLTokenKind::Punct && tokens[i].text == u";");
    };
    TDBSavepointName out;
    qsizetype at = 1;
    const QString lead = word(0);
    if (lead == QLatin1String("ROLLBACK")) {
        at = word(1) == QLatin1String("WORK") || word(1) == QLatin1String("TRANSACTION") ? 2 : 1;
        if (word(at) != QLatin1String("TO"))
            return {};
        ++at;
        out.command = TDBSavepointCommand::RollBackTo;
    } else if (lead == QLatin1String("RELEASE")) {
        out.command = TDBSavepointCommand::Release;
    } else if (lead == QLatin1String("SAVEPOINT")) {
        out.command = TDBSavepointCommand::Set;
    } else {
        return {};
    }
    // "RELEASE SAVEPOINT" names the savepoint "savepoint" when nothing follows.
    const bool optionalWord = out.command != TDBSavepointCommand::Set;
    if (optionalWord && word(at) == QLatin1String("SAVEPOINT") && !isEnd(at + 1))
        ++at;
    if (at >= tokens.size())
        return out;
    const Token &name = tokens[at];
    qsizetype after = name.end; // where the text goes on after the name
    if (name.kind == TSQLTokenKind::Name) {
        out.name = *catalogName(name.text);
        out.known = true;
        out.plain = isColumnName(asciiUpper(name.text)) && asciiUpper(name.text) != QLatin1String("SYSTEM_USER");
    } else if (name.kind == TSQLTokenKind::QuotedName && name.text.size() >= 2 && name.text.back() == u'"') {
        QChar escape = u'\\';
        if (name.text.front() != u'"') {
            const UEscape clause = uescapeAfter(sql, name.end);
            if (clause.end > 0) {
                escape = clause.escape;
                after = clause.end;
            }
        }
        const std::optional<QString> read = catalogName(name.text, escape);
        out.known = read.has_value();
        out.unreadable = !out.known;
        out.name = read.value_or(QString());
        out.plain = out.known;
    }
    // Plain: nothing but empty statements and comments, every one closed, after the name.
    if (out.plain && !optionalWord) {
        lexer.Seek(after);
        while (out.plain && lexer.Next(t))
            out.plain = t.Closed
                && (t.Kind == TSQLTokenKind::Space || t.Kind == TSQLTokenKind::LineComment
                    || t.Kind == TSQLTokenKind::BlockComment
                    || (t.Kind == TSQLTokenKind::Punct && sql.mid(t.Pos, t.Len) == u";"));
        out.plain = out.plain && closed;
    } else {
        out.plain = false;
    }
    return out;
}

QList<TDBSavepointName> SavepointNames(QStringView sql)
{
    QList<TDBSavepointName> names;
    const QList<QStringView> statements = statementsOf(sql);
    for (const QStringView statement : statements) {
        if (TDBSavepointName name = SavepointName(statement); name.command != TDBSavepointCommand::None) {
            // Plain is the whole text's, comments after its end too.
            name.plain = name.plain && statements.size() == 1 && SavepointName(sql).plain;
            names.append(std::move(name));
        }
    }
    return names;
}

QList<qsizetype> StatementTerminators(QStringView sql)
{
    return readStatements(sql).terminators;
}

qsizetype StatementCount(QStringView sql)
{
    return readStatements(sql).statements.size();
}

bool IsOneClosedStatement(QStringView sql)
{
    const TextStatements text = readStatements(sql);
    return text.closed && text.statements.size() == 1;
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
