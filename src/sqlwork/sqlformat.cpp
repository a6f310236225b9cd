// The SQL formatter. It lays out the tokens the server's rules make of the text (the
// data-access layer's scanner), so literals, quoted names, comments and dollar-quoted
// bodies are copied whole; only the whitespace between tokens and the case of names
// change, and a guard with its own reading of the text refuses any result in which
// anything else did.
#include "sqlwork/sqlformat.h"

#include "sqlwork/sqlformatguard.h"

#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/db/dbsqllex.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

// Space and Break are kept apart because a line end in the source steers the layout (own-line
// comments, a lone ";"), while plain blanks only part words.
enum class Tk : quint8 { Space, Break, Word, Op, Open, Close, Comma, Semi, LineComment, BlockComment, Quoted };

// Sixteen bytes: a long script holds millions of these.
struct Token {
    // Tokens hold no text of their own: pos and len are a slice of the text given to the lexer, so
    // that text must stay alive and unchanged while tokens are in use.
    qsizetype pos;
    // 32 bits are enough because FormatSQL turns away longer text before a Formatter is made.
    qint32 len;
    Tk kind;
    bool name; // a Word that is one name alone, nothing glued to it
};

bool isBlankChar(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// What a token of the server's reading is to the layout. Names, numbers, parameters and
// the punctuation inside names and expressions (a.b, x::int, a[1:2]) are pieces of words.
Tk layoutKind(const TSQLToken &t, QStringView s)
{
    switch (t.Kind) {
    case TSQLTokenKind::Space:
        // One CR or LF anywhere in the run is enough, so blanks, a line end and the next line's
        // indentation come out as a single Break.
        for (qsizetype i = t.Pos; i < t.End(); ++i)
            if (s[i] == u'\r' || s[i] == u'\n')
                return Tk::Break;
        return Tk::Space;
    case TSQLTokenKind::LineComment: return Tk::LineComment;
    case TSQLTokenKind::BlockComment: return Tk::BlockComment;
    case TSQLTokenKind::String:
    case TSQLTokenKind::QuotedName:
    case TSQLTokenKind::DollarBody: return Tk::Quoted;
    case TSQLTokenKind::Operator: return Tk::Op;
    case TSQLTokenKind::Punct:
        switch (s[t.Pos].unicode()) {
        case u'(': return Tk::Open;
        case u')': return Tk::Close;
        case u',': return Tk::Comma;
        case u';': return Tk::Semi;
        default: return Tk::Word;
        }
    default:
        return Tk::Word;
    }
}

// Reads statement text as the layout sees it: the server's tokens (TSQLLexer), with the
// pieces of one word that touch each other read as that word. Whitespace runs are tokens
// of their own (Break when they hold a line end), so that layout rules can look at them.
class Lexer {
public:
    explicit Lexer(QStringView s) : m_s(s), m_lex(s) {}

    bool next(Token &t)
    {
        TSQLToken first;
        // The end of a word is found only by reading one token too far. That extra token waits in
        // m_next and is handed out first on the following call, so nothing is lost or read twice.
        if (m_held) {
            first = m_next;
            m_held = false;
        } else if (!m_lex.Next(first)) {
            return false;
        }
        const Tk kind = layoutKind(first, m_s);
        qsizetype end = first.End();
        bool name = first.Kind == TSQLTokenKind::Name;
        // Only word pieces are joined. For "a.b (" the pieces a, "." and b become one Word, the
        // Space after them is held back, and "(" follows as a token of its own; "((" stays two
        // tokens.
        if (kind == Tk::Word) {
            TSQLToken more;
            while (m_lex.Next(more)) {
                if (layoutKind(more, m_s) != Tk::Word) {
                    m_next = more;
                    m_held = true;
                    break;
                }
                end = more.End();
                // A second piece means the word is more than one name, so wordCase has to take it
                // apart again before it changes any letters.
                name = false;
            }
        }
        t = Token{first.Pos, qint32(end - first.Pos), kind, name};
        return true;
    }

private:
    QStringView m_s;
    TSQLLexer m_lex;
    TSQLToken m_next;
    bool m_held = false;
};

QString asciiUpper(QStringView s)
{
    // Only the 26 ASCII letters change, so the length stays the same and other letters are
    // untouched; QString::toUpper would turn a sharp s into two letters.
    QString r = s.toString();
    for (QChar &c : r)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return r;
}

QString asciiLower(QStringView s)
{
    QString r = s.toString();
    for (QChar &c : r)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return r;
}

bool sameAsciiCaseless(QStringView a, QStringView b)
{
    // Comparing lengths first makes the indexing of b below valid, and the loop compares without
    // building converted copies, which counts because this runs many times per word.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z')
            x = QChar(x.unicode() - 32);
        if (y >= u'a' && y <= u'z')
            y = QChar(y.unicode() - 32);
        if (x != y)
            return false;
    }
    return true;
}

const QSet<QString> &reservedWords()
{
    // Built on the first call and kept for the life of the process, so a list that changes later
    // is not seen. The entries are upper case, and a lookup must pass upper case too.
    static const QSet<QString> words = [] {
        QStringList list;
        LoadReservedWords(list);
        QSet<QString> set;
        for (const QString &w : std::as_const(list))
            set.insert(asciiUpper(w));
        return set;
    }();
    return words;
}

// Two pieces of text written next to each other must not read as one token: a name or
// number running on into the next, a prefix letter turning a quote into E'' or U&"",
// operator characters (or "--", "/*") running together, two quotes making a doubled one,
// "::", ":=", "..", or a point turning digits into a decimal.
bool needsGap(QChar last, QChar first)
{
    if (IsSQLNameChar(last) && (IsSQLNameChar(first) || first == u'\'' || first == u'"'))
        return true;
    if (IsSQLOperatorChar(last) && IsSQLOperatorChar(first))
        return true;
    if ((last == u'\'' || last == u'"') && (first == u'\'' || first == u'"'))
        return true;
    if (last == u':' && (first == u':' || first == u'='))
        return true;
    return (last == u'.' && (first == u'.' || isAsciiDigit(first))) || (isAsciiDigit(last) && first == u'.');
}

