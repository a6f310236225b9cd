// The object list: what a node lists, find patterns and history, row conversions, the
// item contract in every layout, stored column widths, on the test server and on a
// scripted Advanced Server.
#include "connection/objlist.h"

#include "controls/ktstdctl.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktsub.h"

#include "core/settingsfixture.h"
#include "objecthost.h"
#include "support/activeframe.h"
#include "support/edbemulation.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"
#include "support/testdb.h"

#include <QApplication>
#include <QCollator>
#include <QFile>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::ObjectHost;
using testsupport::ScopedValue;

namespace {

// The source literals are read as UTF-8, which the Japanese column captions compared throughout
// depend on.
QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// ---- on the test server

const char *const Objects = R"sql(
CREATE SCHEMA s;
CREATE SCHEMA other;
CREATE TYPE other.mood AS ENUM ('sad', 'ok');
CREATE TYPE s.pair AS (a int, b int);
CREATE FUNCTION s.f(a integer, OUT b text) LANGUAGE sql AS $$SELECT 'x'$$;
CREATE FUNCTION s.g(m other.mood) RETURNS int LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION s.t(a int) RETURNS TABLE (x int, y text) LANGUAGE sql AS $$SELECT 1, 'a'$$;
CREATE TABLE s.items (id int PRIMARY KEY, name text);
COMMENT ON TABLE s.items IS 'the items';
CREATE FUNCTION s.trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
CREATE TRIGGER items_audit BEFORE INSERT OR UPDATE ON s.items FOR EACH ROW EXECUTE FUNCTION s.trg();
CREATE VIEW s.v AS SELECT * FROM s.items;
CREATE TRIGGER v_ins INSTEAD OF INSERT ON s.v FOR EACH ROW EXECUTE FUNCTION s.trg();
CREATE SEQUENCE s.seq START 5 INCREMENT 2 MINVALUE 1 MAXVALUE 100 CACHE 3 CYCLE;
SELECT nextval('s.seq');
CREATE TABLE s.measure (id int, at date) PARTITION BY RANGE (at);
CREATE TABLE s.measure_2024 PARTITION OF s.measure FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
CREATE INDEX measure_at ON s.measure (at);
CREATE TABLE s.abc (id int);
CREATE TABLE s.xabcx (id int);
CREATE TABLE s.abd (id int);
CREATE AGGREGATE s.total(int) (SFUNC = int4pl, STYPE = int);
CREATE MATERIALIZED VIEW s.mv AS SELECT 1 AS one;
CREATE TABLE other.o1 (id int);
CREATE SCHEMA many;
DO $$BEGIN FOR i IN 1..3000 LOOP EXECUTE format('CREATE TABLE many.t%s (id int)', i); END LOOP; END$$;
)sql";

// The tree node at the path of node texts below the root (empty: the root), or null.
QTreeWidgetItem *nodeAt(const ObjectHost &host, const QStringList &path)
{
    // The walk starts at the first top-level item, which is null in an empty tree. Each step looks
    // among the direct children only, so a path gives the schema first and the kind second, for
    // example s and then TABLE.
    QTreeWidgetItem *node = host.tree->lstTree->topLevelItem(0);
    for (const QString &text : path) {
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; node && i < node->childCount(); ++i)
            if (node->child(i)->text(0) == text)
                next = node->child(i);
        // A text that is not found makes node null. The guard in the inner loop then skips the
        // remaining steps, so a path broken at its first name still ends in null and not in a
        // crash.
        node = next;
    }
    return node;
}

// A suite with a database of its own made by Sql, and a connection window on it (logon
// schema Schema) for every test.
template <const char *Name, const char *const *Sql, const char *Schema>
class HostSuite : public SettingsTest {
protected:
    // Runs once before the suite's first test, so the tests share the objects made here and the
    // cost of creating them is paid once. A test that changes the database must allow for the
    // tests that follow it.
    static void SetUpTestSuite()
    {
        // Name, Sql and Schema are addresses of named variables because C++ does not accept a
        // string literal as a template argument. Sql points to a pointer, hence the dereference
        // before the text is run.
        s_fresh = new testdb::FreshDatabase(q(Name));
        if (s_fresh->ok())
            s_fresh->exec(q(*Sql));
    }
    static void TearDownTestSuite()
    {
        delete s_fresh;
        // Cleared after the delete so that nothing is left pointing at the dropped database
        // object.
        s_fresh = nullptr;
    }
    // The settings come first, since the window made by openHost works with them. Derived suites
    // call this before touching host, which is null until openHost has run.
    void SetUp() override
    {
        SettingsTest::SetUp();
        openHost();
    }
    // A new connection window on the suite's database (the old one, if any, is gone).
    void openHost()
    {
        // The old window is destroyed before the new one is built. Assigning the result of
        // make_unique alone would construct the second window while the first was still alive.
        host.reset();
        host = std::make_unique<ObjectHost>(q(Name), q(Schema));
        ASSERT_TRUE(host->OpenServer(*s_fresh));
        // With sort 0 the schemas stand directly below the root and the kinds below each schema,
        // which is the shape that the paths given to nodeAt assume.
        host->tree->SetTreeSort(0);
    }
    // The reverse of SetUp: the window goes while the settings it was opened under are still in
    // place.
    void TearDown() override
    {
        host.reset();
        SettingsTest::TearDown();
    }

    // A static member of a class template exists once for each set of arguments, so every suite
    // derived from a different HostSuite has its own database pointer.
    static inline testdb::FreshDatabase *s_fresh = nullptr;
    std::unique_ptr<ObjectHost> host;
};

constexpr char ListSuite[] = "objlist";
constexpr char ListSchema[] = "s";
const char *const ObjectsSql = Objects;

// Tests here select a node, build the list and read it back through the helpers. These look at the
// list as it is at the moment of the call, so items are fetched again after each show rather than
// kept from an earlier one.
class ObjectListServer : public HostSuite<ListSuite, &ObjectsSql, ListSchema> {
protected:
    void SetUp() override
    {
        // The base part must come first, because showTree uses the host that it creates.
        HostSuite::SetUp();
        showTree();
    }
    void showTree()
    {
        // The schemas are handed over by hand before the tree is drawn, as nodeAt can find only
        // what ShowTree has put there. The name pg_temp stands for the session's temporary schema
        // and is not made by the SQL above.
        host->schemas = {q("many"), q("other"), q("pg_temp"), q("public"), q("s")};
        host->tree->ShowTree();
    }

    // Selects the node at the path below the root (empty: the root) and builds the list.
    void show(const QStringList &path, bool isGrep = false)
    {
        // A missing node ends this helper with a failure that names the path. ASSERT macros return
        // from the enclosing function without a value, so the helper has to be void.
        QTreeWidgetItem *node = nodeAt(*host, path);
        ASSERT_NE(node, nullptr) << path.join(q("/")).toStdString();
        host->tree->lstTree->setCurrentItem(node);
        // Selecting the node is not relied on to fill the list; the build is asked for explicitly
        // and has finished when the call returns. With isGrep set, the text in the find box plays
        // no part.
        host->list->ShowObject(isGrep);
    }
    // Gives the first row whose caption matches, or null. For overloaded functions or equal names
    // in several schemas the later rows cannot be reached this way.
    const QTreeWidgetItem *item(const QString &caption) const
    {
        TktListView *list = host->list->lstObject;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == caption)
                return list->topLevelItem(i);
        return nullptr;
    }
    QStringList captions() const
    {
        QStringList list;
        for (int i = 0; i < host->list->lstObject->topLevelItemCount(); ++i)
            list << host->list->lstObject->topLevelItem(i)->text(0);
        return list;
    }
    // Tests find a column by its caption through indexOf, since its position differs between
    // layouts. A caption that is absent gives -1.
    QStringList headers() const
    {
        QStringList list;
        for (int i = 0; i < host->list->lstObject->columnCount(); ++i)
            list << host->list->lstObject->headerItem()->text(i);
        return list;
    }
    // Expected values are asked for through the suite's database object and not through the
    // window's own connection, so they do not depend on the state of the session under test.
    QString oidOf(const char *sql) const { return s_fresh->scalar(q(sql)); }
};

