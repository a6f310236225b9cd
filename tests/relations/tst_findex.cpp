// The index editor on the test server: the load of column, expression, partitioned and
// TOAST indexes, the exact scripts of new, altered, re-created and dropped indexes and
// what the server holds after each, re-creation that keeps what the form cannot show,
// export replayed on an empty copy, hostile names, the checks, a failing unique index,
// an index dropped elsewhere, the object list's double click and new button, and the
// time to open on a table with a thousand indexes and constraints.
#include "relations/ddlexecfixture.h"
#include "support/activeframe.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"
#include "support/trace.h"

#include "connection/objeditors.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "connection/objtree.h"
#include "connection/objlist.h"
#include "controls/ktcomctrls.h"
#include "editor/ktmemo.h"
#include "relations/fddlprev.h"
#include "relations/findex.h"
#include "relations/relations.h"

#include <QAction>
#include <QBuffer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QApplication>
#include <QTest>


using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

// The tests drive the editor against a real server and judge it by what the catalogs hold
// afterwards, read through db and not through the editor's own connection. The database is
// prepared once for the whole suite and the tests share it, so those that change an index make one
// of their own and leave t_a, t_cb and the other prepared ones as they were.
class IndexEditor : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        // The objects cover the shapes the editor tells apart: single and multi-column keys,
        // expressions, hash, gist, a partitioned table. dup holds 1 twice so that a unique index
        // on it must fail; p_only is made ON ONLY after the partition p1 exists, so it waits for
        // an index of that partition; the text column of toasted gives that table a TOAST table
        // with its own index.
        db->exec(uR"sql(
            CREATE SCHEMA s;
            CREATE TABLE s.t (a int, b text, c int, r int4range, r2 int4range);
            CREATE INDEX t_a ON s.t (a);
            CREATE INDEX t_cb ON s.t (c, b);
            CREATE INDEX t_expr ON s.t (lower(b), a) WHERE a > 0;
            CREATE INDEX t_hash ON s.t USING hash (b);
            CREATE INDEX t_gist ON s.t USING gist (r);
            CREATE TABLE s.dup (a int);
            INSERT INTO s.dup VALUES (1), (1);
            CREATE INDEX dup_a ON s.dup (a);
            CREATE TABLE s.p (a int, b int) PARTITION BY RANGE (a);
            CREATE TABLE s.p1 PARTITION OF s.p FOR VALUES FROM (0) TO (10);
            CREATE INDEX p_a ON s.p (a);
            CREATE INDEX p_only ON ONLY s.p (b);
            CREATE TABLE s.toasted (a int, body text);
        )sql"_s);
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        RegisterRelationEditors();
    }
    void TearDown() override
    {
        // Editors left open, for instance by a failed assertion, go before the base fixture takes
        // down what it set up.
        releaseAll<TfrmIndex>();
        DDLExecTest::TearDown();
    }
    QList<TfrmIndex *> editors() const { return windowsOf<TfrmIndex>(); }
    TfrmIndex *open(const QString &schema, const QString &name, TOpenMode mode = omDefine)
    {
        // A failed load gives null here, as qobject_cast passes null through;
        // AnIndexDroppedElsewhereLeavesNoWindow relies on it.
        return qobject_cast<TfrmIndex *>(conn->OpenObject(otIndex, schema, name, mode, false, 0, -1, {}));
    }
    // The server's definition of the index, or a null text when there is none.
    static QString definition(const QString &schema, const QString &name, testdb::FreshDatabase *in = db)
    {
        // pg_get_indexdef returns the server's own spelling, not the script's: an index created as
        // ON s.t (c) comes back with USING btree (c). Expected texts have to be written in that
        // form.
        return in->scalar(u"SELECT pg_get_indexdef(c.oid) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                          "c.relnamespace WHERE n.nspname = "_s
                          + QuoteLiteral(schema) + u" AND c.relname = "_s + QuoteLiteral(name));
    }
    static QStringList columns(const TktListBox *list)
    {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        return items;
    }
    static void select(TktListBox *list, const QStringList &texts)
    {
        list->clearSelection();
        // Rows are marked by their text in list order, so the order of texts is lost, and a text
        // with no matching row is passed over without a sign.
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSelected(texts.contains(list->item(i)->text()));
    }
    void compile(TfrmIndex *e)
    {
        // Compile only starts the statements; the execution goes on in its own window, so the
        // server may be read only after WaitProc. ChecksRefuseWithTheirMessages, where nothing is
        // started, calls Compile alone.
        e->Compile(nullptr);
        TfrmDDLExec::WaitProc();
    }
    // The DDL the connection window writes through the editor, from memory (UTF-16 LE).
    QString exported(const QString &schema, const QString &name)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        conn->OutputScript(otIndex, schema, name, buffer, {}, {}, -1, {});
        const QByteArray bytes = buffer.data();
        // Two bytes make one UTF-16 unit, so the length is halved. Without a byte order mark
        // fromUtf16 assumes the machine's byte order, which has to be little endian here. An index
        // that does not exist writes nothing and gives an empty string.
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    }
    // The index and its table as psql reads them after a change: the definition, the comment,
    // the CLUSTER mark, the index's and the table's replica identity, and the statistics
    // targets of the index's columns (position:target).
    static QString carried(const QString &schema, const QString &index)
    {
        // concat_ws leaves out NULL fields, so the comment and the targets fall back to '-' and
        // each field keeps its place. An ending of "| u comment | t | t | i | -" reads: marked for
        // CLUSTER, used as replica identity, the table identified by an index, no statistics
        // targets. The table's letter is d for the default and f for FULL. Columns whose target is
        // unset are filtered out by >= 0. An index that does not exist gives no row.
        return db->scalar(
            uR"(SELECT concat_ws(' | ', pg_get_indexdef(i.oid), coalesce(obj_description(i.oid, 'pg_class'), '-'),
                    x.indisclustered, x.indisreplident, t.relreplident,
                    coalesce((SELECT string_agg(a.attnum || ':' || a.attstattarget, ',' ORDER BY a.attnum)
                              FROM pg_attribute a WHERE a.attrelid = i.oid AND a.attstattarget >= 0), '-'))
                FROM pg_class i JOIN pg_namespace n ON n.oid = i.relnamespace JOIN pg_index x ON x.indexrelid = i.oid
                JOIN pg_class t ON t.oid = x.indrelid WHERE n.nspname = %1 AND i.relname = %2)"_s
                .arg(QuoteLiteral(schema), QuoteLiteral(index)));
    }
    // A new index on table, keyed by the given columns, ready to compile.
    TfrmIndex *newIndex(const QString &schema, const QString &name, const QString &table, const QStringList &keys)
    {
        // An empty name opens the editor for a new index. The exit handlers are called by hand
        // because setting the text moves no focus; the schema goes first, then the table, whose
        // columns must be listed before select can mark them.
        TfrmIndex *e = open(schema, QString());
        EXPECT_NE(e, nullptr);
        if (!e)
            return nullptr;
        e->txtName->setText(name);
        e->cmbSchema->setCurrentText(schema);
        e->cmbSchemaExit();
        e->cmbTableName->setCurrentText(table);
        e->cmbTableNameExit();
        select(e->lstTabCol, keys);
        e->btnInsClick();
        return e;
    }
};

