// The index adviser's reading of names, plans and WHERE conditions, apart from its window.
#pragma once

#include "platform/db/dbparam.h"
#include "platform/db/dbtypes.h"

#include <QList>
#include <QString>
#include <QStringList>

// S without its enclosing double quotes (doubled quotes inside undone) when it starts
// with one; otherwise S.
QString ExtractDQuote(const QString &S);
// One final ";" dropped; a quoted name unquoted, any other name in lower case.
QString EraseStr(const QString &S);
// The position of Word as a blank-delimited word in Text (comment marks, tabs and line
// breaks read as blanks, "*" as its own word, letters compared in upper case); 0 when
// absent.
int FindKeyword(const QString &Word, const QString &Text);
// The index names of "Index Scan using … on" and "Bitmap Index Scan on … (cost" lines.
QStringList UsedIndexNames(const QStringList &PlanLines);

// One token of a WHERE clause, split at its dots outside quotes and normalised.
struct TktNewIndexList {
    QString TableName;
    int IndexNo = 0;
    QString ColumnName;
    bool Find = false;
};
// The tokens in order, numbered by the OR group they stand in; Groups receives the
// number of ORs.
QList<TktNewIndexList> ConditionColumnsOf(const QStringList &WhereTokens, int &Groups);
// The column lists proposed for the columns of one group: one starting at each column,
// in cyclic order, of at most Limit columns.
QList<QStringList> CandidateColumns(const QStringList &Columns, int Limit);

// Column names as the server holds them, each quoted as it is, joined by ",".
QString QuoteColumnList(const QStringList &Columns);

// The run times of the plans before and after a trial index, and their difference R:
// "-" and the saving, "+" and the loss, or " ±0". The number texts keep their trailing
// blank and the units their leading one. Throws EktError when a plan has no time line.
struct TTestTimes {
    QString N1, U1, N2, U2, R;
};
TTestTimes CompareRunTimes(const QStringList &Before, const QStringList &After, int DBVer);

// The binding of a bind variable's type name (a final "[]" ignored): true for the names
// the adviser knows, with FieldType set; text for any other.
bool TypeNameToFieldType(const QString &TypeName, TFieldType &FieldType);
// Binds Value to Param as FieldType; throws EktError when Value does not convert.
void BindParamValue(TDBParam &Param, TFieldType FieldType, const QString &Value);
