// The dependency page on a small editor against the test server: the fill when the page
// is shown, the filter buttons, the pop-up menu, opening a node's object through the
// connection window, a dropped object, and a failing statement.
#include "relations/fracross.h"

#include "controls/ktcomctrls.h"
#include "core/framefixture.h"
#include "core/ktoptions.h"
#include "platform/db/dbfake.h"
#include "platform/db/dbtestutil.h"
#include "relations/fobjeditor.h"
#include "support/activeframe.h"
#include "support/qtprint.h"

#include <QAction>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A connection window on the suite's session that records the objects it is asked to open.
class Connection : public testsupport::FakeDBForm {
public:
    using FakeDBForm::FakeDBForm;
    // Filled by position from the arguments of OpenObject, so the fields must keep the order used
    // in the append below.
    struct Open {
        int kind;
        QString schema, name;
        TOpenMode mode;
        bool showRef;
        int top;
        qint64 oid;
        QString table;
    };
    QList<Open> opened;
    // Only the request is recorded. The null result means no editor window comes up, so the tests
    // go on with the dependency page still in front.
    QWidget *OpenObject(int ObjectType, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                        bool ShowRefObject, int DefTopRecord, qint64 p_intOID, const QString &p_strTblNm) override
    {
        opened.append({ObjectType, Schema, ObjectName, OpenMode, ShowRefObject, DefTopRecord, p_intOID, p_strTblNm});
        return nullptr;
    }
};

// An editor with a definition page and the dependency page, filled when it is shown.
class CrossEditor : public TfrmObjectEditor {
public:
    // ShowData has no parameter for the kind of object, so it is set on the editor here, before
    // the dependency page can be shown.
    CrossEditor(QObject *owner, TObjType kind, const QString &schema, const QString &name, const QString &table = {},
                const QString &args = {})
        : TfrmObjectEditor(owner, u"CROSSTEST"_s), m_schema(schema), m_name(name), m_table(table), m_args(args)
    {
        SetObjType(kind);
        auto *tabDefine = new QLabel(u"定義"_s);
        tabDefine->setObjectName(u"tabDefine"_s);
        pagObject->addTab(tabDefine, u"定義情報"_s);
        auto *tabCross = new QWidget;
        tabCross->setObjectName(u"tabCross"_s);
        auto *layout = new QVBoxLayout(tabCross);
        fraCross = new TfraCross(tabCross);
        layout->addWidget(fraCross);
        pagObject->addTab(tabCross, u"相関"_s);
        ConnectPages();
    }
    // Belongs to the tabCross page and dies with the editor. A pointer kept from an earlier editor
    // is therefore dangling.
    TfraCross *fraCross = nullptr;

protected:
    // Pages are told apart by object name, not by index; the definition page has nothing to load.
    void LoadPage(int Index) override
    {
        if (pagObject->widget(Index)->objectName() == u"tabCross")
            fraCross->ShowData(m_schema, m_name, m_table, m_args);
    }
    QStringList BuildScript() override { return {}; }
    QString CaptionKind() const override { return u"CROSS - "_s; }
    QString CompileSchema() const override { return m_schema; }
    QString CompileName() const override { return m_name; }

private:
    QString m_schema, m_name, m_table, m_args;
};

// Flattens a tree depth first, with two blanks for each level, so one list comparison checks order
// and nesting together. A view under app.v1, itself under the root, comes out as "    app.v2".
QStringList captions(const QTreeWidget *tree)
{
    QStringList lines;
    // A lambda can't name itself, so the recursion goes through a std::function captured by
    // reference.
    std::function<void(const QTreeWidgetItem *, int)> walk = [&](const QTreeWidgetItem *item, int level) {
        lines << QString(level * 2, u' ') + item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), level + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return lines;
}

// Searches all levels for the exact caption and takes the first match. The result is null if there
// is none, so check it where the caption may be absent.
QTreeWidgetItem *findItem(QTreeWidget *tree, const QString &caption)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

