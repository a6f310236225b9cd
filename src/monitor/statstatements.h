// What the statement statistics and table access windows share: the statements over
// public.pg_stat_statements, the presence check, the user list, the reset, the plan of a
// statement in a new SQL window, and the access matrix derived from statement texts.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class TfrmObject;

// Finds the view pg_stat_statements in the schema public.
QString StatStatementsCheckSQL();
// The login roles by name.
QString StatUserListSQL();
// The statistics rows of :datname filtered by :kensaku and :rolname; the time column is
// total_exec_time from server version 13, total_time before.
QString StatementListSQL(int DBVer);
// The time column's name for DBVer.
QString StatementTimeColumn(int DBVer);
// The statement texts of :datname whose role is like :rolname.
QString StatementTextsSQL();
// The total time as the list shows it: six decimals with the program's decimal separator.
QString StatementTimeText(double Seconds);

// Warns and ends with the silent abort when Conn's database has no public.pg_stat_statements.
void CheckStatStatements(TfrmObject *Conn);
// "(全て)", then every login role; UserName selected when it is listed, else item 0.
void LoadStatUserList(QComboBox *Combo, TfrmObject *Conn, const QString &UserName);
// Errors of the reset that still mean the statistics were cleared.
bool IsTolerableResetError(const QString &Message);
// Asks, clears the statistics and says so; true when the list is to be read again.
bool ResetStatStatements(TfrmObject *Conn);
// A new SQL window on Conn that shows the plan of Statement; the values of its $n places
// are asked for in the window's parameter grid first.
void ShowStatementPlan(TfrmObject *Conn, const QString &Statement);

// Whether Statement names the table TableName: the name, compared with ASCII letters in
// upper case, stands between blanks, after a line break and before a blank, after a blank
// and before a line break, in double quotes, after a dot and before a blank or a line
// break, or after the text's first blank-led occurrence of it that closes the text.
bool TableNameInQuery(const QString &TableName, const QString &Statement);

struct TAccessRow {
    QString Table;
    bool C = false, R = false, U = false, D = false;
    QString Statement;
};
// For each table (outer) and each statement naming it (inner, in order), the row with
// its marks; a statement without any of INSERT, SELECT, UPDATE, DELETE gives no row.
// Every statement is upper-cased once, whatever the number of tables.
QList<TAccessRow> BuildAccessMatrix(const QStringList &Tables, const QStringList &Statements);
