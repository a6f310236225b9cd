// The table editor on the test server: the load of columns (a dropped one, keys, comments,
// arrays, precisions, hostile names) and of the constraint list, the column grid's rules as
// a user drives them, adding a column and creating a table through the compile, the checks
// with their messages, a type the server refuses, a table dropped elsewhere, a TOAST table,
// dropping the table and its sub-objects, the data page, the object list's double click and
// the time to open a table of 1,600 columns with 200 constraints and indexes.
#include "relations/ddlexecfixture.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"
#include "support/trace.h"
#include "support/twinkinds.h"

#include "connection/objeditors.h"
#include "connection/objlist.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "controls/rdata.h"
#include "editor/ktmemo.h"
#include "core/fmain.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "relations/findex.h"
#include "relations/frapartition.h"
#include "relations/frapolicy.h"
#include "relations/frastorage.h"
#include "relations/storagesql.h"
#include "relations/ftable.h"
#include "relations/relations.h"
#include "relations/tabledata.h"
#include "relations/tableddl.h"
#include "relations/tablesql.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QScopeGuard>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>


using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

// The fixture keeps one set of server objects for the whole suite and gives a test its editor
// windows through conn. A test acts on the widgets or calls the handlers behind them, then reads
// the catalogs back with db and the message boxes with sink. Because schema s is shared, tests
// that change a table create one of their own, such as s.addcol or s.keep, and leave s.t, s.p and
// s.rows with the columns, constraints and rows that other tests expect.
class TableEditor : public DDLExecTest {
protected:
    // Runs once for the suite. The base class has to go first because db is used straight after
    // it.
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        // Dropping gone leaves a hole in the server's column numbers: zid is 1, name is 2 and
        // amount stays 4. The foreign key on refc needs the unique index p_code, since s.p.code is
        // neither a primary key nor a unique constraint. The constraint name same_name exists on
        // two tables, so a lookup by name alone would find the wrong one as well.
        db->exec(uR"sql(
            CREATE EXTENSION IF NOT EXISTS btree_gist;
            CREATE SCHEMA s;
            CREATE TABLE s.p (id int PRIMARY KEY, code text);
            CREATE UNIQUE INDEX p_code ON s.p (code);
            CREATE TABLE s.t (
                zid int,
                name varchar(20) NOT NULL DEFAULT 'x',
                gone int,
                amount numeric(10,2)[],
                ts timestamp(3),
                "Odd ""x""" text,
                日本語列 text,
                ref int,
                refc text,
                r int4range,
                CONSTRAINT zz_pk PRIMARY KEY (name, zid),
                CONSTRAINT a_check CHECK (amount IS NOT NULL),
                CONSTRAINT b_check CHECK (zid > 0),
                CONSTRAINT t_ref_fk FOREIGN KEY (ref) REFERENCES s.p (id),
                CONSTRAINT t_refc_fk FOREIGN KEY (refc) REFERENCES s.p (code),
                CONSTRAINT same_name EXCLUDE USING gist (r WITH &&)
            );
            ALTER TABLE s.t DROP COLUMN gone;
            CREATE TABLE s.other (r int4range, CONSTRAINT same_name CHECK (r IS NOT NULL));
            COMMENT ON TABLE s.t IS 'テーブル';
            COMMENT ON COLUMN s.t.name IS '名前';
            CREATE INDEX t_expr ON s.t (lower(name));
            CREATE INDEX t_plain ON s.t (ts, "Odd ""x""");
            CREATE UNIQUE INDEX t_uniq ON s.t (ref);
            CREATE FUNCTION s.trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
            CREATE TRIGGER t_trg BEFORE INSERT ON s.t FOR EACH ROW EXECUTE FUNCTION s.trg();
            CREATE TABLE s.toasted (a int, body text);
            CREATE TABLE s.rows (id int PRIMARY KEY, v text);
            INSERT INTO s.rows SELECT g, 'v' || g FROM generate_series(1, 10) g;
            COMMENT ON COLUMN s.rows.v IS '値';
        )sql"_s);
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        RegisterRelationEditors();
    }
    // A test may stop at a failed ASSERT with edits still pending, so the editors left open, index
    // editors included, are marked unmodified and released here before the base class tears down
    // the frame they sit in.
    void TearDown() override
    {
        for (TktMDIChild *child : frame->MDIChildList())
            if (auto *e = qobject_cast<TfrmObjectEditor *>(child)) {
                e->SetModified(false);
                e->Release();
            }
        DDLExecTest::TearDown();
    }
    // Lists the open table editors and passes over other MDI children, such as an index editor. A
    // released window counts until its deferred deletion has run, so tests that expect an empty
    // list send those events first.
    QList<TfrmTable *> editors() const
    {
        QList<TfrmTable *> list;
        for (TktMDIChild *child : frame->MDIChildList())
            if (auto *e = qobject_cast<TfrmTable *>(child))
                list.append(e);
        return list;
    }
    // Opens a table the way the program does. An empty name gives the editor for a new table, and
    // top is the row limit the data page starts with. The result is null when nothing was opened
    // or the window is not a table editor, which is why callers assert on it before they touch a
    // widget.
    TfrmTable *open(const QString &schema, const QString &name, TOpenMode mode = omDefine, int top = 0)
    {
        return qobject_cast<TfrmTable *>(conn->OpenObject(otTable, schema, name, mode, false, top, -1, {}));
    }
    // Compile may leave the script running in the execution window, so WaitProc comes before the
    // catalogs are read. Where the editor refuses the change there is no run to wait for, and the
    // helper simply returns, as the foreign table test relies on.
    void compile(TfrmTable *e)
    {
        e->Compile(nullptr);
        TfrmDDLExec::WaitProc();
    }
    // A compile whose script fails: the execution window stops at the error and stays until
    // it is closed, which the compile waits for. Returns the window's log.
    QString compileFailing(TfrmTable *e)
    {
        QString log;
        // The timer has to be running before Compile is called, because the wait for the window to
        // close happens inside these calls. Its ticks arrive through the event loop that runs
        // meanwhile. The lambda refers to locals of this function, which is sound because the
        // timer is itself a local and takes the connection with it.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Closed once the run has ended: a close while it still rolls back is not taken.
            if (TfrmDDLExec *w = TfrmDDLExec::Current(); w && !w->Running() && TfrmDDLExec::ErrorCount() > 0) {
                // Stopping first keeps a later tick from acting on a window that is already
                // closing. The log is copied before the close, since the window cannot be relied
                // on afterwards.
                poll.stop();
                log = w->txtLog->GetText();
                w->close();
            }
        });
        poll.start();
        e->Compile(nullptr);
        TfrmDDLExec::WaitProc();
        return log;
    }
    // Returns one row in grid order: key, name, type, length, NOT NULL, default, comment. Row 0 is
    // the header, so the first column of the table is row 1. A check mark reads as "1" and an
    // unchecked cell as an empty string.
    static QStringList gridRow(const TfrmTable *e, int row)
    {
        QStringList cells;
        for (int c = 0; c < cgCount; ++c)
            cells << e->grdColumn->Cells(c, row);
        return cells;
    }
    // The constraint list as "root/name|kind|parameter|schema" lines.
    static QStringList treeLines(const TfrmTable *e)
    {
        // Walks the roots and their direct children, which is as deep as the list goes. An empty
        // part still gets its separator: a primary key has no schema text and so ends in a bar, as
        // in "CONSTRAINT/zz_pk|PRIMARY KEY|(name, zid)|".
        QStringList lines;
        for (int i = 0; i < e->lstConst->topLevelItemCount(); ++i) {
            QTreeWidgetItem *root = e->lstConst->topLevelItem(i);
            for (int c = 0; c < root->childCount(); ++c) {
                auto *node = static_cast<TktTreeNode *>(root->child(c));
                lines << root->text(0) + u"/"_s + node->text(0) + u"|"_s + node->SubItems().join(u'|');
            }
        }
        return lines;
    }
    // Types Value into the grid cell as the cell editor hands it over.
    static void setCell(TfrmTable *e, int col, int row, const QString &value)
    {
        e->grdColumn->SetEditText(col, row, value);
    }
    // A new column in the grid's empty last row.
    static void appendColumn(TfrmTable *e, const QString &name, const QString &type, const QString &length = {})
    {
        // The row is taken before the name is set, because naming the last row adds another empty
        // one below it. On a table of two columns the grid has 4 rows, so the new column is row 3;
        // after the name there are 5 rows, and a fresh RowCount() - 1 would point at row 4.
        const int row = e->grdColumn->RowCount() - 1;
        setCell(e, cgName, row, name);
        setCell(e, cgType, row, type);
        // The length follows the type, since setting a type that takes no size clears the length
        // cell.
        if (!length.isEmpty())
            setCell(e, cgLength, row, length);
    }
    // Describes the live columns in server order, for example "id integer NN, v text", where NN
    // marks NOT NULL. The names are quoted as identifiers and the result once more as a literal,
    // so that the cast to regclass finds a table whose name holds quotes, spaces or a semicolon.
    static QString columnsOf(const QString &schema, const QString &table)
    {
        return db->scalar(u"SELECT string_agg(a.attname || ' ' || format_type(a.atttypid, a.atttypmod) || "
                          "CASE WHEN a.attnotnull THEN ' NN' ELSE '' END, ', ' ORDER BY a.attnum) "
                          "FROM pg_attribute a WHERE a.attnum > 0 AND NOT a.attisdropped AND a.attrelid = "_s
                          + QuoteLiteral(QuoteIdent(schema, true) + u"."_s + QuoteIdent(table, true))
                          + u"::regclass"_s);
    }
};

TEST_F(TableEditor, LoadsEveryColumnAsTheServerHoldsIt)
{
    TfrmTable *e = open(u"s"_s, u"t"_s);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle().left(8), u"TABLE - "_s);
    EXPECT_EQ(e->txtComment->text(), u"テーブル"_s);
    // The size of numeric(10,2)[] is split off into the length cell, while timestamp(3) keeps its
    // precision inside the type text. The dropped column gone has no row. Null strings stand for
    // empty cells, as Qt compares the two as equal.
    const QList<QStringList> expected = {
        {u"1"_s, u"zid"_s, u"integer"_s, {}, u"1"_s, {}, {}},
        {u"1"_s, u"name"_s, u"character varying"_s, u"20"_s, u"1"_s, u"'x'::character varying"_s, u"名前"_s},
        {{}, u"amount"_s, u"numeric[]"_s, u"10,2"_s, {}, {}, {}},
        {{}, u"ts"_s, u"timestamp(3) without time zone"_s, {}, {}, {}, {}},
        {{}, u"Odd \"x\""_s, u"text"_s, {}, {}, {}, {}},
        {{}, u"日本語列"_s, u"text"_s, {}, {}, {}, {}},
        {{}, u"ref"_s, u"integer"_s, {}, {}, {}, {}},
        {{}, u"refc"_s, u"text"_s, {}, {}, {}, {}},
        {{}, u"r"_s, u"int4range"_s, {}, {}, {}, {}},
    };
    // The rows, then one empty row for appending.
    ASSERT_EQ(e->grdColumn->RowCount(), expected.size() + 2);
    for (int r = 0; r < expected.size(); ++r) {
        EXPECT_EQ(gridRow(e, r + 1), expected[r]) << r;
        // The name cell carries the position of the column among the loaded ones, not the server's
        // attnum: amount is attnum 4 but holds 3, because the dropped column is not counted. A
        // column added in the grid has no such value.
        EXPECT_EQ(e->grdColumn->Objects(cgName, r + 1).toInt(), r + 1) << r;
    }
    // The row after the nine loaded columns is row 10; with the header row that makes the 11 rows
    // asserted above.
    EXPECT_EQ(gridRow(e, int(expected.size()) + 1), QStringList(cgCount, QString()));
    EXPECT_FALSE(e->grdColumn->IsChanged());
    EXPECT_FALSE(e->Modified());
    EXPECT_FALSE(e->pnlName->isEnabled());
    // The primary key's columns in key order, not in column order.
    EXPECT_EQ(e->FPrimary, QStringList({u"name"_s, u"zid"_s}));
}