class CrossFrame : public FrameTest {
protected:
    // One database serves the whole suite, and a change made by one test stays for the next.
    // ADroppedRoutineOpensWithoutAnOid drops app.gone(), so tests that expect that function in the
    // tree have to run before it.
    static inline testdb::FreshDatabase *fresh = nullptr;
    static void SetUpTestSuite()
    {
        fresh = new testdb::FreshDatabase(u"fracross"_s);
        // BEGIN ATOMIC bodies are parsed when the function is created, so PostgreSQL records their
        // dependency on app.base; a body given as a string would leave none. This needs server
        // version 14 or later. The slow and broken schemas each hold a view named pg_depend that
        // can take the place of the catalog: one sleeps for half a second, the other divides by a
        // count of zero.
        fresh->exec(uR"sql(
            CREATE SCHEMA app;
            CREATE SEQUENCE app.seq_a;
            CREATE TABLE app.base (id int DEFAULT nextval('app.seq_a'), name text);
            CREATE VIEW app.v1 AS SELECT id, name FROM app.base;
            CREATE VIEW app.v2 AS SELECT id FROM app.v1;
            CREATE FUNCTION app.trg_fn() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
            CREATE TRIGGER trg_base BEFORE INSERT ON app.base FOR EACH ROW EXECUTE FUNCTION app.trg_fn();
            CREATE FUNCTION app.count_base() RETURNS bigint LANGUAGE sql BEGIN ATOMIC SELECT count(*) FROM app.base; END;
            CREATE FUNCTION app.gone() RETURNS bigint LANGUAGE sql BEGIN ATOMIC SELECT count(*) FROM app.base; END;
            CREATE RULE r_base AS ON DELETE TO app.base DO INSTEAD NOTHING;
            CREATE SCHEMA "s'""; x";
            CREATE TABLE "s'""; x"."表.一" (id int);
            CREATE VIEW "s'""; x"."ビュー" AS SELECT id FROM "s'""; x"."表.一";
            CREATE SCHEMA slow;
            CREATE VIEW slow.pg_depend AS SELECT * FROM pg_catalog.pg_depend WHERE (SELECT true FROM pg_sleep(0.5));
            CREATE SCHEMA broken;
            CREATE VIEW broken.pg_depend AS SELECT * FROM pg_catalog.pg_depend
                WHERE 1 / (SELECT count(*) FROM pg_catalog.pg_class WHERE relname = 'nothing') = 1;
        )sql"_s);
    }
    static void TearDownTestSuite()
    {
        delete fresh;
        fresh = nullptr;
    }
    void SetUp() override
    {
        FrameTest::SetUp();
        // A failed assertion here leaves SetUp early. TearDown still runs, which is why conn and
        // editor start as null pointers.
        ASSERT_TRUE(fresh->ok());
        ASSERT_TRUE(dbtest::open(session, *fresh));
        makeFrame();
        showFrame();
        // The options are shared by all tests and some of them change the depth or the open mode,
        // so each test starts by setting them again.
        Option.UseLowerName = false;
        Option.CrossLevel = 3;
        Option.OpenMode = omDefine;
        conn = new Connection(frame.get(), u"tessaly"_s, fresh->name());
        // The connection window only points to the session, which is a member of the fixture and
        // outlives it.
        conn->connection = &session;
        // PostgreSQL's numeric version form, here 15.0; 90300 further down is 9.3.
        conn->DBVer = 150000;
    }
    void TearDown() override
    {
        // The editor is owned by conn, so it has to go first.
        delete editor;
        delete conn;
        FrameTest::TearDown();
    }
    // Opens an editor for the object and shows its dependency page.
    TfraCross *show(TObjType kind, const QString &schema, const QString &name, const QString &table = {},
                    const QString &args = {})
    {
        // The previous editor goes, and with it the frame an earlier call returned. A test that
        // calls this twice must use the new result.
        delete editor;
        editor = new CrossEditor(conn, kind, schema, name, table, args);
        editor->resize(900, 600);
        editor->Show();
        // Page 0 is current after construction, so this switch is what leads to LoadPage and fills
        // the trees. Options and the server version have to be set before show is called.
        editor->pagObject->setCurrentIndex(1);
        return editor->fraCross;
    }
    void doubleClick(QTreeWidget *tree, QTreeWidgetItem *item)
    {
        // An assertion in a helper only leaves the helper. The test goes on, and its check on the
        // number of opened objects then fails too.
        ASSERT_TRUE(testsupport::activateChild(*frame, editor));
        testsupport::showPageOf(tree);
        // The rectangle is in viewport coordinates, so the item must be scrolled into view before
        // its centre is taken, or the click would miss the viewport.
        tree->scrollToItem(item);
        const QPoint at = tree->visualItemRect(item).center();
        testsupport::click(tree->viewport(), at);
        testsupport::doubleClick(tree->viewport(), at);
    }

