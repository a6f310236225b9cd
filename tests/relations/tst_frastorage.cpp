// The storage page on the test server: it loads a relation's logging, parents and
// autovacuum settings, writes exactly the statements for what was changed, and the
// server then holds the change and nothing else; its type list by the owner's state, its
// CREATE clauses, and the page as the user sees it.
#include "relations/ddlexecfixture.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "core/ktforms.h"
#include "core/ktoptions.h"
#include "platform/db/dbquery.h"
#include "relations/frastorage.h"

#include <QGroupBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

namespace {

using testsupport::ScopedValue;

// The smallest editor that hosts the page.
class StorageHost : public TktForm {
public:
    // The object type and the new flag are set before the page is made, so whatever it asks of its
    // owner, while being built or in Init, is already in place.
    StorageHost(QObject *owner, TObjType type, bool isNew) : TktForm(owner, false)
    {
        SetObjType(type);
        SetIsNew(isNew);
        fra = new TfraStorage(this, this);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(fra);
    }
    // A child widget of the host and deleted with it. Once a test replaces the host, a pointer to
    // the earlier page must not be used again.
    TfraStorage *fra;
};

// Turns the comma-joined options into a sorted list, since the order in which the server stores
// them does not matter. Empty parts are skipped, so a relation without options gives an empty list
// and not one blank entry.
QStringList sorted(const QString &joined)
{
    QStringList items = joined.split(QLatin1Char(','), Qt::SkipEmptyParts);
    items.sort();
    return items;
}

// The literals are read as UTF-8 because many of the expected texts are Japanese captions.
QStringList L(std::initializer_list<const char *> lines)
{
    QStringList list;
    for (const char *line : lines)
        list << QString::fromUtf8(line);
    return list;
}

QStringList comboItems(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The page's statements run through conn, and the helpers below read the result from the catalog
// through db. The tests thus compare with what the server holds and not with what the page
// believes it wrote.
class StorageFrame : public DDLExecTest {
protected:
    // Held by pointer so that it can start after the base set-up and end before the base
    // tear-down.
    std::unique_ptr<ScopedValue<bool>> plainNames;
    std::unique_ptr<StorageHost> host;

    void SetUp() override
    {
        DDLExecTest::SetUp();
        plainNames = std::make_unique<ScopedValue<bool>>(Option.UseLowerName, false);
        // Dropping both schemas first gives every test the same tables, whatever an earlier one
        // altered. The text column of s1.child matters: a table with nothing but int columns has
        // no TOAST table, and toastOptions would find no row.
        ASSERT_TRUE(db->exec(QStringLiteral(
            "DROP SCHEMA IF EXISTS s1 CASCADE; DROP SCHEMA IF EXISTS s2 CASCADE;"
            "CREATE SCHEMA s1; CREATE SCHEMA s2;"
            "CREATE TABLE s1.par1 (a int); CREATE TABLE s1.par2 (a int); CREATE TABLE s2.par3 (a int);"
            "CREATE UNLOGGED TABLE s1.child (a int, b text) INHERITS (s1.par1) WITH (fillfactor = 70,"
            " autovacuum_enabled = on, autovacuum_vacuum_cost_delay = 2.5, autovacuum_vacuum_scale_factor = 0.25,"
            " toast.autovacuum_vacuum_threshold = 100);"
            // The same name in another schema, with another parent.
            "CREATE TABLE s2.child (a int) INHERITS (s2.par3);"
            "CREATE TABLE s1.thresholds (a int) WITH (autovacuum_vacuum_threshold = 50);"
            "CREATE TABLE s1.pt (a int) PARTITION BY RANGE (a);"
            "CREATE TABLE s1.pt1 PARTITION OF s1.pt FOR VALUES FROM (0) TO (10);")));
    }
    void TearDown() override
    {
        // The host was made with conn as its owner, so it goes first, before the base tears
        // anything down.
        host.reset();
        plainNames.reset();
        DDLExecTest::TearDown();
    }
    // Init names the relation and ShowDefine reads it from the server. The modified flag is
    // cleared last, so a later Modified() reports what the test did and not what loading did. Each
    // call replaces the host, and the page from an earlier call is gone.
    TfraStorage *open(const QString &schema, const QString &name, TObjType type = otTable, bool isNew = false)
    {
        host = std::make_unique<StorageHost>(conn, type, isNew);
        TfraStorage *fra = host->fra;
        fra->Init(schema, name);
        fra->ShowDefine();
        host->SetModified(false);
        return fra;
    }
    // Table options only: those of the TOAST table are stored in a catalog row of their own. A
    // relation without options gives an empty string.
    QString options(const QString &relation) const
    {
        return db->scalar(QStringLiteral("SELECT array_to_string(reloptions, ',') FROM pg_class WHERE oid = '%1'::regclass")
                              .arg(relation));
    }
    // The server keeps these on the TOAST table's row and without the prefix, so
    // toast.autovacuum_vacuum_threshold = 100 comes back as autovacuum_vacuum_threshold=100.
    QString toastOptions(const QString &relation) const
    {
        return db->scalar(QStringLiteral("SELECT array_to_string(t.reloptions, ',') FROM pg_class c"
                                         " JOIN pg_class t ON t.oid = c.reltoastrelid WHERE c.oid = '%1'::regclass")
                              .arg(relation));
    }
    // Parents come in the order of inheritance, inhseqno, so a test can check the order of the
    // INHERIT statements too. Without parents the aggregate is null and the result compares equal
    // to an empty string.
    QString parents(const QString &relation) const
    {
        return db->scalar(QStringLiteral("SELECT string_agg(inhparent::regclass::text, ',' ORDER BY inhseqno)"
                                         " FROM pg_inherits WHERE inhrelid = '%1'::regclass")
                              .arg(relation));
    }
};

TEST_F(StorageFrame, LoadsWhatTheServerHolds)
{
    TfraStorage *fra = open(QStringLiteral("s1"), QStringLiteral("child"));
    // An existing table cannot be turned into a temporary one, so that type is not offered here,
    // while a new table gets it as well.
    EXPECT_EQ(comboItems(fra->cmbStorageType), L({"標準", "継承"}));
    EXPECT_EQ(fra->cmbStorageType->currentText(), u"標準");
    EXPECT_EQ(fra->pagStorage->currentWidget(), fra->tabDefault);
    EXPECT_FALSE(fra->chkLog->isHidden());
    EXPECT_FALSE(fra->chkLog->isChecked()) << "unlogged";
    EXPECT_TRUE(fra->chkAutoVacuum->isChecked());
    EXPECT_TRUE(fra->chkEnabled->isChecked());
    EXPECT_TRUE(fra->chkEnabled->isEnabled());
    // The object names are used exactly as the page spells them. With any other spelling findChild
    // returns null and the call on it crashes.
    EXPECT_EQ(fra->findChild<TktNumEdit *>(QStringLiteral("txtVaccumDelay"))->text(), u"2.5") << "never rounded";
    EXPECT_EQ(fra->findChild<TktNumEdit *>(QStringLiteral("txtVacuumFactor"))->text(), u"0.25");
    // An option that is not set shows as an empty box and not as the server's default. The
    // threshold of 100 belongs to the TOAST table and must not turn up here.
    EXPECT_EQ(fra->findChild<TktNumEdit *>(QStringLiteral("txtVacuumThreshold"))->text(), QString());
    EXPECT_EQ(fra->findChild<TktNumEdit *>(QStringLiteral("txtToastVacuumThreshold"))->text(), u"100");
    // Only s1.child's parent: s2.child shares the name but not the schema.
    EXPECT_EQ(fra->grdPartition->RowCount(), 3);
    // Cells takes the column first and then the row. Row 0 is the heading, row 1 the loaded parent
    // and row 2 the blank row for typing, which makes three.
    EXPECT_EQ(fra->grdPartition->Cells(0, 1), u"s1.par1");
    // A parent read from the server carries an object in its row and the blank row has none, so
    // the two kinds of row can be told apart.
    EXPECT_EQ(fra->grdPartition->Objects(0, 1).toInt(), 1);
    EXPECT_EQ(fra->grdPartition->Cells(0, 2), QString());
    EXPECT_FALSE(fra->grdPartition->Objects(0, 2).isValid());
    EXPECT_FALSE(fra->IsCreate());
    EXPECT_FALSE(fra->IsChanged(ptNormal));

    // Nothing changed: nothing to write.
    QStringList script;
    fra->GetSourceAlterN(script);
    fra->GetSourceAlterP(script);
    fra->GetSourceAlterV(script);
    EXPECT_EQ(script, QStringList());
}

TEST_F(StorageFrame, WritesOnlyTheChangesAndTheServerHoldsThem)
{
    TfraStorage *fra = open(QStringLiteral("s1"), QStringLiteral("child"));
    fra->findChild<TktNumEdit *>(QStringLiteral("txtVacuumThreshold"))->setText(QStringLiteral("500"));
    // An emptied box must lead to RESET and a filled one to SET. The enabled flag and the scale
    // factor stay untouched and so must appear in neither statement.
    fra->findChild<TktNumEdit *>(QStringLiteral("txtVaccumDelay"))->clear();
    fra->chkLog->setChecked(true);
    EXPECT_TRUE(host->Modified());
    // The loaded parent replaced by a typed one, and a second one added.
    fra->grdPartition->SetEditText(0, 1, QStringLiteral("s1.par2"));
    // s1.child can take this parent because it has the column a. The server refuses INHERIT when
    // the child lacks a column of the parent.
    fra->grdPartition->SetEditText(0, 2, QStringLiteral("s2.par3"));
    EXPECT_TRUE(fra->IsChanged(ptNormal));
    EXPECT_FALSE(fra->IsCreate());

    QStringList actions;
    // GetSourceAlterN yields bare actions that the caller has to put after ALTER TABLE. The other
    // two write whole statements, with the semicolon as a separate line.
    fra->GetSourceAlterN(actions);
    EXPECT_EQ(actions, L({"SET LOGGED"}));
    QStringList statements;
    fra->GetSourceAlterP(statements);
    fra->GetSourceAlterV(statements);
    EXPECT_EQ(statements, L({"ALTER TABLE s1.child NO INHERIT s1.par1", ";", "ALTER TABLE s1.child INHERIT s1.par2", ";",
                             "ALTER TABLE s1.child INHERIT s2.par3", ";", "ALTER TABLE s1.child SET (",
                             "    AUTOVACUUM_VACUUM_THRESHOLD = 500", ")", ";", "ALTER TABLE s1.child RESET (",
                             "    AUTOVACUUM_VACUUM_COST_DELAY", ")", ";"}));

    // The bare action is completed here and put in front, so everything the page wrote for this
    // edit runs in one call.
    conn->ExecuteSQL(QStringList{QStringLiteral("ALTER TABLE s1.child ") + actions.first(), QStringLiteral(";")} + statements,
                     false);
    // fillfactor is not on the page and yet must survive. The threshold of 500 is new, the cost
    // delay is gone, and the other two are as they were created.
    EXPECT_EQ(sorted(options(QStringLiteral("s1.child"))),
              L({"autovacuum_enabled=on", "autovacuum_vacuum_scale_factor=0.25", "autovacuum_vacuum_threshold=500",
                 "fillfactor=70"}));
    EXPECT_EQ(toastOptions(QStringLiteral("s1.child")), u"autovacuum_vacuum_threshold=100") << "the TOAST table untouched";
    // The catalog marks a permanent table with p and an unlogged one with u, so SET LOGGED has
    // really taken effect.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT relpersistence FROM pg_class WHERE oid = 's1.child'::regclass")), u"p");
    EXPECT_EQ(parents(QStringLiteral("s1.child")), u"s1.par2,s2.par3");
    // The table of the same name in the other schema keeps its parent, which would not be so if
    // the statements left out the schema.
    EXPECT_EQ(parents(QStringLiteral("s2.child")), u"s2.par3");

    // Loaded again, the page shows the new state and no change.
    fra->ShowDefine();
    EXPECT_TRUE(fra->chkLog->isChecked());
    EXPECT_EQ(fra->findChild<TktNumEdit *>(QStringLiteral("txtVaccumDelay"))->text(), QString());
    EXPECT_EQ(fra->grdPartition->Cols(0), L({"親テーブル名", "s1.par2", "s2.par3", ""}));
    QStringList again;
    fra->GetSourceAlterN(again);
    fra->GetSourceAlterP(again);
    fra->GetSourceAlterV(again);
    EXPECT_EQ(again, QStringList());
}

TEST_F(StorageFrame, EmptyingAParentAndSwitchingAutovacuumOff)
{
    TfraStorage *fra = open(QStringLiteral("s1"), QStringLiteral("child"));
    // Emptying the cell of a loaded parent stands for removing it, so a NO INHERIT follows with no
    // INHERIT after it.
    fra->grdPartition->SetEditText(0, 1, QString());
    fra->chkAutoVacuum->setChecked(false);
    EXPECT_FALSE(fra->chkEnabled->isEnabled());
    QStringList statements;
    fra->GetSourceAlterP(statements);
    EXPECT_EQ(statements, L({"ALTER TABLE s1.child NO INHERIT s1.par1", ";"}));
    fra->GetSourceAlterV(statements);
    // RESET names options the table never had, such as the freeze table age. The server accepts
    // that, so the page need not work out which ones are set. Only a few lines are checked, not
    // the whole list.
    EXPECT_TRUE(statements.contains(u"ALTER TABLE s1.child RESET ("));
    EXPECT_TRUE(statements.contains(u"    AUTOVACUUM_ENABLED,"));
    EXPECT_TRUE(statements.contains(u"    AUTOVACUUM_FREEZE_TABLE_AGE,"));
    EXPECT_TRUE(statements.contains(u"    TOAST.AUTOVACUUM_VACUUM_THRESHOLD,"));
    conn->ExecuteSQL(statements, false);
    EXPECT_EQ(options(QStringLiteral("s1.child")), u"fillfactor=70") << "what the page does not show stays";
    EXPECT_EQ(toastOptions(QStringLiteral("s1.child")), QString());
    EXPECT_EQ(parents(QStringLiteral("s1.child")), QString());
}

TEST_F(StorageFrame, AnEnabledBoxAloneIsAChange)
{
    TfraStorage *fra = open(QStringLiteral("s1"), QStringLiteral("child"));
    // The only edit is a check box, and no number box changes. The TOAST threshold of 100 is
    // loaded already and must not be written a second time.
    fra->chkToastEnabled->setChecked(true);
    EXPECT_TRUE(fra->IsChanged(ptNormal)) << "the owner must not take this for no change";
    EXPECT_FALSE(fra->IsChanged(ptPartition));
    QStringList statements;
    fra->GetSourceAlterV(statements);
    EXPECT_EQ(statements, L({"ALTER TABLE s1.child SET (", "    TOAST.AUTOVACUUM_ENABLED = TRUE", ")", ";"}));
    conn->ExecuteSQL(statements, false);
    EXPECT_EQ(sorted(toastOptions(QStringLiteral("s1.child"))),
              L({"autovacuum_enabled=true", "autovacuum_vacuum_threshold=100"}));
}

TEST_F(StorageFrame, AMaterializedViewHasTablespaceAndAutovacuumOnly)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE MATERIALIZED VIEW s1.mv WITH (autovacuum_enabled = true,"
                                        " autovacuum_freeze_min_age = 1000) AS SELECT 1 AS a")));
    TfraStorage *fra = open(QStringLiteral("s1"), QStringLiteral("mv"), otMView);
    EXPECT_EQ(comboItems(fra->cmbStorageType), L({"標準"}));
    EXPECT_TRUE(fra->chkLog->isHidden());
    EXPECT_FALSE(fra->grpAutoVacuum->isHidden());
    EXPECT_TRUE(fra->chkAutoVacuum->isChecked());
    auto *freezeMin = fra->findChild<TktNumEdit *>(QStringLiteral("txtFreezeMin"));
    EXPECT_EQ(freezeMin->text(), u"1000");
    freezeMin->setText(QStringLiteral("2000"));
    QStringList statements;
    // Parents do not apply to a materialized view, so this call must add nothing and the list
    // below holds just the autovacuum statement.
    fra->GetSourceAlterP(statements);
    fra->GetSourceAlterV(statements);
    EXPECT_EQ(statements, L({"ALTER MATERIALIZED VIEW s1.mv SET (", "    AUTOVACUUM_FREEZE_MIN_AGE = 2000", ")", ";"}));
    conn->ExecuteSQL(statements, false);
    EXPECT_EQ(sorted(options(QStringLiteral("s1.mv"))), L({"autovacuum_enabled=true", "autovacuum_freeze_min_age=2000"}));
}