// The same function is read from the schema node and the function node, each in the general and
// the detailed layout. Columns may differ between the four, but the hidden item data that later
// actions use must not.
TEST_F(ObjectListServer, ItemContractInEveryLayout)
{
    // The server assigns OIDs when the objects are created, so the expected ones have to be looked
    // up at run time.
    const QString fOid = oidOf("SELECT oid FROM pg_proc WHERE proname = 'f'");
    const QString tOid = oidOf("SELECT oid FROM pg_proc WHERE proname = 't'");
    const QString pairOid = oidOf("SELECT oid FROM pg_type WHERE typname = 'pair'");
    const struct {
        const char *name;
        bool treeData;
        QStringList path;
    } layouts[] = {
        {"schema node", false, {q("s")}},
        {"schema node, detailed", true, {q("s")}},
        {"function node", false, {q("s"), q("FUNCTION")}},
        {"function node, detailed", true, {q("s"), q("FUNCTION")}},
    };
    for (const auto &layout : layouts) {
        // The option has to be set before show, because the layout is chosen while the list is
        // built. The setting lasts for one turn of the loop.
        ScopedValue<bool> treeData(Option.TreeData, layout.treeData);
        show(layout.path);
        const QTreeWidgetItem *f = item(q("f"));
        ASSERT_NE(f, nullptr) << layout.name;
        EXPECT_EQ(ItemImageIndex(f), otFunction) << layout.name;
        EXPECT_EQ(ItemSubItem(f, siSchema), q("s")) << layout.name;
        EXPECT_EQ(ItemSubItem(f, siKind), q("FUNCTION")) << layout.name;
        EXPECT_EQ(ItemSubItem(f, siOid), fOid) << layout.name;
        // Dropping a function needs its input types alone. For f(a integer, OUT b text) that
        // leaves int4, the catalog's name for integer, quoted as an identifier.
        EXPECT_EQ(ItemSubItem(f, siDropArgs), QuoteIdent(q("int4"))) << layout.name;
        EXPECT_EQ(ItemSubItem(item(q("t")), siOid), tOid) << layout.name;
        EXPECT_EQ(ItemSubItem(item(q("t")), siDropArgs), QuoteIdent(q("int4"))) << layout.name;
        // The type mood lives outside the login schema s, so its schema is written too. Schema and
        // name are quoted separately; quoting the joined text would turn the dot into part of one
        // name.
        EXPECT_EQ(ItemSubItem(item(q("g")), siDropArgs), QuoteIdent(q("other")) + q(".") + QuoteIdent(q("mood")))
            << layout.name;
        const int argumentColumn = headers().indexOf(q("引数"));
        // This rules out both -1, a missing caption, and 0, the caption column, before the number
        // is used as an index below.
        ASSERT_GT(argumentColumn, 0) << layout.name;
        // What a call passes: an OUT argument and the columns of RETURNS TABLE are results.
        EXPECT_EQ(f->text(argumentColumn), q("int4")) << layout.name;
        // From t(a int) RETURNS TABLE (x int, y text) only the type of a remains, although the
        // catalog keeps x and y among the function's arguments as well.
        EXPECT_EQ(item(q("t"))->text(argumentColumn), q("int4")) << layout.name;
        // The visible text is the plain other.mood, while the drop arguments checked above carry
        // the quoted form of the same type.
        EXPECT_EQ(item(q("g"))->text(argumentColumn), q("other.mood")) << layout.name;
        // A path of one name is the schema node, which lists every kind. The function node holds
        // no triggers, types or views, so item would give null for these names there.
        if (layout.path.size() == 1) {
            EXPECT_EQ(ItemSubItem(item(q("items_audit")), siTable), q("items")) << layout.name;
            // A trigger on a view reports the view in the place where a table trigger reports its
            // table.
            EXPECT_EQ(ItemSubItem(item(q("v_ins")), siTable), q("v")) << layout.name;
            EXPECT_EQ(ItemSubItem(item(q("pair")), siOid), pairOid) << layout.name;
            // PostgreSQL's catalog marks a composite type with c, and s.pair was created as one.
            EXPECT_EQ(ItemSubItem(item(q("pair")), siTypeKind), q("c")) << layout.name;
            // Aggregates are stored among the functions and materialized views among the
            // relations, so this checks that each still gets an image of its own kind.
            EXPECT_EQ(ItemImageIndex(item(q("total"))), otAggregate) << layout.name;
            EXPECT_EQ(ItemImageIndex(item(q("mv"))), otMView) << layout.name;
        }
    }
}

TEST_F(ObjectListServer, DetailedTriggersAndSequences)
{
    ScopedValue<bool> treeData(Option.TreeData, true);
    show({q("s"), q("TRIGGER")});
    EXPECT_EQ(headers().size(), 12);
    const QTreeWidgetItem *audit = item(q("items_audit"));
    ASSERT_NE(audit, nullptr);
    const int timing = headers().indexOf(q("タイミング"));
    const int events = headers().indexOf(q("イベント"));
    EXPECT_EQ(audit->text(timing), q("BEFORE"));
    // The trigger was declared with INSERT OR UPDATE; the list joins its events with a comma
    // instead.
    EXPECT_EQ(audit->text(events), q("INSERT, UPDATE"));
    EXPECT_EQ(audit->text(headers().indexOf(q("使用ファンクション"))), q("trg"));
    EXPECT_EQ(ItemSubItem(audit, siTable), q("items"));
    // The view's trigger was declared INSTEAD OF, and the column shows the first word alone.
    EXPECT_EQ(item(q("v_ins"))->text(timing), q("INSTEAD"));

    show({q("s"), q("SEQUENCE")});
    const QTreeWidgetItem *seq = item(q("seq"));
    ASSERT_NE(seq, nullptr);
    QStringList values;
    // The captions run in the same order as the expected values: current, minimum, maximum,
    // increment, cycle, cache. The sequence was created with 1, 100, 2, CYCLE and 3 for the last
    // five.
    for (const char *caption : {"現在値", "最小値", "最大値", "増分", "サイクル", "キャッシュ"})
        values << seq->text(headers().indexOf(q(caption)));
    // The server keeps the last value of the cached range (5, 7, 9).
    EXPECT_EQ(values, (QStringList{q("9"), q("1"), q("100"), q("2"), q("YES"), q("3")}));

    show({q("s"), q("TABLE")});
    const QTreeWidgetItem *items = item(q("items"));
    ASSERT_NE(items, nullptr);
    // The table names no tablespace, so the column has to show the default one by name and not
    // stay empty.
    EXPECT_EQ(items->text(headers().indexOf(q("テーブルスペース"))), q("pg_default"));
    // No CREATE INDEX was run on s.items; the mark comes from the index that PostgreSQL makes for
    // a primary key.
    EXPECT_EQ(items->text(headers().indexOf(q("インデックス"))), q("○"));
    EXPECT_EQ(items->text(headers().indexOf(q("トリガー"))), q("○"));
    EXPECT_EQ(items->text(headers().indexOf(q("コメント"))), q("the items"));
    // The size itself depends on the server, so only the width of the text is checked: 12
    // characters.
    EXPECT_EQ(items->text(headers().indexOf(q("サイズ(KB)"))).size(), 12);
}