    TDBConnection session;
    Connection *conn = nullptr;
    CrossEditor *editor = nullptr;
};

TEST_F(CrossFrame, TheControls)
{
    TfraCross *f = show(otTable, u"app"_s, u"base"_s);
    const struct {
        const char *name;
        int image;
        const char *hint;
    } buttons[] = {
        {"btnTree1Table", 45, "テーブル"},   {"btnTree1Index", 46, "インデックス"}, {"btnTree1View", 47, "ビュー"},
        {"btnTree1Func", 52, "ファンクション"}, {"btnTree1Type", 55, "タイプ"},   {"btnTree1Trigger", 57, "トリガー"},
        {"btnTree1Seq", 58, "シーケンス"},  {"btnTree1MView", 61, "マテリアライズドビュー"},
        {"btnTree1Rule", 127, "ルール"},     {"btnTree1Agrg", 128, "集約関数"},  {"btnTree1Proc", 51, "プロシージャ"},
        {"btnTree1Pack", 53, "パッケージ"},  {"btnTree1PackB", 54, "パッケージボディ"},
    };
    for (const auto &b : buttons) {
        auto *button = f->findChild<QToolButton *>(QString::fromLatin1(b.name));
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_TRUE(button->isCheckable() && button->isChecked()) << b.name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.hint)) << b.name;
    }
    EXPECT_EQ(f->grpFilter->title(), u" 表示対象オブジェクト "_s);
    const QStringList menu = {u"popOpen"_s, u"popExpand"_s, u"popCollapse"_s, u"popExpandAll"_s, u"popCollapseAll"_s};
    const QStringList texts = {u"オブジェクト情報を表示"_s, u"開く"_s, u"閉じる"_s, u"全て開く"_s, u"全て閉じる"_s};
    for (qsizetype i = 0; i < menu.size(); ++i) {
        auto *action = f->findChild<QAction *>(menu[i]);
        ASSERT_NE(action, nullptr) << menu[i].toStdString();
        EXPECT_EQ(action->text(), texts[i]);
    }
    EXPECT_NE(f->pnlTree1->findChild<QLabel *>(), nullptr);
    EXPECT_EQ(f->pnlTree1->findChild<QLabel *>()->text(), u" 【 参　照 】"_s);
    EXPECT_EQ(f->pnlTree2->findChild<QLabel *>()->text(), u" 【 被参照 】"_s);
    // The left tree takes half of the width.
    const QList<int> sizes = f->splTree->sizes();
    // Checked before indexing. The comparison below allows one pixel because an odd width can't be
    // halved evenly.
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_LE(std::abs(sizes[0] - sizes[1]), 1);
}

TEST_F(CrossFrame, ShowingThePageFillsBothTrees)
{
    TfraCross *f = show(otTable, u"app"_s, u"base"_s);
    // The left tree holds what the table refers to, the right one what refers to it. The sequence
    // is on the left because the default of the id column calls nextval on it.
    EXPECT_EQ(captions(f->lstTree1), (QStringList{u"app.base"_s, u"  app.seq_a"_s}));
    EXPECT_EQ(captions(f->lstTree2),
              (QStringList{u"app.base"_s, u"  app.count_base()"_s, u"  app.gone()"_s, u"  app.base.r_base"_s,
                           u"  app.v1"_s, u"    app.v2"_s, u"  app.base.trg_base"_s}));
    EXPECT_TRUE(findItem(f->lstTree2, u"app.v1"_s)->isExpanded());
    // Null only if each override cursor set during the fill has been restored.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(f->lstTree1->updatesEnabled() && f->lstTree2->updatesEnabled());
}

// Without the root, five objects use app.base directly: two functions, a rule, a view and a
// trigger. Level 2 adds app.v2 below app.v1, and level 3 finds nothing more. Level 0 gives the
// same as level 1.
TEST_F(CrossFrame, DepthFollowsTheOption)
{
    const struct {
        int level;
        int nodes;
    } cases[] = {{1, 5}, {0, 5}, {2, 6}, {3, 6}};
    for (const auto &c : cases) {
        Option.CrossLevel = c.level;
        TfraCross *f = show(otTable, u"app"_s, u"base"_s);
        EXPECT_EQ(captions(f->lstTree2).size(), 1 + c.nodes) << c.level;
    }
}