TEST_F(IndexEditor, LoadsWhatTheCatalogHolds)
{
    // method is compared with the object names of the three radio buttons; gist has none, so its
    // empty text expects all three unchecked. An expression index lists no key columns and shows
    // its keys as text, without the WHERE clause.
    const struct {
        const char *index;
        int kind;
        bool unique;
        const char *method; // the checked radio button, "" for none
        QStringList keys;
        const char *func;
        const char *table;
    } cases[] = {
        {"t_a", TfrmIndex::ikColumn, false, "rdoBtree", {u"a"_s}, "", "t"},
        {"t_cb", TfrmIndex::ikColumn, false, "rdoBtree", {u"c"_s, u"b"_s}, "", "t"},
        {"t_expr", TfrmIndex::ikExpression, false, "rdoBtree", {}, "lower(b), a", "t"},
        {"t_hash", TfrmIndex::ikColumn, false, "rdoHash", {u"b"_s}, "", "t"},
        {"t_gist", TfrmIndex::ikColumn, false, "", {u"r"_s}, "", "t"},
        {"p_a", TfrmIndex::ikColumn, false, "rdoBtree", {u"a"_s}, "", "p"},
    };
    for (const auto &c : cases) {
        TfrmIndex *e = open(u"s"_s, QString::fromUtf8(c.index));
        ASSERT_NE(e, nullptr) << c.index;
        EXPECT_EQ(e->windowTitle().left(8), u"INDEX - "_s);
        EXPECT_EQ(e->IndexKind(), c.kind) << c.index;
        // The conditional relies on ikColumn being 0 and ikExpression not.
        EXPECT_EQ(e->pagIndexType->currentWidget(), c.kind ? e->tabFunc : e->tabNormal) << c.index;
        EXPECT_EQ(e->chkUnique->isChecked(), c.unique) << c.index;
        for (TktRadioButton *b : {e->rdoBtree, e->rdoHash, e->rdoBrin})
            EXPECT_EQ(b->isChecked(), b->objectName() == QString::fromUtf8(c.method)) << c.index;
        EXPECT_EQ(columns(e->lstIdxCol), c.keys) << c.index;
        EXPECT_EQ(e->txtFunc->GetText().trimmed(), QString::fromUtf8(c.func)) << c.index;
        EXPECT_EQ(e->cmbTableName->currentText(), QString::fromUtf8(c.table)) << c.index;
        EXPECT_EQ(e->cmbTBS->currentText(), u"pg_default"_s) << c.index;
        EXPECT_FALSE(e->pnlName->isEnabled());
        // Filling the controls must not count as a change by the user.
        EXPECT_FALSE(e->Modified());
        e->Release();
    }
}

TEST_F(IndexEditor, ExactScriptsAndWhatTheServerHoldsAfterEach)
{
    // Names are quoted only where they must be.
    const ScopedValue lower(Option.UseLowerName, false);
    // New.
    TfrmIndex *e = newIndex(u"s"_s, u"t_new"_s, u"t"_s, {u"b"_s, u"a"_s});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), u"INDEX - 新規"_s);
    // The table's column order, whatever order they were selected in.
    EXPECT_EQ(columns(e->lstIdxCol), QStringList({u"a"_s, u"b"_s}));
    // One clause stands on each line and the semicolon on a line of its own; the default
    // tablespace is not named.
    EXPECT_EQ(e->BuildScript(), QStringList({u"CREATE INDEX t_new"_s, u"ON s.t"_s, u"USING btree"_s, u"(a, b)"_s,
                                             u";"_s}));
    compile(e);
    EXPECT_EQ(definition(u"s"_s, u"t_new"_s), u"CREATE INDEX t_new ON s.t USING btree (a, b)"_s);
    // After the compile the same window edits the index it made: the name is locked and the title
    // shows it.
    EXPECT_FALSE(e->IsNew());
    EXPECT_FALSE(e->pnlName->isEnabled());
    EXPECT_TRUE(e->windowTitle().contains(u"t_new"_s));

    // Nothing changed.
    e->SetModified(true);
    // The flag claims a change but no control differs from the loaded index, so Compile only
    // reports that and clears the flag.
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"変更箇所が見つかりませんでした。"_s);
    EXPECT_FALSE(e->Modified());

    // Only the tablespace: an ALTER, no drop.
    e->cmbTBS->setCurrentText(u"Fast ts"_s);
    // The name is quoted for its capital and its blank. The script is only built; the tablespace
    // is set back to pg_default before the compile.
    EXPECT_EQ(e->BuildScript(), QStringList({u"ALTER INDEX s.t_new SET TABLESPACE \"Fast ts\""_s, u";"_s}));
    // The tablespace and anything else: drop and create with the tablespace.
    e->chkUnique->click();
    EXPECT_EQ(e->BuildScript(),
              QStringList({u"DROP INDEX s.t_new"_s, u";"_s, u"CREATE UNIQUE INDEX t_new"_s, u"ON s.t"_s,
                           u"USING btree"_s, u"(a, b)"_s, u"TABLESPACE \"Fast ts\""_s, u";"_s}));
    e->cmbTBS->setCurrentText(u"pg_default"_s);
    compile(e);
    EXPECT_EQ(definition(u"s"_s, u"t_new"_s), u"CREATE UNIQUE INDEX t_new ON s.t USING btree (a, b)"_s);
    EXPECT_TRUE(e->chkUnique->isChecked());

    // The source page: the drop, then the text as it stands.
    e->pagObject->setCurrentWidget(e->tabSource);
    // The page names TABLESPACE pg_default, although BuildScript left it out for the new index
    // above. It does not show the DROP, which BuildScript puts in front of the text.
    EXPECT_EQ(TextToLines(e->txtSource->GetText()),
              QStringList({u"CREATE UNIQUE INDEX t_new"_s, u"ON s.t"_s, u"USING btree"_s, u"(a, b)"_s,
                           u"TABLESPACE pg_default"_s, u";"_s}));
    e->txtSource->SetText(u"CREATE INDEX t_new ON s.t (c)\n;\n"_s);
    EXPECT_EQ(e->BuildScript(), QStringList({u"DROP INDEX s.t_new"_s, u";"_s, u"CREATE INDEX t_new ON s.t (c)"_s,
                                             u";"_s}));
    e->SetModified(true);
    compile(e);
    EXPECT_EQ(definition(u"s"_s, u"t_new"_s), u"CREATE INDEX t_new ON s.t USING btree (c)"_s);

    // Drop.
    sink.answerWith(IDYES);
    e->actDelete->trigger();
    EXPECT_EQ(sink.requests()[sink.requests().size() - 2].Text, u"オブジェクトを削除しますか？"_s);
    EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s);
    EXPECT_TRUE(definition(u"s"_s, u"t_new"_s).isNull());
    // The closed editor is deleted by a DeferredDelete event; with no return to an event loop it
    // has to be delivered by hand before the list of windows is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editors().isEmpty());
}

