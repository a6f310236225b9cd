// The test-data generator against the test server: the columns and constraints it reads,
// rule editing in the window, runs per mode with a fixed seed checked against what the
// server then holds, the commit interval, Esc and row errors, a transaction the user
// holds, the test on a temporary copy, link tables and the settings file.
#include "output/datagen/datagenprm.h"
#include "output/datagen/datagenrun.h"
#include "output/datagen/datagenvalue.h"
#include "output/datagen/fdatagen.h"
#include "output/output.h"

#include "connection/connfixture.h"
#include "support/activeframe.h"
#include "controls/ktcomctrls.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "controls/rdata.h"
#include "core/ktglobals.h"
#include "core/ktoptions.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Gives the tests a freshly built schema g and a logged-on frame. Rules are set up either in a
// TfrmDataGenerate window or in a copied column list handed straight to TDataGenerator. Two
// sessions are at work: the generator writes through conn->dbsMain, while db prepares tables and
// checks results from outside, so db sees only what was committed. Answers to message boxes are
// queued in sink before the click that raises them. Windows are deleted at the end of a test,
// before TearDown() closes down the connection fixture.
class DataGenerate : public ConnectionTest {
protected:
    TfrmObject *conn = nullptr;
    // Holds the global commit interval across a test; the 50 stands only until SetUp() has read
    // the option.
    int savedCommit = 50;

    void SetUp() override
    {
        // Before the frame, which reads the windows' records.
        RegisterOutputWindows();
        ConnectionTest::SetUp();
        // Option is global, and one of the tests below writes DataGenCommit, so the value is kept
        // here for TearDown() to put back.
        savedCommit = Option.DataGenCommit;
        // CASCADE clears whatever an earlier test added to g. The constraint names matter: a_two
        // sorts before b_one but spans two columns, so it must be passed over as the one-column
        // parent link, and u_first and u_last decide which unique column is picked. The parent's
        // UNIQUE (a, b) is there because a foreign key needs a unique target.
        ASSERT_TRUE(db->exec(uR"(DROP SCHEMA IF EXISTS g CASCADE; CREATE SCHEMA g;
CREATE TABLE g.parent (pid int PRIMARY KEY, label text, a int, b int, UNIQUE (a, b));
INSERT INTO g.parent VALUES (1, 'one', 1, 1), (2, 'two', 2, 2), (3, 'three', 3, 3);
CREATE TABLE g.items (
  id integer PRIMARY KEY,
  code character(6) NOT NULL,
  big bigint,
  qty integer,
  price numeric(7,2),
  note text,
  kind varchar(10),
  made date,
  at timestamp without time zone,
  flag boolean NOT NULL DEFAULT true,
  pid int,
  a int, b int,
  CONSTRAINT a_two FOREIGN KEY (a, b) REFERENCES g.parent (a, b),
  CONSTRAINT b_one FOREIGN KEY (pid) REFERENCES g.parent (pid),
  CONSTRAINT u_first UNIQUE (big),
  CONSTRAINT u_last UNIQUE (kind));
CREATE TABLE g.colors (name text); INSERT INTO g.colors VALUES ('red'), ('green'), ('blue');
CREATE TABLE g.nothing (name text);)"_s));
        conn = logon();
        // A fatal failure in SetUp() keeps the test body from running, so the tests use conn
        // without a null check. TearDown() still runs and restores the option.
        ASSERT_NE(conn, nullptr);
    }
    void TearDown() override
    {
        Option.DataGenCommit = savedCommit;
        ConnectionTest::TearDown();
    }
    // Runs on db, not on the generator's session: rows that wait in an open transaction of
    // conn->dbsMain do not show up here.
    QString scalar(const QString &sql) const { return db->scalar(sql); }
    // A column's entry in the window by its name.
    static TColParams &col(TfrmDataGenerate *w, const QString &name)
    {
        // The reference points into the window's own list, so a test sets a rule by assigning to
        // it, and it is valid only while that list lives. An unknown name records a failure and
        // hands out a shared dummy entry, which lets the assignment go through without touching a
        // real column.
        for (TColParams &c : w->ColParams)
            if (c.ColumnName == name)
                return c;
        static TColParams none;
        ADD_FAILURE() << "no column " << name.toStdString();
        return none;
    }
    static QTreeWidgetItem *item(TfrmDataGenerate *w, const QString &name)
    {
        // Matches the name in cell 0 of a row. The other cells the tests read are 1 for the type,
        // 2 for the NOT NULL mark, 3 for the rule and 4 for its details. An unknown name gives
        // nullptr.
        for (int i = 0; i < w->lstColumn->topLevelItemCount(); ++i)
            if (w->lstColumn->topLevelItem(i)->text(0) == name)
                return w->lstColumn->topLevelItem(i);
        return nullptr;
    }
    // Rules for a plain table of ten columns, no parent link.
    static void simpleRules(TColParamList &cols)
    {
        // Takes away the rules the window chose by itself, so a test sets just the ones it is
        // about and the remaining columns stay without one.
        for (TColParams &c : cols)
            ResetRule(c);
    }
    // The window's columns of g.items with sequences for id and code, no other rule.
    TColParamList sequenceRules()
    {
        TColParamList cols;
        {
            QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"items"_s);
            // The list is copied by value, so it outlives the window deleted on the next line and
            // can be given to a TDataGenerator.
            cols = w->ColParams;
            delete w.data();
        }
        simpleRules(cols);
        // id and code are the two NOT NULL columns without a default, so these two rules are
        // enough for a valid row.
        for (TColParams &c : cols)
            if (c.ColumnName == u"id"_s || c.ColumnName == u"code"_s) {
                c.SetType = stSeqNum;
                c.NumFrom = 1;
                // For a sequence Marume is the step: start 1 and step 1 give 1, 2, 3 and so on.
                c.Marume = 1;
            }
        return cols;
    }
    QStringList log(TfrmDataGenerate *w) const
    {
        // The memo's text may end its lines with CR LF, so the split is on LF and a CR left at the
        // end of a line is cut off. "a\r\nb\r\n" becomes "a", "b" and an empty string.
        QStringList lines = w->txtLog->Lines()->Text().split(u'\n');
        for (QString &l : lines)
            if (l.endsWith(u'\r'))
                l.chop(1);
        // Drops the one empty string that the final line break leaves. Blank lines inside the log
        // stay, because some tests compare them.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
};

TEST_F(DataGenerate, ReadsColumnsKeysAndTheParentLink)
{
    QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"items"_s);
    // Fatal on a mismatch, since the checks below use the rows that item() finds without testing
    // them for null.
    ASSERT_EQ(w->lstColumn->topLevelItemCount(), 13);
    EXPECT_EQ(w->objectName(), u"TfrmDataGenerate"_s);
    EXPECT_EQ(w->windowTitle(), u"データ生成ツール"_s);
    EXPECT_EQ(w->Keys().Primary, QStringList{u"id"_s});
    EXPECT_EQ(w->Keys().Unique, QStringList{u"kind"_s}) << "the unique constraint whose name sorts last";
    // a_two comes first by name but has two columns, so the link is taken from b_one.
    EXPECT_EQ(w->Keys().Foreign1, QStringList{u"pid"_s}) << "the first one-column foreign key";
    EXPECT_EQ(w->Keys().Foreign2, QStringList{u"pid"_s});
    // A table with a usable foreign key opens in the parent mode, with the referenced table
    // already chosen.
    EXPECT_TRUE(w->rdoMaster->isChecked());
    EXPECT_EQ(w->cmbMasterSchema->currentText(), u"g"_s);
    EXPECT_EQ(w->cmbMasterTable->currentText(), u"parent"_s);
    EXPECT_EQ(col(w, u"code"_s).Length, 6);
    EXPECT_TRUE(col(w, u"code"_s).NotNull);
    EXPECT_EQ(col(w, u"price"_s).Length, 7);
    EXPECT_EQ(col(w, u"price"_s).Scale, 2);
    EXPECT_EQ(col(w, u"flag"_s).Default, u"true"_s);
    EXPECT_EQ(item(w, u"code"_s)->text(1), u"character(6)"_s);
    EXPECT_EQ(item(w, u"code"_s)->text(2), u"Y"_s);