TEST_F(ObjectListServer, RefusedSequenceReadLeavesTheTransactionUsable)
{
    ScopedValue<bool> treeData(Option.TreeData, true);
    // Before PostgreSQL 10 the values come from the sequence itself; this server has no
    // is_cycled column there, so the read fails.
    host->DBVer = 90600;
    // The transaction is opened before the list is built because PostgreSQL refuses every further
    // statement in a transaction after an error. Without one, a failed read would leave no trace
    // and the test would prove nothing.
    host->dbsMain.ExecSQL(q("BEGIN"));
    show({q("s"), q("SEQUENCE")});
    const QTreeWidgetItem *seq = item(q("seq"));
    ASSERT_NE(seq, nullptr);
    // The failed read costs the sequence its values but not its row: the current value is empty,
    // while the owner on the next line is still filled in.
    EXPECT_EQ(seq->text(headers().indexOf(q("現在値"))), QString());
    EXPECT_EQ(seq->text(headers().indexOf(q("作成者"))), s_fresh->server().user);
    // Both checks are needed. A rollback of the whole transaction would let the SELECT pass but
    // end the transaction, and a transaction left in its failed state would refuse the SELECT.
    EXPECT_TRUE(host->dbsMain.InTransaction());
    EXPECT_EQ(host->dbsMain.ExecSQLScalar(q("SELECT 1")).toInt(), 1);
    host->dbsMain.ExecSQL(q("ROLLBACK"));
}

// Moves through several layouts, changing a different column in each, and returns to see the
// widths again. The final part reads what was stored under each layout's name.
TEST_F(ObjectListServer, ColumnWidthsAreStoredPerLayout)
{
    ScopedValue<bool> treeData(Option.TreeData, true);
    show({q("s"), q("TABLE")});
    EXPECT_EQ(host->list->FViewType, q("TABLE"));
    // The column's default width, read before anything has been changed in this layout.
    EXPECT_EQ(host->list->lstObject->columnWidth(5), 140);
    host->list->lstObject->setColumnWidth(1, 123);
    show({q("s"), q("MATERIALIZED VIEW")});
    EXPECT_EQ(host->list->FViewType, q("MATERIALIZED VIEW"));
    // FViewType names the layout, g_TreeDispState the kind chosen in the tree. They are equal here
    // but differ further down, where the schema node gives SOURCE_ALL and %.
    EXPECT_EQ(host->list->g_TreeDispState, q("MATERIALIZED VIEW"));
    host->list->lstObject->setColumnWidth(0, 222);
    show({q("other"), q("TRIGGER")});   // an empty list keeps its layout
    EXPECT_EQ(host->list->lstObject->topLevelItemCount(), 0);
    EXPECT_EQ(headers().size(), 12);
    // Changed while the list has no rows, to show that a width belongs to the layout and does not
    // need an item. It reappears below as TRIGGER11.
    host->list->lstObject->setColumnWidth(11, 77);
    show({q("s"), q("TABLE")});
    EXPECT_EQ(host->list->lstObject->columnWidth(1), 123);
    show({q("s"), q("MATERIALIZED VIEW")});
    EXPECT_EQ(host->list->lstObject->columnWidth(0), 222);

    // A second guard on the same option. Locals are destroyed in reverse order, so this one first
    // puts back true and the outer one then restores the value from before the test.
    ScopedValue<bool> general(Option.TreeData, false);
    show({q("s")});
    EXPECT_EQ(host->list->FViewType, q("SOURCE_ALL"));
    EXPECT_EQ(host->list->g_TreeDispState, q("%"));
    host->list->lstObject->setColumnWidth(2, 99);
    // The layout on show has been changed since it was built and no further switch follows, so its
    // widths are saved explicitly before the registry is read.
    host->list->SaveColumnWidths();

    TktRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(key(q("GUI\\OBJECT"))));
    // A value is named by the layout followed by the column number, so column 1 of TABLE is TABLE1
    // and holds the 123 set above.
    EXPECT_EQ(reg.ReadInteger(q("TABLE1")), 123);
    EXPECT_EQ(reg.ReadInteger(q("MATERIALIZED VIEW0")), 222);
    EXPECT_EQ(reg.ReadInteger(q("TRIGGER11")), 77);
    EXPECT_EQ(reg.ReadInteger(q("SOURCE_ALL2")), 99);
    reg.CloseKey();
}

// The widths the user set come back in their own layout after the window was closed and
// opened again; a last column the list stretched to its right edge is never stored, so
// it cannot widen the column at that place in another layout.
TEST_F(ObjectListServer, ColumnWidthsOfTheUserSurviveARestart)
{
    // The list spans the whole screen, so the general table layout is narrower than it.
    const auto exposeHost = [this] {
        // With the tree hidden and the margins at zero, the list gets the full width of the
        // window. It has to be wider than the general table layout for that layout's last column
        // to be stretched.
        host->tree->hide();
        host->layout()->setContentsMargins(0, 0, 0, 0);
        host->resize(1900, 600);   // the window is kept inside the screen
        host->show();
        // The header's geometry is final only after the window has been laid out and shown, and
        // the checks on the stretched column read that geometry.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    };
    exposeHost();
    // Each changed layout uses a different column and width, so a width that slipped into another
    // layout would show up there. One layout is left alone to prove that unchanged widths are not
    // stored.
    const struct {
        const char *name;
        bool treeData;
        QStringList path;
        int column;   // set by the user; -1: none
        int width;
    } layouts[] = {
        {"general tables", false, {q("s"), q("TABLE")}, 1, 130},
        {"general functions", false, {q("s"), q("FUNCTION")}, 3, 170},
        {"detailed tables", true, {q("s"), q("TABLE")}, 2, 160},
        {"general, all kinds", false, {q("s")}, -1, 0},
        {"detailed, all kinds", true, {q("s")}, 5, 120},
    };
    // This pointer belongs to the current window's list. It must not be used after openHost below,
    // which destroys that window.
    const QHeaderView *header = host->list->lstObject->header();
    for (const auto &layout : layouts) {
        ScopedValue<bool> treeData(Option.TreeData, layout.treeData);
        show(layout.path);
        // The width is set after show, since building the list applies the layout's own widths.
        if (layout.column >= 0)
            host->list->lstObject->setColumnWidth(layout.column, layout.width);
    }
    // The general table layout is narrower than the list: its last column was stretched.
    {
        ScopedValue<bool> treeData(Option.TreeData, false);
        show({q("s"), q("TABLE")});
        const int last = header->count() - 1;
        // The right edge of the last section lies exactly on the right edge of the viewport, which
        // shows that this column was stretched to fill the list.
        ASSERT_EQ(header->sectionViewportPosition(last) + header->sectionSize(last), header->viewport()->width());
        ASSERT_GT(header->sectionSize(last), 200);
        // Leaving the layout while its last column is stretched is the case of interest: that
        // width must neither be stored nor carried over to the layout shown next.
        show({q("s")});
    }
    host->list->SaveColumnWidths();   // as the window does when it closes

    // Stands for the restart. The new window has seen none of the changes, so widths other than
    // the defaults can reach it only through the stored settings.
    openHost();
    showTree();
    exposeHost();
    for (const auto &layout : layouts) {
        ScopedValue<bool> treeData(Option.TreeData, layout.treeData);
        show(layout.path);
        // The default widths are taken from the query builder itself, given the same kind and
        // detail setting as the node on show. The schema node asks for every kind with %. The
        // lambda fills the request and is called on the spot.
        const QList<TObjectListColumn> defaults = BuildObjectListQuery([&] {
            TObjectListRequest r;
            r.Kind = layout.path.size() > 1 ? layout.path[1] : q("%");
            r.TreeData = layout.treeData;
            return r;
        }()).Columns;
        // The counts must agree before the loop below uses one index for both the list and the
        // defaults.
        ASSERT_EQ(headers().size(), defaults.size()) << layout.name;
        // Every column but the last (which the list may stretch) has the width the user
        // gave it, else its default.
        for (int i = 0; i + 1 < defaults.size(); ++i)
            EXPECT_EQ(host->list->lstObject->columnWidth(i), i == layout.column ? layout.width : defaults[i].Width)
                << layout.name << " " << i;
    }

    TktRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(key(q("GUI\\OBJECT"))));
    QStringList stored = reg.GetValueNames();
    // Sorted so that the comparison does not depend on the order in which the names come back.
    stored.sort();
    reg.CloseKey();
    // Five layouts were shown and four values stored. Column 1 of the general table layout became
    // SOURCE_TABLE1 and column 5 of the detailed list of all kinds SOURCE_ALL_OID5. A stored
    // default or stretched width would add a name here.
    EXPECT_EQ(stored, (QStringList{q("SOURCE_ALL_OID5"), q("SOURCE_FUNCTION3"), q("SOURCE_TABLE1"), q("TABLE2")}));
}

