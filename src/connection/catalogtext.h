// Catalog texts (pg_get_viewdef, pg_get_functiondef, pg_get_triggerdef, format_type,
// regproc ...) leave out the schema of every object the session's search path finds, so
// DDL written from them would bind to other objects where it is run. While a scope lives
// the session searches pg_catalog alone, and those texts name every user object with its
// schema. The scope also turns the server's JIT compilation and parallel workers off: the
// catalog statements of a run over thousands of objects cost enough for the planner to
// compile them or to start workers for them, and either takes longer than the reads
// themselves.
#pragma once

#include "platform/db/dbconnection.h"

#include <QString>
#include <QStringList>

class TDBQuery;

class TQualifiedCatalogTexts {
public:
    // Null: nothing happens (no connection).
    explicit TQualifiedCatalogTexts(TDBConnection *Connection);
    ~TQualifiedCatalogTexts();
    TQualifiedCatalogTexts(const TQualifiedCatalogTexts &) = delete;
    TQualifiedCatalogTexts &operator=(const TQualifiedCatalogTexts &) = delete;

private:
    TDBConnection *FConnection = nullptr;
    // The reads of the scope are the program's own, and the path narrowed and given back on
    // the session they go to.
    TDBConnection::TOwnReads FOwn;
    // Inside the user's transaction the scope is a unit of the program's, rolled back at its
    // end: the narrowed path and the locks of the reads go with it.
    bool FUnit = false;
    // The session's own path, given back at the end; null when the scope changed nothing
    // (an outer scope of the same session holds the path, or the session refused).
    QString FKept;
    // The session's planner settings the scope turned off, given back with the path, in
    // the scope's order; a null entry for a setting the server does not have.
    QStringList FKeptSettings;
};

// What a CREATE statement leaves out of an object, as the statements that give it back:
// "COMMENT ON <Kind> <Target> IS ..." when it has a comment, and "ALTER <Kind> <Target>
// OWNER TO ..." when it belongs to another role than the session's user (made anew it
// would belong to whoever makes it). Each statement is followed by a line ";".
struct TCommentAndOwner {
    QString Comment;   // null: none
    QString Owner;
    bool OtherOwner = false;
};
QStringList CommentAndOwnerLines(const QString &Kind, const QString &Target, const TCommentAndOwner &Facts);
// The three columns a statement reads them with: the comment, the owner's name and whether
// the owner is another role, for the row Oid (an SQL expression) of Catalog ("pg_proc")
// owned by the role oid OwnerColumn.
QString CommentAndOwnerColumns(const QString &Oid, const QString &Catalog, const QString &OwnerColumn);
// The facts from three such columns of Query, from the column First on.
TCommentAndOwner CommentAndOwnerOf(const TDBQuery &Query, int First);
// The last two of them alone, for a statement that reads the comment its own way; and
// their facts (no comment).
QString OwnerColumns(const QString &OwnerColumn);
TCommentAndOwner OwnerOf(const TDBQuery &Query, int First);
// The same read for one object: Catalog pg_proc, pg_type or pg_class, Oid an SQL
// expression of its row; without WithComment only the owner (for a script that writes the
// comment itself).
QStringList CommentAndOwnerLines(TDBConnection &Connection, const QString &Kind, const QString &Target,
                                 const QString &Catalog, const QString &Oid, bool WithComment = true);
// The comment line of one object: Sql, with its one parameter Param set to Value, reads the
// comment in its first column (no row, or a null comment: no line).
QStringList CommentLinesOf(TDBQuery &Query, const QString &Sql, const QString &Param, const QString &Value,
                           const QString &Kind, const QString &Target);

// The objects a message names, one a line: at most ten, then how many more.
QString ShortList(const QStringList &Items);

// A sequence's last value as pg_sequences gives it (NULL until the counter's first call) and
// whether the counter was called, read from the sequence's own row Row (the sequence relation,
// so named in FROM). pg_sequences reads the value under a lock the server keeps until the
// transaction ends, whatever savepoint the read went in; the own row's lock goes with the read.
QString SequenceRowLastValue(const QString &Row);
QString SequenceRowCalled(const QString &Row);
// Opens Query on Sql, or on Otherwise where the server refuses Sql for want of a right (a
// sequence's own row asks for SELECT on it, pg_sequences for USAGE as well).
void OpenUnlessRefused(TDBQuery &Query, const QString &Sql, const QString &Otherwise);