    w->LoadGeneratorSettings();
    // setChecked() in Qt does not emit clicked(), so the tests call the click handler themselves
    // after changing the mode. The same handler serves the parent mode as well as the normal one.
    w->rdoNormalClick();
    // The key id and the unique kind are numbered, the NOT NULL code gets random characters, and
    // foreign key columns take the parent's values. big has a unique constraint too, but
    // Keys().Unique holds only kind, and big is left without a rule.
    struct {
        const char *column;
        QString rule;
    } expected[] = {
        {"id", u"連番"_s},          {"code", u"乱数値(文字)"_s}, {"big", QString()},
        {"qty", QString()},         {"price", QString()},        {"note", u"乱数値(文字)"_s},
        {"kind", u"連番"_s},        {"made", QString()},         {"at", QString()},
        {"flag", QString()},        {"pid", u"親テーブル値"_s}, {"a", u"親テーブル値"_s},
    };
    // The normal mode blanks the parent rule's cells; the parent mode shows them.
    w->rdoMaster->setChecked(true);
    w->rdoNormalClick();
    for (const auto &e : expected)
        EXPECT_EQ(item(w, QString::fromLatin1(e.column))->text(3), e.rule) << e.column;
    // Reads as start 1 with step 1 in brackets.
    EXPECT_EQ(item(w, u"id"_s)->text(4), u"1～(1)"_s);
    w->rdoNormal->setChecked(true);
    w->rdoNormalClick();
    // Only the display changes with the mode: the cell is blank while the entry checked next still
    // holds stMaster, so going back to the parent mode can show the rule again.
    EXPECT_EQ(item(w, u"pid"_s)->text(3), QString());
    EXPECT_EQ(col(w, u"pid"_s).SetType, stMaster) << "the entry keeps its rule";
    delete w.data();
}

TEST_F(DataGenerate, EditingARuleInTheControls)
{
    QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"items"_s);
    w->rdoNormal->setChecked(true);
    w->rdoNormalClick();
    // Making a row current loads its column into the rule controls; the edits that follow go to
    // that column's entry.
    w->lstColumn->setCurrentItem(item(w, u"note"_s));
    ASSERT_TRUE(w->cmbSetType->isEnabled());
    // Setting the index from code does not count as a user's choice in QComboBox, so the select
    // handler is called by hand. A caption that is not offered gives index -1, which clears the
    // selection.
    const auto choose = [&](const QString &caption) {
        w->cmbSetType->setCurrentIndex(w->cmbSetType->findText(caption));
        w->cmbSetTypeSelect();
    };
    choose(u"選択値"_s);
    EXPECT_EQ(w->pagSetType->currentWidget(), w->tabIn);
    // Four rows but two filled cells: the empty ones must not become values, so Variable ends up
    // with just a and b.
    w->grdIn->SetRowCount(4);
    // The arguments are column, then row: both values go into column 0, one below the other.
    w->grdIn->SetCells(0, 0, u"a"_s);
    w->grdIn->SetCells(0, 1, u"b"_s);
    w->updNull->setValue(10);
    EXPECT_EQ(col(w, u"note"_s).Variable, QStringList({u"a"_s, u"b"_s}));
    EXPECT_EQ(item(w, u"note"_s)->text(4), u"a,b NULL10%"_s);

    // A fixed value has no NULL ratio, so switching to it must clear the 10 set above both in the
    // control and in the stored entry, not merely grey it out.
    choose(u"固定値"_s);
    EXPECT_EQ(w->updNull->value(), 0);
    EXPECT_FALSE(w->updNull->isEnabled());
    EXPECT_EQ(col(w, u"note"_s).NullPar, 0);

    w->lstColumn->setCurrentItem(item(w, u"qty"_s));
    choose(u"乱数値(数値)"_s);
    // An upper limit is typed under the random rule first, so that the change to a sequence has
    // something to clear. A sequence has no upper limit, and the Marume field is relabelled as the
    // increment.
    w->txtNumTo->setText(u"5"_s);
    choose(u"連番"_s);
    EXPECT_FALSE(w->txtNumTo->isEnabled());
    EXPECT_TRUE(w->txtNumTo->text().isEmpty());
    EXPECT_EQ(w->lblMarume->text(), u"増分値"_s);

    // A NOT NULL key column is offered no "未指定" and no NULL ratio.
    w->lstColumn->setCurrentItem(item(w, u"id"_s));
    EXPECT_EQ(w->cmbSetType->findText(u"未指定"_s), -1);
    EXPECT_FALSE(w->updNull->isEnabled());
    delete w.data();
}

TEST_F(DataGenerate, IdentityAndGeneratedColumnsGetRulesTheServerAccepts)
{
    // One column for each way the server can supply a value: id refuses a plain INSERT value, bd
    // accepts one, and len is computed and cannot be written at all.
    ASSERT_TRUE(db->exec(u"CREATE TABLE g.ident (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
                         u" bd bigint GENERATED BY DEFAULT AS IDENTITY, name text NOT NULL,"
                         u" len int GENERATED ALWAYS AS (length(name)) STORED)"_s));
    QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"ident"_s);
    w->rdoNormal->setChecked(true);
    // Fills in the default rules, which the table below then expects.
    w->LoadGeneratorSettings();
    w->rdoNormalClick();
    // The server fills both an always-identity and a generated column; a by-default
    // identity is a column with a default.
    struct {
        const char *column;
        QString rule;
        QStringList offered;
    } cases[] = {
        {"id", QString(), {u"未指定"_s, u"連番"_s, u"固定値"_s, u"リンクテーブル値"_s}},
        {"bd", u"固定値"_s,
         {u"連番"_s, u"固定値"_s, u"乱数値(数値)"_s, u"選択値"_s, u"テンプレート"_s, u"リンクテーブル値"_s}},
        {"name", u"乱数値(文字)"_s, {}},
        {"len", QString(), {u"未指定"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        QTreeWidgetItem *row = item(w, QString::fromLatin1(c.column));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(3), c.rule);
        // An empty list means the offer is not checked for this column, not that nothing is
        // offered.
        if (c.offered.isEmpty())
            continue;
        // The rule combo is refilled for the current column, so the row has to be selected before
        // the captions are read.
        w->lstColumn->setCurrentItem(row);
        QStringList offered;
        for (int i = 0; i < w->cmbSetType->count(); ++i)
            offered << w->cmbSetType->itemText(i);
        EXPECT_EQ(offered, c.offered);
    }
    // The fixed value stands for an SQL expression, so each row draws from the sequence PostgreSQL
    // created for the identity column.
    EXPECT_EQ(item(w, u"bd"_s)->text(4), u"nextval('g.ident_bd_seq'::regclass)"_s);

    w->txtCount->setText(u"5"_s);
    // The answer must be queued before the click, because the question is raised inside
    // btnExecClick().
    sink.answerWith(IDYES);
    w->btnExecClick();
    EXPECT_EQ(log(w).last(), u"データ作成処理が終了しました。"_s) << log(w).join(u'\n').toStdString();
    // Neither id nor len has a rule. The server numbers the rows from 1 and computes len, and the
    // comparison shows that it belongs to the generated name.
    EXPECT_EQ(scalar(u"SELECT string_agg(id || ':' || (len = length(name)), ',' ORDER BY id) FROM g.ident"_s),
              u"1:true,2:true,3:true,4:true,5:true"_s);
    EXPECT_EQ(scalar(u"SELECT count(DISTINCT bd) FROM g.ident"_s), u"5"_s) << "drawn from its own sequence";

    // A sequence the user gives the always-identity key goes in over the server's own.
    w->lstColumn->setCurrentItem(item(w, u"id"_s));
    w->cmbSetType->setCurrentIndex(w->cmbSetType->findText(u"連番"_s));
    w->cmbSetTypeSelect();
    w->txtNumFrom->setText(u"101"_s);
    w->txtMarume->setText(u"1"_s);
    // Shows that text set in the controls has reached the entry, on which both the test and the
    // run below depend.
    EXPECT_EQ(col(w, u"id"_s).NumFrom, 101);
    sink.answerWith(IDYES);
    // The test comes before the run with the same values. It must not leave 101 to 105 in the
    // table, or the run would collide with them.
    w->btnTestClick();
    EXPECT_EQ(w->fraData->qryData->RecordCount(), 5) << sink.last().Text.toStdString();
    sink.answerWith(IDYES);
    w->btnExecClick();
    EXPECT_EQ(log(w).last(), u"データ作成処理が終了しました。"_s) << log(w).join(u'\n').toStdString();
    // The condition leaves out rows 1 to 5 of the first run. Five rows from 101 with step 1 end at
    // 105.
    EXPECT_EQ(scalar(u"SELECT string_agg(id::text, ',' ORDER BY id) FROM g.ident WHERE id > 100"_s),
              u"101,102,103,104,105"_s);
    delete w.data();
}

