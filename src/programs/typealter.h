// The type editor's change of a domain, an enum or a composite type in place: the edited
// CREATE text is read beside the one the editor loaded, and what differs becomes ALTER
// DOMAIN or ALTER TYPE, so that a type other objects use can still be changed. What the
// server cannot alter (a base type, a label dropped or moved, a range ...) is left to the
// DROP and CREATE road, which the objects that use the type block.
#pragma once

#include "platform/db/dbsqllex.h"

#include <QList>
#include <QString>
#include <QStringList>

// The statements that turn the type written by Loaded into the one written by Edited (both
// the editor's CREATE text, lines of a source page), each followed by a line ";". Schema
// and Name are the type's exact names.
struct TTypeAlter {
    // False: the change cannot be made in place (or the text was not understood).
    bool InPlace = false;
    QStringList Script;
    // The attributes the script drops, with every value they hold, and those it renames,
    // old name to new, their values kept (exact names).
    QStringList DroppedAttributes;
    QList<std::pair<QString, QString>> RenamedAttributes;
};
// Rules are the session's reading of string constants, so that a label is read as the
// server will read it; a label whose text cannot be told leaves the change to the
// re-creation.
TTypeAlter TypeAlterScript(const QStringList &Loaded, const QStringList &Edited, const QString &Schema,
                           const QString &Name, const TSQLLiteralRules &Rules = {});

// What a DROP and CREATE of a type takes with it beyond what the carried table names: the
// comments of a composite type's attributes and of a domain's constraints, by name.
struct TTypePartComment {
    bool Constraint = false;   // a domain's constraint; else a composite type's attribute
    QString Name;              // exact
    QString Comment;           // null: none (the statement takes it away)
};
// Those of the type :SCHEMA.:NAME: kind ('a' attribute, 'c' constraint), name, comment and
// an order column, attributes in their order.
QString TypePartCommentsSQL();
// The statements that give them to Schema.Name (exact names; an empty Schema is not written).
QStringList TypePartCommentLines(const QString &Schema, const QString &Name, const QList<TTypePartComment> &Comments);

// The objects that use the type :SCHEMA.:NAME (or its array type), so that its DROP would
// fail: columns, functions, other types, each as DescribedObjectColumn gives it.
QString TypeDependantsSQL();
// The warning before a re-creation that the objects Dependants block.
QString TypeDependantsText(const QStringList &Dependants);

// The table and materialized-view columns whose values hold the type :SCHEMA.:NAME,
// directly or inside an array, a domain, another composite type or a range: the schema,
// relation and column names.
QString TypeStoredColumnsSQL(int ServerVersion);
// The question before attributes are dropped whose values the columns hold (each
// "schema"."relation"."column"), naming the attributes the same edit renames, whose values
// stay.
QString TypeDropAttributesQuestion(const QStringList &Attributes, const QStringList &Columns,
                                   const QList<std::pair<QString, QString>> &Renamed = {});