TEST_F(TableEditor, ConstraintListOfTheTable)
{
    // Pinned for the length of the test, so that the names in the expected texts do not depend on
    // the value the option had before.
    const ScopedValue lower(Option.UseLowerName, false);
    TfrmTable *e = open(u"s"_s, u"t"_s);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->lstConst->topLevelItemCount(), 3);
    EXPECT_EQ(e->lstConst->topLevelItem(0)->text(0), u"CONSTRAINT"_s);
    EXPECT_EQ(e->lstConst->topLevelItem(1)->text(0), u"INDEX"_s);
    EXPECT_EQ(e->lstConst->topLevelItem(2)->text(0), u"TRIGGER"_s);
    // Within the CONSTRAINT root the primary key leads and the rest follow by name; indexes follow
    // by name too. Comparing the whole list at once also shows that nothing extra is in it, such
    // as the indexes behind zz_pk and same_name.
    EXPECT_EQ(treeLines(e),
              QStringList({
                  // The key first although its name sorts last.
                  u"CONSTRAINT/zz_pk|PRIMARY KEY|(name, zid)|"_s,
                  // A check whose expression says NOT NULL is listed like any other.
                  u"CONSTRAINT/a_check|CHECK|(amount IS NOT NULL)|"_s,
                  u"CONSTRAINT/b_check|CHECK|(zid > 0)|"_s,
                  // Read by this table's constraint, not by another table's of the same name.
                  u"CONSTRAINT/same_name|EXCLUDE|gist (r WITH &&)|s"_s,
                  u"CONSTRAINT/t_ref_fk|FOREIGN KEY|(ref) REFERENCES s.p(id)|s"_s,
                  u"CONSTRAINT/t_refc_fk|FOREIGN KEY|(refc) REFERENCES s.p(code)|s"_s,
                  // A plain index after an expression index shows its own column texts.
                  u"INDEX/t_expr|NONUNIQUE INDEX|lower|s"_s,
                  u"INDEX/t_plain|NONUNIQUE INDEX|ts, \"Odd \"\"x\"\"\"|s"_s,
                  u"INDEX/t_uniq|UNIQUE INDEX|ref|s"_s,
                  u"TRIGGER/t_trg|TRIGGER||s"_s,
              }));
    // Every kind reads whole in its column, NONUNIQUE INDEX too.
    const int margin = 2 * (e->lstConst->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, e->lstConst) + 1);
    for (const QString &line : treeLines(e)) {
        const QString kind = line.section(u'|', 1, 1);
        EXPECT_GE(e->lstConst->columnWidth(1), e->lstConst->fontMetrics().horizontalAdvance(kind) + margin) << kind.toStdString();
    }
    // The exclusion constraint's own index and the key's are listed only as constraints;
    // the referenced table keeps its unique index that a foreign key elsewhere points at.
    TfrmTable *p = open(u"s"_s, u"p"_s);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(treeLines(p), QStringList({u"CONSTRAINT/p_pkey|PRIMARY KEY|(id)|"_s, u"INDEX/p_code|UNIQUE INDEX|code|s"_s}));
}

TEST_F(TableEditor, ChecksBeyondTheFirstAreReadAsTheyAreShownOrWanted)
{
    QString sql = u"CREATE TABLE s.checks (a int, b int"_s;
    // The numbers are padded to two digits so that the server's order by name is also the order of
    // creation: ck_02 comes before ck_10. Both ck_zv and ck_zz sort behind the numbered ones,
    // which puts ck_zz last although ck_zv was added after it.
    for (int i = 0; i < EagerChecks + 15; ++i)
        sql += u", CONSTRAINT ck_%1 CHECK (a <> %2)"_s.arg(i, 2, 10, QChar(u'0')).arg(i);
    sql += u", CONSTRAINT ck_zz CHECK (b > 0) NO INHERIT);"
           "ALTER TABLE s.checks ADD CONSTRAINT ck_zv CHECK (a > b) NOT VALID;"_s;
    ASSERT_TRUE(db->exec(sql));
    TfrmTable *e = open(u"s"_s, u"checks"_s);
    ASSERT_NE(e, nullptr);
    // Every check is in the list and every one reaches the DDL with the server's text.
    const TTableDef def = e->TableDef();
    ASSERT_EQ(def.Constraints.size(), EagerChecks + 17);
    const QStringList server = db->scalar(
        u"SELECT string_agg(conname || '=' || pg_get_constraintdef(oid), E'\n' ORDER BY conname) "
        "FROM pg_constraint WHERE conrelid = 's.checks'::regclass"_s).split(u'\n');
    QStringList ours;
    for (const TTableConstraint &c : def.Constraints) {
        ours << c.Name + u"="_s + c.Definition;
        EXPECT_EQ(c.Kind, u"CHECK"_s) << c.Name.toStdString();
        // "CHECK (" and the closing bracket are 8 characters. For ck_zz the parameter "(b > 0)"
        // has 7, so the first 15 characters of the definition, "CHECK ((b > 0))", are compared and
        // the trailing NO INHERIT stays out; the same goes for NOT VALID on ck_zv.
        EXPECT_EQ(u"CHECK ("_s + c.Parameter + u")"_s, c.Definition.left(c.Parameter.size() + 8)) << c.Name.toStdString();
    }
    EXPECT_EQ(ours, server);
    EXPECT_EQ(treeLines(e).last(), u"CONSTRAINT/ck_zz|CHECK|(b > 0)|"_s);

    // Scrolled into view, the rest of a fresh window's checks are read.
    e->Reload(nullptr);
    QTreeWidgetItem *root = e->lstConst->topLevelItem(0);
    QTreeWidgetItem *last = root->child(root->childCount() - 1);
    // Sub-item 0 is the kind and sub-item 1 the parameter. After the reload the last check lies
    // beyond the eagerly read ones and TableDef has not been called again, so its expression is
    // still empty here.
    EXPECT_TRUE(static_cast<TktTreeNode *>(last)->SubItems().value(1).isEmpty());
    e->lstConst->resize(600, 2000);
    e->lstConst->scrollToItem(last);
    // Called directly, so the result does not hang on when the view would have reported the
    // scroll. The item must already be in view, because this call fills in the checks that are
    // shown.
    e->FillCheckExpressions(false);
    EXPECT_EQ(static_cast<TktTreeNode *>(last)->SubItems().value(1), u"(b > 0)"_s);
}

// An empty name opens the editor for a table that does not exist yet. The source, data, grant and
// cross pages describe something on the server and stay hidden, while the storage page takes part
// in the CREATE and is visible.
TEST_F(TableEditor, ANewTableShowsItsRootsAndNothingElse)
{
    TfrmTable *e = open(u"s"_s, QString());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), u"TABLE - 新規"_s);
    EXPECT_TRUE(e->pnlName->isEnabled());
    EXPECT_EQ(treeLines(e), QStringList());
    EXPECT_EQ(e->lstConst->topLevelItemCount(), 3);
    for (QWidget *page : {e->tabSource, e->tabData, e->tabGrant, e->tabCross})
        EXPECT_FALSE(e->pagObject->isTabVisible(e->pagObject->indexOf(page))) << page->objectName().toStdString();
    EXPECT_TRUE(e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabStorage)));
    e->lstConst->setCurrentItem(e->lstConst->topLevelItem(0));
    // The popup handler sets the menu's states from the current item, so a root has to be selected
    // first. Even with the CONSTRAINT root selected, New stays off while there is no table to add
    // a constraint to.
    e->popConstPopup();
    EXPECT_FALSE(e->mnuConstOpen->isEnabled());
    EXPECT_FALSE(e->mnuConstDelete->isEnabled());
    EXPECT_FALSE(e->mnuConstNew->isEnabled());
    e->UpdateActions();
    EXPECT_FALSE(e->actDelete->isEnabled());
    EXPECT_FALSE(e->actSave->isEnabled());
}

TEST_F(TableEditor, ColumnGridRulesAsTheUserSetsCells)
{
    TfrmTable *e = open(u"s"_s, u"p"_s);
    ASSERT_NE(e, nullptr);
    // The header, the columns id and code, and the empty row make 4. Rows 1 and 2 are therefore
    // loaded columns, and row 3 is the one a new column goes into.
    ASSERT_EQ(e->grdColumn->RowCount(), 4);
    // A name typed into the empty last row makes a new column and another empty row.
    setCell(e, cgName, 3, u"added"_s);
    EXPECT_EQ(e->grdColumn->RowCount(), 5);
    // A column that is not on the server has no position in its name cell, which is how it is told
    // from a loaded one.
    EXPECT_FALSE(e->grdColumn->Objects(cgName, 3).isValid());
    EXPECT_TRUE(e->Modified());
    setCell(e, cgType, 3, u"varchar"_s);
    setCell(e, cgLength, 3, u"30"_s);
    // Checking the key checks NOT NULL; NOT NULL does not come off while the key is on.
    setCell(e, cgKey, 3, u"1"_s);
    EXPECT_EQ(e->grdColumn->Cells(cgNotNull, 3), u"1"_s);
    setCell(e, cgNotNull, 3, QString());
    EXPECT_EQ(e->grdColumn->Cells(cgNotNull, 3), u"1"_s);
    // A type without a size drops the size.
    setCell(e, cgType, 3, u"text"_s);
    EXPECT_EQ(e->grdColumn->Cells(cgLength, 3), QString());
    // Which cells open an editor.
    bool can = true;
    // The row is of type text by now, so the length cell opens no editor because there is no size
    // to give. The key cell opens none either: it is a check mark that is switched, not typed. The
    // handler changes the grid's options, and those are what is looked at here.
    for (const auto &[col, editing] : {std::pair{cgKey, false}, {cgLength, false}, {cgType, true}, {cgName, true}}) {
        e->grdColumnSelectCell(col, 3, can);
        EXPECT_EQ(bool(e->grdColumn->Options() & goEditing), editing) << col;
    }

    // Setting a cell back to its loaded value on an unmodified window leaves it unmodified.
    e->Reload(nullptr);
    EXPECT_EQ(sink.last().Text, u"全ての変更を取り消しますか？"_s);
    e->SetModified(false);
    e->Reload(nullptr);
    EXPECT_FALSE(e->Modified());
    EXPECT_EQ(e->grdColumn->RowCount(), 4);
    setCell(e, cgType, 2, u"text"_s);
    EXPECT_FALSE(e->Modified());

    // Moving rows, inserting and deleting.
    e->grdColumn->FocusCell(cgName, 2);
    e->UpdateActions();
    EXPECT_TRUE(e->actColUp->isEnabled());
    EXPECT_FALSE(e->actColDown->isEnabled());
    e->actColUp->trigger();
    EXPECT_EQ(e->grdColumn->Cells(cgName, 1), u"code"_s);
    // The position travels with the column: code, loaded as the second, is now in row 1 and still
    // holds 2. PostgreSQL has no statement that changes the order of columns, so a changed order
    // means the table must be made again.
    EXPECT_EQ(e->grdColumn->Objects(cgName, 1).toInt(), 2);
    EXPECT_TRUE(e->Modified());
    EXPECT_TRUE(e->IsRecreate());
    // The new row is empty and becomes the focused one, so the delete that follows takes away
    // exactly this row and brings the count from 5 back to 4.
    e->btnColInsertClick();
    EXPECT_EQ(e->grdColumn->RowCount(), 5);
    EXPECT_EQ(e->grdColumn->Cells(cgName, e->grdColumn->Row()), QString());
    e->btnColDeleteClick();
    EXPECT_EQ(e->grdColumn->RowCount(), 4);
    // The empty last row cannot be deleted.
    e->grdColumn->FocusCell(cgName, 3);
    e->btnColDeleteClick();
    EXPECT_EQ(e->grdColumn->RowCount(), 4);
}

