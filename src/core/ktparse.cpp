// The statement splitter and the text preparation in front of it. Literals, quoted names
// and dollar-quoted bodies are recognised by the data-access layer's reading of the
// server's lexer, so that a ";", "--" or "," inside one never cuts the statement.
#include "core/ktparse.h"

#include "core/ktsub.h"
#include "platform/db/dbsqltext.h"

#include <array>
#include <optional>

// --- TktParseList -----------------------------------------------------------------

void TktParseList::SetCapacity(int capacity)
{
    m_capacity = qMax(0, capacity);
    if (m_items.size() > m_capacity)
        m_items.resize(m_capacity);
    m_items.reserve(m_capacity);
}

void TktParseList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        EListError::RaiseIndex(index);
}

QString TktParseList::ObjectName(int index) const
{
    CheckIndex(index);
    return m_items.at(index).FObjectName;
}

void TktParseList::SetObjectName(int index, const QString &name)
{
    CheckIndex(index);
    m_items[index].FObjectName = name;
}

QString TktParseList::Alias(int index) const
{
    CheckIndex(index);
    return m_items.at(index).FAlias;
}

void TktParseList::SetAlias(int index, const QString &alias)
{
    CheckIndex(index);
    m_items[index].FAlias = alias;
}

int TktParseList::Add(const QString &objectName, const QString &alias)
{
    Insert(Count(), objectName, alias);
    return Count() - 1;
}

void TktParseList::Insert(int index, const QString &objectName, const QString &alias)
{
    if (index < 0 || index > Count())
        EListError::RaiseIndex(index);
    // The figure grows in the list's own steps; the storage grows geometrically by
    // itself and moves its entries without copying them (a reserve per step would copy
    // every entry each time, touching each string's heap block).
    if (Count() == m_capacity) {
        const int step = m_capacity > 64 ? m_capacity / 4 : m_capacity > 8 ? 16 : 4;
        m_capacity += step;
    }
    m_items.insert(index, TktParseItem{objectName, alias});
}

void TktParseList::Delete(int index)
{
    CheckIndex(index);
    m_items.removeAt(index);
}

void TktParseList::Clear()
{
    m_items.clear();
    m_items.squeeze();
    m_capacity = 0;
}

int TktParseList::IndexOf(const QString &objectName, const QString &alias) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items.at(i).FObjectName == objectName && m_items.at(i).FAlias == alias)
            return i;
    return -1;
}

// --- ParseSQL ----------------------------------------------------------------------

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return u > 127 || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')
        || (u >= u'0' && u <= u'9') || u == u'_' || u == u'#' || u == u'$';
}

bool isOperatorChar(QChar c)
{
    return c == u'!' || c == u'<' || c == u'=' || c == u'>';
}

// Keywords are ASCII; a word with any other character is none, whatever its case folding.
bool equalsAsciiUpper(QStringView word, QLatin1StringView keyword)
{
    if (word.size() != keyword.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char16_t u = word[i].unicode();
        if (u >= u'a' && u <= u'z')
            u = char16_t(u - u'a' + u'A');
        if (u != char16_t(keyword[i].unicode()))
            return false;
    }
    return true;
}

