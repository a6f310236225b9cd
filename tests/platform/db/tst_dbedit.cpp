// Editable results and transactions against the test server: which results can be
// written, post, insert, cancel, delete, key violations, bookmarks across changes,
// units of work inside and outside an open transaction, how a write ends under the
// session's rule.
#include "dbtestutil.h"

#include "platform/db/dbquery.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Drives TDBQuery and TDBConnection against a live server and compares three views of each step:
// the query's own state, the statements kept in the connection's trace, and what a second session
// can read. The schema is built once per suite, and before each test the tables are emptied and
// filled again, so record numbers and ids are predictable. Tests that check exact SQL clear the
// trace right before the call under test, so that only its statements remain. A read through the
// second session tells committed work from work that is still pending, which the writing
// connection could not show.
class Edit : public dbtest::DbTest {
protected:
    // GoogleTest runs this once per suite, not per test, and the parameterized suites derived from
    // Edit inherit it and run it again. The CREATE statements carry no IF NOT EXISTS, so they
    // count on a database that does not have these tables yet.
    static void SetUpTestSuite()
    {
        createDatabase(u"dbedit"_s);
        // The tables differ in what could identify a row: items has a primary key and also a
        // unique NOT NULL name, uniq has only the latter, uniqnull allows NULL in its unique
        // column, and nokey has nothing. The twice column is generated, so the server computes it
        // and refuses a written value.
        s_fresh->exec(uR"(
            CREATE TABLE items (id serial PRIMARY KEY, name text NOT NULL UNIQUE, qty int DEFAULT 5,
                                 twice int GENERATED ALWAYS AS (qty * 2) STORED);
            CREATE TABLE other (id int PRIMARY KEY, x text);
            CREATE TABLE nokey (a int, b text);
            CREATE TABLE uniq (code text NOT NULL UNIQUE, v int);
            CREATE TABLE uniqnull (code text UNIQUE, v int);
            CREATE VIEW items_view AS SELECT * FROM items;
            CREATE TABLE parted (id int PRIMARY KEY, v text) PARTITION BY RANGE (id);
            CREATE TABLE parted_1 PARTITION OF parted FOR VALUES FROM (0) TO (1000);
            CREATE TABLE stamped (id int PRIMARY KEY, v text, changed text);
            CREATE TABLE typed (id int PRIMARY KEY, i int, s smallint, b bigint, n numeric(10,2), u numeric,
                                f double precision, r real, ok boolean, "列 名" integer);
            CREATE FUNCTION stamp() RETURNS trigger LANGUAGE plpgsql AS
              $$BEGIN NEW.changed := 'by trigger'; RETURN NEW; END$$;
            CREATE TRIGGER stamped_t BEFORE INSERT OR UPDATE ON stamped
              FOR EACH ROW EXECUTE FUNCTION stamp();
        )"_s);
    }
    void SetUp() override
    {
        DbTest::SetUp();
        // RESTART IDENTITY sets the serial of items back to 1, so that apple, pear and plum get
        // ids 1, 2 and 3 in every test. Without it the ids would go on rising from test to test
        // and the checks on fixed ids would fail.
        db.ExecSQL(u"TRUNCATE items, other, nokey, uniq, stamped, parted RESTART IDENTITY"_s);
        db.ExecSQL(u"INSERT INTO items (name, qty) VALUES ('apple', 1), ('pear', 2), ('plum', 3)"_s);
        db.ExecSQL(u"INSERT INTO other VALUES (1, 'o')"_s);
        db.ExecSQL(u"INSERT INTO nokey VALUES (1, 'one'), (2, 'two')"_s);
        // Switched on only after the fill, so that these statements stay out of the trace.
        // UnitsOfWorkBeginOrNestAsTheSessionStands compares the trace without clearing it first
        // and depends on this.
        db.SetTraceEnabled(true);
    }
    // What another session sees: only committed work.
    QString committed(const QString &sql) { return s_fresh->scalar(sql); }
};

struct EditableCase {
    // Becomes the last part of the test's name, so it has to be unique in the list and made of
    // letters, digits or underscores.
    const char *name;
    const char16_t *sql;
    bool editable;
    // The quoted, schema-qualified name expected from UpdateTableName(), or an empty string for a
    // read-only result.
    const char16_t *table;
};

class Editability : public Edit, public ::testing::WithParamInterface<EditableCase> {};

TEST_P(Editability, IsLearnedAtOpen)
{
    const EditableCase &c = GetParam();
    TDBQuery q(&db);
    q.Open(QString::fromUtf16(c.sql));
    EXPECT_EQ(q.CanModify(), c.editable);
    EXPECT_EQ(q.UpdateTableName(), QString::fromUtf16(c.table));
    // The refusal has to come from Edit() itself, before a user could type anything, and with the
    // layer's own message rather than a server error.
    if (!c.editable) {
        try {
            q.Edit();
            FAIL() << "a read-only result went into edit state";
        } catch (const EDBError &e) {
            EXPECT_EQ(e.Message(), dbmsg::readOnlyDataset());
        }
    }
}

