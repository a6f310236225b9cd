// The grant window on the test server: opened from the connection window's grant action
// over the selected objects, its three-state lines for a grantee, runs that change only
// what the user changed (a grant option touched on a mixed line, a privilege revoked only
// where it is held), the revoke of granted rows, and one catalog read for a thousand tables.
#include "relations/ddlexecfixture.h"
#include "support/trace.h"

#include "controls/ktchklst.h"
#include "controls/ktcomctrls.h"
#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"
#include "security/fgrant.h"
#include "security/security.h"

#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

enum { lnExecute = 1, lnInsert = 2, lnSelect = 4, lnUsage = 8 };

class GrantWindow : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        db->exec(u"DROP ROLE IF EXISTS gw_user"_s);
        db->exec(uR"sql(
            CREATE ROLE gw_user LOGIN;
            CREATE SCHEMA g;
            CREATE TABLE g.t1 (a int);
            CREATE TABLE g.t2 (a int);
            CREATE TABLE g.t3 (a int);
            CREATE SEQUENCE g.q;
            CREATE FUNCTION g.f(integer, text) RETURNS int LANGUAGE sql AS 'SELECT 1';
            GRANT SELECT ON g.t1 TO gw_user;
            GRANT SELECT ON g.t3 TO gw_user WITH GRANT OPTION;
            GRANT INSERT ON g.t3 TO gw_user;
        )sql"_s);
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        Option.UseLowerName = false;
        RegisterSecurityEditors();
    }
    void TearDown() override
    {
        releaseAll<TfrmGrant>();
        DDLExecTest::TearDown();
    }
    TfrmGrant *openOn(const QStringList &names)
    {
        if (!showObjects(conn, {u"g"_s}))
            return nullptr;
        conn->lstObject->clearSelection();
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
            if (names.contains(conn->lstObject->topLevelItem(i)->text(0)))
                conn->lstObject->topLevelItem(i)->setSelected(true);
        conn->Action(u"actGrant"_s)->trigger();
        const QList<TfrmGrant *> windows = windowsOf<TfrmGrant>();
        if (windows.isEmpty())
            return nullptr;
        windows.first()->Activated();
        return windows.first();
    }
    static void choose(TfrmGrant *w, const QString &grantee)
    {
        for (int i = 0; i < w->lstUser->topLevelItemCount(); ++i)
            if (w->lstUser->topLevelItem(i)->text(0) == grantee)
                w->lstUser->setCurrentItem(w->lstUser->topLevelItem(i));
    }
    static QString holds(const QString &privilege)
    {
        return db->scalar(u"SELECT string_agg(c, ',' ORDER BY c) FROM (SELECT t || ':' || "
                          "has_table_privilege('gw_user', 'g.' || t, '"_s
                          + privilege + u"')::text AS c FROM unnest(ARRAY['t1', 't2', 't3']) t) x"_s);
    }
    void run(TfrmGrant *w)
    {
        sink.answerWith(IDYES);
        w->SetModified(true);
        w->Compile(nullptr);
    }
};

// The window's task-bar button names its connection like every other window's.
TEST_F(GrantWindow, ItsTaskButtonHasACaption)
{
    TfrmGrant *w = openOn({u"t1"_s});
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->TaskButton(), nullptr);
    EXPECT_FALSE(w->TaskButton()->text().isEmpty());
    EXPECT_EQ(w->TaskCaption(), w->TaskButton()->text());
}

// The user list shows every user's and role's name whole, the server's long ones too, and
// the longest one when it lies more than a thousand rows below the top.
TEST_F(GrantWindow, TheUserListShowsNamesWhole)
{
    ASSERT_TRUE(db->exec(u"DO $$ BEGIN FOR i IN 1..1200 LOOP EXECUTE format('CREATE ROLE gw_many_%s', i); END LOOP;"
                         " CREATE ROLE zz_gw_the_longest_name_of_them_all_placed_below_the_others; END $$"_s));
    const auto drop = qScopeGuard([] {
        db->exec(u"DO $$ BEGIN FOR i IN 1..1200 LOOP EXECUTE format('DROP ROLE gw_many_%s', i); END LOOP;"
                 " DROP ROLE zz_gw_the_longest_name_of_them_all_placed_below_the_others; END $$"_s);
    });
    TfrmGrant *w = openOn({u"t1"_s});
    ASSERT_NE(w, nullptr);
    ASSERT_GT(w->lstUser->findItems(u"pg_write_server_files"_s, Qt::MatchExactly).size(), 0);
    ASSERT_GT(w->lstUser->findItems(u"zz_gw_the_longest_name_of_them_all_placed_below_the_others"_s, Qt::MatchExactly).size(), 0);
    for (int i = 0; i < w->lstUser->topLevelItemCount(); ++i) {
        const QString name = w->lstUser->topLevelItem(i)->text(0);
        EXPECT_GT(w->lstUser->columnWidth(0), w->lstUser->fontMetrics().horizontalAdvance(name)) << name.toStdString();
    }
}