// The text between its leading and trailing whitespace, without a copy.
QStringView trimmedView(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

QString trimmed(QStringView text)
{
    return trimmedView(text).toString();
}

enum class Word {
    None, From, Left, Right, Inner, Outer, Join, On, Where, Group, Order, Having, Set, Into,
    Values, As, By, Union, For, Select, Insert, Update, Delete,
    ColumnList // no word: the opening parenthesis of an INSERT's column list
};

struct KeywordRow {
    QLatin1StringView text;
    Word word;
};

constexpr std::array kKeywords = {
    KeywordRow{QLatin1StringView("FROM"), Word::From},
    KeywordRow{QLatin1StringView("LEFT"), Word::Left},
    KeywordRow{QLatin1StringView("RIGHT"), Word::Right},
    KeywordRow{QLatin1StringView("INNER"), Word::Inner},
    KeywordRow{QLatin1StringView("OUTER"), Word::Outer},
    KeywordRow{QLatin1StringView("JOIN"), Word::Join},
    KeywordRow{QLatin1StringView("ON"), Word::On},
    KeywordRow{QLatin1StringView("WHERE"), Word::Where},
    KeywordRow{QLatin1StringView("GROUP"), Word::Group},
    KeywordRow{QLatin1StringView("ORDER"), Word::Order},
    KeywordRow{QLatin1StringView("HAVING"), Word::Having},
    KeywordRow{QLatin1StringView("SET"), Word::Set},
    KeywordRow{QLatin1StringView("INTO"), Word::Into},
    KeywordRow{QLatin1StringView("VALUES"), Word::Values},
    KeywordRow{QLatin1StringView("AS"), Word::As},
    KeywordRow{QLatin1StringView("BY"), Word::By},
    KeywordRow{QLatin1StringView("UNION"), Word::Union},
    KeywordRow{QLatin1StringView("FOR"), Word::For},
    KeywordRow{QLatin1StringView("SELECT"), Word::Select},
    KeywordRow{QLatin1StringView("INSERT"), Word::Insert},
    KeywordRow{QLatin1StringView("UPDATE"), Word::Update},
    KeywordRow{QLatin1StringView("DELETE"), Word::Delete},
};

Word keywordOf(QStringView word)
{
    for (const KeywordRow &row : kKeywords)
        if (equalsAsciiUpper(word, row.text))
            return row.word;
    return Word::None;
}

// The statement words in the order they are tried at each position, with the clause
// each starts in.
struct StatementRow {
    QLatin1StringView text;
    TktSQLType kind;
};

constexpr std::array kStatementWords = {
    StatementRow{QLatin1StringView("SELECT"), sqltSelect},
    StatementRow{QLatin1StringView("INSERT"), sqltInsert},
    StatementRow{QLatin1StringView("UPDATE"), sqltUpdate},
    StatementRow{QLatin1StringView("DELETE"), sqltDelete},
    StatementRow{QLatin1StringView("CREATE VIEW"), sqltCreateView},
};

enum class Clause { Select, Table, Set, InsertColumns, Values, Where, GroupBy, Having, OrderBy };

// Whether an item's name/alias split point moves to the end of the item when no word
// followed whitespace in it: the join words keep a lone word as the alias side.
enum class SplitAtEnd { Move, Stay };

// A prefix that belongs to the literal right behind it (E'..', B'..', X'..', N'..', U&'..').
bool isLiteralPrefix(QStringView text, QChar quote)
{
    if (equalsAsciiUpper(text, QLatin1StringView("U&")))
        return true;
    return quote == u'\'' && text.size() == 1
        && QStringView(u"EeBbXxNn").contains(text[0]);
}

// One pass over one statement. A lenient parse that meets a nested statement word stops
// there and tells where, so that the caller parses the rest again with the same lists.
class Splitter {
public:
    Splitter(QStringView text, TktParseList &selectItems, TktParseList &tables,
             TktParseList &orderBy, QStringList &where, QStringList &groupBy,
             QStringList &having, const QString &errorMessage, QString &viewName, bool tablesOnly)
        : s(text), n(text.size()), m_selectItems(selectItems), m_tables(tables),
          m_orderBy(orderBy), m_where(where), m_groupBy(groupBy), m_having(having),
          m_message(errorMessage), m_viewName(viewName), m_strict(!errorMessage.isEmpty()),
          m_tablesOnly(tablesOnly)
    {
    }

    TktSQLType Run();
    // Where a lenient parse stopped at a nested statement word, or -1.
    qsizetype NestedAt() const { return m_nestedAt; }

private:
    [[noreturn]] void Fail() const { throw ESQLParseError(m_message); }
    QStringView slice(qsizetype from, qsizetype to) const
    {
        from = qBound(qsizetype(0), from, n);
        to = qBound(from, to, n);
        return s.mid(from, to - from);
    }
    void startItem(qsizetype at)
    {
        m_itemStart = m_split = at;
        m_assign = -1;
    }
    bool inTokenClause() const { return m_clause == Clause::Where || m_clause == Clause::Having; }
    void addToken(qsizetype from, qsizetype to)
    {
        const QStringView token = trimmedView(slice(from, to));
        if (token.isEmpty() || m_tablesOnly)
            return;
        (m_clause == Clause::Having ? m_having : m_where).append(token.toString());
    }
    void storePair(TktParseList &list, SplitAtEnd rule, qsizetype end, bool tableRule);
    void endItem(qsizetype end, SplitAtEnd rule, bool atSeparator);

    qsizetype onWhitespace(qsizetype pos);
    qsizetype onKeyword(Word word, qsizetype start, qsizetype end);
    qsizetype onQuote(qsizetype pos);
    void onOpenParen(qsizetype pos);
    void onCloseParen(qsizetype pos);
    void finish(qsizetype end);

    QStringView s;
    qsizetype n;
    TktParseList &m_selectItems;
    TktParseList &m_tables;
    TktParseList &m_orderBy;
    QStringList &m_where;
    QStringList &m_groupBy;
    QStringList &m_having;
    const QString &m_message;
    QString &m_viewName;
    const bool m_strict;
    // Only the table list is filled; every other step, and so every error, is the same.
    const bool m_tablesOnly;

    TktSQLType m_kind = sqltNone;
    Clause m_clause = Clause::Select;
    int m_depth = 0;
    bool m_quoteOpen = false;
    qsizetype m_itemStart = 0;
    qsizetype m_split = 0;
    qsizetype m_assign = -1;       // the item's first "=" outside the WHERE clause
    qsizetype m_viewNameStart = 0; // right after CREATE VIEW
    bool m_outer = false;          // LEFT or RIGHT
    bool m_inner = false;
    bool m_outerWord = false;      // OUTER
    bool m_join = false;
    int m_firstColumn = -1;        // the INSERT's first column in SelectItems
    int m_columnCount = 0;
    QStringList m_values;          // the values of the last VALUES row
    bool m_stopped = false;        // ended at a terminator or a nested statement word
    qsizetype m_nestedAt = -1;
};

void Splitter::storePair(TktParseList &list, SplitAtEnd rule, qsizetype end, bool tableRule)
{
    if (rule == SplitAtEnd::Move && m_split == m_itemStart)
        m_split = end;
    QString name = trimmed(slice(m_itemStart, m_split));
    QString alias = trimmed(slice(m_split, end));
    if (tableRule && alias.isEmpty()) {
        const qsizetype blank = name.indexOf(u' ');
        if (blank >= 0) {
            alias = TrimBlanks(name.mid(blank + 1));
            name = TrimBlanks(name.left(blank));
        }
    }
    if (name.isEmpty() && alias.isEmpty())
        return;
    if (name.isEmpty())
        list.Add(alias, QString());
    else
        list.Add(name, alias);
}

// Stores the pending item of the current clause. The INSERT column and VALUES lists
// keep their items only at a separator (a comma or their closing parenthesis).
void Splitter::endItem(qsizetype end, SplitAtEnd rule, bool atSeparator)
{
    switch (m_clause) {
    case Clause::Select:
        if (!m_tablesOnly)
            storePair(m_selectItems, rule, end, false);
        break;
    case Clause::Table:
        storePair(m_tables, rule, end, true);
        break;
    case Clause::OrderBy:
        if (!m_tablesOnly)
            storePair(m_orderBy, rule, end, false);
        break;
    case Clause::Set: {
        if (m_tablesOnly)
            break;
        const bool assigned = m_assign >= m_itemStart && m_assign < end;
        const QString name = trimmed(slice(m_itemStart, assigned ? m_assign : end));
        const QString value = assigned ? trimmed(slice(m_assign + 1, end)) : QString();
        if (!name.isEmpty() || !value.isEmpty())
            m_selectItems.Add(name, value);
        break;
    }
    case Clause::InsertColumns:
        if (atSeparator) {
            const QString column = trimmed(slice(m_itemStart, end));
            if (!column.isEmpty()) {
                const int index = m_tablesOnly ? m_columnCount : m_selectItems.Add(column, QString());
                if (m_firstColumn < 0)
                    m_firstColumn = index;
                ++m_columnCount;
            }
        }
        break;
    case Clause::Values:
        if (atSeparator) {
            const QString value = trimmed(slice(m_itemStart, end));
            if (!value.isEmpty())
                m_values.append(value);
        }
        break;
    case Clause::Where:
    case Clause::Having:
        addToken(m_split, end);
        break;
    case Clause::GroupBy: {
        if (m_tablesOnly)
            break;
        const QString item = trimmed(slice(m_itemStart, end));
        if (!item.isEmpty())
            m_groupBy.append(item);
        break;
    }
    }
}

// Whitespace, then the word behind it: a keyword acts, any other word starts the alias
// side of the item. Returns where the scan goes on.
qsizetype Splitter::onWhitespace(qsizetype pos)
{
    if (inTokenClause()) {
        addToken(m_split, pos);
        m_split = pos;
    }
    qsizetype p = pos;
    while (p < n && isBlank(s[p]))
        ++p;
    qsizetype e = p;
    // A dollar-quoted body is read as a literal, never as a word.
    if (!(p < n && s[p] == u'$' && SkipNonCode(s, p).end != p))
        while (e < n && isWordChar(s[e]))
            ++e;
    const QStringView word = s.mid(p, e - p);
    Word keyword = keywordOf(word);
    if (word.isEmpty() && p < n && s[p] == u'(' && m_kind == sqltInsert && m_clause == Clause::Table)
        keyword = Word::ColumnList;
    if (keyword != Word::None) {
        const qsizetype next = onKeyword(keyword, p, e);
        if (next >= 0)
            return next;
    }
    if (word.isEmpty() && p + 1 < n && s[p] == u';' && (s[p - 1] == u'\n' || s[p - 1] == u' ')
        && (s[p + 1] == u'\r' || s[p + 1] == u' ')) {
        if (m_strict) {
            finish(p);
            m_stopped = true;
            return n;
        }
        return p + 1;
    }
    m_split = p;
    return e;
}

// Acts on a keyword at start..end; returns where the scan goes on, or -1 when the word
// is an ordinary word in this place.
qsizetype Splitter::onKeyword(Word word, qsizetype start, qsizetype end)
{
    const bool inTables = m_clause == Clause::Table;
    switch (word) {
    case Word::None:
        return -1;
    case Word::From:
        if (m_clause == Clause::Select)
            endItem(start, SplitAtEnd::Move, false);
        m_clause = Clause::Table;
        break;
    case Word::Left:
    case Word::Right:
        if (!inTables)
            return -1;
        endItem(start, SplitAtEnd::Stay, false);
        m_outer = true;
        break;
    case Word::Inner:
        if (!inTables)
            return -1;
        if (!m_outer)
            endItem(start, SplitAtEnd::Stay, false);
        m_inner = true;
        break;
    case Word::Outer:
        if (!inTables)
            return -1;
        if (!m_outer)
            endItem(start, SplitAtEnd::Stay, false);
        m_outerWord = true;
        break;
    case Word::Join:
        if (!inTables)
            return -1;
        if (!m_outer && !m_inner && !m_outerWord)
            endItem(start, SplitAtEnd::Stay, false);
        m_join = true;
        break;
    case Word::On:
        if (!inTables || !m_join)
            return -1;
        endItem(start, SplitAtEnd::Stay, false);
        m_outer = m_inner = m_outerWord = m_join = false;
        m_clause = Clause::Where;
        break;
    case Word::Where:
    case Word::Group:
    case Word::Order:
    case Word::Having: {
        const bool afterSelectList = m_clause == Clause::Select;
        const bool afterOrderBy = m_clause == Clause::OrderBy;
        endItem(start, SplitAtEnd::Move, false);
        if (afterSelectList || (word == Word::Having && afterOrderBy))
            Fail();
        m_clause = word == Word::Where ? Clause::Where
            : word == Word::Group      ? Clause::GroupBy
            : word == Word::Order      ? Clause::OrderBy
                                       : Clause::Having;
        break;
    }
    case Word::Set:
        if (m_kind != sqltUpdate)
            return -1;
        if (inTables)
            endItem(start, SplitAtEnd::Move, false);
        m_clause = Clause::Set;
        break;
    case Word::ColumnList:
        endItem(start, SplitAtEnd::Move, false);
        m_clause = Clause::InsertColumns;
        startItem(start + 1);
        return start; // the parenthesis itself is read next
    case Word::Values:
        if (m_kind != sqltInsert)
            return -1;
        if (inTables)
            endItem(start, SplitAtEnd::Stay, false);
        m_clause = Clause::Values;
        break;
    case Word::As:
        // Only the first AS names the view; a later one belongs to its query.
        if (m_kind != sqltCreateView || !inTables || !m_viewName.isEmpty())
            return -1;
        m_viewName = trimmed(slice(m_viewNameStart, start));
        break;
    case Word::Into:
    case Word::By:
        break;
    case Word::Union:
    case Word::For:
        Fail();
    case Word::Select:
    case Word::Insert:
    case Word::Update:
    case Word::Delete:
        if (word == Word::Select && m_kind == sqltCreateView && !m_viewName.isEmpty()) {
            m_clause = Clause::Select;
            break;
        }
        if (m_strict)
            return end; // an ordinary token of the clause; the split point stays
        finish(start);
        m_nestedAt = start;
        m_stopped = true;
        return n;
    }
    startItem(end + 1);
    return end;
}

// A literal, quoted name or dollar-quoted body, read whole. Returns its end.
qsizetype Splitter::onQuote(qsizetype pos)
{
    const TSQLSkip skip = SkipNonCode(s, pos);
    if (skip.end == pos)
        return pos + 1; // a "$" that opens no body
    if (m_depth == 0) {
        // A quoted name is one part of a qualified name ("s".t, s."t"): the dot does not
        // end it, and a dot inside its quotes is no qualifier.
        const bool quotedName = s[pos] == u'"';
        const bool afterDot = quotedName && pos > 0 && s[pos - 1] == u'.';
        const bool beforeDot = quotedName && skip.closed && skip.end < s.size() && s[skip.end] == u'.';
        qsizetype tokenStart = pos;
        if (inTokenClause()) {
            if (m_split < pos && (afterDot || isLiteralPrefix(slice(m_split, pos), s[pos])))
                tokenStart = m_split;
            else
                addToken(m_split, pos);
        }
        if (beforeDot) {
            if (inTokenClause())
                m_split = tokenStart;
        } else if (skip.closed) {
            if (inTokenClause())
                addToken(tokenStart, skip.end);
            m_split = skip.end;
        } else {
            m_split = tokenStart;
        }
    }
    if (!skip.closed)
        m_quoteOpen = true;
    return skip.end;
}

void Splitter::onOpenParen(qsizetype pos)
{
    if (m_depth == 0) {
        if (m_kind == sqltInsert && m_clause == Clause::Table) {
            endItem(pos, SplitAtEnd::Move, false);
            m_clause = Clause::InsertColumns;
            startItem(pos + 1);
        } else if (m_clause == Clause::Values) {
            m_values.clear(); // each row of a VALUES list starts afresh
            startItem(pos + 1);
        } else if (inTokenClause()) {
            addToken(m_split, pos);
        }
        m_split = pos;
    }
    ++m_depth;
}

void Splitter::onCloseParen(qsizetype pos)
{
    if (--m_depth < 0)
        Fail();
    if (m_depth > 0)
        return;
    if (inTokenClause()) {
        addToken(m_split, pos + 1);
    } else if (m_clause == Clause::InsertColumns) {
        endItem(pos, SplitAtEnd::Move, true);
        m_clause = Clause::Values;
        startItem(pos + 1);
    } else if (m_clause == Clause::Values) {
        endItem(pos, SplitAtEnd::Move, true);
        startItem(pos + 1);
    }
    m_split = pos + 1;
}

void Splitter::finish(qsizetype end)
{
    if (!trimmedView(slice(m_itemStart, end)).isEmpty())
        endItem(end, SplitAtEnd::Move, false);
    if (m_quoteOpen || (m_strict && m_depth > 0))
        Fail();
    if (m_kind != sqltInsert)
        return;
    if (m_columnCount > 0) {
        if (m_values.size() != m_columnCount)
            Fail();
        if (m_tablesOnly)
            return;
        for (int i = 0; i < m_columnCount; ++i)
            m_selectItems.SetAlias(m_firstColumn + i, m_values.at(i));
    } else if (!m_tablesOnly) {
        for (const QString &value : std::as_const(m_values))
            m_selectItems.Add(QString(), value);
    }
}

TktSQLType Splitter::Run()
{
    m_viewName.clear();
    qsizetype start = -1;
    for (qsizetype at = 0; at < n && start < 0; ++at) {
        for (const StatementRow &row : kStatementWords) {
            if (!equalsAsciiUpper(slice(at, at + row.text.size()), row.text))
                continue;
            m_kind = row.kind;
            m_clause = row.kind == sqltSelect ? Clause::Select : Clause::Table;
            m_viewNameStart = at + row.text.size();
            start = m_kind == sqltCreateView ? at + row.text.size() + 1 : at + row.text.size();
            break;
        }
    }
    if (start < 0)
        return sqltNone;
    startItem(start);
    qsizetype pos = start;
    while (pos < n && !m_stopped) {
        const QChar c = s[pos];
        const bool active = m_depth == 0 || !m_strict;
        if (isBlank(c)) {
            pos = active ? onWhitespace(pos) : pos + 1;
        } else if (isOperatorChar(c)) {
            if (!active) {
                ++pos;
            } else if (m_clause == Clause::Where) {
                addToken(m_split, pos);
                qsizetype e = pos;
                while (e < n && isOperatorChar(s[e]))
                    ++e;
                addToken(pos, e);
                m_split = pos = e;
            } else {
                if (c == u'=' && m_assign < m_itemStart)
                    m_assign = pos;
                ++pos;
            }
        } else if (c == u'\'' || c == u'$'
                   || (c == u'"' && !(m_kind == sqltCreateView && m_viewName.isEmpty()))) {
            pos = onQuote(pos);
        } else if (c == u'(') {
            onOpenParen(pos++);
        } else if (c == u')') {
            onCloseParen(pos++);
        } else if (c == u',' && (active || (m_depth == 1 && (m_clause == Clause::InsertColumns
                                                            || m_clause == Clause::Values)))) {
            if (inTokenClause())
                Fail();
            endItem(pos, SplitAtEnd::Move, true);
            startItem(++pos);
        } else {
            ++pos;
        }
    }
    if (!m_stopped)
        finish(n);
    return m_kind;
}

} // namespace

