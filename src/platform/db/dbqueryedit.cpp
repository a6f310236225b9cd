// Editable results: which table a result can be written to and by which key, and
// the edit, insert, post, cancel and delete of its records.
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"

#include <QHash>
#include <QSet>
#include <array>

namespace {

// Doubles embedded quotes and wraps the name, so that any table or column name stays a single
// identifier: a"b becomes "a""b".
QString quoteName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\""))
        + QLatin1Char('"');
}

// Types without an equality operator cannot identify a record.
constexpr std::array<TDBOid, 7> kNotComparable = {pgtype::Json, pgtype::Xml, pgtype::Point,
                                                  601 /*lseg*/, 602 /*path*/, 604 /*polygon*/,
                                                  628 /*line*/};

// Asked only under upWhereAll: a column of one of these types is left out of the WHERE clause,
// since comparing it would make the whole statement fail.
bool comparable(TDBOid oid)
{
    return std::find(kNotComparable.begin(), kNotComparable.end(), oid) == kNotComparable.end();
}

// A boolean cast to text reads "true", while one sent as it is reads "t"; both forms count.
bool isYes(const QString &text)
{
    return text == QLatin1String("t") || text == QLatin1String("true");
}

} // namespace

// ---------------------------------------------------------------- editability

TDBOid TDBQuery::singleTableOf(const QList<TDBColumnDesc> &columns)
{
    TDBOid oid = 0;
    // Expressions carry table oid 0 and do not count against the table: oids 500, 0, 500 give 500,
    // while 500, 0, 501 give 0. A result made of expressions alone gives 0 too.
    for (const TDBColumnDesc &c : columns) {
        if (c.tableOid == 0)
            continue;
        if (oid != 0 && c.tableOid != oid)
            return 0; // columns of two tables: read-only
        oid = c.tableOid;
    }
    return oid;
}

// Describes the statement without running it, keeps its columns in m_described for the open that
// follows, and looks up the table when they point to a single one. A failure is raised in terms of
// the caller's own text, with what became of the transaction when a mark was set before the
// describe.
void TDBQuery::learnEditability(const TDBStatementText &text, const QList<TDBWireParam> &params)
{
    TDBConnection &conn = *m_connection;
    conn.takeSession(nullptr);
    TDBRequest request;
    request.sql = text.Encoded(conn.m_backend->Codec());
    request.params = params;
    request.original = text.original;
    const bool marked = conn.markAheadOfDescribe(text.original);
    QList<TDBColumnDesc> columns;
    try {
        columns = conn.m_backend->Describe(request);
    } catch (const EDBError &e) {
        EDBError error = conn.callerError(e, text);
        if (marked)
            error.setTxOutcome(conn.backToMarkAfterDescribe());
        throw error;
    }
    m_described = columns;
    if (const TDBOid oid = singleTableOf(columns))
        lookUpTable(oid, columns);
}

// The deferred counterpart of learnEditability: the fields already exist, so their table origins
// stand in for the described columns. A second call finds nothing pending and returns.
void TDBQuery::LookUpKey()
{
    if (!m_keyPending)
        return;
    checkActive();
    m_connection->checkUsable();
    // The session answers one statement at a time.
    if (m_streaming && !m_cursorMode)
        finishStream();
    // Cleared before the catalog is asked: from here CanModify() answers by m_canModify alone,
    // which lookUpTable sets only when it finds a way to write.
    m_keyPending = false;
    const TDBOid oid = std::exchange(m_pendingOid, 0);
    if (oid == 0)
        return;
    QList<TDBColumnDesc> columns;
    // lookUpTable reads just these two members of a description, so the others stay at their
    // defaults.
    for (const auto &f : m_fields) {
        TDBColumnDesc d;
        d.tableOid = f->m_tableOid;
        d.tableColumn = f->m_tableColumn;
        columns.append(d);
    }
    lookUpTable(oid, columns);
    // The fields were built before the key was known; their read-only, required, generated and key
    // marks are set now.
    applyTableInfo();
}

