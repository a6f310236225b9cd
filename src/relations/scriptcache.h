// What a run of script output or text search has read ahead for the scripters of one kind
// (the editor prefetchers of connection/objeditors.h): rows by key for one session, held
// by the run and found by the scripters while the run lasts. One run at a time per kind
// and session.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringBuilder>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class TDBConnection;
class TfrmObject;
struct TObjectEditorArgs;

template <class Row>
class TScriptCache {
public:
    explicit TScriptCache(TDBConnection *Connection) : FConnection(Connection) {}
    ~TScriptCache() { s_current.removeOne(this); }
    TScriptCache(const TScriptCache &) = delete;
    TScriptCache &operator=(const TScriptCache &) = delete;

    // A cache for the session that the scripters find until the result is let go; it
    // replaces an earlier one of the same session, while those of other sessions (the two
    // sides of a comparison) stay found.
    static std::shared_ptr<TScriptCache> Start(TDBConnection *Connection)
    {
        auto cache = std::make_shared<TScriptCache>(Connection);
        s_current.prepend(cache.get());
        return cache;
    }
    // Moved in: insert would copy the row, and a table's is large.
    void Insert(const QString &Key, Row Value) { FRows.emplace(Key, std::move(Value)); }
    // Room for the rows of a run at once: growing moves every row read before.
    void Reserve(qsizetype Count) { FRows.reserve(Count); }

    // The row read ahead for Key on this session, handed over once.
    static std::optional<Row> Take(const TDBConnection *Connection, const QString &Key)
    {
        TScriptCache *cache = of(Connection);
        if (!cache)
            return std::nullopt;
        const auto found = cache->FRows.find(Key);
        if (found == cache->FRows.end())
            return std::nullopt;
        std::optional<Row> row = std::move(*found);
        cache->FRows.erase(found);
        return row;
    }
    // The row for Key without handing it over (a value every object of the run shares).
    static std::optional<Row> Find(const TDBConnection *Connection, const QString &Key)
    {
        TScriptCache *cache = of(Connection);
        if (!cache || !cache->FRows.contains(Key))
            return std::nullopt;
        return cache->FRows.value(Key);
    }

private:
    // The newest cache of the session.
    static TScriptCache *of(const TDBConnection *Connection)
    {
        for (TScriptCache *cache : std::as_const(s_current))
            if (cache->FConnection == Connection)
                return cache;
        return nullptr;
    }

    TDBConnection *FConnection;
    QHash<QString, Row> FRows;
    inline static QList<TScriptCache *> s_current;
};

// The key of an object of a run: its schema, table (or empty) and name.
inline QString ScriptCacheKey(const QString &Schema, const QString &Table, const QString &Name)
{
    // Built in one allocation: every object of a run is keyed here.
    return Schema % QChar(u'\n') % Table % QChar(u'\n') % Name;
}

// The database's default tablespace, as an index, key or table without a tablespace of its
// own is written with it: read once per run (the prefetchers of indexes and constraints
// read it ahead), otherwise asked for. Empty when there is none.
QString DatabaseDefaultTablespace(TfrmObject *AOwner);
// Reads it ahead for the run that holds the result.
std::shared_ptr<void> PrefetchDefaultTablespace(TfrmObject *AOwner);

// The objects of one statement of a read-ahead: a few thousand names keep its parameter
// and its plan modest.
constexpr qsizetype AheadChunk = 2000;

// The objects of a read-ahead by schema, in pieces of at most Chunk objects in their order:
// Read gets each piece's schema and its tables and names as text array literals, the i-th
// table belonging to the i-th name (empty texts for kinds without a table).
void ForEachAheadPiece(
    const QList<TObjectEditorArgs> &Objects, qsizetype Chunk,
    const std::function<void(const QString &Schema, const QString &Tables, const QString &Names)> &Read);
// The same pieces as lists, for a reader that needs the names themselves.
void ForEachAheadPieceList(
    const QList<TObjectEditorArgs> &Objects, qsizetype Chunk,
    const std::function<void(const QString &Schema, const QStringList &Tables, const QStringList &Names)> &Read);
