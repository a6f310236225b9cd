// The Edit menu's clipboard and undo commands and their keys on every kind of control the
// windows hold, with the frame active so that each key meets the frame's shortcut map as
// the user's does: the program keeps running, and each command does what the menu says
// for the control that has the focus, the data grids' record commands included.
#include "programfixture.h"

#include "controls/ktchklst.h"
#include "controls/ktcomctrls.h"
#include "controls/ktdbgrid.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "controls/rdata.h"
#include "connection/objpaste.h"
#include "core/fmaineditfind.h"
#include "core/ktforms.h"
#include "editor/ktmemo.h"
#include "sqlwork/fsql.h"

#include <QCheckBox>
#include <QClipboard>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

using namespace testsupport;

// The clipboard and undo commands as keys: copy, cut, paste, undo, redo. Delete has no key here
// and is tried through the menu alone.
const QKeySequence kEditKeys[] = {
    QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_V),
    QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y),
};
// Object names of the menu items, as chooseMenuItem takes them. The first five are the commands of
// kEditKeys in the same order.
const char *const kEditItems[] = {"actEditCopy", "actEditCut", "actEditPaste", "actEditUndo", "actEditRedo",
                                  "actEditDelete"};

// Each test puts the focus on a control, gives a command by key or from the menu bar, and reads
// the result from the control, the clipboard, the database or the recorded message boxes.
class EditKeys : public ProgramTest {
protected:
    // The tables serve the whole suite, so a test that changes rows has to leave them as the other
    // tests expect. Table k has a primary key and is the one edited; nokey has none and is only
    // read.
    static void SetUpTestSuite()
    {
        StartDatabase(QStringLiteral("editkeys"),
                      QStringLiteral("CREATE TABLE k (id int PRIMARY KEY, v text);"
                                     "INSERT INTO k VALUES (1, 'one'), (2, 'two'), (3, 'three');"
                                     "CREATE TABLE nokey (v text);"
                                     "INSERT INTO nokey VALUES ('x'), ('y');"));
    }

    // A work window of the frame holding Control alone, active, Control focused.
    TktForm *host(QWidget *Control)
    {
        // The frame is the form's parent. The layout makes Control a child of the form, so the
        // caller hands Control over and must not delete it.
        auto *form = new TktForm(frame.get());
        form->setObjectName(QStringLiteral("frmHost"));
        auto *layout = new QVBoxLayout(form);
        layout->addWidget(Control);
        form->resize(400, 300);
        // A failed activation still returns the form, with Control not focused, so a caller that
        // depends on the focus has to check it.
        if (!activateChild(*frame, form))
            return form;
        // The focus is set after the activation, which may itself move the focus inside the
        // window.
        Control->setFocus();
        return form;
    }
    // The clipboard is shared by the whole application and outlives a test. A test therefore
    // clears it or fills it with a known text before copying, or expects a text that differs from
    // what it held.
    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }

    // An SQL window that ran Statement, with its result grid focused on the first cell.
    TfrmSQL *runQuery(const QString &Statement, bool Editable)
    {
        // Every step can fail by itself, and each failure returns null, so callers assert on the
        // result before touching the grid.
        pressInFront(QKeySequence(Qt::CTRL | Qt::Key_S));
        TfrmSQL *sql = waitForActiveChild<TfrmSQL>(*frame);
        if (!sql)
            return nullptr;
        typeInFront(Statement);
        // The button is a toggle: clicking it while it is checked would switch editing off. It is
        // set before the statement runs, and with Editable false it is left as it stands.
        if (Editable && !sql->fraData->btnUpdate->isChecked())
            click(sql->fraData->btnUpdate);
        if (!chooseMenuItem(*frame, QStringLiteral("actExec")))
            return nullptr;
        TfraData *result = sql->fraData;
        // The statement runs while the event loop turns, so the result is waited for and not read
        // straight after the menu choice.
        if (!QTest::qWaitFor([result] { return result->qryData->Active(); }, kActiveWaitMs))
            return nullptr;
        TktDBGridV *grid = result->grdData1;
        // The click gives the grid the focus, which decides where the Edit commands go, and sets
        // the cell from which the tests move and select.
        click(grid->viewport(), grid->GetCellRect(1, 1).center());
        return sql;
    }
};