TEST_F(StorageFrame, ThresholdsWithoutEnabledFlagShowTheSwitchOff)
{
    TfraStorage *fra = open(QStringLiteral("s1"), QStringLiteral("thresholds"));
    // The table does have a threshold of 50, but the page takes its switch from the enabled flag,
    // which is not set. With the switch off the box stays empty, and since nothing was edited no
    // RESET may be written that would lose the 50.
    EXPECT_FALSE(fra->chkAutoVacuum->isChecked());
    EXPECT_EQ(fra->findChild<TktNumEdit *>(QStringLiteral("txtVacuumThreshold"))->text(), QString());
    EXPECT_FALSE(fra->chkEnabled->isEnabled());
    QStringList statements;
    fra->GetSourceAlterV(statements);
    EXPECT_EQ(statements, QStringList());
}

TEST_F(StorageFrame, TheTypeListFollowsTheOwner)
{
    // A new table: three types, logged.
    host = std::make_unique<StorageHost>(conn, otTable, true);
    host->fra->Init(QStringLiteral("s1"), QString());
    EXPECT_EQ(comboItems(host->fra->cmbStorageType), L({"標準", "一時表", "継承"}));
    EXPECT_TRUE(host->fra->chkLog->isChecked());
    EXPECT_FALSE(host->fra->chkLog->isHidden());
    host->fra->cmbStorageType->setCurrentIndex(2);
    // In the list of a new table index 2 is the inheritance type and index 1 the temporary one.
    // For an existing table, with its shorter list, index 1 is already inheritance.
    EXPECT_EQ(host->fra->GetStorageMode(), ptPartition);
    EXPECT_EQ(host->fra->pagStorage->currentWidget(), host->fra->tabPartition);
    host->fra->cmbStorageType->setCurrentIndex(1);
    EXPECT_EQ(host->fra->pagStorage->currentWidget(), host->fra->tabTemporary);
    EXPECT_TRUE(host->fra->chkLog->isHidden());
    EXPECT_FALSE(host->fra->grpOnCommit->isHidden());

    // An existing temporary table of this session.
    conn->ExecuteSQL(QStringLiteral("CREATE TEMP TABLE tmp1 (a int) ON COMMIT PRESERVE ROWS"));
    // pg_my_temp_schema answers for the session that asks, so the query has to go through the same
    // connection that made the temporary table.
    const QString tempSchema =
        conn->OpenSQL(QStringLiteral("SELECT nspname FROM pg_namespace WHERE oid = pg_my_temp_schema()"))->Fields(0)->AsString();
    ASSERT_TRUE(tempSchema.startsWith(u"pg_temp")) << qPrintable(tempSchema);
    TfraStorage *fra = open(tempSchema, QStringLiteral("tmp1"));
    EXPECT_EQ(comboItems(fra->cmbStorageType), L({"一時表"}));
    EXPECT_EQ(fra->pagStorage->currentWidget(), fra->tabTemporary);
    EXPECT_TRUE(fra->chkLog->isHidden());
    // ON COMMIT can be given only when a table is created, so the buttons are shown for a new
    // temporary table and not for an existing one.
    EXPECT_TRUE(fra->grpOnCommit->isHidden());

    // Indexes: no logged box, no autovacuum; the kind is bound once.
    host = std::make_unique<StorageHost>(conn, otIndex, false);
    host->fra->Init(QStringLiteral("s1"), QStringLiteral("i1"));
    EXPECT_TRUE(host->fra->chkLog->isHidden());
    EXPECT_TRUE(host->fra->grpAutoVacuum->isHidden());
    EXPECT_TRUE(host->fra->chkAutoVacuum->isHidden());
    // Neither index exists on the server. Init alone is tested here, without ShowDefine, and the
    // second call on the same page has to take over the new name.
    host->fra->Init(QStringLiteral("s1"), QStringLiteral("i2"));
    EXPECT_EQ(host->fra->TableName, u"i2");
}