TEST_F(TableEditor, ChecksRefuseWithTheirMessages)
{
    // A case fills in just enough to get past the checks that come earlier. The order shows in the
    // last one: neither a schema nor a column is given, and the message is about the schema, so
    // that check runs before the one for columns.
    const struct {
        const char *what;
        std::function<void(TfrmTable *)> edit;
        const char *message;
    } cases[] = {
        {"no name", [](TfrmTable *) {}, "名前を入力して下さい。"},
        {"no column",
         [](TfrmTable *e) { e->txtName->setText(u"n"_s); },
         "項目列を１つ以上指定して下さい。"},
        {"a row with a type but no name",
         [](TfrmTable *e) {
             e->txtName->setText(u"n"_s);
             setCell(e, cgType, 1, u"integer"_s);
         },
         "列の名前を指定して下さい。"},
        {"a named row without type",
         [](TfrmTable *e) {
             e->txtName->setText(u"n"_s);
             setCell(e, cgName, 1, u"a"_s);
         },
         "列の型を指定して下さい。"},
        {"no schema",
         [](TfrmTable *e) {
             e->txtName->setText(u"n"_s);
             e->cmbSchema->setCurrentText(QString());
         },
         "スキーマ名を入力して下さい。"},
    };
    for (const auto &c : cases) {
        TfrmTable *e = open(u"s"_s, QString());
        ASSERT_NE(e, nullptr);
        c.edit(e);
        // Set by hand because the first case edits nothing; this way each case reaches Compile as
        // a window with pending changes.
        e->SetModified(true);
        e->Compile(nullptr);
        EXPECT_EQ(sink.last().Text, QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONWARNING) << c.what;
        // A refused compile must leave the window as that of a new table. Had it turned into an
        // existing one, the next compile would try to alter a table that was not created.
        EXPECT_TRUE(e->IsNew()) << c.what;
        e->SetModified(false);
        e->Release();
    }
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_class WHERE relname = 'n'"_s), u"0"_s);
}

TEST_F(TableEditor, AColumnAddedAtTheEndIsAnAlter)
{
    const ScopedValue lower(Option.UseLowerName, false);
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.addcol (id int PRIMARY KEY, v text)"_s));
    TfrmTable *e = open(u"s"_s, u"addcol"_s);
    ASSERT_NE(e, nullptr);
    appendColumn(e, u"price"_s, u"numeric"_s, u"10,2"_s);
    setCell(e, cgNotNull, 3, u"1"_s);
    setCell(e, cgDefault, 3, u"0"_s);
    setCell(e, cgComment, 3, u"価格"_s);
    // Adding a column at the end is something ALTER TABLE can do, so the grid's changes are sent
    // without making the table again.
    EXPECT_FALSE(e->IsRecreate());
    const QStringList script = e->BuildScript();
    EXPECT_TRUE(script.join(u'\n').contains(u"ADD COLUMN price"_s)) << script.join(u'\n').toStdString();
    compile(e);
    EXPECT_EQ(columnsOf(u"s"_s, u"addcol"_s), u"id integer NN, v text, price numeric(10,2) NN"_s);
    // Column 3 is price, since the table was created with two columns and none was dropped.
    EXPECT_EQ(db->scalar(u"SELECT col_description('s.addcol'::regclass, 3)"_s), u"価格"_s);
    // Reloaded: the new column is a loaded one now, nothing is pending.
    EXPECT_FALSE(e->Modified());
    // The header, three columns and a new empty row. The name cell of row 3 now has the position 3
    // that it lacked before the compile, which shows that the grid was read again from the server
    // and not merely marked as saved.
    EXPECT_EQ(e->grdColumn->RowCount(), 5);
    EXPECT_EQ(e->grdColumn->Objects(cgName, 3).toInt(), 3);
    EXPECT_EQ(gridRow(e, 3), QStringList({{}, u"price"_s, u"numeric"_s, u"10,2"_s, u"1"_s, u"0"_s, u"価格"_s}));
    // The data page, which showed every column, shows the new one too.
    QString select;
    ASSERT_TRUE(e->fraTableData->BuildDataSelect(select));
    EXPECT_TRUE(select.startsWith(uR"(SELECT "id", "v", "price" FROM)"_s)) << select.toStdString();
}

// A primary key given another column drops the key and adds it again: it gets back its
// comment, its index's comment, the CLUSTER mark and the replica identity in the same
// script. The key cell clicked, 作成 from the menu, the preview's OK. The twin table keeps
// its own key as it was.
TEST_F(TableEditor, APrimaryKeyMadeAgainKeepsWhatItCarried)
{
    const ScopedValue lower(Option.UseLowerName, false);
    // With this option on, the compile shows its script before running it; the text is needed
    // below to look for the restored statements.
    const ScopedValue preview(Option.ShowDDL, true);
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TABLE s.pkt (id int CONSTRAINT "PK t" PRIMARY KEY, v int NOT NULL);
        CLUSTER s.pkt USING "PK t"; ALTER TABLE s.pkt REPLICA IDENTITY USING INDEX "PK t";
        COMMENT ON CONSTRAINT "PK t" ON s.pkt IS 'key'; COMMENT ON INDEX s."PK t" IS 'key index';
        CREATE TABLE s."""pkt""" (id int CONSTRAINT """PK t""" PRIMARY KEY, v int NOT NULL);
        CLUSTER s."""pkt""" USING """PK t"""; COMMENT ON CONSTRAINT """PK t""" ON s."""pkt""" IS 'twin';
    )sql"_s));
    // Puts what a primary key carries into one line: definition, comment, index comment, cluster
    // mark, index replica mark and the table's replica identity, where i means by index. The
    // function concat_ws leaves out nulls, so an absent index comment is turned into '-' to keep
    // its place visible.
    const auto held = [](const QString &table) {
        return db->scalar(
            uR"(SELECT concat_ws(' | ', pg_get_constraintdef(k.oid), obj_description(k.oid, 'pg_constraint'),
                    coalesce(obj_description(k.conindid, 'pg_class'), '-'), x.indisclustered, x.indisreplident,
                    t.relreplident)
                FROM pg_constraint k JOIN pg_class t ON t.oid = k.conrelid JOIN pg_index x ON x.indexrelid = k.conindid
                WHERE t.relnamespace = 's'::regnamespace AND t.relname = %1 AND k.contype = 'p')"_s
                .arg(QuoteLiteral(table)));
    };
    // Taken before the compile. The twin's name contains the double quotes themselves, so a script
    // that quotes names wrongly could reach it instead, and the comparison at the end would show
    // that.
    const QString twin = held(u"\"pkt\""_s);
    TfrmTable *e = open(u"s"_s, u"pkt"_s);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(activate(e));
    testsupport::showPageOf(e->grdColumn);
    // The grid counts its header among the rows, while the model does not. Grid row 2, the column
    // v, and the key column are therefore reduced by the fixed rows and columns before the cell's
    // rectangle is looked up for the click.
    const QModelIndex cell = e->grdColumn->model()->index(2 - e->grdColumn->FixedRows(), cgKey - e->grdColumn->FixedCols());
    testsupport::click(e->grdColumn->viewport(), e->grdColumn->visualRect(cell).center());
    ASSERT_EQ(e->grdColumn->Cells(cgKey, 2), u"1"_s);
    const qsizetype asked = sink.requests().size();
    const QString shown = compileFromMenu(true);
    // The number of message boxes is the same as before, so neither a question nor an error came
    // up while the key was being replaced.
    EXPECT_EQ(sink.requests().size(), asked) << sink.last().Text.toStdString();
    const QStringList lines = TextToLines(shown);
    // Whole lines are compared, so a statement has to stand on a line of its own exactly as
    // written. Finding it inside a longer line would not count.
    for (const QString &statement : {u"COMMENT ON CONSTRAINT \"PK t\" ON s.pkt IS 'key'"_s,
                                     u"COMMENT ON INDEX s.\"PK t\" IS 'key index'"_s, u"ALTER TABLE s.pkt CLUSTER ON \"PK t\""_s,
                                     u"ALTER TABLE s.pkt REPLICA IDENTITY USING INDEX \"PK t\""_s})
        EXPECT_TRUE(lines.contains(statement)) << statement.toStdString() << "\n" << shown.toStdString();
    EXPECT_EQ(held(u"pkt"_s).toStdString(), "PRIMARY KEY (id, v) | key | key index | t | t | i");
    EXPECT_EQ(held(u"\"pkt\""_s), twin);
    EXPECT_FALSE(e->Modified());
    e->Release();
}

TEST_F(TableEditor, ANewTableIsCreatedFromTheGrid)
{
    TfrmTable *e = open(u"s"_s, QString());
    ASSERT_NE(e, nullptr);
    e->txtName->setText(u"made"_s);
    appendColumn(e, u"id"_s, u"integer"_s);
    // The key mark also sets NOT NULL, which is why id comes back as "id integer NN" without the
    // NOT NULL cell being touched.
    setCell(e, cgKey, 1, u"1"_s);
    appendColumn(e, u"label"_s, u"character varying"_s, u"40"_s);
    e->txtComment->setText(u"作った表"_s);
    e->SetModified(true);
    compile(e);
    EXPECT_EQ(columnsOf(u"s"_s, u"made"_s), u"id integer NN, label character varying(40)"_s);
    EXPECT_EQ(db->scalar(u"SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conrelid = 's.made'::regclass"_s),
              u"PRIMARY KEY (id)"_s);
    EXPECT_EQ(db->scalar(u"SELECT obj_description('s.made'::regclass, 'pg_class')"_s), u"作った表"_s);
    // After the CREATE the same window goes on as the editor of an existing table: the name panel
    // is locked, the title has the name, and the list holds the key as the server stored it.
    EXPECT_FALSE(e->IsNew());
    EXPECT_FALSE(e->pnlName->isEnabled());
    EXPECT_TRUE(e->windowTitle().contains(u"made"_s));
    // No name was given to the key, so just the end of the line is compared and the name the
    // server ends up with is left open.
    EXPECT_TRUE(treeLines(e).value(0).endsWith(u"|PRIMARY KEY|(id)|"_s)) << treeLines(e).join(u',').toStdString();
}

