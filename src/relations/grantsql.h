// The privilege page's rules without a window: the privileges of each object kind, the
// query that reads an object's access control list, the list read into rows of cells,
// the two checks of the check list over the selected rows, and the GRANT and REVOKE
// statements that turn the loaded state into the shown one.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The privileges a kind of object has, in column order: the ACL letter, the word of
// the statements and the check list's caption of each.
struct TGrantKind {
    QString Letters;
    QStringList Words;
    QStringList Items;
    int Count() const { return int(Letters.size()); }
};

// The kind's privileges; no privileges for a kind without a privilege page.
const TGrantKind &GrantKindOf(int ObjType);

// The ACL query of a kind (owner, the items joined by CR LF, the number of items and, for
// a type, its typtype). Routines and aggregates take the pg_proc oid as their one
// parameter, every other kind the schema and the name.
QString GrantQuerySQL(int ObjType, int DBVer);
bool GrantQueryByOid(int ObjType);

// What the statements name: "TABLE s.n", "FUNCTION s.n(types)", ... TypLst is the
// argument type list of a routine or aggregate, already written as SQL.
QString GrantTarget(int ObjType, const QString &Schema, const QString &Name, const QString &TypLst);

// The values of a cell: held, held with grant option, or not held.
inline const QString GrantHeld = QStringLiteral("*");
inline const QString GrantWithOption = QStringLiteral("G");
// The row of PUBLIC, and the images of the rows.
inline const QString GrantPublic = QStringLiteral("public");
enum TGrantImage { giLoginRole = 2, giSelf = 3, giGroupRole = 68 };

// One role: the shown value of each privilege beside the value loaded from the server.
struct TGrantRow {
    QString Role;
    int Image = giLoginRole;
    QStringList Shown;
    QStringList Loaded;
    bool Holds = false;   // holds a privilege on the server (the row's state mark)
};

// The rows of a load: the login roles (with "public" at their end) and then the group
// roles, each with Count empty cells; LoginUser is the role the connection logged on with.
QList<TGrantRow> GrantRows(const QStringList &Users, const QStringList &Roles, const QString &LoginUser,
                           int Count);

// Reads the ACL of one row of the ACL query into the rows. A null AclLength means the
// object still has its default privileges: all of them for its owner, and for routines,
// packages, types and aggregates also for PUBLIC. Grantees that no row names are passed over.
void ReadGrantAcl(QList<TGrantRow> &Rows, int ObjType, const QString &Owner, const QString &AclText,
                  const QVariant &AclLength);

// The two checks of each privilege over the selected rows: unchecked when none holds it
// (left) or holds it with grant option (right), checked when all do, grayed otherwise.
struct TGrantChecks {
    QList<Qt::CheckState> Left;
    QList<Qt::CheckState> Right;
};
TGrantChecks GrantChecksOf(const QList<const TGrantRow *> &Selected, int Count);

// The checks applied to a selected row: a grayed check leaves the row's cell as it is.
// PUBLIC never receives a grant option.
void ApplyGrantChecks(TGrantRow &Row, const TGrantChecks &Checks);

// The statements for every cell whose shown value differs from the loaded one, rows in
// the given order and privileges in column order; each statement is one line followed by
// the line ";".
QStringList GrantSource(const QList<const TGrantRow *> &Rows, const TGrantKind &Kind, const QString &Target);
// The statements that give every row exactly what it shows, changed or not (a type that
// was dropped and created again).
QStringList GrantSourceReregist(const QList<const TGrantRow *> &Rows, const TGrantKind &Kind,
                                const QString &Target);
