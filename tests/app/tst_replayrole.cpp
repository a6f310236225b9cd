// The role the user set in the SQL window outlives an editor that makes an object again
// and grants what another role had granted as that role: in both auto-commit modes, the
// statements after the editor's run as the user's role, and the grant is that role's again.
#include "programfixture.h"

#include "connection/foption.h"
#include "controls/ktgrid.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "support/scopedvalue.h"
#include "editor/ktmemo.h"
#include "relations/fddlexec.h"
#include "relations/fddlprev.h"
#include "relations/ftable.h"
#include "relations/tablesql.h"
#include "schemaobj/fseq.h"
#include "sqlwork/fsql.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

using namespace testsupport;

// Roles belong to the whole server, which other test programs share: ours carry a tag.
const QString Owner = QStringLiteral("rr_own_h95d");
const QString Grantor = QStringLiteral("rr_gr_h95d");
const QString Grantee = QStringLiteral("rr_x_h95d");

class ReplayRole : public ProgramTest, public ::testing::WithParamInterface<bool> {
protected:
    static void SetUpTestSuite()
    {
        {
            testdb::FreshDatabase admin(QStringLiteral("replayrole_roles"));
            for (const QString &role : {Owner, Grantor, Grantee})
                admin.exec(
                    QStringLiteral("DO $$ BEGIN CREATE ROLE %1; EXCEPTION WHEN duplicate_object THEN NULL; END $$").arg(role));
            admin.exec(QStringLiteral("GRANT %1, %2 TO CURRENT_USER").arg(Owner, Grantor));
        }
        StartDatabase(QStringLiteral("replayrole"),
                      QStringLiteral("CREATE SCHEMA rr; GRANT USAGE ON SCHEMA rr TO PUBLIC; GRANT CREATE ON SCHEMA rr TO %1;")
                          .arg(Owner));
    }
    static void TearDownTestSuite()
    {
        ProgramTest::TearDownTestSuite();
        testdb::FreshDatabase admin(QStringLiteral("replayrole_roles"));
        admin.exec(QStringLiteral("DROP ROLE IF EXISTS %1, %2, %3").arg(Grantee, Grantor, Owner));
    }
    void SetUp() override
    {
        ProgramTest::SetUp();
        // Objects of the user's role, and a grant their grantee made with the option it had.
        ASSERT_TRUE(db->exec(QStringLiteral("DROP SEQUENCE IF EXISTS rr.sq; CREATE SEQUENCE rr.sq; "
                                            "ALTER SEQUENCE rr.sq OWNER TO %1; "
                                            "GRANT USAGE ON SEQUENCE rr.sq TO %2 WITH GRANT OPTION; "
                                            "SET ROLE %2; GRANT USAGE ON SEQUENCE rr.sq TO %3; RESET ROLE; "
                                            "DROP TABLE IF EXISTS rr.t; CREATE TABLE rr.t (id int, a int, b int); "
                                            "INSERT INTO rr.t VALUES (1, 2, 3); ALTER TABLE rr.t OWNER TO %1; "
                                            "GRANT SELECT ON rr.t TO %2 WITH GRANT OPTION; "
                                            "SET ROLE %2; GRANT SELECT ON rr.t TO %3; RESET ROLE;")
                                 .arg(Owner, Grantor, Grantee)));
        ASSERT_TRUE(setAutoCommit(GetParam()));
    }
    void TearDown() override
    {
        Option.UpdateToCommit = true;
        ProgramTest::TearDown();
    }

    // Text typed over the whole text of the SQL window, run from the menu bar; the first
    // value of its result, if it has one.
    QString runInSql(const QString &Text)
    {
        if (!sql) {
            if (!chooseMenuItem(*frame, QStringLiteral("actViewSQL")))
                return QStringLiteral("no SQL window");
            sql = waitForActiveChild<TfrmSQL>(*frame);
        }
        if (!sql || !activateWindow(frame.get()) || !activateChild(*frame, sql))
            return QStringLiteral("no SQL window");
        sql->txtSQL->setFocus();
        if (!QTest::qWaitFor([this] { return QApplication::focusWidget() == sql->txtSQL; }, kActiveWaitMs)
            || !chooseMenuItem(*frame, QStringLiteral("actEditSelectAll")))
            return QStringLiteral("no text to type over");
        typeInFront(Text);
        if (!chooseMenuItem(*frame, QStringLiteral("actExec"))
            || !QTest::qWaitFor([this] { return !sql->Running(); }, kActiveWaitMs))
            return QStringLiteral("the statement never ended");
        TDBQuery *result = sql->fraData->qryData;
        return result->Active() && result->RecordCount() > 0 ? result->Fields(0)->AsStringAt(1) : QString();
    }
    // The grantors of what the grantee holds on relation Name, as the catalog says.
    static QString granted(const QString &Name)
    {
        return db->scalar(QStringLiteral("SELECT string_agg(grantor::regrole::text, ',') FROM "
                                         "aclexplode((SELECT relacl FROM pg_class WHERE oid = '%1'::regclass)) "
                                         "WHERE grantee = '%2'::regrole")
                              .arg(Name, Grantee));
    }
    // The editor of object Name of the kind node Kind of schema rr, opened by the menu item
    // Item, maximized.
    template<class T>
    T *openEditor(const QString &Kind, const QString &Name, const char *Item)
    {
        if (!activateChild(*frame, conn) || !showObjects({QStringLiteral("rr"), Kind}) || !selectObject(Name)
            || !chooseMenuItem(*frame, QString::fromLatin1(Item)))
            return nullptr;
        T *editor = waitForActiveChild<T>(*frame);
        if (editor) {
            editor->SubWindow()->showMaximized();
            QCoreApplication::processEvents();
        }
        return editor;
    }
    // 作成 from the menu with the preview's OK, until the run has ended; the preview's text.
    QString compileFromMenu()
    {
        QString shown;
        whenModalShows<TfrmDDLPreview>([&shown](TfrmDDLPreview *preview) {
            shown = preview->txtLog->GetText();
            click(preview->btnOK);
        });
        const ScopedValue<bool> preview(Option.ShowDDL, true);
        EXPECT_TRUE(chooseMenuItem(*frame, QStringLiteral("actCompile")));
        EXPECT_TRUE(QTest::qWaitFor([] { return TfrmDDLExec::Current() == nullptr; }, kActiveWaitMs));
        return shown;
    }