// A result is writable when its columns come from one table and include a key of it. In
// UniqueNotNullColumnIsAKey the id is not selected, so name takes over as key. A nullable unique
// column does not qualify because PostgreSQL by default lets several rows hold NULL there, so it
// might not single out one row. An expression beside the key does not make the whole result
// read-only.
INSTANTIATE_TEST_SUITE_P(
    Results, Editability,
    ::testing::Values(
        EditableCase{"PrimaryKey", u"SELECT * FROM items", true, u"\"public\".\"items\""},
        EditableCase{"FilteredAndSorted", u"SELECT id, name FROM items WHERE id > 1 ORDER BY name",
                     true, u"\"public\".\"items\""},
        EditableCase{"WithExpression", u"SELECT id, upper(name) AS u FROM items", true,
                     u"\"public\".\"items\""},
        EditableCase{"KeyNotInResult", u"SELECT qty FROM items", false, u""},
        EditableCase{"UniqueNotNullColumnIsAKey", u"SELECT name, qty FROM items", true,
                     u"\"public\".\"items\""},
        EditableCase{"NoKey", u"SELECT * FROM nokey", false, u""},
        EditableCase{"UniqueNotNullKey", u"SELECT * FROM uniq", true, u"\"public\".\"uniq\""},
        EditableCase{"UniqueNullableIsNoKey", u"SELECT * FROM uniqnull", false, u""},
        EditableCase{"TwoTables", u"SELECT i.id, o.x FROM items i JOIN other o ON o.id = i.id",
                     false, u""},
        EditableCase{"View", u"SELECT * FROM items_view", false, u""},
        EditableCase{"Partitioned", u"SELECT * FROM parted", true, u"\"public\".\"parted\""},
        EditableCase{"NoTable", u"SELECT 1 AS one", false, u""},
        EditableCase{"NotAQuery", u"SHOW search_path", false, u""}),
    [](const auto &info) { return std::string(info.param.name); });

// A stop (Esc, or a close the user confirmed) that comes while the layer looks up
// whether the result can be written stops the open: the user stopped the statement, not
// only the lookup. Another session holds the index catalog that the lookup reads (and the
// statement, planned from warm caches, does not).
TEST_F(Edit, AStopDuringTheWritabilityLookUpStopsTheOpen)
{
    // Opening and closing the same statement once fills the session's caches. Otherwise planning
    // the second open could itself need pg_index and wait on the lock, and the stop would hit the
    // statement instead of the look-up.
    TDBQuery warm;
    warm.SetConnection(&db);
    warm.SetSQL(u"SELECT * FROM other"_s);
    warm.Open();
    warm.Close();
    // The lock needs a session of its own, since a session is not blocked by locks it holds
    // itself.
    TDBConnection holder;
    ASSERT_TRUE(dbtest::open(holder, *s_fresh));
    holder.ExecSQL(u"BEGIN"_s);
    // ACCESS EXCLUSIVE is the one table lock that conflicts with the ACCESS SHARE of a plain
    // SELECT, so the look-up waits here until the holder rolls back.
    holder.ExecSQL(u"LOCK TABLE pg_catalog.pg_index IN ACCESS EXCLUSIVE MODE"_s);
    // Runs on every way out of the test, a failed check included, so that db keeps no hook
    // referring to locals of this test and the catalog lock is given up. The holder is declared
    // earlier and is therefore still open at that point.
    const auto release = qScopeGuard([&] {
        db.SetWaitHook({});
        db.SetTraceHook({});
        holder.ExecSQL(u"ROLLBACK"_s);
    });
    bool lookUpSent = false;
    db.SetTraceHook([&](const TDBTraceEntry &Entry) {
        // Stays true once set, since later entries of the trace need not mention the catalog.
        lookUpSent = lookUpSent || (Entry.housekeeping && Entry.sql.contains(u"pg_catalog.pg_index"_s));
    });
    bool stopped = false;
    // Asks for the stop exactly once. Before the look-up is sent the left side is false and
    // stopped is not touched; the first call after it sets stopped and returns true; later calls
    // find it set and return false.
    db.SetWaitHook([&] { return lookUpSent && !std::exchange(stopped, true); });
    TDBQuery q;
    q.SetConnection(&db);
    q.SetSQL(u"SELECT * FROM other"_s);
    try {
        q.Open();
        ADD_FAILURE() << "the open went on after the stop";
    } catch (const EDBError &e) {
        EXPECT_TRUE(e.IsCancelled()) << e.Message().toStdString();
    }
    // Shows that the hook did ask for the stop, so the open did not end for some other reason.
    EXPECT_TRUE(stopped);
}