namespace {

TktSQLType parse(const QString &text, TktParseList &selectItems, TktParseList &tables,
                 TktParseList &orderBy, QStringList &where, QStringList &groupBy,
                 QStringList &having, const QString &errorMessage, QString &viewName,
                 bool tablesOnly)
{
    QStringView rest(text);
    Splitter outer(rest, selectItems, tables, orderBy, where, groupBy, having, errorMessage,
                   viewName, tablesOnly);
    const TktSQLType kind = outer.Run();
    // A lenient parse reads each nested statement again from its word, with the same
    // lists; only the outer kind counts. A loop rather than recursion: the text may
    // hold any number of statement words.
    qsizetype nested = outer.NestedAt();
    while (nested >= 0) {
        viewName.clear();
        rest = rest.mid(nested);
        Splitter inner(rest, selectItems, tables, orderBy, where, groupBy, having,
                       errorMessage, viewName, tablesOnly);
        inner.Run();
        nested = inner.NestedAt();
    }
    return kind;
}

} // namespace

TktSQLType ParseSQL(const QString &text, TktParseList &selectItems, TktParseList &tables,
                    TktParseList &orderBy, QStringList &where, QStringList &groupBy,
                    QStringList &having, const QString &errorMessage, QString &viewName)
{
    return parse(text, selectItems, tables, orderBy, where, groupBy, having, errorMessage,
                 viewName, false);
}