// None means the text is outside a data statement, where block keywords count and the source's
// line breaks are kept. The other kinds last until the statement's ";".
enum class Kind { None, Query, Insert, Update, Delete };
// The clause picks the column, the comma handling and the way text is written: lists go straight
// to the output, while SetList, Cond and Having gather in m_pending first.
enum class Clause { None, SelectList, SetList, InsertCols, ValuesList, TableList, Cond, GroupBy, OrderBy, Having };

// Lays out the whole text in one pass over a token list read in advance. Each token is written at
// once or added to m_pending, depending on m_kind and m_clause, and look-ahead only reads
// m_tokens. An object is good for one run, since the output and the state marks are not reset.
class Formatter {
public:
    Formatter(const QString &text, const TFormatOption &opt) : m_s(text), m_opt(opt)
    {
        Lexer lexer(m_s);
        Token t;
        // A guess of one token per three characters, to avoid repeated regrowth; a wrong guess
        // costs only memory or time.
        m_tokens.reserve(m_s.size() / 3 + 16);
        while (lexer.next(t))
            m_tokens.push_back(t);
    }

    QString run()
    {
        m_out.reserve(m_s.size() * 2 + 64);
        // The index is a member because steps look ahead from it, and because the END IF handling
        // moves it past tokens it has already dealt with.
        for (m_i = 0; m_i < m_tokens.size(); ++m_i)
            step(m_tokens[m_i]);
        // A last condition or SET item without a closing ";" is still in m_pending here and would
        // be missing from the result.
        flushPending();
        return m_out;
    }

private:
    QStringView text(const Token &t) const { return QStringView(m_s).mid(t.pos, t.len); }
    QStringView text(qsizetype i) const { return text(m_tokens[i]); }
    bool isWord(qsizetype i, QStringView w) const
    {
        // An index past the end answers no, so results of nextCode can be passed in unchecked.
        return i < m_tokens.size() && m_tokens[i].kind == Tk::Word && sameAsciiCaseless(text(i), w);
    }

    // ---- look-ahead ----
    qsizetype nextCode(qsizetype i) const
    {
        // Comments are not skipped. GROUP and BY with a comment between them are therefore not
        // taken as one keyword, which would lose the comment's place.
        while (i < m_tokens.size() && (m_tokens[i].kind == Tk::Space || m_tokens[i].kind == Tk::Break))
            ++i;
        return i;
    }
    qsizetype nextCodeSkippingSemi(qsizetype i) const
    {
        i = nextCode(i);
        while (i < m_tokens.size() && m_tokens[i].kind == Tk::Semi)
            i = nextCode(i + 1);
        return i;
    }
    bool restBlank(qsizetype i) const
    {
        // One step is enough because a run of whitespace is a single token. A comment counts as
        // something on the line, so the answer is then no.
        if (i < m_tokens.size() && m_tokens[i].kind == Tk::Space)
            ++i;
        return i >= m_tokens.size() || m_tokens[i].kind == Tk::Break;
    }
    bool commaFollows(qsizetype i) const
    {
        i = nextCode(i);
        return i < m_tokens.size() && m_tokens[i].kind == Tk::Comma;
    }
    bool commentFollows(qsizetype i) const
    {
        i = nextCode(i);
        return i < m_tokens.size()
            && (m_tokens[i].kind == Tk::LineComment || m_tokens[i].kind == Tk::BlockComment);
    }
    // Tells whether the next code token will start a line by itself, so that the caller leaves out
    // a blank that would end up trailing.
    bool clauseStartFollows(qsizetype i)
    {
        static const char16_t *const starts[] = {u"SELECT", u"FROM",  u"WHERE",  u"GROUP",  u"ORDER",
                                                 u"HAVING", u"RIGHT", u"LEFT",   u"INNER",  u"OUTER",
                                                 u"JOIN",   u"INSERT", u"VALUES", u"UPDATE", u"SET",
                                                 u"DELETE", u"UNION", u"FOR"};
        i = nextCode(i);
        if (i >= m_tokens.size())
            return false;
        bool yes = false;
        if (m_tokens[i].kind == Tk::Word) {
            const QStringView w = text(i);
            for (const char16_t *s : starts)
                if (sameAsciiCaseless(w, QStringView(s)))
                    yes = true;
            // AND and OR start a line only with these two settings; with others they stay on the
            // line and need the blank before them.
            if (m_opt.AndPos == 0 && m_opt.ItemReturn == 0
                && (sameAsciiCaseless(w, u"AND") || sameAsciiCaseless(w, u"OR")))
                yes = true;
        } else if (m_tokens[i].kind == Tk::Open && m_clause == Clause::InsertCols) {
            // The parenthesis of an INSERT column list gets its own line in clauseDelimiter, so it
            // counts as a line start too.
            yes = true;
        }
        if (yes)
            m_joinChain = false;
        return yes;
    }
    // A ";" with a line end right before it and a line end or the end of the text after it.
    bool semiAlone(qsizetype i) const
    {
        if (i == 0 || m_tokens[i - 1].kind != Tk::Break)
            return false;
        const QStringView before = text(i - 1);
        // The line end must be the very last character before the ";". With indentation in front
        // of it the ";" is not alone and is written behind the statement.
        if (before.back() != u'\n' && before.back() != u'\r')
            return false;
        if (i + 1 >= m_tokens.size())
            return true;
        const Token &after = m_tokens[i + 1];
        return after.kind == Tk::Break && (m_s[after.pos] == u'\r' || m_s[after.pos] == u'\n');
    }