TEST_F(Edit, AReadOnlyQueryIsNeverWritten)
{
    TDBQuery q(&db);
    // Set before Open(), where writability is decided. The same statement without this flag gives
    // a writable result, as the PrimaryKey case shows.
    q.SetReadOnly(true);
    q.Open(u"SELECT * FROM items"_s);
    EXPECT_FALSE(q.CanModify());
    EXPECT_THROW(q.Edit(), EDBError);
}

TEST_F(Edit, PostWritesTheChangedColumnsByKeyAndRereadsTheRecord)
{
    TDBQuery q(&db);
    // Two of these columns cannot be written: twice is generated by the server and u is an
    // expression without a table column behind it.
    q.Open(u"SELECT id, name, qty, twice, upper(name) AS u FROM items ORDER BY id"_s);
    q.Next(); // pear
    q.Edit();
    EXPECT_EQ(q.State(), dsEdit);
    q.FieldByName(u"qty"_s)->SetAsString(u"20"_s);
    EXPECT_TRUE(q.Modified());
    EXPECT_EQ(q.FieldByName(u"qty"_s)->AsString(), u"20"_s);
    EXPECT_FALSE(q.FieldByName(u"u"_s)->CanModify());
    EXPECT_FALSE(q.FieldByName(u"twice"_s)->CanModify());
    EXPECT_THROW(q.FieldByName(u"u"_s)->SetAsString(u"X"_s), EDBError);
    // Drops the statements of the open, so that what follows is the work of Post() alone.
    db.ClearTrace();
    q.Post();
    EXPECT_EQ(q.State(), dsBrowse);
    // Only the changed column is in SET, and the key finds the row. RETURNING lists the table's
    // columns, twice included, but not the expression u. Without an argument TraceTexts() leaves
    // out the transaction statements sent around the write.
    EXPECT_EQ(db.TraceTexts(), QStringList{
        u"UPDATE \"public\".\"items\" SET \"qty\" = $1 WHERE \"id\" = $2 "
        "RETURNING \"id\", \"name\", \"qty\", \"twice\""_s});
    // The trace itself still holds those housekeeping entries, so the UPDATE is the first entry
    // that is not one. Its parameters follow the placeholders: $1 is the new qty 20 and $2 is
    // pear's id 2.
    const auto update = std::find_if(db.Trace().begin(), db.Trace().end(),
                                     [](const TDBTraceEntry &e) { return !e.housekeeping; });
    EXPECT_EQ(update->params, (QStringList{u"20"_s, u"2"_s}));
    // The new qty of 20 doubled. The client did not set this field, so the value can only have
    // come back through RETURNING.
    EXPECT_EQ(q.FieldByName(u"twice"_s)->AsInteger(), 40); // computed by the server
    EXPECT_EQ(committed(u"SELECT qty FROM items WHERE name = 'pear'"_s), u"20"_s);
}

// A column set back to the value its record was read with is no change: with no other,
// the post writes nothing; beside another, only that one is written.
TEST_F(Edit, AValueSetBackToTheOneReadIsNoChange)
{
    TDBQuery q(&db);
    q.Open(u"SELECT id, name, qty FROM items ORDER BY id"_s);
    q.Edit();
    q.FieldByName(u"qty"_s)->SetAsString(u"7"_s);
    EXPECT_TRUE(q.Modified());
    // Apple was read with qty 1, so going from 1 to 7 and back to 1 ends at the value read.
    // Modified() therefore compares values and does not just remember that a field was set.
    q.FieldByName(u"qty"_s)->SetAsString(u"1"_s);
    EXPECT_FALSE(q.Modified());
    db.ClearTrace();
    q.Post();
    EXPECT_TRUE(db.TraceTexts().isEmpty()) << db.TraceTexts().join(u'\n').toStdString();

    q.Edit();
    // Passes through NULL on the way back to the value read, which must not leave name marked as
    // changed. Only qty, going from 1 to 9, belongs in the UPDATE.
    q.FieldByName(u"name"_s)->Clear();
    q.FieldByName(u"name"_s)->SetAsString(u"apple"_s);
    q.FieldByName(u"qty"_s)->SetAsString(u"9"_s);
    db.ClearTrace();
    q.Post();
    EXPECT_EQ(db.TraceTexts(), QStringList{
        u"UPDATE \"public\".\"items\" SET \"qty\" = $1 WHERE \"id\" = $2 RETURNING \"id\", \"name\", \"qty\""_s});
}