TEST_F(TableEditor, HostileNamesRoundTrip)
{
    // PostgreSQL keeps at most 63 bytes of an identifier, so this is the longest name that is not
    // cut. The other two try multibyte characters, and the quotes, space and semicolon that would
    // break a statement built without quoting.
    const QString long63 = QString(63, u'l');
    const QString japanese = u"受注明細テーブル"_s;
    const QString quoted = u"t \"q\"; x"_s;
    for (const QString &name : {long63, japanese, quoted}) {
        ASSERT_TRUE(db->exec(u"CREATE TABLE s."_s + QuoteIdent(name, true) + u" (id int)"_s)) << name.toStdString();
        TfrmTable *e = open(u"s"_s, name);
        ASSERT_NE(e, nullptr) << name.toStdString();
        EXPECT_EQ(e->grdColumn->Cells(cgName, 1), u"id"_s);
        // Cutting to 40 characters keeps the column name within the limit: for the long table name
        // it is 40 bytes plus 3 for the Japanese character, 43 in all.
        appendColumn(e, name.left(40) + u"列"_s, u"text"_s);
        compile(e);
        EXPECT_EQ(columnsOf(u"s"_s, name), u"id integer, "_s + name.left(40) + u"列 text"_s) << name.toStdString();
        EXPECT_FALSE(e->Modified());
        // Dropped through the window with its own name.
        sink.answerWith(IDYES);
        e->actDeleteExecute();
        EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s);
        EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_class WHERE relname = "_s + QuoteLiteral(name)), u"0"_s);
        QCoreApplication::processEvents();
        // Qt does not carry out deferred deletions in a plain processEvents call made at the level
        // where they were requested, so they are sent explicitly. Otherwise the closed window
        // would still be in the list that is checked after the loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(editors().isEmpty());
}

// A foreign table beside a plain twin of each twin name: the editor shows its CREATE
// FOREIGN TABLE, alters its columns and comment, refuses before anything is sent what a
// foreign table cannot take (a key, a re-creation), and drops it as a foreign table; the
// twin stays.
TEST_F(TableEditor, AForeignTableIsShownRefusedAChangeAndDroppedAsOne)
{
    const ScopedValue lower(Option.UseLowerName, false);
    ASSERT_TRUE(db->exec(u"CREATE EXTENSION IF NOT EXISTS file_fdw; "
                         "CREATE SERVER ed_fs FOREIGN DATA WRAPPER file_fdw; CREATE SCHEMA fo"_s));
    // A row the server reads from a file of its own: the script of a foreign table leaves
    // its rows to that file.
    const QString rowFile = QDir::tempPath() + u"/tessaly-foreign-%1.csv"_s.arg(QCoreApplication::applicationPid());
    {
        QFile file(rowFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("7\n");
        // The server process opens the file itself and may run under another account, so reading
        // is allowed to group and others.
        file.setPermissions(file.permissions() | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    }
    // A failed ASSERT leaves the test function early; the guard removes the file on that path as
    // well.
    const auto removeRows = qScopeGuard([&] { QFile::remove(rowFile); });
    // Writing rows as INSERT statements is switched on deliberately. The export below must contain
    // none even so, because the rows of a foreign table belong to its source.
    const ScopedValue insert(ScriptOption.Insert, true);
    const ScopedValue intoScript(ScriptOption.InsertMode, 0);
    for (const testdb::TwinName &t : testdb::twinNames()) {
        SCOPED_TRACE(t.label);
        const QString name = testdb::exactIdent(t.name), twin = testdb::exactIdent(t.twin);
        // Lists the columns straight from the catalog for the table of this round. It runs after
        // the accepted change and again after the refused one, so the two results can be compared
        // with the same text.
        const auto columns = [&name] {
            return db->scalar(u"SELECT string_agg(attname || ' ' || format_type(atttypid, atttypmod), ', ' "
                              "ORDER BY attnum) FROM pg_attribute WHERE attnum > 0 AND attrelid = 'fo."_s
                              + name + u"'::regclass"_s);
        };
        ASSERT_TRUE(db->exec(u"CREATE FOREIGN TABLE fo."_s + name + u" (a int OPTIONS (force_null 'true')) SERVER ed_fs "
                             "OPTIONS (format 'csv', filename "_s
                             + QuoteLiteral(rowFile) + u"); CREATE TABLE IF NOT EXISTS fo."_s + twin + u" (a int)"_s));
        // Shows that the server can read the file before the editor is brought in. A problem with
        // access or format then stops the test here and is not taken for one of the editor.
        ASSERT_EQ(db->scalar(u"SELECT a FROM fo."_s + name), u"7"_s);
        TfrmTable *e = open(u"fo"_s, t.name);
        ASSERT_NE(e, nullptr);
        e->pagObject->setCurrentWidget(e->tabSource);
        const QString source = e->txtSource->GetText();
        EXPECT_TRUE(source.contains(u"CREATE FOREIGN TABLE fo."_s + QuoteCatalogName(t.name))) << source.toStdString();
        EXPECT_TRUE(source.contains(u"OPTIONS (force_null 'true')"_s)) << source.toStdString();
        EXPECT_TRUE(source.contains(u"SERVER ed_fs OPTIONS (format 'csv', filename "_s + QuoteLiteral(rowFile) + u")"_s))
            << source.toStdString();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        conn->OutputScript(otTable, u"fo"_s, t.name, buffer, {}, {}, -1, {});
        // The script is written as UTF-16, so the number of characters is half the number of
        // bytes.
        const QString exported = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.data().constData()),
                                                    buffer.data().size() / 2);
        EXPECT_TRUE(exported.contains(u"CREATE FOREIGN TABLE"_s)) << exported.toStdString();
        EXPECT_FALSE(exported.contains(u"INSERT"_s)) << exported.toStdString();

        // A column added at the end and a comment are what ALTER TABLE and COMMENT ON FOREIGN
        // TABLE make of it.
        e->pagObject->setCurrentWidget(e->tabDefine);
        appendColumn(e, u"b"_s, u"text"_s);
        e->txtComment->setText(u"外"_s);
        compile(e);
        EXPECT_FALSE(e->Modified());
        EXPECT_EQ(columns(), u"a integer, b text"_s);
        EXPECT_EQ(db->scalar(u"SELECT obj_description('fo."_s + name + u"'::regclass, 'pg_class')"_s), u"外"_s);

        // What would make the table anew, or give it a key, is refused before anything is sent.
        setCell(e, cgKey, 1, u"1"_s);
        conn->dbsMain.SetTraceEnabled(true);
        const auto traceOff = qScopeGuard([this] { conn->dbsMain.SetTraceEnabled(false); });
        // The trace may already hold statements, so its length is noted and just those added by
        // the refused compile are searched. Queries the editor makes in order to decide are
        // allowed; statements that alter, create, drop or comment are not.
        const qsizetype sent = conn->dbsMain.TraceTexts().size();
        const qsizetype asked = sink.requests().size();
        compile(e);
        ASSERT_EQ(sink.requests().size(), asked + 1);
        EXPECT_EQ(sink.last().Text, u"外部テーブルは再作成できず、主キーと領域情報も持てません。"
                                    "この変更は ALTER FOREIGN TABLE を SQL 画面から実行して下さい。"_s);
        EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONWARNING);
        for (const QString &text : conn->dbsMain.TraceTexts().mid(sent))
            EXPECT_FALSE(text.startsWith(u"ALTER"_s) || text.startsWith(u"CREATE"_s) || text.startsWith(u"DROP"_s)
                         || text.startsWith(u"COMMENT"_s))
                << text.toStdString();
        EXPECT_EQ(columns(), u"a integer, b text"_s);

        // The refused key is still pending in the window. The flag is cleared so that the one
        // queued answer goes to the question about dropping and not to one about unsaved changes.
        e->SetModified(false);
        sink.answerWith(IDYES);
        e->actDeleteExecute();
        EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s);
        EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_class WHERE relnamespace = 'fo'::regnamespace AND relname = "_s
                             + QuoteLiteral(t.name)),
                  u"0"_s);
        // The relation kind r is an ordinary table. The twin must survive the drop, and it is
        // removed afterwards so that the next pair of names finds its names free.
        EXPECT_EQ(db->scalar(u"SELECT relkind FROM pg_class WHERE relnamespace = 'fo'::regnamespace AND relname = "_s
                             + QuoteLiteral(t.twin)),
                  u"r"_s);
        db->exec(u"DROP TABLE fo."_s + twin);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TableEditor, ATypeTheServerRefusesLeavesTheWindowModified)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.badtype (id int)"_s));
    TfrmTable *e = open(u"s"_s, u"badtype"_s);
    ASSERT_NE(e, nullptr);
    appendColumn(e, u"x"_s, u"no_such_type"_s);
    // The script fails on the server and not in the editor's own checks, which accept any text as
    // a type, so this takes the helper that closes the execution window after the error.
    const QString log = compileFailing(e);
    EXPECT_TRUE(log.contains(u"type \"no_such_type\" does not exist"_s)) << log.toStdString();
    EXPECT_EQ(columnsOf(u"s"_s, u"badtype"_s), u"id integer"_s);
    // Nothing was changed on the server, so the edits must stay in the window with the typed name.
    // The user can then correct the type and compile again.
    EXPECT_TRUE(e->Modified());
    EXPECT_EQ(e->grdColumn->Cells(cgType, 2), u"no_such_type"_s);
}

TEST_F(TableEditor, ATableDroppedElsewhereSaysSoOnSave)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.vanish (id int)"_s));
    TfrmTable *e = open(u"s"_s, u"vanish"_s);
    ASSERT_NE(e, nullptr);
    // Dropped through the other connection, so the window still shows the columns it loaded and
    // learns nothing of the drop until it compiles.
    ASSERT_TRUE(db->exec(u"DROP TABLE s.vanish"_s));
    appendColumn(e, u"x"_s, u"text"_s);
    const qsizetype asked = sink.requests().size();
    e->Compile(nullptr);
    // Exactly one message, and no execution window afterwards: the loss is noticed before a script
    // is started, so the user is not left with an ALTER that fails on an unknown table.
    ASSERT_EQ(sink.requests().size(), asked + 1);
    EXPECT_EQ(sink.last().Text, u"テーブル s.vanish が見つかりません。他のセッションで削除された可能性があります。"_s);
    EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONWARNING);
    EXPECT_TRUE(e->Modified());
    EXPECT_EQ(TfrmDDLExec::Current(), nullptr);

    // Reverting then finds nothing to show and the window goes.
    sink.answerWith(IDYES);
    e->actRefresh->trigger();
    EXPECT_EQ(sink.last().Text, u"定義情報を読み込めませんでした。"_s);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editors().isEmpty());
}