// Leaves m_table, m_updateTable and m_canModify untouched on every early return; they are set
// together at the end, so a writable result has its table information complete.
void TDBQuery::lookUpTable(TDBOid oid, const QList<TDBColumnDesc> &columns)
{
    TDBConnection &conn = *m_connection;
    auto table = std::make_unique<TableInfo>();
    table->oid = oid;
    // Naming attgenerated on a server whose catalog lacks it would fail the whole statement, so
    // there the constant false takes its place and the rows keep their five columns.
    const QString generated = ServerHas(TServerFeature::GeneratedColumns, conn.ServerVersion())
        ? QStringLiteral("a.attgenerated <> ''")
        : QStringLiteral("false");
    // The table, its columns and its unique keys in one statement: part 0 the table, 1 a
    // column, 2 a key (the primary key first, else unique keys in the order they were made).
    const QString sql = QStringLiteral(
        "SELECT 0 AS part, 0 AS ord, n.nspname::text, c.relname::text, c.relkind::text "
        "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.oid = :OID::oid "
        "UNION ALL SELECT 1, a.attnum::int, a.attname::text, a.attnotnull::text, (%1)::text "
        "FROM pg_catalog.pg_attribute a WHERE a.attrelid = :OID::oid AND a.attnum > 0 AND NOT a.attisdropped "
        "UNION ALL SELECT 2, (row_number() OVER (ORDER BY i.indisprimary DESC, i.indexrelid))::int, "
        "i.indkey::text, NULL, NULL FROM pg_catalog.pg_index i "
        "WHERE i.indrelid = :OID::oid AND i.indisunique AND i.indisvalid "
        "AND i.indpred IS NULL AND i.indexprs IS NULL ORDER BY 1, 2").arg(generated);
    // Key rows in the order of preference the statement gave them. Partial indexes are left out
    // because they are unique over some rows only, and expression indexes because their parts are
    // not plain columns.
    QList<QStringList> keys;
    try {
        const QList<QStringList> rows = conn.select(sql, {QString::number(oid)}, true);
        // Sorting by part puts the table's row first, so another part in front means that the
        // table was not found. Only ordinary (r) and partitioned (p) tables go on; a view, for
        // one, stays read-only.
        if (rows.isEmpty() || rows[0][0] != QLatin1String("0")
            || (rows[0][4] != QLatin1String("r") && rows[0][4] != QLatin1String("p")))
            return;
        // Quoted once here; the write statements insert this name as it stands.
        table->name = quoteName(rows[0][2]) + QLatin1Char('.') + quoteName(rows[0][3]);
        for (const QStringList &r : rows) {
            if (r[0] == QLatin1String("2")) {
                keys.append(r);
                continue;
            }
            if (r[0] != QLatin1String("1"))
                continue;
            const int attnum = r[1].toInt();
            table->columns.insert(attnum, r[2]);
            if (isYes(r[3]))
                table->notNull.insert(attnum);
            if (isYes(r[4]))
                table->generated.insert(attnum);
        }
    } catch (const EDBError &e) {
        // A cancel is the user's stop of the statement the lookup serves.
        if (e.IsConnectionLost() || e.IsCancelled())
            throw;
        return; // no right to read the catalog: the result stays read-only
    }
    // The primary key first, else a unique key of NOT NULL columns; every key column must
    // be in the result.
    QSet<int> inResult;
    // A key column missing from the result would leave the WHERE clause without the old value it
    // needs.
    for (const TDBColumnDesc &c : columns)
        if (c.tableOid == oid)
            inResult.insert(c.tableColumn);
    // Takes the first key whose columns all qualify. With indkey "1 3", columns 1 and 3 must both
    // be NOT NULL and in the result; if 3 is not shown, the next key is tried. NOT NULL matters
    // because a unique key normally admits several rows with NULL, which "=" would never match.
    for (const QStringList &k : std::as_const(keys)) {
        QList<int> attnums;
        bool usable = true;
        for (const QString &part : k[2].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const int attnum = part.toInt();
            usable = usable && table->notNull.contains(attnum) && inResult.contains(attnum);
            attnums.append(attnum);
        }
        if (usable && !attnums.isEmpty()) {
            table->key = attnums;
            break;
        }
    }
    // upWhereAll compares the columns themselves and can do without a key; the other modes would
    // have nothing to find the record by.
    if (table->key.isEmpty() && m_updateMode != upWhereAll)
        return;
    m_updateTable = table->name;
    m_table = std::move(table);
    m_canModify = true;
}