TEST_F(IndexEditor, ReCreationKeepsWhatTheFormCannotShow)
{
    // Each index is created by SQL, changed through one control and re-created by the editor.
    // after is the server's spelling of the old definition plus that one change: fillfactor = 70
    // reads fillfactor='70', and 'x' reads 'x'::text. The gist and brin cases add a column, since
    // neither method can be unique.
    const struct {
        const char *what;
        const char *create;
        const char *name;
        const char *change; // "unique" ticks 重複不可, a column name adds that column
        const char *after;
    } cases[] = {
        {"key options", "CREATE INDEX k_opt ON s.t (a DESC NULLS LAST, b COLLATE \"C\" text_pattern_ops)", "k_opt",
         "unique",
         "CREATE UNIQUE INDEX k_opt ON s.t USING btree (a DESC NULLS LAST, b COLLATE \"C\" text_pattern_ops)"},
        {"include, storage parameters and where",
         "CREATE INDEX k_inc ON s.t (a) INCLUDE (c) WITH (fillfactor = 70) WHERE b <> 'x'", "k_inc", "unique",
         "CREATE UNIQUE INDEX k_inc ON s.t USING btree (a) INCLUDE (c) WITH (fillfactor='70') WHERE (b <> "
         "'x'::text)"},
        {"nulls not distinct", "CREATE UNIQUE INDEX k_nnd ON s.t (a) NULLS NOT DISTINCT", "k_nnd", "c",
         "CREATE UNIQUE INDEX k_nnd ON s.t USING btree (a, c) NULLS NOT DISTINCT"},
        {"gist", "CREATE INDEX k_gist ON s.t USING gist (r)", "k_gist", "r2",
         "CREATE INDEX k_gist ON s.t USING gist (r, r2)"},
        {"expression with where", "CREATE INDEX k_expr ON s.t (lower(b)) WHERE a > 0", "k_expr", "unique",
         "CREATE UNIQUE INDEX k_expr ON s.t USING btree (lower(b)) WHERE (a > 0)"},
        {"brin with its parameter", "CREATE INDEX k_brin ON s.t USING brin (a) WITH (pages_per_range = 16)",
         "k_brin", "c", "CREATE INDEX k_brin ON s.t USING brin (a, c) WITH (pages_per_range='16')"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(db->exec(QString::fromUtf8(c.create))) << c.what;
        TfrmIndex *e = open(u"s"_s, QString::fromUtf8(c.name));
        ASSERT_NE(e, nullptr) << c.what;
        if (QString::fromUtf8(c.change) == u"unique") {
            e->chkUnique->click();
        } else {
            select(e->lstTabCol, {QString::fromUtf8(c.change)});
            e->btnInsClick();
        }
        compile(e);
        EXPECT_EQ(definition(u"s"_s, QString::fromUtf8(c.name)), QString::fromUtf8(c.after)) << c.what;
        e->Release();
    }
}

// The index editor re-makes an index by DROP and CREATE; whatever the old index carried
// beyond its definition is given back in the same preview: its comment, the statistics
// targets of its expression columns (at their new places), the table's CLUSTER mark and
// replica identity. What cannot be kept is named before anything is sent: asked about
// when the user may go on without it, refused when the server would refuse the DROP (a
// constraint owns the index, a foreign key uses it) or the table would be left without the
// index that identifies its rows. Each as the user works: columns clicked over, keys
// typed, 作成 from the menu, the preview's OK.
TEST_F(IndexEditor, ReCreationGivesBackWhatTheIndexCarriesOrNamesWhatItCannot)
{
    const ScopedValue lower(Option.UseLowerName, false);
    const ScopedValue preview(Option.ShowDDL, true);
    // tg_u carries a comment, the CLUSTER mark and the replica identity of s.tg; tg_e has targets
    // on its two expression columns, 50 and 70; tg_pkey belongs to a constraint. fkp_a is a plain
    // unique index, but the foreign key of fkc depends on it, so the server would refuse its DROP.
    // CLUSTER on these empty tables matters only for the mark it leaves.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TABLE s.tg (id int PRIMARY KEY, v int NOT NULL, w int);
        CREATE UNIQUE INDEX tg_u ON s.tg (id);
        ALTER TABLE s.tg REPLICA IDENTITY USING INDEX tg_u;
        CLUSTER s.tg USING tg_u;
        COMMENT ON INDEX s.tg_u IS 'u comment';
        CREATE INDEX tg_e ON s.tg ((v + 1), lower(w::text), v);
        ALTER INDEX s.tg_e ALTER COLUMN 1 SET STATISTICS 50;
        ALTER INDEX s.tg_e ALTER COLUMN 2 SET STATISTICS 70;
        COMMENT ON INDEX s.tg_e IS 'it''s e';
        CREATE INDEX tg_p ON s.tg (v) WITH (fillfactor = 70) WHERE w > 0;
        COMMENT ON INDEX s.tg_p IS 'partial';
        CREATE TABLE s.cl (a int);
        CREATE INDEX cl_a ON s.cl (a);
        CLUSTER s.cl USING cl_a;
        CREATE TABLE s.fkp (a int);
        CREATE UNIQUE INDEX fkp_a ON s.fkp (a);
        CREATE TABLE s.fkc (a int REFERENCES s.fkp (a));
        CREATE TABLE s.pt (a int, b int) PARTITION BY RANGE (a);
        CREATE TABLE s.pt1 PARTITION OF s.pt FOR VALUES FROM (0) TO (10);
        CREATE INDEX pt_a ON s.pt (a);
        COMMENT ON INDEX s.pt_a IS 'parted';
    )sql"_s));
    const auto addColumn = [](const char *column) {
        return [column](TfrmIndex *e) { clickKeyColumn(e->lstTabCol, e->btnIns, column); };
    };
    const auto typeKeys = [](bool replace, const char *text) {
        return [replace, text](TfrmIndex *e) {
            testsupport::showPageOf(e->txtFunc);
            testsupport::click(e->txtFunc);
            // Ctrl+Home puts the cursor before the first key; with replace, Ctrl+Shift+End then
            // selects the whole text, so that the typed text takes its place. Without it "w, "
            // lands in front of the old keys.
            testsupport::keyTo(e, Qt::Key_Home, Qt::ControlModifier);
            if (replace)
                testsupport::keyTo(e, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
            testsupport::typeTextTo(e, QString::fromUtf8(text));
        };
    };
    // The positions here are those at creation. "w, " typed in front moves both expressions one
    // place to the right, so their targets go from 1:50,2:70 to 2:50,3:70, and the two later cases
    // name 2 and 3 in their losses. The texts are the server's spelling: lower(w::text) reads
    // lower((w)::text).
    const TIndexColumnStatistics plusOne{1, u"((v + 1))"_s, 50}, lowered{2, u"lower((w)::text)"_s, 70};
    // The expected texts are built by the program's message functions, so the cases check which
    // message is chosen and with which names, not its wording.
    const auto owned = [](const QString &Owner) {
        TIndexTies ties;
        ties.Owners = {Owner};
        return IndexRecreateRefusal(ties);
    };
    const auto usedBy = [](const QString &Dependant) {
        TIndexTies ties;
        ties.Dependants = {Dependant};
        return IndexRecreateRefusal(ties);
    };
    // The cases run in order on the same indexes, so a later one starts from what an earlier one
    // left: tg_u is already (id, v) when w is to be added, and the Yes for tg_e follows a No that
    // changed nothing. An answer of 0 with a text in asked is a refusal, for which no answer is
    // queued. An empty after expects no preview, no statement but SELECT, and the index as it was.
    const struct {
        const char *what;
        const char *index;
        std::function<void(TfrmIndex *)> change;
        QString asked;      // the question or refusal shown before anything is sent; empty: none
        int answer;         // to the question
        QStringList shown;  // statements the preview shows after the CREATE
        QString after;      // what psql reads then; empty: as before
    } cases[] = {
        {"replica identity, CLUSTER mark and comment, a NOT NULL column added", "tg_u", addColumn("v"), {}, 0,
         {u"COMMENT ON INDEX s.tg_u IS 'u comment'"_s, u"ALTER TABLE s.tg CLUSTER ON tg_u"_s,
          u"ALTER TABLE s.tg REPLICA IDENTITY USING INDEX tg_u"_s},
         u"CREATE UNIQUE INDEX tg_u ON s.tg USING btree (id, v) | u comment | t | t | i | -"_s},
        {"a column that takes NULL added to the replica identity", "tg_u", addColumn("w"),
         IndexReplicaIdentityRefusal(u"s.tg"_s, u"NULL を許す列 w を含む"_s), 0, {}, {}},
        {"the replica identity made not unique", "tg_u", [](TfrmIndex *e) { testsupport::click(e->chkUnique); },
         IndexReplicaIdentityRefusal(u"s.tg"_s, u"一意でない"_s), 0, {}, {}},
        {"a key typed before the expressions: their targets move with them", "tg_e", typeKeys(false, "w, "), {}, 0,
         {u"COMMENT ON INDEX s.tg_e IS 'it''s e'"_s, u"ALTER INDEX s.tg_e ALTER COLUMN 2 SET STATISTICS 50"_s,
          u"ALTER INDEX s.tg_e ALTER COLUMN 3 SET STATISTICS 70"_s},
         u"CREATE INDEX tg_e ON s.tg USING btree (w, ((v + 1)), lower((w)::text), v) | it's e | f | f | i | 2:50,3:70"_s},
        {"the expressions replaced, No: nothing sent", "tg_e", typeKeys(true, "v"),
         IndexLossQuestion({IndexStatisticsLoss({2, plusOne.Text, 50}), IndexStatisticsLoss({3, lowered.Text, 70})}),
         IDNO, {}, {}},
        {"the expressions replaced, Yes: the targets go", "tg_e", typeKeys(true, "v"),
         IndexLossQuestion({IndexStatisticsLoss({2, plusOne.Text, 50}), IndexStatisticsLoss({3, lowered.Text, 70})}),
         IDYES, {u"COMMENT ON INDEX s.tg_e IS 'it''s e'"_s},
         u"CREATE INDEX tg_e ON s.tg USING btree (v) | it's e | f | f | i | -"_s},
        {"a partial index keeps WHERE, its parameter and its comment", "tg_p",
         [](TfrmIndex *e) { testsupport::click(e->chkUnique); }, {}, 0, {u"COMMENT ON INDEX s.tg_p IS 'partial'"_s},
         u"CREATE UNIQUE INDEX tg_p ON s.tg USING btree (v) WITH (fillfactor='70') WHERE (w > 0) | partial | f | f | i | -"_s},
        {"the CLUSTER index made HASH: the mark is named, Yes goes on", "cl_a",
         [](TfrmIndex *e) { testsupport::click(e->rdoHash); }, IndexLossQuestion({IndexClusterLoss(u"s.cl"_s)}), IDYES,
         {}, u"CREATE INDEX cl_a ON s.cl USING hash (a) | - | f | f | d | -"_s},
        {"the index of a primary key", "tg_pkey", addColumn("v"),
         owned(u"テーブル s.tg の制約 tg_pkey"_s), 0, {}, {}},
        {"an index a foreign key uses", "fkp_a", [](TfrmIndex *e) { testsupport::click(e->chkUnique); },
         usedBy(u"テーブル s.fkc の制約 fkc_a_fkey"_s), 0, {}, {}},
        {"a partitioned index: its partitions' indexes named, Yes goes on", "pt_a", addColumn("b"),
         IndexLossQuestion({IndexPartitionsLoss({u"s.pt1_a_idx"_s})}), IDYES, {u"COMMENT ON INDEX s.pt_a IS 'parted'"_s},
         u"CREATE INDEX pt_a ON ONLY s.pt USING btree (a, b) | parted | f | f | d | -"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = carried(u"s"_s, QString::fromUtf8(c.index));
        ASSERT_FALSE(before.isEmpty());
        TfrmIndex *e = open(u"s"_s, QString::fromUtf8(c.index));
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(activate(e));
        c.change(e);
        ASSERT_TRUE(e->Modified());
        QString shown;
        // The preview is answered from its own modal loop, so the callback is set before the menu
        // command. It is set only where a preview is due; after a refusal or a No, shown must stay
        // empty.
        if (c.asked.isEmpty() || c.answer == IDYES)
            testsupport::whenModalShows<TfrmDDLPreview>([&shown](TfrmDDLPreview *p) {
                shown = p->txtLog->GetText();
                testsupport::click(p->btnOK);
            });
        if (c.answer)
            sink.answerWith(c.answer);
        // Messages from earlier cases stay in the sink, so the first new one is found at this
        // index.
        const qsizetype asked = sink.requests().size();
        // Tracing covers the compile alone: the load of the editor and what db sends are not in
        // it.
        conn->dbsMain.ClearTrace();
        conn->dbsMain.SetTraceEnabled(true);
        ASSERT_TRUE(testsupport::chooseMenuItem(*frame, u"actCompile"_s));
        // The menu command may return while statements are still running; the wait lets events
        // through until the execution window is gone, or fails at the time limit.
        EXPECT_TRUE(QTest::qWaitFor([] { return TfrmDDLExec::Current() == nullptr; }, testsupport::kActiveWaitMs));
        conn->dbsMain.SetTraceEnabled(false);
        if (c.asked.isEmpty()) {
            EXPECT_EQ(sink.requests().size(), asked) << sink.last().Text.toStdString();
        } else {
            ASSERT_GT(sink.requests().size(), asked);
            EXPECT_EQ(sink.requests().at(asked).Text.toStdString(), c.asked.toStdString());
        }
        const QStringList lines = TextToLines(shown);
        // Only the presence of each statement as a full line is checked, not their order.
        for (const QString &statement : c.shown)
            EXPECT_TRUE(lines.contains(statement)) << statement.toStdString() << "\n" << shown.toStdString();
        if (c.after.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
            // A refusal may read the catalogs to find its reasons, but nothing else may have been
            // sent.
            for (const QString &text : conn->dbsMain.TraceTexts())
                EXPECT_TRUE(text.trimmed().startsWith(u"SELECT"_s, Qt::CaseInsensitive)) << "sent: " << text.toStdString();
            EXPECT_EQ(carried(u"s"_s, QString::fromUtf8(c.index)).toStdString(), before.toStdString());
            EXPECT_TRUE(e->Modified());
        } else {
            EXPECT_TRUE(lines.contains(u"DROP INDEX s."_s + QString::fromUtf8(c.index))) << shown.toStdString();
            EXPECT_EQ(carried(u"s"_s, QString::fromUtf8(c.index)).toStdString(), c.after.toStdString());
            EXPECT_FALSE(e->Modified());
        }
        e->SetModified(false);
        e->Release();
        // The released editor is deleted now, since the next case may open the same index and
        // needs a window that loads it afresh.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// On the source page what the index carries is written where the user edits: the page shows
// the comment, the CLUSTER mark and the replica identity after the CREATE, and a compile from
// the page runs the page alone, so that what the user types after them wins. Statements the
// user ends with ";" on their own line, as for psql, are sent one by one. The twin index of
// the quoted table keeps all it carries.
TEST_F(IndexEditor, TheSourcePageShowsWhatTheIndexCarriesAndWhatTheUserTypesWins)
{
    const ScopedValue lower(Option.UseLowerName, false);
    const ScopedValue preview(Option.ShowDDL, true);
    // The tripled quotes make names that contain quote characters: the twin table is "sg" with its
    // quotes, beside plain sg, and carries marks of its own. A statement that handled the quotes
    // wrongly could hit the other table.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TABLE s.sg (id int NOT NULL, v int);
        CREATE UNIQUE INDEX sg_u ON s.sg (id);
        ALTER TABLE s.sg REPLICA IDENTITY USING INDEX sg_u; CLUSTER s.sg USING sg_u;
        COMMENT ON INDEX s.sg_u IS 'u comment';
        CREATE TABLE s."""sg""" (id int NOT NULL);
        CREATE UNIQUE INDEX """sg_u""" ON s."""sg""" (id);
        ALTER TABLE s."""sg""" REPLICA IDENTITY USING INDEX """sg_u"""; CLUSTER s."""sg""" USING """sg_u""";
        COMMENT ON INDEX s."""sg_u""" IS 'twin';
    )sql"_s));
    const QString twin = carried(u"s"_s, u"\"sg_u\""_s);
    TfrmIndex *e = open(u"s"_s, u"sg_u"_s);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(activate(e));
    testsupport::showPageOf(e->txtSource);
    const QStringList page = TextToLines(e->txtSource->GetText());
    for (const QString &statement : {u"COMMENT ON INDEX s.sg_u IS 'u comment'"_s, u"ALTER TABLE s.sg CLUSTER ON sg_u"_s,
                                     u"ALTER TABLE s.sg REPLICA IDENTITY USING INDEX sg_u"_s})
        EXPECT_TRUE(page.contains(statement)) << statement.toStdString() << "\n" << page.join(u'\n').toStdString();
    testsupport::click(e->txtSource);
    testsupport::keyTo(e, Qt::Key_End, Qt::ControlModifier);
    // Ctrl+End and Return put the typed statements on new lines behind those the page already
    // holds, so they run last.
    testsupport::keyTo(e, Qt::Key_Return);
    testsupport::typeTextTo(e, u"COMMENT ON INDEX s.sg_u IS 'new comment';"_s);
    testsupport::keyTo(e, Qt::Key_Return);
    testsupport::typeTextTo(e, u"ALTER TABLE s.sg REPLICA IDENTITY FULL;"_s);
    ASSERT_TRUE(e->Modified());
    const qsizetype asked = sink.requests().size();
    const QString shown = compileFromMenu(true);
    // Both marks are still written on the page, so there is no loss to ask about.
    EXPECT_EQ(sink.requests().size(), asked) << sink.last().Text.toStdString();
    // Nothing after what the user typed puts the old ones back.
    const QStringList lines = TextToLines(shown);
    ASSERT_FALSE(lines.isEmpty());
    // Four lines for two statements: the semicolons typed at the line ends are put on lines of
    // their own.
    EXPECT_EQ(lines.mid(lines.size() - 4).join(u'\n').toStdString(),
              "COMMENT ON INDEX s.sg_u IS 'new comment'\n;\nALTER TABLE s.sg REPLICA IDENTITY FULL\n;");
    // The comment and the identity are the typed ones: f for FULL, and the index's own identity
    // mark is gone. The CLUSTER mark t comes from the page's line, which was left alone.
    EXPECT_EQ(carried(u"s"_s, u"sg_u"_s).toStdString(),
              "CREATE UNIQUE INDEX sg_u ON s.sg USING btree (id) | new comment | t | f | f | -");
    EXPECT_EQ(carried(u"s"_s, u"\"sg_u\""_s), twin);
    EXPECT_FALSE(e->Modified());
    e->Release();
}

// The source page's own text for an index the table is clustered on and identified by,
// without the lines that set those marks again: before anything is sent the user is asked,
// each mark named, as the definition page asks of what it cannot keep; No sends nothing.
TEST_F(IndexEditor, ASourceTextWithoutTheTablesMarksAsksFirst)
{
    const ScopedValue lower(Option.UseLowerName, false);
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TABLE s.rq (id int NOT NULL);
        CREATE UNIQUE INDEX rq_u ON s.rq (id);
        ALTER TABLE s.rq REPLICA IDENTITY USING INDEX rq_u; CLUSTER s.rq USING rq_u;
    )sql"_s));
    const QString before = carried(u"s"_s, u"rq_u"_s);
    // A re-created index with the same definition could pass the comparison of carried but would
    // get a new oid, so the oid shows that the index was not dropped and made again.
    const QString oid = db->scalar(u"SELECT 's.rq_u'::regclass::oid"_s);
    TfrmIndex *e = open(u"s"_s, u"rq_u"_s, omSource);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(activate(e));
    testsupport::click(e->txtSource);
    for (const QString &line : {u"ALTER TABLE s.rq CLUSTER ON rq_u"_s, u"ALTER TABLE s.rq REPLICA IDENTITY USING INDEX rq_u"_s}) {
        const qsizetype at = e->txtSource->GetText().indexOf(line);
        ASSERT_GE(at, 0) << e->txtSource->GetText().toStdString();
        // Only the statement is cut; its semicolon stays behind on the next line. The position is
        // looked up anew for each line, because a deletion shifts the text that follows it.
        e->txtSource->SetSel(int(at), int(at + line.size()));
        testsupport::keyTo(e, Qt::Key_Delete);
    }
    ASSERT_TRUE(e->Modified());
    const QString question = IndexLossQuestion(
        {IndexSourceMarkLoss(u"s.rq"_s, false), IndexSourceMarkLoss(u"s.rq"_s, true)});
    sink.answerWith(IDNO);
    const qsizetype asked = sink.requests().size();
    compileFromMenu(false);
    ASSERT_GT(sink.requests().size(), asked);
    EXPECT_EQ(sink.requests().at(asked).Text.toStdString(), question.toStdString());
    EXPECT_EQ(db->scalar(u"SELECT 's.rq_u'::regclass::oid"_s), oid);
    EXPECT_EQ(carried(u"s"_s, u"rq_u"_s), before);
    EXPECT_TRUE(e->Modified());
    e->SetModified(false);
    e->Release();
}

// An index that depends on an extension keeps the mark on every road of the editor that
// makes it again: the definition page, with a key column clicked over, and the source page,
// whose text shows the mark and runs as it stands. Its twin keeps none.
TEST_F(IndexEditor, EveryRoadKeepsTheExtensionsTheIndexDependsOn)
{
    const ScopedValue lower(Option.UseLowerName, false);
    const ScopedValue preview(Option.ShowDDL, true);
    // plpgsql is installed in a new PostgreSQL database by default, so no extension has to be
    // created. ex3_C differs from ex3_c only in case; written without quotes it would fold to the
    // marked index.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TABLE s.ex3 (a int, b text, c text);
        CREATE INDEX ex3_c ON s.ex3 (c);
        ALTER INDEX s.ex3_c DEPENDS ON EXTENSION plpgsql;
        CREATE INDEX "ex3_C" ON s.ex3 (c);
    )sql"_s));
    // deptype 'x' is the entry that DEPENDS ON EXTENSION writes. to_regclass reads its text as an
    // SQL name, so the mixed-case index is passed with its quotes; an index without the mark gives
    // '-'.
    const auto marks = [](const QString &index) {
        return db->scalar(u"SELECT coalesce(string_agg(e.extname, ','), '-') FROM pg_depend d JOIN pg_extension e "
                          "ON e.oid = d.refobjid WHERE d.classid = 'pg_class'::regclass AND d.deptype = 'x' "
                          "AND d.objid = to_regclass("_s
                          + QuoteLiteral(index) + u")"_s);
    };
    // The second road starts from the index the first one left, so both expect (c, a).
    const struct {
        const char *what;
        TOpenMode mode;
        std::function<void(TfrmIndex *)> change;
        const char *definition;
    } roads[] = {
        {"the definition page, a key column added", omDefine,
         [](TfrmIndex *e) { clickKeyColumn(e->lstTabCol, e->btnIns, "a"); }, "CREATE INDEX ex3_c ON s.ex3 USING btree (c, a)"},
        {"the source page, a blank typed at its end", omSource,
         [](TfrmIndex *e) {
             testsupport::click(e->txtSource);
             testsupport::keyTo(e, Qt::Key_End, Qt::ControlModifier);
             // The blank changes the text, so there is something to compile, but not the
             // statements.
             testsupport::keyTo(e, Qt::Key_Space);
         },
         "CREATE INDEX ex3_c ON s.ex3 USING btree (c, a)"},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.what);
        TfrmIndex *e = open(u"s"_s, u"ex3_c"_s, road.mode);
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(activate(e));
        road.change(e);
        ASSERT_TRUE(e->Modified());
        const QString shown = compileFromMenu(true);
        EXPECT_TRUE(TextToLines(shown).contains(u"ALTER INDEX s.ex3_c DEPENDS ON EXTENSION plpgsql"_s)) << shown.toStdString();
        EXPECT_EQ(definition(u"s"_s, u"ex3_c"_s).toStdString(), road.definition);
        EXPECT_EQ(marks(u"s.ex3_c"_s), u"plpgsql"_s);
        EXPECT_EQ(marks(u"s.\"ex3_C\""_s), u"-"_s);
        e->SetModified(false);
        e->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(IndexEditor, ExportReplayedOnAnEmptyCopyGivesTheSameDefinition)
{
    testdb::FreshDatabase copy(u"indexcopy"_s);
    ASSERT_TRUE(copy.ok());
    // The copy gets the tables without an index, so each definition found in it comes from the
    // replayed script.
    const char *tables = "CREATE SCHEMA s; CREATE TABLE s.t (a int, b text, c int, r int4range, r2 int4range);"
                         "CREATE TABLE s.p (a int, b int) PARTITION BY RANGE (a);";
    ASSERT_TRUE(copy.exec(QString::fromUtf8(tables)));
    ASSERT_TRUE(db->exec(u"CREATE INDEX x_all ON s.t (a DESC, b text_pattern_ops) INCLUDE (c) WITH (fillfactor=50) "
                         "WHERE c IS NOT NULL; CREATE UNIQUE INDEX x_nnd ON s.t (c) NULLS NOT DISTINCT; "
                         "CREATE INDEX x_stats ON s.t (a, (c * 2)); ALTER INDEX s.x_stats ALTER COLUMN 2 SET STATISTICS 33"_s));
    const ScopedValue lower(Option.UseLowerName, false);
    // The check below takes a leading p in the name for a partitioned index, so another index in
    // this list may begin with p only if it is one.
    for (const char *name : {"t_a", "t_cb", "t_expr", "t_hash", "t_gist", "p_a", "p_only", "x_all", "x_nnd", "x_stats"}) {
        const QString script = exported(u"s"_s, QString::fromLatin1(name));
        ASSERT_FALSE(script.isEmpty()) << name;
        // The server refuses the default tablespace named for a partitioned index.
        EXPECT_EQ(script.contains(u"TABLESPACE pg_default"_s), name[0] != 'p') << name;
        ASSERT_TRUE(copy.exec(script)) << name << "\n" << script.toStdString();
        EXPECT_EQ(definition(u"s"_s, QString::fromLatin1(name), &copy), definition(u"s"_s, QString::fromLatin1(name)))
            << name;
    }
    // A definition does not show statistics targets, so they are read apart: 2:33 is the
    // expression (c * 2), the second column.
    const QString targets = u"SELECT string_agg(attnum || ':' || attstattarget, ',') FROM pg_attribute "
                            "WHERE attrelid = 's.x_stats'::regclass AND attstattarget >= 0"_s;
    EXPECT_EQ(copy.scalar(targets).toStdString(), "2:33");
    // Only an index made ON ONLY that still waits for its partitions' indexes stays so.
    EXPECT_TRUE(exported(u"s"_s, u"p_only"_s).contains(u"ON ONLY s.p"_s));
    // The server's definition says ON ONLY for a partitioned index in either case, so the
    // comparison above cannot tell p_a from p_only; the script text has to.
    EXPECT_FALSE(exported(u"s"_s, u"p_a"_s).contains(u"ONLY"_s));
    EXPECT_TRUE(exported(u"s"_s, u"nothing"_s).isEmpty());
}

// The script output reads the catalogs without building the editor: its text is the one
// the editor's source page holds once loaded, byte for byte, with and without the storage
// clauses.
TEST_F(IndexEditor, ScriptOutputIsTheLoadedSourcePage)
{
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE INDEX same_all ON s.t (a DESC NULLS LAST, b text_pattern_ops) INCLUDE (c) WITH (fillfactor=60)
            WHERE c IS NOT NULL;
        CREATE UNIQUE INDEX same_unique ON s.t (c);
        CREATE INDEX same_brin ON s.t USING brin (a);
        CREATE SCHEMA "I;x";
        CREATE TABLE "I;x"."T b" ("a""b" int);
        CREATE INDEX "i ""odd""" ON "I;x"."T b" ("a""b");
        CREATE INDEX same_stats ON s.t (lower(b), (a + 1));
        ALTER INDEX s.same_stats ALTER COLUMN 2 SET STATISTICS 40;
    )sql"_s));
    // The other road to the same text: an editor that is built but not shown loads the index,
    // writes its source page and ends by throwing EAbort. The exception is expected, and the
    // buffer is read after it.
    const auto hiddenWindow = [this](const QString &schema, const QString &name) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_THROW(TfrmObjectEditor::WriteScript(
                         std::make_unique<TfrmIndex>(conn, schema, name, omDefine, QString(), false), buffer),
                     EAbort);
        const QByteArray bytes = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    };
    const struct {
        const char *schema;
        const char *name;
    } cases[] = {{"s", "t_a"},        {"s", "t_cb"},        {"s", "t_expr"},    {"s", "t_hash"},
                 {"s", "t_gist"},     {"s", "p_a"},         {"s", "p_only"},    {"s", "same_all"},
                 {"s", "same_unique"}, {"s", "same_brin"}, {"I;x", "i \"odd\""}, {"s", "same_stats"}};
    for (const bool storage : {true, false}) {
        const ScopedValue option(ScriptOption.Storage, storage);
        for (const auto &c : cases) {
            const QString schema = QString::fromUtf8(c.schema);
            const QString name = QString::fromUtf8(c.name);
            const QString script = exported(schema, name);
            // Two empty or failed texts would also be equal, so the start is checked first.
            EXPECT_TRUE(script.startsWith(u"CREATE "_s)) << c.name << script.toStdString();
            EXPECT_EQ(script, hiddenWindow(schema, name)) << c.name << " " << storage;
        }
    }
    // The statistics target of an expression column, which its CREATE cannot write, follows it.
    EXPECT_TRUE(exported(u"s"_s, u"same_stats"_s).contains(u"ALTER COLUMN 2 SET STATISTICS 40"_s))
        << exported(u"s"_s, u"same_stats"_s).toStdString();
    // Read ahead for a run over all of them, each index writes the same text without a
    // statement of its own.
    QList<TObjectEditorArgs> objects;
    QStringList alone;
    for (const auto &c : cases) {
        TObjectEditorArgs args;
        args.ObjectType = otIndex;
        args.Schema = QString::fromUtf8(c.schema);
        args.ObjectName = QString::fromUtf8(c.name);
        objects << args;
        // These texts are written before the prefetch exists, each from its own reads, and serve
        // as the expected ones.
        alone << exported(args.Schema, args.ObjectName);
    }
    conn->dbsMain.SetTraceEnabled(true);
    conn->dbsMain.ClearTrace();
    {
        // prefetch has to outlive the exports that use it, hence the block. The count is taken
        // after its own reads, so the statements that gather the data ahead are not held against
        // the exports.
        const TScriptPrefetch prefetch(conn, objects);
        const qsizetype ahead = conn->dbsMain.TraceTexts().size();
        for (qsizetype i = 0; i < objects.size(); ++i)
            EXPECT_EQ(exported(objects[i].Schema, objects[i].ObjectName), alone[i]) << objects[i].ObjectName.toStdString();
        EXPECT_EQ(conn->dbsMain.TraceTexts().size(), ahead) << conn->dbsMain.TraceTexts().join(u"\n"_s).toStdString();
    }
    conn->dbsMain.SetTraceEnabled(false);
}