TEST_F(Edit, ATriggersChangesComeBackWithThePost)
{
    TDBQuery q(&db);
    q.Open(u"SELECT * FROM stamped"_s);
    q.Append();
    q.FieldByName(u"id"_s)->SetAsInteger(1);
    q.FieldByName(u"v"_s)->SetAsString(u"new"_s);
    q.Post();
    // The test sets only id and v. The trigger fills this column on the server, so its value shows
    // that the record was taken over from the row as stored.
    EXPECT_EQ(q.FieldByName(u"changed"_s)->AsString(), u"by trigger"_s);
}

TEST_F(Edit, InsertTakesServerDefaultsAndAppendGoesLast)
{
    TDBQuery q(&db);
    q.Open(u"SELECT * FROM items ORDER BY id"_s);
    q.Next();
    // The new record takes the place of the current one, pear at 2, and pushes pear to 3. It
    // counts in RecordCount() before it is posted, hence 4.
    q.Insert();
    EXPECT_EQ(q.State(), dsInsert);
    EXPECT_EQ(q.RecNo(), 2); // before the current record
    EXPECT_EQ(q.RecordCount(), 4);
    q.FieldByName(u"name"_s)->SetAsString(u"quince"_s);
    q.Post();
    // Neither id nor qty was set, so both come from the server: the serial gives 4 after the three
    // rows of the fill, and qty gets its column default 5.
    EXPECT_EQ(q.FieldByName(u"id"_s)->AsInteger(), 4);
    EXPECT_EQ(q.FieldByName(u"qty"_s)->AsInteger(), 5);
    q.Append();
    q.FieldByName(u"name"_s)->SetText(u"fig"_s);
    q.FieldByName(u"qty"_s)->SetText(u""_s); // empty entry in a number field: NULL
    q.Post();
    EXPECT_EQ(q.RecNo(), 5);
    // If the emptied field had been left out of the INSERT, the default 5 would be here. NULL
    // shows that a cleared field is sent, unlike one that was not touched.
    EXPECT_TRUE(q.FieldByName(u"qty"_s)->IsNull());
    EXPECT_EQ(committed(u"SELECT string_agg(name, ',' ORDER BY id) FROM items"_s),
              u"apple,pear,plum,quince,fig"_s);
}

TEST_F(Edit, InsertWithoutValuesUsesDefaultValues)
{
    TDBQuery q(&db);
    q.Open(u"SELECT id, qty FROM items"_s);
    // The result does not include name, which is NOT NULL and has no default, so an INSERT without
    // values would be refused. The temporary default lets it through.
    db.ExecSQL(u"ALTER TABLE items ALTER name SET DEFAULT 'unnamed'"_s);
    q.Append();
    db.ClearTrace();
    q.Post();
    EXPECT_TRUE(db.TraceTexts().first().startsWith(
        u"INSERT INTO \"public\".\"items\" DEFAULT VALUES RETURNING"_s));
    EXPECT_EQ(q.FieldByName(u"qty"_s)->AsInteger(), 5);
    // The table is shared by the suite and TRUNCATE does not restore column defaults, so the
    // change has to be taken back here.
    db.ExecSQL(u"ALTER TABLE items ALTER name DROP DEFAULT"_s);
}

TEST_F(Edit, CancelForgetsEditsAndNewRecords)
{
    TDBQuery q(&db);
    q.Open(u"SELECT * FROM items ORDER BY id"_s);
    q.Edit();
    q.FieldByName(u"name"_s)->SetAsString(u"changed"_s);
    q.Cancel();
    EXPECT_EQ(q.FieldByName(u"name"_s)->AsString(), u"apple"_s);
    q.Last();
    // The new record opens before plum. Cancelling it must drop the record and make plum current
    // again, not its neighbour.
    q.Insert();
    q.Cancel();
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(q.FieldByName(u"name"_s)->AsString(), u"plum"_s);
    // Moving away posts a modified record and drops an unmodified one.
    q.Append();
    // The appended record has had no field set, so moving to the first one discards it. Posting it
    // would fail, since name is NOT NULL.
    q.First();
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(committed(u"SELECT count(*) FROM items"_s), u"3"_s);
}

TEST_F(Edit, DeleteRemovesTheRecordOnTheServer)
{
    TDBQuery q(&db);
    q.Open(u"SELECT * FROM items ORDER BY id"_s);
    q.Next();
    db.ClearTrace();
    // The record after the deleted one moves up into its place, so deleting pear at 2 leaves plum
    // current at 2.
    q.Delete();
    EXPECT_EQ(db.TraceTexts(), QStringList{u"DELETE FROM \"public\".\"items\" WHERE \"id\" = $1"_s});
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName(u"name"_s)->AsString(), u"plum"_s);
    // Plum is the last record, so none can move up and the one before it becomes current: apple,
    // at 1.
    q.Delete();
    EXPECT_EQ(q.RecNo(), 1);
    EXPECT_EQ(committed(u"SELECT string_agg(name, ',') FROM items"_s), u"apple"_s);
}