TEST_F(DataGenerate, InputCheckTriesFixedValuesWithoutTouchingTheUsersTransaction)
{
    QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"items"_s);
    w->rdoNormal->setChecked(true);
    w->txtCount->setText(u"5"_s);
    simpleRules(w->ColParams);
    // An open transaction with a table nobody else can see stands for the user's unfinished work.
    // In PostgreSQL a failing statement aborts the whole transaction unless a savepoint catches
    // it, so the trial of a bad value must not reach that far.
    conn->dbsMain.ExecSQL(u"BEGIN"_s);
    conn->dbsMain.ExecSQL(u"CREATE TABLE g.pending (x int)"_s);
    struct {
        QStringList fixed;
        bool ok;
    } cases[] = {{{u"'quoted'"_s}, true}, {{u"nosuchword"_s}, false}, {{u"(SELECT max(pid) FROM g.parent)"_s}, true}};
    // Fixed values are SQL text: with its quotes the first is a string literal, the bare word is
    // taken for an unknown name and fails, and a subquery is allowed. The bad value stands in the
    // middle, so the third case also shows that checking works after a failure.
    for (const auto &c : cases) {
        col(w, u"note"_s).SetType = stVar;
        col(w, u"note"_s).Variable = c.fixed;
        // Counted beforehand so that an accepted value can be shown to raise no message.
        const qsizetype before = sink.requests().size();
        EXPECT_EQ(w->InputCheck(), c.ok) << c.fixed.join(u' ').toStdString();
        if (!c.ok) {
            EXPECT_EQ(sink.last().Text, u"固定値として設定された値が無効です。"_s);
        } else {
            EXPECT_EQ(sink.requests().size(), before);
        }
        EXPECT_TRUE(conn->dbsMain.InTransaction());
    }
    // g.pending exists only inside the open transaction, so reading it shows that the transaction
    // was neither rolled back nor aborted.
    EXPECT_EQ(conn->dbsMain.ExecSQLScalar(u"SELECT count(*) FROM g.pending"_s).toInt(), 0)
        << "the user's transaction is still usable";
    conn->dbsMain.ExecSQL(u"ROLLBACK"_s);
    delete w.data();
}

TEST_F(DataGenerate, InsertRunPerRuleWithAFixedSeed)
{
    // Fixes the interval, since the log lines expected below (50, 100, 120) follow from it.
    Option.DataGenCommit = 50;
    QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"items"_s);
    w->rdoNormal->setChecked(true);
    w->txtCount->setText(u"120"_s);
    TColParamList &cols = w->ColParams;
    simpleRules(cols);
    col(w, u"id"_s).SetType = stSeqNum;
    col(w, u"id"_s).NumFrom = 1;
    col(w, u"id"_s).Marume = 1;
    col(w, u"code"_s).SetType = stSeqNum;
    col(w, u"code"_s).NumFrom = 1;
    col(w, u"code"_s).Marume = 1;
    // Fills the column's full length with zeros, prefix included: "C" and five digits make six
    // characters, so row 1 is C00001 and row 120 is C00120.
    col(w, u"code"_s).StrFull = true;
    col(w, u"code"_s).FlgPrefix = true;
    col(w, u"code"_s).StrPrefix = u"C"_s;
    col(w, u"big"_s).SetType = stSeqNum;
    // Starts just under the 32-bit limit: row 48 gets 2147483647, row 49 goes past it, and row 120
    // gets 2147483600 + 119 = 2147483719.
    col(w, u"big"_s).NumFrom = 2147483600;
    col(w, u"big"_s).Marume = 1;
    col(w, u"qty"_s).SetType = stRandNum;
    col(w, u"qty"_s).NumFrom = 10;
    // The upper limit is not reached itself: 10 to 20 gives 10 up to 19.
    col(w, u"qty"_s).NumTo = 20;
    col(w, u"qty"_s).NullPar = 50;
    // No range is set, so the values are bounded by the column: numeric(7,2) leaves five digits
    // before the point.
    col(w, u"price"_s).SetType = stRandNum;
    col(w, u"note"_s).SetType = stRandStr;
    col(w, u"note"_s).StrType = strAlnum;
    col(w, u"note"_s).StrDigit = u"8"_s;
    // With 100 percent the string rule is never used, although it is complete; the check below
    // expects no text at all.
    col(w, u"note"_s).NullPar = 100;
    col(w, u"kind"_s).SetType = stSeqNum;
    col(w, u"kind"_s).NumFrom = 1;
    col(w, u"kind"_s).Marume = 1;
    col(w, u"made"_s).SetType = stRandDate;
    col(w, u"made"_s).DateFrom = QDate(2024, 1, 1).startOfDay();
    col(w, u"made"_s).DateTo = QDate(2024, 1, 31).startOfDay();
    // No step is given, and the rows come one second apart: row 120 is 119 seconds after 12:00:00,
    // which is 12:01:59.
    col(w, u"at"_s).SetType = stSeqDtTm;
    col(w, u"at"_s).DateFrom = QDateTime(QDate(2024, 1, 1), QTime(12, 0));
    col(w, u"pid"_s).SetType = stLink;
    col(w, u"pid"_s).LinkOwner = u"g"_s;
    col(w, u"pid"_s).LinkTable = u"parent"_s;
    col(w, u"pid"_s).LinkColumn = u"pid"_s;

    // Empties the table, reseeds and runs, then boils the rows down to one hash. The seed has to
    // be set again each time because the previous run has moved the random sequence on, and the
    // ORDER BY keeps the hash from depending on storage order.
    const auto run = [&] {
        db->exec(u"TRUNCATE g.items"_s);
        datagen::Seed(2024);
        sink.answerWith(IDYES);
        w->btnExecClick();
        return scalar(u"SELECT md5(string_agg(t::text, '|' ORDER BY id)) FROM g.items t"_s);
    };
    const QString first = run();
    // Taken before the second run, so the lines checked belong to the first.
    const QStringList lines = log(w);
    EXPECT_EQ(lines.filter(u"件のデータを確定"_s),
              QStringList({u"50 件のデータを確定"_s, u"100 件のデータを確定"_s, u"120 件のデータを確定"_s}));
    EXPECT_EQ(lines.last(), u"データ作成処理が終了しました。"_s);
    EXPECT_EQ(run(), first) << "the same seed gives the same rows";

    // These look at the rows of the second run, which were just shown to equal the first. A NULL
    // qty is not counted by NOT BETWEEN, hence the separate NULL check; 50 percent of 120 rows is
    // 60, and 30 to 90 leaves wide room around it.
    struct {
        const char *what;
        QString sql;
        QString expected;
    } checks[] = {
        {"rows", u"SELECT count(*) FROM g.items"_s, u"120"_s},
        {"sequence", u"SELECT min(id) || '-' || max(id) FROM g.items"_s, u"1-120"_s},
        {"zero-filled with prefix", u"SELECT string_agg(code, ',' ORDER BY id) FROM g.items WHERE id IN (1, 120)"_s,
         u"C00001,C00120"_s},
        {"bigint past 2,147,483,647", u"SELECT max(big) FROM g.items"_s, u"2147483719"_s},
        {"random in 10..19 or NULL", u"SELECT count(*) FROM g.items WHERE qty NOT BETWEEN 10 AND 19"_s, u"0"_s},
        {"some NULLs at 50 %", u"SELECT count(*) BETWEEN 30 AND 90 FROM g.items WHERE qty IS NULL"_s, u"t"_s},
        {"text NULL ratio 100 binds NULL", u"SELECT count(*) FROM g.items WHERE note IS NOT NULL"_s, u"0"_s},
        {"numeric(7,2) below 10^5", u"SELECT bool_and(price < 100000 AND price = round(price, 2)) FROM g.items"_s, u"t"_s},
        {"varchar sequence", u"SELECT max(kind::int) FROM g.items"_s, u"120"_s},
        {"dates in January", u"SELECT bool_and(made BETWEEN '2024-01-01' AND '2024-01-31') FROM g.items"_s, u"t"_s},
        {"seconds apart", u"SELECT max(at)::text FROM g.items"_s, u"2024-01-01 12:01:59"_s},
        {"link values start with the first row", u"SELECT pid FROM g.items WHERE id = 1"_s, u"1"_s},
        {"link values from the table", u"SELECT count(DISTINCT pid) FROM g.items"_s, u"3"_s},
        {"the column's default where no rule", u"SELECT bool_and(flag) FROM g.items"_s, u"t"_s},
    };
    for (const auto &c : checks)
        EXPECT_EQ(scalar(c.sql), c.expected) << c.what;
    EXPECT_TRUE(QFileInfo::exists(DataDir + u"DATAGEN/items.prm"_s)) << "settings saved before the run";
    delete w.data();
}

