// The texts of the DDL preview and the script execution window as plain functions: the
// preview's caption and proposed file name, and the log lines of a script's run.
#pragma once

#include "connection/catalogtext.h"

#include <QString>
#include <QStringList>

// "schema.name のコンパイル", or "name のコンパイル" without a schema.
QString DDLPreviewCaption(const QString &Schema, const QString &ObjName);
// The file the preview's save proposes: "schema.name.sql" or "name.sql", without the
// characters a file name cannot hold (a "/" in a name must not pick another folder).
QString DDLScriptFileName(const QString &Schema, const QString &ObjName);
// The save dialog's filter, in the form QtFileFilter reads.
extern const QString DDLScriptFileFilter;

// The next statement of a generated script from line Pos on: its lines up to a line that
// is exactly ";" (a line " ;" or ";;" belongs to the statement), joined by line breaks;
// Pos then stands after the ";" line. A statement of nothing but blanks (two ";" lines in
// a row) comes back empty.
QString TakeScriptStatement(const QStringList &Script, qsizetype &Pos);

// A source page's text as a script of the runner's form, one statement before each line ";":
// a statement that ends in ";" inside a line (as text written for psql does) is cut there,
// where the server's own client would cut it (StatementTerminators), so that each is sent
// alone.
QStringList SourcePageScript(const QString &Text);
// Whether the code of Script (its literals, quoted names and comments passed over) holds
// the key words Words one after the other, in any case.
bool ScriptSays(const QStringList &Script, const QList<QStringView> &Words);

// The log lines of a run.
QStringList StatementLogLines(const QString &Statement);
QStringList SuccessLogLines();
QStringList ErrorLogLines(const QString &Message);
// "スクリプト実行が完了しました。" and the number of failed statements.
QStringList CompletionLogLines(int ErrorCount);
// Written when a statement failed inside a transaction, which then takes no statement more.
QStringList TransactionAbortedLogLines();
// Written when the caller has rolled back the unit the script belonged to: the whole
// transaction, or (UsersWorkKept) only the unit's savepoint inside the user's open
// transaction, whose earlier work is still there, not committed.
QStringList RolledBackLogLines(bool UsersWorkKept);