TEST_F(StorageFrame, CreateClausesOfANewTableRunOnTheServer)
{
    host = std::make_unique<StorageHost>(conn, otTable, true);
    TfraStorage *fra = host->fra;
    fra->Init(QStringLiteral("s1"), QString());
    fra->Save();
    fra->chkAutoVacuum->setChecked(true);
    QStringList clauses;
    fra->GetSourceCreate(clauses);
    EXPECT_EQ(clauses, QStringList()) << "the switch on, enabled off and no values: no WITH";

    fra->findChild<TktNumEdit *>(QStringLiteral("txtToastVacuumFactor"))->setText(QStringLiteral("0.2"));
    // The type is switched to inheritance just to enter a parent and then back to the standard
    // one. The parent must still be written, since the INHERITS clause follows the grid and not
    // the chosen type.
    fra->cmbStorageType->setCurrentIndex(2);
    fra->grdPartition->SetEditText(0, 1, QStringLiteral("s1.par1"));
    fra->cmbStorageType->setCurrentIndex(0);
    fra->cmbTBS->setCurrentText(QStringLiteral("pg_default"));
    clauses.clear();
    fra->GetSourceCreate(clauses);
    EXPECT_EQ(clauses, L({"INHERITS (s1.par1)", "WITH (", "    TOAST.AUTOVACUUM_VACUUM_SCALE_FACTOR = 0.2", ")",
                          "TABLESPACE pg_default"}));
    // The clauses are joined in the order the page gave them, and PostgreSQL accepts them in a
    // fixed order only: INHERITS, WITH, then TABLESPACE. The text column gives the new table the
    // TOAST table its option needs.
    conn->ExecuteSQL(QStringLiteral("CREATE TABLE s1.newt (b text)\n") + clauses.join(u'\n'));
    EXPECT_EQ(toastOptions(QStringLiteral("s1.newt")), u"autovacuum_vacuum_scale_factor=0.2");
    EXPECT_EQ(parents(QStringLiteral("s1.newt")), u"s1.par1");

    // Temporary: ON COMMIT by the chosen button.
    fra->cmbStorageType->setCurrentIndex(1);
    fra->rdoSession->setChecked(true);
    clauses.clear();
    fra->GetSourceCreate(clauses);
    EXPECT_TRUE(clauses.contains(u"ON COMMIT PRESERVE ROWS")) << qPrintable(clauses.join(u'|'));

    // The option off suppresses every clause of a shown editor; script output follows
    // the script option.
    {
        // The block ends the override before the script part below, which has to run with the
        // option as it was.
        const ScopedValue<bool> off(Option.ShowStorageSource, false);
        clauses.clear();
        fra->GetSourceCreate(clauses);
        EXPECT_EQ(clauses, QStringList());
    }
    host->SourceMode = smText;
    // With storage left out of scripts the INHERITS, WITH and TABLESPACE lines go, but ON COMMIT
    // stays, because without it the temporary table would behave differently. This override lasts
    // to the end of the test.
    const ScopedValue<bool> noStorage(ScriptOption.Storage, false);
    clauses.clear();
    fra->GetSourceCreate(clauses);
    EXPECT_EQ(clauses, L({"ON COMMIT PRESERVE ROWS"}));
    // While the constraint editor writes for the table editor, the page writes as shown.
    const ScopedValue<bool> fromTable(Option.flgCallFromTbl, true);
    clauses.clear();
    fra->GetSourceCreate(clauses);
    // The host was set to smText above, so it is GetSourceCreate that has put it back to smShow.
    // That is why INHERITS returns below although the script option is still off.
    EXPECT_EQ(host->SourceMode, smShow);
    EXPECT_EQ(clauses.first(), u"INHERITS (s1.par1)");
}