    // ---- output ----
    void put(QStringView s, bool lineComment = false)
    {
        if (s.isEmpty())
            return;
        // Text put directly after a line comment would become part of the comment. Unless the new
        // text brings its own line end, one is written here together with the current indentation.
        if (m_commentOpen) {
            m_commentOpen = false;
            if (s[0] != u'\r' && s[0] != u'\n') {
                m_out += u"\r\n";
                m_out += QString(qMax(0, m_indent), u' ');
            }
        }
        // This check covers all direct output, so callers may leave out a blank for looks without
        // two tokens running into one.
        if (!m_out.isEmpty() && needsGap(m_out.back(), s[0]))
            m_out += u' ';
        m_out += s;
        if (s.back() == u'\n' || s.back() == u'\r') {
            // Blanks alone leave the mark as it was, so a line that holds only its indentation
            // still counts as not started.
            m_lineStart = true;
        } else if (std::any_of(s.begin(), s.end(), [](QChar c) { return c != u' '; })) {
            m_lineStart = false;
        }
        m_commentOpen = lineComment;
        // Remembers where the comment's own text ends, so that statementEnd does not trim blanks
        // that belong to the comment.
        if (lineComment)
            m_keptEnd = m_out.size();
    }
    void putBlanks(int n)
    {
        // A count of zero or less writes nothing, which also covers an indentation pushed below
        // zero by an END without its opening word.
        if (n > 0)
            put(QString(n, u' '));
    }
    void lineBreak() { put(u"\r\n"); }
    void putIndent() { putBlanks(m_indent); }
    void freshLine()
    {
        // No break is written at the start of a line, so a keyword already on its own line in the
        // source gets no empty line above it.
        if (!m_lineStart)
            lineBreak();
    }
    // Declares the current line in use. Called before putIndent as well, because blanks alone
    // would leave m_lineStart set and the next freshLine would then write no break.
    void clearMarks()
    {
        m_lineStart = false;
        m_indentWritten = false;
    }
    bool outEndsWith(QChar c) const { return !m_out.isEmpty() && m_out.back() == c; }
    bool outEndsAtLine() const { return outEndsWith(u'\n') || outEndsWith(u'\r'); }
    void ensureBlank()
    {
        if (!m_out.isEmpty() && !outEndsWith(u' ') && !outEndsAtLine())
            put(u" ");
    }
    // The output, blanks and line ends aside, ends with this whole word.
    bool outEndsWithWord(QStringView w) const
    {
        // Asks the output instead of the tokens, so it works whatever whitespace stood between the
        // words. With w = END, "APPEND" is refused by the check on the character before it.
        qsizetype e = m_out.size();
        while (e > 0 && isBlankChar(m_out[e - 1]))
            --e;
        if (e < w.size() || !sameAsciiCaseless(QStringView(m_out).mid(e - w.size(), w.size()), w))
            return false;
        return e == w.size() || !IsSQLNameChar(m_out[e - w.size() - 1]);
    }

    // ---- casing ----
    QString reservedCase(QStringView w) const
    {
        return m_opt.ReserveTrans == 0 ? asciiUpper(w) : m_opt.ReserveTrans == 1 ? asciiLower(w) : w.toString();
    }
    // A word in the reserved list takes the reserved casing, any other the item casing.
    // Only names change case: a number's exponent or a hexadecimal digit is the literal's
    // own text.
    QString wordCase(const Token &t) const
    {
        const QStringView w = text(t);
        // The word is looked up whole, glued pieces included. A qualified name such as t.date is
        // thus not in the list as "T.DATE" and takes the item casing, even if one of its parts is
        // reserved.
        const int mode = reservedWords().contains(asciiUpper(w)) ? m_opt.ReserveTrans : m_opt.ItemTrans;
        if (mode != 0 && mode != 1)
            return w.toString();
        const auto cased = [mode](QStringView piece) { return mode == 0 ? asciiUpper(piece) : asciiLower(piece); };
        if (t.name)
            return cased(w);
        QString out;
        out.reserve(w.size());
        // The word is scanned again and only its Name pieces are converted. With lower case for
        // items, T.Amount::NUMERIC becomes t.amount::numeric, while numbers and punctuation are
        // copied as they are.
        TSQLLexer pieces(w);
        TSQLToken p;
        while (pieces.Next(p))
            out += p.Kind == TSQLTokenKind::Name ? cased(w.mid(p.Pos, p.Len)) : w.mid(p.Pos, p.Len).toString();
        return out;
    }

    // ---- columns ----
    bool byList() const { return m_clause == Clause::GroupBy || m_clause == Clause::OrderBy; }
    bool condClause() const { return m_clause == Clause::Cond || m_clause == Clause::Having; }
    // Pads a keyword so that what follows starts in a fixed column. With ReservePos 0, "FROM"
    // becomes "  FROM " and "AND" becomes "   AND ", seven characters like "SELECT "; otherwise
    // the fill goes behind the word. It depends on m_clause, so callers set the clause before they
    // write its keyword.
    QString keywordColumn(QString t) const
    {
        const bool blanks = std::all_of(t.begin(), t.end(), [](QChar c) { return c == u' '; });
        if (byList()) {
            if (m_opt.ReservePos == 0 || blanks)
                t.prepend(u' ');
        } else if (t.size() < 6) {
            const QString fill(6 - t.size(), u' ');
            t = m_opt.ReservePos == 0 ? fill + t : t + fill;
        }
        if (!blanks)
            t += u' ';
        return t;
    }
    // The column at which a continued line starts, counted from the indentation. In a select list
    // with leading commas it is 6: the comma stands in column 6 and the item in column 7, right
    // below the first item after "SELECT ". For " GROUP BY " the numbers are 9 and 10, and for an
    // INSERT list the comma stands in column 7 below the parenthesis.
    int continuationWidth() const
    {
        int w = 6;
        if (m_clause == Clause::InsertCols || m_clause == Clause::ValuesList)
            w = 7;
        else if (byList())
            w = m_opt.ReservePos == 0 ? 9 : 8;
        // Without a leading comma or AND, the item itself starts the line, so it moves one column
        // right to stay aligned with the first one.
        if (m_opt.CommaPos == 1 || (condClause() && m_opt.AndPos == 1))
            ++w;
        return w;
    }
    // Pass true for extraForComma when the line starts with an item although commas lead in this
    // layout: the item then skips the comma's column and lands at 7 instead of 6 in a select list.
    void putContinuation(bool extraForComma = false)
    {
        lineBreak();
        putIndent();
        putBlanks(continuationWidth() + (extraForComma && m_opt.CommaPos == 0 ? 1 : 0));
        clearMarks();
    }
    void clauseLine(const QString &keyword)
    {
        // Waiting text belongs before the new keyword, so it must be written first; otherwise
        // WHERE conditions would appear behind the GROUP BY that follows them.
        flushPending();
        if (!m_out.isEmpty())
            lineBreak();
        clearMarks();
        putIndent();
        put(keywordColumn(keyword));
    }
    void startLine(const QString &keyword)
    {
        flushPending();
        // Unlike clauseLine this breaks only a line already in use, since UPDATE, DELETE and the
        // others may come directly after a break that block code has written.
        freshLine();
        clearMarks();
        putIndent();
        put(keywordColumn(keyword));
    }

