// What the connection window turns into SQL or reads out of the server's answers, as
// plain functions: the version() text as a number, scripts cut into statements, and
// the statements of the catalog pickers. Tests check them without a window or server.
#pragma once

#include <QString>
#include <QStringList>

// The server version of a version() text as major * 10000 + minor * 100 + patch:
// "PostgreSQL 9.6.24 on x86_64-pc-linux-gnu, ..." gives 90624; "15beta2" and "16rc1"
// count as release 0 of their major version; a text whose number cannot be read
// ("16devel", nothing after the number) gives 999999. *LinuxVer tells whether the
// text names "linux".
int ParseServerVersion(const QString &VersionText, bool *LinuxVer = nullptr);
constexpr int UnknownServerVersion = 999999;

// How a script's statement separator line is recognised: ";" once blanks and control
// characters are trimmed from both ends (the SQL window, ExecuteSQL), or only a line that
// is exactly ";" (the editors' script execution window, whose scripts are generated).
enum class TSeparatorRule { Trimmed, Exact };

// A line that ends a statement of a script.
bool IsStatementSeparator(const QString &Line, TSeparatorRule Rule = TSeparatorRule::Trimmed);

// The lines of the next statement of a script from line Pos on: every line up to the
// next separator line, which is part of no statement; Pos then stands after it (or at
// the end of the script, which also ends a statement).
QStringList TakeStatementLines(const QStringList &Lines, qsizetype &Pos, TSeparatorRule Rule);

// The statements of a script: lines up to a line that is ";" once blanks and control
// characters are trimmed from both ends (the ";" line itself is never part of one).
// Each statement is its lines, every line followed by CR LF; blank statements are left
// out, and a last statement without its ";" line counts too.
QStringList SplitSQLScript(const QStringList &Lines);

// The schema list: with ObjList the object tree's form (temporary schemas folded into
// "pg_temp" and "pg_toast_temp", pg_toast kept), else the editors' pick-list form.
// Advanced Server hides its package namespaces.
QString SchemaInfoSQL(bool ObjList, bool PostgresPlus, int DBVer);

// The names of one kind of object in the schema bound to :SCHEMA, for a kind word
// ("TABLE", "PACKAGE BODY", ...); empty for a word the picker does not serve.
QString ObjectNamesSQL(const QString &ObjectType, bool PostgresPlus, int DBVer);

// The data types offered for columns and arguments: built-in types, the serial and
// interval variants, then user types with their schema; one column of display names.
QString DataTypeSQL();
// What the picker makes of one row of DataTypeSQL(): pseudo-types and the like are
// left out (an empty text), time types get their usual precision "(6)".
QString DataTypeDisplayName(const QString &Name);

// The queries of the other pickers.
extern const QString UserListSQL;
extern const QString RoleListSQL;
extern const QString TablespaceListSQL;
extern const QString DBLinkListSQL;