TEST_F(StorageFrame, ATablespaceOfItsOwnIsWrittenAndHeld)
{
    // A tablespace needs an empty folder that belongs to the server's user.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const passwd *pg = getpwnam("postgres");
    ASSERT_NE(pg, nullptr);
    // The server accepts only a folder owned by the user it runs as. Giving a folder away needs a
    // privileged process, so without those rights the test stops here.
    ASSERT_EQ(chown(dir.path().toLocal8Bit().constData(), pg->pw_uid, pg->pw_gid), 0);
    // Tablespaces belong to the whole cluster, so the process id keeps two runs at the same time
    // from using one name.
    const QString tbs = QStringLiteral("storage_tbs_%1").arg(getpid());
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLESPACE %1 LOCATION '%2'").arg(tbs, dir.path())));
    // Runs even when an ASSERT leaves the test early. Being declared after dir, it is destroyed
    // first, so the server lets go of the folder before the folder is deleted.
    const auto drop = qScopeGuard([&] {
        // The table goes first because a tablespace that still holds one cannot be dropped. The
        // two are sent apart because DROP TABLESPACE may not run inside a transaction block, which
        // several statements sent together would form.
        db->exec(QStringLiteral("DROP TABLE IF EXISTS s1.intbs"));
        db->exec(QStringLiteral("DROP TABLESPACE IF EXISTS %1").arg(tbs));
    });

    host = std::make_unique<StorageHost>(conn, otTable, true);
    TfraStorage *fra = host->fra;
    fra->Init(QStringLiteral("s1"), QString());
    fra->Save();
    fra->cmbTBS->showPopup();
    fra->cmbTBS->hidePopup();
    EXPECT_GE(fra->cmbTBS->findText(tbs), 0) << "the list comes from the server";
    EXPECT_GE(fra->cmbTBS->findText(QStringLiteral("pg_default")), 0);
    EXPECT_EQ(fra->cmbTBS->findText(QStringLiteral("pg_global")), -1) << "pg_global can hold no user's relation";
    fra->cmbTBS->setCurrentText(tbs);
    EXPECT_TRUE(fra->IsCreate());
    QStringList clauses;
    fra->GetSourceCreate(clauses);
    EXPECT_EQ(clauses, QStringList{QStringLiteral("TABLESPACE ") + tbs});
    conn->ExecuteSQL(QStringLiteral("CREATE TABLE s1.intbs (a int)\n") + clauses.join(u'\n'));
    // reltablespace is 0 for a table in the database's default tablespace, so the join returns a
    // row only when the clause really took effect.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT t.spcname FROM pg_class c JOIN pg_tablespace t ON t.oid = c.reltablespace"
                                        " WHERE c.oid = 's1.intbs'::regclass")),
              tbs);
}