    // ---- pending text of SET items and conditions ----
    void flushPending()
    {
        if (m_pending.isEmpty())
            return;
        // put still checks the join between the output and the pending text, so the two parts
        // cannot fuse here.
        put(m_pending);
        m_pending.clear();
    }
    bool pendingEndsWithAny(QStringView chars) const
    {
        return !m_pending.isEmpty() && chars.contains(m_pending.back());
    }
    void addPending(QStringView s, bool blank)
    {
        // The blank parameter is only the wish of the layout; a blank that keeps two tokens apart
        // is added regardless, and never a second one. The text must not be empty, because its
        // first character is read.
        if (!m_pending.isEmpty() && (blank || needsGap(m_pending.back(), s[0])) && m_pending.back() != u' ')
            m_pending += u' ';
        m_pending += s;
    }

    // ---- steps ----
    void step(const Token &t)
    {
        // BY and INTO are already in the output as part of GROUP BY, ORDER BY or INSERT INTO, so
        // they are passed over here.
        if (m_i == m_dropped)
            return;
        if (t.kind == Tk::Word) {
            // Block words are looked for only outside a statement. Inside one, the END of a CASE
            // expression must not change the indentation. A false result may still have written
            // indentation or set marks, and the word itself then goes on to clauseKeyword and
            // plain.
            bool done = m_kind == Kind::None && blockKeyword(t);
            if (!done)
                done = clauseKeyword(t);
            if (!done) {
                if (m_kind != Kind::None)
                    clauseWord(t);
                else
                    plain(t);
            }
        } else if (m_kind != Kind::None) {
            if (t.kind == Tk::Semi)
                statementEnd();
            else
                clauseDelimiter(t);
        } else {
            plain(t);
        }
        // The depth changes only after the token is handled. At "(" the steps above thus see the
        // outer depth and at ")" the inner one, and the tests for 0 and 1 in clauseDelimiter count
        // on that.
        if (t.kind == Tk::Open) {
            // The first parenthesis of an INSERT column list or a VALUES list is the list itself,
            // not a nested expression, so commas directly inside it may still break lines.
            if ((m_clause == Clause::InsertCols || m_clause == Clause::ValuesList) && !m_listParen
                && m_depth == 0)
                m_listParen = true;
            ++m_depth;
        } else if (t.kind == Tk::Close) {
            // SELECT sets the depth to 0 inside an open parenthesis, so the parenthesis closing a
            // sub-query finds nothing to take off; without the limit the depth would turn
            // negative.
            m_depth = qMax(0, m_depth - 1);
        }
        m_prevComment = t.kind == Tk::LineComment || t.kind == Tk::BlockComment;
    }

    // In VALUES (1, f(2, 3)) the first comma is at depth 1 and not inner, while the one inside f
    // is at depth 2 and stays on its line.
    bool inner() const { return m_depth > (m_listParen ? 1 : 0); }

    void resetBlockMarks()
    {
        m_declare = false;
        m_topLevel = true;
        m_exception = false;
        m_firstWhen = true;
        m_forPending = m_whilePending = m_cursor = false;
    }

    void breakUnlessRestBlank()
    {
        // When nothing else stands on the source line, its own line end is still to come and makes
        // the break; writing one here too would leave an empty line.
        if (!restBlank(m_i + 1))
            lineBreak();
    }

    // A block keyword that opens an indented section: the word, then the section's lines
    // one step further in.
    void openSection(QStringView w)
    {
        put(reservedCase(w));
        // The marks are cleared before the break, because the break sets m_lineStart again and the
        // next word needs that to receive its indentation.
        clearMarks();
        breakUnlessRestBlank();
        m_indent += m_opt.Indent;
    }

