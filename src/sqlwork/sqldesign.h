// The designer's statement texts as plain functions over plain values: a design written
// as one SQL statement, joins written as JOIN clauses read back as joins, the texts the
// designer cannot represent, and an alias renamed inside expressions.
#pragma once

#include "core/ktparse.h"
#include "sqlwork/ktsqlbld.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TDesignTable {
    QString Schema;   // the written schema prefix ("" or quoted schema + ".")
    QString Name;     // unquoted table name, or a parenthesised sub-query
    QString Alias;    // the alias field, or the quoted table name when it is empty
    QString RefName;  // the qualifier of column references
};

struct TDesignJoin {
    int From = 0;     // index into Tables
    int To = 0;
    QString FromColumn;
    QString ToColumn;
    TktSQLBuildConnectType ConnectType = ctEQ;
    TktSQLBuildJoinType JoinType = jtInner;
};

struct TDesign {
    TktSQLType Type = sqltSelect;
    QString ViewName;
    QList<TDesignTable> Tables;
    QList<TDesignJoin> Joins;
    // Grid rows 1 to the last, each dgColCount cells.
    QList<QStringList> Rows;
    // Outer joins as "(+)" marks in WHERE (Advanced Server) instead of JOIN clauses.
    bool OuterJoinMarks = false;
};

// The statement of a design before formatting. The ORDER BY numbering renumbers the
// rows' sort priorities and fills an empty sort of a sorted row, in Design.Rows.
QString DesignStatement(TDesign &Design);

// A text with its top-level JOIN clauses turned into a table list and WHERE conditions,
// outer joins marked with "(+)" on the optional side, so the design reader sees joins
// in one form. Text without JOIN comes back unchanged. Joins the designer cannot hold
// (FULL, NATURAL, USING, an outer ON that is not a comparison of two columns) raise
// ESQLParseError with Message.
QString JoinsToMarks(const QString &Text, const QString &Message);

// Raises ESQLParseError with Message for a statement the designer cannot represent:
// set operations, WITH queries and window functions.
void CheckDesignable(const QString &Text, const QString &Message);

// Whether Written, the statement a design read from Text writes back, says what Text
// says as far as the designer's rewriting goes: the same select list, tables (the
// schema DefaultSchema may be left out), conditions (in any order, joins in either
// form), groups, sort keys (by alias or expression) and every other clause, tokens
// compared without regard to layout, comments, letter case of words, quotes a name does
// not need and "AS". Anything it cannot match counts as a difference.
bool DesignKeepsStatement(const QString &Text, const QString &Written, const QString &DefaultSchema);

// Every reference OldAlias.x in Text becomes NewAlias.x: only a whole qualifier is
// replaced (never the tail of a longer name), letters compared without regard to case,
// and nothing inside literals, quoted names or comments.
QString RenameQualifier(const QString &Text, const QString &OldAlias, const QString &NewAlias);

// Whether a condition holds an OR outside parentheses (it must be parenthesised before
// it is joined to others by AND).
bool HasTopLevelOr(const QString &Text);
