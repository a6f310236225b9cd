// The database link editor's and list's statements without a window (Advanced Server):
// the definition read, the list of one kind, the CREATE, DROP and test texts, and the
// connection string templates of the two kinds.
#pragma once

#include <QString>
#include <QStringList>

enum TDbLinkKind { ptOci, ptLibpq };

// One link by :OWNER, :NAME and :PUBLIC: its PUBLIC flag, kind, remote user and
// connection string.
QString DBLinkDefinitionSQL();
// The links of one kind: name, owner, PUBLIC, remote user, connection string, OID, kind.
QString DBLinkKindListSQL(TDbLinkKind Kind);
// The connection string a new link of the kind starts from.
QString DBLinkTemplate(TDbLinkKind Kind);

// What stands in the password box of a loaded link, whose password is not shown.
inline const QString DBLinkHiddenPassword = QStringLiteral("          ");

// The names are exact (sqlname.h).
struct TDBLinkForm {
    bool Public = false;
    QString Name;
    QString User;
    // The typed password; blanks only (the hidden one of a loaded link) write a commented
    // placeholder, so that a replayed script fails at the server instead of creating a
    // link with a made-up password.
    QString Password;
    TDbLinkKind Kind = ptOci;
    QString Using;
};
QStringList DBLinkCreateLines(const TDBLinkForm &Form);
QString DBLinkDropStatement(const QString &Name, bool Public);
// The query that reaches through the link.
QString DBLinkTestSQL(const QString &Name, TDbLinkKind Kind);
// A line of an edited CREATE text whose IDENTIFIED BY carries no password (nothing, or the
// placeholder).
bool DBLinkLacksPassword(const QString &Line);