TEST_F(IndexEditor, HostileNamesRoundTrip)
{
    const QString japanese = QString(21, QChar(0x65E5)); // 63 bytes in UTF-8, the longest name
    // PostgreSQL cuts identifiers at 63 bytes. Two names fill that limit exactly, one with
    // one-byte letters and one with three-byte characters, so a count of characters in place of
    // bytes would show.
    const QString names[] = {u"q\"uote"_s, u"semi;colon"_s, QString(63, u'x'), japanese, u"Mixed Case"_s};
    // The table name holds the text USING btree (, which also opens the key list in the server's
    // definition; a reader that takes the first match would cut the definition in the wrong place.
    ASSERT_TRUE(db->exec(u"CREATE SCHEMA \"S;\"\"x\"; CREATE TABLE \"S;\"\"x\".\"t USING btree (z\" "
                         "(\"a\"\"b\" int, \"日本\" text)"_s));
    const QString schema = u"S;\"x"_s;
    const QString table = u"t USING btree (z"_s;
    for (const QString &name : names) {
        TfrmIndex *e = newIndex(schema, name, table, {u"a\"b"_s, u"日本"_s});
        ASSERT_NE(e, nullptr);
        compile(e);
        const QString def = definition(schema, name);
        ASSERT_FALSE(def.isNull()) << name.toStdString();
        EXPECT_TRUE(def.endsWith(u"USING btree (\"a\"\"b\", \"日本\")"_s)) << def.toStdString();
        // Loaded back, the key columns are the names themselves.
        EXPECT_EQ(columns(e->lstIdxCol), QStringList({u"a\"b"_s, u"日本"_s}));
        const QString script = exported(schema, name);
        ASSERT_TRUE(db->exec(u"DROP INDEX "_s + QuoteIdent(schema) + u"."_s + QuoteIdent(name))) << name.toStdString();
        ASSERT_TRUE(db->exec(script)) << script.toStdString();
        EXPECT_EQ(definition(schema, name), def);
        sink.answerWith(IDYES);
        // The editor was loaded before the index was dropped and made again, so its delete has to
        // find the new one by name.
        e->actDeleteExecute();
        EXPECT_TRUE(definition(schema, name).isNull()) << name.toStdString();
    }
}