TEST_F(DataGenerate, CommitIntervalEscAndTheUsersTransaction)
{
    TColParamList cols = sequenceRules();
    TTableKeys keys;
    keys.Primary = {u"id"_s};
    TGenSettings s;
    s.Count = 120;
    // With an interval of 50 and Esc seen before row 71, 70 rows have been made. Rows 1 to 50 are
    // past the end of an interval and stay, while 51 to 70 are rolled back.
    struct {
        const char *what;
        bool userTransaction;
        int escapeAt;   // the row before which Esc is seen; 0 never
        QString rowsAfterRun;
        QString rowsAfterUserRollback;
    } cases[] = {
        {"Esc after 70 rows keeps the first 50", false, 71, u"50"_s, u"50"_s},
        {"a whole run commits", false, 0, u"120"_s, u"120"_s},
        {"inside the user's transaction nothing is committed for them", true, 0, u"0"_s, u"0"_s},
        {"Esc inside the user's transaction rolls back to the last interval", true, 71, u"0"_s, u"0"_s},
    };
    for (const auto &c : cases) {
        db->exec(u"TRUNCATE g.items"_s);
        if (c.userTransaction)
            conn->dbsMain.ExecSQL(u"BEGIN"_s);
        // Runs the generator without the window, so no question is asked and the hooks stand in
        // for the log and the keyboard.
        TDataGenerator gen(conn->dbsMain, cols, keys, s, u"g"_s, u"items"_s);
        gen.CommitEvery = 50;
        int asked = 0;
        QStringList lines;
        TDataGenHooks hooks;
        hooks.Log = [&](const QString &l) { lines << l; };
        // Asked once before a row: the counter reaches 71 when 70 rows are done. With escapeAt 0
        // the comparison is never true, since the count starts at 1.
        hooks.EscapePressed = [&] { return ++asked == c.escapeAt; };
        gen.Run(hooks);
        // The run must leave the session as it found it: the user's transaction still open, or
        // none.
        EXPECT_EQ(conn->dbsMain.InTransaction(), c.userTransaction) << c.what;
        EXPECT_EQ(scalar(u"SELECT count(*) FROM g.items"_s), c.rowsAfterRun) << c.what << " (seen from another session)";
        if (c.userTransaction) {
            // Asked on the generator's own session, the only one that can see these uncommitted
            // rows.
            const int inside = conn->dbsMain.ExecSQLScalar(u"SELECT count(*) FROM g.items"_s).toInt();
            EXPECT_EQ(inside, c.escapeAt ? 50 : 120) << c.what << " (seen inside the user's transaction)";
            // Also needed for the next case: the open transaction holds a lock on g.items, and the
            // TRUNCATE on the other session would wait for it.
            conn->dbsMain.ExecSQL(u"ROLLBACK"_s);
        }
        EXPECT_EQ(scalar(u"SELECT count(*) FROM g.items"_s), c.rowsAfterUserRollback) << c.what;
        if (c.escapeAt) {
            // An interrupted run closes with four lines: a blank, the notice that it was stopped,
            // a blank, and the usual closing line.
            EXPECT_EQ(lines.mid(lines.size() - 4), QStringList({QString(), u"処理を中断しました。"_s, QString(),
                                                                 u"データ作成処理が終了しました。"_s}))
                << c.what;
        }
    }
}

TEST_F(DataGenerate, CopyAndRowByRowGiveTheSameRowsForOneSeed)
{
    TColParamList cols;
    {
        QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"items"_s);
        cols = w->ColParams;
        delete w.data();
    }
    TTableKeys keys;
    keys.Primary = {u"id"_s};
    simpleRules(cols);
    for (TColParams &c : cols) {
        const QString &n = c.ColumnName;
        if (n == u"id"_s || n == u"big"_s) {
            c.SetType = stSeqNum;
            // big starts below the 32-bit limit here too, so both ways of writing carry numbers
            // beyond it within the 260 rows.
            c.NumFrom = n == u"big"_s ? 2147483600 : 1;
            c.Marume = 1;
        } else if (n == u"code"_s) {
            c.SetType = stRandStr;
            c.StrType = strAlnum;
            c.StrDigit = u"6"_s;
        } else if (n == u"qty"_s || n == u"price"_s) {
            c.SetType = stRandNum;
            c.NullPar = 20;
        } else if (n == u"note"_s) {
            // Values that COPY's text format has to escape, NULL beside the empty string.
            c.SetType = stIn;
            // A tab, a backslash, a literal \N (COPY's own mark for NULL), a line feed with a
            // carriage return, an empty string and non-ASCII text: each would be altered or
            // misread if it were written to the COPY stream as it stands.
            c.Variable = {u"tab\there"_s, u"back\\slash \\N"_s, u"new\nline\r"_s, u""_s, u"日本語"_s};
            c.NullPar = 20;
        } else if (n == u"made"_s || n == u"at"_s) {
            c.SetType = n == u"made"_s ? stRandDate : stRandDtTm;
            c.DateFrom = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
            c.DateTo = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59));
        } else if (n == u"pid"_s) {
            c.SetType = stLink;
            c.LinkOwner = u"g"_s;
            c.LinkTable = u"parent"_s;
            c.LinkColumn = u"pid"_s;
        }
    }
    TGenSettings s;
    // Not a multiple of the pieces used below, so a shorter last piece is covered: 100, 100 and
    // 60, or five times 50 and then 10.
    s.Count = 260;
    const auto run = [&](bool copy, int commitEvery) {
        db->exec(u"TRUNCATE g.items"_s);
        // Both ways must draw from the same starting point, and also in the same order, for the
        // hashes to match.
        datagen::Seed(77);
        TDataGenerator gen(conn->dbsMain, cols, keys, s, u"g"_s, u"items"_s);
        gen.UseCopy = copy;
        gen.BatchRows = 1; // without COPY, row by row
        gen.CommitEvery = commitEvery;
        gen.CopyRows = 100;
        // The trace is cleared and switched on just for the run. Equal rows would say little if
        // both runs had taken the same path, so the COPY statements are counted to show which one
        // was used.
        conn->dbsMain.ClearTrace();
        conn->dbsMain.SetTraceEnabled(true);
        EXPECT_EQ(gen.Run({}), TDataGenOutcome::Done);
        conn->dbsMain.SetTraceEnabled(false);
        const qsizetype copies = conn->dbsMain.TraceTexts().filter(QRegularExpression(u"^COPY "_s)).size();
        EXPECT_EQ(copies > 0, copy) << "copy " << copy << " commit every " << commitEvery;
        // The count goes in front of the hash so that the row total can be checked on its own.
        return scalar(u"SELECT count(*) || ' ' || md5(string_agg(t::text, '|' ORDER BY id)) FROM g.items t"_s);
    };
    const QString byRow = run(false, 0);
    EXPECT_TRUE(byRow.startsWith(u"260 "_s)) << byRow.toStdString();
    // Makes sure that NULL, the empty string and the tab really came up with this seed; otherwise
    // the comparison below would not cover them.
    EXPECT_EQ(scalar(u"SELECT count(*) FILTER (WHERE note IS NULL) > 0 AND count(*) FILTER (WHERE note = '') > 0 "
                     "AND count(*) FILTER (WHERE note = E'tab\\there') > 0 FROM g.items"_s),
              u"t"_s);
    // 0 means a single commit at the end, and 50 cuts the run into smaller pieces. Neither may
    // change the rows.
    for (const int commitEvery : {0, 50})
        EXPECT_EQ(run(true, commitEvery), byRow) << "commit every " << commitEvery;
}

// Inside the user's transaction, an open one or the one the user commits by hand, the
// end of a commit interval commits nothing: the log says the rows wait for the user's
// commit, and another session sees none of them.
TEST_F(DataGenerate, InsideTheUsersTransactionTheLogSaysNothingIsCommitted)
{
    TColParamList cols = sequenceRules();
    TTableKeys keys;
    keys.Primary = {u"id"_s};
    TGenSettings s;
    s.Count = 120;
    TDBConnection &session = conn->dbsMain;
    // The second case sends BEGIN and then COMMIT, so the session is in manual mode with no
    // transaction open when the run starts. The run must still leave one open for the user to
    // commit.
    const struct {
        const char *what;
        bool manual;
        const char *before;
    } cases[] = {
        {"an open transaction", false, "BEGIN"},
        {"committing by hand, after a typed COMMIT", true, "COMMIT"},
    };
    for (const auto &c : cases) {
        db->exec(u"TRUNCATE g.items"_s);
        session.SetManualTransactions(c.manual);
        if (c.manual)
            session.ExecSQL(u"BEGIN"_s);
        session.ExecSQL(QString::fromLatin1(c.before));
        TDataGenerator gen(session, cols, keys, s, u"g"_s, u"items"_s);
        gen.CommitEvery = 50;
        QStringList lines;
        TDataGenHooks hooks;
        hooks.Log = [&](const QString &l) { lines << l; };
        EXPECT_EQ(gen.Run(hooks), TDataGenOutcome::Done) << c.what;
        const QString pending = u" 件のデータを書き込みました（まだコミットされていません。ファイル → コミットで確定します）"_s;
        // The filter is the wording shared by the written and the committed message, so a stray
        // line claiming a commit would appear as an extra entry and fail the comparison.
        EXPECT_EQ(lines.filter(u"件のデータを"_s), QStringList({u"50"_s + pending, u"100"_s + pending, u"120"_s + pending}))
            << c.what;
        EXPECT_EQ(scalar(u"SELECT count(*) FROM g.items"_s), u"0"_s) << c.what;
        EXPECT_EQ(session.TransactionStatus(), TDBTxStatus::InTransaction) << c.what;
        // Rolls back before manual mode is switched off, which also frees g.items for the TRUNCATE
        // of the next case.
        session.RollbackWork();
        session.SetManualTransactions(false);
    }
}