TEST_F(TableEditor, AMovedColumnRecreatesTheTableWithItsRows)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.keep (a int, b int); INSERT INTO s.keep VALUES (1, 2)"_s));
    TfrmTable *e = open(u"s"_s, u"keep"_s);
    ASSERT_NE(e, nullptr);
    e->grdColumn->FocusCell(cgName, 2);
    e->actColUpExecute();
    compile(e);
    EXPECT_EQ(columnsOf(u"s"_s, u"keep"_s), u"b integer, a integer"_s);
    // The rows are copied by column name and not by position. The row (a, b) = (1, 2) reads as
    // "2,1" in the new order; a copy by position would have given "1,2".
    EXPECT_EQ(db->scalar(u"SELECT b || ',' || a FROM s.keep"_s), u"2,1"_s);
    EXPECT_FALSE(e->Modified());
}

TEST_F(TableEditor, OpeningTheSameTableTwiceShowsTheFirstWindow)
{
    TfrmTable *first = open(u"s"_s, u"rows"_s);
    ASSERT_NE(first, nullptr);
    // The same pointer means that the window already open was brought up again. Two editors on one
    // table could otherwise overwrite each other's changes.
    EXPECT_EQ(open(u"s"_s, u"rows"_s), first);
    EXPECT_EQ(editors().size(), 1);
}

TEST_F(TableEditor, ATOASTTableCannotBeCompiledOrDropped)
{
    // The name of a TOAST table is formed by the server, so it is looked up through its owner. The
    // text column body is what gives s.toasted a TOAST table at all.
    const QString toast = db->scalar(
        u"SELECT x.relname FROM pg_class t JOIN pg_class x ON x.oid = t.reltoastrelid WHERE t.relname = 'toasted'"_s);
    ASSERT_FALSE(toast.isEmpty());
    TfrmTable *e = open(u"pg_toast"_s, toast);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->ToastObjectOpen);
    // Marked modified so that a disabled compile can be put down to the TOAST table and not to a
    // window without changes.
    e->SetModified(true);
    e->UpdateActions();
    EXPECT_FALSE(e->actCompile->isEnabled());
    EXPECT_FALSE(e->actDelete->isEnabled());
    EXPECT_FALSE(e->actDataGenerate->isEnabled());
    const qsizetype asked = sink.requests().size();
    e->pagObject->setCurrentWidget(e->tabStorage);
    EXPECT_EQ(sink.requests().size(), asked);
    // A table with a TOAST table offers it as the vacuum target; the TOAST table has none.
    EXPECT_FALSE(e->fraStorage->HasToastTarget());
    TfrmTable *t = open(u"s"_s, u"toasted"_s);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->ToastObjectOpen);
    EXPECT_TRUE(t->fraStorage->HasToastTarget());
    // Checked with isHidden, which tells whether the box itself was hidden. isVisible would also
    // be false merely because the storage page is not the current one.
    EXPECT_TRUE(t->fraStorage->grpOnCommit->isHidden());
}

TEST_F(TableEditor, SubObjectsAreDroppedFromTheList)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.subs (a int CONSTRAINT subs_chk CHECK (a > 0), b int);"
                         "CREATE INDEX subs_b ON s.subs (b);"
                         "CREATE TRIGGER subs_trg BEFORE INSERT ON s.subs FOR EACH ROW EXECUTE FUNCTION s.trg();"_s));
    TfrmTable *e = open(u"s"_s, u"subs"_s);
    ASSERT_NE(e, nullptr);
    const struct {
        int root;
        const char *question;
        const char *done;
        const char *left;
    } cases[] = {
        {1, "インデックスを削除しますか？", "インデックスが削除されました。",
         "CONSTRAINT/subs_chk|CHECK|(a > 0)|,TRIGGER/subs_trg|TRIGGER||s"},
        {2, "トリガーを削除しますか？", "トリガーが削除されました。", "CONSTRAINT/subs_chk|CHECK|(a > 0)|"},
        {0, "制約を削除しますか？", "制約が削除されました。", ""},
    };
    for (const auto &c : cases) {
        QTreeWidgetItem *node = e->lstConst->topLevelItem(c.root)->child(0);
        ASSERT_NE(node, nullptr) << c.question;
        e->lstConst->setCurrentItem(node);
        // No: nothing happens.
        sink.answerWith(IDNO);
        e->mnuConstDeleteClick();
        // The second button, No, is the default, so pressing Enter by habit does not drop
        // anything.
        EXPECT_EQ(sink.last().Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        EXPECT_EQ(e->lstConst->topLevelItem(c.root)->childCount(), 1);
        sink.answerWith(IDYES);
        // The answer Yes is queued before the key is sent. The first round went through the menu's
        // handler and this one goes through the Delete key, so both ways must lead to the same
        // question.
        ASSERT_TRUE(pickItem(e, e->lstConst, node));
        testsupport::keyTo(e, Qt::Key_Delete);
        // Two boxes came up, the question and then the report, so the question is the last but one
        // in the list.
        EXPECT_EQ(sink.requests()[sink.requests().size() - 2].Text, QString::fromUtf8(c.question));
        EXPECT_EQ(sink.last().Text, QString::fromUtf8(c.done));
        EXPECT_EQ(treeLines(e).join(u','), QString::fromUtf8(c.left));
    }
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_constraint WHERE conrelid = 's.subs'::regclass"_s), u"0"_s);
}

TEST_F(TableEditor, SubObjectsOpenInTheirEditors)
{
    TfrmTable *e = open(u"s"_s, u"t"_s);
    ASSERT_NE(e, nullptr);
    // Indexes are sorted by name, so child 0 is t_expr and child 1 is t_plain.
    QTreeWidgetItem *index = e->lstConst->topLevelItem(1)->child(1);
    ASSERT_EQ(index->text(0), u"t_plain"_s);
    e->lstConst->setCurrentItem(index);
    e->popConstPopup();
    EXPECT_TRUE(e->mnuConstOpen->isEnabled());
    EXPECT_TRUE(e->mnuConstNew->isEnabled());
    emit e->lstConst->itemDoubleClicked(index, 0);
    TfrmIndex *opened = nullptr;
    for (TktMDIChild *child : frame->MDIChildList())
        if (auto *i = qobject_cast<TfrmIndex *>(child))
            opened = i;
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->txtName->text(), u"t_plain"_s);
    EXPECT_FALSE(opened->IsNew());

    // A new index on this table from the INDEX root.
    e->lstConst->setCurrentItem(e->lstConst->topLevelItem(1));
    e->mnuConstNewClick();
    TfrmIndex *fresh = nullptr;
    for (TktMDIChild *child : frame->MDIChildList())
        if (auto *i = qobject_cast<TfrmIndex *>(child); i && i->IsNew())
            fresh = i;
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->cmbTableName->currentText(), u"t"_s);
}

// What the program makes from a table's window shows in it at once, without F5.
TEST_F(TableEditor, AnIndexMadeFromTheListShowsInItAtOnce)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.follow (a int, b int)"_s));
    TfrmTable *e = open(u"s"_s, u"follow"_s);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->lstConst->topLevelItem(1)->childCount(), 0);
    e->lstConst->setCurrentItem(e->lstConst->topLevelItem(1));
    e->popConstPopup();
    ASSERT_TRUE(e->mnuConstNew->isEnabled());
    e->mnuConstNew->trigger();
    TfrmIndex *fresh = nullptr;
    for (TktMDIChild *child : frame->MDIChildList())
        if (auto *i = qobject_cast<TfrmIndex *>(child); i && i->IsNew())
            fresh = i;
    ASSERT_NE(fresh, nullptr);
    fresh->txtName->setText(u"follow_a"_s);
    // The list allows several selected items, so the state is set for all of them: a is selected
    // and b is cleared. The insert button then takes over the selected columns.
    for (int i = 0; i < fresh->lstTabCol->count(); ++i)
        fresh->lstTabCol->item(i)->setSelected(fresh->lstTabCol->item(i)->text() == u"a"_s);
    fresh->btnInsClick();
    fresh->Compile(nullptr);
    TfrmDDLExec::WaitProc();
    ASSERT_FALSE(fresh->IsNew());
    // The list is read without a reload of the table's window in between, so the new index can be
    // there only because the index editor's compile caused it to be refreshed. That refresh must
    // not mark the table as modified.
    QTreeWidgetItem *indexes = e->lstConst->topLevelItem(1);
    ASSERT_EQ(indexes->childCount(), 1);
    EXPECT_EQ(indexes->child(0)->text(0), u"follow_a"_s);
    EXPECT_FALSE(e->Modified());
}

TEST_F(TableEditor, TheDataPageShowsTheRows)
{
    TfrmTable *e = open(u"s"_s, u"rows"_s, omData, 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pagObject->currentWidget(), e->tabData);
    EXPECT_EQ(e->txtRecord->text(), u"3"_s);
    TfraData *data = e->fraTableData->fraData;
    EXPECT_EQ(data->TableName(), u"s.rows"_s);
    EXPECT_TRUE(data->qryData->Active());
    EXPECT_EQ(data->qryData->RecordCount(), 3);
    EXPECT_EQ(e->fraTableData->Conditions(wcName), QStringList({u"id"_s, u"v"_s}));
    // While the data page is showing, deleting the object is off, so a command meant for a row
    // cannot drop the table.
    EXPECT_FALSE(e->actDelete->isEnabled());
    // Comment titles of the result are the column grid's comments, by column name.
    EXPECT_EQ(data->FieldTitle(*data->qryData->Fields(0), tmComment), u"id"_s);
    EXPECT_EQ(data->FieldTitle(*data->qryData->Fields(1), tmComment), u"値"_s);
    // The show button reloads the rows with the current limit.
    e->txtRecord->setText(u"5"_s);
    e->fraTableData->btnExec->click();
    EXPECT_EQ(data->qryData->RecordCount(), 5);
}

// Each button of the data page's bar shows a picture of its own: none falls back to a
// caption cut from its hint, where two read "抽出".
TEST_F(TableEditor, TheDataPageButtonsEachShowTheirOwnPicture)
{
    TfrmTable *e = open(u"s"_s, u"rows"_s, omData, 3);
    ASSERT_NE(e, nullptr);
    auto *bar = e->fraTableData->findChild<QToolBar *>(u"tolWhere"_s);
    ASSERT_NE(bar, nullptr);
    QList<QImage> pictures;
    QStringList names;
    for (QToolButton *button : bar->findChildren<QToolButton *>()) {
        if (button->objectName().startsWith(u"qt_"_s))
            continue;   // the bar's own overflow arrow
        names << button->objectName();
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
        EXPECT_TRUE(button->text().isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly)
            << button->objectName().toStdString() << " shows " << button->text().toStdString();
        // Drawn at one common size, so the comparison is between pixels and not between icon
        // objects, which may differ even when they look the same.
        pictures << button->icon().pixmap(16, 16).toImage();
    }
    EXPECT_EQ(names.size(), 5) << names.join(u',').toStdString();
    // Compares each pair once: 5 buttons give 10 comparisons, and a match names both buttons.
    for (qsizetype i = 0; i < pictures.size(); ++i)
        for (qsizetype j = i + 1; j < pictures.size(); ++j)
            EXPECT_NE(pictures[i], pictures[j]) << names[i].toStdString() << " and " << names[j].toStdString();
}