TEST_F(Edit, AFailedPostKeepsTheRecordInEditStateWithTheServersMessage)
{
    TDBQuery q(&db);
    q.Open(u"SELECT * FROM items ORDER BY id"_s);
    q.Edit();
    // The name already belongs to id 2, so the server's unique constraint refuses the update of id
    // 1.
    q.FieldByName(u"name"_s)->SetAsString(u"pear"_s);
    try {
        q.Post();
        FAIL() << "the unique key violation went unnoticed";
    } catch (const EDBError &e) {
        EXPECT_EQ(e.Message(), u"ERROR: duplicate key value violates unique constraint \"items_name_key\""_s);
        EXPECT_EQ(e.SQLState(), u"23505"_s);
        EXPECT_EQ(e.Detail(), u"Key (name)=(pear) already exists."_s);
    }
    // The edit stays open with the refused value still in the field, so it can be corrected and
    // posted again without a new Edit().
    EXPECT_EQ(q.State(), dsEdit);
    EXPECT_EQ(q.FieldByName(u"name"_s)->AsString(), u"pear"_s);
    q.FieldByName(u"name"_s)->SetAsString(u"apricot"_s);
    q.Post();
    EXPECT_EQ(committed(u"SELECT name FROM items WHERE id = 1"_s), u"apricot"_s);
}

// A typed value a column's type cannot take is refused before anything is sent, with the
// column and its type named as the server names the type.
TEST_F(Edit, AValueTheColumnsTypeCannotTakeNamesTheColumnAndItsType)
{
    TDBQuery q(&db);
    q.Open(u"SELECT * FROM typed"_s);
    q.Insert();
    // Begins at 1 to pass over the id. Every remaining column has a number or boolean type, for
    // which "x?" is not a value.
    for (int i = 1; i < q.FieldCount(); ++i) {
        TDBField *f = q.Fields(i);
        SCOPED_TRACE(f->FieldName().toStdString());
        // Field indexes count from 0 and attnum from 1, so Fields(1) is attnum 2. This holds
        // because SELECT * gives the columns in table order and none has been dropped. With
        // atttypmod the type keeps its precision, so column n reads numeric(10,2) and column u
        // plain numeric.
        const QString type = committed(u"SELECT format_type(atttypid, atttypmod) FROM pg_attribute"
                                       " WHERE attrelid = 'typed'::regclass AND attnum = "_s
                                       + QString::number(i + 1));
        try {
            f->SetAsString(u"x?"_s);
            FAIL() << "taken";
        } catch (const EDBError &e) {
            EXPECT_EQ(e.Message(), dbmsg::invalidColumnValue(u"x?"_s, f->FieldName(), type));
        }
        // A refused value leaves the field as it was, which in this new record is NULL.
        EXPECT_TRUE(f->IsNull());
    }
}

TEST_F(Edit, ARecordChangedElsewhereIsNotOverwrittenSilently)
{
    TDBQuery q(&db);
    q.Open(u"SELECT * FROM items ORDER BY id"_s);
    // The row goes after the result has read it, so the UPDATE by id matches no row. The server
    // does not count that as an error; the layer has to notice the missing row itself.
    s_fresh->exec(u"DELETE FROM items WHERE id = 1"_s);
    q.Edit();
    q.FieldByName(u"qty"_s)->SetAsInteger(9);
    try {
        q.Post();
        FAIL();
    } catch (const EDBError &e) {
        EXPECT_EQ(e.Message(), dbmsg::recordChanged());
    }
    EXPECT_EQ(q.State(), dsEdit);
    q.Cancel();
    // Delete() meets the same missing row and must throw too, keeping the record in the result so
    // that the count stays 3.
    EXPECT_THROW(q.Delete(), EDBError);
    EXPECT_EQ(q.RecordCount(), 3);
}

TEST_F(Edit, BookmarksSurviveInsertsAndDeletes)
{
    TDBQuery q(&db);
    q.Open(u"SELECT * FROM items ORDER BY id"_s);
    const TDBBookmark apple = q.GetBookmark();
    q.Next();
    const TDBBookmark pear = q.GetBookmark();
    q.Last();
    const TDBBookmark plum = q.GetBookmark();
    q.GotoBookmark(pear);
    q.Insert(); // between apple and pear
    q.FieldByName(u"name"_s)->SetAsString(u"banana"_s);
    q.Post();
    const TDBBookmark banana = q.GetBookmark();
    // A result of -1 means that the first bookmark stands earlier. The order must follow the
    // records' places, apple, banana, pear, and not the time at which each was read or added.
    EXPECT_EQ(q.CompareBookmarks(apple, banana), -1);
    EXPECT_EQ(q.CompareBookmarks(banana, pear), -1);
    q.GotoBookmark(plum);
    q.Delete();
    EXPECT_FALSE(q.BookmarkValid(plum));
    EXPECT_THROW(q.GotoBookmark(plum), EDBError);
    q.GotoBookmark(pear);
    EXPECT_EQ(q.FieldByName(u"name"_s)->AsString(), u"pear"_s);
    // Pear was read as record 2 and is 3 since banana went in before it. The bookmark follows the
    // record and not its number.
    EXPECT_EQ(q.RecNo(), 3);
    q.GotoBookmark(banana);
    EXPECT_EQ(q.RecNo(), 2);
}