TEST_F(CrossFrame, AFilterButtonTakesEffectAtTheNextFill)
{
    TfraCross *f = show(otTable, u"app"_s, u"base"_s);
    f->btnTree1View->setChecked(false);
    f->btnTree1Func->setChecked(false);
    // Still the root and six nodes, since a button alone doesn't touch the filled tree.
    EXPECT_EQ(captions(f->lstTree2).size(), 7);
    // The refill leaves out both functions and app.v1, and app.v2 goes with them, being a view
    // below a view. The rule and the trigger remain.
    f->ShowData(u"app"_s, u"base"_s, {}, {});
    EXPECT_EQ(captions(f->lstTree2),
              (QStringList{u"app.base"_s, u"  app.base.r_base"_s, u"  app.base.trg_base"_s}));
}

TEST_F(CrossFrame, ButtonsOfNewerServers)
{
    const struct {
        int version;
        bool mview, aggregate;
    } cases[] = {{90200, false, false}, {90300, true, false}, {90400, true, true}};
    for (const auto &c : cases) {
        conn->DBVer = c.version;
        TfraCross *f = show(otTable, u"app"_s, u"base"_s);
        // Asks whether the button would show if the frame did, so the result doesn't depend on the
        // state of the window around it.
        EXPECT_EQ(f->btnTree1MView->isVisibleTo(f), c.mview) << c.version;
        EXPECT_EQ(f->btnTree1Agrg->isVisibleTo(f), c.aggregate) << c.version;
    }
}

TEST_F(CrossFrame, OpeningANodeAsksTheConnectionWindow)
{
    // Differs from the omDefine set in SetUp, so the mode check below proves that the option is
    // read and passed on.
    Option.OpenMode = omSource;
    TfraCross *f = show(otTable, u"app"_s, u"base"_s);
    // The cases hold pointers to the trees of this frame, so show must not be called again while
    // they are in use.
    const struct {
        const char *what;
        QTreeWidget *tree;
        QString caption;
        int kind;
        QString schema, name, table;
        bool routine;
    } cases[] = {
        {"a view", f->lstTree2, u"app.v2"_s, otView, u"app"_s, u"v2"_s, {}, false},
        {"a trigger with its table", f->lstTree2, u"app.base.trg_base"_s, otTrigger, u"app"_s, u"trg_base"_s,
         u"base"_s, false},
        {"a rule with its table", f->lstTree2, u"app.base.r_base"_s, otRule, u"app"_s, u"r_base"_s, u"base"_s, false},
        {"a function with its OID", f->lstTree2, u"app.count_base()"_s, otFunction, u"app"_s, u"count_base"_s, {}, true},
        {"a sequence", f->lstTree1, u"app.seq_a"_s, otSequence, u"app"_s, u"seq_a"_s, {}, false},
    };
    for (const auto &c : cases) {
        conn->opened.clear();
        QTreeWidgetItem *item = findItem(c.tree, c.caption);
        ASSERT_NE(item, nullptr) << c.what;
        doubleClick(c.tree, item);
        ASSERT_EQ(conn->opened.size(), 1) << c.what;
        const Connection::Open &o = conn->opened.first();
        EXPECT_EQ(o.kind, c.kind) << c.what;
        EXPECT_EQ(o.schema, c.schema) << c.what;
        EXPECT_EQ(o.name, c.name) << c.what;
        // Only the trigger and the rule carry a table: PostgreSQL keeps their names unique per
        // table, not per schema, so the name alone wouldn't identify them.
        EXPECT_EQ(o.table, c.table) << c.what;
        EXPECT_EQ(o.mode, omSource) << c.what;
        EXPECT_TRUE(o.showRef) << c.what;
        EXPECT_EQ(o.top, 0) << c.what;
        const QString oid = c.routine ? fresh->scalar(u"SELECT 'app.count_base()'::regprocedure::oid"_s) : u"-1"_s;
        // OIDs are unsigned 32-bit numbers, so a routine's is compared in that form. The others
        // carry -1 and are compared as signed, since the cast would turn -1 into 4294967295.
        EXPECT_EQ(c.routine ? QString::number(quint32(o.oid)) : QString::number(o.oid), oid) << c.what;
    }
    // The menu's item does the same for the tree its menu was opened on.
    conn->opened.clear();
    f->lstTree1->setCurrentItem(findItem(f->lstTree1, u"app.seq_a"_s));
    f->lstTree1->setFocus();
    f->popTreePopup();
    EXPECT_TRUE(f->popOpen->isEnabled());
    f->popOpen->trigger();
    // Whether the tree really gets the focus depends on window activation, so the expected number
    // follows it: one opening with the focus, none without.
    EXPECT_EQ(conn->opened.size(), f->lstTree1->hasFocus() ? 1 : 0);
}