TEST_F(DataGenerate, CopiedPiecesCommitsAndAFailingPiece)
{
    TColParamList cols = sequenceRules();
    TTableKeys keys;
    keys.Primary = {u"id"_s};
    TGenSettings s;
    s.Count = 260;
    TDBConnection &session = conn->dbsMain;
    // Counts the traced statements that match a pattern; it is meaningful only for the stretch
    // between ClearTrace() and switching the trace off.
    const auto statements = [&](const QString &pattern) {
        return session.TraceTexts().filter(QRegularExpression(pattern)).size();
    };

    // Outside a transaction of the user's, a commit interval is one COPY the server
    // commits by itself: no BEGIN, COMMIT or savepoint around it.
    {
        db->exec(u"TRUNCATE g.items"_s);
        TDataGenerator gen(session, cols, keys, s, u"g"_s, u"items"_s);
        gen.CommitEvery = 50;
        QStringList lines;
        TDataGenHooks hooks;
        hooks.Log = [&](const QString &l) { lines << l; };
        session.ClearTrace();
        session.SetTraceEnabled(true);
        EXPECT_EQ(gen.Run(hooks), TDataGenOutcome::Done);
        session.SetTraceEnabled(false);
        // 260 rows at 50 per interval are five full pieces and one of 10, so six COPY statements.
        EXPECT_EQ(statements(u"^COPY "_s), 6);
        EXPECT_EQ(statements(u"^(BEGIN|COMMIT|SAVEPOINT|RELEASE|ROLLBACK)"_s), 0) << session.TraceTexts().join(u'\n').toStdString();
        EXPECT_EQ(lines.filter(u"件のデータを確定"_s),
                  QStringList({u"50 件のデータを確定"_s, u"100 件のデータを確定"_s, u"150 件のデータを確定"_s,
                               u"200 件のデータを確定"_s, u"250 件のデータを確定"_s, u"260 件のデータを確定"_s}));
        EXPECT_EQ(scalar(u"SELECT count(*) FROM g.items"_s), u"260"_s);
    }

    // A row that fails in the middle of a COPY: the piece is rolled back and its rows go
    // again one by one, so only the failing row is missing and the pieces before stay.
    struct {
        const char *what;
        int commitEvery;
        bool userTransaction;
    } cases[] = {
        {"commit every 50", 50, false},
        {"one commit, pieces of 100 in savepoints", 0, false},
        {"inside the user's transaction", 50, true},
    };
    for (const auto &c : cases) {
        // The 'x' marks the row that was there before, so the final check can tell that it was
        // kept and not replaced.
        db->exec(u"TRUNCATE g.items; INSERT INTO g.items (id, code) VALUES (150, 'x')"_s);
        if (c.userTransaction)
            session.ExecSQL(u"BEGIN"_s);
        TDataGenerator gen(session, cols, keys, s, u"g"_s, u"items"_s);
        gen.CommitEvery = c.commitEvery;
        gen.CopyRows = 100;
        QStringList errors;
        TDataGenHooks hooks;
        // Goes on after an error and leaves the second argument alone, so every failing row would
        // be reported here; one entry means that one row failed.
        hooks.AskContinue = [&](const QString &text, bool &) {
            errors << text;
            return true;
        };
        EXPECT_EQ(gen.Run(hooks), TDataGenOutcome::Done) << c.what;
        // 259 rows written and the one already present make the 260 counted below.
        EXPECT_EQ(gen.RowsWritten(), 259) << c.what;
        EXPECT_EQ(errors.size(), 1) << c.what;
        EXPECT_TRUE(errors.value(0).contains(u"duplicate key"_s)) << c.what;
        EXPECT_EQ(session.InTransaction(), c.userTransaction) << c.what;
        // Read through the generator's session, since in the third case the rows are not committed
        // and db would not see them.
        const QString rows = session.ExecSQLScalar(
            u"SELECT count(*) || ' ' || min(id) || '-' || max(id) || ' ' || count(*) FILTER (WHERE code = 'x') FROM g.items"_s)
                                 .toString();
        EXPECT_EQ(rows, u"260 1-260 1"_s) << c.what;
        if (c.userTransaction)
            session.ExecSQL(u"ROLLBACK"_s);
    }

    // A value that cannot be made ends the run while a COPY is open: what was not
    // committed goes, and the session is as the run found it.
    for (const bool userTransaction : {false, true}) {
        db->exec(u"TRUNCATE g.items"_s);
        if (userTransaction)
            session.ExecSQL(u"BEGIN"_s);
        // Works on a copy, so the good rules stay unchanged for the other pass of the loop.
        TColParamList bad = cols;
        for (TColParams &c : bad)
            if (c.ColumnName == u"qty"_s) {
                c.SetType = stIn;
                // Four integers and one text that is not, picked at random per row: the run starts
                // well and meets the "x" somewhere later. The fixed seed makes that the same place
                // each time.
                c.Variable = {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"x"_s};
            }
        datagen::Seed(5);
        TDataGenerator gen(session, bad, keys, s, u"g"_s, u"items"_s);
        // With no commit before the end, the rows already sent must vanish as well, which is why
        // the count below is 0.
        gen.CommitEvery = 0;
        gen.CopyRows = 100;
        // Called directly, the generator lets its value error through to the caller and does not
        // treat it as a failing row to be skipped.
        EXPECT_THROW(gen.Run({}), EDataGenValue) << userTransaction;
        EXPECT_EQ(session.TransactionStatus(), userTransaction ? TDBTxStatus::InTransaction : TDBTxStatus::Idle)
            << userTransaction;
        // The user's own BEGIN, sent as plain SQL, is not part of this depth, so 0 is expected in
        // both passes.
        EXPECT_EQ(session.TransactionDepth(), 0) << userTransaction;
        EXPECT_EQ(session.ExecSQLScalar(u"SELECT count(*) FROM g.items"_s).toString(), u"0"_s) << userTransaction;
        if (userTransaction)
            session.ExecSQL(u"ROLLBACK"_s);
    }
}

TEST_F(DataGenerate, RowErrorsAreLoggedAskedAndSkipped)
{
    // Keys 3 and 5 are taken, so a run of seven rows fails twice and writes five.
    db->exec(u"INSERT INTO g.items (id, code) VALUES (3, 'x'), (5, 'y')"_s);
    QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"items"_s);
    w->rdoNormal->setChecked(true);
    w->txtCount->setText(u"7"_s);
    simpleRules(w->ColParams);
    for (const char *name : {"id", "code"}) {
        col(w, QString::fromLatin1(name)).SetType = stSeqNum;
        col(w, QString::fromLatin1(name)).NumFrom = 1;
        col(w, QString::fromLatin1(name)).Marume = 1;
    }
    sink.answerWith(IDYES);                  // generate?
    sink.answerWith(IDYES, {}, {true});      // go on, and ignore later errors
    w->btnExecClick();
    EXPECT_EQ(sink.last().Text, u"データ生成中にエラーが発生しました。\r\n処理を継続しますか？"_s) << sink.last().Text.toStdString();
    EXPECT_EQ(sink.last().CheckCaptions, QStringList{u"以降のエラーを無視する"_s});
    EXPECT_EQ(scalar(u"SELECT string_agg(id::text, ',' ORDER BY id) FROM g.items"_s), u"1,2,3,4,5,6,7"_s);
    const QStringList lines = log(w);
    // The second failure is not asked about any more but is still logged.
    EXPECT_EQ(lines.filter(u"duplicate key"_s).size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(u"5 件のデータを確定"_s)) << lines.join(u'|').toStdString();

    // Answering No stops at the first failing row; what went before is committed.
    db->exec(u"DELETE FROM g.items WHERE id NOT IN (3, 5)"_s);
    // Just the two seeded rows are left, and row 3 is the first to fail again. The choice to
    // ignore errors was for the earlier run only, so the question comes back; rows 1 and 2 stay
    // beside the seeded 3 and 5.
    sink.answerWith(IDYES);
    sink.answerWith(IDNO);
    w->btnExecClick();
    EXPECT_EQ(scalar(u"SELECT string_agg(id::text, ',' ORDER BY id) FROM g.items"_s), u"1,2,3,5"_s);
    delete w.data();
}