    TfrmSQL *sql = nullptr;
};

// set role in the SQL window; then an editor that makes its object again, its 作成 chosen
// from the menu and its preview's OK: the user's role is the session's after it, before and
// after the commit, and the grantee's privilege is the grantor's again. The roads: the
// sequence's ソース page with one number typed over, and the table editor's column moved up,
// which makes the table again.
TEST_P(ReplayRole, AnObjectMadeAgainLeavesTheUsersRole)
{
    const struct {
        const char *What;
        QString Relation;
        std::function<QWidget *()> Edit;   // the editor, edited
    } roads[] = {
        {"the sequence's ソース page", QStringLiteral("rr.sq"),
         [this]() -> QWidget * {
             auto *editor = openEditor<TfrmSeq>(QStringLiteral("SEQUENCE"), QStringLiteral("sq"), "actOpenSource");
             if (!editor)
                 return nullptr;
             click(editor->txtSource);
             const QString text = editor->txtSource->GetText();
             const qsizetype at = text.indexOf(QStringLiteral("CACHE 1"));
             EXPECT_GE(at, 0) << text.toStdString();
             editor->txtSource->SetSel(int(at + 6), int(at + 7));
             typeInFront(QStringLiteral("4"));
             return editor;
         }},
        {"the table editor's column moved up", QStringLiteral("rr.t"),
         [this]() -> QWidget * {
             auto *editor = openEditor<TfrmTable>(QStringLiteral("TABLE"), QStringLiteral("t"), "actOpenDefine");
             if (!editor)
                 return nullptr;
             showPageOf(editor->grdColumn);
             const QModelIndex cell = editor->grdColumn->model()->index(3 - editor->grdColumn->FixedRows(), cgName);
             click(editor->grdColumn->viewport(), editor->grdColumn->visualRect(cell).center());
             QWidget *up = editor->tolColumn->widgetForAction(editor->actColUp);
             EXPECT_TRUE(QTest::qWaitFor([up] { return up->isEnabled(); }, kActiveWaitMs));
             click(up);
             EXPECT_TRUE(editor->IsRecreate());
             return editor;
         }},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.What);
        ASSERT_EQ(runInSql(QStringLiteral("set role ") + Owner), QString());
        ASSERT_EQ(runInSql(QStringLiteral("select current_user")), Owner);
        auto *editor = qobject_cast<TktMDIChild *>(road.Edit());
        ASSERT_NE(editor, nullptr);
        const QString shown = compileFromMenu();
        EXPECT_TRUE(shown.contains(QStringLiteral("SET LOCAL ROLE ") + QuoteCatalogName(Grantor))) << shown.toStdString();
        EXPECT_EQ(TfrmDDLExec::ErrorCount(), 0) << shown.toStdString();
        editor->CloseWithoutQuery();

        EXPECT_EQ(runInSql(QStringLiteral("select current_user")), Owner) << shown.toStdString();
        if (!GetParam()) {
            ASSERT_TRUE(activateChild(*frame, conn) && chooseMenuItem(*frame, QStringLiteral("actDBCommit")));
        }
        EXPECT_EQ(runInSql(QStringLiteral("select current_user")), Owner);
        EXPECT_EQ(granted(road.Relation), Grantor);
        // The next road starts from the logon role.
        ASSERT_EQ(runInSql(QStringLiteral("reset role")), QString());
        if (!GetParam()) {
            ASSERT_TRUE(activateChild(*frame, conn) && chooseMenuItem(*frame, QStringLiteral("actDBCommit")));
        }
    }
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT seqcache FROM pg_sequence WHERE seqrelid = 'rr.sq'::regclass")),
              QStringLiteral("4"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute "
                                        "WHERE attrelid = 'rr.t'::regclass AND attnum > 0")),
              QStringLiteral("id,b,a"));
}

INSTANTIATE_TEST_SUITE_P(AutoCommit, ReplayRole, ::testing::Bool(),
                         [](const auto &Info) { return std::string(Info.param ? "On" : "Off"); });

} // namespace
