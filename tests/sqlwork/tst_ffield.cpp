// The table and column browser against the test server: one window per connection that
// hides on close and goes with its connection, the table list by kind, schema and
// search text, the columns with their key images and comments, the copy commands with
// their alias prompts, the opening on a name the user points at, and its layout. On
// Advanced Server (played by a scripted fake session) the synonyms and old releases.
#include "connection/connfixture.h"
#include "support/barfit.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include "connection/fobjectsql.h"
#include "core/fmainservices.h"
#include "core/ktimages.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "platform/db/dbfake.h"
#include "sqlwork/ffield.h"
#include "sqlwork/sqlformat.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using testsupport::ScopedValue;

// Some names repeat on purpose. dept.empno and emp.deptno are named like the other table's key
// without being keys, emp stands in both scott and public, and "ord" begins orders but sits in the
// middle of work_order. "Sales"."Order" has capitals, a quote inside a column name and a key of
// two columns. Changing the tables of public changes the exact lists that several tests compare.
const char *const kSchema = R"sql(
CREATE SCHEMA scott;
CREATE TABLE scott.emp (empno int PRIMARY KEY, ename varchar(10), deptno int);
COMMENT ON COLUMN scott.emp.ename IS '社員の名前';
CREATE TABLE scott.dept (deptno int PRIMARY KEY, dname text, empno int);
CREATE TABLE public.emp (id int);
CREATE TABLE public.orders (id int);
CREATE TABLE public.work_order (id int);
CREATE VIEW public.v_emp AS SELECT id FROM public.emp;
CREATE MATERIALIZED VIEW public.mv_emp AS SELECT id FROM public.emp;
CREATE TABLE public.part_t (k int, v numeric(8,2)) PARTITION BY RANGE (k);
CREATE SCHEMA "Sales";
CREATE TABLE "Sales"."Order" ("Id" int, "a""b" int, note text, PRIMARY KEY ("Id", "a""b"));
)sql";

// Keeps the order of the rows, so a comparison with a literal list also checks the sorting.
QStringList texts(const QListWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

QStringList captions(const QTreeWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        result << list->topLevelItem(i)->text(0);
    return result;
}

// The captions of the columns that show the key image.
QStringList keyed(const QTreeWidget *list)
{
    // Compares cache keys, not pixels. Copies of one QIcon share the key, so a match needs the
    // window to have taken its image from the same entry of imgMain.
    QStringList result;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->icon(0).cacheKey() == frmMain->imgMain->Icon(otIndex).cacheKey())
            result << list->topLevelItem(i)->text(0);
    return result;
}

// The database is filled once and shared by the whole suite, while the connection and the window
// are made anew for each test. A test that adds a table to public therefore drops it again, or the
// lists compared elsewhere would no longer match.
class FieldBrowser : public ConnectionTest {
protected:
    static void SetUpTestSuite()
    {
        // The base class comes first because it provides db. The tables are created only when that
        // database is usable.
        ConnectionTest::SetUpTestSuite();
        if (db->ok())
            db->exec(QString::fromUtf8(kSchema));
    }

    TfrmObject *conn = nullptr;
    // A guarded pointer, because the window can be destroyed by its connection or by the test
    // itself. It then reads as null and TearDown has nothing left to delete.
    QPointer<TfrmField> win;

    void SetUp() override
    {
        // The window's record before the frame, which reads it; its opener only where a
        // test installs it.
        RegisterFieldWindow();
        // Comes after RegisterFieldWindow, so that the empty opener is the one that stands when
        // the base class sets up the frame.
        RegisterWindowOpener(TfrmField::staticMetaObject, {});
        ConnectionTest::SetUp();
        // A known text, so that what an earlier test copied cannot pass for the result of this
        // one.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        conn = logon();
        // A fatal failure here keeps the test body from running, so the tests use conn without
        // checking it again. TearDown still runs.
        ASSERT_NE(conn, nullptr);
    }
    void TearDown() override
    {
        // The window goes before the base class takes down what it set up.
        if (win)
            delete win;
        ConnectionTest::TearDown();
    }

    // Empty names open the browser without pointing at a table. While the connection still has its
    // window, ShowWindow returns that same one, so a second call within a test works on the
    // existing window and not on a fresh one.
    TfrmField *open(const QString &schema = QString(), const QString &table = QString())
    {
        win = TfrmField::ShowWindow(conn, schema, table);
        return win;
    }
    // Selects exactly the named entries of the table list, as Ctrl+clicks would.
    void selectTables(const QStringList &names)
    {
        // Clearing first makes an empty list of names mean "select nothing". The entries are then
        // added one at a time in list order, so the window sees each intermediate selection: for
        // emp and dept first none, then dept alone, then both.
        win->lstTable->clearSelection();
        for (int i = 0; i < win->lstTable->count(); ++i)
            if (names.contains(win->lstTable->item(i)->text()))
                win->lstTable->item(i)->setSelected(true);
    }
    void selectColumns(const QStringList &names)
    {
        // Sets the state of each row, selected or not, so no clearing is needed. The names are
        // captions as shown, which means "dept.dname" with the table in front while several tables
        // are selected and plain "dname" with one.
        for (int i = 0; i < win->lstColumn->topLevelItemCount(); ++i)
            win->lstColumn->topLevelItem(i)->setSelected(names.contains(win->lstColumn->topLevelItem(i)->text(0)));
    }
    void chooseSchema(const QString &name)
    {
        // Searches the item data, which holds the real name. The text shown may be folded to lower
        // case, as "sales" is for Sales.
        const int index = win->cmbOwner->findData(name);
        // A failed assertion leaves only this helper; the calling test goes on with the schema it
        // had.
        ASSERT_GE(index, 0) << name.toStdString();
        win->cmbOwner->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, the signal of a choice made by the user, so the
        // window's handler is called directly.
        win->chkButtonClick(win->cmbOwner);
    }
    static QString clipboard() { return QGuiApplication::clipboard()->text(); }
};

