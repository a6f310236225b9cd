// A query of a session: statement text with :NAME parameters, opened into a
// dataset of records fetched as they are needed, or executed. An opened result of
// one table with a usable key can be edited; views attached to the dataset follow
// it through its signals.
#pragma once

#include "platform/db/dbbackend.h"
#include "platform/db/dbcodec.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbparam.h"
#include "platform/db/dbrowstore.h"
#include "platform/db/dbsqltext.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDBConnection;
class EDBError;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// Which columns identify a record when it is written back.
enum TUpdateMode {
    upWhereKeyOnly, // the table's primary key (or a unique key of NOT NULL columns)
    upWhereAll,     // every column of the table that can be compared
    upWhereChanged, // the key and the changed columns
};

// A record's identity: it stays valid however many records are inserted or deleted
// around it, until its own record is deleted or the query closes; a null bookmark
// marks no record.
class TDBBookmark {
public:
    TDBBookmark() = default;
    bool IsNull() const { return m_key == 0; }
    quint64 Key() const { return m_key; }
    friend bool operator==(const TDBBookmark &a, const TDBBookmark &b) { return a.m_key == b.m_key; }
    friend bool operator!=(const TDBBookmark &a, const TDBBookmark &b) { return a.m_key != b.m_key; }

private:
    friend class TDBQuery;
    explicit TDBBookmark(quint64 key) : m_key(key) {}
    quint64 m_key = 0;
};

class TDBQuery : public QObject {
    Q_OBJECT
public:
    explicit TDBQuery(QObject *parent = nullptr);
    explicit TDBQuery(TDBConnection *connection, QObject *parent = nullptr);
    ~TDBQuery() override;

    // The session the query belongs to. While it reads for the program on the session the
    // road of the program's own reads chose (TDBConnection::TOwnReads), it still belongs to
    // this one, and goes where the road decides afresh at its next read.
    TDBConnection *Connection() const { return m_home ? m_home : m_connection; }
    void SetConnection(TDBConnection *connection);

    // --- the statement
    // Setting the text closes the query and, with parameter creation on, makes one
    // parameter per distinct :NAME marker (values start unassigned).
    void SetSQL(const QString &sql);
    QString SQL() const { return m_sql; }
    // On (the default): :NAME markers are parameters. Off: the text goes to the
    // server untouched, "::" casts and ":x" in bodies included.
    void SetParamCreate(bool on);
    bool ParamCreate() const { return m_paramCreate; }
    // On: the $n placeholders of the text are parameters "$1" ... too (with parameter
    // creation on), for statements taken from the server's statistics.
    void SetNumberedParams(bool on);
    void Prepare();
    void Unprepare() { m_prepared = false; }
    bool Prepared() const { return m_prepared; }
    // The kind of the statement (prepares first).
    TDBCommandKind CommandKind();

    int ParamCount() const { return int(m_params.size()); }
    TDBParam &Params(int index) { return m_params[index]; }
    // Names compare without regard to case (:Schema and :SCHEMA are one).
    TDBParam *FindParam(const QString &name);
    TDBParam &ParamByName(const QString &name); // throws EDBError when missing
    QStringList ParamNames() const;

    // --- running
    // Runs the statement and positions on its first record as soon as that has
    // arrived; further records come as the dataset moves. A statement without rows
    // opens an empty dataset without fields.
    void Open();
    // Sends the statement and returns without waiting for its answer, so that the server
    // works on it while the caller gets ready; the Open() that follows waits for its first
    // record (and raises what went wrong, sending included). Until then the query has no
    // fields or records; closing it, or another statement on the session, takes the
    // answer as for any open query.
    void BeginOpen();
    void Open(const QString &sql)
    {
        SetSQL(sql);
        Open();
    }
    // Runs the statement to its end (rows are counted, not kept).
    void ExecSQL();
    void ExecSQL(const QString &sql)
    {
        SetSQL(sql);
        ExecSQL();
    }
    void Close();
    bool Active() const { return m_state != dsInactive; }
    qint64 RowsAffected() const { return m_rowsAffected; }