    bool blockKeyword(const Token &t)
    {
        const QStringView w = text(t);
        const int step = m_opt.Indent;
        const auto is = [&](const char16_t *k) { return sameAsciiCaseless(w, QStringView(k)); };
        if (is(u"CREATE")) {
            freshLine();
            // CREATE starts from the left edge with fresh marks, so blocks left unbalanced earlier
            // in a script do not shift the objects after them.
            m_indent = 0;
            resetBlockMarks();
            return false;
        }
        if (is(u"DECLARE")) {
            m_declare = true;
            freshLine();
            // A nested DECLARE indents its declarations by one step, which the BEGIN after it
            // takes back. At the top level no step is added, as BEGIN there returns to column 0.
            if (!m_topLevel) {
                putIndent();
                m_indent += step;
            }
            put(reservedCase(w));
            clearMarks();
            breakUnlessRestBlank();
            return true;
        }
        // IS opens a section only at the left edge, where it heads a routine's body; in an
        // indented line such as "IF x IS NULL" it stays an ordinary word.
        if ((is(u"IS") && m_indent == 0) || is(u"BEGIN")) {
            // The IS of a cursor declaration introduces its query, so it opens no section and only
            // gets indentation when it starts a line.
            if (is(u"IS") && m_cursor) {
                m_cursor = false;
                if (m_lineStart) {
                    putIndent();
                    m_indentWritten = true;
                }
                return false;
            }
            freshLine();
            // With Indent 2, a top-level IS stands at 0 and its declarations at 2; BEGIN returns
            // to 0 and the body moves to 2. From then on a BEGIN is nested and keeps the
            // indentation around it.
            if (m_topLevel) {
                m_indent = 0;
                if (is(u"BEGIN"))
                    m_topLevel = false;
            } else {
                if (m_declare)
                    m_indent -= step;
                putIndent();
            }
            m_declare = false;
            openSection(w);
            return true;
        }
        if (is(u"EXCEPTION")) {
            m_exception = m_firstWhen = true;
            freshLine();
            // Steps back to the level of the BEGIN, after which openSection moves the handlers one
            // step in again.
            m_indent -= step;
            if (!m_indentWritten)
                putIndent();
            openSection(w);
            return true;
        }
        if (is(u"END")) {
            freshLine();
            m_indent -= step;
            const qsizetype n = nextCodeSkippingSemi(m_i + 1);
            // Statements of a handler sit two steps in, one for the section and one from THEN, so
            // the END of the block takes off both: with Indent 2 it goes from 4 to 0. END IF and
            // END LOOP close only their own step.
            if (m_exception && !m_firstWhen && !isWord(n, u"IF") && !isWord(n, u"LOOP"))
                m_indent -= step;
            putIndent();
            put(reservedCase(w));
            clearMarks();
            return true;
        }
        // Must be tested before the IF and LOOP cases below, which would take the second word of
        // END IF or END LOOP for the start of a new block.
        if ((is(u"IF") || is(u"LOOP")) && outEndsWithWord(u"END")) {
            put(reservedCase(w));
            clearMarks();
            qsizetype j = m_i + 1;
            while (j < m_tokens.size() && m_tokens[j].kind == Tk::Space)
                ++j;
            if (j < m_tokens.size() && m_tokens[j].kind == Tk::Semi) {
                put(u";");
                // The ";" is written here, so the index moves onto it and the main loop goes on
                // with the token after it.
                m_i = j;
                // The statement's own ";" stays on the END line, one blank after it.
                if (restBlank(j + 1))
                    put(u" ");
                else
                    lineBreak();
            } else {
                // Steps back to the last blank skipped, so that the main loop continues with the
                // token at j.
                m_i = j - 1;
                breakUnlessRestBlank();
            }
            return true;
        }
        if (is(u"IF")) {
            freshLine();
            putIndent();
            // The word itself is written later by plain, and this mark keeps plain from indenting
            // the line a second time.
            m_indentWritten = true;
            return false;
        }
        if (is(u"LOOP")) {
            // A LOOP that belongs to a FOR or WHILE stays on that line and is indented only if the
            // source put it on its own. A bare LOOP always starts a line.
            if (m_forPending || m_whilePending) {
                m_forPending = m_whilePending = false;
                if (m_lineStart) {
                    putIndent();
                    m_indentWritten = true;
                }
            } else {
                freshLine();
                putIndent();
                m_indentWritten = true;
            }
            // Raised only after LOOP's own indentation has been written, so the step applies to
            // the body alone.
            m_indent += step;
            if (restBlank(m_i + 1))
                return false;
            put(reservedCase(w));
            lineBreak();
            putIndent();
            // The body's first line already has its indentation. Both marks together keep the next
            // token from being indented or broken again and drop the source's blank before it.
            m_lineStart = m_indentWritten = true;
            return true;
        }
        if (is(u"ELSE") || is(u"ELSIF")) {
            freshLine();
            m_indent -= step;
            if (!m_indentWritten)
                putIndent();
            // ELSE opens its section at once, whereas ELSIF leaves the step to the THEN that
            // follows its condition; adding it in both places would indent twice.
            if (is(u"ELSE")) {
                openSection(w);
            } else {
                put(reservedCase(w));
                clearMarks();
            }
            return true;
        }
        if (is(u"FOR")) {
            m_forPending = true;
            return false;
        }
        if (is(u"WHILE")) {
            m_whilePending = true;
            return false;
        }
        if (is(u"THEN")) {
            // True only when THEN starts a line; behind its condition it is simply written on.
            if (m_lineStart)
                putIndent();
            put(reservedCase(w));
            m_indentWritten = false;
            m_indent += step;
            breakUnlessRestBlank();
            return true;
        }
        if (is(u"CURSOR")) {
            m_cursor = true;
            return false;
        }
        if (is(u"WHEN") && m_exception) {
            // The first WHEN has no handler before it to close. Each later one takes back the step
            // that the THEN of the previous handler added.
            if (m_firstWhen)
                m_firstWhen = false;
            else
                m_indent -= step;
            return false;
        }
        return false;
    }

