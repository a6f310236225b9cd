// The catalog statements of the view and materialized-view editors (parameters :SCHEMA
// and :NAME), and the reads that keep a materialized view whole when it is made anew:
// its indexes, its privileges and the views that depend on it.
#pragma once

#include <QString>
#include <QStringList>

class TDBConnection;

// Positions of the column query's result.
enum TViewColumnField { vcfName, vcfPlainType, vcfFullType, vcfTypeOwner, vcfTypMod, vcfNotNull, vcfDefault, vcfComment };

QString ViewDefinitionSQL();
// The name, definition, comment and stored options of the views :NAMES (a text array
// literal) of :SCHEMA; and their names, column names and column comments in column order.
QString ViewsAheadSQL();
QString ViewColumnsAheadSQL();
QString ViewCommentSQL();
QString ViewOptionsSQL();
// RelKind: "v" for views, "m" for materialized views.
QString ViewColumnSQL(const QString &RelKind);

// Positions of the materialized view's row.
enum TMViewField { mvfDefinition, mvfPopulated, mvfTablespace, mvfToastRelid };
QString MViewDefinitionSQL();
QString MViewCommentSQL();

// What a materialized view holds beyond its query, as statements each followed by ";"
// addressed to Prefix + name: its indexes (with their comments), its owner when that is
// not the session's user and, when its privileges were ever changed, the REVOKEs and
// GRANTs that give them back.
QStringList MViewReplayLines(TDBConnection &Connection, const QString &Schema, const QString &Name,
                             const QString &Prefix);
// The relation's storage parameters as the server holds them (its own and its TOAST
// table's, as "toast."), for a CREATE: "WITH (name = 'value', ...)", empty without any.
QStringList RelationWithClause(TDBConnection &Connection, const QString &Schema, const QString &Name);
// The views and materialized views whose query reads the relation, "schema.name" each,
// in order: dropping it would take them with it.
QStringList RelationDependants(TDBConnection &Connection, const QString &Schema, const QString &Name);
