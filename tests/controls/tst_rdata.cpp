// The result frame against the test server: opening and sorting, the edit switch, the
// row limit of table hosts, the whole-result copy with every kind of value, Esc during
// a copy, deletion, NULL by Ctrl+0, the aggregates and the fetch bound.
#include "controls/rdata.h"
#include "core/ktoptions.h"
#include "platform/db/dbtestutil.h"
#include "support/messagesink.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

class Frame : public dbtest::DbTest {
protected:
    static void SetUpTestSuite()
    {
        createDatabase(u"rdata"_s);
        s_fresh->exec(uR"(
            CREATE TABLE t (id int PRIMARY KEY, name text, qty numeric, note text);
            CREATE TABLE nokey (a int, b text);
            CREATE TABLE kinds (id int PRIMARY KEY, n text, e text, b bytea, big text, arr int[],
                                j json, num numeric, ts timestamptz, d date, jp text);
        )"_s);
    }
    void SetUp() override
    {
        DbTest::SetUp();
        db.ExecSQL(u"TRUNCATE t, nokey, kinds"_s);
        db.ExecSQL(uR"(INSERT INTO t VALUES (1, 'pear', 2, NULL), (2, 'apple', .5, NULL),
                       (3, 'plum', 10, NULL))"_s);
        db.ExecSQL(u"INSERT INTO nokey VALUES (1, 'x')"_s);
        db.ExecSQL(u"SET timezone = 'UTC'"_s);
        Option.UpdateMode = true;
        Option.UpdateToCommit = true;
        Option.PasteDialog = false;
        Option.PasteTitle = tmColumnName;
        Option.PasteColumn = 0;
        host = new QWidget;
        host->setObjectName(u"frmSQL"_s);
        auto *layout = new QVBoxLayout(host);
        txtRecord = new QLineEdit(host);
        txtRecord->setObjectName(u"txtRecord"_s);
        layout->addWidget(txtRecord);
        frame = new TfraData(host);
        layout->addWidget(frame);
        frame->SetConnection(&db);
        host->resize(700, 400);
        host->show();
        QApplication::setActiveWindow(host);
    }
    void TearDown() override { delete host; }
    void open(const QString &sql)
    {
        frame->SetSQL(sql);
        frame->Prepare();
        frame->Open();
    }
    QStringList column(int field)
    {
        QStringList values;
        TDBQuery *q = frame->qryData;
        for (int r = 1; r <= q->RecordCount(); ++r)
            values << q->Fields(field)->AsStringAt(r);
        return values;
    }

    QWidget *host = nullptr;
    QLineEdit *txtRecord = nullptr;
    TfraData *frame = nullptr;
    testsupport::MessageRecorder boxes;
};

TEST_F(Frame, ShowsTheRecordGridFirstAndSwitchesToTheTransposedOne)
{
    open(u"SELECT * FROM t ORDER BY id"_s);
    EXPECT_TRUE(frame->GridType());
    EXPECT_TRUE(frame->grdData1->isVisible());
    EXPECT_EQ(frame->grdData1->model()->rowCount(), 3);
    QTest::mouseClick(frame->findChild<QToolButton *>(u"btnGridType"_s), Qt::LeftButton);
    EXPECT_FALSE(frame->GridType());
    EXPECT_TRUE(frame->grdData2->isVisible());
    EXPECT_EQ(frame->grdData2->model()->columnCount(), 3);
    EXPECT_TRUE(frame->findChild<QToolButton *>(u"btnIns"_s)->isEnabled());
}

TEST_F(Frame, ATitleClickSortsByThatColumnAndAgainDescending)
{
    frame->SetSQL(u"SELECT id, name FROM t WHERE id > :LOW;"_s);
    frame->Prepare();
    // A parameter's value survives the re-sort.
    frame->qryData->ParamByName(u"LOW"_s).SetAsInteger(1);
    frame->Open();
    TColumn *name = frame->grdData1->Columns().at(1);
    frame->SortBy(name);
    EXPECT_EQ(frame->qryData->SQL(), u"SELECT id, name FROM t WHERE id > :LOW\nORDER BY 2"_s);
    EXPECT_EQ(column(1), (QStringList{u"apple"_s, u"plum"_s}));
    frame->SortBy(frame->grdData1->Columns().at(1));
    EXPECT_EQ(frame->qryData->SQL(), u"SELECT id, name FROM t WHERE id > :LOW\nORDER BY 2 DESC"_s);
    EXPECT_EQ(column(1), (QStringList{u"plum"_s, u"apple"_s}));
}