TEST_F(StorageFrame, BeforeVersion95TheLoggedBoxNeedsARecreation)
{
    TfraStorage *fra = open(QStringLiteral("s1"), QStringLiteral("child"));
    // Set after open, so the page has loaded with the real version and just the decision about the
    // box sees 90400. SET LOGGED came with 9.5, so the same tick that was an ALTER in the earlier
    // test now calls for a new table.
    const ScopedValue<int> old(conn->DBVer, 90400);
    fra->chkLog->setChecked(true);
    EXPECT_TRUE(fra->IsCreate());
    QStringList actions;
    fra->GetSourceAlterN(actions);
    EXPECT_EQ(actions, QStringList());
}

TEST_F(StorageFrame, WithoutStorageSourceAShownEditorWritesOnlyAutovacuum)
{
    TfraStorage *fra = open(QStringLiteral("s1"), QStringLiteral("child"));
    const ScopedValue<bool> off(Option.ShowStorageSource, false);
    fra->chkLog->setChecked(true);
    fra->grdPartition->SetEditText(0, 1, QString());
    fra->findChild<TktNumEdit *>(QStringLiteral("txtFreezeMin"))->setText(QStringLiteral("1000"));
    // Three edits are pending, one for each writer. With the option off the logged box and the
    // parent are held back, and only the freeze age may come out.
    QStringList script;
    fra->GetSourceAlterN(script);
    fra->GetSourceAlterP(script);
    EXPECT_EQ(script, QStringList());
    fra->GetSourceAlterV(script);
    EXPECT_EQ(script, L({"ALTER TABLE s1.child SET (", "    AUTOVACUUM_FREEZE_MIN_AGE = 1000", ")", ";"}));
}