    // On: the query is a read of the program's own (a list of the catalogs), never written.
    // Inside a transaction it goes in a savepoint that is rolled back once its rows have
    // come, sent with it in one exchange, so that it leaves the transaction as it was,
    // without the locks it took on the catalogs.
    void SetCatalogRead(bool on) { m_catalogRead = on; }
    bool CatalogRead() const { return m_catalogRead; }

    // Read-only queries are never written; an editable one (the default) learns at
    // Open whether its result can be written (CanModify).
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const { return m_readOnly; }
    // While the key lookup is still to come (SetDeferKeyLookup), a result whose columns
    // come from one table counts as writable; the lookup then decides.
    bool CanModify() const { return (m_canModify || (m_keyPending && m_pendingOid != 0)) && !m_readOnly; }
    // On: an editable query sends its statement alone, and learns its table's key only
    // once a view has shown the first rows (LookUpKey) or an edit needs it, rather than
    // with two parses and catalog reads before the statement. A view that paints the
    // first rows before anything else sets it.
    void SetDeferKeyLookup(bool on) { m_deferKeys = on; }
    bool DeferKeyLookup() const { return m_deferKeys; }
    bool KeyLookupPending() const { return m_keyPending; }
    // Learns the table's key now, in one catalog statement, when that is still to come.
    // The session takes one statement at a time: the query's own rows not read yet are
    // read first, as before a write of its own.
    void LookUpKey();
    void SetUpdateMode(TUpdateMode mode) { m_updateMode = mode; }
    TUpdateMode UpdateMode() const { return m_updateMode; }
    // "schema"."table" of the table writes go to (empty when not editable).
    QString UpdateTableName() const { return m_updateTable; }

    // --- fields
    int FieldCount() const { return int(m_fields.size()); }
    TDBField *Fields(int index) const; // throws EDBError past the last field
    TDBField *FindField(const QString &name) const;
    TDBField *FieldByName(const QString &name) const; // throws EDBError when missing
    QStringList FieldNames() const;