TEST_F(Frame, AResultThatCannotBeWrittenSaysSoAndReleasesTheEditSwitch)
{
    auto *update = frame->findChild<QToolButton *>(u"btnUpdate"_s);
    update->setChecked(false);
    open(u"SELECT * FROM nokey"_s);
    update->click(); // down now
    EXPECT_EQ(boxes.last().Text, u"この結果セットには書き込み出来ません。"_s);
    EXPECT_FALSE(update->isChecked());
    EXPECT_FALSE(frame->findChild<QToolButton *>(u"btnDel"_s)->isEnabled());
    open(u"SELECT * FROM t"_s);
    update->click();
    EXPECT_TRUE(update->isChecked());
    EXPECT_TRUE(frame->qryData->CanModify());
}

TEST_F(Frame, TableHostsGetTheRowLimitOnItsOwnLine)
{
    host->setObjectName(u"frmTable2"_s);
    txtRecord->setText(u"2"_s);
    open(u"SELECT * FROM t -- every row"_s);
    EXPECT_EQ(frame->qryData->SQL(), u"SELECT * FROM t -- every row\nLIMIT 2"_s);
    frame->qryData->Last();
    EXPECT_EQ(frame->qryData->RecordCount(), 2);
    host->setObjectName(u"frmSQL"_s);
    open(u"SELECT * FROM t"_s);
    EXPECT_EQ(frame->qryData->SQL(), u"SELECT * FROM t"_s);
}

