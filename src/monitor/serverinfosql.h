// Statements and texts of the server-information window: the databases and their
// properties by server version, the run-time parameters with their search and category
// patterns, the version lines, and the parameter changes for the session and the server.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The databases that are not templates, in the server's order.
QString DatabaseListSQL();
// The properties of the database bound to :datname; datlastsysoid only where the
// server still has it (before 15).
QString DatabaseInfoSQL(int DBVer);

// One line of the database property list: its caption and the column it shows.
struct TDatabaseInfoItem {
    const char *Caption;
    const char *Column;
};
// The property lines for a server version (the last system OID only before 15).
QList<TDatabaseInfoItem> DatabaseInfoItems(int DBVer);

QString CategoryListSQL();
// "(全て)", then each category's text before its first "/", trimmed, each once in the
// order of its first appearance.
QStringList CategoryItems(const QStringList &Categories);
// The text of the category box that lists every category.
QString AllCategories();

// The parameters matching :kensaku in any shown column and :category, by name; the last
// column (pending_restart) tells whether a changed value waits for the server's restart.
QString ParameterListSQL(int DBVer);
// When the session last read the configuration files, as text.
QString ConfigLoadTimeSQL();
// The names of the parameters whose changed value waits for the server's restart, by
// name: every such one, or (Name given) that one alone; null on servers that cannot say.
QString PendingRestartSQL(int DBVer, const QString &Name);
// "%" + text + "%" (so "%%" for an empty text).
QString ParameterSearchPattern(const QString &Search);
// As ParameterSearchPattern, but "(全て)" matches every category.
QString ParameterCategoryPattern(const QString &Category);

QString VersionInfoSQL();
// The ten lines of the version page from the row's values by column name.
struct TVersionLine {
    const char *Label;
    const char *Column;   // null: an empty line
};
const QList<TVersionLine> &VersionLines();

QString AutoConfSQL();
// Whether the user may change a parameter of this context for the own session.
bool SessionSettable(const QString &Context);
QString SetConfigSQL(const QString &Name, const QString &Value);
QString AlterSystemSetSQL(const QString &Name, const QString &Value);
QString AlterSystemDefaultSQL(const QString &Name);
QString AlterSystemResetAllSQL();
QString ReloadConfSQL();
QString IsSuperUserSQL();
// ALTER SYSTEM exists from 9.4 on.
bool HasAlterSystem(int DBVer);