    bool clauseKeyword(const Token &t)
    {
        const QStringView w = text(t);
        const auto is = [&](const char16_t *k) { return sameAsciiCaseless(w, QStringView(k)); };
        const bool query = m_kind == Kind::Query;
        if (is(u"SELECT")) {
            flushPending();
            if (!m_out.isEmpty()) {
                if (!m_lineStart)
                    lineBreak();
                if (!m_indentWritten)
                    putIndent();
            }
            clearMarks();
            m_clause = Clause::SelectList;
            put(keywordColumn(reservedCase(w)));
            // A sub-query counts its parentheses from zero, so the commas of its own select list
            // break lines although it stands inside a parenthesis. The outer depth is not kept.
            m_depth = 0;
            m_listParen = false;
            m_kind = Kind::Query;
            return true;
        }
        if (is(u"FROM") && (query || m_kind == Kind::Delete)) {
            m_clause = Clause::TableList;
            clauseLine(reservedCase(w));
            return true;
        }
        if (is(u"WHERE")) {
            // The clause is set before the line is written, because clauseLine flushes the old
            // condition and chooses the column by the new clause.
            m_clause = Clause::Cond;
            clauseLine(reservedCase(w));
            m_between = false;
            return true;
        }
        if (is(u"AND") || (is(u"OR") && (query || m_kind == Kind::Update || m_kind == Kind::Delete))) {
            if (m_clause != Clause::Cond)
                flushPending();
            // In a join's ON text, which is laid out as part of the table list, the first AND
            // turns the rest into a condition. False is returned on purpose: clauseWord decides
            // where the word goes.
            m_clause = Clause::Cond;
            return false;
        }
        // "GROUP BY", "ORDER BY" and "INSERT INTO" are written as one text, so they are
        // taken only when the second word follows at once; that word is then dropped.
        if ((is(u"GROUP") || is(u"ORDER")) && query && isWord(nextCode(m_i + 1), u"BY")) {
            m_dropped = nextCode(m_i + 1);
            m_clause = is(u"GROUP") ? Clause::GroupBy : Clause::OrderBy;
            clauseLine(reservedCase(is(u"GROUP") ? u"GROUP BY" : u"ORDER BY"));
            return true;
        }
        if (is(u"HAVING") && query) {
            m_clause = Clause::Having;
            clauseLine(reservedCase(w));
            return true;
        }
        // A join keyword continues the line of the one before it while the chain is open;
        // otherwise it starts a clause line. JOIN closes the chain.
        const bool joinWord = is(u"JOIN");
        if ((joinWord || is(u"RIGHT") || is(u"LEFT") || is(u"INNER") || is(u"OUTER")) && query) {
            if (m_joinChain) {
                flushPending();
                ensureBlank();
                put(joinWord ? reservedCase(w) + u' ' : reservedCase(w));
            } else {
                m_clause = Clause::TableList;
                clauseLine(reservedCase(w));
            }
            m_joinChain = !joinWord;
            return true;
        }
        if (is(u"ON") && m_joinChain) {
            m_clause = Clause::Cond;
            clauseLine(reservedCase(w));
            m_joinChain = false;
            return true;
        }
        if (is(u"INSERT") && isWord(nextCode(m_i + 1), u"INTO")) {
            m_dropped = nextCode(m_i + 1);
            flushPending();
            freshLine();
            if (!m_indentWritten)
                putIndent();
            clearMarks();
            m_clause = Clause::InsertCols;
            put(keywordColumn(reservedCase(u"INSERT INTO")));
            // Both are reset so that the next "(" is recognised as the column list. VALUES does
            // the same for its own list.
            m_listParen = false;
            m_depth = 0;
            m_kind = Kind::Insert;
            return true;
        }
        if (is(u"VALUES") && m_kind == Kind::Insert) {
            m_clause = Clause::ValuesList;
            startLine(reservedCase(w));
            m_listParen = false;
            m_depth = 0;
            return true;
        }
        // In SELECT ... FOR UPDATE the word names a lock and does not begin a statement; FOR is
        // already in the output at this point, so the output tells the two apart.
        if (is(u"UPDATE") && !outEndsWithWord(u"FOR")) {
            m_clause = Clause::TableList;
            startLine(reservedCase(w));
            m_kind = Kind::Update;
            return true;
        }
        if (is(u"SET") && m_kind == Kind::Update) {
            m_clause = Clause::SetList;
            startLine(reservedCase(w));
            return true;
        }
        if (is(u"DELETE")) {
            m_clause = Clause::TableList;
            startLine(reservedCase(w));
            m_kind = Kind::Delete;
            return true;
        }
        if (is(u"UNION")) {
            // Back to list handling, so that an ALL after UNION is written on the same line; the
            // SELECT that follows starts its own.
            m_clause = Clause::SelectList;
            clauseLine(reservedCase(w));
            m_kind = Kind::Query;
            return true;
        }
        if (is(u"FOR") && (query || m_kind == Kind::Update)) {
            startLine(reservedCase(w));
            return true;
        }
        return false;
    }

    // Clauses in this group write directly to the output. Clause::None is not among them, and
    // callers that treat it the same way test it separately.
    bool listClause() const
    {
        switch (m_clause) {
        case Clause::SelectList: case Clause::InsertCols: case Clause::ValuesList:
        case Clause::TableList: case Clause::GroupBy: case Clause::OrderBy:
            return true;
        default:
            return false;
        }
    }

    void clauseWord(const Token &t)
    {
        const QStringView w = text(t);
        if (listClause() || m_clause == Clause::None) {
            if (outEndsWith(u')'))
                put(u" ");
            put(wordCase(t));
            return;
        }
        const bool andOr = sameAsciiCaseless(w, u"AND") || sameAsciiCaseless(w, u"OR");
        // The AND of "x BETWEEN 1 AND 5" belongs to the comparison. It stays in the pending text,
        // and the mark is cleared so that the next AND separates conditions again.
        if (condClause() && andOr && m_between) {
            m_between = false;
            addPending(wordCase(t), !pendingEndsWithAny(u"(;"));
            return;
        }
        if (condClause() && andOr) {
            // The condition before the word is complete and has to reach the output first.
            flushPending();
            const QString word = wordCase(t);
            // Inside parentheses AND and OR do not break the line, so a nested condition stays
            // together.
            if (inner()) {
                ensureBlank();
                put(word + u' ');
            } else if (m_opt.ItemReturn == 1) {
                ensureBlank();
                put(word + u' ');
            } else if (m_opt.AndPos == 1) {
                ensureBlank();
                put(word);
                // If a comment comes next it stays behind the AND, and the break is made by
                // whitespace after the comment.
                if (!commentFollows(m_i + 1))
                    putContinuation();
            } else {
                lineBreak();
                putIndent();
                put(keywordColumn(word));
                clearMarks();
            }
            return;
        }
        if (condClause() && sameAsciiCaseless(w, u"BETWEEN"))
            m_between = true;
        if (m_clause == Clause::SetList)
            addPending(wordCase(t), !pendingEndsWithAny(u" (-/<>"));
        else
            addPending(wordCase(t), !pendingEndsWithAny(u"()"));
    }

