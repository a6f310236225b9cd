// The SQL window's designer against the test server: showing it, tables added from the
// picker and dropped from the object list, statement kinds, the grid's buttons, the join
// dialog and the table picker.
#include "connection/connfixture.h"
#include "support/barfit.h"
#include "support/eventerror.h"
#include "support/qtprint.h"

#include "connection/objlistitem.h"
#include "controls/ktcomctrls.h"
#include "controls/ktgrid.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktglobals.h"
#include "core/ktoptions.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "sqlwork/fsql.h"
#include "sqlwork/fsqllog.h"
#include "sqlwork/fsqlbldconnect.h"
#include "sqlwork/ftablelist.h"
#include "sqlwork/ktsqlbld.h"
#include "sqlwork/sqllog.h"
#include "support/scopedvalue.h"

#include <QButtonGroup>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

using testsupport::ScopedValue;

class SqlDesignWindow : public ConnectionTest {
protected:
    TfrmObject *conn = nullptr;
    QPointer<TfrmSQL> win;
    bool savedLower = false;

    void SetUp() override
    {
        ConnectionTest::SetUp();
        ASSERT_TRUE(db->exec(
            "DROP SCHEMA IF EXISTS hr CASCADE; CREATE SCHEMA hr;"
            "CREATE TABLE hr.emp(empno int PRIMARY KEY, ename text, deptno int);"
            "CREATE TABLE hr.dept(deptno int PRIMARY KEY, dname text);"
            "CREATE TABLE hr.employee(id int); CREATE TABLE hr.temp_emp(id int);"
            "CREATE VIEW hr.emp_view AS SELECT * FROM hr.emp;"
            "CREATE TABLE hr.part(id int) PARTITION BY RANGE (id);"
            "INSERT INTO hr.dept VALUES (10, 'A'); INSERT INTO hr.emp VALUES (1, 'X', 10);"));
        conn = logon(values(QStringLiteral("hr")));
        ASSERT_NE(conn, nullptr);
        savedLower = std::exchange(Option.UseLowerName, false);
        win = TfrmSQL::Create(conn);
        win->btnShowDesign->click();
    }
    void TearDown() override
    {
        if (win)
            win->Release();
        Option.UseLowerName = savedLower;
        ConnectionTest::TearDown();
    }
    QString text() const { return win->txtSQL->Lines()->Text(); }
    TktSQLDesigner *designer() const { return win->SQLDesign; }
};

TEST_F(SqlDesignWindow, TheBuilderButtonShowsTheDesignerAboveTheEditor)
{
    EXPECT_FALSE(win->pnlBuild->isHidden());
    EXPECT_EQ(designer()->Grid(), win->grdColumn);
    EXPECT_EQ(designer()->SQLText(), win->txtSQL);
    EXPECT_EQ(win->grdColumn->Header(),
              QStringList({"項目名/式", "別名", "表示", "ソート", "ソート順序", "グルーピング", "抽出条件"}));
    EXPECT_EQ(win->grdColumn->ColCount(), 7);
    EXPECT_EQ(win->grdColumn->RowCount(), 2);
    EXPECT_TRUE(win->actInsTable->isEnabled());
    EXPECT_FALSE(win->actDelTable->isEnabled());
    win->btnShowDesign->click();
    EXPECT_TRUE(win->pnlBuild->isHidden());
    // Showing it reads the text typed meanwhile.
    win->txtSQL->SetText("SELECT e.ename FROM emp e");
    win->btnShowDesign->click();
    ASSERT_EQ(designer()->Tables().size(), 1);
    EXPECT_EQ(designer()->Tables()[0]->Alias(), "e");
    EXPECT_EQ(win->grdColumn->Cells(0, 1), "e.ename");
    // The next window opens with the designer shown.
    win->SaveFormLayout();
    QPointer<TfrmSQL> next = TfrmSQL::Create(conn);
    EXPECT_TRUE(next->btnShowDesign->isChecked());
    EXPECT_FALSE(next->pnlBuild->isHidden());
    next->Release();
}

// Shown at the window's default size, the designer's two bars show all their buttons.
TEST_F(SqlDesignWindow, TheDesignersBarsShowAllTheirButtons)
{
    SetLogonWindowHandler([](const TLogonValues &, bool) { return false; });
    frame->resize(1400, 900);
    showFrame();
    QCoreApplication::processEvents();
    // The test screen is smaller than the frame asked for, so the frame and then the
    // window were fitted into it; the window is given its default size back in a frame
    // made large again, as on a screen that has the room.
    frame->resize(1400, 900);
    win->SubWindow()->resize(win->SubWindow()->size() + (QSize(640, 480) - win->size()));
    QCoreApplication::processEvents();
    ASSERT_EQ(win->size(), QSize(640, 480));
    ASSERT_FALSE(win->pnlBuild->isHidden());
    const QStringList overflowing = testsupport::OverflowingBars(win);
    EXPECT_FALSE(overflowing.contains(QStringLiteral("tolDesign"))) << overflowing.join(u',').toStdString();
    EXPECT_FALSE(overflowing.contains(QStringLiteral("tolColumn"))) << overflowing.join(u',').toStdString();
    for (QWidget *button : {win->btnInsColumn, win->btnDelColumn, win->btnUpColumn, win->btnDownColumn,
                            win->btnSQLType, win->btnInsTable, win->btnDelTable})
        EXPECT_TRUE(button->isVisibleTo(win)) << button->objectName().toStdString();
}

