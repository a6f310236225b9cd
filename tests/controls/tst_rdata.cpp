// The result frame against the test server: opening and sorting, the edit switch, the
// row limit of table hosts, the whole-result copy and the spreadsheet output with every
// kind of value, Esc during both, comment titles, deletion, NULL by Ctrl+0, the
// aggregates (inside the user's transaction too) and the fetch bound.
#include "controls/fxlssql.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "controls/rdata.h"
#include "core/ktglobals.h"
#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbtestutil.h"
#include "platform/db/dbtypes.h"
#include "platform/xlsxwriter.h"
#include "support/activeframe.h"
#include "support/messagesink.h"
#include "support/trace.h"
#include "support/xlsxread.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The window a frame sits on, answering as the SQL window does or as the table editor's
// data page does for its table.
class TestHost : public QWidget, public TResultHost {
public:
    // The kind decides the answers below and may be changed between two openings, as the row limit
    // test does: the frame asks the host, so the next statement follows the new kind.
    enum Kind { SqlWindow, TableEditor };
    Kind kind = SqlWindow;
    // RowLimit reads through this pointer without a check, so SetUp sets it before it makes the
    // frame.
    QLineEdit *txtRecord = nullptr;
    // The table editor's column grid: names in column 1, comments in column 6.
    TktStringGrid *columns = nullptr;

    bool ShowsRelation() const override { return kind == TableEditor; }
    QString RowLimit() const override { return txtRecord->text(); }
    // In the SQL window large objects and byte strings are closed to editing. A test that edits or
    // pastes bytes has to make the host a TableEditor first.
    bool MayEdit(TValueKind k) const override
    {
        return kind == TableEditor || (k != TValueKind::LargeObject && k != TValueKind::ByteString);
    }
    bool KeepsColumnWidths() const override { return kind == TableEditor; }
    bool ReleasesEditSwitch() const override { return kind == SqlWindow; }
    // The answer is empty for the SQL window and as long as no column grid was given; the comment
    // titles test is the one that sets the grid.
    QString ColumnComment(const QString &name) const override
    {
        return kind == TableEditor && columns ? ColumnListComment(*columns, 1, 6, name) : QString();
    }
};

class Frame : public dbtest::DbTest {
protected:
    static void SetUpTestSuite()
    {
        createDatabase(u"rdata"_s);
        // The tables are made once for the suite and shared by its tests. Their rows are not:
        // SetUp empties the tables before each test, so a test may insert any key it likes into
        // kinds and pd.
        s_fresh->exec(uR"(
            CREATE TABLE t (id int PRIMARY KEY, name text, qty numeric, note text);
            CREATE TABLE nokey (a int, b text);
            CREATE TABLE kinds (id int PRIMARY KEY, n text, e text, b bytea, big text, arr int[],
                                j json, num numeric, ts timestamptz, d date, jp text);
            CREATE TABLE pd (id int PRIMARY KEY, ts timestamp, tz timestamptz, d date);
        )"_s);
    }
    void SetUp() override
    {
        DbTest::SetUp();
        // Each test starts from the same three records in t, with note NULL in all of them. The
        // expected counts, sums and orders below rest on these values, so a change here reaches
        // many tests.
        db.ExecSQL(u"TRUNCATE t, nokey, kinds, pd"_s);
        db.ExecSQL(uR"(INSERT INTO t VALUES (1, 'pear', 2, NULL), (2, 'apple', .5, NULL),
                       (3, 'plum', 10, NULL))"_s);
        db.ExecSQL(u"INSERT INTO nokey VALUES (1, 'x')"_s);
        // The expected texts of time stamps with a zone end in +00, which holds only while the
        // session shows them in UTC.
        db.ExecSQL(u"SET timezone = 'UTC'"_s);
        // Option is shared by the whole program, so what one test sets would still be there in the
        // next. The settings that the copy, the output and the editing depend on are therefore put
        // back here, not at the end of the tests.
        Option.UpdateMode = true;
        Option.UpdateToCommit = true;
        Option.PasteDialog = false;
        Option.PasteTitle = tmColumnName;
        Option.PasteColumn = 0;
        Option.ExcelDialog = false;
        Option.ExcelRefresh = false;
        Option.ExcelMode = 0;
        Option.ExcelTitle = tmColumnName;
        Option.ExcelSheet.clear();
        Option.ExcelForm.clear();
        Option.ExcelTop = 0;
        Option.ExcelLeft = 0;
        // The folder ends in a slash because the name and the extension are simply put after it:
        // with the table name SQL the save dialog offers SQL.XLSX in this folder.
        Option.ExcelDir = out.path() + u'/';
        Option.ExcelExt = u".XLSX"_s;
        host = new TestHost;
        auto *layout = new QVBoxLayout(host);
        txtRecord = new QLineEdit(host);
        host->txtRecord = txtRecord;
        layout->addWidget(txtRecord);
        frame = new TfraData(host);
        layout->addWidget(frame);
        frame->SetConnection(&db);
        host->resize(700, 400);
        // Clicks and keys need an active window with the focus, so a host that can't be activated
        // ends the set-up here instead of failing later in a less clear way.
        ASSERT_TRUE(testsupport::activateWindow(host));
    }
    // The host is the parent of the line edit, the layout and the frame, so deleting it frees them
    // too; none of them may be deleted separately here.
    void TearDown() override { delete host; }
    // The order matters: the statement is set, prepared, then run. Tests that need something
    // between the last two steps, a parameter's value or a fetch limit, write the three calls out
    // themselves.
    void open(const QString &sql)
    {
        frame->SetSQL(sql);
        frame->Prepare();
        frame->Open();
    }
    // Reads one field down the records, which are numbered from 1. AsStringAt takes the record
    // number, so the current record does not have to be moved for it.
    QStringList column(int field)
    {
        QStringList values;
        TDBQuery *q = frame->qryData;
        for (int r = 1; r <= q->RecordCount(); ++r)
            values << q->Fields(field)->AsStringAt(r);
        return values;
    }

    // Answers the spreadsheet options dialog of the next output; `after` runs once the
    // dialog has ended, before the output starts.
    void answerXlsDialog(const TXlsOutputChoice &choice, const std::function<void()> &after = {})
    {
        // The timer can fire only once an event loop runs, which is the modal dialog's own. So
        // this has to be called before the click that opens the dialog. The choice and the
        // callback are captured by value, as callers pass temporaries that are gone by then.
        QTimer::singleShot(0, [choice, after] {
            auto *dialog = qobject_cast<TfrmXlsSQL *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->txtSaveFile->setText(choice.FileName);
            dialog->txtSheet->setText(choice.SheetName);
            dialog->txtFormFile->setText(choice.FormFile);
            // A choice counts rows from 0 and the dialog's box from 1, so Row 2 is typed as 3 and
            // the output starts in the sheet's third row.
            dialog->txtRow->SetValueInt(choice.Row + 1);
            dialog->cmbColumn->setCurrentIndex(choice.Column);
            dialog->btnOk->click();
            if (after)
                after();
        });
    }
    // Takes the way past the dialog: the choice goes straight to the frame. An output that ran to
    // its end has done as many records as the total, so the two counters must agree. The file name
    // is returned so that the call can stand inside ReadXlsx.
    QString write(const TXlsOutputChoice &choice)
    {
        int done = 0;
        int total = 0;
        EXPECT_TRUE(frame->WriteSpreadsheet(choice, &done, &total));
        EXPECT_EQ(done, total);
        return choice.FileName;
    }

    TestHost *host = nullptr;
    QLineEdit *txtRecord = nullptr;
    TfraData *frame = nullptr;
    // Stands in for the message boxes: it keeps what was asked and gives the answer set by
    // answerWith, which therefore has to be set before the call that asks.
    testsupport::MessageRecorder boxes;
    // A folder of its own for each test, removed with the fixture. Tests that list its files can
    // thus expect exactly what they wrote themselves.
    QTemporaryDir out;
};