TEST_F(ObjectListServer, FindBoxPatternsAndHistory)
{
    // Prepares the find box before it is used. The same call on the second window at the end of
    // this test brings back the history.
    host->list->PrepareAtLogon();
    // Types a text, builds the table list of s and returns the captions sorted, so the
    // expectations do not depend on the list's own order.
    const auto find = [this](const char *text, bool isGrep = false) {
        host->list->cmbFind->setEditText(q(text));
        show({q("s"), q("TABLE")}, isGrep);
        QStringList found = captions();
        found.sort();
        return found;
    };
    const auto history = [this] {
        QStringList items;
        for (int i = 0; i < host->list->cmbFind->count(); ++i)
            items << host->list->cmbFind->itemText(i);
        return items;
    };
    // A text without a wildcard is looked for anywhere in the name: abc finds abc and xabcx but
    // not abd.
    EXPECT_EQ(find("abc"), (QStringList{q("abc"), q("xabcx")}));
    // A text with its own % is used as typed. The pattern ab% is therefore tied to the start of
    // the name and leaves out xabcx.
    EXPECT_EQ(find("ab%"), (QStringList{q("abc"), q("abd")}));
    EXPECT_EQ(find("abc"), (QStringList{q("abc"), q("xabcx")}));
    EXPECT_EQ(find("ABC"), QStringList{});
    // Newest first and without repeats. After abc and ab% the history is ab%, abc; the second abc
    // moves to the front and ABC goes before it. A search that finds nothing is kept as well.
    EXPECT_EQ(history(), (QStringList{q("ABC"), q("abc"), q("ab%")}));
    EXPECT_EQ(host->list->cmbFind->currentIndex(), 0);
    {
        ScopedValue<bool> findAuto(Option.FindAuto, false);
        // With FindAuto off nothing is added around the text, so abc has to be the whole name and
        // xabcx is no longer found.
        EXPECT_EQ(find("abc"), QStringList{q("abc")});
    }
    // The six are items, measure, measure_2024, abc, xabcx and abd, which are all the tables of s.
    EXPECT_EQ(find("abc", true).size(), 6);   // the find box is ignored
    // The search with FindAuto off has moved abc back to the front, ahead of ABC.
    EXPECT_EQ(history(), (QStringList{q("abc"), q("ABC"), q("ab%")}));

    // The history is also kept in a file in the temporary directory, with entries numbered from 00
    // in the order of the find box.
    QFile file(Option.TempDir + q("%.%.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()).split(QRegularExpression(q("\r?\n")), Qt::SkipEmptyParts),
              (QStringList{q("[WHERE]"), q("00=abc"), q("01=ABC"), q("02=ab%")}));

    // The next connection window starts with the history.
    ObjectHost next;
    // Set before PrepareAtLogon, which gives the find box its letter case. With UseLowerName off
    // the box turns input to lower case.
    ScopedValue<bool> upper(Option.UseLowerName, false);
    next.list->PrepareAtLogon();
    EXPECT_EQ(next.list->cmbFind->count(), 3);
    EXPECT_EQ(next.list->cmbFind->CharCase(), ecLowerCase);
}

TEST_F(ObjectListServer, PartitionedTablesAndIndexes)
{
    show({q("s"), q("TABLE")});
    // The partitioned parent and its partition are two rows of the table list, unlike their
    // indexes below.
    EXPECT_NE(item(q("measure")), nullptr);
    EXPECT_NE(item(q("measure_2024")), nullptr);
    // Creating measure_at on the parent also made an index on the partition, which PostgreSQL
    // named measure_2024_at_idx. That generated name is the one looked for below.
    show({q("s"), q("INDEX")});
    EXPECT_NE(item(q("measure_at")), nullptr);
    // The partition's index attached to the partitioned one is the parent's, written by
    // it: no row of its own.
    EXPECT_EQ(item(q("measure_2024_at_idx")), nullptr);
}

TEST_F(ObjectListServer, TemporaryTablesUnderPgTemp)
{
    // Created on the window's own connection, because a temporary table belongs to the session
    // that makes it and each session has its own temporary schema.
    host->dbsMain.ExecSQL(q("CREATE TEMP TABLE scratch (id int)"));
    show({q("pg_temp"), q("TABLE")});
    const QTreeWidgetItem *scratch = item(q("scratch"));
    ASSERT_NE(scratch, nullptr);
    // The node is called pg_temp, but the item carries the real schema, whose name ends in a
    // number chosen by the server. Hence the check on the beginning alone.
    EXPECT_TRUE(ItemSubItem(scratch, siSchema).startsWith(q("pg_temp_")));
}

TEST_F(ObjectListServer, LevelsAndSchemaFilter)
{
    {
        // With ShowLevel0 off the root node builds nothing, not even the columns.
        ScopedValue<bool> level0(Option.ShowLevel0, false);
        show({});
        EXPECT_EQ(host->list->lstObject->columnCount(), 0);
        EXPECT_EQ(host->list->lstObject->topLevelItemCount(), 0);
    }
    {
        // The same switch one level down: the schema node stays empty although s has objects.
        ScopedValue<bool> level1(Option.ShowLevel1, false);
        show({q("s")});
        EXPECT_EQ(host->list->lstObject->topLevelItemCount(), 0);
    }
    // Collects the distinct schemas of the listed items, which is enough to see the filter without
    // naming each object.
    const auto schemas = [this] {
        QSet<QString> set;
        for (int i = 0; i < host->list->lstObject->topLevelItemCount(); ++i)
            set << ItemSubItem(host->list->lstObject->topLevelItem(i), siSchema);
        return set;
    };
    // The root lists the objects of the schemas that the display mode admits. In login mode that
    // is the window's logon schema s alone.
    host->tree->Disp = tdLogin;
    show({});
    EXPECT_EQ(schemas(), QSet<QString>{q("s")});
    // Saved under the database's name before the mode is switched, so the build that follows finds
    // other as the one chosen schema.
    SaveTreeSchemas(host->DBName, {q("other")});
    host->tree->Disp = tdConfigured;
    show({});
    EXPECT_EQ(schemas(), QSet<QString>{q("other")});
}

TEST_F(ObjectListServer, EscStopsTheFill)
{
    show({q("many"), q("TABLE")});
    // The full count without a key press, as the measure for the interrupted fill below.
    EXPECT_EQ(host->list->lstObject->topLevelItemCount(), 3000);
    EXPECT_FALSE(host->ObjectListStopped());

    host->show();
    host->activateWindow();
    // The window has to be active before the key is sent, so that the Esc reaches it while the
    // list is being filled.
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    // Queued ahead of show, because show does not return until the fill has ended. The key can be
    // handled only from within that fill.
    testsupport::keyToSoon(host.get(), Qt::Key_Escape);
    show({q("many"), q("TABLE")});
    EXPECT_LT(host->list->lstObject->topLevelItemCount(), 3000);
    EXPECT_TRUE(host->ObjectListStopped());
    // The list was sorted and is usable again.
    show({q("many"), q("TABLE")});
    EXPECT_EQ(host->list->lstObject->topLevelItemCount(), 3000);
    // The stop belongs to a single build: a later one that runs to its end reports false again.
    EXPECT_FALSE(host->ObjectListStopped());
    // The first row is t1 because the rows are sorted by caption.
    EXPECT_EQ(host->list->lstObject->topLevelItem(0)->text(0), q("t1"));
}

// Every item's image and texts, in list order.
QStringList snapshot(const TktListView *list)
{
    // Each row becomes one string with the image number in front, so two lists can be compared as
    // a whole, including their order.
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        QStringList texts{QString::number(ItemImageIndex(item))};
        // Reads 16 places beyond the shown columns, so that texts an item holds without a header
        // count too. A column that an item lacks gives an empty text, which does no harm.
        for (int c = 0; c < list->columnCount() + 16; ++c)
            texts << item->text(c);
        rows << texts.join(QLatin1Char('|'));
    }
    return rows;
}