TktSQLType ParseSQLTables(const QString &text, TktParseList &tables, const QString &errorMessage)
{
    TktParseList selectItems, orderBy;
    QStringList where, groupBy, having;
    QString viewName;
    return parse(text, selectItems, tables, orderBy, where, groupBy, having, errorMessage,
                 viewName, true);
}

// --- TrimStatementText -----------------------------------------------------------------

namespace {

// A REM or REMARK line of a script, or an empty one.
bool isRemarkOrEmpty(const QString &line)
{
    const QString text = TrimBlanks(line);
    if (text.isEmpty())
        return true;
    for (const QLatin1StringView word : {QLatin1StringView("REMARK"), QLatin1StringView("REM")}) {
        if (text.size() < word.size() || !equalsAsciiUpper(QStringView(text).left(word.size()), word))
            continue;
        if (text.size() == word.size() || isBlank(text[word.size()]))
            return true;
    }
    return false;
}

} // namespace

void TrimStatementText(QStringList &lines, bool cutAtTerminator)
{
    while (!lines.isEmpty() && isRemarkOrEmpty(lines.first()))
        lines.removeFirst();
    while (!lines.isEmpty() && isRemarkOrEmpty(lines.last()))
        lines.removeLast();
    if (lines.isEmpty())
        return;

    // The lines are read as one text, so that a literal, body or comment runs on across
    // line ends; each keeps its own span, so the number of lines stays.
    QStringList trimmedLines;
    trimmedLines.reserve(lines.size());
    qsizetype length = 0;
    for (const QString &line : std::as_const(lines)) {
        trimmedLines.append(TrimBlanks(line));
        length += trimmedLines.last().size() + 1;
    }
    QString text;
    text.reserve(length);
    QList<qsizetype> lineStart;
    lineStart.reserve(lines.size() + 1);
    for (const QString &line : std::as_const(trimmedLines)) {
        if (!lineStart.isEmpty())
            text += u'\n';
        lineStart.append(text.size());
        text += line;
    }
    lineStart.append(text.size() + 1);

    // The comments' spans, in text order.
    QList<std::pair<qsizetype, qsizetype>> comments;
    std::optional<qsizetype> cutAt;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u';' && cutAtTerminator) {
            cutAt = i;
            break;
        }
        const qsizetype end = SkipNonCode(text, i).end;
        if (end == i) {
            ++i;
            continue;
        }
        if (text[i] == u'-' || text[i] == u'/')
            comments.append({i, end});
        i = end;
    }

    // A whole line without a comment stays the trimmed line it was, without a copy; the
    // others are put together from the runs between their comments.
    QStringList out;
    out.reserve(lines.size());
    const qsizetype textEnd = cutAt.value_or(text.size());
    qsizetype c = 0;
    for (qsizetype l = 0; l + 1 < lineStart.size() && lineStart[l] <= textEnd; ++l) {
        const qsizetype from = lineStart[l];
        const qsizetype lineEnd = lineStart[l + 1] - 1;
        const qsizetype to = qMin(lineEnd, textEnd);
        while (c < comments.size() && comments[c].second <= from)
            ++c;
        if (to == from) {
            out.append(QString());
            continue;
        }
        if (to == lineEnd && (c == comments.size() || comments[c].first >= to)) {
            out.append(trimmedLines[l]);
            continue;
        }
        QString line;
        qsizetype k = from;
        for (qsizetype j = c; j < comments.size() && comments[j].first < to; ++j) {
            if (comments[j].first > k)
                line += QStringView(text).mid(k, comments[j].first - k);
            k = qMax(k, comments[j].second);
        }
        if (to > k)
            line += QStringView(text).mid(k, to - k);
        out.append(line);
    }
    lines = out;
}