// Every kind of value, as the copy and the spreadsheet output meet it.
void insertKinds(TDBConnection &db, const QString &big)
{
    // The raw literal holds a real tab and a real line feed in the second record. The first record
    // sets NULL beside the empty text, and the second has empty bytes, so that a writer which
    // mixes these up is caught. The long text is bound as a parameter, as each caller needs
    // another length.
    db.ExecSQL(uR"(INSERT INTO kinds VALUES
        (1, NULL, '', '\x00ff0041'::bytea, :BIG, '{1,NULL,3}', '{"a": [1, "b"]}',
         1234567890123456789012345678901234567890.5, '2024-02-29 23:59:59.123456+00', 'infinity', '日本語のテキスト'),
        (2, 'tab	in', 'quote"in', '\x'::bytea, 'line
end', '{}', 'null', -0.25, '-infinity', '-infinity', 'ｶﾀｶﾅ'))"_s,
               {big});
}

TEST_F(Frame, ShowsTheRecordGridFirstAndSwitchesToTheTransposedOne)
{
    open(u"SELECT * FROM t ORDER BY id"_s);
    EXPECT_TRUE(frame->GridType());
    EXPECT_TRUE(frame->grdData1->isVisible());
    // In this grid a record is a row; in the transposed one it is a column. The same three records
    // are therefore counted by rowCount here and by columnCount after the switch.
    EXPECT_EQ(frame->grdData1->model()->rowCount(), 3);
    testsupport::click(frame->findChild<QToolButton *>(u"btnGridType"_s));
    EXPECT_FALSE(frame->GridType());
    EXPECT_TRUE(frame->grdData2->isVisible());
    EXPECT_EQ(frame->grdData2->model()->columnCount(), 3);
    EXPECT_TRUE(frame->findChild<QToolButton *>(u"btnIns"_s)->isEnabled());
}

// The grid the frame keeps hidden follows the records only once it is shown: then it
// has every record read meanwhile, and the current one.
TEST_F(Frame, TheHiddenGridTakesTheRecordsReadMeanwhileWhenShown)
{
    open(u"SELECT g, 'v' || g AS v FROM generate_series(1, 20000) g"_s);
    ASSERT_TRUE(frame->GridType());
    // The click puts the focus and the current record into the grid; Ctrl+End then goes to the
    // last record, which makes the query read all 20000.
    testsupport::click(frame->grdData1->viewport(), frame->grdData1->GetCellRect(1, 0).center());
    testsupport::keyTo(frame->grdData1, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(frame->qryData->RecordCount(), 20000);
    EXPECT_EQ(frame->grdData1->model()->rowCount(), 20000);
    // The records are read, but the hidden grid has not been told of them. It still has no
    // columns, and that is what spares the work of keeping two grids up to date.
    EXPECT_EQ(frame->grdData2->model()->columnCount(), 0);
    testsupport::click(frame->findChild<QToolButton *>(u"btnGridType"_s));
    EXPECT_EQ(frame->grdData2->model()->columnCount(), 20000);
    // Model columns count from 0, so index 19999 is record 20000, the one Ctrl+End went to in the
    // other grid.
    EXPECT_EQ(frame->grdData2->currentIndex().column(), 19999);
    // The grid that is hidden now lets its rows go, so the switch works the same way in both
    // directions.
    EXPECT_EQ(frame->grdData1->model()->rowCount(), 0);
    // The record is changed while the record grid is hidden. When that grid comes back it has to
    // stand on the first record, not on the last one it showed itself.
    frame->qryData->First();
    testsupport::click(frame->findChild<QToolButton *>(u"btnGridType"_s));
    EXPECT_EQ(frame->grdData1->model()->rowCount(), 20000);
    EXPECT_EQ(frame->grdData1->currentIndex().row(), 0);
}

TEST_F(Frame, ATitleClickSortsByThatColumnAndAgainDescending)
{
    frame->SetSQL(u"SELECT id, name FROM t WHERE id > :LOW;"_s);
    frame->Prepare();
    // A parameter's value survives the re-sort.
    frame->qryData->ParamByName(u"LOW"_s).SetAsInteger(1);
    frame->Open();
    // Columns are counted from 0 here and from 1 in ORDER BY, so column 1 becomes ORDER BY 2.
    TColumn *name = frame->grdData1->Columns().at(1);
    frame->SortBy(name);
    // The closing semicolon has to go before the clause is added, or the clause would stand
    // outside the statement. LOW is 1, which leaves records 2 and 3: apple, then plum.
    EXPECT_EQ(frame->qryData->SQL(), u"SELECT id, name FROM t WHERE id > :LOW\nORDER BY 2"_s);
    EXPECT_EQ(column(1), (QStringList{u"apple"_s, u"plum"_s}));
    // The column is looked up again after the re-sort has opened the result anew, so the test does
    // not depend on the earlier column object still being there.
    frame->SortBy(frame->grdData1->Columns().at(1));
    EXPECT_EQ(frame->qryData->SQL(), u"SELECT id, name FROM t WHERE id > :LOW\nORDER BY 2 DESC"_s);
    EXPECT_EQ(column(1), (QStringList{u"plum"_s, u"apple"_s}));
}

TEST_F(Frame, AResultThatCannotBeWrittenSaysSoAndReleasesTheEditSwitch)
{
    auto *update = frame->findChild<QToolButton *>(u"btnUpdate"_s);
    // setChecked changes the switch without the clicked signal, so the frame gets no click from
    // it. The click() further down presses it as a user would, and the refusal has to let it up
    // again.
    update->setChecked(false);
    open(u"SELECT * FROM nokey"_s);
    update->click(); // down now
    EXPECT_EQ(boxes.last().Text, u"この結果セットには書き込み出来ません。"_s);
    EXPECT_FALSE(update->isChecked());
    EXPECT_FALSE(frame->findChild<QToolButton *>(u"btnDel"_s)->isEnabled());
    // The counterpart: t has a primary key, so the same click is accepted and the switch stays
    // down.
    open(u"SELECT * FROM t"_s);
    update->click();
    EXPECT_TRUE(update->isChecked());
    EXPECT_TRUE(frame->qryData->CanModify());
}

// The first rows come before any catalog read: the statement is the only one the session
// sends before them, and it is parsed once (no description of it first). Once they are
// shown, one catalog statement finds the key, and the grid writes by it; a result of a
// table without a key then says it cannot be written.
TEST_F(Frame, TheFirstRowsComeBeforeTheKeyLookupAndTheGridThenWritesByTheKey)
{
    TDBQuery *q = frame->qryData;
    db.ClearTrace();
    // Tracing starts just before the opening, with the trace emptied, so that the two counts below
    // hold nothing of what SetUp sent.
    db.SetTraceEnabled(true);
    open(u"SELECT * FROM t ORDER BY id"_s);
    EXPECT_EQ(db.TraceTexts(true), QStringList{u"SELECT * FROM t ORDER BY id"_s});
    // The key lookup runs from the event loop, so the test has to wait in one. A plain loop over
    // KeyLookupPending would never see it end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !q->KeyLookupPending(); }, 5000));
    // Two in all: the statement itself and one catalog statement. A third would mean that the key
    // costs more than one trip to the server.
    EXPECT_EQ(db.TraceTexts(true).size(), 2) << db.TraceTexts(true).join(u'\n').toStdString();
    db.SetTraceEnabled(false);
    EXPECT_TRUE(q->CanModify());
    EXPECT_TRUE(q->Fields(0)->IsKey());
    EXPECT_FALSE(q->Fields(1)->IsKey());
    EXPECT_TRUE(frame->findChild<QToolButton *>(u"btnIns"_s)->isEnabled());
    QAbstractItemModel *model = frame->grdData1->model();
    EXPECT_TRUE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    q->Edit();
    q->Fields(1)->SetAsString(u"quince"_s);
    q->Post();
    // Read through the other session, so the new name has to be committed and not merely sent.
    // Option.UpdateToCommit is set in SetUp.
    EXPECT_EQ(s_fresh->scalar(u"SELECT string_agg(name, ',' ORDER BY id) FROM t"_s), u"quince,apple,plum"_s);

    open(u"SELECT * FROM nokey"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !q->KeyLookupPending(); }, 5000));
    EXPECT_FALSE(q->CanModify());
    EXPECT_FALSE(frame->findChild<QToolButton *>(u"btnIns"_s)->isEnabled());
    EXPECT_FALSE(frame->findChild<QToolButton *>(u"btnUpdate"_s)->isChecked());
    // The refusal must not rest on the buttons alone: an edit begun directly on the query throws
    // as well.
    EXPECT_THROW(q->Edit(), EDBError);
}

// Rows still streaming are not read ahead for the key: the lookup waits for their end,
// and an edit meanwhile reads them and learns the key first, as a write would.
TEST_F(Frame, AnEditWhileTheRowsStillStreamLearnsTheKeyFirst)
{
    // Adds 29997 records to the three of SetUp, which makes the 30000 expected at the end. That is
    // enough for rows to be still on their way when the edit begins.
    db.ExecSQL(u"INSERT INTO t SELECT g, 'n' || g, g, NULL FROM generate_series(4, 30000) g"_s);
    open(u"SELECT * FROM t ORDER BY id"_s);
    TDBQuery *q = frame->qryData;
    QCoreApplication::processEvents();
    // Written as an either-or because the speed of the server decides which holds. What must not
    // occur is a lookup already done while rows are still coming in.
    EXPECT_TRUE(q->FetchedAll() || q->KeyLookupPending());
    q->Edit();
    // Edit returns with both settled: the rest of the rows is read and the key is known, so the
    // Post below can name the record by its key.
    EXPECT_FALSE(q->KeyLookupPending());
    EXPECT_TRUE(q->FetchedAll());
    q->Fields(1)->SetAsString(u"first"_s);
    q->Post();
    EXPECT_EQ(s_fresh->scalar(u"SELECT name FROM t WHERE id = 1"_s), u"first"_s);
    EXPECT_EQ(q->RecordCount(), 30000);
}

TEST_F(Frame, TableHostsGetTheRowLimitOnItsOwnLine)
{
    host->kind = TestHost::TableEditor;
    txtRecord->setText(u"2"_s);
    open(u"SELECT * FROM t -- every row"_s);
    // The statement ends in a -- comment. On the same line LIMIT 2 would become part of that
    // comment and the result would come back unlimited; the line break ahead of it prevents that.
    EXPECT_EQ(frame->qryData->SQL(), u"SELECT * FROM t -- every row\nLIMIT 2"_s);
    frame->qryData->Last();
    EXPECT_EQ(frame->qryData->RecordCount(), 2);
    // The limit box still says 2, yet the SQL window's statement goes out as written: the host's
    // kind decides, not the content of the box.
    host->kind = TestHost::SqlWindow;
    open(u"SELECT * FROM t"_s);
    EXPECT_EQ(frame->qryData->SQL(), u"SELECT * FROM t"_s);
}