TEST_F(IndexEditor, ChecksRefuseWithTheirMessages)
{
    // Each setup spoils one thing in an editor that newIndex has filled correctly, so the message
    // can only come from that check. focus names the control that must then hold the input focus.
    const struct {
        const char *what;
        std::function<void(TfrmIndex *)> setup;
        const char *message;
        const char *focus;
    } cases[] = {
        {"no name", [](TfrmIndex *e) { e->txtName->clear(); }, "名前を入力して下さい。", "txtName"},
        {"no schema", [](TfrmIndex *e) { e->cmbSchema->setCurrentText(QString()); }, "スキーマ名を入力して下さい。",
         "cmbSchema"},
        {"no table", [](TfrmIndex *e) { e->cmbTableName->setCurrentText(QString()); }, "テーブル名を入力して下さい。",
         "cmbTableName"},
        {"no key column", [](TfrmIndex *e) { e->lstIdxCol->clear(); }, "インデックス列を指定して下さい。",
         "lstIdxCol"},
        {"hash with two keys",
         [](TfrmIndex *e) {
             e->rdoHash->click();
             e->lstIdxCol->addItem(u"c"_s);
         },
         "ハッシュ使用時は1項目のみ指定して下さい。", "lstIdxCol"},
        {"empty expression",
         [](TfrmIndex *e) {
             e->cmbIndexType->setCurrentIndex(1);
             e->cmbIndexTypeChange();
             // Blanks, line breaks and tabs alone count as no expression.
             e->txtFunc->SetText(u" \n\t"_s);
         },
         "式列を指定して下さい。", "txtFunc"},
    };
    // The frame is shown once, its first paint's logon dialog declined: shown inside the
    // loop, that paint came whenever a slow statement let events through, and its dialog
    // waited for an answer nobody gave.
    whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
    showFrame();
    for (const auto &c : cases) {
        TfrmIndex *e = newIndex(u"s"_s, u"t_check"_s, u"t"_s, {u"a"_s});
        ASSERT_NE(e, nullptr);
        c.setup(e);
        const QString before = db->scalar(u"SELECT count(*) FROM pg_class WHERE relname = 't_check'"_s);
        // A refused compile starts no execution, so there is nothing to wait for and Compile is
        // called without WaitProc.
        e->Compile(nullptr);
        EXPECT_EQ(sink.last().Text, QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONWARNING) << c.what;
        QWidget *focus = e->focusWidget();
        auto *control = e->findChild<QWidget *>(QString::fromUtf8(c.focus));
        // The focus of an editable combo box lies in its inner line edit, so a child of the named
        // control counts too.
        EXPECT_TRUE(focus && control && (focus == control || control->isAncestorOf(focus))) << c.what;
        EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_class WHERE relname = 't_check'"_s), before) << c.what;
        EXPECT_TRUE(e->Modified()) << c.what;
        e->SetModified(false);
        e->Release();
    }
}