TEST_F(StorageFrame, TypingAParentLeavesTheOwnerUnmodified)
{
    TfraStorage *fra = open(QStringLiteral("s1"), QStringLiteral("child"));
    fra->grdPartition->SetEditText(0, 2, QStringLiteral("s1.par2"));
    EXPECT_FALSE(host->Modified());
    // Takes the grid from three rows to four. The new row has no object, so it counts as typed and
    // not as loaded.
    fra->btnPartIns->click();
    EXPECT_FALSE(host->Modified());
    EXPECT_EQ(fra->grdPartition->RowCount(), 4);
    EXPECT_FALSE(fra->grdPartition->Objects(0, 3).isValid());
    // Row 1 is the loaded s1.par1. Deleting it, unlike typing or adding a row, marks the owner as
    // modified.
    fra->grdPartition->SetRow(1);
    fra->btnPartDel->click();
    EXPECT_TRUE(host->Modified());
    EXPECT_EQ(fra->grdPartition->Cols(0), L({"親テーブル名", "s1.par2", ""}));
    QStringList statements;
    fra->GetSourceAlterP(statements);
    // The row of s1.par1 is no longer in the grid, yet its NO INHERIT is written, so the page must
    // remember the loaded parents apart from the rows it shows.
    EXPECT_EQ(statements, L({"ALTER TABLE s1.child NO INHERIT s1.par1", ";", "ALTER TABLE s1.child INHERIT s1.par2", ";"}));
}

