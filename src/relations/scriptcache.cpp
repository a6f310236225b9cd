// The database's default tablespace for the scripters of a run and the pieces of a
// read-ahead (see scriptcache.h).
#include "relations/scriptcache.h"

#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "core/ktcatalog.h"
#include "platform/db/dbquery.h"
#include "relations/indexsql.h"

#include <QMap>

using namespace Qt::StringLiterals;

namespace {

// Supplies the default tablespace from a run's cache or by a query, and cuts the objects of a
// read-ahead into pieces per schema. The cached name sits under the null-string key, one row per
// run, and is found as long as the pointer from PrefetchDefaultTablespace is held. Both piece
// functions share one loop; the literal form just converts each piece.
struct TDefaultTablespace {
    QString Name;
};

QString readDefaultTablespace(TfrmObject *AOwner)
{
    TDBQuery space(AOwner->MainConnection());
    space.SetReadOnly(true);
    space.SetSQL(DefaultTablespaceSQL());
    space.ParamByName(u"DATABASE"_s).SetAsString(AOwner->ConnectionParam(u"Database"_s));
    space.Open();
    return space.Eof() ? QString() : space.Fields(0)->AsString();
}

} // namespace

QString DatabaseDefaultTablespace(TfrmObject *AOwner)
{
    // Find leaves the row in place for the next scripter. A cached empty name is a hit too, so a
    // database without a result is not asked again.
    if (const auto cached = TScriptCache<TDefaultTablespace>::Find(AOwner->MainConnection(), QString()))
        return cached->Name;
    return readDefaultTablespace(AOwner);
}

std::shared_ptr<void> PrefetchDefaultTablespace(TfrmObject *AOwner)
{
    if (!AOwner || !AOwner->MainConnection())
        return {};
    auto cache = TScriptCache<TDefaultTablespace>::Start(AOwner->MainConnection());
    cache->Insert(QString(), {readDefaultTablespace(AOwner)});
    // The shared_ptr<void> still destroys the real cache type, which takes itself off the list; a
    // caller that drops the result ends the cache at once.
    return cache;
}

void ForEachAheadPieceList(
    const QList<TObjectEditorArgs> &Objects, qsizetype Chunk,
    const std::function<void(const QString &Schema, const QStringList &Tables, const QStringList &Names)> &Read)
{
    // The map holds pointers into Objects, which must stay unchanged until the last Read returns.
    // Schemas come out in key order.
    QMap<QString, QList<const TObjectEditorArgs *>> bySchema;
    for (const TObjectEditorArgs &object : Objects)
        bySchema[object.Schema] << &object;
    for (auto schema = bySchema.cbegin(); schema != bySchema.cend(); ++schema)
        for (qsizetype from = 0; from < schema->size(); from += Chunk) {
            QStringList tables, names;
            // Chunk must be positive or the loop never advances. mid stops at the end: 4500
            // objects with Chunk 2000 give pieces of 2000, 2000 and 500.
            for (const TObjectEditorArgs *object : schema->mid(from, Chunk)) {
                tables << object->TableName;
                names << object->ObjectName;
            }
            Read(schema.key(), tables, names);
        }
}

void ForEachAheadPiece(
    const QList<TObjectEditorArgs> &Objects, qsizetype Chunk,
    const std::function<void(const QString &Schema, const QString &Tables, const QString &Names)> &Read)
{
    ForEachAheadPieceList(Objects, Chunk, [&Read](const QString &Schema, const QStringList &Tables,
                                                  const QStringList &Names) {
        Read(Schema, TextArrayLiteral(Tables), TextArrayLiteral(Names));
    });
}