TEST_F(IndexEditor, UniqueMethodAndColumnLists)
{
    TfrmIndex *e = open(u"s"_s, u"t_a"_s);
    ASSERT_NE(e, nullptr);
    e->rdoHash->click();
    EXPECT_TRUE(e->rdoHash->isChecked());
    EXPECT_FALSE(e->rdoBtree->isChecked());
    // Ticking unique moves the method from hash to B-tree, and choosing BRIN clears unique: of
    // these three PostgreSQL allows unique only with B-tree.
    e->chkUnique->click();
    EXPECT_TRUE(e->rdoBtree->isChecked());
    EXPECT_FALSE(e->rdoHash->isChecked());
    e->rdoBrin->click();
    EXPECT_FALSE(e->chkUnique->isChecked());
    // A column already among the keys is not added twice; the others come in table order.
    select(e->lstTabCol, {u"c"_s, u"a"_s, u"r"_s});
    e->btnInsClick();
    EXPECT_EQ(columns(e->lstIdxCol), QStringList({u"a"_s, u"c"_s, u"r"_s}));
    ASSERT_TRUE(activate(e));
    testsupport::showPageOf(e->lstIdxCol);
    e->lstIdxCol->clearSelection();
    for (const QString &column : {u"a"_s, u"r"_s}) {
        const QList<QListWidgetItem *> found = e->lstIdxCol->findItems(column, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        // An item view gets its mouse events through the viewport, and the rows are not widgets of
        // their own, so the click goes to the middle of the row's rectangle. With Ctrl the second
        // click adds to the selection.
        testsupport::click(e->lstIdxCol->viewport(), e->lstIdxCol->visualItemRect(found.first()).center(), Qt::LeftButton,
                           Qt::ControlModifier);
    }
    ASSERT_EQ(e->lstIdxCol->selectedItems().size(), 2);
    testsupport::keyTo(e, Qt::Key_Delete);
    EXPECT_EQ(columns(e->lstIdxCol), QStringList({u"c"_s}));
    EXPECT_TRUE(e->Modified());
    // PostgreSQL has no ALTER that changes an index's key columns, so the editor must choose DROP
    // and CREATE.
    EXPECT_TRUE(e->NeedsRecreate());
}

TEST_F(IndexEditor, AFailingUniqueIndexLeavesTheOldOneStanding)
{
    const QString before = definition(u"s"_s, u"dup_a"_s);
    TfrmIndex *e = open(u"s"_s, u"dup_a"_s);
    ASSERT_NE(e, nullptr);
    e->chkUnique->click();
    // dup holds 1 twice, so the unique index cannot be built. Compile is called directly, because
    // the execution window stays open on the error and the test closes it before it calls
    // WaitProc.
    e->Compile(nullptr);
    // The execution window stopped at the failed CREATE and the unit was rolled back.
    ASSERT_NE(TfrmDDLExec::Current(), nullptr);
    TfrmDDLExec::Current()->close();
    TfrmDDLExec::WaitProc();
    // The DROP ran before the CREATE failed; the old definition is there again only because both
    // ran in one transaction.
    EXPECT_EQ(definition(u"s"_s, u"dup_a"_s), before);
    EXPECT_TRUE(e->Modified());
    EXPECT_TRUE(e->chkUnique->isChecked());
}

TEST_F(IndexEditor, AnIndexDroppedElsewhereLeavesNoWindow)
{
    ASSERT_TRUE(db->exec(u"CREATE INDEX gone ON s.t (c)"_s));
    TfrmIndex *e = open(u"s"_s, u"gone"_s);
    ASSERT_NE(e, nullptr);
    e->show();
    ASSERT_TRUE(db->exec(u"DROP INDEX s.gone"_s));
    e->actRefresh->trigger();
    EXPECT_EQ(sink.last().Text, u"定義情報を読み込めませんでした。"_s);
    EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONERROR);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editors().isEmpty());

    const qsizetype asked = sink.requests().size();
    // Opening a missing index ends with one message, a null result and no window left behind.
    EXPECT_EQ(open(u"s"_s, u"gone"_s), nullptr);
    EXPECT_EQ(sink.requests().size(), asked + 1);
    EXPECT_EQ(sink.last().Text, u"定義情報を読み込めませんでした。"_s);
    EXPECT_TRUE(editors().isEmpty());
}