TEST_F(StorageFrame, PartitionedTablesAndPartitions)
{
    // A partition's partitioned table is no parent the page could let go of.
    TfraStorage *fra = open(QStringLiteral("s1"), QStringLiteral("pt1"));
    // The heading and the blank row only. The catalog does record s1.pt as the parent of s1.pt1,
    // but the server refuses NO INHERIT for a partition, so the page must not offer to remove it.
    EXPECT_EQ(fra->grdPartition->RowCount(), 2);
    QStringList statements;
    fra->GetSourceAlterP(statements);
    EXPECT_EQ(statements, QStringList());
    // Offered parents: plain tables only.
    QStringList items;
    // The handler is called directly for the first parent cell and fills the list it is given.
    // PostgreSQL lets no ordinary table inherit from a partitioned table or from a partition, so
    // both must be missing from it.
    fra->grdPartition->OnGetPickListitems(fra->grdPartition, 0, 1, items);
    EXPECT_TRUE(items.contains(u"s1.par1")) << qPrintable(items.join(u'|'));
    EXPECT_TRUE(items.contains(u"s2.par3"));
    EXPECT_FALSE(items.contains(u"s1.pt"));
    EXPECT_FALSE(items.contains(u"s1.pt1"));

    // The partitioned table is read as a table: its stored state replaces what was shown.
    fra = open(QStringLiteral("s1"), QStringLiteral("child"));
    // Makes sure the switch is on first; otherwise finding it off after the reload would prove
    // nothing.
    ASSERT_TRUE(fra->chkAutoVacuum->isChecked());
    // The page is kept and only pointed at another relation, so values of s1.child that ShowDefine
    // fails to clear would show up below.
    fra->Init(QStringLiteral("s1"), QStringLiteral("pt"));
    fra->ShowDefine();
    EXPECT_FALSE(fra->chkAutoVacuum->isChecked());
    EXPECT_EQ(fra->findChild<TktNumEdit *>(QStringLiteral("txtVacuumFactor"))->text(), QString());
}