// At its design size every button and the schema box show, the kind buttons included,
// also with the synonym button an Advanced Server adds.
TEST_F(FieldBrowser, EveryControlOfTheTopRowShowsAtTheDesignSize)
{
    open();
    ASSERT_NE(win, nullptr);
    // Lets the pending layout events run, since the positions measured below are only final after
    // them.
    QCoreApplication::processEvents();
    // The checks that follow mean something only at this size, so another size ends the test.
    ASSERT_EQ(win->size(), QSize(484, 385));
    for (const bool synonyms : {false, true}) {
        SCOPED_TRACE(synonyms ? "with synonyms" : "PostgreSQL");
        win->btnSynonym->setVisible(synonyms);
        // A widget placed in a QToolBar is shown and hidden through its action. Setting only the
        // button's own visibility would leave the bar's layout as it was.
        win->tolKind->findChild<QAction *>(QStringLiteral("btnSynonymAction"))->setVisible(synonyms);
        EXPECT_EQ(testsupport::OverflowingBars(win), QStringList());
        // A bar without enough room hides its last controls, and a control can also lie partly
        // outside the window. Visibility and position are therefore both checked.
        for (QWidget *control : {static_cast<QWidget *>(win->btnCopy), static_cast<QWidget *>(win->btnExit),
                                 static_cast<QWidget *>(win->btnTable), static_cast<QWidget *>(win->btnView),
                                 static_cast<QWidget *>(win->btnMView), static_cast<QWidget *>(win->cmbOwner)}) {
            EXPECT_TRUE(control->isVisibleTo(win)) << control->objectName().toStdString();
            // The controls sit inside nested parents, so their corner is translated into the
            // window's coordinates before the comparison.
            const QRect at(control->mapTo(win, QPoint(0, 0)), control->size());
            EXPECT_TRUE(win->rect().contains(at)) << control->objectName().toStdString();
        }
        // A box squeezed to a few pixels would still count as visible and inside the window, hence
        // a least width.
        EXPECT_GE(win->cmbOwner->width(), 80);
    }
}

// Follows one window through its whole life: opened, hidden by its button, hidden by close(),
// shown again as the same object, and destroyed with its connection, which leaves its layout in
// the registry key.
TEST_F(FieldBrowser, OneWindowPerConnectionThatHidesOnCloseAndGoesWithIt)
{
    open();
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(conn->FieldWindow.data(), win.data());
    EXPECT_EQ(win->OwnerForm(), conn);
    EXPECT_EQ(win->windowTitle(), QStringLiteral("表・列 - public @ ") + db->name() + " / " + db->server().host + " : "
                                      + QString::number(db->server().port));
    EXPECT_TRUE(win->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(win->isVisible());
    for (const char *name : {"btnCopy", "btnExit", "btnTable", "btnView", "btnMView", "btnSynonym", "cmbOwner",
                             "txtFindTable", "txtFindColumn", "lstTable", "lstColumn", "popField", "mnuCopy",
                             "mnuCopySelect", "mnuCopyInsert", "mnuCopyUpdate"})
        EXPECT_NE(win->findChild<QObject *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(win->lstColumn->headerItem()->text(0), QStringLiteral("名前"));
    EXPECT_EQ(win->lstColumn->headerItem()->text(1), QStringLiteral("型"));
    // Compared with the frame's own copy action, so the two stay the same whatever key that action
    // uses.
    EXPECT_EQ(win->mnuCopy->shortcut(), frame->Action("actEditCopy")->shortcut());
    // PostgreSQL 15: materialized views yes, synonyms no.
    EXPECT_TRUE(win->btnMView->isVisibleTo(win) && win->btnMView->isChecked());
    EXPECT_TRUE(!win->btnSynonym->isVisibleTo(win) && !win->btnSynonym->isChecked());
    EXPECT_TRUE(win->btnTable->isChecked() && win->btnView->isChecked());
    EXPECT_EQ(win->cmbOwner->currentText(), QStringLiteral("public"));
    EXPECT_EQ(win->focusWidget(), win->lstTable);

    // Neither the exit button nor close() may destroy the window. The guarded pointer would turn
    // null if one did, and the next ShowWindow could not return the same object.
    win->btnExit->click();
    EXPECT_FALSE(win->isVisible());
    ASSERT_TRUE(win);
    win->close();
    ASSERT_TRUE(win);
    EXPECT_EQ(TfrmField::ShowWindow(conn), win.data());
    EXPECT_TRUE(win->isVisible());

    conn->Release();
    // Objects released with deleteLater are destroyed only when their deferred delete event is
    // delivered. No event loop is running here, so those events are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(win.isNull());
    TktRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key("GUI\\FIELD"), false));
    // The default of -1 differs from the expected 0, so a value that was never written fails the
    // test. The widths below use 0 as default and must be greater for the same reason.
    EXPECT_EQ(reg.GetInteger("WindowState", -1), 0);
    EXPECT_GT(reg.GetInteger("Width", 0), 0);
    EXPECT_GT(reg.GetInteger("TableWidth", 0), 0);
}

TEST_F(FieldBrowser, TheLayoutComesBackFromItsKey)
{
    {
        // The registry object lives only in this block, so the values are written and the key is
        // let go before the window reads them.
        TktRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key("GUI\\FIELD"), true));
        // The stored state must not bring the window up minimized, while the size and the splitter
        // position beside it still apply.
        reg.WriteInteger("WindowState", 1);
        reg.WriteInteger("Width", 600);
        reg.WriteInteger("Height", 420);
        reg.WriteInteger("TableWidth", 160);
    }
    open();
    EXPECT_FALSE(win->isMinimized());
    EXPECT_EQ(win->size(), QSize(600, 420));
    // The first pane is the table list. value(0) gives 0 for an empty list where an index would
    // fail.
    EXPECT_EQ(win->splField->sizes().value(0), 160);
}

