// Parameter markers, statement kinds and error positions of statement text.
#include "platform/db/dbsqltext.h"

#include "platform/db/dbcodec.h"
#include "platform/db/dberror.h"
#include "platform/db/dbsqllex.h"

#include <QLocale>
#include <algorithm>
#include <utility>
#include <array>
#include <cstring>
#include <optional>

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

// Leaves out of `bytes`, in place, every run of CRs right before an LF. A CR or LF byte is
// that character in every client encoding the server offers.
void dropLineEndCRs(QByteArray &bytes)
{
    char *const begin = bytes.data();
    char *const end = begin + bytes.size();
    char *p = static_cast<char *>(std::memchr(begin, '\r', bytes.size()));
    if (!p)
        return;
    char *w = p;
    while (p < end) {
        char *run = p;
        while (run < end && *run == '\r')
            ++run;
        if (run == end || *run != '\n') {
            std::memmove(w, p, run - p); // CRs of the text itself
            w += run - p;
        }
        char *next = static_cast<char *>(std::memchr(run, '\r', end - run));
        if (!next)
            next = end;
        std::memmove(w, run, next - run);
        w += next - run;
        p = next;
    }
    bytes.truncate(w - begin);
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
        dropLineEndCRs(bytes);
    return bytes;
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
            const qsizetype end = scanner.skipNonCode(i, true);
            out.append({QStringLiteral("\""), QChar(), depth, i, end - i});
            return end;
        }
        if (IsSQLNameStart(c)) {
            qsizetype end = i;
            while (end < s.size() && IsSQLNameChar(s[end]))
                ++end;
            out.append({asciiUpper(s.mid(i, end - i)), QChar(), depth, i, end - i});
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

namespace {

// Words of the grammar that a bracket follows without calling a routine: reserved words,
// which cannot name one. A word the grammar lets name a routine too (partition, filter)
// calls one before a bracket.
constexpr std::array kBracketWords = {
    "SELECT", "FROM",   "JOIN",   "WHERE",   "ON",        "USING",  "AND",  "OR",    "NOT",   "IN",
    "EXISTS", "ANY",    "ALL",    "SOME",    "VALUES",    "AS",     "WITH", "LATERAL", "UNION", "INTERSECT",
    "EXCEPT", "BY",     "HAVING", "WHEN",    "THEN",      "ELSE",   "CASE", "ROW",   "ARRAY", "IS",
    "DISTINCT", "LIMIT", "OFFSET", "TABLE",
};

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
        && (t[i - 1].word == QLatin1String("AS") || t[i - 1].word == QLatin1String("NOT")))
        return false;
    return std::none_of(kBracketWords.begin(), kBracketWords.end(),
                        [&word](const char *k) { return word == QLatin1String(k); });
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

// A name as the catalog stores it: a quoted one as written inside its quotes, another with its
// ASCII letters folded to lower case, as the server folds them.
QString catalogSpelling(QStringView name)
{
    if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"')
        return name.mid(1, name.size() - 2).toString().replace(QStringLiteral("\"\""), QStringLiteral("\""));
    QString folded = name.toString();
    for (QChar &c : folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return folded;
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
            const TSQLRoutineName call{qualified ? catalogSpelling(s.mid(t[i - 2].pos, t[i - 2].len)) : QString(),
                                       catalogSpelling(s.mid(t[i].pos, t[i].len))};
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
    // Words that name nothing a query reads, left out so that a query of none asks nothing.
    static constexpr std::array kNoRelation = {"ORDER", "GROUP", "ASC", "DESC", "NULL", "TRUE", "FALSE",
                                               "END", "INTO", "FOR", "NULLS", "FIRST", "LAST"};
    const auto named = [](const QString &upper) {
        return std::any_of(kBracketWords.begin(), kBracketWords.end(), [&](const char *k) { return upper == QLatin1String(k); })
            || std::any_of(kNoRelation.begin(), kNoRelation.end(), [&](const char *k) { return upper == QLatin1String(k); });
    };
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
            // A third part is a column's or a database's: its schema and relation are the name.
            add(chain[0]);
            if (chain.size() > 1)
                add(chain[0] + u'.' + chain[1]);
        }
        chain.clear();
        afterDot = false;
    };
    while (lexer.Next(t)) {
        if (t.Kind == TSQLTokenKind::Space || t.Kind == TSQLTokenKind::LineComment
            || t.Kind == TSQLTokenKind::BlockComment)
            continue;
        const QStringView text = s.mid(t.Pos, t.Len);
        const bool name = t.Kind == TSQLTokenKind::Name
            || (t.Kind == TSQLTokenKind::QuotedName && t.Closed && text.size() > 2 && text.front() == u'"');
        if (name && (chain.isEmpty() || afterDot)) {
            if (chain.isEmpty() && t.Kind == TSQLTokenKind::Name && named(asciiUpper(text)))
                continue;
            chain.append(text.toString());
            afterDot = false;
            continue;
        }
        if (t.Kind == TSQLTokenKind::Punct && text == u"." && !chain.isEmpty() && !afterDot) {
            afterDot = true;
            continue;
        }
        endChain();
        if (name && !(t.Kind == TSQLTokenKind::Name && named(asciiUpper(text))))
            chain.append(text.toString());
    }
    endChain();
    return names;
}