// With the designer shown at the window's default size, the result below it is low: its
// tool strip scrolls instead of hiding buttons behind the bar's overflow arrow, and
// scrolled to its end it shows its last button.
TEST_F(SqlDesignWindow, TheResultsStripScrollsWhereTheResultIsLow)
{
    SetLogonWindowHandler([](const TLogonValues &, bool) { return false; });
    frame->resize(1400, 900);
    showFrame();
    QCoreApplication::processEvents();
    // The test screen is smaller than the frame asked for, so the frame and then the
    // window were fitted into it; the window is given its default size back in a frame
    // made large again, as on a screen that has the room.
    frame->resize(1400, 900);
    win->SubWindow()->resize(win->SubWindow()->size() + (QSize(640, 480) - win->size()));
    QCoreApplication::processEvents();
    win->txtSQL->Lines()->SetText(QStringLiteral("SELECT 1 AS one"));
    win->actExecExecute();
    QCoreApplication::processEvents();
    ASSERT_EQ(win->size(), QSize(640, 480));
    ASSERT_NE(win->fraData, nullptr);
    TfraData *result = win->fraData;
    ASSERT_TRUE(result->isVisibleTo(win));
    ASSERT_LT(result->scrButton->height(), result->tolLeft->sizeHint().height()) << "the result is not low";
    EXPECT_EQ(testsupport::OverflowingBars(win), QStringList());
    EXPECT_TRUE(result->scrButton->verticalScrollBar()->isVisibleTo(win));
    result->scrButton->verticalScrollBar()->setValue(result->scrButton->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QRect last(result->btnLast->mapTo(result->scrButton->viewport(), QPoint(0, 0)), result->btnLast->size());
    const QRect shown = result->scrButton->viewport()->rect();
    EXPECT_TRUE(last.top() >= shown.top() && last.bottom() <= shown.bottom())
        << "last button at " << last.y() << "+" << last.height() << " in " << shown.height();
}

TEST_F(SqlDesignWindow, TablesAndViewsDroppedFromTheObjectListBecomeBoxes)
{
    const auto add = [&](const QString &name, TObjType kind) {
        QStringList texts(siSchema + 2);
        texts[0] = name;
        texts[siSchema + 1] = QStringLiteral("hr");
        auto *item = new TObjectListItem(texts, kind, QIcon());
        conn->lstObject->addTopLevelItem(item);
        item->setSelected(true);
    };
    conn->lstObject->clear();
    add("emp", otTable);
    add("emp_pkey", otIndex);
    add("emp_view", otView);
    EXPECT_EQ(win->DraggedTables(conn->lstObject), QStringList({"hr.emp", "hr.emp_view"}));
    EXPECT_TRUE(win->DraggedTables(win->grdColumn).isEmpty());
    win->AddDesignTables(win->DraggedTables(conn->lstObject));
    ASSERT_EQ(designer()->Tables().size(), 2);
    EXPECT_EQ(designer()->Tables()[1]->HeaderPanel()->text(), "hr.emp_view");
    // The connection's own schema is not written.
    EXPECT_EQ(text(), "SELECT \r\n  FROM emp a\r\n      ,emp_view b");
}

TEST_F(SqlDesignWindow, TablesAndViewsDraggedFromTheWorkspaceBecomeBoxes)
{
    conn->lstObject->clear();
    for (const auto &[name, kind] : {std::pair{"emp", otTable}, {"emp_pkey", otIndex}, {"emp_view", otView}}) {
        QStringList texts(siSchema + 2);
        texts[0] = QString::fromLatin1(name);
        texts[siSchema + 1] = QStringLiteral("hr");
        auto *item = new TObjectListItem(texts, kind, QIcon());
        conn->lstObject->addTopLevelItem(item);
        item->setSelected(true);
    }
    ASSERT_TRUE(frame->AddWorkSpaceItems(conn));
    QTreeWidget *workspace = frame->lstWorkSpace;
    ASSERT_EQ(workspace->topLevelItemCount(), 3);
    for (int i = 0; i < workspace->topLevelItemCount(); ++i)
        workspace->topLevelItem(i)->setSelected(true);
    EXPECT_TRUE(win->IsTableDragSource(workspace));
    EXPECT_TRUE(win->IsTableDragSource(conn->lstObject));
    EXPECT_FALSE(win->IsTableDragSource(win->grdColumn));
    EXPECT_EQ(win->DraggedTables(workspace), QStringList({"hr.emp", "hr.emp_view"}));
    win->AddDesignTables(win->DraggedTables(workspace));
    ASSERT_EQ(designer()->Tables().size(), 2);
    EXPECT_EQ(designer()->Tables()[1]->HeaderPanel()->text(), "hr.emp_view");
}

// A table's name from the list is the table's own: one that looks quoted is not its
// twin, and a dot inside a name splits nothing.
TEST_F(SqlDesignWindow, TablesDroppedFromTheListAreExactlyThoseTables)
{
    ASSERT_TRUE(db->exec("CREATE TABLE hr.\"\"\"x\"\"\" (quoted int); CREATE TABLE hr.x (plain int);"
                         "CREATE TABLE hr.\"my.t\" (dotted int)"));
    conn->lstObject->clear();
    for (const char *name : {"\"x\"", "my.t"}) {
        QStringList texts(siSchema + 2);
        texts[0] = QString::fromUtf8(name);
        texts[siSchema + 1] = QStringLiteral("hr");
        auto *item = new TObjectListItem(texts, otTable, QIcon());
        conn->lstObject->addTopLevelItem(item);
        item->setSelected(true);
    }
    win->AddDesignTables(win->DraggedTables(conn->lstObject));
    ASSERT_EQ(designer()->Tables().size(), 2);
    EXPECT_TRUE(designer()->Tables()[0]->Columns().contains("quoted"));
    EXPECT_FALSE(designer()->Tables()[0]->Columns().contains("plain"));
    EXPECT_TRUE(designer()->Tables()[1]->Columns().contains("dotted"));
    EXPECT_TRUE(text().contains("FROM \"\"\"x\"\"\" a")) << text().toStdString();
    EXPECT_TRUE(text().contains(",\"my.t\" b")) << text().toStdString();
}

// The same through the window's テーブル追加: the picker lists the exact names, and what the
// user picks there is the table that becomes the box.
TEST_F(SqlDesignWindow, TablesPickedInThePickerAreExactlyThoseTables)
{
    ASSERT_TRUE(db->exec("CREATE TABLE hr.\"\"\"x\"\"\" (quoted int); CREATE TABLE hr.x (plain int);"
                         "CREATE TABLE hr.\"my.t\" (dotted int)"));
    bool picked = false;
    testsupport::whenModalShows<TfrmTableList>([&](TfrmTableList *picker) {
        for (int i = 0; i < picker->lstTable->count(); ++i) {
            const QString name = picker->lstTable->item(i)->text();
            picker->lstTable->item(i)->setSelected(name == "\"x\"" || name == "my.t");
        }
        picked = picker->SelectedNames().size() == 2;
        picker->btnOk->click();
    });
    win->actInsTable->trigger();
    ASSERT_TRUE(picked);
    ASSERT_EQ(designer()->Tables().size(), 2);
    QStringList columns;
    for (const auto *box : designer()->Tables())
        columns << box->Columns();
    EXPECT_TRUE(columns.contains("quoted"));
    EXPECT_TRUE(columns.contains("dotted"));
    EXPECT_FALSE(columns.contains("plain"));
    EXPECT_TRUE(text().contains("\"\"\"x\"\"\"")) << text().toStdString();
    EXPECT_TRUE(text().contains("\"my.t\"")) << text().toStdString();
}

TEST_F(SqlDesignWindow, ADesignThatIsNoQueryTakesOnlyTheFirstTable)
{
    win->mnuSQLSelectClick(sqltInsert);
    EXPECT_EQ(designer()->SQLType(), sqltInsert);
    EXPECT_EQ(win->grdColumn->Cells(1, 0), "値");
    win->AddDesignTables({"hr.emp", "hr.dept", "hr.employee"});
    ASSERT_EQ(designer()->Tables().size(), 1);
    EXPECT_EQ(designer()->Tables()[0]->Alias(), "emp");
    EXPECT_EQ(designer()->Tables()[0]->Columns(), QStringList({"empno", "ename", "deptno"}));
    win->UpdateDesignActions();
    EXPECT_FALSE(win->actInsTable->isEnabled());
}

TEST_F(SqlDesignWindow, AViewOfTheQueryKeepsTheDesignAndItsTextRuns)
{
    win->AddDesignTables({"hr.emp"});
    win->grdColumn->SetCells(0, 1, "a.ename");
    win->grdColumn->SetCells(2, 1, "1");
    win->grdColumn->SetRowCount(3);
    sink.answerWith(IDOK, "emp names");
    win->mnuSQLSelectClick(sqltCreateView);
    EXPECT_EQ(designer()->Tables().size(), 1);
    EXPECT_TRUE(text().startsWith("CREATE VIEW \"emp names\" AS")) << text().toStdString();
    conn->MainConnection()->ExecSQL(text());
    EXPECT_EQ(db->scalar("SELECT count(*) FROM hr.\"emp names\""), "1");
    win->mnuSQLSelectClick(sqltSelect);
    EXPECT_EQ(designer()->Tables().size(), 1);
    EXPECT_TRUE(text().startsWith("SELECT a.ename")) << text().toStdString();
}

TEST_F(SqlDesignWindow, TheGridButtonsMoveAndDeleteRows)
{
    win->AddDesignTables({"hr.emp"});
    TktStringGrid *grid = win->grdColumn;
    for (const char *item : {"a.empno", "a.ename"}) {
        const int last = grid->RowCount() - 1;
        grid->SetCells(0, last, item);
        grid->SetCells(2, last, "1");
        grid->SetRowCount(last + 2);
    }
    grid->FocusCell(0, 2);
    win->btnUpColumnClick();
    EXPECT_EQ(grid->Cells(0, 1), "a.ename");
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_TRUE(text().startsWith("SELECT a.ename\r\n      ,a.empno")) << text().toStdString();
    win->btnDownColumnClick();
    EXPECT_EQ(grid->Cells(0, 2), "a.ename");
    win->btnDelColumnClick();
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->Cells(0, 1), "a.empno");
    win->btnInsColumnClick();
    EXPECT_EQ(grid->RowCount(), 4);
}