// The window opens at the mouse; from a pointer near the screen's corners it is moved
// back onto the screen instead of hanging off it.
TEST_F(FieldBrowser, OpensAtTheMouseOnTheScreen)
{
    // The available area leaves out taskbars and the like, so the window must keep clear of those
    // too.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // On an area of 800 by 600 at the origin, bottomLeft() is (0, 599) and the first pointer
    // stands at (20, 597). A window some 400 pixels high that opened there unmoved would be almost
    // wholly below the screen.
    const struct {
        const char *where;
        QPoint cursor;
    } cases[] = {
        {"bottom left corner", area.bottomLeft() + QPoint(20, -2)},
        {"bottom right corner", area.bottomRight() - QPoint(2, 2)},
        {"top left corner", area.topLeft()},
    };
    for (const auto &c : cases) {
        QCursor::setPos(c.cursor);
        open();
        ASSERT_NE(win, nullptr);
        const int caption = win->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        // pos() is the corner of the frame, but size() leaves the title bar out. Its height is
        // added so that the whole window is tested, caption included.
        const QRect opened(win->pos(), win->size() + QSize(0, caption));
        EXPECT_TRUE(area.contains(opened)) << c.where << " opened at " << opened.x() << "," << opened.y() << " "
                                           << opened.width() << "x" << opened.height();
        // Without this the next open() would get the same window back, and the next pointer
        // position would not be tried on a new one.
        delete win;
    }
}

// Only the six relations of public appear, although scott has an emp as well. The partitioned
// part_t counts as an ordinary table.
TEST_F(FieldBrowser, TheTableListShowsEachKindWithItsImageSortedByName)
{
    open();
    EXPECT_EQ(texts(win->lstTable), QStringList({"emp", "mv_emp", "orders", "part_t", "v_emp", "work_order"}));
    // Runs parallel to the names above, row by row: mv_emp is row 1 and v_emp is row 4.
    const QList<int> types{otTable, otMView, otTable, otTable, otView, otTable};
    for (int i = 0; i < types.size(); ++i)
        EXPECT_EQ(win->EntryType(i), types[i]) << i;
}

// The steps build on each other, each starting from the buttons as the previous one left them. All
// three visible buttons start down; after tables and views are let up only mv_emp is left. Letting
// up the third would leave no kind at all, so the window presses it again and the list stays.
TEST_F(FieldBrowser, TogglesChooseTheKindsAndTheLastOneUpIsPressedAgain)
{
    open();
    const struct {
        const char *what;
        QToolButton *TfrmField::*button;
        bool checkedAfter;
        QStringList entries;
    } steps[] = {
        {"tables up", &TfrmField::btnTable, false, {"mv_emp", "v_emp"}},
        {"views up", &TfrmField::btnView, false, {"mv_emp"}},
        {"the last one up is pressed again", &TfrmField::btnMView, true, {"mv_emp"}},
        {"tables down again", &TfrmField::btnTable, true, {"emp", "mv_emp", "orders", "part_t", "work_order"}},
    };
    for (const auto &s : steps) {
        // QPointer has no operator for pointers to members, so the raw pointer is taken first.
        QToolButton *button = win.data()->*s.button;
        button->click();
        EXPECT_EQ(button->isChecked(), s.checkedAfter) << s.what;
        EXPECT_EQ(texts(win->lstTable), s.entries) << s.what;
    }
}

TEST_F(FieldBrowser, TheTableSearchKeepsNamesThatHoldItOnEnter)
{
    open();
    ASSERT_TRUE(testsupport::activateWindow(win));
    // The key is sent to the window, so the search field needs the focus for Enter to reach it.
    testsupport::click(win->txtFindTable);
    win->txtFindTable->setText(QStringLiteral("ord"));
    testsupport::keyTo(win, Qt::Key_Return);
    EXPECT_EQ(texts(win->lstTable), QStringList({"orders", "work_order"}));
    // Taken as typed when names are; the comparison ignores case either way.
    win->txtFindTable->setText(QStringLiteral("ORD"));
    testsupport::keyTo(win, Qt::Key_Return);
    EXPECT_EQ(texts(win->lstTable), QStringList({"orders", "work_order"}));
    // A search text of blanks counts as none, so all six entries are back. Reload is called
    // directly here instead of through Enter.
    win->txtFindTable->setText(QStringLiteral("  "));
    win->Reload(nullptr);
    EXPECT_EQ(win->lstTable->count(), 6);
}

// With UseLowerName off, typed letters and the names in the schema box are folded to lower case;
// with it on, both stay as they are. The second pass gets the same window again, so ShowWindow has
// to apply the changed option to a window that already exists.
TEST_F(FieldBrowser, SearchFieldsTakeLowerCaseUnlessNamesAreTakenAsTyped)
{
    for (bool asTyped : {false, true}) {
        ScopedValue<bool> lower(Option.UseLowerName, asTyped);
        open();
        ASSERT_TRUE(testsupport::activateWindow(win));
        for (QLineEdit *edit : {win->txtFindTable, win->txtFindColumn}) {
            // Removes what the previous pass typed, since new characters would be added to it.
            edit->clear();
            testsupport::click(edit);
            testsupport::typeTextTo(win, QStringLiteral("Ord"));
            EXPECT_EQ(edit->text(), asTyped ? QStringLiteral("Ord") : QStringLiteral("ord")) << asTyped;
        }
        // findText compares the case by default, so "Sales" and "sales" are told apart and exactly
        // one of them is in the box.
        EXPECT_EQ(win->cmbOwner->findText(QStringLiteral("Sales")) >= 0, asTyped);
        EXPECT_EQ(win->cmbOwner->findText(QStringLiteral("sales")) >= 0, !asTyped);
    }
}