void TDBQuery::applyTableInfo()
{
    if (!m_table)
        return;
    QSet<int> seen;
    for (const auto &f : m_fields) {
        if (!isTableField(*f)) {
            f->m_readOnly = true; // an expression or another table's column
            continue;
        }
        const int attnum = f->m_tableColumn;
        f->m_required = m_table->notNull.contains(attnum);
        f->m_generated = m_table->generated.contains(attnum);
        f->m_key = m_table->key.contains(attnum);
        // A column shown twice is written through its first field only.
        if (seen.contains(attnum) || f->m_generated)
            f->m_readOnly = true;
        // Added after the test above, or a column's first field would find itself and become
        // read-only.
        seen.insert(attnum);
    }
}

bool TDBField::CanModify() const
{
    const TDBQuery *q = m_dataSet;
    // Before the lookup neither m_table nor the generated marks exist, so the answer is
    // provisional: a field of the pending table counts as writable. Edit and beginInsert settle
    // the lookup before any value can be set.
    if (q->m_keyPending)
        return q->CanModify() && !m_readOnly && m_tableOid == q->m_pendingOid;
    return q->CanModify() && !m_readOnly && q->m_table && m_tableOid == q->m_table->oid
        && !m_generated;
}

// ---------------------------------------------------------------- edit states

void TDBQuery::beginEdit(TDataSetState state, qsizetype at)
{
    m_state = state;
    m_editAt = at;
    m_changed = QList<bool>(qsizetype(m_fields.size()), false);
    m_modified = false;
    // The edit works on an unpacked copy. The stored row keeps the values as read, which Cancel
    // falls back on and whereClause finds the record by. A new record has no stored row and starts
    // with NULL in every field.
    if (state == dsEdit)
        m_buffer = dbrow::Unpack(m_rows[at], int(m_fields.size()));
    else
        m_buffer = dbrow::Values(qsizetype(m_fields.size()), std::nullopt);
    // Told last, so that the views find the buffer and the change marks ready.
    notify(&TDBQuery::stateChanged);
}

// Drops the buffer without touching the records: Post has stored the new row, or Cancel removed
// the slot, before calling this.
void TDBQuery::endEdit()
{
    m_state = dsBrowse;
    m_editAt = -1;
    m_buffer.clear();
    m_changed.clear();
    m_modified = false;
    notify(&TDBQuery::stateChanged);
}

void TDBQuery::Edit()
{
    checkActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    // Must come before CanModify(), which says yes provisionally while the lookup is pending.
    ensureKey();
    if (!CanModify())
        throw EDBError::client(dbmsg::readOnlyDataset());
    // With no record to edit, editing starts a new one.
    if (m_rows.empty()) {
        Insert();
        return;
    }
    beginEdit(dsEdit, m_cur);
}

void TDBQuery::Insert()
{
    beginInsert(false);
}

void TDBQuery::Append()
{
    beginInsert(true);
}

void TDBQuery::beginInsert(bool AtEnd)
{
    checkActive();
    // Ends an edit in progress first, by a post if it was modified; if that post fails, its error
    // leaves here and no new record is made.
    CheckBrowseMode();
    ensureKey();
    if (!CanModify())
        throw EDBError::client(dbmsg::readOnlyDataset());
    // The rows are read before the slot is made, so that no fetched record lands behind an
    // appended one.
    FetchAll();
    // With m_cur at 4, Insert takes position 4 and the record there moves to 5; without records
    // m_cur is -1 and the new one goes to 0.
    const qsizetype at = AtEnd ? qsizetype(m_rows.size()) : m_cur < 0 ? 0 : m_cur;
    // Taken before the slot shifts the records; once Cancel has erased the slot, this index means
    // the same record again.
    m_returnTo = m_cur;
    insertSlot(at);
    m_cur = at;
    m_bof = m_eof = false;
    beginEdit(dsInsert, at);
    notify(&TDBQuery::dataSetChanged);
}