bool CopiesThroughClient(const QString &sql)
{
    if (LeadingKeyword(sql) != QLatin1String("COPY"))
        return false;
    // The query of COPY (query) TO stands in brackets; the direction follows at the top.
    const QList<Token> t = tokens(sql);
    for (qsizetype i = 0; i + 1 < t.size(); ++i) {
        if (t[i].depth != 0)
            continue;
        const QString &where = t[i + 1].word;
        if ((t[i].word == QLatin1String("TO") && where == QLatin1String("STDOUT"))
            || (t[i].word == QLatin1String("FROM") && where == QLatin1String("STDIN")))
            return true;
    }
    return false;
}

namespace {

// One of the first tokens of a statement, for what it says about the transaction: a
// keyword's ASCII letters upper-cased (empty for a name that cannot be a keyword, being
// quoted or holding other letters), a number, a plain literal's text, or a punctuation.
struct Lead {
    QString word;
    QChar punct;
};

// The statement's first tokens up to its end or `most` of them, without blanks and comments.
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
            out.append({ascii ? asciiUpper(text) : QString(), QChar()});
            break;
        }
        case TSQLTokenKind::Number:
            out.append({text.toString(), QChar()});
            break;
        case TSQLTokenKind::String:
            out.append({text.size() >= 2 && text.front() == u'\'' && text.back() == u'\''
                             ? asciiUpper(text.mid(1, text.size() - 2))
                             : QString(),
                         QChar()});
            break;
        case TSQLTokenKind::Punct:
            if (text == u";")
                return out;
            out.append({QString(), text.front()});
            break;
        default:
            out.append({QString(), QChar()});
            break;
        }
    }
    return out;
}

// Reads the statement's leading words as the server's grammar does for what they do to the
// transaction.
class LeadReader {
public:
    explicit LeadReader(QStringView sql) : m_t(leadingTokens(sql, 64)) {}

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
    qsizetype size() const { return m_t.size(); }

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
    QList<Lead> m_t;
};

} // namespace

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

TDBTxEffect TransactionEffect(QStringView sql)
{
    using E = TDBTxEffect;
    const LeadReader r(sql);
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
    if (r.is(0, "PREPARE"))
        return r.is(1, "TRANSACTION") ? E::Ends : E::Inside;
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

// What SET may name (after LOCAL or SESSION) that only the start of a transaction takes.
constexpr std::array kFirstInTransaction = {
    "TRANSACTION", "TRANSACTION_ISOLATION", "TRANSACTION_READ_ONLY", "TRANSACTION_DEFERRABLE",
};

} // namespace