TEST_F(Frame, TheCopyWritesEveryKindOfValueUnchanged)
{
    // 1,048,576 characters, far more than a spreadsheet cell takes; the copy has to write them
    // without cutting.
    const QString big(1 << 20, u'x');
    insertKinds(db, big);
    open(u"SELECT * FROM kinds ORDER BY id"_s);
    frame->btnCopyClick();
    EXPECT_EQ(boxes.last().Text, u"クリップボードに出力しました。"_s);
    // NULL is nothing between two tabs and the empty text is a pair of quotes. Quotes are added
    // where a value holds a tab, a quote or a line feed, so the JSON is quoted and {1,NULL,3} is
    // not, its commas being harmless here. Records end in CR LF, while the line feed inside a
    // value stays as it is.
    const QString expected = u"id\tn\te\tb\tbig\tarr\tj\tnum\tts\td\tjp\r\n"_s
        + u"1\t\t\"\"\t\\x00ff0041\t"_s + big
        + u"\t{1,NULL,3}\t\"{\"\"a\"\": [1, \"\"b\"\"]}\"\t1234567890123456789012345678901234567890.5\t"_s
        + u"2024-02-29 23:59:59.123456+00\tinfinity\t日本語のテキスト\r\n"_s
        + u"2\t\"tab\tin\"\t\"quote\"\"in\"\t\\x\t\"line\nend\"\t{}\tnull\t-0.25\t-infinity\t-infinity\tｶﾀｶﾅ\r\n"_s;
    const QString copied = QApplication::clipboard()->text();
    // The texts are compared by size and then by character, so a failure prints some 60 characters
    // around the first difference instead of two texts of a megabyte each.
    EXPECT_EQ(copied.size(), expected.size());
    for (qsizetype i = 0; i < std::min(copied.size(), expected.size()); ++i)
        if (copied[i] != expected[i]) {
            ADD_FAILURE() << "differs at " << i << ": " << copied.mid(i - 20, 60).toStdString() << " | "
                          << expected.mid(i - 20, 60).toStdString();
            break;
        }
}

TEST_F(Frame, CopyLeavesOutHiddenColumnsWithTheirSeparatorsAndFollowsTheDisplayOrder)
{
    open(u"SELECT id, name, qty FROM t ORDER BY id"_s);
    // Hiding id must take its comma away too, or the line would begin with an empty column. The
    // titles follow the moved order along with the values: qty,name and then 2,pear.
    frame->grdData1->horizontalHeader()->hideSection(0);
    frame->grdData1->MoveItem(2, 1); // qty before name
    // 1 chooses the comma as separator; 0, as SetUp leaves it, chooses the tab.
    Option.PasteColumn = 1;
    frame->btnCopyClick();
    EXPECT_EQ(QApplication::clipboard()->text(), u"qty,name\r\n2,pear\r\n0.5,apple\r\n10,plum\r\n"_s);
}

// A comma-separated copy is CSV that the server reads back as it was: an empty text and
// NULL stay apart, and a comma inside a value (or a title) stays inside it.
TEST_F(Frame, ACommaSeparatedCopyReadsBackAsItWasWritten)
{
    open(u"SELECT 1 AS id, ''::text AS e, NULL::text AS n, 'a,b'::text AS \"c,d\""_s);
    Option.PasteColumn = 1;
    frame->btnCopyClick();
    const QString copied = QApplication::clipboard()->text();
    // The empty text is written as two quotes and NULL as nothing, which is how the server's CSV
    // reading tells them apart. Without the quotes both would come back as NULL.
    EXPECT_EQ(copied, u"id,e,n,\"c,d\"\r\n1,\"\",,\"a,b\"\r\n"_s);
    db.ExecSQL(u"CREATE TEMP TABLE back (id int, e text, n text, c text)"_s);
    {
        // The block ends the copy object before the connection is used for the next query; while a
        // COPY is under way the session takes no other statement.
        TDBCopyIn copy(db, u"COPY back FROM STDIN (FORMAT csv, HEADER)"_s);
        copy.PutRows(copied);
        copy.End();
    }
    TDBQuery back(&db);
    // format writes booleans as f and t, and an empty text as nothing. So f|t||a,b says that e is
    // not NULL and is empty, that n is NULL, and that the comma stayed inside c.
    back.Open(u"SELECT format('%s|%s|%s|%s', e IS NULL, n IS NULL, e, c) FROM back"_s);
    EXPECT_EQ(back.Fields(0)->AsString(), u"f|t||a,b"_s);
}

// Either separator writes each value as the server's own text, which the server reads
// back as the same value: booleans, byte strings, and an empty text apart from NULL.
TEST_F(Frame, ATabOrCommaSeparatedCopyReadsBackAsTheSameValues)
{
    db.ExecSQL(u"CREATE TEMP TABLE back_src (id int, f boolean, t boolean, e text, n text, b bytea)"_s);
    db.ExecSQL(u"INSERT INTO back_src VALUES (1, false, true, '', NULL, '\\x00ff5c0a'::bytea)"_s);
    const struct {
        const char *what;
        int column;
        QString delimiter;
        QString copied;
    } cases[] = {
        {"tabs", 0, u"E'\\t'"_s, u"id\tf\tt\te\tn\tb\r\n1\tf\tt\t\"\"\t\t\\x00ff5c0a\r\n"_s},
        {"commas", 1, u"','"_s, u"id,f,t,e,n,b\r\n1,f,t,\"\",,\\x00ff5c0a\r\n"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open(u"SELECT * FROM back_src"_s);
        Option.PasteColumn = c.column;
        frame->btnCopyClick();
        const QString copied = QApplication::clipboard()->text();
        EXPECT_EQ(copied, c.copied);
        // LIKE gives the copy the source's column types, so each text is read back as its own
        // type. The table is dropped at the end of the round, since the next one creates it again
        // under the same name.
        db.ExecSQL(u"CREATE TEMP TABLE back_copy (LIKE back_src)"_s);
        {
            TDBCopyIn copy(db, u"COPY back_copy FROM STDIN (FORMAT csv, HEADER, DELIMITER "_s + c.delimiter + u")"_s);
            copy.PutRows(copied);
            copy.End();
        }
        // The join finds the record only if each column came back equal. An e that returned as
        // NULL would drop it, as NULL equals nothing; for the same reason n is tested with IS NULL
        // instead of being compared.
        EXPECT_EQ(db.ExecSQLScalar(u"SELECT count(*) FROM back_src s JOIN back_copy b ON b.id = s.id AND b.f = s.f"
                                   " AND b.t = s.t AND b.e = s.e AND b.n IS NULL AND b.b = s.b"_s)
                      .toString(),
                  u"1"_s);
        db.ExecSQL(u"DROP TABLE back_copy"_s);
    }
}

TEST_F(Frame, EscDuringTheCopyReportsWhatWasDoneNotSuccess)
{
    // The clipboard gets a known text first, so that the last check can show that an interrupted
    // copy leaves it untouched instead of putting half a result there.
    QApplication::clipboard()->setText(u"before"_s);
    open(u"SELECT g FROM generate_series(1, 5000) g"_s);
    // With the rows read beforehand, the key meets the copying and not the reading, and the
    // message can give the full total of 5000.
    frame->qryData->FetchAll();
    QTest::qWait(150); // the Esc poll looks at most every 100 ms
    // Esc pressed while the copy runs: its poll hands it to the window.
    QTimer::singleShot(0, host, [this] { testsupport::keyTo(host, Qt::Key_Escape); });
    frame->btnCopyClick();
    ASSERT_FALSE(boxes.requests().isEmpty());
    EXPECT_EQ(boxes.last().Text, u"クリップボードへの出力を中断しました。(999 / 5000)"_s);
    EXPECT_EQ(QApplication::clipboard()->text(), u"before"_s);
}

TEST_F(Frame, DeletingSelectedRecordsAsksOnceAndReopens)
{
    open(u"SELECT * FROM t ORDER BY id"_s);
    TktDBGridV *grid = frame->grdData1;
    // Records 1 and 3 are chosen, with one between them left out, so deleting a range from the
    // first to the last would be noticed: id 2 has to remain.
    grid->SelectedRows().Insert(frame->qryData->BookmarkAt(1));
    grid->SelectedRows().Insert(frame->qryData->BookmarkAt(3));
    boxes.answerWith(IDOK);
    frame->btnDelClick();
    EXPECT_EQ(boxes.last().Text, u"レコードを削除しますか？"_s);
    EXPECT_EQ(s_fresh->scalar(u"SELECT string_agg(id::text, ',') FROM t"_s), u"2"_s);
    // One record in the query as well as in the table: the grid shows the result read again after
    // the deletion.
    EXPECT_EQ(frame->qryData->RecordCount(), 1);
    EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::Idle); // committed, nothing left open
}

TEST_F(Frame, TheEditMenusDeleteIsTheConfirmedDeletionWithAutoCommit)
{
    open(u"SELECT * FROM t ORDER BY id"_s);
    TktDBGridV *grid = frame->grdData1;
    grid->SelectedRows().Insert(frame->qryData->BookmarkAt(1));
    grid->SelectedRows().Insert(frame->qryData->BookmarkAt(2));
    // The first round cancels. The selection has to survive that, since the second ClearCommand
    // deletes the same two records without their being chosen again.
    boxes.answerWith(IDCANCEL);
    grid->ClearCommand();
    EXPECT_EQ(boxes.last().Text, u"選択されたレコードをすべて削除してよいですか？"_s);
    EXPECT_EQ(s_fresh->scalar(u"SELECT count(*) FROM t"_s), u"3"_s);
    boxes.answerWith(IDOK);
    grid->ClearCommand();
    // Committed: another session sees it.
    EXPECT_EQ(s_fresh->scalar(u"SELECT count(*) FROM t"_s), u"1"_s);
    EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::Idle); // committed, nothing left open
}