void TDBQuery::setCell(int column, std::optional<QByteArray> value)
{
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDBError::client(dbmsg::notEditing());
    TDBField *f = m_fields[size_t(column)].get();
    if (!f->CanModify())
        throw EDBError::client(dbmsg::fieldReadOnly(f->m_name));
    // The value is already in the session's encoding, with nullopt for NULL. The comparison below
    // is by bytes, so 1.0 typed over 1.00 is a change.
    m_buffer[column] = std::move(value);
    // A value set back to the one the record was read with is no change: an edit taken
    // back, or a value typed again as it was, writes nothing.
    const char *row = m_state == dsEdit ? m_rows[m_editAt] : nullptr;
    const bool same = row
        && (m_buffer[column] ? !dbrow::IsNull(row, column)
                                   && dbrow::Cell(row, int(m_fields.size()), column) == QByteArrayView(*m_buffer[column])
                             : dbrow::IsNull(row, column));
    // An insert has no stored row to compare with, so every value set counts as changed, NULL
    // included: an explicit NULL is then sent, where an untouched column gets its default.
    m_changed[column] = !same;
    // Worked out over all fields, so that taking back the last remaining change makes the record
    // unmodified again.
    m_modified = m_changed.contains(true);
    if (m_disabled)
        m_missedChange = true;
    else
        emit recordChanged(column);
}

void TDBQuery::UpdateRecord()
{
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDBError::client(dbmsg::notEditing());
    notify(&TDBQuery::updateRecordRequested);
}

void TDBQuery::takeOwnRows()
{
    // Records still streaming are read before the query's own write takes the session,
    // however the query treats other statements: its records are the ones being edited.
    if (m_streaming && !m_cursorMode) {
        m_connection->checkUsable();
        finishStream();
    }
}

void TDBQuery::Post()
{
    checkActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    // Views may still hold typed input; m_modified can be judged only after they have written it.
    UpdateRecord();
    // Only an edit can end without a statement. An insert with nothing set still goes to the
    // server, as a row of defaults.
    if (m_state == dsEdit && !m_modified) {
        endEdit();
        return;
    }
    const bool inserting = m_state == dsInsert;
    takeOwnRows();
    // An error leaves from here, before endEdit, so the state and the buffer survive for another
    // try.
    m_connection->runWriteUnit([&] {
        if (inserting)
            writeInsert();
        else
            writeUpdate();
    });
    endEdit();
    notify(&TDBQuery::dataSetChanged);
    emit recordWritten();
}

void TDBQuery::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    if (m_state == dsInsert) {
        eraseSlot(m_editAt);
        // Back to the record left by the insert: m_returnTo 4 with five records gives 4. Begun on
        // an empty dataset, m_returnTo is -1 and the result min(0, -1) = -1, no current record.
        m_cur = std::min<qsizetype>(m_returnTo < 0 ? 0 : m_returnTo,
                                    qsizetype(m_rows.size()) - 1);
        m_bof = m_eof = m_rows.empty();
    }
    endEdit();
    notify(&TDBQuery::dataSetChanged);
}

void TDBQuery::CheckBrowseMode()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    // An untouched new record is dropped here, whereas calling Post directly would insert it.
    if (m_modified)
        Post();
    else
        Cancel();
}