TEST_F(Frame, TheCopyWritesEveryKindOfValueUnchanged)
{
    const QString big(1 << 20, u'x');
    db.ExecSQL(uR"(INSERT INTO kinds VALUES
        (1, NULL, '', '\x00ff0041'::bytea, repeat('x', 1048576), '{1,NULL,3}', '{"a": [1, "b"]}',
         1234567890123456789012345678901234567890.5, '2024-02-29 23:59:59.123456+00', 'infinity', '日本語のテキスト'),
        (2, 'tab	in', 'quote"in', '\x'::bytea, 'line
end', '{}', 'null', -0.25, '-infinity', '-infinity', 'ｶﾀｶﾅ'))"_s);
    open(u"SELECT * FROM kinds ORDER BY id"_s);
    frame->btnCopyClick();
    EXPECT_EQ(boxes.last().Text, u"クリップボードに出力しました。"_s);
    const QString expected = u"id\tn\te\tb\tbig\tarr\tj\tnum\tts\td\tjp\r\n"_s
        + u"1\t\t\t00FF0041\t"_s + big
        + u"\t{1,NULL,3}\t\"{\"\"a\"\": [1, \"\"b\"\"]}\"\t1234567890123456789012345678901234567890.5\t"_s
        + u"2024-02-29 23:59:59.123456+00\tinfinity\t日本語のテキスト\r\n"_s
        + u"2\t\"tab\tin\"\t\"quote\"\"in\"\t\t\"line\nend\"\t{}\tnull\t-0.25\t-infinity\t-infinity\tｶﾀｶﾅ\r\n"_s;
    const QString copied = QApplication::clipboard()->text();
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
    frame->grdData1->horizontalHeader()->hideSection(0);
    frame->grdData1->MoveItem(2, 1); // qty before name
    Option.PasteColumn = 1;
    frame->btnCopyClick();
    EXPECT_EQ(QApplication::clipboard()->text(), u"qty,name\r\n2,pear\r\n0.5,apple\r\n10,plum\r\n"_s);
}

TEST_F(Frame, EscDuringTheCopyReportsWhatWasDoneNotSuccess)
{
    QApplication::clipboard()->setText(u"before"_s);
    open(u"SELECT g FROM generate_series(1, 5000) g"_s);
    frame->qryData->FetchAll();
    QTest::qWait(150); // the Esc poll looks at most every 100 ms
    QCoreApplication::postEvent(QApplication::activeWindow(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
    frame->btnCopyClick();
    ASSERT_FALSE(boxes.requests().isEmpty());
    EXPECT_EQ(boxes.last().Text, u"クリップボードへの出力を中断しました。(999 / 5000)"_s);
    EXPECT_EQ(QApplication::clipboard()->text(), u"before"_s);
}

TEST_F(Frame, DeletingSelectedRecordsAsksOnceAndReopens)
{
    open(u"SELECT * FROM t ORDER BY id"_s);
    TktDBGridV *grid = frame->grdData1;
    grid->SelectedRows().Insert(frame->qryData->BookmarkAt(1));
    grid->SelectedRows().Insert(frame->qryData->BookmarkAt(3));
    boxes.answerWith(IDOK);
    frame->btnDelClick();
    EXPECT_EQ(boxes.last().Text, u"レコードを削除しますか？"_s);
    EXPECT_EQ(s_fresh->scalar(u"SELECT string_agg(id::text, ',') FROM t"_s), u"2"_s);
    EXPECT_EQ(frame->qryData->RecordCount(), 1);
    EXPECT_FALSE(db.AutoCommit());
}

TEST_F(Frame, TheEditMenusDeleteIsTheConfirmedDeletionWithAutoCommit)
{
    open(u"SELECT * FROM t ORDER BY id"_s);
    TktDBGridV *grid = frame->grdData1;
    grid->SelectedRows().Insert(frame->qryData->BookmarkAt(1));
    grid->SelectedRows().Insert(frame->qryData->BookmarkAt(2));
    boxes.answerWith(IDCANCEL);
    grid->ClearCommand();
    EXPECT_EQ(boxes.last().Text, u"選択されたレコードをすべて削除してよいですか？"_s);
    EXPECT_EQ(s_fresh->scalar(u"SELECT count(*) FROM t"_s), u"3"_s);
    boxes.answerWith(IDOK);
    grid->ClearCommand();
    // Committed: another session sees it.
    EXPECT_EQ(s_fresh->scalar(u"SELECT count(*) FROM t"_s), u"1"_s);
    EXPECT_FALSE(db.AutoCommit());
}

TEST_F(Frame, CtrlZeroSetsNullOnlyWhileEditingIsOn)
{
    open(u"SELECT * FROM t ORDER BY id"_s);
    TktDBGridV *grid = frame->grdData1;
    grid->setFocus();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->GetCellRect(1, 1).center());
    QTest::keyClick(grid, Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(frame->qryData->Fields(1)->IsNull());
    frame->qryData->Cancel();
    frame->findChild<QToolButton *>(u"btnUpdate"_s)->setChecked(false);
    QTest::keyClick(grid, Qt::Key_0, Qt::ControlModifier);
    EXPECT_FALSE(frame->qryData->Fields(1)->IsNull());
}

TEST_F(Frame, AggregatesComeFromTheServerOverTheWholeStatement)
{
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
    grid->SelectedRows().Insert(frame->qryData->BookmarkAt(3));
    grid->SetColStart(1);
    grid->SetColEnd(1);
    frame->qryData->SetRecNo(2);
    const auto backAt = [&](int recNo, int position) {
        const QImage image = grid->viewport()->grab().toImage();
        return image.pixelColor(grid->GetCellRect(recNo, position).topLeft() + QPoint(1, 1));
    };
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
    EXPECT_TRUE(hasBlueText(1, 3)) << "(NULL) in blue";
    EXPECT_FALSE(hasBlueText(1, 1));
}

TEST_F(Frame, ADoubleClickOnATextCellEditsItInTheLongTextDialog)
{
    QString shown;
    SetValueDialogs({[&](TfraData &, QString &text, bool &isNull, bool readOnly) {
                         shown = text;
                         EXPECT_FALSE(readOnly);
                         text = u"長い\nテキスト"_s;
                         isNull = false;
                         return true;
                     },
                     {}});
    const auto reset = qScopeGuard([] { SetValueDialogs({}); });
    open(u"SELECT * FROM t ORDER BY id"_s);
    TktDBGridV *grid = frame->grdData1;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->GetCellRect(2, 1).center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->GetCellRect(2, 1).center());
    EXPECT_EQ(shown, u"apple"_s);
    EXPECT_EQ(frame->qryData->State(), dsEdit);
    // Leaving the record writes it.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(frame->qryData->State(), dsBrowse);
    EXPECT_EQ(s_fresh->scalar(u"SELECT name FROM t WHERE id = 2"_s), u"長い\nテキスト"_s);
}

TEST_F(Frame, AResultCutAtTheMemoryBoundSaysSo)
{
    frame->SetSQL(u"SELECT g, repeat('x', 200) FROM generate_series(1, 200000) g"_s);
    frame->Prepare();
    frame->qryData->SetFetchLimit(2 * 1024 * 1024);
    frame->Open();
    QTest::keyClick(frame->grdData1, Qt::Key_End, Qt::ControlModifier);
    auto *label = frame->findChild<QLabel *>(u"lblFetchState"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(label->text().contains(u"読み込まれていません"_s));
    EXPECT_LT(frame->qryData->RecordCount(), 200000);
}

TEST_F(Frame, TableHostsKeepColumnWidthsByCaption)
{
    const QString temp = QDir::tempPath() + u"/rdata-widths-%1/"_s.arg(QCoreApplication::applicationPid());
    Option.TempDir = temp;
    host->setObjectName(u"frmTable"_s);
    frame->SetTableName(u"public.t"_s);
    open(u"SELECT * FROM t"_s);
    QHeaderView *header = frame->grdData1->horizontalHeader();
    header->resizeSection(1, 123);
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

} // namespace