TEST_F(Frame, CtrlZeroSetsNullOnlyWhileEditingIsOn)
{
    open(u"SELECT * FROM t ORDER BY id"_s);
    TktDBGridV *grid = frame->grdData1;
    grid->setFocus();
    // Position 1 of record 1 is the name pear, a value that is not NULL, so the NULL below can
    // come only from the key.
    testsupport::click(grid->viewport(), grid->GetCellRect(1, 1).center());
    testsupport::keyTo(grid, Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(frame->qryData->Fields(1)->IsNull());
    // Cancel drops the NULL that was set and brings pear back. Without it the check with the
    // switch off would find the NULL of the first round.
    frame->qryData->Cancel();
    frame->findChild<QToolButton *>(u"btnUpdate"_s)->setChecked(false);
    testsupport::keyTo(grid, Qt::Key_0, Qt::ControlModifier);
    EXPECT_FALSE(frame->qryData->Fields(1)->IsNull());
}

// Ctrl+0 on a cell whose editor holds typed text: the text is dropped with the value, and
// leaving the record writes NULL, not the typed text.
TEST_F(Frame, CtrlZeroOverTypedTextStoresNull)
{
    open(u"SELECT * FROM t ORDER BY id"_s);
    TktDBGridV *grid = frame->grdData1;
    testsupport::click(grid->viewport(), grid->GetCellRect(1, 1).center());
    // The click has opened the cell's editor, and the editor has the focus. The keys go to it, not
    // to the grid, because that is where a user's typing would be.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    testsupport::typeTextTo(editor, u"typed"_s);
    testsupport::keyTo(editor, Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(frame->qryData->Fields(1)->IsNull());
    EXPECT_EQ(editor->text(), QString());
    // Down leaves the record, and leaving is what writes it. An editor that still held the typed
    // text would hand it over at this moment and overwrite the NULL.
    testsupport::keyTo(editor, Qt::Key_Down);
    EXPECT_EQ(s_fresh->scalar(u"SELECT name IS NULL FROM t WHERE id = 1"_s), u"t"_s);
}

TEST_F(Frame, AggregatesComeFromTheServerOverTheWholeStatement)
{
    // Columns count from 0: name is 1, qty 2, note 3. The sum is 2 + 0.5 + 10 = 12.5. Over the
    // NULLs of note a count is 0, which is an answer, while a maximum has none and is reported as
    // no records. The sum over text fails on the server and gives the message for that.
    struct Case {
        const char *name;
        int column;
        TAggregate kind;
        const char16_t *message;
    } cases[] = {
        {"Count", 2, agCount, u"\"qty\"列の件数 = 3"},
        {"Sum", 2, agSum, u"\"qty\"列の合計 = 12.5"},
        {"Max", 1, agMax, u"\"name\"列の最大 = plum"},
        {"Min", 2, agMin, u"\"qty\"列の最小 = 0.5"},
        {"SumOfTextFails", 1, agSum, u"集計情報を求めることができません。"},
        {"CountOfAllNullIsZero", 3, agCount, u"\"note\"列の件数 = 0"},
        {"MaxOfAllNullHasNoRecords", 3, agMax, u"レコードがありません"},
    };
    open(u"SELECT * FROM t ORDER BY id"_s);
    frame->qryData->SetRecNo(1);
    for (const Case &c : cases) {
        frame->SelectedColumn = frame->grdData1->Columns().at(c.column);
        frame->Aggregate(c.kind);
        EXPECT_EQ(boxes.last().Text, QString::fromUtf16(c.message)) << c.name;
    }
}

TEST_F(Frame, CellsAreDrawnWithStripesNullMarksAndTheSelection)
{
    open(u"SELECT * FROM t ORDER BY id"_s);
    TktDBGridV *grid = frame->grdData1;
    // Record 3 is selected with the column range 1 to 1, while record 2 is the current one. That
    // gives one record with a cell inside the range and cells outside it, and keeps the current
    // record out of the selection.
    grid->SelectedRows().Insert(frame->qryData->BookmarkAt(3));
    grid->SetColStart(1);
    grid->SetColEnd(1);
    frame->qryData->SetRecNo(2);
    // Takes the color one pixel inside the cell's upper left corner, where the background shows
    // and the text does not reach. The view is grabbed anew at each call, so a change of
    // Option.AddStripe is seen.
    const auto backAt = [&](int recNo, int position) {
        const QImage image = grid->viewport()->grab().toImage();
        return image.pixelColor(grid->GetCellRect(recNo, position).topLeft() + QPoint(1, 1));
    };
    // Looks for a single strongly blue pixel in the cell. The thresholds leave room for smoothed
    // letter edges, and the exact shade and the font don't matter.
    const auto hasBlueText = [&](int recNo, int position) {
        const QImage image = grid->viewport()->grab().toImage();
        const QRect r = grid->GetCellRect(recNo, position);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() > 200 && c.red() < 80 && c.green() < 80)
                    return true;
            }
        return false;
    };
    // Odd records are striped, so record 3 is both striped and selected. Position 1, inside the
    // range, must show the selection and position 2, outside it, the stripe: the selection wins,
    // but only where it reaches.
    struct Case {
        const char *name;
        bool stripes;
        int recNo, position;
        QColor back;
    } cases[] = {
        {"OddRecordStriped", true, 1, 1, QColor(255, 255, 204)},
        {"EvenRecordPlain", true, 2, 0, grid->palette().color(QPalette::Base)},
        {"SelectedOddRecordKeepsTheSelection", true, 3, 1, grid->HighlightColor()},
        {"SelectedRecordOutsideTheRangeIsStriped", true, 3, 2, QColor(255, 255, 204)},
        {"NoStripesWhenSwitchedOff", false, 1, 1, grid->palette().color(QPalette::Base)},
    };
    for (const Case &c : cases) {
        Option.AddStripe = c.stripes;
        EXPECT_EQ(backAt(c.recNo, c.position), c.back) << c.name;
    }
    Option.AddStripe = true;
    // Position 3 is note, which is NULL in all three records; position 1 holds pear and must not
    // be drawn in the color of the NULL mark.
    EXPECT_TRUE(hasBlueText(1, 3)) << "(NULL) in blue";
    EXPECT_FALSE(hasBlueText(1, 1));
}

TEST_F(Frame, ADoubleClickOnATextCellEditsItInTheLongTextDialog)
{
    QString shown;
    // Puts a function in the place of the long text dialog. It notes the text it was given, hands
    // back another and answers as OK does, so no window has to be driven.
    SetValueDialogs({[&](TfraData &, QString &text, bool &isNull, bool readOnly) {
                         shown = text;
                         EXPECT_FALSE(readOnly);
                         text = u"長い\nテキスト"_s;
                         isNull = false;
                         return true;
                     },
                     {}});
    // The replacement refers to locals of this test and is kept outside it. The guard takes it out
    // on each way of leaving, a failed ASSERT included, before those locals are gone.
    const auto reset = qScopeGuard([] { SetValueDialogs({}); });
    open(u"SELECT * FROM t ORDER BY id"_s);
    TktDBGridV *grid = frame->grdData1;
    testsupport::click(grid->viewport(), grid->GetCellRect(2, 1).center());
    testsupport::doubleClick(grid->viewport(), grid->GetCellRect(2, 1).center());
    EXPECT_EQ(shown, u"apple"_s);
    // The dialog's text is in the record but not in the database: the query is in the edit state
    // until the move to the next record writes it.
    EXPECT_EQ(frame->qryData->State(), dsEdit);
    // Leaving the record writes it.
    testsupport::keyTo(grid, Qt::Key_Down);
    EXPECT_EQ(frame->qryData->State(), dsBrowse);
    EXPECT_EQ(s_fresh->scalar(u"SELECT name FROM t WHERE id = 2"_s), u"長い\nテキスト"_s);
}

TEST_F(Frame, ValueDialogsEndedWithOkOnAnUnchangedValueLeaveTheRecordAlone)
{
    // Inside the raw literal \n reaches the server as two characters, and its e'' syntax turns
    // them into a line feed. That makes the text one whose line ends an editor could change on the
    // way through.
    db.ExecSQL(uR"(INSERT INTO kinds (id, n, b) VALUES (1, e'x\ny', '\x00ff'), (2, NULL, NULL))"_s);
    // The SQL window's host refuses byte strings, so the two cases with bytes need the table
    // editor's.
    host->kind = TestHost::TableEditor;
    SetValueDialogs({[](TfraData &, QString &, bool &, bool) {
                         // the text given back as it was shown, line ends and all
                         return true;
                     },
                     [](TfraData &, TDBField &field, QByteArray &value, bool) {
                         // Gives back the field's own bytes, for the NULL record as well. The
                         // frame has to see that nothing changed and must not turn NULL into empty
                         // bytes.
                         value = field.AsBytes();
                         return true;
                     }});
    const auto reset = qScopeGuard([] { SetValueDialogs({}); });
    const struct {
        const char *what;
        int recNo;
        int position;
    } cases[] = {
        {"a text with line feeds", 1, 1},
        {"a NULL text", 2, 1},
        {"bytes", 1, 3},
        {"NULL bytes", 2, 3},
    };
    open(u"SELECT id, n, e, b FROM kinds ORDER BY id"_s);
    TktDBGridV *grid = frame->grdData1;
    for (const auto &c : cases) {
        testsupport::click(grid->viewport(), grid->GetCellRect(c.recNo, c.position).center());
        testsupport::doubleClick(grid->viewport(), grid->GetCellRect(c.recNo, c.position).center());
        // Browse means that no edit was begun, so there is nothing that leaving the record could
        // write.
        EXPECT_EQ(frame->qryData->State(), dsBrowse) << c.what;
    }
    EXPECT_EQ(s_fresh->scalar(u"SELECT n FROM kinds WHERE id = 1"_s), u"x\ny"_s);
}