// Widths the user gives the columns of the data page are there again the next time the
// table's data opens, after the editor was closed.
TEST_F(TableEditor, ColumnWidthsOfTheDataPageOutliveTheEditor)
{
    // Declared before the option's scope object, so the option is put back first and the folder is
    // deleted after that. The fresh folder also keeps the user's own one out of the test.
    QTemporaryDir temp;
    const ScopedValue<QString> tempDir(Option.TempDir, temp.path() + u'/');
    TfrmTable *e = open(u"s"_s, u"rows"_s, omData, 3);
    ASSERT_NE(e, nullptr);
    QHeaderView *header = e->fraTableData->fraData->grdData1->horizontalHeader();
    ASSERT_GE(header->count(), 2);
    // Position 1 on the screen is turned into the column's own index, because resizeSection counts
    // columns without regard to a changed order.
    header->resizeSection(header->logicalIndex(1), 173);
    e->SubWindow()->close();
    // The window must really be gone before the table is opened again, since opening a table that
    // has a window just returns that window and would show the width without it having been
    // stored.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(editors().isEmpty());
    TfrmTable *again = open(u"s"_s, u"rows"_s, omData, 3);
    ASSERT_NE(again, nullptr);
    QHeaderView *shown = again->fraTableData->fraData->grdData1->horizontalHeader();
    EXPECT_EQ(shown->sectionSize(shown->logicalIndex(1)), 173);
}

TEST_F(TableEditor, OpensFromTheObjectListAndTheNewButton)
{
    TObjectTree *tree = conn->pnlTree;
    QTreeWidgetItem *node = tree->lstTree->topLevelItem(0);
    // Goes down the tree by text, first to schema s and then to its TABLE node. When a step finds
    // no match, node becomes null, the next round skips its loop, and the assertion after it
    // reports the failure.
    for (const QString &text : {u"s"_s, u"TABLE"_s}) {
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; node && i < node->childCount(); ++i)
            if (node->child(i)->text(0) == text)
                next = node->child(i);
        node = next;
    }
    ASSERT_NE(node, nullptr);
    tree->lstTree->setCurrentItem(node);
    conn->pnlObject->ShowObject(false);
    QTreeWidgetItem *item = nullptr;
    for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
        if (conn->lstObject->topLevelItem(i)->text(0) == u"rows")
            item = conn->lstObject->topLevelItem(i);
    ASSERT_NE(item, nullptr);
    conn->lstObject->setCurrentItem(item);
    emit conn->lstObject->itemDoubleClicked(item, 0);
    ASSERT_EQ(editors().size(), 1);
    EXPECT_EQ(editors().first()->txtName->text(), u"rows"_s);

    // The handler takes the kind of object from the ImageIndex property of the action that sent
    // it, so a bare action with that property does for the toolbar button.
    QAction button;
    button.setProperty("ImageIndex", otTable);
    conn->actNewExecute(&button);
    ASSERT_EQ(editors().size(), 2);
    // Picks the new window by its state, so the test does not depend on the order in which the
    // frame lists its children.
    TfrmTable *fresh = editors().first()->IsNew() ? editors().first() : editors().last();
    EXPECT_EQ(fresh->windowTitle(), u"TABLE - 新規"_s);
}

TEST_F(TableEditor, TheSourcePageAndExportHoldTheCreateScript)
{
    const ScopedValue lower(Option.UseLowerName, false);
    // A column's options are statistics hints of one database, which the source page's
    // CREATE leaves out: the page shows them after it, as a re-creation from the page gives
    // them back, and the exported script keeps them; some server releases keep options of
    // their own on every column, which no statement may set: neither writes those.
    ASSERT_TRUE(db->exec(u"ALTER TABLE s.rows ALTER COLUMN v SET (n_distinct = 5)"_s));
    TfrmTable *e = open(u"s"_s, u"rows"_s, omSource);
    ASSERT_NE(e, nullptr);
    const QString source = e->txtSource->GetText();
    EXPECT_TRUE(source.startsWith(u"CREATE TABLE s.rows"_s)) << source.toStdString();
    // The line break followed by a semicolon ends the CREATE statement. The text is split there,
    // so the option can be looked for separately before and after that point.
    const qsizetype created = source.indexOf(u"\n;"_s);
    EXPECT_FALSE(source.left(created).contains(u"n_distinct"_s)) << source.toStdString();
    EXPECT_TRUE(source.mid(created).contains(u"ALTER TABLE s.rows ALTER COLUMN v SET (n_distinct=5)"_s))
        << source.toStdString();
    EXPECT_FALSE(source.contains(u"pg_attver"_s)) << source.toStdString();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    conn->OutputScript(otTable, u"s"_s, u"rows"_s, buffer, {}, {}, -1, {});
    const QByteArray bytes = buffer.data();
    const QString exported =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    EXPECT_TRUE(exported.contains(u"CREATE TABLE"_s)) << exported.toStdString();
    EXPECT_TRUE(exported.contains(u"PRIMARY KEY (id)"_s)) << exported.toStdString();
    EXPECT_TRUE(exported.contains(u"ALTER TABLE s.rows ALTER COLUMN v SET (n_distinct=5)"_s)) << exported.toStdString();
    EXPECT_FALSE(exported.contains(u"pg_attver"_s)) << exported.toStdString();
}

// Script output writes every storage option the server holds, the ones the storage page
// has no box for among them (and autovacuum settings without the switch the page reads
// them by), the TOAST table's too; replayed, the table has them all again.
TEST_F(TableEditor, ScriptOutputKeepsEveryStorageOption)
{
    const struct {
        const char *what;
        QString name;
        QString with;
    } cases[] = {
        {"no autovacuum switch", u"so1"_s,
         u"fillfactor = 70, autovacuum_vacuum_threshold = 100, toast.autovacuum_enabled = false"_s},
        {"the page's settings beside the others", u"so2"_s,
         u"autovacuum_enabled = false, autovacuum_vacuum_cost_limit = 300, parallel_workers = 3, "
         "toast_tuple_target = 256, toast.autovacuum_vacuum_threshold = 7"_s},
        {"switched on", u"so3"_s, u"autovacuum_enabled = true, autovacuum_analyze_threshold = 9, fillfactor = 90"_s},
    };
    // Returns the options of the table and, after a slash, those of its TOAST table, with '-' when
    // there are none. They are sorted by name, because a replayed script may store them in another
    // order.
    const auto options = [](const QString &name) {
        return db->scalar(u"SELECT (SELECT string_agg(option_name || '=' || option_value, ',' ORDER BY option_name) "
                          "FROM pg_options_to_table(c.reloptions)) || ' / ' || coalesce((SELECT string_agg(option_name "
                          "|| '=' || option_value, ',' ORDER BY option_name) FROM pg_options_to_table(x.reloptions)), '-') "
                          "FROM pg_class c LEFT JOIN pg_class x ON x.oid = c.reltoastrelid WHERE c.oid = 's."_s
                          + name + u"'::regclass"_s);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(db->exec(u"CREATE TABLE s."_s + c.name + u" (a int, b text) WITH ("_s + c.with + u")"_s));
        // Read before the table is dropped. The script then creates it again under the same name,
        // and the same query must give the same line.
        const QString before = options(c.name);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        conn->OutputScript(otTable, u"s"_s, c.name, buffer, {}, {}, -1, {});
        const QString script = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.data().constData()),
                                                  buffer.data().size() / 2);
        ASSERT_TRUE(db->exec(u"DROP TABLE s."_s + c.name));
        ASSERT_TRUE(db->exec(script)) << script.toStdString();
        EXPECT_EQ(options(c.name), before) << script.toStdString();
    }
}

// A pasted table keeps its foreign keys, as its script output does: the one to another table
// still refers to that table, the one to itself refers to the copy, and the copied rows
// pass both.
TEST_F(TableEditor, APastedTableKeepsItsForeignKeys)
{
    ASSERT_TRUE(db->exec(u"CREATE SCHEMA pk_src; CREATE SCHEMA pk_dst; CREATE TABLE pk_src.parent (id int PRIMARY KEY);"
                         "CREATE TABLE pk_src.child (id int PRIMARY KEY, parent int REFERENCES pk_src.parent, up int, "
                         "CONSTRAINT child_up FOREIGN KEY (up) REFERENCES pk_src.child (id) ON DELETE CASCADE);"
                         "INSERT INTO pk_src.parent VALUES (1), (2); INSERT INTO pk_src.child VALUES (10, 1, NULL), (11, 2, 10)"_s));
    const auto keys = [](const QString &table) {
        return db->scalar(u"SELECT string_agg(conname || ':' || confrelid::regclass::text, ',' ORDER BY conname) "
                          "FROM pg_constraint WHERE contype = 'f' AND conrelid = "_s
                          + QuoteLiteral(table) + u"::regclass"_s);
    };
    ASSERT_EQ(keys(u"pk_src.child"_s), u"child_parent_fkey:pk_src.parent,child_up:pk_src.child"_s);
    // A window logged on now lists the new schemas.
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(showObjects(w, {u"pk_src"_s}));
    // Sets the selection of every item, so child alone is copied whatever was selected before.
    for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i)
        w->lstObject->topLevelItem(i)->setSelected(w->lstObject->topLevelItem(i)->text(0) == u"child"_s);
    w->Action(u"actCopy"_s)->trigger();
    ASSERT_TRUE(showObjects(w, {u"pk_dst"_s}));
    // The paste asks twice, and the answers are queued in that order: the name of the new table,
    // then the name of its primary key. The space in the first also checks that the name is quoted
    // in the foreign key that refers to the copy.
    sink.answerWith(IDOK, u"child copy"_s, {true, true});
    sink.answerWith(IDOK, u"child copy_pkey"_s);
    w->Action(u"actPaste"_s)->trigger();
    TfrmDDLExec::WaitProc();
    EXPECT_EQ(keys(u"pk_dst.\"child copy\""_s), u"child_parent_fkey:pk_src.parent,child_up:pk_dst.\"child copy\""_s);
    // The first row has a null in up, and a null would make the whole joined text null and drop
    // the row from the result, so it is written as 0: "10/1/0". The second row, "11/2/10", points
    // at the first one inside the copy.
    EXPECT_EQ(db->scalar(u"SELECT string_agg(id || '/' || parent || '/' || coalesce(up, 0), ',' ORDER BY id) "
                         "FROM pk_dst.\"child copy\""_s),
              u"10/1/0,11/2/10"_s);
}

