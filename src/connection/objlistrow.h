// Catalog rows of the object list turned into the texts of its items, column by column
// as the statement's roles say.
#pragma once

#include "connection/objlistsql.h"
#include "core/ktconst.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// pg_type by OID: name and schema.
class TTypeTable {
public:
    void Clear() { FTypes.clear(); }
    void Add(const QString &Oid, const QString &Name, const QString &Schema) { FTypes.insert(Oid, {Name, Schema}); }
    bool IsEmpty() const { return FTypes.isEmpty(); }
    // The argument column: the types of the arguments a call passes (Modes one letter
    // per type, empty when all are IN), schema-qualified unless in pg_catalog or the login
    // schema, joined by ",".
    QString ArgumentText(const QStringList &Oids, const QStringList &Modes, const QString &LoginSchema) const;
    // The DROP argument list: the same types, each under its exact catalog name
    // (QuoteCatalogName).
    QString DropArgumentText(const QStringList &Oids, const QStringList &Modes, const QString &LoginSchema) const;

private:
    // The two texts above: one walk of the arguments, the names quoted or not.
    QString signatureText(const QStringList &Oids, const QStringList &Modes, const QString &LoginSchema,
                          bool Quoted) const;

    struct Type {
        QString name;
        QString schema;
    };
    QHash<QString, Type> FTypes;
};

// Bytes as kilobytes: thousands separators, no decimals, 12 characters wide.
QString SizeKBText(const QString &Bytes);

// An item's texts: the caption, then the sub-items.
struct TObjectRow {
    TObjType ImageIndex = otUnknown;
    QStringList Texts;
    qint64 Oid = 0;   // the object's OID; 0 where the query has none

    QString Caption() const { return Texts.value(0); }
    QString SubItem(int Index) const { return Texts.value(Index + 1); }
    QStringList SubItems() const { return Texts.mid(1); }
};

// Turns result rows into items for one query.
class TObjectRowConverter {
public:
    // The current values of a sequence; throws when they cannot be read.
    using TSequenceReader = std::function<QStringList(const QString &Schema, const QString &Name)>;

    TObjectRowConverter(const TObjectListQuery &Query, const QString &LoginSchema, const TTypeTable &Types,
                        TSequenceReader ReadSequence);
    // Values: the row's columns as text, NULL as an empty text.
    TObjectRow Convert(const QStringList &Values) const;

private:
    QList<TObjectListRole> FRoles;
    int FOidColumn;
    QString FLoginSchema;
    const TTypeTable &FTypes;
    TSequenceReader FReadSequence;
};

// The kinds whose rows carry argument lists.
bool IsRoutine(TObjType Code);