// The date overlay opens only on a value it holds whole; any other says why and stays
// shut. Whatever the user does in it and leaves by Esc, or leaves unchanged by Enter, the
// cell is as it was and nothing is written.
TEST_F(Frame, TheDateOverlayOpensOnlyOnAValueItHoldsWholeAndEscRestoresIt)
{
    db.ExecSQL(uR"(INSERT INTO pd VALUES
        (1, 'infinity', '-infinity', '0044-03-15 BC'),
        (2, '2024-01-01 10:20:30.123456', '12345-06-07 08:09:10+00', '12345-06-07'),
        (3, '0044-03-15 10:00:00 BC', '2024-01-01 10:20:30.000001+00', 'infinity'),
        (4, '2024-01-01 10:20:30', '2024-01-01 10:20:30+00', '2024-02-29'),
        (5, NULL, NULL, NULL))"_s);
    // The whole table as one text, taken before anything is touched. The comparison at the end
    // then covers all the columns of all the records at once.
    const QString before = s_fresh->scalar(u"SELECT string_agg(pd::text, ';' ORDER BY id) FROM pd"_s);
    open(u"SELECT * FROM pd ORDER BY id"_s);
    TktDBGridV *grid = frame->grdData1;
    // The click makes the cell current and Ctrl+Enter opens the overlay on it.
    const auto openOverlay = [&](int recNo, int position) {
        testsupport::click(grid->viewport(), grid->GetCellRect(recNo, position).center());
        testsupport::keyTo(grid, Qt::Key_Return, Qt::ControlModifier);
    };
    // What the session sends is collected while the function runs. A failed ASSERT inside it
    // leaves that function only; the checks on the statements and on the table after it are still
    // made.
    const QStringList sent = testsupport::StatementsSent(db, [&] {
        // Records 1 to 3 in their three date columns: infinities, years BC, a year of five digits
        // and fractions down to the microsecond. Each would lose something in the overlay, so each
        // is refused.
        const struct {
            int recNo, position;
        } refused[] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}};
        for (const auto &c : refused) {
            // The number of messages is taken before each try, so asked + 1 means exactly one
            // message for this cell, and a message from an earlier cell can't pass for it.
            const qsizetype asked = boxes.requests().size();
            openOverlay(c.recNo, c.position);
            EXPECT_FALSE(frame->dtpInputDate->isVisible()) << c.recNo << ',' << c.position;
            ASSERT_EQ(boxes.requests().size(), asked + 1) << c.recNo << ',' << c.position;
            EXPECT_TRUE(boxes.last().Text.contains(u"編集できません"_s)) << boxes.last().Text.toStdString();
            EXPECT_EQ(frame->qryData->State(), dsBrowse);
        }
        // Held whole: Esc closes the overlay, after a change too, and the cell is as it was;
        // the Down after it moves to the next record and changes nothing.
        for (const int position : {1, 2, 3}) {
            for (const bool change : {false, true}) {
                openOverlay(4, position);
                ASSERT_TRUE(frame->dtpInputDate->isVisible()) << position;
                ASSERT_TRUE(frame->dtpInputDate->hasFocus());
                if (change)
                    testsupport::keyTo(frame->dtpInputDate, Qt::Key_Up);
                testsupport::keyTo(frame->dtpInputDate, Qt::Key_Escape);
                EXPECT_FALSE(frame->dtpInputDate->isVisible()) << position << change;
                EXPECT_EQ(frame->qryData->State(), dsBrowse) << position << change;
                // Leaving the record is when a pending change would be written, so the move to
                // record 5 is part of the proof that Esc left none behind.
                testsupport::keyTo(grid, Qt::Key_Down);
                EXPECT_EQ(frame->qryData->RecNo(), 5) << position << change;
            }
        }
        // Unchanged, Enter leaves it and the record alone; NULL opens on today, unwritten.
        for (const int recNo : {4, 5}) {
            // Record 4 holds a value and record 5 is NULL. For the latter the overlay has to show
            // some date, but Enter without a change must not store it.
            openOverlay(recNo, 1);
            ASSERT_TRUE(frame->dtpInputDate->isVisible()) << recNo;
            testsupport::keyTo(frame->dtpInputDate, Qt::Key_Return);
            EXPECT_FALSE(frame->dtpInputDate->isVisible()) << recNo;
            EXPECT_EQ(frame->qryData->State(), dsBrowse) << recNo;
        }
        // One last move to another record while the statements are still collected, so that a
        // change left pending in record 5 would be sent here and seen below.
        testsupport::click(grid->viewport(), grid->GetCellRect(1, 0).center());
    });
    for (const QString &statement : sent)
        EXPECT_FALSE(statement.contains(u"UPDATE"_s, Qt::CaseInsensitive)) << statement.toStdString();
    EXPECT_EQ(s_fresh->scalar(u"SELECT string_agg(pd::text, ';' ORDER BY id) FROM pd"_s), before);
}

// The cell editor of a date its display cuts shows it as the server wrote it, so that a
// typed change keeps the rest; a date the display holds whole is edited as shown.
TEST_F(Frame, TheCellEditorHoldsADateItsDisplayCutsWhole)
{
    db.ExecSQL(uR"(INSERT INTO pd VALUES
        (1, '2024-01-01 10:20:30.123456', '2024-01-01 10:20:30.5+00', '2024-02-29'),
        (2, '2024-01-01 10:20:30', '2024-01-01 10:20:30+00', NULL))"_s);
    open(u"SELECT * FROM pd ORDER BY id"_s);
    TktDBGridV *grid = frame->grdData1;
    // A fraction of a second is what the display cuts, so those two cells show the server's text,
    // with dashes, the fraction and the zone. The others lose nothing and appear in the display's
    // own form, with slashes.
    const struct {
        int recNo, position;
        QString shown;
    } cases[] = {
        {1, 1, u"2024-01-01 10:20:30.123456"_s},
        {1, 2, u"2024-01-01 10:20:30.5+00"_s},
        {1, 3, u"2024/02/29"_s},
        {2, 1, u"2024/01/01 10:20:30"_s},
        {2, 2, u"2024/01/01 10:20:30"_s},
    };
    for (const auto &c : cases) {
        testsupport::click(grid->viewport(), grid->GetCellRect(c.recNo, c.position).center());
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), c.shown) << c.recNo << ',' << c.position;
    }
    testsupport::click(grid->viewport(), grid->GetCellRect(1, 1).center());
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // Replaces only the last digit: 30.123456 becomes 30.12345 and then 30.123454. Had the editor
    // held the shortened display, the fraction would be lost by this write.
    testsupport::keyTo(editor, Qt::Key_End);
    testsupport::keyTo(editor, Qt::Key_Backspace);
    testsupport::typeTextTo(editor, u"4"_s);
    testsupport::keyTo(editor, Qt::Key_Down);
    EXPECT_EQ(s_fresh->scalar(u"SELECT ts::text FROM pd WHERE id = 1"_s), u"2024-01-01 10:20:30.123454"_s);
}

