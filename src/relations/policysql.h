// What the row-policy page of the table editor reads and writes, as plain functions over
// plain values: the catalog statements of a table's policies and their roles, the texts
// of the policy list, and the statement that switches row-level security.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// Columns of PolicyListSQL, named once for the statement and its reader.
enum TPolicyListCol { plcRowSecurity, plcName, plcCommand, plcRoleOids, plcQual, plcWithCheck, plcCount };
// One row per policy of the table (:SCHEMA, :TBLNAME), or one row without a policy name
// for a table that has none; every row carries relrowsecurity.
QString PolicyListSQL();

// The role oids of a policy as array_to_string writes them ("0,16384"); anything that is
// not an oid is left out.
QList<quint32> PolicyRoleOids(const QString &RoleOids);
// The names of the roles among Oids, by name; empty when there is none to ask for: a
// policy for PUBLIC holds the oid 0 alone (the server drops other roles named beside
// PUBLIC), and its roles column stays empty.
QString PolicyRoleNamesSQL(const QList<quint32> &Oids);

// The four command columns (SELECT, INSERT, UPDATE, DELETE): "*" where polcmd covers it.
std::array<QString, 4> PolicyCommandMarks(const QString &PolCmd);

// The detail panel's roles (kind word USER or ROLE, rolname) of the named roles, by name;
// empty without names.
QString PolicyRoleDetailSQL(const QStringList &RoleNames);
// The image of a role of the detail panel: 68 for a group role, 3 for the connection's own
// user, 2 for another user.
int PolicyRoleImage(const QString &ObjType, const QString &RoleName, const QString &UserName);

// "ALTER TABLE schema.table ENABLE|DISABLE ROW LEVEL SECURITY" and ";".
QStringList RowSecurityAlterLines(const QString &Schema, const QString &Table, bool Enable);