TEST_F(FieldBrowser, ColumnsCarryTypeKeyImageAndComment)
{
    open(QStringLiteral("scott"));
    selectTables({"emp"});
    EXPECT_EQ(captions(win->lstColumn), QStringList({"empno", "ename", "deptno"}));
    EXPECT_EQ(keyed(win->lstColumn), QStringList{"empno"});
    // The length belongs to the type shown. The name is the one PostgreSQL gives the type, not the
    // varchar of the CREATE TABLE.
    EXPECT_EQ(win->lstColumn->topLevelItem(1)->text(1), QStringLiteral("character varying(10)"));
    EXPECT_EQ(win->lstColumn->topLevelItem(0)->text(1), QStringLiteral("integer"));
    EXPECT_TRUE(win->mnuCopyInsert->isEnabled());
    EXPECT_TRUE(win->mnuCopyUpdate->isEnabled());
    win->lstColumn->setCurrentItem(win->lstColumn->topLevelItem(1));
    EXPECT_EQ(win->lstColumn->toolTip(), QStringLiteral("社員の名前"));
    // Moving to a column without a comment must empty the tip, or the comment of ename would stay
    // on it.
    win->lstColumn->setCurrentItem(win->lstColumn->topLevelItem(0));
    EXPECT_EQ(win->lstColumn->toolTip(), QString());

    // Setting the text alone does not filter; Enter below does. "NO" is found in empno and deptno
    // regardless of case, but not in ename.
    win->txtFindColumn->setText(QStringLiteral("NO"));
    ASSERT_TRUE(testsupport::activateWindow(win));
    testsupport::click(win->txtFindColumn);
    testsupport::keyTo(win, Qt::Key_Return);
    EXPECT_EQ(captions(win->lstColumn), QStringList({"empno", "deptno"}));
}

TEST_F(FieldBrowser, AKeyImageOnlyForAKeyColumnOfItsOwnTable)
{
    open(QStringLiteral("scott"));
    selectTables({"emp", "dept"});
    // List order: dept before emp.
    EXPECT_EQ(captions(win->lstColumn), QStringList({"dept.deptno", "dept.dname", "dept.empno", "emp.empno",
                                                     "emp.ename", "emp.deptno"}));
    // dept.empno and emp.deptno have the name of a key column of the other table. They would show
    // the image too if the keys of both tables were gathered by column name alone.
    EXPECT_EQ(keyed(win->lstColumn), QStringList({"dept.deptno", "emp.empno"}));
    // INSERT and UPDATE name one target table, so both commands are off while two are selected.
    EXPECT_FALSE(win->mnuCopyInsert->isEnabled());
    EXPECT_FALSE(win->mnuCopyUpdate->isEnabled());
    // Without a table the column list must be emptied and not keep the last columns.
    selectTables({});
    EXPECT_EQ(win->lstColumn->topLevelItemCount(), 0);
}

// PostgreSQL's catalog marks a partitioned parent as a kind of its own, so the column query has to
// accept that kind as well. part_t has no partitions, which does not matter for its columns.
TEST_F(FieldBrowser, PartitionedTablesShowTheirColumns)
{
    open();
    selectTables({"part_t"});
    EXPECT_EQ(captions(win->lstColumn), QStringList({"k", "v"}));
    EXPECT_EQ(win->lstColumn->topLevelItem(1)->text(1), QStringLiteral("numeric(8,2)"));
}

TEST_F(FieldBrowser, CopyOfNamesByTheFocusedList)
{
    ScopedValue<bool> lower(Option.UseLowerName, false);
    open(QStringLiteral("scott"));
    // The names are given as emp, dept, but the copied text follows the list: dept,emp.
    selectTables({"emp", "dept"});
    // The focused list decides what is copied: table names from this one, column names from the
    // other.
    win->lstTable->setFocus();
    win->mnuCopy->trigger();
    EXPECT_EQ(clipboard(), QStringLiteral("dept,emp"));

    selectColumns({"dept.dname", "emp.empno"});
    win->lstColumn->setFocus();
    // The answers are used up in the order they are queued, one for each table. The blanks around
    // the first are trimmed, so dname becomes d.dname.
    sink.answerWith(IDOK, QStringLiteral(" d "));
    sink.answerWith(IDOK, QStringLiteral("e"));
    // click() on the button object does not move the focus, so the column list remains the one to
    // copy from.
    win->btnCopy->click();
    EXPECT_EQ(clipboard(), QStringLiteral("d.dname,e.empno"));
    ASSERT_EQ(sink.requests().size(), 2);
    EXPECT_EQ(sink.requests()[0].Caption, QStringLiteral("別名の指定"));
    EXPECT_EQ(sink.requests()[0].Text, QStringLiteral("dept の別名を指定して下さい。"));
    EXPECT_EQ(sink.requests()[1].Text, QStringLiteral("emp の別名を指定して下さい。"));

    // Cancel leaves the clipboard as it was.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    sink.answerWith(IDOK, QStringLiteral("d"));
    // The first alias is already answered when the second prompt is cancelled. Even so nothing may
    // be copied, not even the part that is complete.
    sink.answerWith(IDCANCEL);
    win->mnuCopy->trigger();
    EXPECT_EQ(clipboard(), QStringLiteral("kept"));

    // One table: no alias is asked.
    selectTables({"emp"});
    selectColumns({"empno", "ename"});
    win->lstColumn->setFocus();
    // The sink keeps the earlier requests, so the number is taken before the command and must be
    // unchanged after it.
    const qsizetype asked = sink.requests().size();
    win->mnuCopy->trigger();
    EXPECT_EQ(clipboard(), QStringLiteral("empno,ename"));
    EXPECT_EQ(sink.requests().size(), asked);
}