TEST_F(GrantWindow, AGrantOptionTouchedOnAMixedLineChangesOnlyThatOption)
{
    TfrmGrant *w = openOn({u"t1"_s, u"t2"_s, u"t3"_s});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->FItems.size(), 3);
    choose(w, u"gw_user"_s);
    EXPECT_EQ(w->chkGrant->StateL(lnSelect), Qt::PartiallyChecked);
    EXPECT_EQ(w->chkGrant->StateR(lnSelect), Qt::PartiallyChecked);
    EXPECT_FALSE(w->chkGrant->ItemEnabledL(lnExecute));
    EXPECT_TRUE(w->chkGrant->ItemEnabledL(lnInsert));

    w->chkGrant->SetStateR(lnSelect, Qt::Checked);
    run(w);
    EXPECT_EQ(sink.last().Text, u"権限を付与しました。"_s);
    EXPECT_EQ(holds(u"SELECT"_s), u"t1:true,t2:false,t3:true"_s);
    EXPECT_EQ(holds(u"SELECT WITH GRANT OPTION"_s), u"t1:true,t2:false,t3:true"_s);
    EXPECT_EQ(holds(u"INSERT"_s), u"t1:false,t2:false,t3:true"_s);

    w->chkGrant->SetStateR(lnSelect, Qt::Unchecked);
    run(w);
    EXPECT_EQ(holds(u"SELECT"_s), u"t1:true,t2:false,t3:true"_s);
    EXPECT_EQ(holds(u"SELECT WITH GRANT OPTION"_s), u"t1:false,t2:false,t3:false"_s);

    // Checked for all, then cleared: granted where missing, revoked where held.
    w->chkGrant->SetStateL(lnInsert, Qt::Checked);
    run(w);
    EXPECT_EQ(holds(u"INSERT"_s), u"t1:true,t2:true,t3:true"_s);
    EXPECT_EQ(w->chkGrant->StateL(lnInsert), Qt::Checked);
    w->chkGrant->SetStateL(lnSelect, Qt::Unchecked);
    w->chkGrant->SetStateR(lnSelect, Qt::Unchecked);
    run(w);
    EXPECT_EQ(holds(u"SELECT"_s), u"t1:false,t2:false,t3:false"_s);
}

TEST_F(GrantWindow, RoutinesAndSequencesGetTheirClausesAndPublicNoGrantOption)
{
    TfrmGrant *w = openOn({u"f"_s, u"q"_s});
    ASSERT_NE(w, nullptr);
    // A function without ACL: PUBLIC holds EXECUTE by default; the granted list says so.
    QStringList granted;
    for (int i = 0; i < w->lstGrant->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = w->lstGrant->topLevelItem(i);
        granted << row->text(0) + u" "_s + row->text(1) + u" "_s + row->text(3) + u" "_s + row->text(4);
    }
    EXPECT_TRUE(granted.contains(u"public EXECUTE g.f integer, text"_s)) << granted.join(u"|"_s).toStdString();
    choose(w, u"public"_s);
    EXPECT_FALSE(w->chkGrant->ItemEnabledR(lnExecute));
    EXPECT_EQ(w->chkGrant->StateL(lnExecute), Qt::PartiallyChecked);
    choose(w, u"gw_user"_s);
    w->chkGrant->SetStateL(lnExecute, Qt::Checked);
    w->chkGrant->SetStateL(lnUsage, Qt::Checked);
    run(w);
    EXPECT_EQ(db->scalar(u"SELECT has_function_privilege('gw_user', 'g.f(integer, text)', 'EXECUTE')::text || "
                         "has_sequence_privilege('gw_user', 'g.q', 'USAGE')::text"_s),
              u"truetrue"_s);

    // Revoked from the granted list.
    w->lstGrant->clearSelection();
    for (int i = 0; i < w->lstGrant->topLevelItemCount(); ++i)
        if (w->lstGrant->topLevelItem(i)->text(0) == u"gw_user"_s)
            w->lstGrant->topLevelItem(i)->setSelected(true);
    sink.answerWith(IDYES);
    w->popRevokeClick();
    EXPECT_EQ(sink.last().Text, u"権限を取り消しました。"_s);
    EXPECT_EQ(db->scalar(u"SELECT has_sequence_privilege('gw_user', 'g.q', 'USAGE')::text"_s), u"false"_s);
}