TEST_F(Edit, BookmarksStayValidHoweverManyRecordsAreInsertedAtOnePlace)
{
    TDBQuery q(&db);
    q.Open(u"SELECT * FROM items ORDER BY id"_s);
    const TDBBookmark apple = q.GetBookmark();
    q.Next();
    const TDBBookmark pear = q.GetBookmark();
    QList<TDBBookmark> added;
    // Always just before pear: every new record lands in the same gap.
    for (int i = 0; i < 200; ++i) {
        q.GotoBookmark(pear);
        q.Insert();
        q.FieldByName(u"name"_s)->SetAsString(u"n%1"_s.arg(i));
        q.Post();
        added << q.GetBookmark();
    }
    q.GotoBookmark(apple);
    EXPECT_EQ(q.FieldByName(u"name"_s)->AsString(), u"apple"_s);
    q.GotoBookmark(pear);
    EXPECT_EQ(q.FieldByName(u"name"_s)->AsString(), u"pear"_s);
    // Apple, the 200 new records, then pear at 202.
    EXPECT_EQ(q.RecNo(), 202);
    for (int i = 0; i < added.size(); ++i) {
        ASSERT_TRUE(q.BookmarkValid(added[i])) << i;
        q.GotoBookmark(added[i]);
        EXPECT_EQ(q.FieldByName(u"name"_s)->AsString(), u"n%1"_s.arg(i));
        // Each new record must sort strictly between apple and pear and after the one added before
        // it. An order kept by halving a 64-bit integer gap would run out after at most 64
        // inserts, so 200 of them need another way.
        EXPECT_EQ(q.CompareBookmarks(apple, added[i]), -1);
        EXPECT_EQ(q.CompareBookmarks(added[i], pear), -1);
        if (i > 0) {
            EXPECT_EQ(q.CompareBookmarks(added[i - 1], added[i]), -1); // each went before pear
        }
    }
}

// A delete while the result is still arriving: the records read after it get bookmarks
// of their own that find them, and those taken before it still find theirs.
TEST_F(Edit, BookmarksOfRecordsReadAfterADeleteFindThem)
{
    // Enough rows that Open() returns before all have arrived. The check of FetchedAll() below
    // makes sure of it, since otherwise the delete would not fall in the middle of the fetch.
    db.ExecSQL(u"INSERT INTO items (name) SELECT 'r' || g FROM generate_series(1, 100000) g"_s);
    TDBQuery q(&db);
    q.Open(u"SELECT id, name FROM items ORDER BY id"_s);
    ASSERT_FALSE(q.FetchedAll());
    q.Next();
    const TDBBookmark pear = q.GetBookmark();
    q.First();
    q.Delete(); // apple
    // Going to the last record reads the rest of the result: 3 + 100000 rows less the deleted
    // apple makes 100002.
    q.Last();
    ASSERT_EQ(q.RecordCount(), 100002);
    const TDBBookmark last = q.GetBookmark();
    q.Prior();
    const TDBBookmark beforeLast = q.GetBookmark();
    // If bookmarks were made from the number of records held, the delete would lower that number
    // by one and the next record read would repeat a bookmark already in use.
    EXPECT_NE(last, beforeLast);
    EXPECT_EQ(q.CompareBookmarks(pear, beforeLast), -1);
    EXPECT_EQ(q.CompareBookmarks(beforeLast, last), -1);
    EXPECT_EQ(q.RecNoOf(pear), 1);
    EXPECT_EQ(q.RecNoOf(last), 100002);
    // BookmarkAt() counts from 1 as RecNo() does, so 100001 is the record before the last.
    EXPECT_EQ(q.BookmarkAt(100001), beforeLast);
    q.GotoBookmark(pear);
    EXPECT_EQ(q.FieldByName(u"name"_s)->AsString(), u"pear"_s);
    q.GotoBookmark(last);
    EXPECT_EQ(q.FieldByName(u"name"_s)->AsString(), u"r100000"_s);
}