TEST_F(CrossFrame, NothingOpensForARootOrWithoutASelection)
{
    TfraCross *f = show(otTable, u"app"_s, u"base"_s);
    // The root is the object whose page is already showing, so a double click on it asks for
    // nothing.
    doubleClick(f->lstTree1, f->lstTree1->topLevelItem(0));
    // With no current item the three handlers below must simply return.
    f->lstTree2->setCurrentItem(nullptr);
    f->popOpenClick();
    f->popExpandClick();
    f->popCollapseAllClick();
    EXPECT_TRUE(conn->opened.isEmpty());
    f->lstTree2->setCurrentItem(f->lstTree2->topLevelItem(0));
    f->popTreePopup();
    EXPECT_FALSE(f->popOpen->isEnabled());
}

TEST_F(CrossFrame, ExpandingAndCollapsing)
{
    TfraCross *f = show(otTable, u"app"_s, u"base"_s);
    QTreeWidgetItem *root = f->lstTree2->topLevelItem(0);
    QTreeWidgetItem *v1 = findItem(f->lstTree2, u"app.v1"_s);
    f->lstTree2->setCurrentItem(root);
    f->lstTree2->setFocus();
    // Without the focus the menu's tree decides; here the focus may not reach an
    // inactive offscreen window, so the tree is named through its menu.
    emit f->lstTree2->customContextMenuRequested(f->lstTree2->visualItemRect(root).center());
    // The request above opens the menu; it is hidden again so that the handlers can be called
    // directly.
    f->popTree->hide();
    f->popCollapseAllClick();
    EXPECT_FALSE(root->isExpanded());
    EXPECT_FALSE(v1->isExpanded());
    // Opens the current node only. app.v1 was closed by the collapse of everything before and
    // stays closed until popExpandAllClick.
    f->popExpandClick();
    EXPECT_TRUE(root->isExpanded());
    EXPECT_FALSE(v1->isExpanded());
    f->popCollapseClick();
    EXPECT_FALSE(root->isExpanded());
    f->popExpandAllClick();
    EXPECT_TRUE(root->isExpanded());
    EXPECT_TRUE(v1->isExpanded());
}

// The names go to the editor exactly as the catalogs hold them, dots and quotes included.
TEST_F(CrossFrame, OddNamesOpenTheirOwnObject)
{
    TfraCross *f = show(otTable, u"s'\"; x"_s, u"表.一"_s);
    // A caption joins schema and name with a dot. This one has two dots and can't be split back
    // reliably, so the checks below look at the schema and name that were passed on.
    EXPECT_EQ(captions(f->lstTree2), (QStringList{u"s'\"; x.表.一"_s, u"  s'\"; x.ビュー"_s}));
    doubleClick(f->lstTree2, findItem(f->lstTree2, u"s'\"; x.ビュー"_s));
    ASSERT_EQ(conn->opened.size(), 1);
    EXPECT_EQ(conn->opened.first().schema, u"s'\"; x"_s);
    EXPECT_EQ(conn->opened.first().name, u"ビュー"_s);
    // Opening the view's own page, its table comes with its dotted name whole.
    f = show(otView, u"s'\"; x"_s, u"ビュー"_s);
    conn->opened.clear();
    doubleClick(f->lstTree1, findItem(f->lstTree1, u"s'\"; x.表.一"_s));
    ASSERT_EQ(conn->opened.size(), 1);
    EXPECT_EQ(conn->opened.first().kind, otTable);
    EXPECT_EQ(conn->opened.first().name, u"表.一"_s);
}

// A routine dropped after the page was filled is looked up again: the editor gets OID 0,
// which finds nothing, rather than an OID that may name another routine by then.
TEST_F(CrossFrame, ADroppedRoutineOpensWithoutAnOid)
{
    TfraCross *f = show(otTable, u"app"_s, u"base"_s);
    // Dropped after the fill and before the double click, so the tree still shows a node whose
    // routine is gone.
    ASSERT_TRUE(fresh->exec(u"DROP FUNCTION app.gone()"_s));
    doubleClick(f->lstTree2, findItem(f->lstTree2, u"app.gone()"_s));
    ASSERT_EQ(conn->opened.size(), 1);
    EXPECT_EQ(conn->opened.first().name, u"gone"_s);
    // 0 says that the routine wasn't found, unlike the -1 that objects other than routines are
    // opened with.
    EXPECT_EQ(conn->opened.first().oid, 0);
}

