// The tablespace editor's reads and statements without a window: the load query by
// server version, the CREATE, ALTER and DROP scripts, a re-creation that never leaves
// the tablespace dropped when its new directory cannot be used, and the contents page's
// queries and move statements.
#pragma once

#include "security/aclsql.h"

#include <QList>
#include <QString>
#include <QStringList>

// Owner, location, ACL items (CR LF), options (CR LF) and comment of ":spcname".
QString TablespaceSQL(int DBVer);
// The grants of ":spcname" as aclexplode reads them (grantee or "public", privilege,
// grantable).
QString TablespaceGrantsSQL();
QString TablespaceOwnersSQL();

// The directory proposed for a new tablespace from the server's data directory.
QString ProposeLocationFor(const QString &DataDirectory, int DBVer);

// One option row of the grid: its name, the value shown and the value loaded.
struct TTbsOption {
    QString Name;
    QString Value;
    QString Saved;
};

struct TTbsForm {
    int DBVer = 0;                   // from 9.4 the CREATE carries the options itself
    QString Name;
    QString Owner;
    QString OwnerSaved;
    QString Dir;
    QString DirSaved;
    QList<TTbsOption> Options;       // random_page_cost, seq_page_cost
    QStringList OtherOptions;        // loaded options the grid does not show ("name=value")
    QList<TAclLine> Roles;
    bool RolesChanged = false;
    // What a re-creation gives back beyond the form: grants to login roles and PUBLIC,
    // and the comment.
    QList<TAclGrant> OtherGrants;
    QString Comment;
    bool HasComment = false;
};

// A value the grid's options (planner costs) take: empty (no value) or a non-negative
// finite number.
bool TablespaceOptionValueValid(const QString &Value);
// The option statements: SET for rows with a value, RESET for empty rows; only when
// a row changed, unless All (a re-created tablespace gets every loaded option back).
// Every value is written as a literal.
QStringList TablespaceOptionScript(const TTbsForm &Form, bool All);
// From 9.4 the options go into the CREATE's WITH clause, so that a value the server
// refuses leaves no tablespace behind; below it they follow as ALTER.
QStringList TablespaceCreateScript(const TTbsForm &Form, bool CarryOptions);
QStringList TablespaceAlterScript(const TTbsForm &Form);
QStringList TablespaceDropScript(const QString &Name);
// A tablespace made anew in another directory: a probe tablespace proves the directory
// usable (and is dropped again) before the old one is dropped, then the CREATE with
// every option, grant and the comment it had.
QStringList TablespaceRecreateScript(const TTbsForm &Form, const QString &ProbeName);
// The probe alone: created in Dir and dropped again.
QStringList TablespaceProbeScript(const QString &Dir, const QString &ProbeName);
// The directory a CREATE TABLESPACE text names (its first LOCATION literal); null without one.
QString TablespaceLocationOf(const QString &Text);
// The probe's name for a tablespace.
QString TablespaceProbeName(const QString &Name, quint32 Salt);

// The contents page: the size of all databases' use (":TBS_NAME"), and the relations of
// the connected database stored in ":TBL_SPACE" (":DB_NAME" for the default tablespace).
QString TablespaceSizeSQL();
QString TablespaceContentsSQL();
QString TablespaceListSQL();
// The statement that moves all relations of a kind ("TABLE", "INDEX", "MATERIALIZED
// VIEW") owned by the given roles (names as typed, each one name; may be empty) into
// Target.
QString TablespaceMoveStatement(const QString &Kind, const QString &Tablespace, const QStringList &Owners,
                                const QString &Target);
// Bytes in KB as the page shows them ("%12.0n": digits grouped, no decimals).
QString FormatKB(double KB);