// A value the column's type refuses fails the row with a server error that names no
// column: the log and the test's message name the column and its type.
TEST_F(DataGenerate, AValueTheColumnRefusesIsToldWithTheColumnAndItsType)
{
    // Nine digits where numeric(7,2) takes five before the point, 15 characters for a length of
    // 10, and 7 for a length of 6.
    const struct {
        const char *column, *value, *type;
    } cases[] = {
        {"price", "123456789", "numeric(7,2)"},
        {"kind", "longer than ten", "character varying(10)"},
        {"code", "1234567", "character(6)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        db->exec(u"DELETE FROM g.items"_s);
        QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"items"_s);
        w->rdoNormal->setChecked(true);
        w->txtCount->setText(u"2"_s);
        simpleRules(w->ColParams);
        for (const char *name : {"id", "code"}) {
            col(w, QString::fromLatin1(name)).SetType = stSeqNum;
            col(w, QString::fromLatin1(name)).NumFrom = 1;
            col(w, QString::fromLatin1(name)).Marume = 1;
        }
        // Set after the loop above, so for code this replaces the sequence it has just been given.
        col(w, QString::fromLatin1(c.column)).SetType = stIn;
        col(w, QString::fromLatin1(c.column)).Variable = {QString::fromLatin1(c.value)};
        // The exact sentence expected, with column, declared type and offending value, as the
        // server's own error does not say which column was meant.
        const QString told = u"列「%1」(%2) は値「%3」を受け付けません。"_s.arg(QString::fromLatin1(c.column),
                                                                           QString::fromLatin1(c.type),
                                                                           QString::fromLatin1(c.value));
        sink.answerWith(IDYES);                  // generate?
        sink.answerWith(IDYES, {}, {true});      // go on, and ignore later errors
        conn->dbsMain.ClearTrace();
        conn->dbsMain.SetTraceEnabled(true);
        w->btnExecClick();
        conn->dbsMain.SetTraceEnabled(false);
        const QStringList lines = log(w);
        // Two rows are requested and both are refused, so the sentence stands in the log twice,
        // although the second failure raised no question.
        EXPECT_EQ(lines.filter(told).size(), 2) << lines.join(u'\n').toStdString();
        // The column types are read once for the run, not again for each failing row.
        EXPECT_EQ(conn->dbsMain.TraceTexts().filter(u"format_type(a.atttypid"_s).size(), 1);
        EXPECT_EQ(scalar(u"SELECT count(*) FROM g.items"_s), u"0"_s);

        // The test has no log for this: the same sentence must be in its message, and its
        // transaction must be closed after the failure.
        sink.answerWith(IDYES);
        w->btnTestClick();
        EXPECT_TRUE(sink.last().Text.contains(told)) << sink.last().Text.toStdString();
        EXPECT_FALSE(conn->dbsMain.InTransaction());
        delete w.data();
    }
}

// A number too large for its column fails the row with a server error that names no
// column, whether the number is a fixed value or a stored generated column's value:
// the log names the column and its type.
TEST_F(DataGenerate, ANumberTooLargeIsToldWithItsColumnAndType)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE g.fixed (id int, v numeric(3,1));"
                         "CREATE TABLE g.gen5 (qty int, price numeric(10,2),"
                         " total numeric(12,2) GENERATED ALWAYS AS (qty * price) STORED)"_s));
    // numeric(3,1) ends at 99.9, so 12345 fails directly. In gen5 the inputs fit their own
    // columns, but the product is about 2 * 10^17 while numeric(12,2) stays below 10^10, so the
    // generated column alone overflows. The expression is in PostgreSQL's own spelling, with the
    // cast it adds to qty.
    const struct {
        const char *table;
        std::function<void(TfrmDataGenerate *)> rules;
        QString told;
    } cases[] = {
        {"fixed",
         [](TfrmDataGenerate *w) {
             col(w, u"v"_s).SetType = stVar;
             col(w, u"v"_s).Variable = {u"12345"_s};
         },
         u"列「v」(numeric(3,1)) は値「12345」を受け付けません。"_s},
        {"gen5",
         [](TfrmDataGenerate *w) {
             col(w, u"qty"_s).SetType = stIn;
             col(w, u"qty"_s).Variable = {u"2000000000"_s};
             col(w, u"price"_s).SetType = stIn;
             col(w, u"price"_s).Variable = {u"99999999.99"_s};
         },
         u"生成列「total」(numeric(12,2)) の式 ((qty)::numeric * price) の値を格納できません。"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, QString::fromLatin1(c.table));
        w->rdoNormal->setChecked(true);
        w->txtCount->setText(u"2"_s);
        simpleRules(w->ColParams);
        // Applied after the reset, so the rules under test are the only ones in force.
        c.rules(w);
        sink.answerWith(IDYES);             // generate?
        sink.answerWith(IDYES, {}, {true}); // go on, and ignore later errors
        w->btnExecClick();
        const QStringList lines = log(w);
        // The server's text and the explaining sentence must both be logged, once for each of the
        // two rows.
        EXPECT_EQ(lines.filter(u"numeric field overflow"_s).size(), 2) << lines.join(u'\n').toStdString();
        EXPECT_EQ(lines.filter(c.told).size(), 2) << lines.join(u'\n').toStdString();
        delete w.data();
    }
}

// A run whose every row was refused ends with its count, and the window no longer says
// Esc would stop it.
TEST_F(DataGenerate, ARunWithEveryRowRefusedSaysNoRowsWereWritten)
{
    QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"items"_s);
    w->show();
    w->rdoNormal->setChecked(true);
    w->txtCount->setText(u"3"_s);
    simpleRules(w->ColParams);
    col(w, u"id"_s).SetType = stSeqNum;
    col(w, u"id"_s).NumFrom = 1;
    col(w, u"id"_s).Marume = 1;
    col(w, u"code"_s).SetType = stIn;
    // Seven characters for character(6), so no row can be stored.
    col(w, u"code"_s).Variable = {u"1234567"_s};
    // Collects the status bar texts that mention [ESC] and are not hidden within the window; a
    // hidden label that keeps its old text does not count.
    const auto escapeSaid = [&] {
        QStringList shown;
        for (const QLabel *l : w->stbStatus->findChildren<QLabel *>())
            if (l->isVisibleTo(w) && l->text().contains(u"[ESC]"_s))
                shown << l->text();
        return shown;
    };
    sink.answerWith(IDYES);
    sink.answerWith(IDYES, {}, {true});
    w->btnExecClick();
    const QStringList lines = log(w);
    // Guards the mid() below, which starts three lines before the end.
    ASSERT_GE(lines.size(), 3);
    // The count line appears even for 0 rows, followed by a blank and the closing line.
    EXPECT_EQ(lines.mid(lines.size() - 3),
              (QStringList{u"0 件のデータを確定"_s, QString(), u"データ作成処理が終了しました。"_s}))
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(scalar(u"SELECT count(*) FROM g.items"_s), u"0"_s);
    EXPECT_EQ(escapeSaid(), QStringList());
    delete w.data();
}

// The test draws the values of a serial column from a copy of its sequence: the preview
// shows the values the table would get next, and the sequence stays where it was.
TEST_F(DataGenerate, TheTestDrawsNoValueFromTheTablesSequences)
{
    // The three inserts use up 1 to 3 of the serial's sequence and 41 to 43 of g.other, so the
    // next values are 4 and 44.
    ASSERT_TRUE(db->exec(u"CREATE SEQUENCE g.other START 41;"
                         "CREATE TABLE g.serials (id serial PRIMARY KEY, name text, n bigint DEFAULT nextval('g.other'));"
                         "INSERT INTO g.serials (name) VALUES ('a'), ('b'), ('c')"_s));
    // Reads the sequences as tables. Calling nextval() to look would move them and spoil the
    // comparison.
    const auto states = [&] {
        return scalar(u"SELECT s.last_value || ',' || s.is_called || ' ' || o.last_value || ',' || o.is_called "
                      "FROM g.serials_id_seq s, g.other o"_s);
    };
    const QString before = states();
    ASSERT_EQ(before, u"3,true 43,true"_s);
    QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"serials"_s);
    w->rdoNormal->setChecked(true);
    w->LoadGeneratorSettings();
    w->rdoNormalClick();
    w->txtCount->setText(u"3"_s);
    // The serial column's rule is its default's nextval(); n keeps its default.
    ASSERT_EQ(item(w, u"id"_s)->text(3), u"固定値"_s);
    col(w, u"name"_s).SetType = stIn;
    col(w, u"name"_s).Variable = {u"x"_s};
    // Without a rule n takes its column default, so the preview must use a copy for sequences
    // reached through a default too, not just for those named in a rule.
    col(w, u"n"_s).SetType = stNone;
    sink.answerWith(IDYES);
    w->btnTestClick();
    TDBQuery *shown = w->fraData->qryData;
    ASSERT_EQ(shown->RecordCount(), 3) << sink.last().Text.toStdString();
    QStringList values;
    // Rows are counted from 1 in AsStringAt(). Joining id and n shows that both sequences advance
    // together, row by row.
    for (int r = 1; r <= 3; ++r)
        values << shown->FieldByName(u"id"_s)->AsStringAt(r) + u"/"_s + shown->FieldByName(u"n"_s)->AsStringAt(r);
    EXPECT_EQ(values, (QStringList{u"4/44"_s, u"5/45"_s, u"6/46"_s}));
    EXPECT_EQ(states(), before);
    // The rule must still name the table's own sequence after the test, as a real run that follows
    // has to draw from that one.
    EXPECT_EQ(FixedExpressionText(col(w, u"id"_s).Variable), u"nextval('g.serials_id_seq'::regclass)"_s);
    delete w.data();
}

