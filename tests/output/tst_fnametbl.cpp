// The script-name table window on the test server: the table found, created, refused for
// its layout and filled with one row per object; the entry it stores per database.
#include "output/fnametbl.h"

#include "controls/rdata.h"
#include "controls/ktstdctl.h"
#include "core/ktoptions.h"
#include "platform/db/dbquery.h"
#include "relations/ddlexecfixture.h"
#include "support/scopedvalue.h"

#include <QAction>

#include <gtest/gtest.h>

namespace {

// Works on the generated text alone, without a server: the version and the package switch are
// passed in as arguments, so both ends of the range can be checked on one machine.
TEST(NameTableSQL, RestrictionQuotesTheSchemaAndEveryMemberFollowsTheServer)
{
    const QString sql = NameTableInitialDataSQL(QStringLiteral("S"), QStringLiteral("scripts"),
                                                QStringLiteral("o'x\\"), 150000, false);
    EXPECT_TRUE(sql.startsWith(QStringLiteral("INSERT INTO \"S\".")));
    EXPECT_TRUE(sql.contains(QStringLiteral("scripts\" SELECT TblNsp.nspname, TblInf.relname, 'TABLE', TblInf.relname || '.SQL'")))
        << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("TblNsp.nspname = E'o''x\\\\'")));
    // This kind matches the schema under either of two aliases. The parentheses matter: without
    // them the OR would loosen any condition joined to it by AND.
    EXPECT_TRUE(sql.contains(QStringLiteral("(TblShe.schemaname = E'o''x\\\\' OR VieShe.schemaname = E'o''x\\\\')")));
    EXPECT_EQ(sql.count(QStringLiteral(" UNION ALL ")), 10);   // eleven kinds on PostgreSQL 15
    EXPECT_FALSE(sql.contains(QStringLiteral("'PACKAGE'")));
    EXPECT_TRUE(sql.contains(QStringLiteral("'MATERIALIZED VIEW'")));

    // Materialized views came with PostgreSQL 9.3, so 90200 must leave them out, or the whole
    // INSERT would fail on such a server.
    const QString old = NameTableInitialDataSQL(QStringLiteral("s"), QStringLiteral("n"), QString(), 90200, true);
    EXPECT_FALSE(old.contains(QStringLiteral("'MATERIALIZED VIEW'")));
    EXPECT_FALSE(old.contains(QStringLiteral("'AGGREGATE'")));
    EXPECT_TRUE(old.contains(QStringLiteral("'PACKAGE BODY'")));
    // An empty restriction means every schema. A comparison with '' would match no schema and fill
    // nothing.
    EXPECT_FALSE(old.contains(QStringLiteral("nspname = ''")));
}

// The schemas are made once and shared by the tests of the suite, so what one test leaves in them
// is there for the next. The script options are saved and put back around each test.
class NameTable : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        // The second schema tells a fill limited to nt from a full one. nt.wrong lacks the
        // expected columns, while the view nt.vnames has all four and a single row, so it passes
        // as a name table.
        db->exec(QStringLiteral("CREATE SCHEMA nt; CREATE SCHEMA other;"
                                "CREATE TABLE nt.t1 (a int); CREATE VIEW nt.v1 AS SELECT 1 AS x;"
                                "CREATE TABLE other.o1 (a int); CREATE TABLE nt.wrong (a int);"
                                "CREATE VIEW nt.vnames AS SELECT 'nt'::varchar AS owner, 'x'::varchar AS object_name,"
                                " 'TABLE'::varchar AS object_type, 'x.sql'::varchar AS script_name"));
    }
    static void TearDownTestSuite()
    {
        // CASCADE also takes nt.scripts, which a test creates through the window.
        db->exec(QStringLiteral("DROP SCHEMA nt CASCADE; DROP SCHEMA other CASCADE"));
        DDLExecTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        saved = ScriptOption;
    }
    void TearDown() override
    {
        // Registering writes into this global: an entry such as nt.later would otherwise still be
        // set in the next test.
        ScriptOption = saved;
        DDLExecTest::TearDown();
    }
    void entry(const QString &table) { SetNameTableOf(ScriptOption, db->name(), table); }
    TScriptOption saved;
};

TEST_F(NameTable, OpensOnTheEntryOfTheDatabase)
{
    // An entry is split at its dot: "nt.missing" gives schema nt and name missing, while "names"
    // leaves the schema box empty. Rows of -1 means that the row count is not checked.
    const struct {
        const char *Entry, *Schema, *Name;
        L_ENM_RELOAD_RESULT Result;
        int Rows;
    } cases[] = {
        {"names", "", "names", DEFAULT, -1},
        {"nt.missing", "nt", "missing", NONE, -1},
        {"nt.vnames", "nt", "vnames", SELECT, 1},
    };
    for (const auto &c : cases) {
        entry(QString::fromLatin1(c.Entry));
        TfrmNameTable w(conn);
        w.cmbDBNameSelect();
        EXPECT_EQ(w.cmbSchema->currentText(), QString::fromLatin1(c.Schema));
        EXPECT_EQ(w.cmbName->currentText(), QString::fromLatin1(c.Name));
        EXPECT_EQ(w.L_enmRelRes, c.Result) << c.Entry;
        // Filling is offered only when the table was found with the right layout.
        EXPECT_EQ(w.mnuInstData->isEnabled(), c.Result == SELECT);
        if (c.Result == NONE) {
            EXPECT_EQ(sink.last().Text, QStringLiteral("表またはビューが存在しません。"));
        }
        if (c.Rows >= 0) {
            EXPECT_EQ(w.fraData->qryData->RecordCount(), c.Rows);
        }
    }
}