// A change made in the overlay and left by Enter is written whole, to the second.
TEST_F(Frame, TheDateOverlaysChangeIsWrittenWhenTheRecordIsLeft)
{
    db.ExecSQL(u"INSERT INTO pd VALUES (1, '2024-01-01 10:20:30', '2024-01-01 10:20:30+00', '2024-02-29'), (2, NULL, NULL, NULL)"_s);
    open(u"SELECT * FROM pd ORDER BY id"_s);
    TktDBGridV *grid = frame->grdData1;
    // The time stamp and the date are changed in the same record, and the single Down after the
    // loop writes both.
    for (const int position : {1, 3}) {
        testsupport::click(grid->viewport(), grid->GetCellRect(1, position).center());
        testsupport::keyTo(grid, Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(frame->dtpInputDate->isVisible());
        testsupport::keyTo(frame->dtpInputDate, Qt::Key_Up); // the year, the first section
        testsupport::keyTo(frame->dtpInputDate, Qt::Key_Return);
    }
    testsupport::keyTo(grid, Qt::Key_Down);
    // The year goes up by one in both. 2025 has no 29 February, so the date becomes the 28th,
    // while the time stamp keeps its time to the second.
    EXPECT_EQ(s_fresh->scalar(u"SELECT ts::text || '|' || d::text FROM pd WHERE id = 1"_s), u"2025-01-01 10:20:30|2025-02-28"_s);
}

// Ctrl+C on a clicked cell copies that cell's value, whatever its editor shows: NULL and
// an empty text as nothing (never the clipboard's old text), bytes as their hex, a date
// as the server wrote it; a piece chosen in the editor is that piece.
TEST_F(Frame, CtrlCOnAClickedCellCopiesItsValue)
{
    db.ExecSQL(uR"(INSERT INTO kinds (id, n, e, b, ts) VALUES
        (1, NULL, '', '\x00ff0041', '2024-02-29 23:59:59.123456+00'), (2, 'text', 'x', NULL, NULL))"_s);
    open(u"SELECT id, n, e, b, ts FROM kinds ORDER BY id"_s);
    // Bytes appear here as 00FF0041, the form the grid shows, and not as the \x00ff0041 that the
    // copy of the whole result writes.
    const struct {
        const char *what;
        int recNo, position;
        QString expected;
    } cases[] = {
        {"NULL text", 1, 1, QString()},
        {"empty text", 1, 2, QString()},
        {"bytes", 1, 3, u"00FF0041"_s},
        {"NULL bytes", 2, 3, QString()},
        {"time stamp", 1, 4, u"2024-02-29 23:59:59.123456+00"_s},
        {"text", 2, 1, u"text"_s},
    };
    // The second round switches to the transposed grid and stays there, so the part after the loop
    // runs in that grid. VisibleGrid is asked again after the switch for that reason.
    for (const bool transposed : {false, true}) {
        if (transposed)
            testsupport::click(frame->btnGridType);
        TktDBGrid *grid = frame->VisibleGrid();
        for (const auto &c : cases) {
            // A text that no case expects: a copy that did nothing for NULL would leave it there,
            // and the comparison with the empty text would fail.
            QApplication::clipboard()->setText(u"stale"_s);
            testsupport::click(grid->viewport(), grid->GetCellRect(c.recNo, c.position).center());
            testsupport::keyTo(grid, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QApplication::clipboard()->text(), c.expected) << c.what << (transposed ? " transposed" : "");
        }
    }
    // A piece the user chose of a text is the piece.
    TktDBGrid *grid = frame->VisibleGrid();
    testsupport::click(grid->viewport(), grid->GetCellRect(2, 1).center());
    // Home and Shift+Right select the first letter of text, so the expected copy is t and not the
    // cell's whole value.
    testsupport::keyTo(grid, Qt::Key_Home);
    testsupport::keyTo(grid, Qt::Key_Right, Qt::ShiftModifier);
    testsupport::keyTo(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"t"_s);
}

// A record copied with Ctrl+C and pasted back as a new record keeps its bytes: the copy
// writes them as hexadecimal digits, and the paste reads those digits as the bytes.
TEST_F(Frame, ACopiedRecordPastedBackKeepsItsBytes)
{
    db.ExecSQL(uR"(INSERT INTO kinds (id, b, n) VALUES (1, '\x00ff0041', 'x'))"_s);
    host->kind = TestHost::TableEditor;
    open(u"SELECT id, b, n FROM kinds ORDER BY id"_s);
    TktDBGridV *grid = frame->grdData1;
    QHeaderView *indicator = grid->verticalHeader();
    // A click on the record indicator selects the whole record, so Ctrl+C takes its three values,
    // separated by tabs. The point lies a few pixels inside the first record's section.
    testsupport::click(indicator->viewport(), QPoint(5, indicator->sectionViewportPosition(0) + 3));
    testsupport::keyTo(grid, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(QApplication::clipboard()->text(), u"1\t00FF0041\tx"_s);
    // The record is removed through the other session, so the grid still shows it. The paste
    // brings id 1 again, which would break the primary key if the old record were still in the
    // table.
    s_fresh->exec(u"DELETE FROM kinds"_s);
    testsupport::click(grid->viewport(), grid->GetCellRect(1, 2).center());
    testsupport::keyTo(grid, Qt::Key_V, Qt::ControlModifier);
    // encode writes lower-case digits, so 00ff0041 here stands for the same four bytes as the
    // 00FF0041 on the clipboard. Had the paste stored the digits as text, there would be eight
    // bytes.
    EXPECT_EQ(s_fresh->scalar(u"SELECT encode(b, 'hex') || '|' || n FROM kinds WHERE id = 1"_s), u"00ff0041|x"_s);
}

TEST_F(Frame, AResultCutAtTheMemoryBoundSaysSo)
{
    frame->SetSQL(u"SELECT g, repeat('x', 200) FROM generate_series(1, 200000) g"_s);
    frame->Prepare();
    // The limit goes in between Prepare and Open. The result would take about 40 million
    // characters, 200000 records of 200 each, so 2 MiB are used up long before its end.
    frame->qryData->SetFetchLimit(2 * 1024 * 1024);
    frame->Open();
    testsupport::click(frame->grdData1->viewport(), frame->grdData1->GetCellRect(1, 0).center());
    // Ctrl+End asks for the last record and so drives the reading up to the bound, where it stops
    // and the label comes up.
    testsupport::keyTo(frame->grdData1, Qt::Key_End, Qt::ControlModifier);
    auto *label = frame->findChild<QLabel *>(u"lblFetchState"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(label->text().contains(u"読み込まれていません"_s));
    EXPECT_LT(frame->qryData->RecordCount(), 200000);
}

TEST_F(Frame, TableHostsKeepColumnWidthsByCaption)
{
    // The process number in the folder's name keeps test programs that run at the same time from
    // reading each other's widths.
    const QString temp = QDir::tempPath() + u"/rdata-widths-%1/"_s.arg(QCoreApplication::applicationPid());
    Option.TempDir = temp;
    host->kind = TestHost::TableEditor;
    // The table's name becomes the name of the file the widths are kept in, here public.t.ini.
    frame->SetTableName(u"public.t"_s);
    open(u"SELECT * FROM t"_s);
    QHeaderView *header = frame->grdData1->horizontalHeader();
    header->resizeSection(1, 123);
    // Opening the statement again is what puts the widths to the test: the width of 123 set by
    // hand has to come back instead of the one worked out from the values.
    frame->SetSQL(u"SELECT * FROM t"_s);
    frame->Prepare();
    frame->Open();
    EXPECT_EQ(header->sectionSize(1), 123);
    EXPECT_TRUE(QFile::exists(temp + u"public.t.ini"_s));
    QFile ini(temp + u"public.t.ini"_s);
    ini.open(QIODevice::ReadOnly);
    EXPECT_TRUE(ini.readAll().contains("123"));
    QDir(temp).removeRecursively();
}

// A column's first width takes the whole text of the values read: a date BC, a time
// stamp with its fraction and zone, a number of many digits are never cut.
TEST_F(Frame, TheFirstColumnWidthsShowTheWholeValue)
{
    // One record with a long value of each kind, and a short integer at the end. The widths must
    // come from the text as displayed, since a fixed width for each type would cut some of these.
    open(u"SELECT '4713-01-01 BC'::date AS d, '2024-02-29 23:59:59.123456+09'::timestamptz AS ts,"
         " 12345678901234567890.123456::numeric AS n, 1.2345678901234567e-300::float8 AS f, 1 AS i"_s);
    TktDBGrid *grid = frame->grdData1;
    QHeaderView *header = grid->horizontalHeader();
    const QFontMetrics fm(grid->font());
    for (int i = 0; i < frame->qryData->FieldCount(); ++i) {
        const QString shown = frame->qryData->Fields(i)->DisplayTextAt(1);
        // The 4 is room beside the text: a column exactly as wide as its text would still cut it
        // once the cell's margins are taken off.
        EXPECT_GE(header->sectionSize(header->logicalIndex(i)), fm.horizontalAdvance(shown) + 4)
            << shown.toStdString();
    }
}

TEST_F(Frame, TheSpreadsheetOutputWritesEveryKindOfValueUnchanged)
{
    // Exactly as many characters as a cell may hold, with a recognizable end. A limit set one too
    // low would refuse this text or lose its last letter.
    const QString longText = QString(XlsxMaxCellText - 3, u'長') + u"end"_s;
    insertKinds(db, longText);
    open(u"SELECT * FROM kinds ORDER BY id"_s);
    const QString file = out.filePath(u"kinds.xlsx"_s);
    // Row 0 and column 0 put the titles in sheet row 1, so the two records are in rows 2 and 3,
    // and the columns A to K follow the table's, from id to jp.
    answerXlsDialog({file, u"結果"_s, {}, 0, 0});
    frame->btnExcelClick();
    EXPECT_EQ(boxes.last().Text, u"ファイルに出力しました。"_s);
    const QJsonArray sheets = testsupport::ReadXlsx(file);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].toObject()[u"name"_s].toString(), u"結果"_s);
    const QJsonObject cells = testsupport::XlsxCells(sheets);
    // Numbers and dates are number cells; a value no cell holds exactly stays text.
    struct {
        // The types are s for text, n for a number and d for a date. The 40-digit number and the
        // infinities stay text. The time stamp becomes a date cell, and its .123456 is read back
        // as .123000, to the millisecond.
        const char *cell;
        const char *type;
        QString value;
    } expected[] = {
        {"A1", "s", u"id"_s},       {"K1", "s", u"jp"_s},
        {"A2", "n", u"1"_s},        {"D2", "s", u"00FF0041"_s},
        {"E2", "s", longText},      {"F2", "s", u"{1,NULL,3}"_s},
        {"G2", "s", u"{\"a\": [1, \"b\"]}"_s},
        {"H2", "s", u"1234567890123456789012345678901234567890.5"_s},
        {"I2", "d", u"2024-02-29T23:59:59.123000"_s},
        {"J2", "s", u"infinity"_s}, {"K2", "s", u"日本語のテキスト"_s},
        {"A3", "n", u"2"_s},        {"B3", "s", u"tab\tin"_s},
        {"C3", "s", u"quote\"in"_s}, {"E3", "s", u"line\nend"_s},
        {"G3", "s", u"null"_s},     {"H3", "n", u"-0.25"_s},
        {"I3", "s", u"-infinity"_s}, {"K3", "s", u"ｶﾀｶﾅ"_s},
    };
    for (const auto &e : expected) {
        const QJsonArray cell = cells[QLatin1String(e.cell)].toArray();
        EXPECT_EQ(cell.at(0).toString(), QLatin1String(e.type)) << e.cell;
        EXPECT_EQ(cell.at(1).toString(), e.value) << e.cell;
    }
    // A NULL leaves its cell out; the empty text and the empty bytes are cells holding
    // the empty string, so that the two stay apart. Text and byte columns show text.
    EXPECT_FALSE(cells.contains(u"B2"_s));
    for (const char *empty : {"C2", "D3"}) {
        ASSERT_TRUE(cells.contains(QLatin1String(empty))) << empty;
        EXPECT_EQ(cells[QLatin1String(empty)].toArray().at(0).toString(), u"s"_s) << empty;
        EXPECT_EQ(cells[QLatin1String(empty)].toArray().at(1).toString(), QString()) << empty;
    }
    // The third entry of a cell is its number format. @ marks text, so that a spreadsheet program
    // doesn't take a text that looks like a number for one when the cell is edited.
    EXPECT_EQ(cells[u"B3"_s].toArray().at(2).toString(), u"@"_s);
    EXPECT_EQ(cells[u"D2"_s].toArray().at(2).toString(), u"@"_s);
    EXPECT_EQ(cells[u"A2"_s].toArray().at(2).toString(), u"0"_s);
}

// The output reads the whole result: the grid then offers every record it read, not only
// the rows it had shown, and the current record stays where the user left it.
TEST_F(Frame, AfterTheOutputTheGridOffersEveryRecordRead)
{
    open(u"SELECT g FROM generate_series(1, 3000) g"_s);
    // Taken before the output and required to be below 3000: if the grid had all the rows from the
    // start, the check after the output would prove nothing.
    const int shown = frame->grdData1->model()->rowCount();
    ASSERT_LT(shown, 3000);
    answerXlsDialog({out.filePath(u"all.xlsx"_s), u"結果"_s, {}, 0, 0});
    frame->btnExcelClick();
    EXPECT_EQ(boxes.last().Text, u"ファイルに出力しました。"_s);
    EXPECT_EQ(frame->qryData->RecordCount(), 3000);
    EXPECT_EQ(frame->grdData1->model()->rowCount(), 3000);
    EXPECT_EQ(frame->qryData->RecNo(), 1);
}

// Numbers and dates go into number cells by the field's type, in the format the grid
// shows them in; what a double cannot hold exactly, or no date cell can, stays text.
TEST_F(Frame, NumbersAndDatesAreNumberCellsInTheFormatTheGridShows)
{
    // The sheet's formats come from these: yyyy/MM/dd is expected as yyyy/mm/dd and HH:mm:ss as
    // hh:mm:ss in the cells below. Setting them here keeps the test independent of what was set
    // before.
    SetDisplayFormats(u"yyyy/MM/dd"_s, u"HH:mm:ss"_s);
    const struct {
        const char *name;
        const char *expression;
        const char *type;   // as openpyxl reads it: n number, d date, s text
        QString value;
        const char *format; // null: not looked at
    } cases[] = {
        {"integer", "100000", "n", u"100000"_s, "0"},
        {"bigint", "1000000::bigint", "n", u"1000000"_s, "0"},
        {"numeric with a trailing zero", "12.50::numeric", "n", u"12.5"_s, "0.00"},
        {"negative numeric", "(-0.25)::numeric(6,3)", "n", u"-0.25"_s, "0.000"},
        {"float", "0.1::float8", "n", u"0.1"_s, "General"},
        {"float of 17 digits", "0.1::float8 + 0.2::float8", "n", u"0.30000000000000004"_s, "General"},
        {"largest float", "1.7976931348623157e308::float8", "n", u"1.7976931348623157e+308"_s, "General"},
        // A number cell has no negative zero: it would read 0.
        {"negative zero", "'-0'::float8", "s", u"-0"_s, nullptr},
        {"negative zero of a real", "'-0.0'::real", "s", u"-0"_s, nullptr},
        {"date", "date '2024-02-29'", "d", u"2024-02-29T00:00:00"_s, "yyyy/mm/dd"},
        {"timestamp", "timestamp '2024-02-29 13:14:15.5'", "d", u"2024-02-29T13:14:15.500000"_s,
         "yyyy/mm/dd hh:mm:ss"},
        {"time", "time '13:14:15'", "d", u"13:14:15"_s, "hh:mm:ss"},
        {"bigint beyond a double", "9223372036854775807::bigint", "s", u"9223372036854775807"_s, nullptr},
        {"numeric beyond a double", "1234567890123456.5::numeric", "s", u"1234567890123456.5"_s, nullptr},
        {"NaN", "'NaN'::numeric", "s", u"NaN"_s, nullptr},
        {"date before the sheet's calendar", "date '1899-12-31'", "s", u"1899-12-31"_s, nullptr},
        {"infinite date", "'infinity'::date", "s", u"infinity"_s, nullptr},
    };
    // Each expression becomes a column of a single record, named c0, c1 and so on. Case i is then
    // found under the i-th column's letter in row 2, below the titles, so the order of the cases
    // is free.
    QStringList columns;
    for (const auto &c : cases)
        columns << QString::fromLatin1(c.expression) + u" AS c"_s + QString::number(columns.size());
    open(u"SELECT "_s + columns.join(u", "_s));
    const QString file = out.filePath(u"numbers.xlsx"_s);
    answerXlsDialog({file, u"結果"_s, {}, 0, 0});
    testsupport::click(frame->btnExcel);
    EXPECT_EQ(boxes.last().Text, u"ファイルに出力しました。"_s);
    const QJsonObject cells = testsupport::XlsxCells(testsupport::ReadXlsx(file));
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const auto &c = cases[i];
        const QJsonArray cell = cells[XlsxColumnName(int(i)) + u'2'].toArray();
        EXPECT_EQ(cell.at(0).toString(), QLatin1String(c.type)) << c.name;
        EXPECT_EQ(cell.at(1).toString(), c.value) << c.name;
        // The format has its own point: 12.50 is stored as the number 12.5, and only the format
        // 0.00 keeps the second decimal visible.
        if (c.format) {
            EXPECT_EQ(cell.at(2).toString(), QLatin1String(c.format)) << c.name;
        }
    }
}