// A value the generator itself refuses for the column's type ends the run with a
// message that names the column and its type.
TEST_F(DataGenerate, AValueTheGeneratorRefusesIsToldWithTheColumn)
{
    QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"items"_s);
    w->rdoNormal->setChecked(true);
    w->txtCount->setText(u"2"_s);
    simpleRules(w->ColParams);
    // id and code need values to satisfy NOT NULL; their start stays as the reset left it, since
    // the run is refused because of qty.
    col(w, u"id"_s).SetType = stSeqNum;
    col(w, u"id"_s).Marume = 1;
    col(w, u"code"_s).SetType = stSeqNum;
    col(w, u"code"_s).Marume = 1;
    col(w, u"qty"_s).SetType = stIn;
    // Beyond the integer range, which ends at 2147483647.
    col(w, u"qty"_s).Variable = {u"99999999999"_s};
    // One answer is enough: the run ends with a message and does not ask whether to go on, as it
    // would for a row the server refused.
    sink.answerWith(IDYES);
    w->btnExecClick();
    EXPECT_TRUE(sink.last().Text.startsWith(u"列「qty」(integer): "_s)) << sink.last().Text.toStdString();
    EXPECT_TRUE(sink.last().Text.contains(u"99999999999"_s)) << sink.last().Text.toStdString();
    delete w.data();
}

TEST_F(DataGenerate, ParentDependentRun)
{
    QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"items"_s);
    w->LoadGeneratorSettings();
    ASSERT_TRUE(w->rdoMaster->isChecked());
    w->rdoNormalClick();
    // The same lower and upper count fixes the number of children, here two for each parent row.
    w->txtCountFrom->setText(u"2"_s);
    w->txtCountTo->setText(u"2"_s);
    simpleRules(w->ColParams);
    db->exec(u"CREATE SEQUENCE g.s"_s);
    col(w, u"id"_s).SetType = stVar;
    // Sequence rules restart for each parent, so a numbered id would repeat. A server sequence
    // keeps running across parents.
    col(w, u"id"_s).Variable = {u"nextval('g.s')"_s};
    col(w, u"code"_s).SetType = stSeqNum;
    col(w, u"code"_s).NumFrom = 1;
    col(w, u"code"_s).Marume = 1;
    col(w, u"pid"_s).SetType = stMaster;
    col(w, u"pid"_s).LinkColumn = u"pid"_s;
    col(w, u"note"_s).SetType = stMaster;
    // A parent rule may take any column of the parent row; here the label goes into note, which
    // shows that pid and note came from the same row.
    col(w, u"note"_s).LinkColumn = u"label"_s;
    sink.answerWith(IDYES);
    w->btnExecClick();
    // Three parents with two children each: code runs 1, 2 and starts again at 1 for the next
    // parent.
    EXPECT_EQ(scalar(u"SELECT string_agg(pid || ':' || note || ':' || code, ',' ORDER BY pid, code) FROM g.items"_s),
              u"1:one:1,1:one:2,2:two:1,2:two:2,3:three:1,3:three:2"_s)
        << "two children per parent, sequences restarting per parent";

    // A lower count of 0 is refused before the run is confirmed, so no answer is queued for it.
    w->txtCountFrom->setText(u"0"_s);
    w->txtCountTo->setText(u"3"_s);
    w->btnExecClick();
    EXPECT_EQ(sink.last().Text, u"作成件数を入力して下さい。"_s);
    delete w.data();
}

TEST_F(DataGenerate, UpdateRun)
{
    db->exec(u"INSERT INTO g.items (id, code, note) SELECT g, 'c' || g, 'old' FROM generate_series(1, 5) g"_s);
    QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"items"_s);
    w->rdoUpdate->setChecked(true);
    simpleRules(w->ColParams);
    col(w, u"note"_s).SetType = stVar;
    col(w, u"note"_s).Variable = {u"'*****'"_s};
    col(w, u"qty"_s).SetType = stSeqNum;
    col(w, u"qty"_s).NumFrom = 100;
    col(w, u"qty"_s).Marume = 1;
    // An unfinished condition: the run is confirmed, the server rejects the statement, and the
    // user is pointed to the WHERE clause. All five rows must still hold the old text.
    w->txtWhere->Lines()->SetText(u"id >"_s);
    sink.answerWith(IDYES);
    w->btnExecClick();
    EXPECT_EQ(sink.last().Text, u"エラーが発生しました。WHERE句の指定に誤りがないかご確認ください。"_s);
    EXPECT_EQ(scalar(u"SELECT count(*) FROM g.items WHERE note = 'old'"_s), u"5"_s);

    w->txtWhere->Lines()->SetText(u"id > 2"_s);
    sink.answerWith(IDYES);
    w->btnExecClick();
    // The confirmation is the last message, so no error followed it.
    EXPECT_EQ(sink.requests()[sink.requests().size() - 1].Text, u"データを更新します。よろしいですか？"_s);
    // The sequence counts the rows that are updated, not those of the table: ids 3, 4 and 5 get
    // 100, 101 and 102, while 1 and 2 keep a NULL qty, shown as "-".
    EXPECT_EQ(scalar(u"SELECT string_agg(id || ':' || note || ':' || coalesce(qty::text, '-'), ',' ORDER BY id) FROM g.items"_s),
              u"1:old:-,2:old:-,3:*****:100,4:*****:101,5:*****:102"_s);
    EXPECT_EQ(log(w).last(), u"データ更新処理が終了しました。"_s);

    // A table without a primary key cannot be updated.
    QPointer<TfrmDataGenerate> nokey = new TfrmDataGenerate(conn, u"g"_s, u"colors"_s);
    nokey->rdoUpdate->setChecked(true);
    // A valid rule is set so that the missing key is what stops the update.
    nokey->ColParams[0].SetType = stVar;
    nokey->ColParams[0].Variable = {u"'x'"_s};
    nokey->btnExecClick();
    EXPECT_EQ(sink.last().Text, u"主キーのないテーブルのUPDATEは行えません。"_s);
    delete nokey.data();
    delete w.data();
}

TEST_F(DataGenerate, TestShowsRowsAndLeavesNothingBehind)
{
    QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"items"_s);
    w->rdoNormal->setChecked(true);
    w->txtCount->setText(u"500"_s);
    simpleRules(w->ColParams);
    for (const char *name : {"id", "code"}) {
        col(w, QString::fromLatin1(name)).SetType = stSeqNum;
        col(w, QString::fromLatin1(name)).NumFrom = 1;
        col(w, QString::fromLatin1(name)).Marume = 1;
    }
    // Asked on the generator's session, since a temporary table made in a transaction still open
    // would not be visible to another one.
    const auto tempTables = [&] {
        return conn->dbsMain.ExecSQLScalar(u"SELECT count(*) FROM pg_class WHERE relpersistence = 't' AND relname LIKE 'items%'"_s)
            .toInt();
    };
    sink.answerWith(IDYES);
    w->btnTestClick();
    // 500 rows are requested, but the test shows 100 at most.
    EXPECT_EQ(w->fraData->qryData->RecordCount(), 100) << sink.last().Text.toStdString();
    EXPECT_EQ(scalar(u"SELECT count(*) FROM g.items"_s), u"0"_s);
    EXPECT_EQ(tempTables(), 0);
    EXPECT_FALSE(conn->dbsMain.InTransaction());

    // A failing test leaves nothing behind either, also inside the user's transaction.
    conn->dbsMain.ExecSQL(u"BEGIN"_s);
    col(w, u"qty"_s).SetType = stIn;
    // A text that cannot become an integer makes the test fail after it has started, the case in
    // which something could be left behind.
    col(w, u"qty"_s).Variable = {u"not a number"_s};
    sink.answerWith(IDYES);
    w->btnTestClick();
    EXPECT_TRUE(sink.last().Text.contains(u"not a number"_s)) << sink.last().Text.toStdString();
    EXPECT_EQ(tempTables(), 0);
    // The clean-up must stop at the test's own work and keep the user's transaction open.
    EXPECT_TRUE(conn->dbsMain.InTransaction());
    conn->dbsMain.ExecSQL(u"ROLLBACK"_s);
    delete w.data();
}