void TDBQuery::Delete()
{
    checkActive();
    // A new record exists only in the dataset, so removing it needs no statement.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (m_rows.empty())
        throw EDBError::client(dbmsg::emptyDataset());
    ensureKey();
    if (!CanModify())
        throw EDBError::client(dbmsg::readOnlyDataset());
    // Ending the edit also clears the change marks, so under upWhereChanged the deletion finds the
    // record by its key alone.
    if (m_state == dsEdit)
        Cancel();
    takeOwnRows();
    m_connection->runWriteUnit([&] { writeDelete(); });
    // Erased only once the server has deleted the row. The position stays and now means the
    // following record; after deleting index 4 of five records it moves to 3, and after the only
    // record to -1.
    eraseSlot(m_cur);
    if (m_cur >= qsizetype(m_rows.size()))
        m_cur = qsizetype(m_rows.size()) - 1;
    m_bof = m_eof = m_rows.empty();
    notify(&TDBQuery::dataSetChanged);
    emit recordWritten();
}

// ---------------------------------------------------------------- writes

// A statement of ours with $n parameters taken from cell values.
struct TDBQuery::WriteStatement {
    // Held by reference: the codec, here the query's m_codec, must outlive the statement.
    const TDBTextCodec &codec;
    QList<TDBWireParam> params;
    QStringList trace;

    // Appends the value and returns its placeholder, so numbers follow the order of the calls: the
    // first value is $1, the next $2. NULL travels as a flag, which keeps it apart from an empty
    // value.
    QString param(const std::optional<QByteArray> &value, TDBOid type)
    {
        TDBWireParam p;
        p.typeOid = type;
        p.isNull = !value.has_value();
        if (value)
            p.data = *value;
        params.append(p);
        trace.append(value ? codec.DecodeLenient(*value) : QString());
        return QLatin1Char('$') + QString::number(params.size());
    }
};

namespace {

QString returningClause(const QStringList &columns)
{
    return QStringLiteral(" RETURNING ") + columns.join(QStringLiteral(", "));
}

} // namespace

bool TDBQuery::isTableField(const TDBField &field) const
{
    // The lookup reads columns with attnum above 0 only, so system columns such as ctid are not
    // table fields here.
    return m_table && field.m_tableOid == m_table->oid
        && m_table->columns.contains(field.m_tableColumn);
}

// Conditions that find the record by the values it was read with. The parameters continue the
// numbering in w, so the SET list must have taken its own first.
QString TDBQuery::whereClause(const dbrow::Values &original, WriteStatement &w) const
{
    QStringList conditions;
    QSet<int> done;
    for (const auto &f : m_fields) {
        // A column shown by several fields gives one condition.
        if (!isTableField(*f) || done.contains(f->m_tableColumn))
            continue;
        const bool key = m_table->key.contains(f->m_tableColumn);
        bool use = false;
        switch (m_updateMode) {
        case upWhereKeyOnly: use = key; break;
        case upWhereChanged: use = key || m_changed.value(f->m_index); break;
        case upWhereAll: use = comparable(f->m_typeOid) && !IsBlobKind(f->DataType()); break;
        }
        if (!use)
            continue;
        done.insert(f->m_tableColumn);
        // Chosen key columns are NOT NULL, so a plain "=" is enough and lets the server use the
        // key's index. Other columns may hold NULL, which "=" would never match.
        const bool equals = key && m_updateMode != upWhereAll;
        conditions.append(quoteName(m_table->columns.value(f->m_tableColumn))
                          + (equals ? QStringLiteral(" = ") : QStringLiteral(" IS NOT DISTINCT FROM "))
                          + w.param(original[f->m_index], f->m_typeOid));
    }
    return conditions.join(QStringLiteral(" AND "));
}

// The returned cells follow the table fields in field order, as changedColumns listed them. For
// fields id, an expression and name, cell 0 goes to id and cell 1 to name, while the expression
// keeps its buffered value.
const char *TDBQuery::storeReturned(const QStringList &row)
{
    dbrow::Values values;
    int next = 0;
    for (const auto &f : m_fields) {
        if (!isTableField(*f)) {
            values.append(m_buffer.value(f->m_index));
            continue;
        }
        const QString cell = row.value(next++);
        values.append(cell.isNull() ? std::optional<QByteArray>() : m_codec.Encode(cell));
    }
    return dbrow::Build(m_arena, values);
}

