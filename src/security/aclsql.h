// The rules that schemas, roles, tablespaces and the grant window share for access
// privileges: the catalog reads that decode an ACL (through the server's aclexplode, with
// acldefault standing in for a NULL list), the lines of a privilege check list and the
// GRANT and REVOKE statements that turn a line's checks into the server's state.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The line that ends each statement of the scripts of schemas, roles and tablespaces.
inline const QString Semicolon = QStringLiteral(";");

// One privilege as the server holds it after aclexplode: the grantee's name ("public"
// for PUBLIC), the privilege word ("CREATE", "USAGE", ...) and its grant option.
struct TAclGrant {
    QString Object;
    QString Grantee;
    QString Privilege;
    bool Grantable = false;
};

// The text of a lateral join that lists the privileges of an ACL column: the items of
// Acl, or when it is NULL the default list of the object kind DefaultKind (the letter
// acldefault takes: 'n' schema, 'r' relation, 's' sequence, 'f' routine, 'T' type, 't'
// tablespace) owned by Owner. An empty list grants nothing. The join is aliased e (oid
// grantee, privilege_type, is_grantable) with the grantee's name in column grantee_name.
QString AclExplodeJoin(const QString &Acl, char DefaultKind, const QString &Owner);

// One line of a privilege check list: Name is the grantee, schema or role the line is
// about, Privilege the privilege word (empty for a role membership). Left is the
// privilege, Right the grant (or admin) option; Changed says that the user changed the
// line since the load, LoadedRight that the line held its option when loaded.
struct TAclLine {
    QString Name;
    QString Privilege;
    bool Left = false;
    bool Right = false;
    bool Changed = false;
    bool LoadedRight = false;
};

// The statements of one kind of line: Grant without the option clause, Revoke, and the
// clause that adds the option.
struct TAclShape {
    std::function<QString(const TAclLine &)> Grant;
    std::function<QString(const TAclLine &)> Revoke;
    QString Option;
};

// Schema lines named by schema, for one grantee (the role editors).
TAclShape SchemaShapeForGrantee(const QString &Grantee);
// Schema lines named by grantee, for one schema (the schema editor).
TAclShape SchemaShapeForSchema(const QString &Schema);
// Membership lines named by role, for one member.
TAclShape MembershipShape(const QString &Member);
// Role lines of a tablespace's CREATE privilege.
TAclShape TablespaceShape(const QString &Tablespace);

// Every held line granted (the option clause where the right check is set).
QStringList AclFullScript(const QList<TAclLine> &Lines, const TAclShape &Shape);
// Only the changed lines: a held line is granted (revoked first when it lost the option
// it was loaded with), a line no longer held is revoked.
QStringList AclChangeScript(const QList<TAclLine> &Lines, const TAclShape &Shape);

// The two lines of a schema privilege pair and their names: "name [CREATE]" and
// "name [USAGE] " (both suffixes nine characters).
QString SchemaLineText(const QString &Name, bool Usage);
QString SchemaLineName(const QString &Text);
QString SchemaLinePrivilege(int Index);