TEST_F(SqlDesignWindow, TheJoinDialogEditsOrDeletesAJoin)
{
    win->AddDesignTables({"hr.emp", "hr.dept"});
    TktSQLBuildTable *a = designer()->Tables()[0];
    TktSQLBuildTable *b = designer()->Tables()[1];
    auto *join = new TktSQLBuildConnect(designer(), a, b, "deptno", "gone");
    join->SetJoinType(jtLeftOuter);
    {
        TfrmSQLBldConnect dialog(join);
        EXPECT_EQ(dialog.grpTable1->title(), " emp の列選択 ");
        EXPECT_EQ(dialog.cmbColumn1->count(), 3);
        EXPECT_EQ(dialog.cmbColumn1->currentText(), "deptno");
        EXPECT_EQ(dialog.cmbColumn2->currentIndex(), -1); // the column no longer exists
        EXPECT_TRUE(dialog.chkLeftFull->isChecked());
        EXPECT_FALSE(dialog.chkLeftFull->isVisible());
        dialog.cmbColumn2->setCurrentIndex(dialog.cmbColumn2->findText("deptno"));
        dialog.FTypeButtons->button(ctGE)->setChecked(true);
        dialog.chkRightFull->setChecked(true);
        EXPECT_FALSE(dialog.chkLeftFull->isChecked());
        dialog.Apply();
    }
    EXPECT_EQ(join->ToColumn(), "deptno");
    EXPECT_EQ(join->ConnectType(), ctGE);
    EXPECT_EQ(join->JoinType(), jtRightOuter);
    {
        TfrmSQLBldConnect dialog(join);
        dialog.btnDeleteClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Connect(), nullptr);
    }
    EXPECT_TRUE(designer()->Connects().isEmpty());
}

