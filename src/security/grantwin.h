// The grant window's rules without a window: the objects selected in a connection
// window's list, the one catalog query that reads all their privileges, the three-state
// checks of one grantee over them, and the statements that apply only what the user
// changed, object by object.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The nine privilege lines, in their order.
const QStringList &GrantWindowWords();
const QStringList &GrantWindowCaptions();

struct TGrantSelection {
    int Type = 0;
    QString Schema;
    QString Name;
    qint64 Oid = -1;          // routines and aggregates
    qint64 ListOid = 0;       // the object's OID when the list was read (0: unknown)
    QString TypeKind;         // types: pg_type.typtype
    // Read from the server: the routine's argument types, and per grantee the privileges
    // held (true: with grant option).
    QString Args;
    QHash<QString, QHash<QString, bool>> Held;
};

// Whether the window passes over an object (indexes, triggers, constraints, rules,
// pseudo-types, types below 9.2, kinds without privileges).
bool GrantSkipped(const TGrantSelection &Object, int DBVer);
// Lines a kind enables, and lines a run applies to it.
bool GrantLineEnabled(int Type, int Line);
bool GrantLineApplies(int Type, int Line);
// What statements name: "TABLE s.t", "FUNCTION s.f(integer, text)", a synonym alone.
QString GrantClause(const TGrantSelection &Object);
// The object text of the granted list: schema "." name.
QString GrantObjectText(const TGrantSelection &Object);

// One query for every object: ordinal (1-based index into Objects), grantee (or
// "public"), privilege, grantable, argument types. Objects without privileges give no
// row; a NULL ACL reads as the kind's defaults.
QString GrantObjectsSQL(const QList<TGrantSelection> &Objects, int DBVer, bool Edb);
void ReadGrantRow(QList<TGrantSelection> &Objects, int Ordinal, const QString &Grantee, const QString &Privilege,
                  bool Grantable, const QString &Args);

// The checks of one grantee over the objects: checked when every selected object holds
// the privilege (grant option), unchecked when none, mixed otherwise.
struct TGrantLineState {
    int Left = 0;    // Qt::CheckState
    int Right = 0;
};
QList<TGrantLineState> GrantLineStates(const QList<TGrantSelection> &Objects, const QString &Grantee, int DBVer);

// The statements of a run for Grantee: for every line whose checks differ from the
// loaded ones and every object the line applies to, only what that object must change:
// a privilege checked is granted where it is missing (with the grant option where that is
// checked, the option taken back where that is unchecked); unchecked, revoked where
// held; a grant option changed on a line left mixed changes the option of the objects
// that hold the privilege, nothing else. Per object, in object order.
QList<QStringList> GrantRunStatements(const QList<TGrantSelection> &Objects, const QString &Grantee,
                                      const QList<TGrantLineState> &Loaded, const QList<TGrantLineState> &Now,
                                      int DBVer);
