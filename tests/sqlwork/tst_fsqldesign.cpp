// The SQL window's designer against the test server: showing it, tables added from the
// picker and dropped from the object list, statement kinds, the grid's buttons, the join
// dialog and the table picker.
#include "connection/connfixture.h"
#include "support/qtprint.h"

#include "connection/objlistitem.h"
#include "controls/ktcomctrls.h"
#include "controls/ktgrid.h"
#include "core/ktoptions.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "sqlwork/fsql.h"
#include "sqlwork/fsqlbldconnect.h"
#include "sqlwork/ftablelist.h"
#include "sqlwork/ktsqlbld.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

namespace {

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

// Typing in a long script asks the designer on every key whether the text still is the
// one it designed; the answer must come from what the keys changed, not from the whole
// text, and still be exact: the boxes grey out at the first key and come back once the
// text is as it was.
TEST_F(SqlDesignWindow, TypingInALongScriptComparesOnlyWhatChanged)
{
    QString script = QStringLiteral("SELECT e.ename FROM emp e\r\n;\r\n");
    while (script.size() < 1024 * 1024)
        script += QStringLiteral("update stock set qty = 1 where id = 7 -- nightly\r\n;\r\n");
    win->txtSQL->SetText(script);
    designer()->SQLToDesign();
    ASSERT_EQ(designer()->Tables().size(), 1);
    TktSQLBuildTable *box = designer()->Tables()[0];
    EXPECT_TRUE(box->isEnabled());

    // Shown, the frame asks for no logon of its own.
    SetLogonWindowHandler([](const TLogonValues &, bool) { return false; });
    showFrame();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    win->txtSQL->setFocus();
    QTest::keyClick(win->txtSQL, Qt::Key_End, Qt::ControlModifier);
    // The caret stands after the script's final line break.
    const int lastLine = win->txtSQL->Lines()->Count();
    ASSERT_EQ(win->txtSQL->Row(), lastLine);

    const qint64 before = designer()->StaleCheckChars();
    const QString typed = QStringLiteral("select count(*) from emp");
    QTest::keyClicks(win->txtSQL, typed);
    EXPECT_EQ(win->txtSQL->Lines()->Get(lastLine), typed);
    EXPECT_FALSE(box->isEnabled());
    for (int i = 0; i < typed.size(); ++i)
        QTest::keyClick(win->txtSQL, Qt::Key_Backspace);
    EXPECT_EQ(win->txtSQL->Lines()->Text(), script);
    EXPECT_TRUE(box->isEnabled());
    // Two keys per character, each comparing a row or two: far from the megabyte a key
    // that reads the whole text would compare.
    const qint64 compared = designer()->StaleCheckChars() - before;
    EXPECT_LT(compared, 2 * typed.size() * 1000) << compared;

    // A change far above the caret and one at the end: both must be undone before the
    // text is the designed one again.
    QTest::keyClick(win->txtSQL, Qt::Key_X);
    QTest::keyClick(win->txtSQL, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(win->txtSQL, Qt::Key_Y);
    EXPECT_FALSE(box->isEnabled());
    QTest::keyClick(win->txtSQL, Qt::Key_Backspace);
    EXPECT_FALSE(box->isEnabled());
    QTest::keyClick(win->txtSQL, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(win->txtSQL, Qt::Key_Backspace);
    EXPECT_TRUE(box->isEnabled());
}

} // namespace