TEST_F(SqlDesignWindow, ThePickerListsOneSchemasRelationsByKindAndName)
{
    TfrmTableList picker(conn);
    EXPECT_EQ(picker.cmbSchema->currentText(), "hr");
    EXPECT_TRUE(picker.btnSynonym->isHidden() || !picker.btnSynonym->isVisibleTo(&picker));
    picker.FillList();
    QStringList names;
    for (int i = 0; i < picker.lstTable->count(); ++i)
        names.append(picker.lstTable->item(i)->text());
    // Partitioned tables are tables too.
    EXPECT_EQ(names, QStringList({"dept", "emp", "emp_view", "employee", "part", "temp_emp"}));
    picker.txtFindTable->setText("EMP");
    picker.FillList();
    EXPECT_EQ(picker.lstTable->count(), 4);
    picker.txtFindTable->setText("  ");
    picker.FillList();
    EXPECT_EQ(picker.lstTable->count(), 6);
    picker.lstTable->item(1)->setSelected(true);
    picker.lstTable->item(0)->setSelected(true);
    EXPECT_EQ(picker.SelectedNames(), QStringList({"hr.dept", "hr.emp"}));
    // Tables or views always stay listed.
    picker.btnView->setChecked(false);
    picker.KindClicked(picker.btnView);
    picker.btnTable->setChecked(false);
    picker.KindClicked(picker.btnTable);
    EXPECT_TRUE(picker.btnTable->isChecked());
    EXPECT_EQ(picker.lstTable->count(), 5);
}

