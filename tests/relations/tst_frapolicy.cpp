// The row-policy page on a small editor against the test server: the switch and the list
// as the catalog holds them, the detail panel's roles and expressions, the switch's ALTER
// run on the server, and an old server that is not asked at all.
#include "relations/frapolicy.h"

#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "relations/pagefixture.h"

#include <QHeaderView>

using namespace Qt::StringLiterals;

namespace {

// Each top-level item becomes one line with its cells joined by bars, so an empty cell still keeps
// its place. With eight columns, p_del reads p_del||||*||(a = 3)|, where the star falls in the
// DELETE column.
QStringList rows(const QTreeWidget *list)
{
    QStringList lines;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        lines << cells.join(u'|');
    }
    return lines;
}

// The tables are made once for the whole suite. The tests only read app.nopol and app.pol, and the
// one that alters a table makes its own, so the order of the tests does not matter.
class PolicyPage : public PageTest<TfraPolicy, testsupport::FakeDBForm> {
protected:
    // nopol has row security on and no policies, pol has policies and row security off, so the
    // switch and the list cannot be mistaken for one another. The comma in one role's name catches
    // code that splits the joined role text back into names.
    static void SetUpTestSuite()
    {
        // Roles belong to the cluster: made once, kept for the next run.
        SetUpSuite(u"frapolicy"_s, uR"sql(
            DO $$BEGIN
              IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'frapolicy_login') THEN
                CREATE ROLE frapolicy_login LOGIN;
              END IF;
              IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'frapolicy, group') THEN
                CREATE ROLE "frapolicy, group" NOLOGIN;
              END IF;
            END$$;
            CREATE SCHEMA app;
            CREATE TABLE app.nopol (a int);
            ALTER TABLE app.nopol ENABLE ROW LEVEL SECURITY;
            CREATE TABLE app.pol (a int);
            CREATE POLICY p_all ON app.pol USING (true);
            CREATE POLICY p_sel ON app.pol FOR SELECT TO frapolicy_login, "frapolicy, group" USING (a > 0);
            -- The server keeps PUBLIC alone when other roles are named beside it.
            CREATE POLICY p_ins ON app.pol FOR INSERT TO PUBLIC, frapolicy_login WITH CHECK (a < 10);
            CREATE POLICY p_res ON app.pol AS RESTRICTIVE FOR UPDATE TO CURRENT_USER USING (a = 1) WITH CHECK (a = 2);
            CREATE POLICY p_del ON app.pol FOR DELETE USING (a = 3);
        )sql"_s);
    }
    QString pageCaption() const override { return u"行ポリシー"_s; }
    // Loads on the page the editor already hosts, so a second call has to replace everything the
    // first one showed.
    TfraPolicy *load(const QString &table)
    {
        editor->page->LoadPolicies(u"app"_s, table);
        return editor->page;
    }
};