TEST_F(IndexEditor, TheIndexOfAToastTableCannotBeCompiledOrDropped)
{
    // The name of a TOAST index contains the oid of its table, so it is looked up in the catalogs
    // through reltoastrelid.
    const QString name = db->scalar(
        u"SELECT i.relname FROM pg_class t JOIN pg_class x ON x.oid = t.reltoastrelid "
        "JOIN pg_index ix ON ix.indrelid = x.oid JOIN pg_class i ON i.oid = ix.indexrelid WHERE t.relname = 'toasted'"_s);
    ASSERT_FALSE(name.isEmpty());
    TfrmIndex *e = open(u"pg_toast"_s, name);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->ToastObjectOpen);
    // The tick makes a change, so that compile is disabled for the TOAST object and not for want
    // of anything to compile.
    e->chkUnique->click();
    e->UpdateActions();
    EXPECT_FALSE(e->actCompile->isEnabled());
    EXPECT_FALSE(e->actDelete->isEnabled());
    const qsizetype asked = sink.requests().size();
    e->pagObject->setCurrentWidget(e->tabSource);
    EXPECT_EQ(sink.requests().size(), asked);
    EXPECT_EQ(e->pagObject->currentWidget(), e->tabSource);
    EXPECT_FALSE(e->actCompile->isEnabled());
}