TEST_F(TableEditor, ScriptsOfAPartitionedTableAndItsPartitionsReplayTheTree)
{
    ASSERT_TRUE(db->exec(u"CREATE SCHEMA pdst; "
                         "CREATE TABLE s.pt (a integer, b text) PARTITION BY LIST (b); "
                         "CREATE TABLE s.pt_x PARTITION OF s.pt FOR VALUES IN ('x', 'y') PARTITION BY RANGE (a); "
                         "CREATE TABLE s.pt_x1 PARTITION OF s.pt_x FOR VALUES FROM (0) TO (10); "
                         "CREATE TABLE s.pt_d PARTITION OF s.pt DEFAULT"_s));
    const ScopedValue owner(ScriptOption.Owner, 2);   // no schema prefix: the script lands where search_path says
    QString script;
    // Parents come before their partitions, because a partition's script attaches it to a table
    // that must already exist when the scripts are run one after the other.
    for (const QString &name : {u"pt"_s, u"pt_x"_s, u"pt_x1"_s, u"pt_d"_s}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        conn->OutputScript(otTable, u"s"_s, name, buffer, {}, {}, -1, {});
        const QByteArray bytes = buffer.data();
        script += QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2) + u'\n';
    }
    // The source page writes the same place of the table.
    TfrmTable *e = open(u"s"_s, u"pt_x"_s, omSource);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->txtSource->GetText().contains(u"PARTITION BY RANGE (a)"_s)) << e->txtSource->GetText().toStdString();
    EXPECT_TRUE(e->txtSource->GetText().contains(u"ATTACH PARTITION"_s)) << e->txtSource->GetText().toStdString();

    ASSERT_TRUE(db->exec(u"SET search_path = pdst; "_s + script + u"; RESET search_path"_s)) << script.toStdString();
    // Describes a relation by name, partition key, parent and bound, with '-' for what it does not
    // have. The percent sign in the LIKE pattern is left alone by arg, since no digit follows it.
    const QString tree = u"SELECT string_agg(C.relname || ' ' || coalesce(pg_get_partkeydef(C.oid), '-') || ' ' || "
                         "coalesce(P.relname || ' ' || pg_get_expr(C.relpartbound, C.oid), '-'), ', ' ORDER BY C.relname) "
                         "FROM pg_class C LEFT JOIN pg_inherits I ON I.inhrelid = C.oid LEFT JOIN pg_class P ON P.oid = I.inhparent "
                         "WHERE C.relnamespace = '%1'::regnamespace AND C.relname LIKE 'pt%'"_s;
    EXPECT_EQ(db->scalar(tree.arg(u"pdst"_s)), db->scalar(tree.arg(u"s"_s)));
    // The fixed text is needed beside the comparison of the two schemas: a fault in the query that
    // hit both alike would otherwise go unnoticed.
    EXPECT_EQ(db->scalar(tree.arg(u"pdst"_s)),
              u"pt LIST (b) -, pt_d - pt DEFAULT, pt_x RANGE (a) pt FOR VALUES IN ('x', 'y'), "
              "pt_x1 - pt_x FOR VALUES FROM (0) TO (10)"_s);
}

// The script output reads the catalogs without building the editor: its text is the one the
// loaded hidden window writes, byte for byte, under each storage, owner and index option and
// for a copy under a new name.
TEST_F(TableEditor, ScriptOutputIsTheLoadedWindowsText)
{
    // The names contain a semicolon, spaces and quotes, and the tables cover identity and
    // generated columns, a self reference, inheritance, partitioning, an unlogged table and one
    // without columns, so that the two ways of writing are compared on as many clauses as
    // possible.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE SCHEMA "W;x";
        CREATE TABLE "W;x"."All ""kinds""" (
            id bigint GENERATED ALWAYS AS IDENTITY (START WITH 5 INCREMENT BY 2 CACHE 3) PRIMARY KEY,
            d int GENERATED BY DEFAULT AS IDENTITY,
            g numeric GENERATED ALWAYS AS (id * 2) STORED,
            c text COLLATE "C" NOT NULL DEFAULT 'a''b',
            m numeric(10,2)[][],
            ts timestamp(3) with time zone,
            iv interval day to second(2),
            k varchar(12) UNIQUE DEFERRABLE INITIALLY DEFERRED,
            self bigint,
            CONSTRAINT ck_ni CHECK (d > 0) NO INHERIT,
            CONSTRAINT ck_nn CHECK (c IS NOT NULL)
        ) WITH (autovacuum_enabled = false, autovacuum_vacuum_threshold = 70, fillfactor = 80,
                toast.autovacuum_enabled = true, toast.autovacuum_freeze_min_age = 1000);
        CREATE UNIQUE INDEX all_self ON "W;x"."All ""kinds""" (self);
        ALTER TABLE "W;x"."All ""kinds""" ADD CONSTRAINT all_self_fk FOREIGN KEY (self)
            REFERENCES "W;x"."All ""kinds""" (self);
        CREATE INDEX all_ts ON "W;x"."All ""kinds""" (ts DESC);
        COMMENT ON TABLE "W;x"."All ""kinds""" IS 'it''s 表';
        COMMENT ON COLUMN "W;x"."All ""kinds""".c IS 'コメント';
        GRANT SELECT ON "W;x"."All ""kinds""" TO PUBLIC;
        CREATE TABLE "W;x".parent1 (a int, b text);
        CREATE TABLE "W;x".parent2 (z int);
        CREATE TABLE "W;x".child (own int) INHERITS ("W;x".parent1, "W;x".parent2);
        CREATE UNLOGGED TABLE "W;x".unlogged (a int);
        CREATE TABLE "W;x".parted (a int, b text, PRIMARY KEY (a)) PARTITION BY RANGE (a);
        CREATE TABLE "W;x".parted_1 PARTITION OF "W;x".parted FOR VALUES FROM (0) TO (10)
            WITH (autovacuum_vacuum_scale_factor = 0.05);
        CREATE TABLE "W;x".bare ();
    )sql"_s));
    const auto decoded = [](const QBuffer &buffer) {
        const QByteArray bytes = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    };
    // What the script output wrote while it built the editor window to write it.
    const auto hiddenWindow = [&](const QString &name, const QString &newSchema, const QString &newName) {
        // The editor is constructed directly and not opened through conn, so it does not appear as
        // a window. The target names of a copy are set before LoadTable, and the definition is
        // taken from the loaded editor afterwards.
        auto editor = std::make_unique<TfrmTable>(conn, u"W;x"_s, name, omDefine, 0, false);
        if (!newName.isEmpty()) {
            editor->CopySchema = newSchema;
            editor->CopyTable = newName;
            editor->CopyIndex = ScriptOption.Index;
        }
        editor->SourceMode = smText;
        editor->fraTableData->fraData->btnUpdate->setChecked(false);
        editor->LoadTable();
        TTableDef def = editor->TableDef();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // The writer calls back for an index at the place where its script belongs. The callback
        // writes into the same buffer, so the index text lands between the parts of the table's
        // own text.
        WriteTableScript(def, *conn->MainConnection(), buffer, true, true, [&](const TTableIndex &I) {
            TObjectEditorArgs args;
            args.ObjectType = otIndex;
            args.Schema = I.Schema;
            args.ObjectName = I.Name;
            ObjectEditorScripter(otIndex)(conn, args, buffer);
        });
        return decoded(buffer);
    };
    const QString tables[] = {u"All \"kinds\""_s, u"child"_s, u"parent1"_s, u"unlogged"_s,
                              u"parted"_s,        u"parted_1"_s, u"bare"_s};
    const struct {
        bool Show;
        bool Storage;
        int Owner;
        bool Index;
    } options[] = {{true, true, 1, true}, {true, false, 0, false}, {false, true, 2, true}, {false, false, 1, false},
                   {true, true, 2, false}};
    for (const auto &o : options) {
        const ScopedValue showOption(Option.ShowStorageSource, o.Show);
        const ScopedValue storageOption(ScriptOption.Storage, o.Storage);
        const ScopedValue ownerOption(ScriptOption.Owner, o.Owner);
        const ScopedValue indexOption(ScriptOption.Index, o.Index);
        for (const QString &name : tables)
            for (const bool copy : {false, true}) {
                const QString newSchema = copy ? u"dst"_s : QString();
                const QString newName = copy ? u"copied"_s : QString();
                QBuffer buffer;
                buffer.open(QIODevice::WriteOnly);
                conn->OutputScript(otTable, u"W;x"_s, name, buffer, newSchema, newName, -1, {});
                const QString script = decoded(buffer);
                // Two empty texts would also be equal, so the script is first checked to be one.
                EXPECT_TRUE(script.startsWith(u"CREATE "_s)) << name.toStdString();
                EXPECT_EQ(script, hiddenWindow(name, newSchema, newName))
                    << name.toStdString() << " show " << o.Show << " storage " << o.Storage << " owner " << o.Owner
                    << " index " << o.Index << " copy " << copy;
            }
    }
    // The clauses the storage page writes are all there, once each.
    const ScopedValue storageOption(ScriptOption.Storage, true);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    conn->OutputScript(otTable, u"W;x"_s, u"All \"kinds\""_s, buffer, {}, {}, -1, {});
    const QString all = decoded(buffer);
    for (const char *clause : {"AUTOVACUUM_VACUUM_THRESHOLD = 70", "TOAST.AUTOVACUUM_FREEZE_MIN_AGE = 1000",
                               "TABLESPACE \"pg_default\"", "COLLATE pg_catalog.\"C\"", "GENERATED ALWAYS AS IDENTITY",
                               "COMMENT ON COLUMN"})
        EXPECT_EQ(all.count(QString::fromUtf8(clause)), 1) << clause << "\n" << all.toStdString();
    // Clearing the byte array does not move the buffer's write position. Without the seek the next
    // script would start at the old offset, behind a gap.
    buffer.buffer().clear();
    buffer.seek(0);
    conn->OutputScript(otTable, u"W;x"_s, u"child"_s, buffer, {}, {}, -1, {});
    EXPECT_TRUE(decoded(buffer).contains(u"INHERITS (\"W;x\".\"parent1\", \"W;x\".\"parent2\")"_s)) << decoded(buffer).toStdString();
    // A table dropped meanwhile writes nothing.
    buffer.buffer().clear();
    buffer.seek(0);
    // No table of this name exists in the schema, as if it had been dropped between listing and
    // writing. The empty buffer is the expected result, not half a script.
    conn->OutputScript(otTable, u"W;x"_s, u"nothing"_s, buffer, {}, {}, -1, {});
    EXPECT_TRUE(buffer.data().isEmpty());
}