// The picker opens at the mouse; near the screen's corner it is moved back onto the
// screen, and its 選択 and 終了 show their captions.
TEST_F(SqlDesignWindow, ThePickerOpensOnTheScreenWithCaptionedCommands)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char *where;
        QPoint cursor;
    } cases[] = {
        {"bottom right corner", area.bottomRight() - QPoint(2, 2)},
        {"top left corner", area.topLeft()},
        {"middle", area.center()},
    };
    for (const auto &c : cases) {
        QCursor::setPos(c.cursor);
        QRect opened;
        QStringList captions;
        QList<Qt::ToolButtonStyle> styles;
        bool seen = false;
        testsupport::whenModalShows<TfrmTableList>([&](TfrmTableList *picker) {
            seen = true;
            const int caption = picker->style()->pixelMetric(QStyle::PM_TitleBarHeight);
            opened = QRect(picker->pos(), picker->size() + QSize(0, caption));
            for (QToolButton *b : {picker->btnOk, picker->btnExit, picker->btnTable}) {
                captions << b->text();
                styles << b->toolButtonStyle();
            }
            picker->btnExit->click();
        });
        win->actInsTable->trigger();
        ASSERT_TRUE(seen) << c.where;
        EXPECT_TRUE(area.contains(opened)) << c.where << " opened at " << opened.x() << "," << opened.y() << " "
                                           << opened.width() << "x" << opened.height();
        EXPECT_EQ(captions.mid(0, 2), QStringList({"選択(&O)", "終了(&X)"}));
        EXPECT_EQ(styles, QList<Qt::ToolButtonStyle>({Qt::ToolButtonTextBesideIcon, Qt::ToolButtonTextBesideIcon,
                                                      Qt::ToolButtonIconOnly}))
            << c.where;
        EXPECT_TRUE(designer()->Tables().isEmpty()) << "終了 adds nothing";
    }
    // In the middle of the screen the caption sits just under the pointer.
    const int caption = win->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    QCursor::setPos(area.center());
    TfrmTableList picker(conn);
    EXPECT_EQ(picker.pos(), area.center() - QPoint(caption, caption));
}

TEST_F(SqlDesignWindow, FourTablesWithTheirJoinLines)
{
    if (win->SubWindow())
        win->SubWindow()->resize(1000, 800);
    win->splSQL->setSizes({620, 140, 0});
    win->splBuild->setSizes({470, 150});
    win->splDesign->setSizes({360, 110});
    QApplication::processEvents();
    win->AddDesignTables({"hr.emp", "hr.dept", "hr.employee", "hr.temp_emp"});
    const auto &t = designer()->Tables();
    ASSERT_EQ(t.size(), 4);
    t[3]->move(200, 200);
    t[2]->move(470, 150);
    designer()->ColumnDragDrop(t[0], 3, t[1], 1);
    designer()->ColumnDragDrop(t[0], 1, t[2], 1);
    designer()->ColumnDragDrop(t[0], 1, t[3], 1);
    designer()->Connects()[1]->SetJoinType(jtLeftOuter);
    designer()->Connects()[2]->SetConnectType(ctGT);
    designer()->DesignToSQL();
    EXPECT_EQ(designer()->Connects().size(), 3);
    EXPECT_TRUE(text().contains("LEFT JOIN employee c")) << text().toStdString();
    conn->MainConnection()->ExecSQL(text());
    if (const QString dir = qEnvironmentVariable("TESSALY_SCREENSHOT_DIR"); !dir.isEmpty())
        win->grab().save(dir + QStringLiteral("/designer.png"));
}

// The designer as the user meets it in the shown, active window.
class ActiveSqlDesignWindow : public SqlDesignWindow {
protected:
    void SetUp() override
    {
        SqlDesignWindow::SetUp();
        SetLogonWindowHandler([](const TLogonValues &, bool) { return false; });
        frame->resize(1200, 900);
        showFrame();
        win->SubWindow()->resize(1000, 800);
        ASSERT_TRUE(testsupport::activateChild(*frame, win));
    }
    // A click into the column grid: entering it reads the editor's text into the design.
    void clickGrid()
    {
        TktStringGrid *grid = win->grdColumn;
        testsupport::click(grid->viewport(), grid->visualRect(grid->model()->index(1, 0)).center());
    }
    QStringList rows(const QString &sql) const
    {
        QStringList out;
        auto *q = conn->OpenSQL(sql);
        for (; !q->Eof(); q->Next())
            out.append(q->Fields(0)->AsString());
        out.sort();
        return out;
    }
};