TEST_F(PolicyPage, TheControls)
{
    TfraPolicy *f = editor->page;
    EXPECT_EQ(f->chkPolicyEnable->text(), u"行ポリシーを有効にする"_s);
    const QStringList captions{u"ポリシー名"_s, u"SELECT"_s, u"INSERT"_s, u"UPDATE"_s, u"DELETE"_s, u"ロール"_s,
                               u"セキュリティバリア制約"_s, u"WITH CHECK制約"_s};
    // Seven widths for eight columns: the last column's width is not checked, which is why that
    // loop runs by this array's size and not by the captions.
    const int widths[] = {150, 60, 60, 60, 60, 150, 200};
    ASSERT_EQ(f->lstPolicy->columnCount(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
        EXPECT_EQ(f->lstPolicy->headerItem()->text(i), captions[i]);
    for (int i = 0; i < int(std::size(widths)); ++i)
        EXPECT_EQ(f->lstPolicy->columnWidth(i), widths[i]) << i;
    EXPECT_TRUE(f->lstRole->isHeaderHidden());
    EXPECT_TRUE(f->txtSecurity->ReadOnly());
    EXPECT_TRUE(f->txtWithCheck->ReadOnly());
    EXPECT_FALSE(f->txtSecurity->Leftbar()->Visible());
    // The role and USING panels take a third of the detail panel each.
    f->pnlDetail->resize(900, 200);
    // The layout may follow the resize only through events, so widths read before this call could
    // still be the old ones.
    QCoreApplication::processEvents();
    // Taken from the panel's real width and not from the requested 900. At 900 a third is 300, and
    // the tolerance accepts 296 to 304.
    const int third = f->pnlDetail->width() / 3;
    EXPECT_NEAR(f->findChild<QWidget *>(u"pnlRole"_s)->width(), third, 4);
    EXPECT_NEAR(f->findChild<QWidget *>(u"pnlSecurity"_s)->width(), third, 4);
    // Both conditions must hold: with the second argument true the page is unavailable even at
    // 90500, and 90400 is too low by itself.
    EXPECT_TRUE(TfraPolicy::Available(90500, false));
    EXPECT_FALSE(TfraPolicy::Available(90500, true));
    EXPECT_FALSE(TfraPolicy::Available(90400, false));
}

TEST_F(PolicyPage, TheSwitchAndTheListAsTheCatalogHoldsThem)
{
    // p_all names no command and so gets all four stars. The role cell of p_ins is empty because
    // PUBLIC swallows the role named beside it, and p_res shows the connected user, since
    // CURRENT_USER is resolved when the policy is created.
    const struct {
        const char *table;
        bool enabled;
        QStringList rows;
    } cases[] = {
        {"nopol", true, {}},
        {"pol",
         false,
         {u"p_all|*|*|*|*||true|"_s, u"p_del||||*||(a = 3)|"_s, u"p_ins||*|||||(a < 10)"_s,
          u"p_res|||*||%1|(a = 1)|(a = 2)"_s.arg(fresh->server().user),
          u"p_sel|*||||frapolicy, group, frapolicy_login|(a > 0)|"_s}},
    };
    for (const auto &c : cases) {
        TfraPolicy *f = load(QString::fromLatin1(c.table));
        EXPECT_EQ(f->chkPolicyEnable->isChecked(), c.enabled) << c.table;
        // The expected lines are in name order, so the list is sorted first and the order in which
        // the server returned the policies does not count.
        f->lstPolicy->sortItems(0, Qt::AscendingOrder);
        EXPECT_EQ(rows(f->lstPolicy), c.rows) << c.table;
        // The same page goes from a table with the switch on to one with it off, and that move of
        // the box by loading must not count as a user's change.
        EXPECT_FALSE(f->IsChanged()) << c.table;
    }
}

TEST_F(PolicyPage, TheDetailPanelOfASelectedPolicy)
{
    TfraPolicy *f = load(u"pol"_s);
    const struct {
        const char *policy;
        // The number is the Qt::UserRole data of column 0: 2 for the login role, 68 for the
        // NOLOGIN one and 3 for the connected user. The role with the comma must stay one entry.
        QStringList roles; // name:image
        const char *qual, *withCheck;
    } cases[] = {
        {"p_all", {}, "true", ""},
        {"p_sel", {u"frapolicy, group:68"_s, u"frapolicy_login:2"_s}, "(a > 0)", ""},
        {"p_ins", {}, "", "(a < 10)"},
        {"p_res", {fresh->server().user + u":3"_s}, "(a = 1)", "(a = 2)"},
    };
    for (const auto &c : cases) {
        const QList<QTreeWidgetItem *> found = f->lstPolicy->findItems(QString::fromLatin1(c.policy), Qt::MatchExactly);
        // Stops the test when the policy is missing, because first() on an empty list is not
        // allowed.
        ASSERT_EQ(found.size(), 1) << c.policy;
        // No events are processed between this line and the reads below, so the page has to fill
        // the panel directly from the selection signal.
        f->lstPolicy->setCurrentItem(found.first());
        QStringList roles;
        for (int i = 0; i < f->lstRole->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *role = f->lstRole->topLevelItem(i);
            roles << role->text(1) + u':' + QString::number(role->data(0, Qt::UserRole).toInt());
        }
        EXPECT_EQ(roles, c.roles) << c.policy;
        EXPECT_EQ(f->txtSecurity->GetText(), QString::fromLatin1(c.qual)) << c.policy;
        EXPECT_EQ(f->txtWithCheck->GetText(), QString::fromLatin1(c.withCheck)) << c.policy;
    }
    // Deselecting empties the panel.
    f->lstPolicy->clearSelection();
    // The last case was p_res, which left one role and (a = 1) in the panel, so leftovers would
    // show here.
    EXPECT_EQ(f->lstRole->topLevelItemCount(), 0);
    EXPECT_TRUE(f->txtSecurity->GetText().isEmpty());
}

TEST_F(PolicyPage, TheSwitchReachesTheServer)
{
    const struct {
        const char *name;
        bool before;
        int clicks;
        const char *statement; // empty: nothing to send
    } cases[] = {
        {"switched on", false, 1, "ALTER TABLE app.\"Sw\" ENABLE ROW LEVEL SECURITY"},
        {"switched off", true, 1, "ALTER TABLE app.\"Sw\" DISABLE ROW LEVEL SECURITY"},
        {"left off", false, 0, ""},
        {"left on", true, 0, ""},
        {"off and on again is no change", true, 2, ""},
    };
    for (const auto &c : cases) {
        // An odd number of clicks flips the box. One click from false gives true, while two clicks
        // from true give true again and so no statement.
        const bool after = c.clicks % 2 ? !c.before : c.before;
        // The table is made anew for each case to fix the starting state. Its capital letter makes
        // the name need quotes, so an unquoted app.Sw in the page's statement would miss it.
        ASSERT_TRUE(fresh->exec(u"DROP TABLE IF EXISTS app.\"Sw\"; CREATE TABLE app.\"Sw\" (a int); ALTER TABLE app.\"Sw\" "_s
                                + (c.before ? u"ENABLE"_s : u"DISABLE"_s) + u" ROW LEVEL SECURITY"_s));
        TfraPolicy *f = load(u"Sw"_s);
        ASSERT_EQ(f->chkPolicyEnable->isChecked(), c.before) << c.name;
        for (int i = 0; i < c.clicks; ++i)
            f->chkPolicyEnable->click();
        QStringList source;
        f->GetSource(source);
        const QString statement = QString::fromUtf8(c.statement);
        const QStringList expected = statement.isEmpty() ? QStringList() : QStringList{statement, u";"_s};
        EXPECT_EQ(source, expected) << c.name;
        EXPECT_EQ(f->IsChanged(), !statement.isEmpty()) << c.name;
        // GetSource returns the semicolon as a line of its own, so those lines are skipped and
        // just the statement is run.
        for (const QString &line : std::as_const(source))
            if (line != u";")
                fresh->exec(line);
        // The expected value comes from the clicks and not from the statement, so a statement that
        // runs but does the wrong thing still fails here.
        EXPECT_EQ(fresh->scalar(u"SELECT relrowsecurity FROM pg_class WHERE oid = 'app.\"Sw\"'::regclass"_s),
                  after ? u"t"_s : u"f"_s)
            << c.name;
        // After the compile the editor takes the state as loaded.
        f->Save();
        EXPECT_FALSE(f->IsChanged()) << c.name;
    }
    // Clicking the box marks the editor modified.
    editor->SetModified(false);
    editor->page->chkPolicyEnable->click();
    EXPECT_TRUE(editor->Modified());
}

TEST_F(PolicyPage, NamesForTheReplayAndAnOldServer)
{
    TfraPolicy *f = load(u"pol"_s);
    QStringList names = f->PolicyNames();
    // The order of the names is no part of what is tested, so they are sorted before the
    // comparison.
    names.sort();
    EXPECT_EQ(names, (QStringList{u"p_all"_s, u"p_del"_s, u"p_ins"_s, u"p_res"_s, u"p_sel"_s}));

    // Below 9.5 nothing is read: a statement would fail on such a server.
    session.Close();
    // Only the version number the page goes by is lowered. The server still holds the five
    // policies of app.pol, so an empty list below shows that the page did not read them.
    conn->DBVer = 90400;
    PageHost<TfraPolicy> old(conn, u"行ポリシー"_s);
    old.page->LoadPolicies(u"app"_s, u"pol"_s);
    EXPECT_EQ(old.page->lstPolicy->topLevelItemCount(), 0);
    EXPECT_FALSE(old.page->chkPolicyEnable->isChecked());
}

} // namespace