// Before, a key the focused control had no slot for came back to the frame's shortcut
// and the program ended in a stack overflow.
TEST_F(EditKeys, EveryKeyAndItemOnEveryKindOfControlLeavesTheProgramRunning)
{
    // One maker per kind of control, called once each, because the host form takes the new control
    // over. The kinds run from text fields to controls with no text to edit, such as the check box
    // and the button.
    const struct {
        const char *Kind;
        std::function<QWidget *()> Make;
    } controls[] = {
        {"edit box", [] { return new QLineEdit(QStringLiteral("text")); }},
        {"read-only edit box", [] { auto *e = new QLineEdit(QStringLiteral("text")); e->setReadOnly(true); return e; }},
        {"editable combo box", [] { auto *c = new TktComboBox; c->setEditable(true); c->addItem("a"); return c; }},
        {"drop-down list", [] { auto *c = new QComboBox; c->addItems({"a", "b"}); return c; }},
        {"spin box", [] { return new QSpinBox; }},
        {"plain text", [] { return new QPlainTextEdit(QStringLiteral("text")); }},
        {"SQL editor", [] { auto *m = new TktMemo; m->SetText(QStringLiteral("select 1")); return m; }},
        {"string grid", [] { auto *g = new TktStringGrid; g->SetCells(1, 1, QStringLiteral("cell")); return g; }},
        {"check list", [] { auto *l = new TktCheckListBox; l->addItem(QStringLiteral("item")); return l; }},
        {"tree", [] { auto *t = new TktTreeView; new QTreeWidgetItem(t, {QStringLiteral("node")}); return t; }},
        {"list", [] { auto *l = new TktListView; new QTreeWidgetItem(l, {QStringLiteral("row")}); return l; }},
        {"plain list", [] { auto *l = new QListWidget; l->addItem(QStringLiteral("row")); return l; }},
        {"check box", [] { return new QCheckBox(QStringLiteral("check")); }},
        {"button", [] { return new QPushButton(QStringLiteral("button")); }},
    };
    for (const auto &c : controls) {
        SCOPED_TRACE(c.Kind);
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        QWidget *control = c.Make();
        QPointer<TktForm> form = host(control);
        // A control that hands its focus on is represented by its proxy. The check also catches a
        // host form that could not be activated, which would make the keys below prove nothing.
        ASSERT_EQ(QApplication::focusWidget(), control->focusProxy() ? control->focusProxy() : control);
        for (const QKeySequence &key : kEditKeys)
            pressInFront(key);
        // A menu choice or the command itself can move the focus, so the window and the control
        // are made current again before each item.
        for (const char *item : kEditItems) {
            ASSERT_TRUE(activateChild(*frame, form));
            control->setFocus();
            // The return value is left unchecked: whether an item can be chosen may differ with
            // the control, and this test asks only that the program survives.
            chooseMenuItem(*frame, QString::fromLatin1(item));
        }
        EXPECT_TRUE(frame->isVisible());
        form->CloseWithoutQuery();
    }
}

// Each step works on the text the one before left: "abc", then "ac" after deleting the "b", "abc"
// after undo, empty after cut, and "abc" again from the clipboard the cut filled.
TEST_F(EditKeys, TextControlsTakeTheCommandsAsTheirOwn)
{
    auto *edit = new QLineEdit(QStringLiteral("abc"));
    QPointer<TktForm> form = host(edit);
    edit->selectAll();
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actEditCopy")));
    EXPECT_EQ(clipboardText(), QStringLiteral("abc"));
    // The focus is given back after each menu choice, since the command goes to the control that
    // has it.
    edit->setFocus();
    // Start 1 and length 1 select the "b" alone.
    edit->setSelection(1, 1);
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actEditDelete")));
    EXPECT_EQ(edit->text(), QStringLiteral("ac"));
    edit->setFocus();
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actEditUndo")));
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
    edit->setFocus();
    edit->selectAll();
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actEditCut")));
    EXPECT_EQ(edit->text(), QString());
    edit->setFocus();
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actEditPaste")));
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
    form->CloseWithoutQuery();

    auto *memo = new TktMemo;
    form = host(memo);
    memo->SetText(QStringLiteral("select 1"));
    memo->SelectAll();
    pressInFront(QKeySequence::Copy);
    EXPECT_EQ(clipboardText(), QStringLiteral("select 1"));
    // Copying leaves the selection in place, so the delete removes the whole text.
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actEditDelete")));
    EXPECT_EQ(memo->GetText(), QString());
    form->CloseWithoutQuery();
}

