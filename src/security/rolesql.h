// The catalog reads and statements of the group-role and login-role editors, without a
// window: attribute queries by server version and kind, the CREATE and ALTER scripts of
// the form, the schema privileges of one role, and what a role re-created from its
// source must get back (members, comment, settings, password).
#pragma once

class TDBQuery;

#include "security/aclsql.h"

#include <QList>
#include <QString>
#include <QStringList>

// The columns of the attribute query, by name.
enum TRoleAttrCol {
    racName,
    racInherit,
    racCreateRole,
    racCreateDB,
    racSuper,
    racCatupdate,
    racConnLimit,
    racValidDate,
    racValidTime,
    racReplication,   // from 9.1 on
};

// Advanced Server keeps package namespaces in pg_namespace: the condition that leaves
// them out (Alias, as "ns.", qualifies its columns); empty for other servers.
QString SchemaFilter(bool Edb, int DBVer, const QString &Alias);
// The database-link rights of Advanced Server roles as further select-list columns.
QString DbLinkRightColumns(bool Edb);
// One role's attributes (":USERNAME"); Login picks login roles, else group roles.
QString RoleAttributesSQL(bool Login, int DBVer, bool Edb);
// The group roles Member belongs to, with admin option (":USERNAME").
QString RoleMembershipsSQL(bool Login);
// Group roles for the membership list.
QString GroupRolesSQL();
// Whether User is a superuser, read by Query (closed after).
bool IsSuperUserOn(TDBQuery *Query, const QString &User);
// Schemas for the schema list, and the CREATE and USAGE privileges the role
// ":USERNAME" holds on them (nspname, privilege_type, is_grantable).
QString SchemaListSQL(bool Edb, int DBVer);
QString RoleSchemaGrantsSQL(bool Edb, int DBVer);
// The rights of the logged-in user (rolcreaterole, rolsuper, catupdate) by ":USERNAME".
QString LoginRightsSQL(bool Login, int DBVer);

// One attribute box: its keywords, its state now and when loaded, and the server's own
// default for a new role.
struct TRoleAttr {
    QString On;
    QString Off;
    bool Checked = false;
    bool Saved = false;
    bool Shown = true;
    bool Default = false;
};

// The form of a role editor, as plain values.
struct TRoleForm {
    bool Login = false;
    QString Name;
    int DBVer = 0;
    bool Edb = false;
    // SUPERUSER, CREATEDB, CREATEROLE, INHERIT, REPLICATION in this order.
    QList<TRoleAttr> Attrs;
    // Below 9.5 only.
    bool Catupdate = false;
    bool CatupdateSaved = false;
    // Database-link rights of EnterpriseDB: create, create public, drop public.
    QList<TRoleAttr> Links;
    // Login roles: the password as the server stores it (already hashed; empty: none), the
    // expiry ("yyyy-MM-dd HH:mm:ss" when Expires), the connection limit.
    QString PasswordHash;
    bool PasswordChanged = false;
    bool Expires = false;
    bool ExpiresSaved = false;
    bool ValidUntilChanged = false;
    QString ValidUntil;
    QString ConnLimit;
    QString ConnLimitSaved;
    QList<TAclLine> Roles;
    QList<TAclLine> Schemas;
};

// The five attribute boxes in order, with the server's defaults.
QList<TRoleAttr> RoleAttrList();
// The full script: CREATE ROLE (or USER) with every attribute, then the memberships and
// schema privileges held.
QStringList RoleFullScript(const TRoleForm &Form);
// The changes of an existing role: ALTER ROLE (or USER) for changed attributes, then
// the changed memberships and schema privileges.
QStringList RoleChangeScript(const TRoleForm &Form);
QStringList RoleDropScript(bool Login, const QString &Name);

// What the server holds of a role beyond its full script, read again after a DROP and
// CREATE: the roles that are members of it (":USERNAME"), its comment, settings and
// stored password (the last readable only by a superuser).
QString RoleMembersSQL();
QString RoleExtrasSQL();
QString RolePasswordSQL();
struct TRoleMember {
    QString Name;
    bool Admin = false;
};
// The statements that give a re-created role back its members, comment, settings and
// password hash (when known).
QStringList RoleReplayScript(const QString &Name, const QList<TRoleMember> &Members, const QString &Comment,
                             bool HasComment, const QStringList &Settings, const QString &PasswordHash);
// One "name=value" of rolconfig as the SET clause of ALTER ROLE.
QString RoleSettingClause(const QString &Setting);