TEST_F(NameTable, RegisteringCreatesFillsOrRefuses)
{
    entry(QString());
    TfrmNameTable w(conn);
    w.cmbDBNameSelect();
    // Both boxes are empty here, and the name is asked for before the schema.
    w.btnCommitClick();
    EXPECT_EQ(sink.last().Text, QStringLiteral("名前を入力して下さい。"));
    w.cmbName->setEditText(QStringLiteral("scripts"));
    w.btnCommitClick();
    EXPECT_EQ(sink.last().Text, QStringLiteral("スキーマ名を入力して下さい。"));

    // A table whose columns differ is refused and the entry stays as it was.
    w.cmbSchema->setEditText(QStringLiteral("nt"));
    w.cmbName->setEditText(QStringLiteral("wrong"));
    w.btnCommitClick();
    EXPECT_EQ(w.L_enmRelRes, LAYOUT);
    EXPECT_EQ(sink.last().Text, QStringLiteral("テーブルレイアウトが一致しません。"));
    EXPECT_EQ(NameTableOf(ScriptOption, db->name()), QString());

    // A new table, filled with the objects of its own schema only.
    w.cmbName->setEditText(QStringLiteral("scripts"));
    // The answers are used in the order of the questions: first Yes to creating the table, then
    // Yes to filling it with the box for every schema left unticked.
    sink.answerWith(IDYES);
    sink.answerWith(IDYES, QString(), {false});
    w.btnCommitClick();
    EXPECT_EQ(w.L_enmRelRes, SELECT);
    EXPECT_EQ(NameTableOf(ScriptOption, db->name()), QStringLiteral("nt.scripts"));
    // o1 is in the filter on purpose: it lives in the schema other, so it would show up here if
    // the fill were not restricted.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(object_type || ':' || script_name, ',' ORDER BY 1) "
                                        "FROM nt.scripts WHERE object_name IN ('t1', 'v1', 'o1')")),
              QStringLiteral("TABLE:t1.SQL,VIEW:v1.SQL"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM nt.scripts WHERE owner <> 'nt'")), QStringLiteral("0"));

    // Every schema's objects when the box is ticked; the rows already there stay.
    sink.answerWith(IDYES, QString(), {true});
    w.mnuInstDataClick();
    // The fill only adds rows: t1 has one from the first run and one from this run, whereas o1 has
    // just the one from this run.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM nt.scripts WHERE object_name = 't1'")),
              QStringLiteral("2"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM nt.scripts WHERE object_name = 'o1'")),
              QStringLiteral("1"));
}

TEST_F(NameTable, AnsweringNoStillStoresTheEntry)
{
    entry(QString());
    TfrmNameTable w(conn);
    w.cmbDBNameSelect();
    w.cmbSchema->setEditText(QStringLiteral("nt"));
    w.cmbName->setEditText(QStringLiteral("later"));
    sink.answerWith(IDNO);
    w.btnCommitClick();
    EXPECT_EQ(sink.last().Text, QStringLiteral("テーブルが見つかりません。新規作成しますか？"));
    // No declines only the creation; the name is stored all the same, and the query below finds no
    // such table.
    EXPECT_EQ(NameTableOf(ScriptOption, db->name()), QStringLiteral("nt.later"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'later'")), QStringLiteral("0"));
}

TEST_F(NameTable, AWrongLayoutLeavesTheUsersOpenTransactionUsable)
{
    // With this off, the commit is left to the user, so the INSERT below stays pending while the
    // window checks the table.
    testsupport::ScopedValue<bool> inTransaction(Option.UpdateToCommit, false);
    TfrmObject *tx = logon();
    ASSERT_NE(tx, nullptr);
    tx->dbsMain.ExecSQL(QStringLiteral("INSERT INTO nt.t1 VALUES (4242)"));   // the user's pending work
    entry(QString());
    TfrmNameTable w(tx);
    w.cmbDBNameSelect();
    w.cmbSchema->setEditText(QStringLiteral("nt"));
    w.cmbName->setEditText(QStringLiteral("wrong"));
    w.btnCommitClick();
    EXPECT_EQ(w.L_enmRelRes, LAYOUT);
    EXPECT_EQ(sink.last().Text, QStringLiteral("テーブルレイアウトが一致しません。"));
    // An SQL error inside a transaction makes PostgreSQL refuse further statements until a
    // rollback. InTransaction shows that the layout check left no such state behind.
    EXPECT_EQ(tx->dbsMain.TransactionStatus(), TDBTxStatus::InTransaction);
    tx->dbsMain.Commit();
    // Read through the other session, which sees the row only if the commit really stored it.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM nt.t1 WHERE a = 4242")), QStringLiteral("1"));
    // nt.t1 belongs to the whole suite, so the committed row is removed.
    db->exec(QStringLiteral("DELETE FROM nt.t1"));
}

} // namespace