    // --- navigation
    void First();
    void Last();        // fetches every remaining record
    void Next();
    void Prior();
    int MoveBy(int distance); // returns how far it moved
    int RecNo() const { return m_cur + 1; } // 1-based; 0 without records
    void SetRecNo(int recNo);
    // Records fetched so far (all of them once Eof was reached by Last or Next).
    int RecordCount() const { return int(m_rows.size()); }
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const { return m_rows.empty(); }
    void FetchAll();
    // Fetches until `count` records are there or the result ends; true when they are.
    bool FetchTo(qsizetype count);
    bool FetchedAll() const { return !m_streaming; }
    // On (the default), a fetch also takes the records already arrived with those it was
    // asked for, a small result's worth at most, so that a small result ends at once (its
    // session free). Off, for a view that paints its first rows first: a fetch takes no
    // more than as many again as it was asked for, and the view calls ReadArrived once it
    // has painted.
    void SetReadSmallResultAhead(bool on) { m_smallAhead = on; }
    // Reads, without waiting for the server, the records that have already arrived, a small
    // result's worth at most; with the read-ahead on, the fetches took them already and it
    // reads nothing. True while the result may still end as a small one but the rest of it
    // has not arrived yet (a busy server, a slow statement): the view asks again later.
    bool ReadArrived();
    // Fetching stops, keeping the records read so far, once they take this many
    // bytes (default: a quarter of the physical memory) or when the progress hook
    // answers false; FetchStopped then tells that the rest of the result was not read.
    void SetFetchLimit(qint64 bytes) { m_fetchLimit = bytes; }
    qint64 FetchLimit() const { return m_fetchLimit; }
    static qint64 DefaultFetchLimit();
    // Called with the number of records read, every few thousand records while a
    // walk waits for more (FetchAll, Last, a jump far ahead).
    void SetFetchProgress(std::function<bool(qsizetype records)> hook) { m_fetchProgress = std::move(hook); }
    // Stops fetching now (the records read stay).
    void StopFetch();
    bool FetchStopped() const { return m_fetchStopped; }
    // A stop now (StopFetch, Close) cancels the statement on the server rather than read
    // it to its end, so that whatever it changed is undone. Surely where it runs in the user's
    // transaction after a mark of the session's (StopSurelyUndoes): the session goes back to
    // that mark, also when the server had run the statement to its end and only its rows were
    // still to come. Outside any transaction only while the server still runs it: one that has
    // run to its end there, the server has committed.
    bool StopCancels() const;
    bool StopSurelyUndoes() const;
    // The statement was stopped before its end and is undone: it failed on the server (the
    // stop's cancel, Esc during a wait for its rows, or its own error while the rest was
    // dropped), or the session went back to the mark before it in the user's transaction.
    // Holds until the query opens again.
    bool StopCancelled() const { return m_stopCancelled; }
    // The statement was stopped too late to be undone: it ran outside any transaction, and
    // the server had run it to its end, and committed it, before the stop's cancel came.
    // Holds until the query opens again.
    bool StopCommitted() const { return m_stopCommitted; }
    // What becomes of the records not read yet when another statement needs the session
    // while this query still streams them. Off (the default): they are read first, as a
    // caller that walks a result while it runs other statements needs every one. On, for
    // a view of a result that may be large: the reading stops there (as StopFetch), the
    // records read stay, and FetchStopped() tells that the rest was not read. A statement
    // that may lock or change rows (anything but a plain query) is always read to its end,
    // and so is the query itself before a write of its own (Post, Delete).
    void SetStopWhenOvertaken(bool on) { m_stopWhenOvertaken = on; }
    bool StopWhenOvertaken() const { return m_stopWhenOvertaken; }
    // What the statement may change on the server while its rows are read, so that a stop
    // half-way undoes it, and a second run does it again: what the text's rule says
    // (StatementMayWrite; locks count unless `locksToo` is off). A plain query opened while
    // SetLearnWrites is on has the catalog's word instead on the routines it calls and on
    // the views and tables it names: it may write when one of those routines, or one that
    // a view or a row security policy calls, may (a volatile one). What views and policies
    // call is asked the first time this is (on the road of the program's own reads); where
    // that cannot be known, it may.
    bool MayWrite(bool locksToo = true) const;
    // On: each open of a plain query first asks the catalog what it calls and reads (one
    // statement of the layer's own).
    void SetLearnWrites(bool on) { m_learnWrites = on; }
    bool LearnWrites() const { return m_learnWrites; }

    // --- bookmarks
    TDBBookmark GetBookmark() const;
    // The bookmark of a fetched record by 1-based number, without moving (grids).
    TDBBookmark BookmarkAt(int recNo) const;
    // Every record made after this call gets a bookmark whose Key() is greater.
    quint64 BookmarkHorizon() const { return m_lastId; }
    // 1-based number of a bookmarked record; 0 when the bookmark is not valid.
    int RecNoOf(const TDBBookmark &bookmark) const;
    void GotoBookmark(const TDBBookmark &bookmark); // throws EDBError when invalid
    bool BookmarkValid(const TDBBookmark &bookmark) const;
    // -1, 0 or 1 by the records' order in the dataset; a null bookmark comes first.
    int CompareBookmarks(const TDBBookmark &a, const TDBBookmark &b) const;

    // --- attached views
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disabled > 0; }

    // --- editing
    TDataSetState State() const { return m_state; }
    bool Modified() const { return m_modified; }
    void Edit();
    void Insert();  // a new record before the current one
    void Append();  // a new record after the last one
    // Writes the edited record. On failure the record stays in edit (insert) state
    // and the server's error is raised.
    void Post();
    void Cancel();
    void Delete();
    // Posts a modified record, cancels an unmodified one.
    void CheckBrowseMode();
    // Tells attached views to write pending input into the fields (Post does this).
    void UpdateRecord();

signals:
    // The query is about to close, its fields and records still there (a view keeps
    // what it wants of them, the column widths say).
    void aboutToClose();
    void activeChanged(bool active);
    void dataSetChanged();    // records added, removed or re-read
    void dataSetScrolled();   // the current record moved
    void layoutChanged();     // fields or their display properties changed
    void stateChanged();      // editing began or ended
    void recordChanged(int fieldIndex); // a value of the current record; -1 for all
    // A post or a deletion went through on the server, in whatever transaction the session's
    // rule gave it (TDBConnection::SetManualTransactions): the session's transaction status
    // now says whether it is committed. Told also while the views are disabled.
    void recordWritten();
    void updateRecordRequested();       // views write pending input now