// Two columns of one box compared beside an outer join: a condition, written back with
// the design, never taken for a join.
TEST_F(ActiveSqlDesignWindow, AConditionOnTwoColumnsOfOneBoxIsWrittenBack)
{
    ASSERT_TRUE(db->exec("INSERT INTO hr.emp VALUES (2, 'Y', NULL), (3, 'Z', 99), (4, 'W', 1)"));
    const QString sql = "SELECT e.ename, d.dname FROM emp e LEFT JOIN dept d ON e.deptno = d.deptno"
                        " WHERE e.empno < e.deptno";
    win->txtSQL->SetText(sql);
    const QStringList wanted = rows(sql);
    ASSERT_EQ(wanted, QStringList({"X", "Z"}));
    clickGrid();
    EXPECT_TRUE(sink.requests().isEmpty()) << sink.last().Text.toStdString();
    ASSERT_EQ(designer()->Tables().size(), 2);
    EXPECT_EQ(designer()->Connects().size(), 1);
    // Any change of a cell writes the statement back.
    win->grdColumn->SetEditText(1, 1, "name");
    EXPECT_TRUE(text().contains("e.empno < e.deptno")) << text().toStdString();
    EXPECT_EQ(rows(text()), wanted) << text().toStdString();
}

// What the design cannot hold is refused with a message; the text stays as it was.
TEST_F(ActiveSqlDesignWindow, AStatementTheDesignCannotHoldIsRefused)
{
    const QString sql = "SELECT e.ename FROM emp e WHERE e.empno = 1 OR e.empno = 2 AND e.deptno = 10";
    win->txtSQL->SetText(sql);
    // The refusal ends the click silently once the message was shown.
    EXPECT_THROW(clickGrid(), EAbort);
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("この SQL は、SQLビルダ上に表示する事は出来ません。"));
    EXPECT_TRUE(designer()->Tables().isEmpty());
    EXPECT_EQ(text(), sql);
}

// After a refusal the design does not stand for the statement the user typed: テーブル追加
// asks before it writes over it; declined, the statement stays and the new box is greyed;
// accepted, undo brings the statement back.
TEST_F(ActiveSqlDesignWindow, AddingATableAfterARefusalAsksBeforeReplacingTheStatement)
{
    using namespace testsupport;
    const QString sql = "select e.ename from emp e left join dept d on e.deptno = d.deptno and d.dname = 'A'";
    // Maximized, the window's buttons lie inside the frame's window, where a click reaches them.
    win->SubWindow()->showMaximized();
    QCoreApplication::processEvents();
    // At the start of the empty editor's first line.
    click(win->txtSQL->viewport(), QPoint(2, 2));
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == win->txtSQL; }, kActiveWaitMs));
    typeTextTo(frame.get(), sql);
    ASSERT_EQ(text(), sql);
    try {
        TktStringGrid *grid = win->grdColumn;
        click(grid->viewport(), grid->visualRect(grid->model()->index(1, 0)).center());
    } catch (const EAbort &) {
        // The refusal ends the click once its message was shown.
    }
    ASSERT_EQ(sink.requests().size(), 1);
    ASSERT_EQ(sink.last().Text, QStringLiteral("この SQL は、SQLビルダ上に表示する事は出来ません。"));

    const QString replaceAsked = QStringLiteral("SQLビルダ上に表示できない SQL 文を、SQLビルダの SQL 文で置き換えますか？");
    // Table Name picked through テーブル追加, the question answered with Answer if it comes.
    const auto addTable = [this](const QString &Name, int Answer = 0) {
        whenModalShows<TfrmTableList>([Name](TfrmTableList *picker) {
            for (int i = 0; i < picker->lstTable->count(); ++i)
                picker->lstTable->item(i)->setSelected(picker->lstTable->item(i)->text() == Name);
            click(picker->btnOk);
        });
        if (Answer)
            sink.answerWith(Answer);
        click(win->btnInsTable);
        // A window system gives the activation back to the frame once the picker closed;
        // the offscreen platform leaves it with the closed picker.
        ASSERT_TRUE(activateWindow(frame.get()));
    };
    addTable(QStringLiteral("emp"), IDNO);
    ASSERT_EQ(sink.requests().size(), 2);
    EXPECT_EQ(sink.last().Text, replaceAsked);
    EXPECT_EQ(text(), sql);
    ASSERT_EQ(designer()->Tables().size(), 1);
    EXPECT_FALSE(designer()->Tables()[0]->isEnabled());

    addTable(QStringLiteral("dept"), IDYES);
    ASSERT_EQ(sink.requests().size(), 3);
    EXPECT_EQ(sink.last().Text, replaceAsked);
    ASSERT_EQ(designer()->Tables().size(), 2);
    EXPECT_TRUE(text().contains("dept b")) << text().toStdString();
    EXPECT_TRUE(designer()->Tables()[0]->isEnabled());

    const auto undo = [this] {
        click(win->txtSQL->viewport());
        keyTo(frame.get(), Qt::Key_Z, Qt::ControlModifier);
    };
    undo();
    EXPECT_EQ(text(), sql);
    // The statement brought back is text edited since the design wrote: the next change
    // writes the design over it without a question, and undo still brings it back.
    addTable(QStringLiteral("employee"));
    EXPECT_EQ(sink.requests().size(), 3);
    EXPECT_TRUE(text().contains("employee c")) << text().toStdString();
    undo();
    EXPECT_EQ(text(), sql);
}

