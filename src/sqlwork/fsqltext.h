// What the SQL window reads out of its text before anything goes to the server: the
// statements of a run and the lines they span, remark lines, the final ";" rule, the
// parameter grid's type names, and the words the error locator searches for. Plain
// functions, so tests check them without a window or a server.
#pragma once

#include "core/ktparse.h"
#include "platform/db/dbsqltext.h"
#include "platform/db/dbtypes.h"

#include <QList>
#include <QString>
#include <QStringList>

// The lines of a text cut at every CR LF; the piece after the last CR LF, even an
// empty one, is the last line.
QStringList RunLinesOfText(const QString &Text);

// One statement of a run: its lines and the indexes, in the run's lines, of its first
// line and of the line that ends it (its ";" line, or the run's last line).
struct TRunStatement {
    QStringList Lines;
    int StartLine = 0;
    int EndLine = 0;
};

// Every statement of a run in order, cut at the separator lines (IsStatementSeparator).
// The text after the last separator is the last statement, even when it is empty; the
// run skips statements that hold nothing but remark lines.
QList<TRunStatement> SplitRunStatements(const QStringList &RunLines);

// A line that holds no SQL for a run: blank, or "REM" / "REMARK" alone or followed by
// a blank, tab, CR or LF (compared in upper case after trimming).
bool IsRemarkLine(const QString &Line);

// Removes the remark lines at both ends of a statement (those between its first and
// last SQL line stay); the lines left are not touched.
void TrimRemarkLines(QStringList &Lines);

// TrimRemarkLines, and a statement whose first or last SQL line starts with "select"
// gets its tabs turned into blanks. Returns whether it was such a statement.
bool StripRemarkLines(QStringList &Lines);

// The lines joined as the statement's text (CR LF between lines).
QString StatementText(const QStringList &Lines);

// Whether a statement's text loses its final ";" before it is sent: for the data and
// definition kinds it does, unless it creates a procedure, function, package, trigger
// or type (whose body may end in ";", tested as written, upper case); a SELECT always
// does; other kinds keep it.
QString TextWithoutFinalSemicolon(const QString &Text, TDBCommandKind Kind);

// Whether a statement's text holds more than one statement: a ";" outside literals,
// comments, bodies and parentheses with code after it, as text pasted from a script that
// ends its statements at line ends has. The server refuses such text as one statement.
// The SQL-standard body of CREATE FUNCTION / PROCEDURE (BEGIN ATOMIC ... END) holds
// statements of its own and is one statement.
bool HoldsSeveralStatements(const QString &Text);
// What the window says of such text instead of sending it.
QString SeveralStatementsText();

// Parameter creation is off for a statement whose first six characters spell CREATE,
// so that ":" inside a routine body is left alone.
bool CreatesParams(const QString &Text);

// The type names of the parameter grid and the field kind each is bound as.
struct TBindTypeName {
    const char *Name;
    TFieldType Kind;
};
const QList<TBindTypeName> &BindTypeNames();

// The kind a type name of the parameter grid binds as, after a "[]" suffix is cut
// (an array binds as its element type); ftString for a name the table does not know,
// *Known telling whether it did.
TFieldType FieldTypeOfTypeName(const QString &TypeName, bool *Known = nullptr);

// The first occurrence of Word as a whole word in Text (both compared in upper case),
// or -1. A whole word has a delimiter or the text's edge on both sides.
int FindWholeWord(const QString &Text, const QString &Word);

// A name as typed: a final ";" cut, a quoted name unquoted (Quoted tells which), any
// other as it is.
QString TypedName(const QString &Name, bool &Quoted);
// A table name of the catalog check: a typed name, upper-cased unless it was quoted.
QString NormaliseTableName(const QString &Name);

// The tables (names and aliases) of a statement by the parser's lenient reading, after
// remarks and comments are dropped (and, with CutAtTerminator, all from the first ";"
// of code); false when the parse stopped early, Tables then holding what it read before.
bool ParseStatementTables(QStringList Lines, bool CutAtTerminator, TktParseList &Tables);

// The column name of an "ORA-00904" error text: between its first ":" and the next,
// without double quotes, trimmed.
QString ErrorColumnName(const QString &ErrorText);

// The elapsed-time text of the status bar: "処理時間(HH:MM:SS.Ms)：" and the time as
// hh:mm:ss.zzz.
QString ElapsedTimeText(qint64 Milliseconds);

// The text of the box after a statement that returns no rows.
QString RowsAffectedText(qint64 Rows);