TEST_F(DataGenerate, LinkTablesCycleOrGiveNull)
{
    TColParamList cols = {TColParams{}, TColParams{}};
    cols[0].ColumnName = u"name"_s;
    cols[0].DataType = u"text"_s;
    cols[0].SetType = stLink;
    cols[0].LinkOwner = u"g"_s;
    cols[0].LinkTable = u"colors"_s;
    cols[0].LinkColumn = u"name"_s;
    cols[1] = cols[0];
    // Both columns link to the same column name, but the second points to the table without rows.
    cols[1].LinkTable = u"nothing"_s;
    TGenSettings s;
    datagen::Seed(1);
    TDataGenerator gen(conn->dbsMain, cols, {}, s, u"g"_s, u"colors"_s);
    // Values are asked for here without Run(), so the link queries are opened by hand first and
    // freed by hand at the end.
    gen.PrepareLinkQueries();
    QStringList seen;
    // More rows than the three linked ones, so the values must come round again and not run dry
    // after the third.
    for (int i = 0; i < 40; ++i) {
        const QVariantList v = gen.GenerateValues(i);
        ASSERT_EQ(v.size(), 2);
        EXPECT_TRUE(v[1].isNull()) << "an empty linked table gives NULL";
        seen << v[0].toString();
    }
    // The linked table is read from its first row; only later rows may come in another order,
    // hence the set comparison next.
    EXPECT_EQ(seen.first(), u"red"_s);
    EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()), QSet<QString>({u"red"_s, u"green"_s, u"blue"_s}));
    gen.FreeLinkQueries();
}

// A settings file that cannot be read says so, names itself, and leaves the window with the
// rules a table without a file gets.
TEST_F(DataGenerate, ADamagedSettingsFileIsNamedAndTheDefaultsApply)
{
    // The file is found by table name alone, without the schema. One left over would change the
    // defaults recorded below, so it is removed first.
    const QString file = GeneratorSettingsFile(u"items"_s);
    QFile::remove(file);
    // Boils the list down to "name=rule" strings, so that two windows can be compared in one step.
    const auto rules = [](TfrmDataGenerate *w) {
        QStringList list;
        for (int i = 0; i < w->lstColumn->topLevelItemCount(); ++i)
            list << w->lstColumn->topLevelItem(i)->text(0) + u'=' + w->lstColumn->topLevelItem(i)->text(3);
        return list;
    };
    QStringList defaults;
    {
        QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"items"_s);
        w->LoadGeneratorSettings();
        defaults = rules(w);
        delete w.data();
    }
    // Ensures that the recorded list really holds default rules; two lists without rules would be
    // equal as well and prove nothing.
    ASSERT_TRUE(defaults.contains(u"id=連番"_s));
    // The first text breaks off inside its elements, so the XML reader fails and the message gives
    // a line. The second is well formed but has a word where a number belongs, so the message
    // names the element.
    const struct {
        const char *name;
        QByteArray text;
        const char *problem;
    } cases[] = {
        {"cut short", "<?xml version=\"1.0\"?><KTDOC KTDOC-VERSION=\"2\"><DATAGEN MODE=\"0\" COUNT=\"5\">"
                      "<COL0 NAME=\"id\" SETTYPE=\"6\"/>", "行"},
        {"a value that is no number", "<KTDOC KTDOC-VERSION=\"2\"><DATAGEN MODE=\"0\" COUNT=\"many\"/></KTDOC>",
         "DATAGEN"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        const qsizetype before = sink.requests().size();
        // Answers the question whether the earlier settings should be loaded; the complaint about
        // the file comes after it.
        sink.answerWith(IDYES);
        QStringList shown;
        // The window runs modally; it is looked at once it has read its settings.
        QTimer poll;
        poll.setInterval(20);
        // ShowWindow() does not return while the window is open, so the check runs from a timer
        // inside its event loop. It waits for two new messages, the question and the complaint,
        // then records the rules and triggers the exit action, which lets ShowWindow() return.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            auto *w = modal ? modal->findChild<TfrmDataGenerate *>() : nullptr;
            if (!w || sink.requests().size() < before + 2)
                return;
            poll.stop();
            shown = rules(w);
            w->btnExit->trigger();
        });
        poll.start();
        TfrmDataGenerate::ShowWindow(conn, u"g"_s, u"items"_s);
        // Fatal, because the two messages are read by index right after.
        ASSERT_EQ(sink.requests().size(), before + 2);
        EXPECT_EQ(sink.requests()[before].Text, u"前回の設定値を読み込みますか？"_s);
        const QString message = sink.requests()[before + 1].Text;
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(file))) << message.toStdString();
        EXPECT_TRUE(message.contains(u"壊れている"_s)) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.problem))) << message.toStdString();
        EXPECT_TRUE(message.contains(u"既定の設定を使います"_s)) << message.toStdString();
        EXPECT_EQ(shown, defaults);
    }
    // Keeps the damaged file from being offered to a later window for a table of this name.
    QFile::remove(file);
}

// With a parent table the window's own defaults number the key afresh for every parent
// row: before the run it says which unique columns will repeat, and No runs nothing.
TEST_F(DataGenerate, APerParentSequenceInAUniqueColumnIsAskedAboutBeforeTheRun)
{
    // With a saved file the window would first ask about loading it, and the rules would not be
    // the defaults.
    QFile::remove(GeneratorSettingsFile(u"items"_s));
    const struct {
        const char *name;
        bool keepDefaults;
        const char *columns;   // null: no warning
    } cases[] = {
        {"the defaults", true, "id, kind"},
        {"keys from elsewhere", false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"items"_s);
        w->LoadGeneratorSettings();
        w->rdoNormalClick();
        ASSERT_TRUE(w->rdoMaster->isChecked());
        w->txtCountFrom->setText(u"2"_s);
        w->txtCountTo->setText(u"2"_s);
        // id now comes from a server sequence that does not restart, and kind gets no rule and
        // stays NULL, which a unique constraint accepts many times. Nothing can repeat, so the
        // ordinary question is expected.
        if (!c.keepDefaults) {
            db->exec(u"CREATE SEQUENCE IF NOT EXISTS g.s"_s);
            col(w, u"id"_s).SetType = stVar;
            col(w, u"id"_s).Variable = {u"nextval('g.s')"_s};
            col(w, u"kind"_s).SetType = stNone;
        }
        // The run is started with a real click on the toolbar button, which needs the window to be
        // active.
        ASSERT_TRUE(testsupport::activateWindow(w));
        const qsizetype before = sink.requests().size();
        sink.answerWith(IDNO);
        testsupport::clickControl(w->tolCmd->widgetForAction(w->btnExec));
        // One message in both cases: the warning takes the place of the ordinary question and is
        // not added to it.
        ASSERT_EQ(sink.requests().size(), before + 1);
        const TMessageRequest &asked = sink.requests()[before];
        if (c.columns) {
            EXPECT_TRUE(asked.Text.contains(u"一意の列 "_s + QString::fromLatin1(c.columns) + u" に同じ値"_s))
                << asked.Text.toStdString();
            // No is the preselected button, so pressing Enter without reading does not start a run
            // that would fail on repeated keys.
            EXPECT_EQ(asked.Flags, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
        } else {
            EXPECT_EQ(asked.Text, u"データを生成します。よろしいですか？"_s);
        }
        EXPECT_EQ(scalar(u"SELECT count(*) FROM g.items"_s), u"0"_s);
        delete w.data();
    }
}

TEST_F(DataGenerate, SettingsAreOfferedForTheSameTableNameInAnotherSchema)
{
    db->exec(u"CREATE SCHEMA h; CREATE TABLE h.items (id int PRIMARY KEY, note text)"_s);
    QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(conn, u"g"_s, u"items"_s);
    w->rdoNormal->setChecked(true);
    w->txtCount->setText(u"3"_s);
    simpleRules(w->ColParams);
    col(w, u"id"_s).SetType = stSeqNum;
    col(w, u"id"_s).NumFrom = 7;
    col(w, u"id"_s).Marume = 2;
    col(w, u"note"_s).SetType = stIn;
    col(w, u"note"_s).Variable = {u"x"_s, u"y"_s};
    // code has no counterpart in h.items. It stands second in g.items, as note does in h.items, so
    // matching by position would put this rule on note.
    col(w, u"code"_s).SetType = stVar;
    col(w, u"code"_s).Variable = {u"'c'"_s};
    // Stored under the table's name only, which is why the window for h.items finds it.
    w->SaveGeneratorSettings();
    delete w.data();

    QPointer<TfrmDataGenerate> other = new TfrmDataGenerate(conn, u"h"_s, u"items"_s);
    sink.answerWith(IDYES);
    other->LoadGeneratorSettings();
    EXPECT_EQ(sink.last().Text, u"前回の設定値を読み込みますか？"_s);
    EXPECT_TRUE(other->rdoNormal->isChecked());
    EXPECT_EQ(other->txtCount->text(), u"3"_s);
    // Start 7 and step 2, as they were saved.
    EXPECT_EQ(item(other, u"id"_s)->text(4), u"7～(2)"_s);
    EXPECT_EQ(item(other, u"note"_s)->text(4), u"x,y"_s);
    // Index 1 is note in h.items but code in g.items; getting x and y here shows that entries are
    // matched by column name.
    EXPECT_EQ(other->ColParams[1].Variable, QStringList({u"x"_s, u"y"_s}));
    delete other.data();
}

} // namespace