// The statement is sent before the shown list is taken down and the new layout made: a
// rebuild over a full list, over another layout or over none shows the same rows in the
// same order, with the progress painted or not, and they are the catalog's rows.
TEST_F(ObjectListServer, ARebuildShowsTheSameRowsInTheSameOrder)
{
    ScopedValue<bool> treeData(Option.TreeData, true);
    const QStringList tables{q("many"), q("TABLE")};
    // Each case names what the list held before the rebuild. An empty before means that the window
    // has built no list yet.
    const struct {
        const char *name;
        bool progress;
        QList<QStringList> before;   // the nodes listed before
    } cases[] = {
        {"first list", true, {}},
        {"over itself", true, {tables}},
        {"over another layout", true, {{q("s")}}},
        {"over an empty list", true, {{q("other"), q("TRIGGER")}}},
        {"without progress, over itself", false, {tables}},
    };
    QStringList first;
    for (const auto &c : cases) {
        ScopedValue<bool> progress(Option.Progress, c.progress);
        // A new window for each case, so nothing from the previous case's list can affect the next
        // one.
        openHost();
        showTree();
        for (const QStringList &path : c.before)
            show(path);
        show(tables);
        const QStringList rows = snapshot(host->list->lstObject);
        EXPECT_FALSE(host->ObjectListStopped()) << c.name;
        // The first case supplies the rows that the later cases must repeat exactly.
        if (first.isEmpty())
            first = rows;
        else
            EXPECT_EQ(rows, first) << c.name;
    }

    // The catalog's tables, in the order the list's caption comparison gives.
    QCollator collator;
    // Case counts and digits are compared as characters, since numeric mode is off by default. The
    // order is therefore t1, t10, t100 and so on, with t2 after t1999.
    collator.setCaseSensitivity(Qt::CaseSensitive);
    QStringList names;
    for (int i = 1; i <= 3000; ++i)
        names << q("t") + QString::number(i);
    std::stable_sort(names.begin(), names.end(),
                     [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    // Checked first, as the loop below takes each of the 3000 rows by its index.
    ASSERT_EQ(host->list->lstObject->topLevelItemCount(), 3000);
    const int oidColumn = headers().indexOf(q("OID"));
    QHash<QString, QString> oids;
    // Fetches the OIDs in one statement instead of 3000. The server returns name=oid pairs joined
    // by commas, which can be split again because the names here contain neither character.
    for (const QString &pair : s_fresh->scalar(q("SELECT string_agg(relname || '=' || oid, ',')"
                                                 " FROM pg_class WHERE relnamespace = 'many'::regnamespace"))
                                   .split(q(",")))
        oids.insert(pair.section(q("="), 0, 0), pair.section(q("="), 1));
    for (int i = 0; i < 3000; ++i) {
        const QTreeWidgetItem *row = host->list->lstObject->topLevelItem(i);
        // Stops at the first wrong caption; one shifted row would otherwise report a failure for
        // each row after it.
        ASSERT_EQ(row->text(0), names[i]) << i;
        EXPECT_EQ(row->text(oidColumn), oids.value(names[i])) << i;
    }
}

// ---- Advanced Server, scripted

class ObjectListAdvancedServer : public SettingsTest {};

TEST_F(ObjectListAdvancedServer, AllKindsListHoldsPackagesAndSynonyms)
{
    auto server = std::make_shared<TDBFakeServer>();
    // Arguments arrive as type OIDs, and this reply is what turns 23 into int4 and 1700 into
    // numeric further down.
    server->OnMatch(q("^SELECT TY\\.oid, TY\\.typname, NA\\.nspname FROM pg_type"))
        .Columns({q("oid:oid"), q("typname:name"), q("nspname:name")})
        .Rows({{q("23"), q("int4"), q("pg_catalog")}, {q("1700"), q("numeric"), q("pg_catalog")}});
    const QStringList columns{q("object_type"), q("object_name"), q("object_schema"), q("object_type"),
                              q("object_oid:int8"), q("table_name"), q("argument"), q("return_value"), q("owner"),
                              q("comments"), q("object_oid:int8"), q("type_kind"), q("dummy_col1"),
                              q("arg_tblname"), q("del_argument"), q("type_kind")};
    const QString null;
    // One rule answers the whole UNION, recognised by its first member, the one for tables. The
    // procedure's argument types and modes are lists with a line break between entries, so 23 and
    // 1700 each have their own i.
    server->OnMatch(q("^SELECT 'TABLE' AS OBJECT_TYPE"))
        .Columns(columns)
        .Rows({{q("PACKAGE"), q("pkg"), q("hr"), q("PACKAGE"), q("9001"), null, null, null, q("enterprisedb"), null,
                q("9001"), null, null, null, null, null},
               {q("SYNONYM"), q("emp"), q("hr"), q("SYNONYM"), q("9002"), q("employees"), null, null,
                q("enterprisedb"), null, q("0"), null, null, null, null, null},
               {q("PROCEDURE"), q("raise_pay"), q("hr"), q("PROCEDURE"), q("9003"), null, q("23\r\n1700"), q("void"),
                q("enterprisedb"), null, q("9003"), null, null, null, q("i\r\ni"), null}});
    ObjectHost host(q("edb"), q("hr"));
    host.OpenFake(server);
    host.schemas = {q("hr")};
    host.tree->SetTreeSort(0);
    host.tree->ShowTree();
    host.tree->lstTree->setCurrentItem(host.tree->lstTree->topLevelItem(0));
    host.list->ShowObject(false);

    const QStringList received = server->Received();
    // Two statements in all, with the list's own as the second. Its members are examined below.
    ASSERT_EQ(received.size(), 2);
    const QStringList members = received[1].split(q(" UNION ALL "));
    QStringList kinds;
    // Each member begins with its kind as a quoted literal, so the text between the first two
    // quotes of SELECT 'TABLE' gives TABLE.
    for (const QString &member : members)
        kinds << member.section(q("'"), 1, 1);
    EXPECT_EQ(kinds, (QStringList{q("TABLE"), q("INDEX"), q("VIEW"), q("FUNCTION"), q("PROCEDURE"), q("PACKAGE"),
                                  q("TYPE"), q("TRIGGER"), q("RULE"), q("SEQUENCE"), q("SYNONYM"), q("CONSTRAINT"),
                                  q("MATERIALIZED VIEW"), q("AGGREGATE")}));
    EXPECT_TRUE(members[3].contains(q("Prc.protype = '0'"))) << members[3].toStdString();
    EXPECT_TRUE(members[4].contains(q("Prc.prokind = 'p'"))) << members[4].toStdString();
    // The members are indexed in the order of the kinds checked above, so 5 is PACKAGE. On
    // Advanced Server a package is stored as a namespace inside another one, hence the test on
    // nspparent.
    EXPECT_TRUE(members[5].contains(q("(nspparent != 0) AND (nspobjecttype = 0)"))) << members[5].toStdString();
    EXPECT_TRUE(members[10].contains(q("FROM pg_synonym AS Syn"))) << members[10].toStdString();

    TktListView *list = host.list->lstObject;
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // The server sent pkg, emp, raise_pay and the list shows emp, pkg, raise_pay, so row 0 is the
    // synonym.
    const QTreeWidgetItem *pkg = list->topLevelItem(0);
    EXPECT_EQ(pkg->text(0), q("emp"));   // sorted by caption
    EXPECT_EQ(ItemImageIndex(pkg), otSynonym);
    EXPECT_EQ(ItemSubItem(pkg, 2), q("employees"));
    EXPECT_EQ(ItemImageIndex(list->topLevelItem(1)), otPackage);
    const QTreeWidgetItem *proc = list->topLevelItem(2);
    EXPECT_EQ(ItemImageIndex(proc), otProcedure);
    // The two OIDs of the reply have become names joined by a comma. The drop arguments below hold
    // the same types, each one quoted separately.
    EXPECT_EQ(ItemSubItem(proc, 3), q("int4,numeric"));
    EXPECT_EQ(ItemSubItem(proc, siOid), q("9003"));
    EXPECT_EQ(ItemSubItem(proc, siDropArgs), QuoteIdent(q("int4")) + q(",") + QuoteIdent(q("numeric")));
}

TEST_F(ObjectListAdvancedServer, DetailedSynonymLayout)
{
    ScopedValue<bool> treeData(Option.TreeData, true);
    auto server = std::make_shared<TDBFakeServer>();
    // The pattern is anchored at both ends, so the reply is tied to the form of the whole
    // statement: the schema is matched with # as the escape character, and the empty find box has
    // become a lone %.
    server->OnMatch(q("^SELECT 'SYNONYM', Syn\\.synname, Nms\\.nspname, 'SYNONYM', Syn\\.oid, Syn\\.synobjname,"
                      " Syn\\.synobjschema, Syn\\.synlink, .* FROM pg_synonym AS Syn .* WHERE Nms\\.nspname LIKE 'hr' ESCAPE '#'"
                      " AND Syn\\.synname LIKE '%' ESCAPE ''$"))
        .Columns({q("a"), q("b"), q("c"), q("d"), q("e:oid"), q("f"), q("g"), q("h"), q("i"), q("j")})
        .Row({q("SYNONYM"), q("emp"), q("hr"), q("SYNONYM"), q("9002"), q("employees"), q("hr"), q("remote"),
              q("enterprisedb"), q("staff")});
    ObjectHost host(q("edb"), q("hr"));
    host.OpenFake(server);
    host.schemas = {q("hr")};
    host.tree->SetTreeSort(0);
    host.tree->ShowTree();
    QTreeWidgetItem *schema = host.tree->lstTree->topLevelItem(0)->child(0);
    QTreeWidgetItem *synonyms = nullptr;
    // The kind is looked up by its text, so the test does not depend on where SYNONYM stands among
    // the schema's children.
    for (int i = 0; i < schema->childCount(); ++i)
        if (schema->child(i)->text(0) == q("SYNONYM"))
            synonyms = schema->child(i);
    ASSERT_NE(synonyms, nullptr);
    host.tree->lstTree->setCurrentItem(synonyms);
    host.list->ShowObject(false);
    TktListView *list = host.list->lstObject;
    // The reply has ten columns and the list nine. The first value gives the kind and is not
    // shown; the caption emp starts the visible row.
    ASSERT_EQ(list->columnCount(), 9);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    QStringList shown;
    for (int i = 0; i < list->columnCount(); ++i)
        shown << list->topLevelItem(0)->text(i);
    EXPECT_EQ(shown, (QStringList{q("emp"), q("hr"), q("SYNONYM"), q("9002"), q("employees"), q("hr"), q("remote"),
                                  q("enterprisedb"), q("staff")}));
}

TEST_F(ObjectListAdvancedServer, RefusedCatalogReadReachesTheCaller)
{
    auto server = std::make_shared<TDBFakeServer>();
    server->OnMatch(q("^SELECT 'TABLE', TblInf\\.relname"))
        .Fails(q("42501"), q("permission denied for table pg_class"));
    ObjectHost host(q("edb"), q("hr"));
    host.OpenFake(server);
    host.schemas = {q("hr")};
    // With sort 1 the kinds stand directly below the root, so the root's first child taken below
    // is TABLE and not a schema.
    host.tree->SetTreeSort(1);
    host.tree->ShowTree();
    int changes = 0;
    // Counts from before the failing build. The single change expected at the end therefore also
    // proves that the build itself raised none.
    host.list->OnChange = [&changes] { ++changes; };
    host.tree->lstTree->setCurrentItem(host.tree->lstTree->topLevelItem(0)->child(0));   // TABLE
    try {
        host.list->ShowObject(false);
        // Reached only when ShowObject returns normally. The error must leave it as an exception
        // and not be swallowed on the way.
        ADD_FAILURE() << "no error";
    } catch (const EDBError &e) {
        EXPECT_EQ(e.message(), q("ERROR: permission denied for table pg_class"));
    }
    EXPECT_EQ(host.list->lstObject->columnCount(), 5);   // the layout stays
    // No wait cursor may stay behind when the build ends through an exception.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The list's change event is attached again.
    host.list->lstObject->addTopLevelItem(new TObjectListItem({q("x")}, otTable, QIcon()));
    // A row added by hand is enough to test the event, since the refused read delivered none.
    host.list->lstObject->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(changes, 1);
}

// ---- Advanced Server, emulated on the test server: the statements run for real

constexpr char EmulatedSuite[] = "objlist_edb";
constexpr char EmulatedSchema[] = "fx";

class ObjectListEmulatedServer : public HostSuite<EmulatedSuite, &AdvancedServerEmulation, EmulatedSchema> {
protected:
    void SetUp() override
    {
        HostSuite::SetUp();
        // The schema emu comes before pg_catalog so that its relations are found in place of the
        // real ones of the same name. The catalog has to be written out: PostgreSQL searches it
        // first when the path does not mention it.
        host->dbsMain.ExecSQL(q("SET search_path = emu, pg_catalog, public"));
        // Set by hand, as the test server does not present itself as an Advanced Server. The list
        // then builds the statements for packages and synonyms too.
        host->g_bPostgresPlus = true;
        host->schemas = {q("fx"), q("public")};
    }
    // Builds the list of a node below the schema fx (empty: fx itself); caption → kind.
    QMap<QString, TObjType> listed(const QString &kind)
    {
        host->tree->ShowTree();
        // The first child of the root is fx, the first of the schemas set in SetUp.
        QTreeWidgetItem *node = host->tree->lstTree->topLevelItem(0)->child(0);
        for (int i = 0; !kind.isEmpty() && i < node->childCount(); ++i)
            if (node->child(i)->text(0) == kind) {
                node = node->child(i);
                // The loop's condition reads node, which now points to the kind, so the search has
                // to end here.
                break;
            }
        host->tree->lstTree->setCurrentItem(node);
        host->list->ShowObject(false);
        QMap<QString, TObjType> items;
        for (int i = 0; i < host->list->lstObject->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = host->list->lstObject->topLevelItem(i);
            // Keyed by caption, so equal names would fall into one entry. The names expected from
            // this map differ from one another.
            items.insert(item->text(0), ItemImageIndex(item));
        }
        return items;
    }
};

TEST_F(ObjectListEmulatedServer, AllKindsBeforeAndAfterProkind)
{
    const QMap<QString, TObjType> expected{{q("t"), otTable},           {q("f"), otFunction},
                                           {q("p"), otProcedure},       {q("pkg_body"), otPackage},
                                           {q("pkg_head"), otPackage},  {q("syn_t"), otSynonym}};
    // These are versions 10 and 15. The prokind column came with PostgreSQL 11, so the two values
    // lead to different ways of telling functions from procedures, and both must give the same
    // list.
    for (int version : {100000, 150000}) {
        host->DBVer = version;
        EXPECT_EQ(listed(QString()), expected) << version;
    }
}

TEST_F(ObjectListEmulatedServer, SynonymShowsItsTargetButBelongsToNoTable)
{
    // The general and the detailed layout use different statements, so the rule is checked in
    // both.
    for (bool detailed : {false, true}) {
        ScopedValue<bool> treeData(Option.TreeData, detailed);
        listed(QString());
        const QTreeWidgetItem *synonym = nullptr;
        for (int i = 0; i < host->list->lstObject->topLevelItemCount(); ++i)
            if (host->list->lstObject->topLevelItem(i)->text(0) == q("syn_t"))
                synonym = host->list->lstObject->topLevelItem(i);
        ASSERT_NE(synonym, nullptr) << detailed;
        int tableColumn = -1;
        for (int i = 0; i < host->list->lstObject->columnCount(); ++i)
            if (host->list->lstObject->headerItem()->text(i) == q("テーブル名"))
                tableColumn = i;
        EXPECT_EQ(synonym->text(tableColumn), q("t")) << detailed;
        // The target shows in the table column, but the item data stays empty. Code that reads
        // siTable to find an object's table must not take the synonym for a part of t.
        EXPECT_EQ(ItemSubItem(synonym, siTable), QString()) << detailed;
    }
}

TEST_F(ObjectListEmulatedServer, DetailedPackagesAndSynonyms)
{
    ScopedValue<bool> treeData(Option.TreeData, true);
    // A package that has a body and one with only a head are both listed, each as a single row.
    EXPECT_EQ(listed(q("PACKAGE")), (QMap<QString, TObjType>{{q("pkg_body"), otPackage}, {q("pkg_head"), otPackage}}));
    EXPECT_EQ(host->list->lstObject->columnCount(), 6);
    EXPECT_EQ(listed(q("SYNONYM")), (QMap<QString, TObjType>{{q("syn_t"), otSynonym}}));
    const QTreeWidgetItem *synonym = host->list->lstObject->topLevelItem(0);
    EXPECT_EQ(synonym->text(4), q("t"));
    EXPECT_EQ(synonym->text(5), q("fx"));
    EXPECT_EQ(listed(q("PROCEDURE")), (QMap<QString, TObjType>{{q("p"), otProcedure}}));
}

// ---- names that must never reach SQL unquoted

constexpr char NamesSuite[] = "objnames";
// The name begins with a double quote that has no partner. It breaks any statement that puts it in
// unquoted or simply wraps it in quotes without doubling the one inside.
constexpr char NamesLogin[] = "\"zq_login";
const char *const NamesSql = "SELECT 1";

// Objects with hostile names are made, found through the tree and the list, and dropped
// through the list's own texts, under both quoting options and both string settings.
class ObjectListHostileNames : public HostSuite<NamesSuite, &NamesSql, NamesLogin> {
protected:
    // Each test starts from a database without schemas of its own, whatever an earlier
    // failure left behind.
    void SetUp() override
    {
        HostSuite::SetUp();
        // The block drops each schema through %I, which quotes the hostile names. With # as the
        // escape character the underscore is literal, and no backslash is needed whose meaning
        // would depend on standard_conforming_strings.
        exec(q("DO $$DECLARE s text; BEGIN FOR s IN SELECT nspname FROM pg_namespace"
               " WHERE nspname NOT IN ('public', 'information_schema') AND nspname NOT LIKE 'pg#_%' ESCAPE '#'"
               " LOOP EXECUTE format('DROP SCHEMA %I CASCADE', s); END LOOP; END$$"));
    }
    struct Made {
        QString schema;
        QString name;
        QString kind;
        int value = 0;   // a sequence's current value

        // Compares all four members, so an item with the right name but the wrong schema, kind or
        // sequence value counts as different.
        bool operator==(const Made &) const = default;
    };

    // The objects of the user's schemas by OID: tables, sequences, functions, and the
    // composite types made on their own.
    QSet<QString> objects()
    {
        const QString users = q(" n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg#_%' ESCAPE '#'");
        // Tables and sequences come from pg_class, functions from pg_proc. For types the join
        // requires relkind c, which leaves out the row types that come with tables.
        const QString list = scalar(
            q("SELECT string_agg(oid::text, ',') FROM ("
              " SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind IN ('r', 'S') AND")
            + users + q(" UNION ALL SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE") + users
            + q(" UNION ALL SELECT t.oid FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace"
                " JOIN pg_class c ON c.oid = t.typrelid WHERE c.relkind = 'c' AND")
            + users + q(") AS o"));
        // Without any objects the aggregate is NULL and the text is empty; skipping empty parts
        // then gives an empty set and not a set with one empty name.
        const QStringList oids = list.split(u',', Qt::SkipEmptyParts);
        return QSet<QString>(oids.begin(), oids.end());
    }
    QString scalar(const QString &sql) { return host->dbsMain.ExecSQLScalar(sql).toString(); }
    // Runs on the window's own connection, so the SET statements of the tests also apply to the
    // session in which the list sends its queries.
    void exec(const QString &sql) { host->dbsMain.ExecSQL(sql); }
    QString relationOid(const QString &schema, const QString &name)
    {
        // The name is quoted twice for two readers: as an identifier for regclass, and then as a
        // literal for the statement around it. Without the inner quoting, regclass would fold the
        // case and split the name at dots.
        return scalar(q("SELECT ") + QuoteLiteral(QuoteIdent(schema) + q(".") + QuoteIdent(name)) + q("::regclass::oid"));
    }
    // The OID an item stands for: tables and sequences carry none of their own.
    QString itemOid(const QTreeWidgetItem *item)
    {
        // Looking the object up by the item's own schema and caption also tests these two texts: a
        // damaged name would find nothing or a different object.
        const QString kind = ItemSubItem(item, siKind);
        if (kind == q("TABLE") || kind == q("SEQUENCE"))
            return relationOid(ItemSubItem(item, siSchema), item->text(0));
        return ItemSubItem(item, siOid);
    }
    int column(const char *caption) const
    {
        for (int i = 0; i < host->list->lstObject->columnCount(); ++i)
            if (host->list->lstObject->headerItem()->text(i) == q(caption))
                return i;
        return -1;
    }
    QList<const QTreeWidgetItem *> listed(const QStringList &path)
    {
        QTreeWidgetItem *node = nodeAt(*host, path);
        // EXPECT and not ASSERT, because the function returns a value. The check below then hands
        // back an empty list when the node is missing.
        EXPECT_NE(node, nullptr) << path.join(q("/")).toStdString();
        QList<const QTreeWidgetItem *> items;
        if (!node)
            return items;
        host->tree->lstTree->setCurrentItem(node);
        host->list->ShowObject(false);
        // The list widget owns these items, so the pointers are to be used before the next listing
        // and not stored.
        for (int i = 0; i < host->list->lstObject->topLevelItemCount(); ++i)
            items << host->list->lstObject->topLevelItem(i);
        return items;
    }
};

TEST_F(ObjectListHostileNames, MadeFoundAndDroppedExactly)
{
    const QStringList schemas{q(NamesLogin), q("zqL\\bs"), q("a;drop/**/table/**/t"), q("Mixed スキーマ")};
    // Each name upsets a different kind of careless SQL: quotes, comments and semicolons, a
    // trailing backslash that could swallow the closing quote, outer blanks and capitals, control
    // characters, a keyword, and a colon that looks like a parameter.
    const QStringList names{q("\"a\";drop/**/table/**/t;--"), q("qzo\\' OR 1=1 --zo"), q("ends in\\"), q("o'neil"),
                            q(" Blank UP "), q("テーブル"), q("tab\there\x01"), q("select"), q("zq:param")};
    // Two types whose names differ by a quote, and a function overloaded on them.
    const QString hostileType = q("\"zq_quoted");
    // What is left of the hostile type if its quote gets lost. A mistake then hits an existing
    // type and is noticed as the wrong object, instead of merely failing.
    const QString decoyType = q("zq_quoted");
    host->schemas = schemas;
    const char *const kinds[] = {"FUNCTION", "TABLE", "SEQUENCE", "TYPE"};   // the order of dropping

    // Four passes, for both string settings with both values of UseLowerName. Each pass creates
    // and removes the full set again.
    for (const char *conforming : {"on", "off"}) {
        for (const bool quoteAll : {true, false}) {
            ScopedValue<bool> option(Option.UseLowerName, quoteAll);
            ScopedValue<bool> treeData(Option.TreeData, true);
            const std::string setting = std::string("standard_conforming_strings ") + conforming
                + (quoteAll ? ", UseLowerName on" : ", UseLowerName off");
            exec(q("SET standard_conforming_strings = ") + q(conforming));
            // As the logon leaves it: the login schema's types are written unqualified.
            exec(q("SET search_path TO ") + QuoteIdent(q(NamesLogin)));
            // The state to return to. Differences from it show what the pass created and, at its
            // end, whether anything is left.
            const QSet<QString> before = objects();

            // Keyed by OID, the one mark of identity that does not depend on how a name is quoted
            // or displayed.
            QHash<QString, Made> made;
            int value = 0;
            for (const QString &schema : schemas) {
                const QString prefix = QuoteIdent(schema) + q(".");
                exec(q("CREATE SCHEMA ") + QuoteIdent(schema));
                for (const QString &type : {hostileType, decoyType}) {
                    exec(q("CREATE TYPE ") + prefix + QuoteIdent(type) + q(" AS (a int)"));
                    made.insert(scalar(q("SELECT ") + QuoteLiteral(prefix + QuoteIdent(type)) + q("::regtype::oid")),
                                {schema, type, q("TYPE")});
                }
                for (const QString &name : names) {
                    // Tables and sequences share one set of names within a schema, so the sequence
                    // needs a name of its own.
                    const QString sequence = name + q("#seq");
                    exec(q("CREATE TABLE ") + prefix + QuoteIdent(name) + q(" (id int)"));
                    made.insert(relationOid(schema, name), {schema, name, q("TABLE")});
                    // Every sequence starts at a different number, 1 to 36 for four schemas with
                    // nine names each. One call of nextval makes that number its current value, so
                    // two sequences mixed up in the list would show.
                    exec(q("CREATE SEQUENCE ") + prefix + QuoteIdent(sequence) + q(" START ") + QString::number(++value));
                    exec(q("SELECT nextval(") + QuoteLiteral(prefix + QuoteIdent(sequence)) + q(")"));
                    made.insert(relationOid(schema, sequence), {schema, sequence, q("SEQUENCE"), value});
                    // Two functions of one name whose argument types differ by a single quote.
                    // Only correct drop arguments can tell them apart.
                    for (const QString &type : {hostileType, decoyType}) {
                        const QString signature = prefix + QuoteIdent(name) + q("(") + prefix + QuoteIdent(type) + q(")");
                        exec(q("CREATE FUNCTION ") + signature + q(" RETURNS int LANGUAGE sql AS 'SELECT 1'"));
                        made.insert(scalar(q("SELECT ") + QuoteLiteral(signature) + q("::regprocedure::oid")),
                                    {schema, name, q("FUNCTION")});
                    }
                }
            }
            QSet<QString> current = objects();
            // Checks the test's own bookkeeping before the list is judged. A schema gets 2 types
            // and, for each of 9 names, a table, a sequence and 2 functions: 38 objects, or 152 in
            // the four schemas.
            ASSERT_EQ(current - before, QSet<QString>(made.keyBegin(), made.keyEnd())) << setting;

            host->tree->ShowTree();
            QHash<QString, Made> found;
            QList<QPair<QString, QString>> drops;   // statement, OID of what it drops
            // The kind is the outer loop, so the collected drops run kind by kind through all
            // schemas, functions first.
            for (const char *kind : kinds) {
                for (const QString &schema : schemas) {
                    const std::string where = setting + ", " + kind + " in " + schema.toStdString();
                    for (const QTreeWidgetItem *item : listed({schema, q(kind)})) {
                        const QString oid = itemOid(item);
                        Made listed{ItemSubItem(item, siSchema), item->text(0), ItemSubItem(item, siKind)};
                        if (listed.kind == q("SEQUENCE"))
                            listed.value = item->text(column("現在値")).toInt();
                        // An OID that was never made gives an empty Made, which cannot equal a
                        // listed item, so a foreign object fails here as well.
                        EXPECT_TRUE(made.value(oid) == listed) << where << ": " << listed.name.toStdString();
                        found.insert(oid, listed);
                        QString sql = q("DROP ") + q(kind) + q(" ") + QuoteIdent(schema) + q(".") + QuoteIdent(item->text(0));
                        // An overloaded name does not identify a function, so the statement needs
                        // the argument types from the item.
                        if (listed.kind == q("FUNCTION"))
                            sql += q("(") + ItemSubItem(item, siDropArgs) + q(")");
                        // Collected here and run after the last listing. Dropping at once would
                        // change the lists that are still to be read.
                        drops << qMakePair(sql, oid);
                    }
                }
            }
            // The loop above can only judge rows that were shown; this comparison also catches
            // objects that were made but never listed.
            EXPECT_EQ(QSet<QString>(found.keyBegin(), found.keyEnd()), QSet<QString>(made.keyBegin(), made.keyEnd()))
                << setting;

            // Each drop removes exactly its object; routines go first, so that their
            // argument types still stand.
            for (const auto &[sql, oid] : std::as_const(drops)) {
                // Ends the test at the first refused statement, since the comparisons after it
                // assume that each drop took effect.
                ASSERT_NO_THROW(exec(sql)) << setting << ": " << sql.toStdString();
                const QSet<QString> after = objects();
                // What vanished must be this one OID. The next check makes sure that nothing new
                // appeared, and the state is then carried forward so each drop is measured against
                // the one before.
                EXPECT_EQ(current - after, QSet<QString>{oid}) << setting << ": " << sql.toStdString();
                EXPECT_TRUE(after - current == QSet<QString>()) << setting;
                current = after;
            }
            EXPECT_EQ(current, before) << setting;
            // Written without CASCADE, so the server itself refuses if a schema still holds
            // something. The schemas must be gone before the next pass creates them again.
            for (const QString &schema : schemas)
                ASSERT_NO_THROW(exec(q("DROP SCHEMA ") + QuoteIdent(schema))) << setting;
        }
    }
    // The last pass leaves the setting off, so it is put back to its default.
    exec(q("RESET standard_conforming_strings"));
}

TEST_F(ObjectListHostileNames, LoginSchemaAndFindBoxTakeNamesAsWritten)
{
    const QString login = q(NamesLogin);
    exec(q("CREATE SCHEMA ") + QuoteIdent(login));
    // The login name without its quote. Were the quote lost, the list would show the table other
    // instead of the two expected ones.
    exec(q("CREATE SCHEMA zq_login"));
    exec(q("CREATE TABLE ") + QuoteIdent(login) + q(".\"zq\\back\" (id int)"));
    // Differs from the table above by an x in place of the backslash. It is found only when that
    // position is treated as a wildcard.
    exec(q("CREATE TABLE ") + QuoteIdent(login) + q(".zqxbackx (id int)"));
    exec(q("CREATE TABLE zq_login.other (id int)"));
    host->schemas = {login, q("zq_login")};
    host->tree->Disp = tdLogin;
    host->tree->ShowTree();
    // Lists the node and returns its captions sorted, so that the list's own order does not
    // matter.
    const auto captions = [this](const QStringList &path) {
        QStringList list;
        for (const QTreeWidgetItem *item : listed(path))
            list << item->text(0);
        list.sort();
        return list;
    };
    EXPECT_EQ(host->tree->LoginSchema(), login);
    // In login mode the root shows the objects of the login schema alone, so other from zq_login
    // is absent.
    EXPECT_EQ(captions({}), (QStringList{q("zq\\back"), q("zqxbackx")}));

    host->list->PrepareAtLogon();
    for (const char *conforming : {"on", "off"}) {
        exec(q("SET standard_conforming_strings = ") + q(conforming));
        // The backslash has to be matched as an ordinary character, whichever way the server reads
        // backslashes in literals. The search then finds zq\back and leaves out zqxbackx.
        host->list->cmbFind->setEditText(q("q\\b"));
        EXPECT_EQ(captions({login}), QStringList{q("zq\\back")}) << conforming;
        // An underscore keeps its meaning as a wildcard for one character, so it matches both the
        // backslash and the x.
        host->list->cmbFind->setEditText(q("q_b"));
        EXPECT_EQ(captions({login}), (QStringList{q("zq\\back"), q("zqxbackx")})) << conforming;
    }
    exec(q("RESET standard_conforming_strings"));
}

} // namespace