// Driven with the mouse as a user does: one click on an empty box grants, a line that
// loaded mixed cycles through mixed ("leave as it is") and no other line does, and a run
// that would send nothing says so and sends nothing.
TEST_F(GrantWindow, OneClickOnAnEmptyBoxGrants)
{
    enum { lnDelete = 0, lnTruncate = 6 };
    ASSERT_TRUE(db->exec(u"CREATE TABLE g.m1 (a int); CREATE TABLE g.m2 (a int); GRANT TRUNCATE ON g.m1 TO gw_user"_s));
    TfrmGrant *w = openOn({u"m1"_s, u"m2"_s});
    ASSERT_NE(w, nullptr);
    choose(w, u"gw_user"_s);
    ASSERT_TRUE(activate(w));
    const auto click = [w](int line) {
        QListWidgetItem *item = w->chkGrant->item(line);
        w->chkGrant->scrollToItem(item);
        const QRect row = w->chkGrant->visualItemRect(item);
        testsupport::click(w->chkGrant->viewport(), QPoint(row.left() + w->chkGrant->CheckCellWidth() / 2, row.center().y()));
        return w->chkGrant->StateL(line);
    };
    const auto execute = [w] { testsupport::click(w->tolCmd->widgetForAction(w->actExec)); };
    const auto held = [](const char *privilege) {
        return db->scalar(u"SELECT has_table_privilege('gw_user', 'g.m1', '"_s + QLatin1String(privilege)
                          + u"')::text || has_table_privilege('gw_user', 'g.m2', '"_s + QLatin1String(privilege)
                          + u"')::text"_s);
    };

    // Nothing changed: no question, no statement, and no claim of a grant.
    conn->dbsMain.SetTraceEnabled(true);
    conn->dbsMain.ClearTrace();
    execute();
    EXPECT_EQ(sink.last().Text, u"変更箇所が見つかりませんでした。"_s);
    EXPECT_EQ(conn->dbsMain.TraceTexts().filter(QRegularExpression(u"GRANT|REVOKE"_s)), QStringList());

    EXPECT_EQ(w->chkGrant->StateL(lnDelete), Qt::Unchecked);
    EXPECT_EQ(click(lnDelete), Qt::Checked);
    EXPECT_EQ(click(lnDelete), Qt::Unchecked);
    EXPECT_EQ(click(lnDelete), Qt::Checked);
    ASSERT_EQ(w->chkGrant->StateL(lnTruncate), Qt::PartiallyChecked);
    EXPECT_EQ(click(lnTruncate), Qt::Checked);
    EXPECT_EQ(click(lnTruncate), Qt::Unchecked);
    EXPECT_EQ(click(lnTruncate), Qt::PartiallyChecked);

    sink.answerWith(IDYES);
    execute();
    EXPECT_EQ(sink.last().Text, u"権限を付与しました。"_s);
    EXPECT_EQ(held("DELETE"), u"truetrue"_s);
    EXPECT_EQ(held("TRUNCATE"), u"truefalse"_s);
    conn->dbsMain.SetTraceEnabled(false);
}