bool MustComeFirstInTransaction(QStringView sql)
{
    const LeadReader r(sql);
    if (!r.is(0, "SET"))
        return false;
    const qsizetype name = r.isAny(1, {"LOCAL", "SESSION"}) ? 2 : 1;
    // Another statement after it in the text would run in that transaction too: the
    // text as a whole is no longer what must come first.
    return std::any_of(kFirstInTransaction.begin(), kFirstInTransaction.end(),
                       [&](const char *word) { return r.is(name, word); })
        && IsOneClosedStatement(sql);
}

bool PreparesTransaction(TDBTxEffect effect, const QString &sql)
{
    return effect == TDBTxEffect::Ends && LeadingKeyword(sql) == QLatin1String("PREPARE");
}

bool SetsSavepoint(TDBTxEffect effect, const QString &sql)
{
    return effect == TDBTxEffect::MovesSavepoints && LeadingKeyword(sql) == QLatin1String("SAVEPOINT");
}

namespace {

// The keywords the grammar takes for no savepoint name (reserved, and the names of types
// and functions).
constexpr std::array kNotAName = {
    "ALL", "ANALYSE", "ANALYZE", "AND", "ANY", "ARRAY", "AS", "ASC", "ASYMMETRIC", "AUTHORIZATION",
    "BINARY", "BOTH", "CASE", "CAST", "CHECK", "COLLATE", "COLLATION", "COLUMN", "CONCURRENTLY",
    "CONSTRAINT", "CREATE", "CROSS", "CURRENT_CATALOG", "CURRENT_DATE", "CURRENT_ROLE",
    "CURRENT_SCHEMA", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "DEFAULT", "DEFERRABLE",
    "DESC", "DISTINCT", "DO", "ELSE", "END", "EXCEPT", "FALSE", "FETCH", "FOR", "FOREIGN", "FREEZE",
    "FROM", "FULL", "GRANT", "GROUP", "HAVING", "ILIKE", "IN", "INITIALLY", "INNER", "INTERSECT",
    "INTO", "IS", "ISNULL", "JOIN", "LATERAL", "LEADING", "LEFT", "LIKE", "LIMIT", "LOCALTIME",
    "LOCALTIMESTAMP", "NATURAL", "NOT", "NOTNULL", "NULL", "OFFSET", "ON", "ONLY", "OR", "ORDER",
    "OUTER", "OVERLAPS", "PLACING", "PRIMARY", "REFERENCES", "RETURNING", "RIGHT", "SELECT",
    "SESSION_USER", "SIMILAR", "SOME", "SYMMETRIC", "SYSTEM_USER", "TABLE", "TABLESAMPLE", "THEN",
    "TO", "TRAILING", "TRUE", "UNION", "UNIQUE", "USER", "USING", "VARIADIC", "VERBOSE", "WHEN",
    "WHERE", "WINDOW", "WITH",
};

// A U&"..." name's text with its escapes read; nullopt when it names another escape
// character (UESCAPE) or holds a bad escape.
std::optional<QString> unicodeName(QStringView body)
{
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != u'\\') {
            out += body[i];
            continue;
        }
        if (i + 1 < body.size() && body[i + 1] == u'\\') {
            out += u'\\';
            ++i;
            continue;
        }
        const bool wide = i + 1 < body.size() && body[i + 1] == u'+';
        const qsizetype digits = wide ? 6 : 4;
        const qsizetype from = i + (wide ? 2 : 1);
        bool ok = from + digits <= body.size();
        const uint cp = ok ? body.mid(from, digits).toUInt(&ok, 16) : 0;
        if (!ok || cp == 0 || cp > 0x10FFFF)
            return std::nullopt;
        out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1);
        i = from + digits - 1;
    }
    return out;
}

} // namespace