TEST_F(FieldBrowser, GeneratedStatementsNameTheSchemaOnlyWhenItIsNotTheSessions)
{
    ScopedValue<bool> lower(Option.UseLowerName, false);
    // A default layout, because the expected line breaks and indents would otherwise depend on the
    // current formatting options.
    ScopedValue<TFormatOption> layout(FormatOption, TFormatOption());
    open(QStringLiteral("scott"));
    selectTables({"emp"});
    selectColumns({"empno", "ename"});
    const struct {
        const char *what;
        QAction *TfrmField::*action;
        QString expected;
    } cases[] = {
        {"select", &TfrmField::mnuCopySelect, "SELECT empno\r\n      ,ename\r\n  FROM scott.emp"},
        {"insert", &TfrmField::mnuCopyInsert, "INSERT INTO scott.emp\r\n       (empno\r\n       ,ename)\r\nVALUES ()"},
        {"update", &TfrmField::mnuCopyUpdate, "UPDATE scott.emp\r\n   SET empno =\r\n      ,ename ="},
    };
    for (const auto &c : cases) {
        (win.data()->*c.action)->trigger();
        QString text = clipboard();
        // Only line breaks at the end are dropped. trimmed() would also hide a stray blank after
        // the last "=".
        while (text.endsWith('\n') || text.endsWith('\r'))
            text.chop(1);
        EXPECT_EQ(text, c.expected) << c.what;
    }
    // The session works in public, so emp needs no schema in front there. Changing the schema and
    // table also fills the column list anew with nothing selected, and SELECT then falls back to
    // *.
    chooseSchema(QStringLiteral("public"));
    selectTables({"emp"});
    win->mnuCopySelect->trigger();
    EXPECT_EQ(clipboard().trimmed(), QStringLiteral("SELECT *\r\n  FROM emp"));
}

TEST_F(FieldBrowser, SelectOfTwoTablesAsksTheirAliases)
{
    ScopedValue<bool> lower(Option.UseLowerName, false);
    ScopedValue<TFormatOption> layout(FormatOption, TFormatOption());
    open(QStringLiteral("scott"));
    selectTables({"emp", "dept"});
    selectColumns({"dept.dname", "emp.empno"});
    sink.answerWith(IDOK, QStringLiteral("d"));
    // An empty alias is an answer, not a cancel. The table then stands without one and its column
    // without a prefix, as in "SELECT d.dname,empno".
    sink.answerWith(IDOK, QStringLiteral(""));
    win->mnuCopySelect->trigger();
    // The expected text goes through FormatSQL with the same default options, so this compares the
    // statement and leaves the layout rules to the formatter.
    EXPECT_EQ(clipboard().trimmed(), FormatSQL(QStringLiteral("SELECT d.dname,empno FROM scott.dept d,scott.emp "), TFormatOption()).trimmed());
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    // One answer is enough here, because cancelling the first prompt ends the command before the
    // second table is asked about.
    sink.answerWith(IDCANCEL);
    win->mnuCopySelect->trigger();
    EXPECT_EQ(clipboard(), QStringLiteral("kept"));
    // Without a table nothing is asked nor copied.
    selectTables({});
    const qsizetype asked = sink.requests().size();
    for (QAction *action : {win->mnuCopySelect, win->mnuCopyInsert, win->mnuCopyUpdate})
        action->trigger();
    EXPECT_EQ(clipboard(), QStringLiteral("kept"));
    EXPECT_EQ(sink.requests().size(), asked);
}

TEST_F(FieldBrowser, NamesWithCapitalsAndQuotesRoundTrip)
{
    ScopedValue<bool> lower(Option.UseLowerName, false);
    // Names are passed as they would be written in SQL. The quotes mean "exactly this case" and
    // are not part of the name; an unquoted name is folded to lower case.
    open(QStringLiteral("\"Sales\""), QStringLiteral("\"Order\""));
    // The box shows the name in lower case but queries and quotes the real one.
    EXPECT_EQ(win->cmbOwner->currentText(), QStringLiteral("sales"));
    EXPECT_EQ(win->Schema(), QStringLiteral("Sales"));
    EXPECT_EQ(texts(win->lstTable), QStringList{"Order"});
    EXPECT_EQ(captions(win->lstColumn), QStringList({"Id", "a\"b", "note"}));
    // Both columns of the two-column key get the image, also the one with a quote in its name.
    EXPECT_EQ(keyed(win->lstColumn), QStringList({"Id", "a\"b"}));
    selectColumns({"Id", "a\"b"});
    win->mnuCopyInsert->trigger();
    EXPECT_TRUE(clipboard().startsWith(QStringLiteral("INSERT INTO \"Sales\".\"Order\""))) << clipboard().toStdString();
    // A quote inside a name is doubled when the name is quoted, so a"b must come out as "a""b".
    EXPECT_TRUE(clipboard().contains(QStringLiteral(",\"a\"\"b\")"))) << clipboard().toStdString();
}