TEST_F(Frame, AValueLongerThanACellHoldsStopsTheOutputAndKeepsTheOldFile)
{
    // A text of 1,048,576 characters in the first record, against the 32767 that a cell takes.
    insertKinds(db, QString(1 << 20, u'x'));
    open(u"SELECT * FROM kinds ORDER BY id"_s);
    const QString file = out.filePath(u"old.xlsx"_s);
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the user's workbook");
    old.close();
    // The question about replacing it defaults to No: the user says Yes.
    boxes.answerWith(IDYES);
    answerXlsDialog({file, u"結果"_s, {}, 0, 0});
    frame->btnExcelClick();
    // The message names the place in the sheet: row 2 is the first record below the titles, and
    // column 5 is big, the fifth column of kinds.
    EXPECT_EQ(boxes.last().Text, u"シート 結果 の 2 行 5 列: セルの文字列が 32767 文字を超えています。"_s);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the user's workbook"));
    // Hidden files are listed too, so a half-written file left beside the old one under another
    // name would be found.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"old.xlsx"_s});
}

TEST_F(Frame, TheOutputsDirectionTitlesAndStartCell)
{
    struct Case {
        const char *name;
        // Mode 0 writes a record across a row, mode 1 down a column. The start counts from 0: row
        // 2 and column 1 are B3. In mode 1 without titles record 3 then stands in column D, and
        // its qty, two fields down, in D5.
        int mode;
        TTitleMode title;
        int row, column;
        QList<std::pair<const char *, const char *>> cells; // address, value
        const char *textCell;                               // a cell of the name field
    } cases[] = {
        {"RecordsInRows", 0, tmColumnName, 0, 0,
         {{"A1", "id"}, {"B1", "name"}, {"A2", "1"}, {"B4", "plum"}, {"C3", "0.5"}}, "B2"},
        {"RecordsInRowsFromC3WithoutTitles", 0, tmNone, 2, 2,
         {{"C3", "1"}, {"D3", "pear"}, {"E5", "10"}}, "D3"},
        {"RecordsInColumns", 1, tmColumnName, 0, 0,
         {{"A1", "id"}, {"A2", "name"}, {"B1", "1"}, {"D2", "plum"}, {"C3", "0.5"}}, "B2"},
        {"RecordsInColumnsFromB3WithoutTitles", 1, tmNone, 2, 1,
         {{"B3", "1"}, {"B4", "pear"}, {"D5", "10"}}, "B4"},
    };
    open(u"SELECT id, name, qty FROM t ORDER BY id"_s);
    for (const Case &c : cases) {
        Option.ExcelMode = c.mode;
        Option.ExcelTitle = c.title;
        const QString file = write({out.filePath(QString::fromLatin1(c.name) + u".xlsx"_s), {}, {}, c.row, c.column});
        const QJsonObject cells = testsupport::XlsxCells(testsupport::ReadXlsx(file));
        int count = 0;
        for (const auto &[address, value] : c.cells) {
            EXPECT_EQ(cells[QLatin1String(address)].toArray().at(1).toString(), QString::fromUtf8(value))
                << c.name << " " << address;
            ++count;
        }
        // Three records of three fields make 9 cells, and the titles add 3. The exact number shows
        // that nothing was written outside the block.
        EXPECT_EQ(cells.size(), 3 * 3 + (c.title == tmNone ? 0 : 3)) << c.name;
        EXPECT_EQ(cells[QLatin1String(c.textCell)].toArray().at(2).toString(), u"@"_s) << c.name;
    }
}

TEST_F(Frame, TheOutputWritesTheShownColumnsInTheirOrderAsTheCopyDoes)
{
    open(u"SELECT id, name, qty FROM t ORDER BY id"_s);
    frame->grdData1->horizontalHeader()->hideSection(0);
    frame->grdData1->MoveItem(2, 1); // qty before name
    // Placed on record 2 before the output, which passes over all the records; afterwards the grid
    // must still be there.
    frame->qryData->SetRecNo(2);
    const QJsonObject cells
        = testsupport::XlsxCells(testsupport::ReadXlsx(write({out.filePath(u"shown.xlsx"_s), {}, {}, 0, 0})));
    EXPECT_EQ(frame->qryData->RecNo(), 2) << "the grid stays on the user's record";
    // With id hidden, two columns of one title and three values each: 8 cells. The .5 of record 2
    // stands in A3, as qty was moved to the front.
    EXPECT_EQ(cells.size(), 8);
    EXPECT_EQ(cells[u"A1"_s].toArray().at(1).toString(), u"qty"_s);
    EXPECT_EQ(cells[u"B1"_s].toArray().at(1).toString(), u"name"_s);
    EXPECT_EQ(cells[u"A3"_s].toArray().at(1).toString(), u"0.5"_s);
    EXPECT_EQ(cells[u"B3"_s].toArray().at(1).toString(), u"apple"_s);
}