TEST_F(Edit, WhereAllWritesATableWithoutKey)
{
    TDBQuery q(&db);
    // Set before Open(), which decides on writability. In the default mode this table gives a
    // read-only result, as the NoKey case shows.
    q.SetUpdateMode(upWhereAll);
    q.Open(u"SELECT * FROM nokey ORDER BY a"_s);
    ASSERT_TRUE(q.CanModify());
    q.Edit();
    q.FieldByName(u"b"_s)->SetAsString(u"uno"_s);
    db.ClearTrace();
    q.Post();
    // With no key, the values read from all columns have to find the row: $2 is 1, $3 is the old
    // 'one', and $1 is the new 'uno'. IS NOT DISTINCT FROM also matches NULL with NULL, where a
    // plain = would find no row.
    EXPECT_EQ(db.TraceTexts(), QStringList{
        u"UPDATE \"public\".\"nokey\" SET \"b\" = $1 WHERE \"a\" IS NOT DISTINCT FROM $2 AND "
        "\"b\" IS NOT DISTINCT FROM $3 RETURNING \"a\", \"b\""_s});
    EXPECT_EQ(committed(u"SELECT b FROM nokey WHERE a = 1"_s), u"uno"_s);
}

// ---------------------------------------------------------------- transactions

struct WriteCase {
    const char *name;
    bool byHand;              // the user commits by hand (SetManualTransactions)
    bool userTransaction;     // a "BEGIN" was sent before the write
    bool committedAtOnce;     // another session sees the write right after Post
    QStringList housekeeping; // what the layer sent around the UPDATE
};

class Writes : public Edit, public ::testing::WithParamInterface<WriteCase> {};

// Posts one change of qty from 1 to 100 and checks its end in three ways: the statements sent
// around it, what the other session sees, and whether a transaction is still open.
TEST_P(Writes, EndAsTheSessionsRuleSays)
{
    const WriteCase &c = GetParam();
    if (c.userTransaction)
        db.ExecSQL(u"BEGIN"_s);
    TDBQuery q(&db);
    q.Open(u"SELECT * FROM items ORDER BY id"_s);
    // Set after the read, so that the write is the first statement under the rule.
    db.SetManualTransactions(c.byHand);
    q.Edit();
    q.FieldByName(u"qty"_s)->SetAsInteger(100);
    db.ClearTrace();
    q.Post();
    // The argument true adds the housekeeping statements, which are the point here. The UPDATE is
    // then cut to one word, so the cases need not repeat its text.
    QStringList sent = db.TraceTexts(true);
    sent.replaceInStrings(QRegularExpression(u"^UPDATE .*"_s), u"UPDATE"_s);
    EXPECT_EQ(sent, c.housekeeping);
    EXPECT_EQ(committed(u"SELECT qty FROM items WHERE id = 1"_s),
              c.committedAtOnce ? u"100"_s : u"1"_s);
    // An open transaction and a write visible to others exclude each other, so one field of the
    // case serves both checks.
    EXPECT_EQ(db.InTransaction(), !c.committedAtOnce);
    if (db.InTransaction()) {
        db.RollbackWork();
        EXPECT_EQ(committed(u"SELECT qty FROM items WHERE id = 1"_s), u"1"_s);
    }
}