    void listComma()
    {
        // A comma inside a nested parenthesis separates arguments, not list items, and never
        // breaks the line.
        if (inner() || m_opt.ItemReturn == 1) {
            put(u", ");
        } else if (m_opt.CommaPos == 1) {
            put(u",");
            // A comment on the same line stays after the comma; the break follows it.
            const qsizetype j = m_i + 1 < m_tokens.size() && m_tokens[m_i + 1].kind == Tk::Space ? m_i + 2 : m_i + 1;
            const bool sameLineComment = j < m_tokens.size()
                && (m_tokens[j].kind == Tk::LineComment || m_tokens[j].kind == Tk::BlockComment);
            if (!sameLineComment)
                putContinuation();
        } else {
            putContinuation();
            // The comma leads the new line and the item follows without a blank, because
            // whitespace writes none after a comma: "a, b" gives "a" and below it "      ,b", with
            // b in column 7.
            put(u",");
        }
    }

    void putComment(const Token &t)
    {
        if (!m_out.isEmpty() && !outEndsWith(u' ') && !outEndsWith(u',') && !outEndsWith(u'(')
            && !outEndsAtLine())
            put(u" ");
        // The flag tells put that the output now ends inside a line comment, so whatever comes
        // next goes to a new line.
        put(text(t), t.kind == Tk::LineComment);
    }

    void clauseDelimiter(const Token &t)
    {
        const bool list = listClause() || m_clause == Clause::None;
        if (list && outEndsWith(u')') && t.kind != Tk::Close && t.kind != Tk::Semi)
            put(u" ");
        switch (t.kind) {
        case Tk::Space:
        case Tk::Break:
            whitespace(t, list);
            return;
        case Tk::LineComment:
        case Tk::BlockComment:
            // Pending text came before the comment in the source, so it is written before it.
            flushPending();
            putComment(t);
            return;
        case Tk::Comma:
            if (list) {
                listComma();
            } else if (m_clause == Clause::SetList && !inner()) {
                // Only a comma outside parentheses ends an assignment. One inside a call, as in x
                // = f(a, b), goes to the pending text below.
                flushPending();
                listComma();
            } else {
                // No blank is added here; it comes from addPending with the next word, which turns
                // "f(a,b)" into "f(a, b)".
                m_pending += u',';
            }
            return;
        case Tk::Open:
            if (list) {
                // The depth is still that before this parenthesis, so 0 marks the one that opens
                // the column list. Column 7 matches continuationWidth, which places leading commas
                // right below it.
                if (m_clause == Clause::InsertCols && m_depth == 0) {
                    lineBreak();
                    putIndent();
                    putBlanks(7);
                    clearMarks();
                }
                put(u"(");
            } else {
                addPending(u"(", false);
            }
            return;
        case Tk::Close:
            if (list) {
                put(u")");
                // Depth 1 means this parenthesis closes the column list, as the count goes down
                // only afterwards. Text after it on the same source line moves to a new line.
                if (m_clause == Clause::InsertCols && m_depth == 1 && !restBlank(m_i + 1))
                    lineBreak();
            } else {
                addPending(u")", false);
            }
            return;
        default: // operators and quoted text
            if (list) {
                put(text(t));
            } else if (m_clause == Clause::SetList) {
                addPending(text(t), true);
            } else {
                // addPending still parts operators that would run together, so "a < -" keeps its
                // blank even though "<" asks for none.
                addPending(text(t), !pendingEndsWithAny(u" !(-/<>"));
            }
            return;
        }
    }

    void whitespace(const Token &t, bool list)
    {
        const bool lineEnd = t.kind == Tk::Break;
        if (lineEnd && m_prevComment) {
            // A line after a comment starts at the item column, unless a clause or a
            // leading comma starts it anyway.
            if (clauseStartFollows(m_i + 1) || (commaFollows(m_i + 1) && m_opt.CommaPos == 0 && m_opt.ItemReturn == 0)) {
                if (m_commentOpen && !m_pending.isEmpty())
                    lineBreak();
                return;
            }
            flushPending();
            putContinuation(true);
            // Returns here so that the line end is not turned into a blank by the rules below.
            return;
        }
        // A comment that stood on its own line in the source gets one in the result as well, at
        // the item column, instead of being drawn up behind the code before it.
        if (lineEnd && commentFollows(m_i + 1) && !m_lineStart) {
            flushPending();
            putContinuation(true);
            m_lineStart = true;
            return;
        }
        // In conditions and SET items the source's blanks are dropped, since addPending places
        // them.
        if (!list)
            return;
        if (m_out.isEmpty() || outEndsWith(u' ') || outEndsWith(u',') || outEndsAtLine())
            return;
        if (!lineEnd && inner()) {
            put(u" ");
            return;
        }
        // A source line end inside a list becomes one blank. None is written if a clause word or
        // comma follows, as these may start a new line and would leave the blank trailing.
        if (!clauseStartFollows(m_i + 1) && !commaFollows(m_i + 1))
            put(u" ");
    }

    void statementEnd()
    {
        // The last condition must be in the output before the ";" and before the trimming below.
        flushPending();
        if (semiAlone(m_i)) {
            qsizetype e = m_out.size();
            // Trailing blanks of a line comment are its own text.
            while (e > m_keptEnd && isBlankChar(m_out[e - 1]))
                --e;
            m_out.truncate(e);
            lineBreak();
            put(u";");
        } else {
            put(u";");
        }
        clearMarks();
        m_cursor = false;
        m_between = false;
        m_joinChain = false;
        // With Kind::None block keywords count again, so an END or IF after the ";" is seen by
        // blockKeyword.
        m_kind = Kind::None;
        m_clause = Clause::None;
    }

