// The schema editor's reads and statements without a window: the schema's owner and
// privileges, its CREATE, ALTER and DROP scripts, and what a schema made anew from its
// source gets back (comment and default privileges).
#pragma once

#include "security/aclsql.h"

// The owner of the schema ":SCHEMA" (no row when there is none).
QString SchemaOwnerSQL(bool Edb, int DBVer);
// Every privilege on the schema ":SCHEMA": grantee (or "public"), privilege, grantable.
QString SchemaGrantsSQL();
QString LoginRolesSQL();
QString AllRolesSQL();

struct TSchemaForm {
    QString Name;
    QString Owner;
    QString OwnerSaved;
    bool PublicCreate = false;
    bool PublicCreateSaved = false;
    bool PublicUsage = false;
    bool PublicUsageSaved = false;
    QList<TAclLine> Roles;
    QList<TAclLine> Users;
};

QStringList SchemaFullScript(const TSchemaForm &Form);
QStringList SchemaChangeScript(const TSchemaForm &Form);
QStringList SchemaDropScript(const QString &Name);

// The comment of ":SCHEMA" and its default privileges (role, object letter, grantee,
// privilege, grantable), which a DROP SCHEMA removes with it.
QString SchemaCommentSQL();
QString SchemaDefaultPrivilegesSQL();
struct TDefaultPrivilege {
    QString Role;
    QString ObjectType;   // pg_default_acl.defaclobjtype: r, S, f, T
    QString Grantee;
    QString Privilege;
    bool Grantable = false;
};
QStringList SchemaReplayScript(const QString &Name, const QString &Comment, bool HasComment,
                               const QList<TDefaultPrivilege> &Defaults);