TEST_F(EditKeys, ListsAndStringGridsCopyWhatTheyShow)
{
    auto *grid = new TktStringGrid;
    grid->SetColCount(3);
    grid->SetRowCount(3);
    grid->SetCells(1, 1, QStringLiteral("cell"));
    QPointer<TktForm> form = host(grid);
    grid->FocusCell(1, 1);
    QGuiApplication::clipboard()->clear();
    pressInFront(QKeySequence::Copy);
    EXPECT_EQ(clipboardText(), QStringLiteral("cell"));
    form->CloseWithoutQuery();

    auto *list = new TktListView;
    // Extended selection lets the first and third rows be selected without the second.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const char *caption : {"a", "b", "c"})
        new QTreeWidgetItem(list, {QString::fromLatin1(caption)});
    form = host(list);
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    pressInFront(QKeySequence::Copy);
    // The rows are joined by CR LF with none after the last, unlike the records of a data grid,
    // which each end with one. The clipboard still held "cell", so this text can only come from
    // the new copy.
    EXPECT_EQ(clipboardText(), QStringLiteral("a\r\nc"));
    form->CloseWithoutQuery();
}

TEST_F(EditKeys, AReadOnlyResultCopiesItsCellAndItsSelectedRecords)
{
    TfrmSQL *sql = runQuery(QStringLiteral("select v from nokey order by v"), false);
    ASSERT_NE(sql, nullptr);
    TktDBGridV *grid = sql->fraData->grdData1;
    ASSERT_FALSE(sql->fraData->qryData->CanModify());
    ASSERT_EQ(QApplication::focusWidget(), grid);
    QGuiApplication::clipboard()->clear();
    pressInFront(QKeySequence::Copy);
    // With no records selected the copy is the bare cell, without a line end.
    EXPECT_EQ(clipboardText(), QStringLiteral("x"));
    pressInFront(QKeySequence(Qt::SHIFT | Qt::Key_Down));
    ASSERT_EQ(grid->Selection().Count(), 2);
    pressInFront(QKeySequence::Copy);
    // Two selected records give one line each, and the last line is ended too.
    EXPECT_EQ(clipboardText(), QStringLiteral("x\r\ny\r\n"));
    // Nothing to cut, paste, undo or delete in a read-only result.
    for (const char *item : {"actEditCut", "actEditPaste", "actEditUndo", "actEditDelete"}) {
        grid->setFocus();
        // The return value does not matter here; what counts is that the rows below are unchanged
        // and that no question, such as the one before deleting records, was asked.
        chooseMenuItem(*frame, QString::fromLatin1(item));
    }
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(v, ',' ORDER BY v) FROM nokey")), QStringLiteral("x,y"));
    EXPECT_TRUE(sink.requests().isEmpty());
}