TEST_F(Frame, EscDuringTheOutputReportsWhatWasDoneAndWritesNoFile)
{
    open(u"SELECT g FROM generate_series(1, 5000) g"_s);
    frame->qryData->FetchAll();
    const QString file = out.filePath(u"esc.xlsx"_s);
    answerXlsDialog({file, {}, {}, 0, 0}, [this] {
        // The Esc poll looks at most every 100 ms, and only while a window is active.
        QTest::qWait(150);
        // Closing the dialog can leave no window active, so the host is made active again before
        // the key is sent to it.
        EXPECT_TRUE(testsupport::activateWindow(host));
        // Queued instead of sent at once, so that the key arrives after this function has returned
        // and not while the dialog is still being answered.
        QTimer::singleShot(0, host, [this] { testsupport::keyTo(host, Qt::Key_Escape); });
    });
    frame->btnExcelClick();
    ASSERT_FALSE(boxes.requests().isEmpty());
    EXPECT_EQ(boxes.last().Text, u"ファイルへの出力を中断しました。(999 / 5000)"_s);
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(Frame, TheOutputFillsATemplateSheetOrAddsOneAndRefusesXlsFiles)
{
    // The template has two sheets, each with a text in A1. The block saves the workbook and lets
    // it go before the file is read as a template.
    const QString form = out.filePath(u"form.xlsx"_s);
    {
        TXlsxWorkbook book(form);
        book.AddSheet(u"表紙"_s).SetText(0, 0, u"タイトル"_s);
        book.AddSheet(u"データ"_s).SetText(0, 0, u"見出し"_s);
        book.Save();
    }
    open(u"SELECT id, name FROM t ORDER BY id"_s);
    // The sheet named is in the template, so it is filled in place. The start is row 1 and column
    // 1, which is B2: the title id stands there and plum, the name of record 3, in C5.
    const QString existing = write({out.filePath(u"existing.xlsx"_s), u"データ"_s, form, 1, 1});
    const QJsonArray filled = testsupport::ReadXlsx(existing);
    ASSERT_EQ(filled.size(), 2);
    EXPECT_TRUE(filled[1].toObject()[u"active"_s].toBool());
    EXPECT_EQ(testsupport::XlsxCells(filled, u"表紙"_s)[u"A1"_s].toArray().at(1).toString(), u"タイトル"_s);
    const QJsonObject data = testsupport::XlsxCells(filled, u"データ"_s);
    // The template's own text in A1 lies outside the block that is written and has to remain.
    EXPECT_EQ(data[u"A1"_s].toArray().at(1).toString(), u"見出し"_s);
    EXPECT_EQ(data[u"B2"_s].toArray().at(1).toString(), u"id"_s);
    EXPECT_EQ(data[u"C5"_s].toArray().at(1).toString(), u"plum"_s);
    EXPECT_EQ(data[u"C5"_s].toArray().at(2).toString(), u"@"_s);

    // No sheet of this name is in the template, so a third one is added behind the two and made
    // the active one. It starts in A1, which puts plum in B4.
    const QJsonArray added = testsupport::ReadXlsx(write({out.filePath(u"added.xlsx"_s), u"追加"_s, form, 0, 0}));
    ASSERT_EQ(added.size(), 3);
    EXPECT_TRUE(added[2].toObject()[u"active"_s].toBool());
    EXPECT_EQ(testsupport::XlsxCells(added, u"追加"_s)[u"B4"_s].toArray().at(1).toString(), u"plum"_s);

    const QString xls = out.filePath(u"old.xls"_s);
    // The copy is an .xlsx workbook in all but its name, so the refusal goes by the file name and
    // not by the contents.
    QFile::copy(form, xls);
    answerXlsDialog({out.filePath(u"fromxls.xlsx"_s), {}, xls, 0, 0});
    frame->btnExcelClick();
    EXPECT_EQ(boxes.last().Text,
              xls + u" は .xls 形式のため、テンプレートに使えません。.xlsx 形式で保存したファイルを指定して下さい。"_s);
    EXPECT_FALSE(QFile::exists(out.filePath(u"fromxls.xlsx"_s)));

    const QString xlsOut = out.filePath(u"new.xls"_s);
    answerXlsDialog({xlsOut, {}, {}, 0, 0});
    frame->btnExcelClick();
    EXPECT_EQ(boxes.last().Text, xlsOut + u" は .xls 形式のため、出力できません。.xlsx 形式のファイル名を指定して下さい。"_s);
    EXPECT_FALSE(QFile::exists(xlsOut));
}

TEST_F(Frame, CommentTitlesComeFromTheHostsColumnListByName)
{
    host->kind = TestHost::TableEditor;
    auto *list = new TktStringGrid(host);
    host->columns = list;
    // Seven columns, because the comments are read from column 6, and four rows, because the
    // entries start in row 1.
    list->SetColCount(7);
    list->SetRowCount(4);
    // The list also holds a column the result leaves out.
    const QStringList rows[] = {{u"note"_s, u"備考"_s}, {u"id"_s, u"番号"_s}, {u"name"_s, u"名前"_s}};
    for (int r = 0; r < 3; ++r) {
        list->SetCells(1, r + 1, rows[r][0]);
        list->SetCells(6, r + 1, rows[r][1]);
    }
    // The list has note, id and name in another order than the result, and no qty. A title found
    // by place would be wrong, and a column without an entry keeps its own name as title.
    open(u"SELECT id, name, qty FROM t ORDER BY id"_s);
    Option.PasteTitle = tmComment;
    frame->btnCopyClick();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(u"番号\t名前\tqty\r\n1\tpear\t2\r\n"_s));
    Option.ExcelTitle = tmComment;
    const QJsonObject cells
        = testsupport::XlsxCells(testsupport::ReadXlsx(write({out.filePath(u"comments.xlsx"_s), {}, {}, 0, 0})));
    EXPECT_EQ(cells[u"A1"_s].toArray().at(1).toString(), u"番号"_s);
    EXPECT_EQ(cells[u"B1"_s].toArray().at(1).toString(), u"名前"_s);
    EXPECT_EQ(cells[u"C1"_s].toArray().at(1).toString(), u"qty"_s);
}

TEST_F(Frame, TheSaveDialogOffersTheTablesNameInTheOutputFolder)
{
    Option.ExcelDialog = true;
    ExcelFilter = u"Excelファイル(*.xlsx)|*.xlsx"_s;
    frame->SetTableName(u"SQL"_s);
    open(u"SELECT id FROM t ORDER BY id"_s);
    const QString file = out.filePath(u"chosen.xlsx"_s);
    QString offered;
    // Runs inside the save dialog's event loop, so it is set up before the click. The offered name
    // has to be read first, since selectFile replaces it.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        offered = dialog->selectedFiles().value(0);
        dialog->selectFile(file);
        // accept is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    frame->btnExcelClick();
    EXPECT_EQ(offered, out.filePath(u"SQL.XLSX"_s));
    EXPECT_EQ(boxes.last().Text, u"ファイルに出力しました。"_s);
    EXPECT_EQ(testsupport::XlsxCells(testsupport::ReadXlsx(file))[u"A4"_s].toArray().at(1).toString(), u"3"_s);
}

// A host that reads its results itself, and may free the frame doing so.
class RereadingHost : public QWidget, public TResultHost {
public:
    // True says that the host has dealt with the reading itself. If it freed the frame meanwhile,
    // the caller may not touch the frame again, although the answer is the same in both cases.
    bool RereadResult(TfraData &frame) override
    {
        ++calls;
        if (dropFrame) {
            // Works only for a frame made with new, as the test does. Nothing of the frame is used
            // after this, not even to return.
            delete &frame;
            return true;
        }
        frame.Prepare();
        frame.Open();
        return true;
    }
    int calls = 0;
    bool dropFrame = false;
};

TEST_F(Frame, ARereadAsksTheHostAndStopsWhenItFreedTheFrame)
{
    // Makes the output read the result again before it writes, which is where the host is asked.
    Option.ExcelRefresh = true;
    for (bool drop : {false, true}) {
        RereadingHost reader;
        reader.dropFrame = drop;
        // The reader is the frame's parent. In the first round it frees the frame when it goes out
        // of scope; in the second the frame is already gone and has taken itself off the reader's
        // list of children, so it is not freed twice.
        auto *own = new TfraData(&reader);
        own->SetConnection(&db);
        own->SetSQL(u"SELECT id FROM t ORDER BY id"_s);
        const QString file = out.filePath(drop ? u"dropped.xlsx"_s : u"reread.xlsx"_s);
        answerXlsDialog({file, {}, {}, 0, 0});
        own->btnExcelClick();
        EXPECT_EQ(reader.calls, 1) << drop;
        // After the frame was freed the output still has to report, with a message of its own, and
        // must end without writing the file.
        EXPECT_EQ(boxes.last().Text, drop ? u"結果が読み直されたため、出力を中止しました。"_s : u"ファイルに出力しました。"_s);
        EXPECT_EQ(QFile::exists(file), !drop);
    }
}

TEST_F(Frame, AFailingAggregateLeavesTheUsersTransactionUsable)
{
    open(u"SELECT * FROM t ORDER BY id"_s);
    db.StartTransaction();
    // Not committed yet, so only this session sees the fourth record. The later count of 4 shows
    // that the aggregate runs here, inside the user's transaction.
    db.ExecSQL(u"INSERT INTO t VALUES (4, 'fig', 1, NULL)"_s);
    frame->SelectedColumn = frame->grdData1->Columns().at(1);
    // A sum over text is an error on the server, and an error normally blocks a transaction until
    // it is rolled back. The count, the insert and the commit that follow show that this one goes
    // on.
    frame->Aggregate(agSum);
    EXPECT_EQ(boxes.last().Text, u"集計情報を求めることができません。"_s);
    frame->Aggregate(agCount);
    EXPECT_EQ(boxes.last().Text, u"\"name\"列の件数 = 4"_s);
    db.ExecSQL(u"INSERT INTO t VALUES (5, 'kiwi', 1, NULL)"_s);
    db.Commit();
    // Five seen by the other session: the three of SetUp and the two inserted before and after the
    // failure, so neither was lost with it.
    EXPECT_EQ(s_fresh->scalar(u"SELECT count(*) FROM t"_s), u"5"_s);
}

} // namespace