    void plain(const Token &t)
    {
        if (t.kind == Tk::Space || t.kind == Tk::Break) {
            const QStringView s = text(t);
            for (qsizetype k = 0; k < s.size(); ++k) {
                const QChar c = s[k];
                // Whitespace before the first code is dropped, so the result never starts with an
                // empty line.
                if (m_out.isEmpty())
                    continue;
                if (c == u'\r' || c == u'\n') {
                    // CR LF counts as one line end. Each line end becomes CR LF whatever the
                    // source used, and empty lines between code are kept.
                    if (c == u'\r' && k + 1 < s.size() && s[k + 1] == u'\n')
                        ++k;
                    lineBreak();
                    m_indentWritten = false;
                } else if (!m_lineStart) {
                    put(u" ");
                }
            }
            return;
        }
        // Indents at the first token of a line, unless a block keyword has already done so. A ";"
        // alone on its line stays at the left edge, as in statementEnd.
        if (!m_out.isEmpty() && m_lineStart && !m_indentWritten
            && !(t.kind == Tk::Semi && semiAlone(m_i))) {
            putIndent();
            m_indentWritten = true;
        }
        if (t.kind == Tk::Word)
            put(wordCase(t));
        else
            put(text(t), t.kind == Tk::LineComment);
        m_indentWritten = false;
    }

    // References, not copies: the text and the options must outlive the object, as they do in
    // FormatSQL, which runs it within one expression.
    const QString &m_s;
    const TFormatOption &m_opt;
    QList<Token> m_tokens;
    qsizetype m_i = 0;
    qsizetype m_dropped = -1; // the BY or INTO already written with the word before it

    QString m_out;
    // Text of a condition or SET item not yet in m_out. Anything written directly to the output
    // must flush it first, or the tokens change their order.
    QString m_pending;
    Kind m_kind = Kind::None;
    Clause m_clause = Clause::None;
    // Blanks in front of each line, changed only by block keywords. It can fall below zero when
    // words do not pair up, and then no blanks are written.
    int m_indent = 0;
    // Starts as true so that a keyword at the very beginning of the text writes no line break.
    bool m_lineStart = true;
    bool m_indentWritten = false;
    bool m_commentOpen = false; // the output ends inside a line comment
    qsizetype m_keptEnd = 0;    // the end of the last line comment written
    bool m_prevComment = false;
    // Parentheses open since the last SELECT, INSERT INTO or VALUES, not since the start of the
    // statement.
    int m_depth = 0;
    bool m_listParen = false;
    bool m_joinChain = false;
    // Set by BETWEEN and cleared by the AND that completes it, by WHERE or by the end of the
    // statement.
    bool m_between = false;
    bool m_declare = false;
    bool m_topLevel = true;
    bool m_exception = false;
    bool m_firstWhen = true;
    bool m_forPending = false;
    bool m_whilePending = false;
    bool m_cursor = false;
};

} // namespace

QList<TSQLCodeToken> SQLCodeTokens(const QString &Text)
{
    QList<TSQLCodeToken> tokens;
    // Uses the same lexer as the layout, so a.b is one Word here too, with positions counted in
    // Text.
    Lexer lexer(Text);
    Token t{};
    while (lexer.next(t)) {
        TSQLCodeKind kind;
        switch (t.kind) {
        case Tk::Word: kind = TSQLCodeKind::Word; break;
        case Tk::Op: kind = TSQLCodeKind::Op; break;
        case Tk::Open: kind = TSQLCodeKind::Open; break;
        case Tk::Close: kind = TSQLCodeKind::Close; break;
        case Tk::Comma: kind = TSQLCodeKind::Comma; break;
        case Tk::Semi: kind = TSQLCodeKind::Semi; break;
        case Tk::Quoted: kind = TSQLCodeKind::Quoted; break;
        // Whitespace and comments are left out; continue goes on with the next token of the while
        // loop.
        default: continue;
        }
        tokens.append({t.pos, t.len, kind});
    }
    return tokens;
}

namespace {

// Why the text's literals cannot be told apart with certainty; empty when they can. Text
// written for a server with standard_conforming_strings = off ('it\'s') is read here with
// the setting on, so its literals end elsewhere and the text ends inside one. Laid out by
// that reading, text between the real literals would be changed ('x y' became 'x y ').
QString unreadableLiterals(const QString &Text)
{
    const QStringView text(Text);
    TSQLLexer lexer(text);
    TSQLToken t;
    // Lines count from 1 by the LF characters before the position: after two of them the answer is
    // 3.
    const auto lineOf = [&](qsizetype pos) { return QString::number(text.first(pos).count(u'\n') + 1); };
    while (lexer.Next(t)) {
        // A comment left open only hides the rest; it is copied as it stands.
        if (!t.Closed
            && (t.Kind == TSQLTokenKind::String || t.Kind == TSQLTokenKind::QuotedName
                || t.Kind == TSQLTokenKind::DollarBody))
            return lineOf(t.Pos)
                + QStringLiteral(" 行目の文字列定数、引用符付きの名前またはドル引用符の本体が"
                                 "閉じられていないため、整形できません。");
    }
    return {};
}

} // namespace

QString FormatSQL(const QString &Text, const TFormatOption &Option)
{
    // Token lengths are kept in 32 bits.
    if (Text.size() > std::numeric_limits<qint32>::max())
        throw ESQLFormatError(QStringLiteral("SQLが長すぎるため、整形できません。"));
    // Checked before the layout runs, since a literal read with the wrong end would have its
    // inside treated as code.
    if (const QString why = unreadableLiterals(Text); !why.isEmpty())
        throw ESQLFormatError(why
                              + QStringLiteral("\r\n(standard_conforming_strings = off のサーバー向けに"
                                               "「\\'」で引用符を書いたSQLは、「''」に直すと整形できます。)"));
    QString result = Formatter(Text, Option).run();
    // The guard compares the finished text with the source and returns what differs, or an empty
    // text if nothing does. On a difference the result is thrown away, so callers get either a
    // complete layout or an exception.
    const QString change = SQLFormatChange(Text, result);
    if (!change.isEmpty())
        throw ESQLFormatError(QStringLiteral("整形するとSQLの内容が変わるため、整形できません。\r\n(") + change
                              + QStringLiteral(")"));
    return result;
}

QString FormatSQLByOptions(const QString &Text)
{
    try {
        return FormatSQL(Text, FormatOption);
    } catch (const ESQLFormatError &e) {
        // The user sees the reason and the caller gets its own text back unchanged, so it can use
        // the return value without a check. Other exceptions pass through.
        ShowMessageBox(e.message(), MB_ICONWARNING);
        return Text;
    }
}
