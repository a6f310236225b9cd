// The ANALYZE dialog against the test server: the table and column choice, refusals
// before anything is sent, what the server then holds, the warnings of a user who may
// not analyse a table, and the run over the object list's selection.
#include "connection/connfixture.h"

#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "monitor/fanalyze.h"
#include "monitor/monitor.h"

#include <QCheckBox>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

class AnalyzeDialog : public ConnectionTest {
protected:
    TfrmObject *conn = nullptr;

    void SetUp() override
    {
        // Before the frame, which reads the windows' records.
        RegisterMonitorWindows();
        ConnectionTest::SetUp();
        ASSERT_TRUE(db->exec(u"DROP SCHEMA IF EXISTS s CASCADE; CREATE SCHEMA s;"
                             "CREATE TABLE s.\"Mixed\" (id int, \"Name\" text, note text);"
                             "INSERT INTO s.\"Mixed\" SELECT g, 'n' || g, 'x' FROM generate_series(1, 50) g;"
                             "CREATE TABLE s.plain (id int); INSERT INTO s.plain SELECT generate_series(1, 20);"
                             "CREATE VIEW s.v AS SELECT 1 AS one;"
                             "CREATE MATERIALIZED VIEW s.mv AS SELECT 1 AS one"_s));
        conn = logon();
        ASSERT_NE(conn, nullptr);
    }
    QString stats(const QString &table) const
    {
        return db->scalar(u"SELECT coalesce(string_agg(attname, ',' ORDER BY attname), '-') FROM pg_stats "
                          "WHERE schemaname = 's' AND tablename = '%1'"_s.arg(table));
    }
    QString tuples(const QString &table) const
    {
        return db->scalar(
            u"SELECT reltuples::int FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = 's' AND c.relname = '%1'"_s.arg(table));
    }
    QTreeWidgetItem *listItem(const QString &name) const
    {
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
            if (conn->lstObject->topLevelItem(i)->text(0) == name)
                return conn->lstObject->topLevelItem(i);
        return nullptr;
    }
};

TEST_F(AnalyzeDialog, ChosenColumnsOfAMixedCaseTable)
{
    ASSERT_TRUE(showObjects(conn, {u"s"_s, u"TABLE"_s}));
    conn->lstObject->setCurrentItem(listItem(u"Mixed"_s));
    QPointer<TfrmAnalyze> d = new TfrmAnalyze(conn, u"s"_s, u"Mixed"_s);
    QStringList items;
    for (int i = 0; i < d->cmbTableName->count(); ++i)
        items << d->cmbTableName->itemText(i);
    EXPECT_EQ(items, QStringList({u"Mixed"_s, u"mv"_s, u"plain"_s}));
    EXPECT_EQ(d->cmbTableName->currentText(), u"Mixed"_s);
    EXPECT_TRUE(d->chkColumn->isEnabled());
    EXPECT_FALSE(d->lstColumn->isEnabled());

    d->chkColumn->click();
    ASSERT_EQ(d->lstColumn->topLevelItemCount(), 3);
    EXPECT_TRUE(d->lstColumn->isEnabled());
    EXPECT_EQ(d->lstColumn->topLevelItem(1)->text(0), u"Name"_s);
    d->btnOkClick();
    EXPECT_EQ(sink.last().Text, u"列を指定してください。"_s);
    EXPECT_EQ(stats(u"Mixed"_s), u"-"_s);

    d->lstColumn->topLevelItem(0)->setCheckState(0, Qt::Checked);
    d->lstColumn->topLevelItem(1)->setCheckState(0, Qt::Checked);
    d->btnOkClick();
    EXPECT_EQ(sink.last().Text, u"統計情報の収集が完了しました。"_s);
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONINFORMATION);
    EXPECT_EQ(stats(u"Mixed"_s), u"Name,id"_s);
    ASSERT_TRUE(d);

    // Unchecking empties and disables the column list; the whole table is analysed.
    d->chkColumn->click();
    EXPECT_EQ(d->lstColumn->topLevelItemCount(), 0);
    EXPECT_FALSE(d->lstColumn->isEnabled());
    d->btnOkClick();
    EXPECT_EQ(stats(u"Mixed"_s), u"Name,id,note"_s);
    delete d.data();
}