// Left to itself, the layer wraps the write in a transaction of its own. When the user commits by
// hand it sends the BEGIN but no COMMIT, and with a transaction already open it sends neither. In
// those cases a savepoint surrounds the UPDATE, so that a failed write can be undone alone.
INSTANTIATE_TEST_SUITE_P(
    Rule, Writes,
    ::testing::Values(
        WriteCase{"OutsideATransactionCommitsAtOnce", false, false, true, {u"BEGIN"_s, u"UPDATE"_s, u"COMMIT"_s}},
        WriteCase{"CommittingByHandBeginsTheUsersTransaction", true, false, false,
                  {u"BEGIN"_s, u"SAVEPOINT tessaly_write"_s, u"UPDATE"_s, u"RELEASE SAVEPOINT tessaly_write"_s}},
        WriteCase{"InsideTheUsersTransaction", false, true, false,
                  {u"SAVEPOINT tessaly_write"_s, u"UPDATE"_s, u"RELEASE SAVEPOINT tessaly_write"_s}},
        WriteCase{"InsideTheUsersTransactionCommittingByHand", true, true, false,
                  {u"SAVEPOINT tessaly_write"_s, u"UPDATE"_s, u"RELEASE SAVEPOINT tessaly_write"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Edit, AFailedWriteLeavesTheUsersTransactionUsable)
{
    db.ExecSQL(u"BEGIN"_s);
    db.ExecSQL(u"INSERT INTO other VALUES (2, 'users work')"_s);
    TDBQuery q(&db);
    q.Open(u"SELECT * FROM items ORDER BY id"_s);
    q.Edit();
    q.FieldByName(u"name"_s)->SetAsString(u"plum"_s);
    EXPECT_THROW(q.Post(), EDBError);
    // PostgreSQL fails the whole transaction on an error unless the work goes back to a savepoint.
    // The one around the write is what keeps the earlier INSERT alive to be committed.
    EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
    q.Cancel();
    db.Commit();
    EXPECT_EQ(committed(u"SELECT x FROM other WHERE id = 2"_s), u"users work"_s);
}

TEST_F(Edit, UnitsOfWorkBeginOrNestAsTheSessionStands)
{
    db.StartTransaction();
    EXPECT_EQ(db.TransactionDepth(), 1);
    db.ExecSQL(u"INSERT INTO other VALUES (2, 'outer')"_s);
    // A unit inside another is a savepoint, named after its depth, here 2. The name can be used
    // again by the next unit because the rollback also releases it; ROLLBACK TO alone would leave
    // the savepoint in place.
    db.StartTransaction();
    db.ExecSQL(u"INSERT INTO other VALUES (3, 'inner')"_s);
    db.Rollback(); // only the inner unit
    db.StartTransaction();
    db.ExecSQL(u"INSERT INTO other VALUES (4, 'kept')"_s);
    // Ends the inner unit only: its savepoint is released and the outer transaction stays open
    // until the second Commit().
    db.Commit();
    EXPECT_TRUE(db.InTransaction());
    db.Commit();
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(db.TraceTexts(), (QStringList{
        u"BEGIN"_s, u"INSERT INTO other VALUES (2, 'outer')"_s,
        u"SAVEPOINT tessaly_unit_2"_s, u"INSERT INTO other VALUES (3, 'inner')"_s,
        u"ROLLBACK TO SAVEPOINT tessaly_unit_2"_s, u"RELEASE SAVEPOINT tessaly_unit_2"_s,
        u"SAVEPOINT tessaly_unit_2"_s, u"INSERT INTO other VALUES (4, 'kept')"_s,
        u"RELEASE SAVEPOINT tessaly_unit_2"_s, u"COMMIT"_s}));
    EXPECT_EQ(committed(u"SELECT string_agg(x, ',' ORDER BY id) FROM other"_s), u"o,outer,kept"_s);
}

TEST_F(Edit, AUnitInsideTheUsersTransactionNeverCommitsIt)
{
    db.ExecSQL(u"BEGIN"_s); // the session runs with manual commits
    db.ExecSQL(u"INSERT INTO other VALUES (2, 'unrelated')"_s);
    // The session is already in a transaction, so even this first unit is a savepoint and its
    // Commit() leaves the user's BEGIN open.
    db.StartTransaction();
    db.ExecSQL(u"CREATE TABLE ddl_unit (a int)"_s);
    db.Commit();
    EXPECT_TRUE(db.InTransaction());
    EXPECT_EQ(committed(u"SELECT count(*) FROM other"_s), u"1"_s);
    db.StartTransaction();
    db.ExecSQL(u"DROP TABLE ddl_unit"_s);
    db.Rollback();
    // PostgreSQL undoes DDL with a rollback, so the dropped table is back, while its creation by
    // the earlier unit still stands.
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT count(*) FROM ddl_unit"_s).toString(), u"0"_s);
    // No unit is open any more, so this ends the transaction begun by hand, and the table created
    // in it goes too.
    db.Rollback(); // the user's own rollback
    EXPECT_EQ(committed(u"SELECT count(*) FROM pg_class WHERE relname = 'ddl_unit'"_s), u"0"_s);
}

TEST_F(Edit, AUnitWhoseTransactionWasEndedByItsStatementsEndsQuietly)
{
    db.StartTransaction();
    db.ExecSQL(u"INSERT INTO other VALUES (2, 'x')"_s);
    // Ends the transaction behind the unit's back. The Commit() that follows finds none open and
    // has only to bring the depth back to 0.
    db.ExecSQL(u"COMMIT"_s);
    EXPECT_NO_THROW(db.Commit());
    EXPECT_EQ(db.TransactionDepth(), 0);
    EXPECT_EQ(committed(u"SELECT count(*) FROM other"_s), u"2"_s);
}

TEST_F(Edit, AFailedStatementLeavesAFailedTransactionForTheCallerToEnd)
{
    db.StartTransaction();
    EXPECT_THROW(db.ExecSQL(u"SELECT 1/0"_s), EDBError);
    EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::Failed);
    try {
        db.Commit(); // the server rolls a failed transaction back instead
        FAIL() << "a rolled back transaction was reported as committed";
    } catch (const EDBError &e) {
        EXPECT_EQ(e.Message(), dbmsg::rolledBack());
    }
    // Although Commit() threw, the transaction is over, so the caller needs no further Rollback().
    EXPECT_FALSE(db.InTransaction());
}

} // namespace
