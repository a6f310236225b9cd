// The catalog statements of the view and materialized-view editors (parameters :SCHEMA
// and :NAME), and the reads that keep a materialized view whole when it is made anew:
// its indexes, its privileges and the views that depend on it.
#pragma once

#include "connection/carried.h"
#include "connection/catalogtext.h"
#include "schemaobj/viewddl.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TDBConnection;

// Positions of the column query's result.
enum TViewColumnField { vcfName, vcfPlainType, vcfFullType, vcfTypeOwner, vcfTypMod, vcfNotNull, vcfDefault, vcfComment };

// The definition and whether the view reads itself.
QString ViewDefinitionSQL();
// The name, definition, comment, stored options, owner (two columns) and whether it reads
// itself of the views :NAMES (a text array literal) of :SCHEMA; and their names, column
// names and column comments in column order.
QString ViewsAheadSQL();
// RelKind: "v" for views, "m" for materialized views.
QString ViewColumnsAheadSQL(const QString &RelKind);
QString ViewCommentSQL();
QString ViewOptionsSQL();
// RelKind: "v" for views, "m" for materialized views.
QString ViewColumnSQL(const QString &RelKind);
// The columns of the view Schema.Name as its stand-in writes them (format_type reads so
// that a user's type comes with its schema under TQualifiedCatalogTexts).
QList<TViewStandInColumn> ReadViewStandInColumns(TDBConnection &Connection, const QString &Schema, const QString &Name);

// Positions of the materialized view's row.
enum TMViewField { mvfDefinition, mvfPopulated, mvfTablespace, mvfToastRelid };
QString MViewDefinitionSQL();
QString MViewCommentSQL();

// What the script of a materialized view is written from, as the catalogs hold it.
struct TMViewIndex {
    QString Definition; // pg_get_indexdef: names the relation schema-qualified
    QString Name;       // quoted
    QString Schema;     // quoted
    QString Comment;    // null: none
    QString ExactName;
    // Its statistics targets and the extensions it depends on.
    TCarried Carried;
};
struct TMViewGrant {
    bool Public = false;
    QString Grantee;
    bool Grantable = false;
    QString Privileges; // "INSERT, SELECT", in name order
    QString Grantor;
};
// What a column of a materialized view has of its own beyond its type, as ALTER COLUMN
// sets it: compression, storage other than its type's, and options a statement may set.
struct TMViewColumnSetting {
    QString Name;
    QString Compression;
    QString Storage;
    QStringList Options;
};

struct TMViewFacts {
    QString Definition;
    bool Populated = false;
    QString Tablespace;
    QString Comment;
    QList<TViewColumnComment> Columns;
    // The storage parameters, its own and its TOAST table's (as "toast."), each
    // "name = 'value'".
    QStringList Options;
    QList<TMViewIndex> Indexes;
    QList<TMViewColumnSetting> ColumnSettings;
    TCommentAndOwner Owner;
    // Its privileges were changed once: the ACL is given back as it is.
    bool HasAcl = false;
    QList<TMViewGrant> Grants;
    // Its CLUSTER mark, statistics targets and the extensions it depends on.
    TCarried Carried;
};
// The materialized views of Schema named in the text array literal Names, by name: one
// statement for the views, one for their columns, one for their indexes, and one each for
// storage parameters and privileges when any of them has some. The editor reads its one
// view the same way.
QHash<QString, TMViewFacts> ReadMViews(TDBConnection &Connection, const QString &Schema, const QString &Names);

// What a materialized view holds beyond its query, as statements each followed by ";"
// addressed to Target (its prefixed, quoted name): its indexes (with their comments), its owner when that is
// not the session's user and, when its privileges were ever changed, the REVOKEs and
// GRANTs that give them back.
QStringList MViewReplayLines(const TMViewFacts &Facts, const QString &Target);
// The whole script of one materialized view, for the editor's source page and script
// output alike: View names it, TablespaceLines are the storage page's TABLESPACE clause,
// WithClause writes its storage parameters, Replay what it holds beyond its query.
QStringList MViewScriptLines(const TViewText &View, const TMViewFacts &Facts, const QStringList &TablespaceLines,
                             bool WithClause, bool Replay);
// What the materialized view Schema.Name carries that its script does not write, as the
// statements that give it back after its re-creation: of its own, those of Items (owner
// and privileges, its columns' too, CLUSTER mark, statistics targets, labels, the
// extensions it depends on), then its indexes' statistics targets and extensions. (The
// script's own owner and privilege lines are left out of a script these follow.) Prefixed
// false writes the names without their schema, as a script without prefixes does.
QStringList MViewCarriedLines(TDBConnection &Connection, const QString &Schema, const QString &Name,
                              TCarriedItems Items, bool Prefixed = true);
// The same statements from what ReadMViews read of the view Name, for a script: of its own
// those of Items, then its indexes'. Schema is what the names are written with (empty: none).
QStringList MViewReadCarriedLines(const TMViewFacts &Facts, const QString &Schema, const QString &Name,
                                  TCarriedItems Items);
// The views and materialized views whose query reads the relation, "schema.name" each,
// in order: dropping it would take them with it.
QStringList RelationDependants(TDBConnection &Connection, const QString &Schema, const QString &Name);
