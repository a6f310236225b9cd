// The DDL of views and materialized views as text from plain values: the complete CREATE
// scripts, the statements for what was changed on the definition page, the drop and
// refresh statements, the column grid's type cells, the view options and the template of
// a new one. No window and no server: tests check every statement's exact text.
#pragma once

#include "relations/pagereset.h"

#include <QList>
#include <QString>
#include <QStringList>

// The type and length cells of the column grid for a column of plain type PlainType (no
// modifier), full type FullType (with it) and modifier TypMod.
struct TViewTypeCells {
    QString Type;
    QString Length;
};
TViewTypeCells ViewColumnTypeCells(const QString &PlainType, const QString &FullType, int TypMod);

// The view options as the server keeps them (reloptions joined by CR LF).
struct TViewOptions {
    // The server knows view options (9.4 and later).
    bool bEnable = false;
    bool bUseSecurityBarrier = false;
    bool bUseCheckOption = false;
    // The values read, lower case and trimmed; a boolean in any spelling the server takes
    // reads "true" or "false", as the box lists it.
    QString SecurityBarrier;
    QString CheckOption;
    // Every other option (security_invoker and whatever a later server adds): its name
    // and its value as the server holds them. The editor has no box for them; its CREATE
    // writes them as they are.
    struct TOther {
        QString Name;
        QString Value;
    };
    QList<TOther> Others;
};
// Each line is searched in lower case; the value is what follows its first "=". Nothing is
// read unless Enable.
TViewOptions ReadViewOptions(const QString &Text, bool Enable);

// The column list of a CREATE: four blanks and "(", names joined by "," and a new line of
// four blanks as soon as a line is longer than 70 characters (never after the last name).
QStringList ViewColumnListLines(const QStringList &Columns);

struct TViewColumnComment {
    QString Name;
    QString Comment;
    QString SavedComment;
    // A view's column default (pg_get_expr), which an INSERT through the view takes.
    QString Default = QString();
};

// What the DDL of one view or materialized view is written from.
struct TViewText {
    // The schema prefix (QuoteCatalogName(s) + "." or empty) and the exact name the DDL
    // names; the columns' names are the catalog's too.
    QString Prefix;
    QString Name;
    // With the column list.
    bool ColumnList = false;
    QList<TViewColumnComment> Columns;
    QString Comment;
    QString SavedComment;
    // The server's definition (pg_get_viewdef), as it is.
    QString Definition;
};

// The option values the view editor writes, beside those it loaded.
struct TViewOptionEdit {
    TViewOptions Loaded;
    QString SecurityBarrier;
    QString CheckOption;
    QString SavedSecurityBarrier;
    QString SavedCheckOption;
};

// "CREATE OR REPLACE VIEW" with its column list, the options the view had (with the values
// of the boxes, the others as loaded: the statement replaces every option), the
// definition, then its comments and its columns' defaults; each statement followed by a
// line ";".
QStringList ViewCreateLines(const TViewText &View, const TViewOptionEdit &Options);
// What the full text of a view says after its CREATE, part by part: its comment, its
// columns' comments and defaults, each with what takes it away.
QList<TPagePart> ViewPageParts(const TViewText &View);
// The comment, option and column comment statements of what differs from the loaded values.
QStringList ViewChangeLines(const TViewText &View, const TViewOptionEdit &Options);
QString ViewDropStatement(const QString &Schema, const QString &Name);

// A column of a view's stand-in: its name, its type as format_type writes it and a
// collation other than the type's ("schema", "name"; empty for none).
struct TViewStandInColumn {
    QString Name;
    QString Type;
    QString CollationSchema;
    QString Collation;
};
// A view whose query reads the view itself cannot be made by its own CREATE: the name it
// reads must be there first. "CREATE VIEW" of a stand-in with the same column names and
// types (each a typed NULL), followed by ";", for the full CREATE OR REPLACE that follows.
QStringList ViewStandInLines(const TViewText &View, const QList<TViewStandInColumn> &Columns);

// The materialized view's CREATE with its storage clauses (StorageLines, as the storage
// page writes them), its definition without the server's closing ";", "WITH NO DATA"
// when it is not populated, its comments, then Replay (indexes and privileges).
QStringList MViewCreateLines(const TViewText &View, const QStringList &StorageLines, bool Populated,
                             const QStringList &Replay);
// StorageAlters: the storage page's ALTER statements for changed autovacuum settings
// (each followed by ";"); a Tablespace other than SavedTablespace (and not empty): SET
// TABLESPACE.
QStringList MViewChangeLines(const TViewText &View, const QStringList &StorageAlters, const QString &Tablespace,
                             const QString &SavedTablespace);
// " DROP MATERIALIZED VIEW prefix.name" (with its leading blank).
QString MViewDropStatement(const QString &Prefix, const QString &Name);
QString MViewRefreshStatement(const QString &Prefix, const QString &Name, bool NoData);

// The first lines of a new one's source: Kind is "VIEW" or "MATERIALIZED VIEW"; Schema and
// Name as the user typed them.
QStringList NewViewSourceLines(const QString &Kind, const QString &Schema, const QString &Name);
// In the first line holding Old (compared without regard to case) its first occurrence
// becomes New; false when no line holds it.
bool ReplaceFirstOccurrence(QStringList &Lines, const QString &Old, const QString &New);