TEST_F(AnalyzeDialog, RefusesBeforeSendingAnything)
{
    struct Case {
        const char *name;
        QString typed;
        QString message;
    };
    const Case cases[] = {
        {"empty", QString(), u"テーブルを指定してください。"_s},
        {"missing", u"nothere"_s, u"指定したテーブルは存在しません。"_s},
        {"view", u"v"_s, u"指定したテーブルは存在しません。"_s},
    };
    // A view selected in the list: no table is preselected.
    ASSERT_TRUE(showObjects(conn, {u"s"_s, u"VIEW"_s}));
    conn->lstObject->setCurrentItem(listItem(u"v"_s));
    QPointer<TfrmAnalyze> d = new TfrmAnalyze(conn, u"s"_s, u"v"_s);
    EXPECT_EQ(d->cmbTableName->currentIndex(), -1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        d->cmbTableName->setEditText(c.typed);
        d->btnOkClick();
        EXPECT_EQ(sink.last().Text, c.message);
        EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONWARNING);
    }
    EXPECT_EQ(tuples(u"plain"_s), u"-1"_s);
    delete d.data();
}

TEST_F(AnalyzeDialog, ANonOwnerSeesTheServersWarning)
{
    const QString role = u"ana_plain_%1"_s.arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(db->exec(u"DROP ROLE IF EXISTS %1; CREATE ROLE %1 LOGIN PASSWORD 'pw'; GRANT USAGE ON SCHEMA s TO %1;"
                         "GRANT SELECT ON s.plain TO %1"_s.arg(role)));
    TLogonValues v = values();
    v.UserID = role;
    v.Password = u"pw"_s;
    TfrmObject *plain = logon(v);
    ASSERT_NE(plain, nullptr);
    QPointer<TfrmAnalyze> d = new TfrmAnalyze(plain, u"s"_s, u"plain"_s);
    d->cmbTableName->setEditText(u"plain"_s);
    d->btnOkClick();
    EXPECT_TRUE(sink.last().Text.startsWith(u"WARNING:"_s)) << sink.last().Text.toStdString();
    EXPECT_TRUE(sink.last().Text.contains(u"plain"_s));
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONWARNING);
    EXPECT_EQ(tuples(u"plain"_s), u"-1"_s);
    delete d.data();
    plain->SubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    db->exec(u"DROP OWNED BY %1; DROP ROLE %1"_s.arg(role));
}

TEST_F(AnalyzeDialog, SelectionRunAnalysesTablesFromTheConnectionCommand)
{
    ASSERT_TRUE(showObjects(conn, {u"s"_s, u"TABLE"_s}));
    conn->lstObject->clearSelection();
    listItem(u"Mixed"_s)->setSelected(true);
    listItem(u"plain"_s)->setSelected(true);
    // The command opens the dialog modally; the test answers it as soon as it shows.
    testsupport::whenModalShows<QWidget>([](QWidget *modal) {
        auto *d = modal->findChild<TfrmAnalyze *>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->cmbTableName->currentText(), u"(複数選択)"_s);
        EXPECT_FALSE(d->cmbTableName->isEnabled());
        d->btnOk->click();
    });
    conn->Action(u"actAnalyze"_s)->trigger();
    EXPECT_EQ(sink.last().Text, u"統計情報の収集が完了しました。"_s);
    EXPECT_EQ(tuples(u"Mixed"_s), u"50"_s);
    EXPECT_EQ(tuples(u"plain"_s), u"20"_s);
    EXPECT_TRUE(conn->lstObject->selectedItems().isEmpty());
}

TEST_F(AnalyzeDialog, SelectionWithoutTablesSendsNothing)
{
    ASSERT_TRUE(showObjects(conn, {u"s"_s, u"VIEW"_s}));
    conn->lstObject->clearSelection();
    listItem(u"v"_s)->setSelected(true);
    QPointer<TfrmAnalyze> d = new TfrmAnalyze(conn, QString(), QString());
    d->btnOkClick();
    EXPECT_EQ(sink.last().Text, u"テーブルを指定してください。"_s);
    EXPECT_TRUE(conn->lstObject->selectedItems().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(d);
}

} // namespace
