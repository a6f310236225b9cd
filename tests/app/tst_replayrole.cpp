// The role the user set in the SQL window outlives an editor that makes an object again
// and grants what another role had granted as that role: in both auto-commit modes, the
// statements after the editor's run as the user's role, and the grant is that role's again.
#include "programfixture.h"

#include "connection/foption.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "support/scopedvalue.h"
#include "editor/ktmemo.h"
#include "relations/fddlexec.h"
#include "relations/fddlprev.h"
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
        // The sequence of the user's role, and a grant its grantee made with the option it had.
        ASSERT_TRUE(db->exec(QStringLiteral("DROP SEQUENCE IF EXISTS rr.sq; CREATE SEQUENCE rr.sq; "
                                            "ALTER SEQUENCE rr.sq OWNER TO %1; "
                                            "GRANT USAGE ON SEQUENCE rr.sq TO %2 WITH GRANT OPTION; "
                                            "SET ROLE %2; GRANT USAGE ON SEQUENCE rr.sq TO %3; RESET ROLE;")
                                 .arg(Owner, Grantor, Grantee)));
        ASSERT_TRUE(setAutoCommit(GetParam()));
    }
    void TearDown() override
    {
        Option.UpdateToCommit = true;
        ProgramTest::TearDown();
    }

    // The options dialog opened from the menu, 編集時に自動的に COMMIT する set to On, OK.
    bool setAutoCommit(bool On)
    {
        bool shown = false;
        whenModalShows<TfrmOption>([&shown, On](TfrmOption *dialog) {
            shown = true;
            if (dialog->chkUpdateToCommit->isChecked() != On)
                dialog->chkUpdateToCommit->click();
            dialog->btnOk->click();
        });
        return chooseMenuItem(*frame, QStringLiteral("actToolOption")) && shown;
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
        typeText(Text);
        if (!chooseMenuItem(*frame, QStringLiteral("actExec"))
            || !QTest::qWaitFor([this] { return !sql->Running(); }, kActiveWaitMs))
            return QStringLiteral("the statement never ended");
        TDBQuery *result = sql->fraData->qryData;
        return result->Active() && result->RecordCount() > 0 ? result->Fields(0)->AsStringAt(1) : QString();
    }
    // The grantors of what the grantee holds on the sequence, as the catalog says.
    static QString granted()
    {
        return db->scalar(QStringLiteral("SELECT string_agg(grantor::regrole::text, ',') FROM "
                                         "aclexplode((SELECT relacl FROM pg_class WHERE oid = 'rr.sq'::regclass)) "
                                         "WHERE grantee = '%1'::regrole")
                              .arg(Grantee));
    }

    TfrmSQL *sql = nullptr;
};

// set role in the SQL window; the sequence's ソース page, one number typed over, 作成 from
// the menu with its preview's OK: the user's role is the session's after it, before and
// after the commit, and the grantee's USAGE is the grantor's again.
TEST_P(ReplayRole, ASequenceMadeAgainLeavesTheUsersRole)
{
    ASSERT_EQ(runInSql(QStringLiteral("set role ") + Owner), QString());
    ASSERT_EQ(runInSql(QStringLiteral("select current_user")), Owner);

    ASSERT_TRUE(activateChild(*frame, conn));
    ASSERT_TRUE(showObjects({QStringLiteral("rr"), QStringLiteral("SEQUENCE")}));
    ASSERT_TRUE(selectObject(QStringLiteral("sq")));
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actOpenSource")));
    auto *editor = waitForActiveChild<TfrmSeq>(*frame);
    ASSERT_NE(editor, nullptr);
    editor->SubWindow()->showMaximized();
    QCoreApplication::processEvents();
    click(editor->txtSource);
    const QString text = editor->txtSource->GetText();
    const qsizetype at = text.indexOf(QStringLiteral("CACHE 1"));
    ASSERT_GE(at, 0) << text.toStdString();
    editor->txtSource->SetSel(int(at + 6), int(at + 7));
    typeText(QStringLiteral("4"));

    QString shown;
    whenModalShows<TfrmDDLPreview>([&shown](TfrmDDLPreview *preview) {
        shown = preview->txtLog->GetText();
        click(preview->btnOK);
    });
    const ScopedValue<bool> preview(Option.ShowDDL, true);
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actCompile")));
    ASSERT_TRUE(QTest::qWaitFor([] { return TfrmDDLExec::Current() == nullptr; }, kActiveWaitMs));
    EXPECT_TRUE(shown.contains(QStringLiteral("SET LOCAL ROLE ") + QuoteCatalogName(Grantor))) << shown.toStdString();
    EXPECT_EQ(TfrmDDLExec::ErrorCount(), 0) << shown.toStdString();
    editor->CloseWithoutQuery();

    EXPECT_EQ(runInSql(QStringLiteral("select current_user")), Owner) << shown.toStdString();
    if (!GetParam()) {
        ASSERT_TRUE(activateChild(*frame, conn) && chooseMenuItem(*frame, QStringLiteral("actDBCommit")));
    }
    EXPECT_EQ(runInSql(QStringLiteral("select current_user")), Owner);
    EXPECT_EQ(granted(), Grantor);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT seqcache FROM pg_sequence WHERE seqrelid = 'rr.sq'::regclass")),
              QStringLiteral("4"));
}

INSTANTIATE_TEST_SUITE_P(AutoCommit, ReplayRole, ::testing::Bool(),
                         [](const auto &Info) { return std::string(Info.param ? "On" : "Off"); });

} // namespace