// A history entry chosen while the designer shows is read into the design.
TEST_F(ActiveSqlDesignWindow, AHistoryEntryIsReadIntoTheDesign)
{
    QTemporaryDir temp;
    const ScopedValue<QString> tempDir(Option.TempDir, temp.path() + u'/');
    const ScopedValue<QStringList> history(SQLLogList, QStringList());
    const ScopedValue<int> buffers(Option.SQLBuf, 32);
    InstallSQLHistoryHooks();
    // A window opened with the history there.
    win->Release();
    win = TfrmSQL::Create(conn);
    if (win->pnlBuild->isHidden())
        win->btnShowDesign->click();
    for (const char *sql : {"SELECT d.dname FROM dept d", "SELECT e.ename FROM emp e"}) {
        win->txtSQL->SetText(sql);
        win->txtSQL->SetModified(true);
        win->actExecExecute();
    }
    win->btnShowDesign->click();
    win->btnShowDesign->click();
    ASSERT_EQ(designer()->Tables().size(), 1);
    ASSERT_EQ(designer()->Tables()[0]->TableName(), "emp");
    ASSERT_TRUE(testsupport::activateChild(*frame, win));
    QWidget *prev = win->tolCmd->widgetForAction(win->actPrev);
    ASSERT_NE(prev, nullptr);
    testsupport::click(prev);
    EXPECT_EQ(win->txtSQL->Lines()->Get(0), "SELECT d.dname FROM dept d");
    ASSERT_EQ(designer()->Tables().size(), 1);
    EXPECT_EQ(designer()->Tables()[0]->TableName(), "dept");
    EXPECT_EQ(win->grdColumn->Cells(0, 1), "d.dname");
}

// SQL 一覧 closed with 終了 loads nothing: the designer neither reads the editor's text,
// which it could not draw, nor refuses it, and its boxes stay.
TEST_F(ActiveSqlDesignWindow, TheHistoryClosedWithoutAChoiceLeavesTheDesignAlone)
{
    QTemporaryDir temp;
    const ScopedValue<QString> tempDir(Option.TempDir, temp.path() + u'/');
    const ScopedValue<QStringList> history(SQLLogList, QStringList());
    const ScopedValue<int> buffers(Option.SQLBuf, 32);
    InstallSQLHistoryHooks();
    ASSERT_TRUE(AddSQLHistory({QStringLiteral("SELECT d.dname FROM dept d")}));
    win->Release();
    win = TfrmSQL::Create(conn);
    if (win->pnlBuild->isHidden())
        win->btnShowDesign->click();
    ASSERT_TRUE(testsupport::activateChild(*frame, win));
    win->txtSQL->SetText("SELECT e.ename FROM emp e");
    clickGrid();
    ASSERT_EQ(designer()->Tables().size(), 1);
    const QString undrawable = "SELECT e.ename FROM emp e WHERE e.empno = 1 OR e.empno = 2 AND e.deptno = 10";
    win->txtSQL->SetText(undrawable);
    bool listShown = false;
    testsupport::whenModalShows<TfrmSQLLog>([&listShown](TfrmSQLLog *list) {
        listShown = true;
        testsupport::click(list->btnExit);
    });
    QWidget *log = win->tolCmd->widgetForAction(win->actLog);
    ASSERT_NE(log, nullptr);
    testsupport::click(log);
    EXPECT_TRUE(listShown);
    EXPECT_TRUE(sink.requests().isEmpty()) << sink.last().Text.toStdString();
    ASSERT_EQ(designer()->Tables().size(), 1);
    EXPECT_EQ(designer()->Tables()[0]->TableName(), "emp");
    EXPECT_EQ(text(), undrawable);
}

// A sub-query box reads its columns from outside the sub-query, whatever clauses end it.
TEST_F(ActiveSqlDesignWindow, ASubQueryWithItsOwnLimitGetsItsColumns)
{
    win->txtSQL->SetText("SELECT s.ename FROM (SELECT ename, deptno FROM emp ORDER BY ename LIMIT 5 OFFSET 0) s");
    clickGrid();
    EXPECT_TRUE(sink.requests().isEmpty()) << sink.last().Text.toStdString();
    ASSERT_EQ(designer()->Tables().size(), 1);
    EXPECT_EQ(designer()->Tables()[0]->Columns(), QStringList({"*", "ename", "deptno"}));
}