private:
    friend class TDBField;
    friend class TDBConnection;

    // The table an editable result is written to.
    struct TableInfo {
        TDBOid oid = 0;
        QString name;                // "schema"."table"
        QHash<int, QString> columns; // attnum -> column name
        QSet<int> notNull;
        QSet<int> generated;
        QList<int> key;              // attnums of the key the writes use
    };

    TDBConnection &connection() const;
    void checkActive() const;
    void notify(void (TDBQuery::*signal)());
    void afterMove();
    bool fetchTo(qsizetype count);
    void readArrived(qsizetype records);
    void readEvent(bool wait, bool *more);
    // Open in two halves: up to the statement sent, then up to its first record.
    void sendOpen();
    void finishOpen();
    // `work`: the read begins the user's transaction where one is begun for the user's work.
    void openStream(const QList<TDBWireParam> &wire, const QStringList &trace, bool work = false);
    void openCursor(const QList<TDBWireParam> &wire, const QStringList &trace);
    void fetchCursorBatch();
    // False when the cursor is gone (the statements before ended it): the query then
    // stops as a cut result. A cursor a rollback to a savepoint may have ended is asked
    // for on the server.
    bool cursorStillOpen();
    // The session ended the cursor (a rollback, a lost connection): the records read stay,
    // and the result says that the rest was not read. Nothing more goes to the cursor.
    void cursorEnded();
    void closeCursor();
    void storeRow(TDBBackend &backend);
    // Another statement needs the session: the rest of the streamed records is taken,
    // or, for a query that stops when overtaken, left unread.
    void yieldSession();
    void finishStream();
    void takeOwnRows();
    void abandonStream();
    void buildFields(const QList<TDBColumnDesc> &columns);
    void applyTableInfo();
    void learnEditability(const TDBStatementText &text, const QList<TDBWireParam> &params);
    // Whether the routines in `calls` may write, and which of the relations the plain query
    // names run something when read (m_reachedFrom); readsWriting() answers for those.
    void learnWrites(const QList<TSQLRoutineName> &calls);
    // Whether what the relations of m_reachedFrom run when read may write: asked of the catalog
    // the first time it is needed, on the road of the program's own reads.
    bool readsWriting() const;
    // The table and key an editable result of table `oid` writes by; `columns` as the
    // result describes them.
    void lookUpTable(TDBOid oid, const QList<TDBColumnDesc> &columns);
    // The table all columns of a result come from; 0 for none or several.
    static TDBOid singleTableOf(const QList<TDBColumnDesc> &columns);
    void ensureKey()
    {
        if (m_keyPending)
            LookUpKey();
    }
    // Closes, prepares and checks the session; the parameters' wire values.
    QList<TDBWireParam> startRun(QStringList *trace);
    void insertSlot(qsizetype at);
    // A new record before the current one, or after the last; Insert and Append.
    void beginInsert(bool AtEnd);
    void eraseSlot(qsizetype at);
    void buildPositions();
    void renumberFrom(qsizetype at);
    qsizetype indexOfKey(quint64 id) const;
    quint64 idAt(qsizetype index) const { return m_ids.empty() ? quint64(index + 1) : m_ids[size_t(index)]; }
    void beginEdit(TDataSetState state, qsizetype at);
    void endEdit();
    struct WriteStatement;
    QByteArrayView cell(qsizetype index, int column) const;
    bool cellIsNull(qsizetype index, int column) const;
    void setCell(int column, std::optional<QByteArray> value);
    void changedColumns(WriteStatement &w, QList<QPair<QString, QString>> *changed,
                        QStringList *returning) const;
    void writeReturning(const QString &sql, const WriteStatement &w);
    void writeInsert();
    void writeUpdate();
    void writeDelete();
    QString whereClause(const dbrow::Values &original, WriteStatement &w) const;
    bool isTableField(const TDBField &field) const;
    const char *storeReturned(const QStringList &row);

    TDBConnection *m_connection = nullptr;
    // The session the query is bound to while it reads on the session of the program's own
    // reads instead (TDBConnection::TOwnReads); null otherwise.
    TDBConnection *m_home = nullptr;
    // Bound to another session without closing (the road of the own reads).
    void rebind(TDBConnection *connection);
    QString m_sql;
    bool m_paramCreate = true;
    bool m_numberedParams = false;
    bool m_prepared = false;
    TDBStatementText m_text;
    TDBCommandKind m_kind = skUnknown;
    std::vector<TDBParam> m_params;

    TDataSetState m_state = dsInactive;
    bool m_readOnly = false;
    bool m_catalogRead = false;
    bool m_canModify = false;
    bool m_deferKeys = false;
    bool m_keyPending = false; // the key lookup is still to come
    TDBOid m_pendingOid = 0;   // the one table the result's columns come from
    TUpdateMode m_updateMode = upWhereKeyOnly;
    QString m_updateTable;
    std::unique_ptr<TableInfo> m_table;
    std::vector<std::unique_ptr<TDBField>> m_fields;
    TDBRowArena m_arena;
    TDBTextCodec m_codec; // the session's encoding when the query was opened
    // The records' rows; nullptr for a new record not yet posted. A QList grows in place
    // (realloc), where a vector of a million rows would copy itself into fresh memory
    // at every doubling.
    QList<const char *> m_rows;
    qsizetype m_cur = -1;
    bool m_bof = true;
    bool m_eof = true;
    bool m_streaming = false;
    bool m_discarding = false;
    bool m_cursorMode = false; // rows come by FETCH from m_cursor
    bool m_openBegun = false;  // BeginOpen sent the statement; Open has not finished it
    std::unique_ptr<EDBError> m_beginError; // why BeginOpen could not send it
    QString m_cursor;
    // The cursor's transaction has committed: a WITH HOLD cursor then lives until closed,
    // whatever later transactions do. Before that, a rollback of its transaction ends it.
    bool m_cursorHeld = false;
    // A rollback to a savepoint came since the cursor was declared: it ended the cursor
    // exactly when the savepoint was set before the cursor was declared.
    bool m_cursorInDoubt = false;
    int m_fetchSize = 0;
    QList<TDBColumnDesc> m_described; // the statement's columns, learned before opening
    std::unique_ptr<EDBError> m_streamError;
    qint64 m_rowsAffected = 0;
    quint64 m_lastId = 0;
    // Position of every record by id - 1 (NoPosition once deleted), and the id (its
    // bookmark, never reused while open) of every record by position; both empty while
    // the records are exactly those fetched, in order, where the position is id - 1.
    std::vector<quint32> m_positions;
    std::vector<quint64> m_ids;
    qint64 m_fetchLimit = DefaultFetchLimit();
    std::function<bool(qsizetype)> m_fetchProgress;
    bool m_stopRequested = false;
    bool m_fetchStopped = false;
    bool m_stopCancelled = false;
    bool m_stopCommitted = false;
    bool m_stopWhenOvertaken = false;
    bool m_learnWrites = false;
    bool m_writesLearned = false; // the catalog was asked at the last open
    bool m_readsWriting = false;  // and said it may write
    // The relations the query names that run something when read (views, row security), as
    // an array of their oids, when the question of what they reach is still to be asked.
    mutable QString m_reachedFrom;
    mutable bool m_reachedWrites = false; // its answer, once asked
    // What the catalog's word was given for: the statement, the statements that may have
    // changed something the session had sent with it, and the transactions it had seen end.
    QString m_learnedSql;
    quint64 m_learnedChanges = 0;
    quint64 m_learnedSerial = 0;
    bool m_smallAhead = true;
    bool m_closing = false; // aboutToClose is being told

    dbrow::Values m_buffer; // the record being edited
    QList<bool> m_changed;
    bool m_modified = false;
    qsizetype m_editAt = -1;
    qsizetype m_returnTo = -1; // where Cancel of an insert goes back to

    int m_disabled = 0;
    bool m_missedChange = false;
    bool m_missedActive = false;
};