TEST_F(EditKeys, TheEditMenuRunsAnEditableResultsRecordCommands)
{
    TfrmSQL *sql = runQuery(QStringLiteral("select * from k order by id"), true);
    ASSERT_NE(sql, nullptr);
    TfraData *result = sql->fraData;
    ASSERT_TRUE(result->qryData->CanModify());
    TktDBGridV *grid = result->grdData1;
    // The second and third records, selected with the keys.
    grid->setFocus();
    // From the first record, Down goes to id 2 and Shift+Down extends the selection to id 3.
    pressInFront(QKeySequence(Qt::Key_Down));
    pressInFront(QKeySequence(Qt::SHIFT | Qt::Key_Down));
    ASSERT_EQ(grid->Selection().Count(), 2);

    // The selected records' fields of the selected range: the column clicked.
    grid->setFocus();
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actEditCopy")));
    EXPECT_EQ(clipboardText(), QStringLiteral("two\r\nthree\r\n"));

    // The answer is laid ready before the command, because the question comes up while the menu
    // choice is still being carried out.
    sink.answerWith(IDCANCEL);
    grid->setFocus();
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actEditDelete")));
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("選択されたレコードをすべて削除してよいですか？"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM k")), QStringLiteral("3"));
    // The cancelled delete left the selection standing, so this one takes the same two records and
    // only id 1 remains.
    sink.answerWith(IDOK);
    grid->setFocus();
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actEditDelete")));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(v, ',' ORDER BY id) FROM k")), QStringLiteral("one"));

    // Whole records, as a spreadsheet copies them, come in through the Edit menu's paste.
    QGuiApplication::clipboard()->setText(QStringLiteral("2\ttwo\r\n3\tthree\r\n"));
    grid->setFocus();
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actEditPaste")));
    // Moving off the last pasted record makes sure it is written before the table is read. The
    // table then holds its three starting rows again.
    pressInFront(QKeySequence(Qt::Key_Up));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(v, ',' ORDER BY id) FROM k")),
              QStringLiteral("one,two,three"));
}

TEST_F(EditKeys, InTheObjectListCtrlCCopiesTheObjectsAndTheTreeIgnoresIt)
{
    ASSERT_TRUE(activateChild(*frame, conn));
    ASSERT_TRUE(showObjects({QStringLiteral("public"), QStringLiteral("TABLE")}));
    TktListView *list = conn->pnlObject->lstObject;
    list->setFocus();
    list->clearSelection();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // CopyList is shared by the program and may hold objects from an earlier copy. It is emptied
    // so that the checks below see only what this key press puts there.
    CopyList().clear();
    pressInFront(QKeySequence::Copy);
    // With nothing selected, the copy leaves both the clipboard and the object list alone instead
    // of emptying the clipboard.
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    EXPECT_TRUE(CopyList().isEmpty());

    ASSERT_TRUE(selectObject(QStringLiteral("k")));
    pressInFront(QKeySequence::Copy);
    EXPECT_EQ(clipboardText(), QStringLiteral("k"));
    // Copying an object fills two places: its name as text on the clipboard and an entry in
    // CopyList.
    ASSERT_EQ(CopyList().size(), 1);
    EXPECT_EQ(CopyList().first().ObjectName, QStringLiteral("k"));

    conn->pnlTree->lstTree->setFocus();
    for (const QKeySequence &key : kEditKeys)
        pressInFront(key);
    EXPECT_TRUE(frame->isVisible());
}

// The find dialog is built on its first use: the first Ctrl+F of a frame opens it with the
// typing in its field, and Enter finds the text in the editor that has the focus.
TEST_F(EditKeys, TheFirstCtrlFOpensTheFindDialogAndEnterFinds)
{
    auto *memo = new TktMemo;
    QPointer<TktForm> form = host(memo);
    memo->SetText(QStringLiteral("select name from users"));
    // The caret goes to the start, so the text searched for lies ahead of it.
    memo->SetSelIndex(0, 0);
    pressInFront(QKeySequence(Qt::CTRL | Qt::Key_F));
    auto *find = frame->findChild<TktFindDialog *>(QStringLiteral("dlgFind"));
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([find] { return find->isVisible(); }, kActiveWaitMs));
    // The dialog is modeless: the keys go to it because the user brought it to the front.
    ASSERT_TRUE(activateWindow(find));
    typeTextTo(find, QStringLiteral("from"));
    pressKeys(find, QKeySequence(Qt::Key_Return));
    // "select " is 7 characters and "name " is 5, so "from" starts at index 12, counted from 0.
    EXPECT_EQ(memo->SelStart(), 12);
    EXPECT_EQ(memo->SelText(), QStringLiteral("from"));
    EXPECT_TRUE(sink.requests().isEmpty());
    // The dialog belongs to the frame and not to the form, so closing the form would not take it
    // away.
    find->hide();
    form->CloseWithoutQuery();
}

} // namespace
