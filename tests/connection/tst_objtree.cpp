// The object tree: kinds per server, special schemas, order, schema filter modes, the
// stored filter and the filter dialog.
#include "connection/objtree.h"

#include "connection/fproject.h"
#include "core/ktoptions.h"
#include "core/ktmsg.h"
#include "core/ktreg.h"
#include "core/ktstsbar.h"

#include "connfixture.h"
#include "core/settingsfixture.h"
#include "objecthost.h"
#include "support/activeframe.h"
#include "support/messagesink.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using testsupport::ObjectHost;
using testsupport::ScopedValue;

namespace {

// The literals in this file are UTF-8, Japanese texts among them, so they are decoded explicitly
// instead of through a conversion that takes Latin-1.
QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The tree's delayed change event has run (`changes` reached `expected`), however busy the
// machine; then a little longer, so that a second run would be seen.
void waitForChanges(const ObjectHost &host, const int &changes, int expected)
{
    // The wait ends at `expected` or beyond, so a surplus run does not hang it. The caller's own
    // EXPECT_EQ on the counter is what tells one run from two.
    EXPECT_TRUE(testsupport::runEventLoop([] {}, [&] { return changes >= expected; }));
    QTest::qWait(2 * host.tree->ChangeDelay);
}

// ---- the rules

TEST(ObjectTreeRules, KindsFollowServerAndOptions)
{
    // Versions are the server's numeric form: 90200 is 9.2, 110000 is 11. QList compares element
    // by element, so each row fixes the order of the kinds as well as the set. The two rows at
    // 100000 differ only in `edb`, which adds procedures, packages and synonyms.
    const struct {
        const char *name;
        int version;
        bool edb;
        QList<TObjType> kinds;
    } cases[] = {
        {"9.2", 90200, false,
         {otTable, otIndex, otView, otFunction, otType, otTrigger, otSequence, otConstraint, otRule}},
        {"10: materialized views and aggregates, no procedures", 100000, false,
         {otTable, otIndex, otView, otFunction, otType, otTrigger, otSequence, otMView, otConstraint, otRule,
          otAggregate}},
        {"11: procedures", 110000, false,
         {otTable, otIndex, otView, otProcedure, otFunction, otType, otTrigger, otSequence, otMView, otConstraint,
          otRule, otAggregate}},
        {"Advanced Server 10: procedures, packages, synonyms", 100000, true,
         {otTable, otIndex, otView, otProcedure, otFunction, otPackage, otType, otTrigger, otSequence, otSynonym,
          otMView, otConstraint, otRule, otAggregate}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TreeKinds(c.version, c.edb), c.kinds) << c.name;

    // The rows above hold only while both options are on. With both off, the nine kinds of 9.2
    // shrink to seven: otIndex and otRule go, and the rest keep their order. ScopedValue puts the
    // options back for the tests that follow.
    ScopedValue<bool> noIndex(Option.ShowIndex, false);
    ScopedValue<bool> noRule(Option.ShowRule, false);
    EXPECT_EQ(TreeKinds(90200, false),
              (QList<TObjType>{otTable, otView, otFunction, otType, otTrigger, otSequence, otConstraint}));
}

TEST(ObjectTreeRules, SpecialSchemasTakeFewKinds)
{
    // Views and functions are in the list so that the special schemas have something to leave out.
    const QList<TObjType> all{otTable, otIndex, otView, otFunction};
    EXPECT_EQ(SchemaKinds(q("pg_temp"), all), QList<TObjType>{otTable});
    EXPECT_EQ(SchemaKinds(q("pg_toast"), all), (QList<TObjType>{otTable, otIndex}));
    EXPECT_EQ(SchemaKinds(q("pg_toast_temp"), all), (QList<TObjType>{otTable, otIndex}));
    EXPECT_EQ(SchemaKinds(q("pg_catalog"), all), all);
    // The result is what the schema may hold out of the kinds passed in: pg_temp takes only
    // tables, so asking with views alone gives an empty list, not a table kind that was never
    // offered.
    EXPECT_EQ(SchemaKinds(q("pg_temp"), {otView}), QList<TObjType>{});
}

TEST(ObjectTreeRules, SchemaFilterModes)
{
    const struct {
        const char *name;
        const char *schema;
        int disp;
        QStringList configured;
        bool shown;
    } cases[] = {
        {"all schemas", "b", tdAll, {q("a")}, true},
        {"login schema: itself", "a", tdLogin, {}, true},
        {"login schema: another", "b", tdLogin, {}, false},
        {"configured: listed, other case", "B", tdConfigured, {q("b")}, true},
        {"configured: not listed", "c", tdConfigured, {q("b")}, false},
        {"configured but nothing stored: all", "c", tdConfigured, {}, true},
    };
    // The login schema is "a" in every row. In the first row "b" is shown although only "a" is
    // configured, because tdAll ignores the configured list; in the fourth "B" matches the stored
    // "b" without regard to case.
    for (const auto &c : cases)
        EXPECT_EQ(SchemaShown(q(c.schema), c.disp, q("a"), c.configured), c.shown) << c.name;
}

TEST(ObjectTreeRules, SchemaOrder)
{
    const QStringList schemas{q("public"), q("Zeta"), q("alpha"), q("mine")};
    // Sorting ignores case: a plain code-point sort would put "Zeta" before "alpha".
    EXPECT_EQ(TreeSchemaOrder(schemas, q("mine"), false), (QStringList{q("alpha"), q("mine"), q("public"), q("Zeta")}));
    EXPECT_EQ(TreeSchemaOrder(schemas, q("mine"), true), (QStringList{q("mine"), q("alpha"), q("public"), q("Zeta")}));
    // A login schema that is not in the list changes nothing: it is neither moved to the front nor
    // added.
    EXPECT_EQ(TreeSchemaOrder(schemas, q("gone"), true), (QStringList{q("alpha"), q("mine"), q("public"), q("Zeta")}));
}

// ---- the stored filter and the pane

QStringList texts(const QTreeWidgetItem *parent)
{
    // A null parent gives an empty list, so when a looked-up node is missing the comparison fails
    // with a readable message instead of a crash.
    QStringList list;
    for (int i = 0; parent && i < parent->childCount(); ++i)
        list << parent->child(i)->text(0);
    return list;
}

// Searches direct children only and matches the case exactly, so "public" and "PUBLIC" are
// different nodes here. Null when there is no match, which `texts` accepts but a direct
// dereference does not.
QTreeWidgetItem *child(const QTreeWidgetItem *parent, const QString &text)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

class ObjectTreeTest : public SettingsTest {
protected:
    // Keeps the message requests made during a test, so that their text, flags and number can be
    // checked afterwards.
    testsupport::MessageRecorder sink;

    // Null while the tree has no top-level item, as QTreeWidget::topLevelItem returns for an index
    // out of range.
    static QTreeWidgetItem *root(ObjectHost &host) { return host.tree->lstTree->topLevelItem(0); }

    // Shows the tree for a host with the given schemas in schema-then-kind order.
    std::unique_ptr<ObjectHost> makeHost(const QStringList &schemas, const QString &login = q("public"))
    {
        // ShowTree is left to the caller, which may first set the server version, the filter mode
        // or another order on the host.
        auto host = std::make_unique<ObjectHost>(q("shop"), login);
        host->schemas = schemas;
        host->tree->SetTreeSort(0);
        return host;
    }

    // Runs the filter dialog when it comes up.
    void answerDialog(std::function<void(TfrmProject *)> act)
    {
        // Must be called before the step that opens the dialog, since that step does not return
        // until the dialog closes. The zero timer then fires inside the dialog's own event loop.
        // `act` is captured by value because this function has long returned by then; whatever
        // `act` itself refers to must outlive the dialog.
        QTimer::singleShot(0, [act] {
            auto *dialog = qobject_cast<TfrmProject *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            act(dialog);
        });
    }
};

TEST_F(ObjectTreeTest, StoredFilterOfOneDatabase)
{
    EXPECT_EQ(LoadTreeDisp(q("shop")), tdAll);
    EXPECT_TRUE(LoadTreeSchemas(q("shop")).isEmpty());
    // Reading the defaults must not create the key; otherwise looking at a database would leave an
    // entry for it.
    EXPECT_FALSE(Registry.KeyExists(key(q("OBJECTTREE\\shop"))));

    SaveTreeDisp(q("shop"), tdConfigured);
    SaveTreeSchemas(q("shop"), {q("sales"), q("Stock")});
    EXPECT_EQ(LoadTreeDisp(q("shop")), tdConfigured);
    EXPECT_EQ(LoadTreeSchemas(q("shop")), (QStringList{q("sales"), q("Stock")}));
    // The choice is kept per database name, so saving for "shop" leaves "other" at the default.
    EXPECT_EQ(LoadTreeDisp(q("other")), tdAll);

    // Reads the raw values past the load functions, which pins the stored format: one schema per
    // line, each ended by CR LF including the last. A format change made in both save and load
    // would pass the checks above but fail here.
    TktRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(key(q("OBJECTTREE\\shop"))));
    EXPECT_EQ(reg.ReadString(q("Schema")), q("sales\r\nStock\r\n"));
    EXPECT_EQ(reg.ReadInteger(q("Disp")), tdConfigured);
    reg.CloseKey();
}

TEST_F(ObjectTreeTest, SchemaThenKindSelectsTheLoginSchema)
{
    // The schemas are given unsorted, so the order expected below comes from the tree and not from
    // the host.
    auto host = makeHost({q("public"), q("pg_toast"), q("app"), q("pg_temp"), q("pg_toast_temp")}, q("public"));
    host->tree->ShowTree();
    const QTreeWidgetItem *top = root(*host);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(host->tree->lstTree->topLevelItemCount(), 1);
    EXPECT_EQ(top->text(0), q("shop"));
    EXPECT_EQ(texts(top), (QStringList{q("app"), q("pg_temp"), q("pg_toast"), q("pg_toast_temp"), q("public")}));
    EXPECT_EQ(texts(child(top, q("pg_temp"))), QStringList{q("TABLE")});
    EXPECT_EQ(texts(child(top, q("pg_toast"))), (QStringList{q("TABLE"), q("INDEX")}));
    EXPECT_EQ(texts(child(top, q("pg_toast_temp"))), (QStringList{q("TABLE"), q("INDEX")}));
    // An ordinary schema gets every kind of the server. PROCEDURE without PACKAGE and SYNONYM is
    // the list TreeKinds gives for version 11 without `edb`.
    EXPECT_EQ(texts(child(top, q("public"))),
              (QStringList{q("TABLE"), q("INDEX"), q("VIEW"), q("PROCEDURE"), q("FUNCTION"), q("TYPE"), q("TRIGGER"),
                           q("SEQUENCE"), q("MATERIALIZED VIEW"), q("CONSTRAINT"), q("RULE"), q("AGGREGATE")}));
    const QTreeWidgetItem *login = child(top, q("public"));
    EXPECT_EQ(host->tree->lstTree->currentItem(), login);
    EXPECT_TRUE(login->isExpanded());
    EXPECT_FALSE(child(top, q("app"))->isExpanded());
    EXPECT_EQ(host->tree->lstTree->topLevelItemCount(), 1);
}

TEST_F(ObjectTreeTest, UserFirstPutsTheLoginSchemaOnTop)
{
    // "zulu" sorts last by name, so finding it first can only come from the option.
    ScopedValue<bool> userFirst(Option.UserFirst, true);
    auto host = makeHost({q("public"), q("app"), q("zulu")}, q("zulu"));
    host->tree->ShowTree();
    EXPECT_EQ(texts(root(*host)), (QStringList{q("zulu"), q("app"), q("public")}));
}

TEST_F(ObjectTreeTest, KindsPerServerVersion)
{
    const struct {
        const char *name;
        int version;
        bool edb;
        bool procedure, package, synonym;
    } cases[] = {
        {"PostgreSQL 10", 100000, false, false, false, false},
        {"PostgreSQL 11", 110000, false, true, false, false},
        {"Advanced Server 10", 100000, true, true, true, true},
    };
    for (const auto &c : cases) {
        auto host = makeHost({q("public")});
        // Both server properties have to be set before ShowTree, which picks the kinds while it
        // builds the nodes.
        host->DBVer = c.version;
        host->g_bPostgresPlus = c.edb;
        host->tree->ShowTree();
        const QStringList kinds = texts(child(root(*host), q("public")));
        EXPECT_EQ(kinds.contains(q("PROCEDURE")), c.procedure) << c.name;
        EXPECT_EQ(kinds.contains(q("PACKAGE")), c.package) << c.name;
        EXPECT_EQ(kinds.contains(q("SYNONYM")), c.synonym) << c.name;
    }
}

TEST_F(ObjectTreeTest, KindThenSchemaOrder)
{
    // "other" is missing from the stored set and so appears under no kind. "Public" differs from
    // "public" only in case; the set holds both to bring up the extra synonym node checked below.
    SaveTreeSchemas(q("shop"), {q("public"), q("app"), q("pg_temp"), q("pg_toast"), q("Public")});
    auto host = makeHost({q("public"), q("app"), q("pg_temp"), q("pg_toast"), q("other")});
    // Without this the server has no synonyms and the SYNONYM node would not exist.
    host->g_bPostgresPlus = true;
    host->tree->SetTreeSort(1);
    host->tree->Disp = tdConfigured;
    host->tree->ShowTree();
    const QTreeWidgetItem *top = root(*host);
    EXPECT_EQ(texts(top).first(), q("TABLE"));
    EXPECT_EQ(texts(child(top, q("TABLE"))), (QStringList{q("app"), q("pg_temp"), q("pg_toast"), q("public")}));
    EXPECT_EQ(texts(child(top, q("INDEX"))), (QStringList{q("app"), q("pg_toast"), q("public")}));
    // The limits of the special schemas hold in this order too: pg_temp drops out after TABLE,
    // pg_toast after INDEX, and neither has views.
    EXPECT_EQ(texts(child(top, q("VIEW"))), (QStringList{q("app"), q("public")}));
    // Public synonyms have a node of their own when the configured set names them.
    EXPECT_EQ(texts(child(top, q("SYNONYM"))), (QStringList{q("app"), q("public"), q("PUBLIC")}));
    // QIcon has no equality operator; copies of one icon share a cache key, so equal keys show
    // that the login schema carries its own image.
    EXPECT_EQ(child(child(top, q("TABLE")), q("public"))->icon(0).cacheKey(), ObjectImage(otLoginSchema).cacheKey());
    EXPECT_EQ(host->tree->lstTree->currentItem(), top);
}

TEST_F(ObjectTreeTest, FilterModes)
{
    SaveTreeSchemas(q("shop"), {q("App")});
    const struct {
        const char *name;
        int disp;
        QStringList stored;
        QStringList shown;
        bool loginSelected;
    } cases[] = {
        {"all schemas", tdAll, {q("App")}, {q("app"), q("b"), q("public")}, true},
        {"login schema", tdLogin, {q("App")}, {q("public")}, true},
        {"configured", tdConfigured, {q("App")}, {q("app")}, false},
        {"configured, nothing stored", tdConfigured, {}, {q("app"), q("b"), q("public")}, true},
    };
    // The stored "App" has to match the schema "app" without regard to case. In the configured row
    // the login schema "public" is filtered out, so no node becomes current; when nothing is
    // stored the filter lets all through and the login schema is selected again.
    for (const auto &c : cases) {
        SaveTreeSchemas(q("shop"), c.stored);
        auto host = makeHost({q("public"), q("app"), q("b")});
        host->tree->Disp = c.disp;
        host->tree->ShowTree();
        EXPECT_EQ(texts(root(*host)), c.shown) << c.name;
        EXPECT_EQ(host->tree->lstTree->currentItem() != nullptr, c.loginSelected) << c.name;
    }
}

TEST_F(ObjectTreeTest, FailingSchemaListLeavesTheTree)
{
    auto host = makeHost({q("public"), q("app")});
    host->tree->ShowTree();
    // The second ShowTree fails while reading the schemas. The nodes of the first must survive, so
    // the list has to be read before the old nodes are dropped.
    host->failSchemas = true;
    EXPECT_THROW(host->tree->ShowTree(), EDBError);
    EXPECT_EQ(texts(root(*host)), (QStringList{q("app"), q("public")}));
    // The change event still works afterwards.
    int changes = 0;
    host->tree->OnChange = [&changes] { ++changes; };
    // The top node is not the one ShowTree selected, so this is a real change of the current item.
    // If the failed rebuild left change events suppressed, the counter would stay at 0.
    host->tree->lstTree->setCurrentItem(root(*host));
    waitForChanges(*host, changes, 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(ObjectTreeTest, ChangeEventIsDelayedAndNotRunByRebuilds)
{
    auto host = makeHost({q("public"), q("app")});
    int changes = 0;
    host->tree->OnChange = [&changes] { ++changes; };
    host->tree->ShowTree();
    // Gives a run wrongly queued by the rebuild time to arrive; without the wait the check would
    // pass too early.
    QTest::qWait(120);
    EXPECT_EQ(changes, 0);
    QTreeWidgetItem *top = root(*host);
    // Two moves without the event loop in between: to "app", then back to "public", which the
    // rebuild had selected. They merge into one run, and nothing runs before the delay is over.
    host->tree->lstTree->setCurrentItem(top->child(0));
    host->tree->lstTree->setCurrentItem(top->child(1));
    EXPECT_EQ(changes, 0);
    waitForChanges(*host, changes, 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(ObjectTreeTest, ClickOnTheNodeARebuildSelectedRunsTheChangeOnce)
{
    auto host = makeHost({q("public"), q("app")});
    int changes = 0;
    host->tree->OnChange = [&changes] { ++changes; };
    host->tree->ShowTree();
    QTreeWidgetItem *login = host->tree->lstTree->currentItem();
    ASSERT_NE(login, nullptr);
    // The node is already current, so clicking it changes no current item and the tree has to
    // react to the click itself. The signal is emitted directly to reproduce just that case.
    emit host->tree->lstTree->itemClicked(login, 0);
    waitForChanges(*host, changes, 1);
    EXPECT_EQ(changes, 1);
    // The change for this node has now run, so a further click on it must not run it again.
    emit host->tree->lstTree->itemClicked(login, 0);
    QTest::qWait(120);
    EXPECT_EQ(changes, 1);
}

TEST_F(ObjectTreeTest, ToolBarWritesTheOptions)
{
    // The buttons write to the global options, so both are given known values here and restored
    // when the test ends.
    ScopedValue<int> sort(Option.TreeSort, 0);
    ScopedValue<bool> level0(Option.ShowLevel0, true);
    auto host = makeHost({q("public")});
    host->tree->Prepare();
    EXPECT_TRUE(host->tree->btnTree1->isChecked());
    EXPECT_TRUE(host->tree->btnLevel0->isChecked());

    host->tree->btnTree2->click();
    EXPECT_EQ(Option.TreeSort, 1);
    // The second level of the tree is the kind in this order and the schema in the other, so the
    // tool tip has to follow the order.
    EXPECT_EQ(host->tree->btnLevel1->toolTip(), q("オブジェクトタイプ選択時にオブジェクト一覧を表示する"));
    EXPECT_EQ(root(*host)->child(0)->text(0), q("TABLE"));
    host->tree->btnTree1->click();
    EXPECT_EQ(Option.TreeSort, 0);
    EXPECT_EQ(host->tree->btnLevel1->toolTip(), q("スキーマ選択時にオブジェクト一覧を表示する"));
    EXPECT_EQ(root(*host)->child(0)->text(0), q("public"));

    host->tree->btnLevel0->click();
    EXPECT_FALSE(Option.ShowLevel0);
}

TEST_F(ObjectTreeTest, PrepareReadsTheStoredChoice)
{
    SaveTreeDisp(q("shop"), tdLogin);
    auto host = makeHost({q("public")});
    host->tree->Prepare();
    EXPECT_EQ(host->tree->Disp, tdLogin);
    // The combo box's index is the filter mode itself, so its entries must stay in the order of
    // the td constants.
    EXPECT_EQ(host->tree->cmbTree->currentIndex(), tdLogin);
    host->tree->Disp = tdAll;
    host->tree->SaveDisp();
    EXPECT_EQ(LoadTreeDisp(q("shop")), tdAll);
}

TEST_F(ObjectTreeTest, CancelledFilterDialogKeepsTheChoice)
{
    auto host = makeHost({q("public"), q("app")});
    host->tree->cmbTreeChange(tdLogin);
    EXPECT_EQ(host->tree->Disp, tdLogin);
    EXPECT_EQ(texts(root(*host)), QStringList{q("public")});

    // Queued first, because cmbTreeChange below blocks until the dialog is closed.
    answerDialog([](TfrmProject *dialog) { dialog->btnCancel->click(); });
    host->tree->cmbTree->setCurrentIndex(tdConfigured);
    host->tree->cmbTreeChange(tdConfigured);
    EXPECT_EQ(host->tree->Disp, tdLogin);
    // Choosing the entry had already moved the combo box, so a cancel has to set it back, or it
    // would show a mode the tree does not use.
    EXPECT_EQ(host->tree->cmbTree->currentIndex(), tdLogin);
    EXPECT_EQ(texts(root(*host)), QStringList{q("public")});
    // Neither the switch to the login schema nor the cancelled dialog has written anything to the
    // settings.
    EXPECT_FALSE(Registry.KeyExists(key(q("OBJECTTREE\\shop"))));
}

TEST_F(ObjectTreeTest, FilterDialogRefusesAnEmptySetAndStoresTheTicked)
{
    // Stored in another case than the schema's name, to show that the dialog still ticks "public".
    SaveTreeSchemas(q("shop"), {q("PUBLIC")});
    auto host = makeHost({q("public"), q("app"), q("b")});
    host->tree->ShowTree();
    QStringList shownTicked;
    bool stillOpen = false;
    answerDialog([&](TfrmProject *dialog) {
        EXPECT_EQ(dialog->windowTitle(), q("表示スキーマ設定"));
        for (int i = 0; i < dialog->chkUserList->count(); ++i)
            if (dialog->chkUserList->item(i)->checkState() == Qt::Checked)
                shownTicked << dialog->chkUserList->item(i)->text();
        for (int i = 0; i < dialog->chkUserList->count(); ++i)
            dialog->chkUserList->item(i)->setCheckState(Qt::Unchecked);
        // OK with nothing ticked only warns and leaves the dialog open, which is why the same
        // dialog can be filled in and confirmed afterwards.
        dialog->btnOk->click();
        stillOpen = dialog->isVisible();
        dialog->chkUserList->item(1)->setCheckState(Qt::Checked);   // "app" (the list's order)
        dialog->chkUserList->item(2)->setCheckState(Qt::Checked);   // "b"
        dialog->btnOk->click();
    });
    host->tree->cmbTree->setCurrentIndex(tdConfigured);
    host->tree->cmbTreeChange(tdConfigured);

    EXPECT_EQ(shownTicked, QStringList{q("public")});
    // Exactly one message: the refused OK warned and the second one did not.
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, q("所属するスキーマを最低一つは選択して下さい。"));
    EXPECT_EQ(sink.last().Flags, MB_ICONWARNING);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(host->tree->Disp, tdConfigured);
    // The ticked schemas replace the stored set instead of adding to it: "PUBLIC" is gone.
    EXPECT_EQ(LoadTreeSchemas(q("shop")), (QStringList{q("app"), q("b")}));
    EXPECT_EQ(texts(root(*host)), (QStringList{q("app"), q("b")}));
}

// ---- in the connection window, on the test server

class ObjectTreeInWindow : public ConnectionTest {};

TEST_F(ObjectTreeInWindow, TemporaryAndToastSchemasTakeTheirKinds)
{
    // Set before the logon, so that the window's tree has schemas on its first level, as the
    // lookups below expect.
    testsupport::ScopedValue<int> order(Option.TreeSort, 0);
    TfrmObject *w = logon(values(q("public")));
    ASSERT_NE(w, nullptr);
    // A temporary table with a long column makes the session's temporary schema and its
    // toast schema.
    w->ExecuteSQL(q("CREATE TEMP TABLE scratch (note text)"));
    // The session's temporary schemas came into being after the logon, so the tree is built again.
    // PostgreSQL numbers these schemas per session; the tree shows them as plain pg_temp and
    // pg_toast_temp.
    w->ShowTree();
    const QTreeWidgetItem *top = w->lstTree->topLevelItem(0);
    const QStringList schemas = texts(top);
    for (const char *schema : {"pg_catalog", "pg_temp", "pg_toast", "pg_toast_temp", "public"})
        EXPECT_TRUE(schemas.contains(q(schema))) << schema << " in " << schemas.join(q(",")).toStdString();
    EXPECT_EQ(texts(child(top, q("pg_temp"))), QStringList{q("TABLE")});
    EXPECT_EQ(texts(child(top, q("pg_toast"))), (QStringList{q("TABLE"), q("INDEX")}));
    EXPECT_EQ(texts(child(top, q("pg_toast_temp"))), (QStringList{q("TABLE"), q("INDEX")}));
    EXPECT_EQ(w->lstTree->currentItem(), child(top, q("public")));

    // The temporary schema lists the session's own temporary table; the status bar
    // counts what the list holds.
    w->lstTree->setCurrentItem(child(top, q("pg_temp"))->child(0));
    // The object list is filled by the tree's delayed change event, so it has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->lstObject->topLevelItemCount() == 1; }, 2000));
    EXPECT_EQ(w->lstObject->topLevelItem(0)->text(0), q("scratch"));
    EXPECT_EQ(frame->stsMain->PanelText(2), q("1個のオブジェクトがあります。"));
}

} // namespace