TEST_F(CrossFrame, APackageBodyShowsItsPackage)
{
    TfraCross *f = show(otPackageBody, u"app"_s, u"pkg"_s);
    EXPECT_EQ(captions(f->lstTree1), QStringList{u"app.pkg"_s});
    EXPECT_EQ(captions(f->lstTree2), QStringList{u"app.pkg"_s});
    // The editor's kind is otPackageBody, but the root node has become otPackage. No package
    // exists in the test schema, so both trees end at their root.
    EXPECT_EQ(f->NodeOf(f->lstTree1->topLevelItem(0))->Kind, otPackage);
}

TEST_F(CrossFrame, ATriggerAndARoutineAsRoot)
{
    // The trigger needs its table, base, to be found. Its tree then continues through that table
    // to the sequence, with the trigger's function as a second branch.
    TfraCross *f = show(otTrigger, u"app"_s, u"trg_base"_s, u"base"_s);
    EXPECT_EQ(captions(f->lstTree1), (QStringList{u"app.base.trg_base"_s, u"  app.base"_s, u"    app.seq_a"_s,
                                                  u"  app.trg_fn()"_s}));
    f = show(otFunction, u"app"_s, u"count_base"_s, {}, {});
    EXPECT_EQ(captions(f->lstTree1), (QStringList{u"app.count_base()"_s, u"  app.base"_s, u"    app.seq_a"_s}));
}

// A failing statement reaches the caller; the trees show what was read, paint again and
// the cursor is back.
TEST_F(CrossFrame, AFailingStatementLeavesTheFrameUsable)
{
    TfraCross *f = show(otTable, u"app"_s, u"base"_s);
    // PostgreSQL searches pg_catalog first unless the path names it. Named after broken, it comes
    // second, and an unqualified pg_depend reads the view that divides by zero.
    session.ExecSQL(u"SET search_path = broken, pg_catalog, public"_s);
    EXPECT_THROW(f->ShowData(u"app"_s, u"base"_s, {}, {}), EDBError);
    session.ExecSQL(u"RESET search_path"_s);
    // app.seq_a from the first fill is gone as well, so the trees were emptied and given their
    // root before the statement failed.
    EXPECT_EQ(captions(f->lstTree1), QStringList{u"app.base"_s});
    EXPECT_EQ(captions(f->lstTree2), QStringList{u"app.base"_s});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(f->lstTree1->updatesEnabled() && f->lstTree2->updatesEnabled());
}

// Inside the user's open transaction (begun by the user's own BEGIN, with work in it) a
// failed read leaves the transaction usable.
TEST_F(CrossFrame, TheUsersTransactionOutlivesAFailedRead)
{
    TfraCross *f = show(otTable, u"app"_s, u"base"_s);
    session.ExecSQL(u"BEGIN"_s);
    session.ExecSQL(u"CREATE TEMP TABLE users_work (x int)"_s);
    // SET LOCAL ends with the transaction, so the ROLLBACK at the end also restores the search
    // path for later tests.
    session.ExecSQL(u"SET LOCAL search_path = broken, pg_catalog, public"_s);
    EXPECT_THROW(f->ShowData(u"app"_s, u"base"_s, {}, {}), EDBError);
    EXPECT_TRUE(session.InTransaction());
    // The real proof: after an error PostgreSQL refuses all work in a transaction until it is
    // rolled back, at least to a savepoint, so this INSERT only succeeds if the failed read was
    // undone by itself.
    EXPECT_NO_THROW(session.ExecSQL(u"INSERT INTO users_work VALUES (1)"_s));
    session.ExecSQL(u"ROLLBACK"_s);
}