TEST_F(SqlDesignWindow, TheDesignsChecksLeaveTheUsersOpenTransactionUsable)
{
    ASSERT_TRUE(db->exec("DROP SCHEMA IF EXISTS hr_secret CASCADE; CREATE SCHEMA hr_secret;"
                         "CREATE TABLE hr_secret.pay (id int);"
                         "DROP ROLE IF EXISTS hr_designer; CREATE ROLE hr_designer LOGIN PASSWORD 'pw';"
                         "GRANT USAGE ON SCHEMA hr TO hr_designer; GRANT SELECT, INSERT ON hr.dept TO hr_designer;"));
    testsupport::ScopedValue<bool> inTransaction(Option.UpdateToCommit, false);
    TLogonValues v = values(QStringLiteral("hr"));
    v.UserID = QStringLiteral("hr_designer");
    v.Password = QStringLiteral("pw");
    TfrmObject *tx = logon(v);
    ASSERT_NE(tx, nullptr);
    QPointer<TfrmSQL> sql = TfrmSQL::Create(tx);
    sql->btnShowDesign->click();
    struct {
        const char *what;
        QString table;
    } cases[] = {
        {"the columns of a sub-query the server refuses", QStringLiteral("(SELECT 1/0 AS x)")},
        {"the missing-table check of a schema the user may not use", QStringLiteral("hr_secret.pay")},
    };
    int pending = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ++pending;
        tx->dbsMain.ExecSQL(QStringLiteral("INSERT INTO hr.dept VALUES (%1, 'pending')").arg(100 + pending));
        sql->AddDesignTables({c.table});
        EXPECT_EQ(tx->dbsMain.TransactionStatus(), TDBTxStatus::InTransaction);
    }
    tx->dbsMain.Commit();
    EXPECT_EQ(db->scalar("SELECT count(*) FROM hr.dept WHERE dname = 'pending'"), QString::number(pending));
    sql->Release();
}

// Typing in a long script asks the designer on every key whether the text still is the
// one it designed; the answer must come from what the keys changed, not from the whole
// text, and still be exact: the boxes grey out at the first key and come back once the
// text is as it was.
TEST_F(SqlDesignWindow, TypingInALongScriptComparesOnlyWhatChanged)
{
    // The designer writes back the whole text, so the megabyte after its statement is
    // notes: a second statement would make it refuse the text.
    QString script = QStringLiteral("SELECT e.ename FROM emp e\r\n;\r\n");
    while (script.size() < 1024 * 1024)
        script += QStringLiteral("-- nightly: update stock set qty = 1 where id = 7\r\n");
    win->txtSQL->SetText(script);
    designer()->SQLToDesign();
    ASSERT_EQ(designer()->Tables().size(), 1);
    TktSQLBuildTable *box = designer()->Tables()[0];
    EXPECT_TRUE(box->isEnabled());

    // Shown, the frame asks for no logon of its own.
    SetLogonWindowHandler([](const TLogonValues &, bool) { return false; });
    showFrame();
    ASSERT_TRUE(testsupport::activateChild(*frame, win));
    testsupport::click(win->txtSQL->viewport(), QPoint(2, 2));
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == win->txtSQL; }, testsupport::kActiveWaitMs));
    const auto key = [this](Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
        testsupport::keyTo(win->txtSQL, Key, Modifiers);
    };
    key(Qt::Key_End, Qt::ControlModifier);
    // The caret stands after the script's final line break.
    const int lastLine = win->txtSQL->Lines()->Count();
    ASSERT_EQ(win->txtSQL->Row(), lastLine);

    const qint64 before = designer()->StaleCheckChars();
    const QString typed = QStringLiteral("select count(*) from emp");
    testsupport::typeTextTo(win->txtSQL, typed);
    EXPECT_EQ(win->txtSQL->Lines()->Get(lastLine), typed);
    EXPECT_FALSE(box->isEnabled());
    for (int i = 0; i < typed.size(); ++i)
        key(Qt::Key_Backspace);
    EXPECT_EQ(win->txtSQL->Lines()->Text(), script);
    EXPECT_TRUE(box->isEnabled());
    // Two keys per character, each comparing a row or two: far from the megabyte a key
    // that reads the whole text would compare.
    const qint64 compared = designer()->StaleCheckChars() - before;
    EXPECT_LT(compared, 2 * typed.size() * 1000) << compared;

    // A change far above the caret and one at the end: both must be undone before the
    // text is the designed one again.
    key(Qt::Key_X);
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_Y);
    EXPECT_FALSE(box->isEnabled());
    key(Qt::Key_Backspace);
    EXPECT_FALSE(box->isEnabled());
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    EXPECT_TRUE(box->isEnabled());
}

} // namespace