// A table and a column whose names look quoted are those names: the statements copied
// from the browser read '"x"'."c", not x.c beside them.
TEST_F(FieldBrowser, CopiedStatementsNameTheChosenTableNotItsTwin)
{
    ScopedValue<bool> lower(Option.UseLowerName, false);
    ScopedValue<TFormatOption> layout(FormatOption, TFormatOption());
    // In SQL """x""" is the name "x" with its quotes, three characters long. The cells differ so
    // that the value read later tells what was hit: 'quoted' is the right table and column, 'plain
    // column' the wrong column, 'twin' the wrong table. The drop at the start lets the test run
    // again on the same database.
    ASSERT_TRUE(db->exec("DROP SCHEMA IF EXISTS fbtwin CASCADE; CREATE SCHEMA fbtwin;"
                         "CREATE TABLE fbtwin.\"\"\"x\"\"\" (\"\"\"c\"\"\" text, c text);"
                         "INSERT INTO fbtwin.\"\"\"x\"\"\" VALUES ('quoted', 'plain column');"
                         "CREATE TABLE fbtwin.x (\"\"\"c\"\"\" text, c text);"
                         "INSERT INTO fbtwin.x VALUES ('twin', 'twin')"));
    open(QStringLiteral("fbtwin"));
    EXPECT_EQ(texts(win->lstTable), QStringList({"\"x\"", "x"}));
    // The user's clicks on the table and on the column, then the list's menu commands.
    const QList<QListWidgetItem *> tables = win->lstTable->findItems(QStringLiteral("\"x\""), Qt::MatchExactly);
    ASSERT_EQ(tables.size(), 1);
    ASSERT_TRUE(testsupport::activateWindow(win));
    // visualItemRect is in the coordinates of the viewport, so the click goes to the viewport and
    // not to the list widget around it.
    testsupport::click(win->lstTable->viewport(), win->lstTable->visualItemRect(tables.first()).center());
    ASSERT_EQ(win->SelectedTables(), QStringList{"\"x\""});
    const QList<QTreeWidgetItem *> columns = win->lstColumn->findItems(QStringLiteral("\"c\""), Qt::MatchExactly);
    ASSERT_EQ(columns.size(), 1);
    testsupport::click(win->lstColumn->viewport(), win->lstColumn->visualItemRect(columns.first()).center());
    ASSERT_TRUE(columns.first()->isSelected());
    // Looks the action up by its object name. A missing or disabled action is reported under that
    // name, and a missing one is not called.
    const auto command = [this](const char *name) {
        QAction *action = win->findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_TRUE(action && action->isEnabled()) << name;
        if (action)
            action->trigger();
    };
    command("mnuCopySelect");
    // Runs the copied statement instead of comparing its text, so the server itself decides which
    // table and column it names.
    EXPECT_EQ(db->scalar(clipboard()), QStringLiteral("quoted")) << clipboard().toStdString();
    command("mnuCopyUpdate");
    EXPECT_TRUE(clipboard().startsWith(QStringLiteral("UPDATE fbtwin.\"\"\"x\"\"\"\r\n   SET \"\"\"c\"\"\" =")))
        << clipboard().toStdString();
}

// Unquoted names are folded, so SCOTT and EMP find scott.emp. When the schema given lacks the
// table, the session's schema is tried next, and the box moves there if the table is found.
TEST_F(FieldBrowser, OpeningOnANameChoosesSchemaAndTableElseFallsBack)
{
    // SCOTT.EMP as selected in an SQL editor.
    open(QStringLiteral("SCOTT"), QStringLiteral("EMP"));
    EXPECT_EQ(win->Schema(), QStringLiteral("scott"));
    EXPECT_EQ(win->SelectedTables(), QStringList{"emp"});
    // The table becomes the current entry as well as the selected one, two separate states in a
    // QListWidget.
    EXPECT_EQ(win->lstTable->currentItem()->text(), QStringLiteral("emp"));
    EXPECT_EQ(captions(win->lstColumn), QStringList({"empno", "ename", "deptno"}));

    // Not in scott, but in public.
    open(QStringLiteral("scott"), QStringLiteral("Work_Order"));
    EXPECT_EQ(win->Schema(), QStringLiteral("public"));
    EXPECT_EQ(win->SelectedTables(), QStringList{"work_order"});
}

TEST_F(FieldBrowser, ANameFoundNowhereLeavesTheSessionsSchema)
{
    // A second connection whose session schema is scott. The window is asked for public and a
    // table in neither schema, so ending up in scott shows that it fell back to the session and
    // did not stay with the schema it was given.
    TfrmObject *inScott = logon(values(QStringLiteral("scott")));
    ASSERT_NE(inScott, nullptr);
    win = TfrmField::ShowWindow(inScott, QStringLiteral("public"), QStringLiteral("nothing"));
    EXPECT_EQ(win->Schema(), QStringLiteral("scott"));
    EXPECT_EQ(texts(win->lstTable), QStringList({"dept", "emp"}));
    EXPECT_TRUE(win->SelectedTables().isEmpty());
    EXPECT_EQ(win->lstColumn->topLevelItemCount(), 0);
    // Each connection has a browser of its own.
    EXPECT_NE(TfrmField::ShowWindow(conn), win.data());
    // TearDown deletes only win, which belongs to the other connection here, so this second
    // browser is deleted by hand.
    delete conn->FieldWindow.data();
}

TEST_F(FieldBrowser, ReloadReadsTheListAgain)
{
    open();
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE public.added_later (x int)")));
    win->WMKtReload();
    EXPECT_TRUE(texts(win->lstTable).contains(QStringLiteral("added_later")));
    // The database is shared by the suite, and a table left in public would break the exact lists
    // of other tests.
    ASSERT_TRUE(db->exec(QStringLiteral("DROP TABLE public.added_later")));
}