// A run over many tables reads their forms ahead in a few statements; each table's script
// is then the one it writes alone, and a table the read-ahead did not find still writes
// nothing.
TEST_F(TableEditor, TablesReadAheadWriteTheSameScriptWithoutStatementsOfTheirOwn)
{
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE SCHEMA ra;
        CREATE TABLE ra.base (id int PRIMARY KEY, note text COLLATE "C");
        CREATE TABLE ra.kid (extra int) INHERITS (ra.base);
        CREATE TABLE ra.vac (a int) WITH (autovacuum_enabled = true, autovacuum_analyze_threshold = 9);
        CREATE TABLE ra."Odd ""name""" (a int CHECK (a > 0) NO INHERIT);
        COMMENT ON TABLE ra.vac IS 'v';
    )sql"_s));
    // The last name belongs to no table. It has to be last because the check after the first run
    // looks at the final text for the empty one.
    const QStringList names = {u"base"_s, u"kid"_s, u"vac"_s, u"Odd \"name\""_s, u"missing"_s};
    const auto scripts = [&] {
        QStringList texts;
        for (const QString &name : names) {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            conn->OutputScript(otTable, u"ra"_s, name, buffer, {}, {}, -1, {});
            const QByteArray bytes = buffer.data();
            texts << QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
        }
        return texts;
    };
    // Taken before any read-ahead exists, so these are the texts that the tables produce with
    // their own statements.
    const QStringList alone = scripts();
    EXPECT_TRUE(alone.last().isEmpty());
    QList<TObjectEditorArgs> objects;
    for (const QString &name : names) {
        TObjectEditorArgs args;
        args.ObjectType = otTable;
        args.Schema = u"ra"_s;
        args.ObjectName = name;
        objects << args;
    }
    conn->dbsMain.SetTraceEnabled(true);
    const auto traceOff = qScopeGuard([this] { conn->dbsMain.SetTraceEnabled(false); });
    conn->dbsMain.ClearTrace();
    QStringList ahead;
    qsizetype readAhead = 0;
    {
        // The read-ahead holds while this object lives, so the scripts are written inside the
        // block. The statement count is taken between the two, which separates what reading ahead
        // sent from what the writing sent.
        const TScriptPrefetch prefetch(conn, objects);
        readAhead = conn->dbsMain.TraceTexts().size();
        ahead = scripts();
    }
    EXPECT_EQ(ahead, alone);
    // The read-ahead, and the run's search path narrowed once (two statements).
    EXPECT_LE(readAhead, 7);
    // Only the table that was not found is read again, by itself.
    EXPECT_LE(conn->dbsMain.TraceTexts().size() - readAhead, 5) << conn->dbsMain.TraceTexts().join(u"\n"_s).toStdString();
}

// Opening the editor on a table of 1,600 columns with 200 constraints and indexes sends the
// same statements as on a table of two columns with one of each: nothing is read per
// column, constraint or index (bench_tableeditor measures the open beside psql, limit 300 ms).
TEST_F(TableEditor, OpensATableOf1600ColumnsWith200ConstraintsAndIndexesWithTheStatementsOfASmallOne)
{
    // The key column and c1 to c1599 make 1,600 columns. The first 100 of the numbered ones get a
    // check, and with the key and the 99 indexes below that comes to 200 entries in the list.
    QString sql = u"CREATE TABLE s.wide (id int PRIMARY KEY"_s;
    for (int i = 1; i < 1600; ++i)
        sql += u", c%1 int%2"_s.arg(i).arg(i <= 100 ? u" CHECK (c%1 > 0)"_s.arg(i) : QString());
    sql += u");"_s;
    for (int i = 0; i < 99; ++i)
        sql += u"CREATE INDEX wide_%1 ON s.wide (c%2, c%3);"_s.arg(i).arg(i + 1).arg(i + 200);
    sql += u"CREATE TABLE s.narrow (id int PRIMARY KEY, c1 int CHECK (c1 > 0)); CREATE INDEX narrow_1 ON s.narrow (c1);"_s;
    ASSERT_TRUE(db->exec(sql));
    // Opens a table, records the statements this sends, checks the size of the grid and list, and
    // closes the window again. The close is completed at once, because a second open of a table
    // that still has a window would send next to nothing.
    const auto statements = [this](const QString &name, int rows, int constraints, TOpenMode mode = omDefine) {
        TfrmTable *e = nullptr;
        const QStringList sent = testsupport::StatementsSent(conn->dbsMain, [&] { e = open(u"s"_s, name, mode); });
        EXPECT_NE(e, nullptr) << name.toStdString();
        if (e) {
            EXPECT_EQ(e->grdColumn->RowCount(), rows) << name.toStdString();
            // Adds the children of the CONSTRAINT and INDEX roots. For s.narrow that is the key,
            // one check and one index, so 3; for s.wide it is 101 constraints and 99 indexes.
            EXPECT_EQ(e->lstConst->topLevelItem(0)->childCount() + e->lstConst->topLevelItem(1)->childCount(),
                      constraints)
                << name.toStdString();
            e->Release();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return sent;
    };
    statements(u"narrow"_s, 4, 3); // what is read once per connection window
    const QStringList onNarrow = statements(u"narrow"_s, 4, 3);
    EXPECT_FALSE(onNarrow.isEmpty());
    // The lists are compared as they are, so the texts have to match as well as their number. The
    // 1,602 rows are the columns with the header and the empty last row.
    EXPECT_EQ(statements(u"wide"_s, 1602, 200), onNarrow);
    // The source page shows what hangs on the table, its indexes read ahead together.
    QString many = u"CREATE TABLE s.many (id int PRIMARY KEY"_s;
    for (int i = 1; i <= 200; ++i)
        many += u", c%1 int"_s.arg(i);
    many += u");"_s;
    for (int i = 1; i <= 200; ++i)
        many += u"CREATE INDEX many_%1 ON s.many (c%1);"_s.arg(i);
    ASSERT_TRUE(db->exec(many + u"CREATE TABLE s.one (id int PRIMARY KEY, c1 int); CREATE INDEX one_1 ON s.one (c1);"_s));
    // The source page has its own first-time reads, so it is opened once before the comparison,
    // like the definition page above.
    statements(u"one"_s, 4, 2, omSource);
    // For s.many the grid has 201 columns and two extra rows, and the list has the key and 200
    // indexes. Both results come from windows opened afresh, whichever of the two the compiler
    // evaluates first.
    EXPECT_EQ(statements(u"many"_s, 203, 201, omSource), statements(u"one"_s, 4, 2, omSource));
}

TEST_F(TableEditor, InheritanceAndRowPolicyPagesOfAnExistingTable)
{
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TABLE s.secured (id int PRIMARY KEY, owner_name text);
        CREATE TABLE s.secured_part () INHERITS (s.secured);
        CREATE POLICY mine ON s.secured USING (owner_name = current_user);
    )sql"_s));
    TfrmTable *fresh = open(u"s"_s, QString());
    ASSERT_NE(fresh, nullptr);
    // Both pages are hidden for a table that is not created yet, as inheritance and policies are
    // read from an existing one.
    for (QWidget *page : {fresh->tabPartition, fresh->tabPolicy})
        EXPECT_FALSE(fresh->pagObject->isTabVisible(fresh->pagObject->indexOf(page))) << page->objectName().toStdString();
    fresh->Release();

    TfrmTable *e = open(u"s"_s, u"secured"_s);
    ASSERT_NE(e, nullptr);
    const QStringList order = {u"tabDefine"_s, u"tabSource"_s, u"tabData"_s, u"tabStorage"_s, u"tabPartition"_s,
                               u"tabPolicy"_s, u"tabGrant"_s, u"tabCross"_s};
    QStringList pages;
    for (int i = 0; i < e->pagObject->count(); ++i) {
        pages << e->pagObject->widget(i)->objectName();
        EXPECT_TRUE(e->pagObject->isTabVisible(i)) << pages.last().toStdString();
    }
    EXPECT_EQ(pages, order);

    e->pagObject->setCurrentWidget(e->tabPartition);
    EXPECT_GT(e->fraPartition->lstTables->topLevelItemCount(), 0);
    e->pagObject->setCurrentWidget(e->tabPolicy);
    ASSERT_EQ(e->fraPolicy->lstPolicy->topLevelItemCount(), 1);
    // PostgreSQL lets a policy exist without being in force: CREATE POLICY does not switch on row
    // security for the table. The box shows the table's switch and so starts unchecked although
    // the list has an entry.
    EXPECT_FALSE(e->fraPolicy->chkPolicyEnable->isChecked());
    e->fraPolicy->chkPolicyEnable->click();
    EXPECT_TRUE(e->Modified());
    compile(e);
    // The catalog is asked as well as the box, because the box was already checked by the click
    // and would look the same if nothing had been sent.
    EXPECT_EQ(db->scalar(u"SELECT relrowsecurity FROM pg_class WHERE oid = 's.secured'::regclass"_s), u"t"_s);
    EXPECT_FALSE(e->Modified());
    EXPECT_TRUE(e->fraPolicy->chkPolicyEnable->isChecked());
}

TEST_F(TableEditor, ANewTemporaryTableClosesTheWindowAfterTheHint)
{
    TfrmTable *e = open(u"s"_s, QString());
    ASSERT_NE(e, nullptr);
    e->txtName->setText(u"scratch"_s);
    appendColumn(e, u"id"_s, u"integer"_s);
    // The storage type decides that the script creates a temporary table, although the window was
    // opened for schema s. PostgreSQL puts such a table in the session's own temporary schema, so
    // the window cannot go on under s and closes.
    e->fraStorage->cmbStorageType->setCurrentText(StorageTypeText(ptTemp));
    e->SetModified(true);
    compile(e);
    EXPECT_EQ(sink.last().Text, u"一時表は「pg_temp」スキーマから\n画面を呼び出してご確認ください。"_s);
    EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONINFORMATION);
    // Asked through the connection of the window, whose session owns the temporary table; the
    // table lasts no longer than that session.
    EXPECT_EQ(conn->dbsMain.ExecSQLScalar(u"SELECT count(*) FROM pg_class WHERE relname = 'scratch' AND relpersistence = 't'"_s)
                  .toString(),
              u"1"_s);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editors().isEmpty());
}

TEST_F(TableEditor, DefaultsAreQuotedWhenTheOptionSaysSo)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.quoting (id int)"_s));
    // With the option on, plain text gets quotes and an inner quote is doubled, so it's becomes
    // 'it''s'. A number stays bare even though the column is text, and a value already in quotes
    // is not quoted again.
    const struct {
        QString typed;
        QString quotedOn;
    } cases[] = {
        {u"abc"_s, u"'abc'"_s},
        {u"it's"_s, u"'it''s'"_s},
        {u"12.5"_s, u"12.5"_s},
        {u"'kept'"_s, u"'kept'"_s},
    };
    for (const bool on : {false, true}) {
        const ScopedValue quote(Option.DefaultAutoQuote, on);
        for (const auto &c : cases) {
            TfrmTable *e = open(u"s"_s, u"quoting"_s);
            ASSERT_NE(e, nullptr);
            appendColumn(e, u"v"_s, u"text"_s);
            setCell(e, cgDefault, 2, c.typed);
            // The script is built but not run, so s.quoting keeps its single column. That is why
            // the new column is in row 2 in each round.
            const QString script = e->BuildScript().join(u'\n');
            // With the option off the typed text goes into the script unchanged, so the same cases
            // serve both rounds of the outer loop.
            EXPECT_TRUE(script.contains(u" DEFAULT "_s + (on ? c.quotedOn : c.typed))) << script.toStdString();
            e->SetModified(false);
            e->Release();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

} // namespace