// An object dropped, dropped and made anew, or moved to another schema with a namesake made
// in its place, by another session while the window is open is not the one it shows: it
// gets no grant, nor does its namesake, and it is named (a moved one with where it is now);
// the others (a twin "p1" beside p1 among them) are granted by the real clicks.
TEST_F(GrantWindow, AnObjectDroppedOrMadeAnewMeanwhileIsNamedAndTheOthersGranted)
{
    enum { lnDelete = 0 };
    const struct {
        const char *What;
        QString Make;
        QStringList Chosen;
        QString Change, Held, HeldNow, Shown;
    } cases[] = {
        {"dropped", u"CREATE TABLE g.n1 (a int); CREATE TABLE g.n2 (a int); CREATE TABLE g.n3 (a int)"_s,
         {u"n1"_s, u"n2"_s, u"n3"_s}, u"DROP TABLE g.n2"_s,
         u"SELECT has_table_privilege('gw_user', 'g.n1', 'DELETE')::text || "
         "has_table_privilege('gw_user', 'g.n3', 'DELETE')::text"_s,
         u"truetrue"_s,
         u"2 個のオブジェクトの権限を変更しました。1 個のオブジェクトは選択した後に削除されたか作り直されていたため、"
         "処理しませんでした。\r\n\r\n選択した後に削除されたか作り直されていたオブジェクト: g.n2"_s},
        {"made anew", u"CREATE TABLE g.p1 (a int); CREATE TABLE g.\"\"\"p1\"\"\" (a int)"_s, {u"p1"_s, u"\"p1\""_s},
         u"DROP TABLE g.p1; CREATE TABLE g.p1 (b int)"_s,
         u"SELECT has_table_privilege('gw_user', 'g.\"\"\"p1\"\"\"', 'DELETE')::text || "
         "has_table_privilege('gw_user', 'g.p1', 'DELETE')::text"_s,
         u"truefalse"_s,
         u"1 個のオブジェクトの権限を変更しました。1 個のオブジェクトは選択した後に削除されたか作り直されていたため、"
         "処理しませんでした。\r\n\r\n選択した後に削除されたか作り直されていたオブジェクト: g.p1"_s},
        {"moved, a namesake in its place",
         u"CREATE TABLE g.mo (a int); CREATE TABLE g.\"\"\"mo\"\"\" (a int); CREATE TABLE g.\"Mixed\" (a int)"_s,
         {u"mo"_s, u"\"mo\""_s, u"Mixed"_s},
         u"CREATE SCHEMA g_o; ALTER TABLE g.\"Mixed\" SET SCHEMA g_o; CREATE TABLE g.\"Mixed\" (b int)"_s,
         u"SELECT has_table_privilege('gw_user', 'g.mo', 'DELETE')::text || "
         "has_table_privilege('gw_user', 'g.\"\"\"mo\"\"\"', 'DELETE')::text || "
         "has_table_privilege('gw_user', 'g.\"Mixed\"', 'DELETE')::text || "
         "has_table_privilege('gw_user', 'g_o.\"Mixed\"', 'DELETE')::text"_s,
         u"truetruefalsefalse"_s,
         u"2 個のオブジェクトの権限を変更しました。1 個のオブジェクトは選択した後に移動されたか名前が変更されていたため、"
         "処理しませんでした。\r\n\r\n選択した後に移動されたか名前が変更されていたオブジェクト: g.\"Mixed\" → "
         "g_o.\"Mixed\""_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(db->exec(c.Make));
        TfrmGrant *w = openOn(c.Chosen);
        ASSERT_NE(w, nullptr);
        choose(w, u"gw_user"_s);
        ASSERT_TRUE(activate(w));
        ASSERT_TRUE(db->exec(c.Change));
        const QRect row = w->chkGrant->visualItemRect(w->chkGrant->item(lnDelete));
        testsupport::click(w->chkGrant->viewport(),
                           QPoint(row.left() + w->chkGrant->CheckCellWidth() / 2, row.center().y()));
        ASSERT_EQ(w->chkGrant->StateL(lnDelete), Qt::Checked);
        sink.answerWith(IDYES);
        testsupport::click(w->tolCmd->widgetForAction(w->actExec));
        EXPECT_EQ(sink.last().Text, c.Shown);
        EXPECT_EQ(db->scalar(c.Held), c.HeldNow);
        releaseAll<TfrmGrant>();
    }
}

TEST_F(GrantWindow, AThousandTablesAreReadWithOneQuery)
{
    ASSERT_TRUE(db->exec(u"CREATE SCHEMA many; DO $$ BEGIN FOR i IN 1..1000 LOOP EXECUTE format('CREATE TABLE "
                         "many.t%s (a int)', i); IF i % 3 = 0 THEN EXECUTE format('GRANT SELECT ON many.t%s TO "
                         "gw_user', i); END IF; END LOOP; END $$"_s));
    auto *w = new TfrmGrant(conn);
    for (int i = 1; i <= 1000; ++i) {
        TGrantSelection o;
        o.Type = otTable;
        o.Schema = u"many"_s;
        o.Name = u"t"_s + QString::number(i);
        w->FItems << o;
    }
    choose(w, u"gw_user"_s);
    // One statement reads the privileges of all the tables (bench_grantwindow measures the
    // window's lines beside psql running that statement, limit 300 ms).
    const QStringList sent = testsupport::StatementsSent(conn->dbsMain, [w] { w->ShowGrantList(); });
    EXPECT_EQ(sent.size(), 1) << sent.join(u'\n').toStdString();
    EXPECT_EQ(w->chkGrant->StateL(lnSelect), Qt::PartiallyChecked);
    w->SetModified(false);
    w->Release();
}

} // namespace