TEST_F(FieldBrowser, KeysOfTheActiveWindowCopyAndRefresh)
{
    ScopedValue<bool> lower(Option.UseLowerName, false);
    open();
    ASSERT_TRUE(testsupport::activateWindow(win));
    const auto at = [this](const char *name) {
        const QList<QListWidgetItem *> found = win->lstTable->findItems(QString::fromLatin1(name), Qt::MatchExactly);
        return found.isEmpty() ? QPoint() : win->lstTable->visualItemRect(found.first()).center();
    };
    // orders is clicked first and emp is added with Ctrl, yet the copied text reads emp,orders:
    // the order of the list counts, not that of the clicks.
    testsupport::click(win->lstTable->viewport(), at("orders"));
    testsupport::click(win->lstTable->viewport(), at("emp"), Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(win->SelectedTables().size(), 2);
    // The clicks have left the focus in the table list, which is what makes Ctrl+C copy table
    // names.
    testsupport::keyTo(win, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard(), QStringLiteral("emp,orders"));

    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE public.by_key (x int)")));
    testsupport::keyTo(win, Qt::Key_F5);
    EXPECT_TRUE(texts(win->lstTable).contains(QStringLiteral("by_key")));
    ASSERT_TRUE(db->exec(QStringLiteral("DROP TABLE public.by_key")));
}

TEST_F(FieldBrowser, TheFramesCommandOpensItOnTheCurrentConnection)
{
    // SetUp has replaced the opener with an empty one, so the window is registered again for the
    // frame's command to find it.
    RegisterFieldWindow();
    // A scope guard, because a failed ASSERT returns early and the opener would otherwise stay
    // registered for later tests.
    const auto unregister = qScopeGuard([] { RegisterWindowOpener(QStringLiteral("TfrmField"), {}); });
    frame->Action(QStringLiteral("actViewField"))->trigger();
    // The command hands nothing back, so the window is fetched from its connection. Storing it in
    // win lets TearDown delete it.
    win = qobject_cast<TfrmField *>(conn->FieldWindow.data());
    ASSERT_NE(win, nullptr);
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(win->Schema(), QStringLiteral("public"));
}

// ---------------------------------------------------------------- Advanced Server

const QString kEdb92 = QStringLiteral("EnterpriseDB 9.2.1.3 on x86_64-unknown-linux-gnu, compiled by gcc 4.4.7, 64-bit");
// This text begins with PostgreSQL and names Advanced Server only in the brackets, while kEdb92
// begins with EnterpriseDB. Both forms have to be recognized.
const QString kEdb14 = QStringLiteral("PostgreSQL 14.5 (EnterpriseDB Advanced Server 14.5.0) on x86_64-pc-linux-gnu, "
                                      "compiled by gcc (GCC) 8.5.0, 64-bit");

// No server is needed: the connection is opened on a fake that answers scripted statements. The
// statements are scripted through the SQL builder functions, so the tests follow a change in their
// wording and check which query is asked, with which parameters, and what becomes of the rows.
// Each test calls logon first and scripts its catalog answers before it opens the window.
class FieldOnAdvancedServer : public FrameTest {
protected:
    std::shared_ptr<TDBFakeServer> server = std::make_shared<TDBFakeServer>();
    TfrmObject::TConnectOpener previous;
    TfrmObject *conn = nullptr;

    void SetUp() override
    {
        FrameTest::SetUp();
        makeFrame();
        // The opener captures this test object, so the previous one must be back in place before
        // the object is gone; TearDown sees to that.
        previous = TfrmObject::SetConnectOpener([this](TDBConnection &c) { c.OpenFake(server); });
    }
    void TearDown() override
    {
        // The connection is released while the frame it was created in still exists. It is null
        // when a test ended before its logon.
        if (conn)
            conn->Release();
        TfrmObject::SetConnectOpener(previous);
        FrameTest::TearDown();
    }
    // versionText is what the session reports, and dbVer picks the matching form of the schema
    // query. The two must agree: 14.5 goes with 140500 and 9.2.1 with 90201.
    void logon(const QString &versionText, int dbVer)
    {
        server->On("SELECT pg_backend_pid()").Columns({"pg_backend_pid:int4"}).Row({"4242"});
        server->On("SELECT version()").Columns({"version:text"}).Row({versionText});
        // The schema query has two forms depending on this flag, and both get the same answer.
        for (bool objList : {true, false})
            server->On(SchemaInfoSQL(objList, true, dbVer)).Columns({"schema_name:name"}).Rows({{"fx"}, {"public"}});
        server->OnMatch("^set search_path to ").Affects(0);
        server->OnMatch("^SELECT set_config").Columns({"set_config:text"}).Row({"x"});
        // Create opens the session at once through the installed opener, so the answers above must
        // be in place by now.
        conn = TfrmObject::Create(frame.get(), "edb.example", "5444", "edb", "public", "enterprisedb", "pw");
    }
    QStringList received(const QString &part) const { return server->Received().filter(part); }
    // The statement is folded before counting, because whole strings are compared and line breaks
    // or spacing could otherwise differ.
    int receivedExactly(const QString &sql) const { return int(server->Received().count(FoldStatement(sql))); }
    // The answer to a column query: the query's six columns.
    TDBFakeAnswer &columns(int dbVer)
    {
        return server->On(FieldColumnSQL(dbVer))
            .Columns({"attname:name", "format_type:text", "atttypmod:int4", "col_length:int4", "small_length:int4",
                      "description:text"});
    }
};

TEST_F(FieldOnAdvancedServer, SynonymsAreListedAndFollowedToTheirTable)
{
    logon(kEdb14, 140500);
    // The default value asks for all four kinds, the same as the {} in the tests below.
    const TFieldKinds all;
    server->On(FieldTableListSQL(all)).WithParams({"public"})
        .Columns({"tablename:name", "type:text"}).Rows({{"syn_t", "SYNONYM"}, {"emp", "TABLE"}});
    // public.syn_t leads to fx.t. The key and column queries are scripted for fx and t only, so
    // asking them with the synonym's own name would not get these rows.
    server->On(FieldSynonymSQL(140500)).WithParams({"public", "syn_t"})
        .Columns({"nspname:name", "relname:name"}).Row({"fx", "t"});
    server->On(FieldKeySQL()).WithParams({"fx", "t"}).Columns({"index_colname:text"}).Row({"id"});
    // The second row has a type modifier of 24, which for a varchar counts four bytes more than
    // its length, and a length column of 20. The type shown must therefore read (20), not (24).
    columns(140500).WithParams({"fx", "t"})
        .Rows({{"id", "integer", "-1", QString(), "0", QString()}, {"label", "character varying", "24", "20", "0", "x"}});
    QPointer<TfrmField> win = TfrmField::ShowWindow(conn);
    EXPECT_TRUE(win->btnSynonym->isVisibleTo(win) && win->btnSynonym->isChecked());
    EXPECT_TRUE(win->btnMView->isVisibleTo(win) && win->btnMView->isChecked());
    // The rows were scripted with syn_t first, so this order shows that the window sorts the names
    // itself. The synonym is thus entry 1 below.
    EXPECT_EQ(texts(win->lstTable), QStringList({"emp", "syn_t"}));
    EXPECT_EQ(win->EntryType(1), otSynonym);
    win->lstTable->item(1)->setSelected(true);
    EXPECT_EQ(captions(win->lstColumn), QStringList({"id", "label"}));
    EXPECT_EQ(keyed(win->lstColumn), QStringList{"id"});
    EXPECT_EQ(win->lstColumn->topLevelItem(1)->text(1), QStringLiteral("character varying(20)"));
    EXPECT_EQ(sink.requests().size(), 0);
    // One lookup serves both the key and the column query.
    EXPECT_EQ(received("FROM pg_synonym S").size(), 1);
}

TEST_F(FieldOnAdvancedServer, ASynonymWithoutItsTableIsReadByItsOwnName)
{
    logon(kEdb14, 140500);
    server->On(FieldTableListSQL({})).Columns({"tablename:name", "type:text"}).Row({"syn_link", "SYNONYM"});
    // The answer has columns but no row, so the synonym leads nowhere. The window then asks for
    // public.syn_link itself, finds no columns and shows an empty list without a message.
    server->On(FieldSynonymSQL(140500)).WithParams({"public", "syn_link"}).Columns({"nspname:name", "relname:name"});
    server->On(FieldKeySQL()).WithParams({"public", "syn_link"}).Columns({"index_colname:text"});
    columns(140500).WithParams({"public", "syn_link"});
    QPointer<TfrmField> win = TfrmField::ShowWindow(conn);
    win->lstTable->item(0)->setSelected(true);
    EXPECT_EQ(win->lstColumn->topLevelItemCount(), 0);
    EXPECT_EQ(sink.requests().size(), 0);
}

TEST_F(FieldOnAdvancedServer, BelowRelease93NothingLooksAtMaterializedViews)
{
    logon(kEdb92, 90201);
    // The flags stand for tables, views, materialized views and synonyms, in that order.
    const TFieldKinds noMView{true, true, false, true};
    server->On(FieldTableListSQL(noMView)).WithParams({"public"}).Columns({"tablename:name", "type:text"})
        .Rows({{"syn_t", "SYNONYM"}});
    server->On(FieldSynonymSQL(90201)).Columns({"nspname:name", "relname:name"}).Row({"fx", "t"});
    server->On(FieldKeySQL()).Columns({"index_colname:text"});
    columns(90201).Row({"id", "integer", "-1", QString(), "0", QString()});
    // The lists asked for after the clicks below: first without tables, then without tables and
    // views.
    for (const TFieldKinds &kinds : {TFieldKinds{false, true, false, true}, TFieldKinds{false, false, false, true}})
        server->On(FieldTableListSQL(kinds)).Columns({"tablename:name", "type:text"}).Row({"syn_t", "SYNONYM"});
    QPointer<TfrmField> win = TfrmField::ShowWindow(conn);
    EXPECT_FALSE(win->btnMView->isVisibleTo(win));
    EXPECT_FALSE(win->btnMView->isChecked());
    win->lstTable->item(0)->setSelected(true);
    EXPECT_EQ(captions(win->lstColumn), QStringList{"id"});
    // 'm' is the catalog's mark for a materialized view. It may not occur in a single statement
    // sent to this release, from the logon to the last column query.
    for (const QString &sql : server->Received())
        EXPECT_FALSE(sql.contains("'m'")) << sql.toStdString();
    // Tables and views up: the synonyms alone remain; letting them up presses them again.
    win->btnTable->click();
    win->btnView->click();
    win->btnSynonym->click();
    EXPECT_TRUE(win->btnSynonym->isChecked());
    EXPECT_EQ(receivedExactly(FieldTableListSQL({false, true, false, true})), 1);
    // Asked once when the views go up and once more when the synonym button is pressed again,
    // since that click reloads the list although the kinds end up the same.
    EXPECT_EQ(receivedExactly(FieldTableListSQL({false, false, false, true})), 2);
    EXPECT_EQ(sink.requests().size(), 0);
}

TEST_F(FieldOnAdvancedServer, ACatalogErrorIsShownAndTheListsKeepWhatTheyGot)
{
    logon(kEdb14, 140500);
    server->On(FieldTableListSQL({})).Columns({"tablename:name", "type:text"})
        .Rows({{"a", "TABLE"}, {"b", "TABLE"}});
    server->On(FieldKeySQL()).WithParams({"public", "a"}).Columns({"index_colname:text"});
    columns(140500).WithParams({"public", "a"}).Row({"x", "integer", "-1", QString(), "0", QString()});
    // Only the key query of b fails. By then a has been read in full, so its column must survive
    // the error.
    server->On(FieldKeySQL()).WithParams({"public", "b"}).Fails("42501", "permission denied for table b");
    QPointer<TfrmField> win = TfrmField::ShowWindow(conn);
    // Selects both entries in a single change, so the columns are read once and one message is
    // expected.
    win->lstTable->selectAll();
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_TRUE(sink.last().Text.contains("permission denied for table b")) << sink.last().Text.toStdString();
    // The column keeps its table prefix, because two tables are selected even though only one
    // could be read.
    EXPECT_EQ(captions(win->lstColumn), QStringList{"a.x"});
    // A wait cursor set for the reading must be taken back on the error path as well.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