// Esc cancels the statement under way (here the session's wait hook answers at once): no
// error box, the trees keep what was read, and the user's transaction goes on.
TEST_F(CrossFrame, EscEndsTheFillQuietly)
{
    TfraCross *f = show(otTable, u"app"_s, u"base"_s);
    session.ExecSQL(u"BEGIN"_s);
    session.ExecSQL(u"CREATE TEMP TABLE users_work (x int)"_s);
    session.ExecSQL(u"SET LOCAL search_path = slow, pg_catalog, public"_s);
    // Returning true asks for the cancel, and the half second of the slow view gives the hook time
    // to be asked. It is installed after the preparing statements and removed before the INSERT,
    // so that only the fill is exposed to it.
    session.SetWaitHook([] { return true; });
    EXPECT_NO_THROW(f->ShowData(u"app"_s, u"base"_s, {}, {}));
    session.SetWaitHook({});
    EXPECT_EQ(captions(f->lstTree1), QStringList{u"app.base"_s});
    EXPECT_EQ(captions(f->lstTree2), QStringList{u"app.base"_s});
    EXPECT_TRUE(session.InTransaction());
    EXPECT_NO_THROW(session.ExecSQL(u"INSERT INTO users_work VALUES (1)"_s));
    session.ExecSQL(u"ROLLBACK"_s);
    EXPECT_TRUE(sink.requests().isEmpty());
}

// The same Esc on a session whose every savepoint statement takes a while (the scripted
// session asks the wait hook between, as a loaded server makes the layer do): the fill's
// read is cancelled, its savepoint is rolled back to and released all the same, and the
// user's transaction is not aborted by a cancel that was meant for the read.
TEST_F(CrossFrame, EscWhileTheFillsSavepointStatementsTakeTheirTimeLeavesTheTransactionUsable)
{
    auto server = std::make_shared<TDBFakeServer>();
    // Statements without a script get an answer instead of an error, so only those that matter
    // here need one.
    server->SetFailUnscripted(false);
    server->OnMatch(u"^(SAVEPOINT|RELEASE|ROLLBACK TO) "_s).Waits(3);
    // Gives the root an OID, so the fill goes on to read pg_depend, which is scripted with columns
    // but no rows.
    server->OnMatch(u"FROM pg_class c LEFT OUTER JOIN pg_namespace ns"_s).Columns({u"oid:int8"_s}).Row({u"16384"_s}).Waits(3);
    server->OnMatch(u"pg_depend"_s).Columns({u"catalog:text"_s, u"oid:int8"_s}).Waits(3);
    server->On(u"SELECT 1"_s).Columns({u"n:int4"_s}).Row({u"1"_s});
    TDBConnection scripted;
    scripted.OpenFake(server);
    conn->connection = &scripted;
    // This first fill runs without a hook and completes. Only the second one, inside the
    // transaction, is cancelled.
    TfraCross *f = show(otTable, u"app"_s, u"base"_s);
    scripted.ExecSQL(u"BEGIN"_s);
    scripted.SetWaitHook([] { return true; });
    EXPECT_NO_THROW(f->ShowData(u"app"_s, u"base"_s, {}, {}));
    scripted.SetWaitHook({});
    EXPECT_EQ(captions(f->lstTree1), QStringList{u"app.base"_s});
    // An aborted transaction would have a different status here. On failure the message lists the
    // statements the server received, which shows where the sequence went wrong.
    EXPECT_EQ(scripted.TransactionStatus(), TDBTxStatus::InTransaction) << server->Received().join(u"\n"_s).toStdString();
    EXPECT_EQ(scripted.ExecSQLScalar(u"SELECT 1"_s).toInt(), 1);
    EXPECT_TRUE(sink.requests().isEmpty());
    // The scripted session is a local and ends with this function, while conn lives until
    // TearDown. The editor is therefore deleted and the connection pointed back to the suite's
    // session first; the null pointer keeps TearDown from deleting the editor twice.
    delete editor;
    editor = nullptr;
    conn->connection = &session;
}

TEST_F(CrossFrame, OutsideAnEditorNothingHappens)
{
    // With no editor around it the frame has nowhere to take the kind or the connection from, so
    // ShowData returns with the trees still empty.
    TfraCross loose;
    loose.ShowData(u"app"_s, u"base"_s, {}, {});
    EXPECT_EQ(loose.lstTree1->topLevelItemCount(), 0);
}

// TESSALY_SHOT=<file.png> keeps a picture of the page for a look.
TEST_F(CrossFrame, Picture)
{
    show(otView, u"app"_s, u"v1"_s);
    const QString file = qEnvironmentVariable("TESSALY_SHOT");
    // Without the variable the test still fills the page for a view but writes nothing. QPixmap
    // takes the picture format from the file's suffix.
    if (!file.isEmpty()) {
        EXPECT_TRUE(editor->grab().save(file));
    }
}

} // namespace