TEST_F(StorageFrame, ThePageAsTheUserSeesIt)
{
    TfraStorage *fra = open(QStringLiteral("s1"), QStringLiteral("child"));
    fra->cmbTBS->setCurrentText(QStringLiteral("pg_default"));
    host->resize(560, 520);
    host->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(fra->grpAutoVacuum->isVisible());
    EXPECT_TRUE(fra->findChild<TktNumEdit *>(QStringLiteral("txtVacuumFactor"))->isVisible());
    // The table and the TOAST boxes take turns: the second set stays hidden until its radio button
    // is chosen.
    EXPECT_FALSE(fra->findChild<TktNumEdit *>(QStringLiteral("txtToastVacuumFactor"))->isVisible());
    fra->rdoVacuumToast->setChecked(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fra->findChild<TktNumEdit *>(QStringLiteral("txtToastVacuumFactor"))->isVisible());
    // A TOAST table is never analyzed and PostgreSQL has no such option for it, so the box is
    // shown but cannot be used, and its label is greyed with it.
    EXPECT_FALSE(fra->findChild<TktNumEdit *>(QStringLiteral("txtToastAnalyzeFactor"))->isEnabled());
    EXPECT_FALSE(fra->lblParams[vpAnalyzeFactor]->isEnabled());
    // TESSALY_GRAB=<folder> keeps pictures of the page for a look.
    const QString grab = qEnvironmentVariable("TESSALY_GRAB");
    if (!grab.isEmpty()) {
        host->grab().save(grab + QStringLiteral("/storage-toast.png"));
        fra->rdoVacuumTable->setChecked(true);
        QCoreApplication::processEvents();
        host->grab().save(grab + QStringLiteral("/storage-table.png"));
        fra->cmbStorageType->setCurrentIndex(1);
        QCoreApplication::processEvents();
        host->grab().save(grab + QStringLiteral("/storage-parents.png"));
    }
    // Choosing a tablespace and a type may have marked the editor as modified, so the flag is
    // cleared and closing meets an editor with nothing to save.
    host->SetModified(false);
    host->close();
}

} // namespace