TEST_F(IndexEditor, OpensFromTheObjectListAndTheNewButton)
{
    ASSERT_TRUE(showObjects(conn, {u"s"_s, u"INDEX"_s}));
    QTreeWidgetItem *item = nullptr;
    for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
        if (conn->lstObject->topLevelItem(i)->text(0) == u"p_a")
            item = conn->lstObject->topLevelItem(i);
    ASSERT_NE(item, nullptr);
    // A double click selects the row it lands on before the list reports it.
    conn->lstObject->setCurrentItem(item);
    emit conn->lstObject->itemDoubleClicked(item, 0);
    ASSERT_EQ(editors().size(), 1);
    EXPECT_EQ(editors().first()->txtName->text(), u"p_a"_s);
    EXPECT_EQ(editors().first()->cmbTableName->currentText(), u"p"_s);

    QAction button;
    // ImageIndex on the sender tells actNewExecute which kind of object to make; a bare action
    // with otIndex takes the button's place.
    button.setProperty("ImageIndex", otIndex);
    conn->actNewExecute(&button);
    ASSERT_EQ(editors().size(), 2);
    // The order of the list is not relied on: the new editor is the one with IsNew.
    TfrmIndex *fresh = editors().first()->IsNew() ? editors().first() : editors().last();
    EXPECT_EQ(fresh->windowTitle(), u"INDEX - 新規"_s);
    EXPECT_TRUE(fresh->IsNew());
    EXPECT_TRUE(fresh->pnlName->isEnabled());
    // Nothing exists on the server yet, so there is no source or storage to show and nothing to
    // delete.
    EXPECT_FALSE(fresh->pagObject->isTabVisible(fresh->pagObject->indexOf(fresh->tabSource)));
    EXPECT_FALSE(fresh->pagObject->isTabVisible(fresh->pagObject->indexOf(fresh->tabStorage)));
    EXPECT_FALSE(fresh->actDelete->isEnabled());
    EXPECT_FALSE(fresh->actSave->isEnabled());
}

// Opening the editor on a table with a thousand indexes and constraints sends the same
// statements as on a table with one index: nothing is read per index or constraint
// (bench_consteditor measures the open beside psql, target 200 ms).
TEST_F(IndexEditor, OpensOnATableWithAThousandIndexesAndConstraintsWithTheStatementsOfASmallOne)
{
    QString sql = u"CREATE TABLE s.wide (id int PRIMARY KEY"_s;
    // Fifty columns with a CHECK each, the primary key and 950 indexes make 1001 objects; with id
    // the table has 51 columns, the count expected below.
    for (int i = 0; i < 50; ++i)
        sql += u", c%1 int CHECK (c%1 > 0)"_s.arg(i);
    sql += u");"_s;
    // The two column numbers come from i % 50 and i / 50: 51 gives (c1, c1), 100 gives (c0, c2),
    // so no pair repeats within the 950.
    for (int i = 0; i < 950; ++i)
        sql += u"CREATE INDEX wide_%1 ON s.wide (c%2, c%3);"_s.arg(i).arg(i % 50).arg((i / 50) % 50);
    // narrow_0 also has two keys, so its statements can be compared with those of a wide index
    // whose shape is the same.
    sql += u"CREATE TABLE s.narrow (id int PRIMARY KEY, c0 int CHECK (c0 > 0)); CREATE INDEX narrow_0 ON s.narrow (c0, c0);"_s;
    ASSERT_TRUE(db->exec(sql));
    const auto statements = [this](const QString &name, int columns) {
        TfrmIndex *e = nullptr;
        const QStringList sent = testsupport::StatementsSent(conn->dbsMain, [&] { e = open(u"s"_s, name); });
        EXPECT_NE(e, nullptr) << name.toStdString();
        if (e) {
            EXPECT_EQ(e->lstTabCol->count(), columns) << name.toStdString();
            e->Release();
        }
        return sent;
    };
    statements(u"narrow_0"_s, 2); // what is read once per connection window
    const QStringList onNarrow = statements(u"narrow_0"_s, 2);
    EXPECT_FALSE(onNarrow.isEmpty());
    // The rounds open wide_0, wide_100 and wide_200. The lists have to match in text and order, so
    // one extra read per index or constraint would show.
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(statements(u"wide_%1"_s.arg(round * 100), 51), onNarrow) << round;
}

} // namespace