TDBSavepointName SavepointName(QStringView sql)
{
    struct Token {
        TSQLTokenKind kind;
        QStringView text;
    };
    QList<Token> tokens;
    TSQLLexer lexer(sql);
    TSQLToken t;
    while (tokens.size() < 8 && lexer.Next(t)) {
        if (t.Kind == TSQLTokenKind::Space || t.Kind == TSQLTokenKind::LineComment
            || t.Kind == TSQLTokenKind::BlockComment)
            continue;
        tokens.append({t.Kind, sql.mid(t.Pos, t.Len)});
    }
    const auto word = [&](qsizetype i) {
        return i < tokens.size() && tokens[i].kind == TSQLTokenKind::Name ? asciiUpper(tokens[i].text) : QString();
    };
    qsizetype at = 1;
    const QString lead = word(0);
    if (lead == QLatin1String("ROLLBACK")) {
        at = word(1) == QLatin1String("WORK") || word(1) == QLatin1String("TRANSACTION") ? 2 : 1;
        if (word(at) != QLatin1String("TO"))
            return {};
        ++at;
    } else if (lead != QLatin1String("RELEASE") && lead != QLatin1String("SAVEPOINT")) {
        return {};
    }
    // "RELEASE SAVEPOINT" names the savepoint "savepoint" when nothing follows.
    const bool optionalWord = lead != QLatin1String("SAVEPOINT");
    if (optionalWord && word(at) == QLatin1String("SAVEPOINT") && at + 1 < tokens.size()
        && !(tokens[at + 1].kind == TSQLTokenKind::Punct && tokens[at + 1].text == u";"))
        ++at;
    if (at >= tokens.size())
        return {};
    const Token &name = tokens[at];
    TDBSavepointName out;
    const bool ends = at + 1 == tokens.size()
        || (at + 2 == tokens.size() && tokens[at + 1].kind == TSQLTokenKind::Punct && tokens[at + 1].text == u";");
    if (name.kind == TSQLTokenKind::Name) {
        const QString upper = asciiUpper(name.text);
        out.name = name.text.toString();
        for (QChar &c : out.name)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + (u'a' - u'A'));
        out.known = true;
        out.plain = ends && std::none_of(kNotAName.begin(), kNotAName.end(),
                                         [&](const char *k) { return upper == QLatin1String(k); });
    } else if (name.kind == TSQLTokenKind::QuotedName && name.text.size() >= 2 && name.text.back() == u'"') {
        if (name.text.front() == u'"') {
            out.name = name.text.mid(1, name.text.size() - 2).toString().replace(QStringLiteral("\"\""), QStringLiteral("\""));
            out.known = true;
        } else if (const qsizetype open = name.text.indexOf(u'"'); open > 0) {
            // U&"...": read unless another escape character is named after it.
            const QString rest = word(at + 1);
            const std::optional<QString> read =
                rest == QLatin1String("UESCAPE") ? std::nullopt
                                                 : unicodeName(name.text.mid(open + 1, name.text.size() - open - 2)
                                                                   .toString().replace(QStringLiteral("\"\""), QStringLiteral("\"")));
            out.known = read.has_value();
            out.unreadable = !out.known;
            out.name = read.value_or(QString());
        }
        out.plain = out.known && !out.name.isEmpty() && ends;
    }
    out.plain = out.plain && !optionalWord;
    return out;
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

bool IsOneClosedStatement(QStringView sql)
{
    TSQLLexer lexer(sql);
    TSQLToken t;
    bool code = false;
    bool ended = false;
    while (lexer.Next(t)) {
        if (!t.Closed)
            return false;
        if (t.Kind == TSQLTokenKind::Space || t.Kind == TSQLTokenKind::LineComment
            || t.Kind == TSQLTokenKind::BlockComment)
            continue;
        if (ended)
            return false;
        if (t.Kind == TSQLTokenKind::Punct && t.Len == 1 && sql[t.Pos] == u';')
            ended = true;
        else
            code = true;
    }
    return code;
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
