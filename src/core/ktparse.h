// The statement splitter: the kind of one SQL statement and its select items, tables,
// view name and clause tokens, for the visual designer, code completion, the SQL
// window's error locator and the index adviser. No grammar: fixed keywords and
// separators cut the text between them.
#pragma once

#include "platform/errors.h"

#include <QList>
#include <QString>
#include <QStringList>

enum TktSQLType {
    sqltNone = 0, // no statement word found
    sqltSelect = 1,
    sqltInsert = 2,
    sqltUpdate = 3,
    sqltDelete = 4,
    sqltCreateView = 5,
};

struct TktParseItem {
    QString FObjectName;
    QString FAlias;
};
// Two texts move in memory as they are: the list grows without copying each one.
Q_DECLARE_TYPEINFO(TktParseItem, Q_RELOCATABLE_TYPE);

// The error of a parse; it carries the message the caller passed in (possibly empty).
class ESQLParseError : public EktError {
public:
    using EktError::EktError;
};

// Pairs of an object name and its alias, in order. Capacity is kept as the list's own
// figure so that its growth steps stay observable.
class TktParseList {
public:
    int Count() const { return int(m_items.size()); }
    int Capacity() const { return m_capacity; }
    // A capacity below Count drops the entries beyond it.
    void SetCapacity(int capacity);

    QString ObjectName(int index) const;
    void SetObjectName(int index, const QString &name);
    QString Alias(int index) const;
    void SetAlias(int index, const QString &alias);

    int Add(const QString &objectName, const QString &alias);
    // index in 0..Count.
    void Insert(int index, const QString &objectName, const QString &alias);
    void Delete(int index);
    void Clear();
    // The first entry whose name and alias equal the arguments (case-sensitive), or -1.
    int IndexOf(const QString &objectName, const QString &alias) const;

private:
    void CheckIndex(int index) const;

    QList<TktParseItem> m_items;
    int m_capacity = 0;
};

// Splits one statement. The lists belong to the caller; the parser only appends. A
// non-empty errorMessage asks for the strict parse; an empty one for the lenient parse,
// whose callers ignore the ESQLParseError and use what the lists hold by then. Every
// ESQLParseError of the call carries errorMessage.
TktSQLType ParseSQL(const QString &text, TktParseList &selectItems, TktParseList &tables,
                    TktParseList &orderBy, QStringList &where, QStringList &groupBy,
                    QStringList &having, const QString &errorMessage, QString &viewName);

// The table entries alone: Tables receives exactly what ParseSQL appends to it for the
// same text and message, and the same ESQLParseError ends it, without the cost of the
// other lists (code completion reads the aliases of a long script on every ".").
TktSQLType ParseSQLTables(const QString &text, TktParseList &tables, const QString &errorMessage);

// Prepares statement text for ParseSQL in place: drops REM / REMARK and empty lines at
// both ends, trims every line and removes comments (a line inside a block comment stays
// as an empty line). With cutAtTerminator the text ends before the first ";" of code.
// Literals, quoted names and dollar-quoted bodies are kept whole, even across lines.
void TrimStatementText(QStringList &lines, bool cutAtTerminator);
