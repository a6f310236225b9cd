// The statements that read one row-level security policy and the CREATE POLICY text
// written from it, as plain functions over plain values, so tests check them without a
// window.
#pragma once

#include <QString>
#include <QStringList>

// Columns of PolicyDefinitionSQL, named once for the statement and its reader.
enum TPolicyDefCol {
    pdcName,         // polname
    pdcCommand,      // polcmd: '*', 'r', 'a', 'w' or 'd'
    pdcRoles,        // the role oids, joined with ","; 0 stands for PUBLIC
    pdcQual,         // the USING expression, NULL without one
    pdcWithCheck,    // the WITH CHECK expression, NULL without one
    pdcPermissive,   // polpermissive (true before 10, where every policy is permissive)
    pdcComment,      // its comment, NULL without one
    pdcCount
};

// The policy :POLNM on table :TBLNM of schema :OWNER.
QString PolicyDefinitionSQL(int DBVer);
// Every role with Checkd (whether its oid is in RoleOids, the definition's column) and
// OBJTYPE ('USER' for a role that can log in, else 'ROLE'), by name. Anything in RoleOids
// that is no oid is left out of the statement.
QString PolicyRolesSQL(const QString &RoleOids);
// Whether the definition's role list holds PUBLIC (oid 0).
bool PolicyForPublic(const QString &RoleOids);

// The command word of polcmd ("ALL", "SELECT", "INSERT", "UPDATE", "DELETE"); ALL for an
// unknown code.
QString PolicyCommandWord(const QString &PolCmd);
// Which clauses a command takes: SELECT and DELETE only USING, INSERT only WITH CHECK.
bool PolicyTakesUsing(const QString &Command);
bool PolicyTakesWithCheck(const QString &Command);

// What a CREATE POLICY is made of; names as the catalog holds them.
struct TPolicyCreate {
    QString Schema;
    QString Table;
    QString Name;
    bool Restrictive = false;
    QString Command;          // the command word
    bool Public = false;      // TO PUBLIC
    QStringList Roles;        // login roles first, then the others
    QStringList Using;        // the expression's lines; none: no USING clause
    QStringList WithCheck;    // the expression's lines; none: no WITH CHECK clause
    QString Comment;          // null: none
};
// "CREATE POLICY name ON schema.table", "AS RESTRICTIVE" for a restrictive policy,
// "FOR command", "TO roles", "USING (" lines ")", "WITH CHECK (" lines ")", ";", then what
// the policy carries (its comment) as the carried table writes it.
QStringList PolicyCreateLines(const TPolicyCreate &Create);