// The written columns of the edited record: every column of the table goes into
// RETURNING (the record is read back as the server stored it), the changed ones
// into `changed` as "name" and its parameter.
void TDBQuery::changedColumns(WriteStatement &w, QList<QPair<QString, QString>> *changed,
                              QStringList *returning) const
{
    for (const auto &f : m_fields) {
        if (!isTableField(*f))
            continue;
        const QString column = quoteName(m_table->columns.value(f->m_tableColumn));
        // A column shown twice is listed twice, since storeReturned takes one cell for each field.
        returning->append(column);
        if (m_changed.value(f->m_index) && f->CanModify())
            changed->append({column, w.param(m_buffer[f->m_index], f->m_typeOid)});
    }
}

void TDBQuery::writeReturning(const QString &sql, const WriteStatement &w)
{
    const QList<QStringList> rows = m_connection->select(TDBStatementText::Plain(sql), w.params, w.trace,
                                                         TDBConnection::readSend(false));
    // No row means that the record no longer matches its old values or is gone; several mean that
    // the conditions did not single it out. In both cases the stored row is left as it was.
    if (rows.size() != 1)
        throw EDBError::client(dbmsg::recordChanged());
    m_rows[m_editAt] = storeReturned(rows.first());
}

void TDBQuery::writeUpdate()
{
    // Taken from the stored row rather than the buffer, so that an edited key still finds its
    // record: changing id from 5 to 7 gives SET "id" = $1 with 7 and WHERE "id" = $2 with 5.
    const dbrow::Values original = dbrow::Unpack(m_rows[m_editAt],
                                                 int(m_fields.size()));
    WriteStatement w{m_codec, {}, {}};
    QList<QPair<QString, QString>> changed;
    QStringList returning;
    changedColumns(w, &changed, &returning);
    if (changed.isEmpty())
        return;
    QStringList sets;
    for (const auto &[column, param] : changed)
        sets.append(column + QStringLiteral(" = ") + param);
    // whereClause adds to w while the text is being built; writeReturning receives w by reference
    // and so sends those parameters too.
    writeReturning(QStringLiteral("UPDATE ") + m_table->name + QStringLiteral(" SET ")
                       + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ")
                       + whereClause(original, w) + returningClause(returning),
                   w);
}

void TDBQuery::writeInsert()
{
    WriteStatement w{m_codec, {}, {}};
    QList<QPair<QString, QString>> changed;
    QStringList returning;
    changedColumns(w, &changed, &returning);
    QStringList columns;
    QStringList values;
    for (const auto &[column, param] : changed) {
        columns.append(column);
        values.append(param);
    }
    QString sql = QStringLiteral("INSERT INTO ") + m_table->name;
    // An empty column list is not valid SQL; this form lets the server fill every column.
    if (columns.isEmpty())
        sql += QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (") + columns.join(QStringLiteral(", "))
            + QStringLiteral(") VALUES (") + values.join(QStringLiteral(", ")) + QLatin1Char(')');
    writeReturning(sql + returningClause(returning), w);
}

void TDBQuery::writeDelete()
{
    // Delete has ended any edit by now, so the record is found by m_cur, not m_editAt.
    const dbrow::Values original = dbrow::Unpack(m_rows[m_cur],
                                                 int(m_fields.size()));
    WriteStatement w{m_codec, {}, {}};
    const QString sql = QStringLiteral("DELETE FROM ") + m_table->name + QStringLiteral(" WHERE ")
        + whereClause(original, w);
    const qint64 affected = m_connection->run(TDBStatementText::Plain(sql), w.params, w.trace, {});
    // The row count plays the part that the returned row has in writeReturning: anything but
    // exactly one is an error, raised before Delete erases the record.
    if (affected != 1)
        throw EDBError::client(dbmsg::recordChanged());
}
