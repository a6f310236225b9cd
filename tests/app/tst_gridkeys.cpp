// The keyboard in the program's grids as a keyboard user meets it, every key handed to the
// active top-level window: a posted row leaves the keys with the grid that posted it, and
// in the grids of texts Tab stores the edit and moves on while Esc gives the text back.
#include "programfixture.h"
#include "support/trace.h"

#include "controls/fmemo.h"
#include "controls/ktdbgrid.h"
#include "controls/ktgrid.h"
#include "controls/rdata.h"
#include "core/ktoptions.h"
#include "editor/ktmemo.h"
#include "relations/ftable.h"
#include "relations/tabledata.h"
#include "relations/tablesql.h"
#include "sqlwork/fsql.h"

#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace {

using namespace testsupport;

class GridKeys : public ProgramTest {
protected:
    static void SetUpTestSuite()
    {
        StartDatabase(QStringLiteral("gridkeys"),
                      QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, name text);"
                                     "INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three');"
                                     // Values longer than a line editor holds by default.
                                     "CREATE TABLE longs (id int PRIMARY KEY, t text, a int[]);"
                                     "INSERT INTO longs VALUES (1, repeat('x', 40000) || 'END',"
                                     " ARRAY(SELECT generate_series(1, 10000))), (2, 'short', NULL);"
                                     // Values of several lines, with each kind of line end.
                                     "CREATE TABLE mlt (id int PRIMARY KEY, t text);"
                                     "INSERT INTO mlt VALUES (1, E'a\\nb'), (2, E'c\\r\\nd'), (3, E'e\\rf');"
                                     // Lines as wide as the string dialog's editor reaches and wider.
                                     "CREATE TABLE lv (id int PRIMARY KEY, t text);"
                                     "INSERT INTO lv VALUES (1, repeat('x', 39999) || 'E'), (2, repeat('x', 10000)),"
                                     " (3, repeat('日', 5001)), (4, E'short\\n' || repeat('y', 10001)), (5, 'abc');"
                                     // Values edited through the string dialog, one row for each.
                                     "CREATE TABLE ends (id int PRIMARY KEY, t text);"
                                     // A table that refuses a record with only its first value, and
                                     // one that takes it.
                                     "CREATE TABLE tp (a text, b text, id int PRIMARY KEY);"
                                     "CREATE TABLE tq (a text, b text, id serial PRIMARY KEY);"
                                     // Byte strings pasted into.
                                     "CREATE TABLE bin (id int PRIMARY KEY, b bytea);"
                                     // Values a refused paste leaves alone.
                                     "CREATE TABLE refused (id int PRIMARY KEY, t text);"
                                     "INSERT INTO refused VALUES (1, NULL), (2, 'kept text');"
                                     // Cells copied and pasted as the values they were.
                                     "CREATE TABLE cells (id int PRIMARY KEY, t text, b bytea);"
                                     "CREATE TABLE boxes (id int PRIMARY KEY, t text, b bytea);"
                                     // Records a paste gives values the columns cannot take.
                                     "CREATE TABLE nums (id int PRIMARY KEY, n int);"
                                     // Values pasted into and copied from the string dialog.
                                     "CREATE TABLE memo (id int PRIMARY KEY, t text);"));
    }
    void TearDown() override
    {
        if (!Option.UpdateToCommit) {
            Option.UpdateToCommit = true;
            frame->UpdateToCommitChanged(false);
        }
        ProgramTest::TearDown();
    }
    static QString nameOf(int Id) { return db->scalar(QStringLiteral("SELECT name FROM t WHERE id = %1").arg(Id)); }
    // Every row of boxes, id:t:b, the values in hexadecimal (NULL named).
    static QString boxesRows()
    {
        return db->scalar(QStringLiteral("SELECT string_agg(id || ':' || coalesce(encode(convert_to(t, 'UTF8'), 'hex'), 'NULL')"
                                         " || ':' || coalesce(encode(b, 'hex'), 'NULL'), ',' ORDER BY id) FROM boxes"));
    }
    void hit(Qt::Key Key, Qt::KeyboardModifiers Modifiers = {}) const { keyInFront(Key, Modifiers); }

    // Clicks the cell of Grid at column Col, row Row, counted as the grid counts them.
    static void clickCell(TktStringGrid *Grid, int Col, int Row)
    {
        const QModelIndex index = Grid->model()->index(Row - Grid->FixedRows(), Col - Grid->FixedCols());
        Grid->scrollTo(index);
        click(Grid->viewport(), Grid->visualRect(index).center());
    }
};

// The user's path: a cell of the first row clicked, a word typed, Down posts the row;
// then Up, a word typed and Down again must reach the same grid, which posts the row
// again. With the focus lost to the frame the second word would go nowhere.
TEST_F(GridKeys, APostedRowLeavesTheKeysWithItsGrid)
{
    const struct {
        const char *name;
        bool sqlWindow;
        bool autoCommit;
    } cases[] = {
        {"data page, auto-commit on", false, true},
        {"data page, auto-commit off", false, false},
        {"SQL window's editable result, auto-commit on", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool wasAutoCommit = Option.UpdateToCommit;
        Option.UpdateToCommit = c.autoCommit;
        frame->UpdateToCommitChanged(wasAutoCommit);
        TktMDIChild *window = nullptr;
        TfraData *data = nullptr;
        if (c.sqlWindow) {
            TfrmSQL *sql = runInSqlWindow(QStringLiteral("select id, name from t order by id"));
            ASSERT_NE(sql, nullptr);
            data = sql->fraData;
            ASSERT_TRUE(data->btnUpdate->isChecked());
            click(data->grdData1->viewport(), data->grdData1->GetCellRect(1, 1).center());
            window = sql;
        } else {
            TfrmTable *table = clickDataCell(QStringLiteral("t"), 1, 1);
            ASSERT_NE(table, nullptr);
            data = table->fraTableData->fraData;
            window = table;
        }
        TktDBGrid *grid = data->grdData1;
        // The data page reads the rows in the table's order, not by key.
        const int id = data->qryData->Fields(0)->AsStringAt(1).toInt();
        typeInFront(QStringLiteral("ONE"));
        hit(Qt::Key_Down);
        ASSERT_EQ(data->qryData->State(), dsBrowse);
        ASSERT_EQ(data->qryData->RecNo(), 2);
        QWidget *focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == grid || grid->isAncestorOf(focus))
            << "the keys go to " << (focus ? focus->metaObject()->className() : "no control");

        hit(Qt::Key_Up);
        EXPECT_EQ(data->qryData->RecNo(), 1);
        typeInFront(QStringLiteral("UNO"));
        hit(Qt::Key_Down);
        EXPECT_EQ(data->qryData->RecNo(), 2);
        if (!c.autoCommit) {
            ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actDBCommit")));
        }
        EXPECT_EQ(nameOf(id), QStringLiteral("UNO"));
        ASSERT_TRUE(db->exec(QStringLiteral("UPDATE t SET name = 'one' WHERE id = %1").arg(id)));
        if (auto *sql = qobject_cast<TfrmSQL *>(window))
            sql->SetModified(false);
        window->CloseWithoutQuery();
    }
}

// A table's 定義情報, new and existing: a name typed, Tab, a type typed lands in the type
// cell, and Shift+Tab goes back. Esc in the name cell gives back its text.
TEST_F(GridKeys, TheDefinitionGridTakesTabAndEsc)
{
    const struct {
        const char *name;
        bool existing;
    } cases[] = {{"new table", false}, {"existing table", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TfrmTable *table = nullptr;
        if (c.existing) {
            table = openTable(QStringLiteral("t"), "actOpenDefine");
        } else {
            ASSERT_TRUE(activateChild(*frame, conn));
            click(frame->findChild<QToolButton *>(QStringLiteral("btnNewTable")));
            table = waitForActiveChild<TfrmTable>(*frame);
        }
        ASSERT_NE(table, nullptr);
        table->SubWindow()->showMaximized();
        QCoreApplication::processEvents();
        TktStringGrid *grid = table->grdColumn;
        // The row for a new column: the first of a new table, the empty one after the columns.
        const int row = c.existing ? 3 : 1;
        ASSERT_EQ(grid->Cells(cgName, row), QString());
        clickCell(grid, cgName, row);
        typeInFront(QStringLiteral("code"));
        hit(Qt::Key_Tab);
        EXPECT_EQ(grid->Col(), cgType);
        typeInFront(QStringLiteral("integer"));
        EXPECT_EQ(grid->Cells(cgName, row), QStringLiteral("code"));
        hit(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(grid->Col(), cgName);
        EXPECT_EQ(grid->Cells(cgType, row), QStringLiteral("integer"));
        EXPECT_EQ(grid->Row(), row);

        typeInFront(QStringLiteral("other"));
        hit(Qt::Key_Escape);
        EXPECT_EQ(grid->Cells(cgName, row), QStringLiteral("code"));
        QWidget *focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == grid || grid->isAncestorOf(focus));
        table->CloseWithoutQuery();
    }
}

// The data page's WHERE grid: 2 typed for = of id, Tab, 9 goes to <>; Esc then gives the
// <> cell back its text from before.
TEST_F(GridKeys, TheWhereGridTakesTabAndEsc)
{
    TfrmTable *table = openTable(QStringLiteral("t"), "actOpenData");
    ASSERT_NE(table, nullptr);
    table->SubWindow()->showMaximized();
    QCoreApplication::processEvents();
    TfraTableData *page = table->fraTableData;
    if (!page->btnWhere->isChecked())
        click(page->btnWhere);
    TktStringGrid *grid = page->grdWhere;
    ASSERT_TRUE(grid->isVisible());
    ASSERT_EQ(grid->Cells(wcName, 1), QStringLiteral("id"));
    clickCell(grid, wcEqual, 1);
    typeInFront(QStringLiteral("2"));
    hit(Qt::Key_Tab);
    typeInFront(QStringLiteral("9"));
    EXPECT_EQ(grid->Cells(wcEqual, 1), QStringLiteral("2"));
    EXPECT_EQ(grid->Col(), wcNotEqual);
    hit(Qt::Key_Escape);
    EXPECT_EQ(grid->Cells(wcNotEqual, 1), QString());
    EXPECT_EQ(grid->Cells(wcEqual, 1), QStringLiteral("2"));
    hit(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(grid->Col(), wcEqual);
    table->CloseWithoutQuery();
}

// F12 in the SQL window: from the editor to the result grid, whose keys then walk the
// rows, and from the grid (its cell editor included) back to the editor, which types.
TEST_F(GridKeys, F12MovesBetweenTheSqlEditorAndItsResult)
{
    TfrmSQL *sql = runInSqlWindow(QStringLiteral("select id, name from t order by id"));
    ASSERT_NE(sql, nullptr);
    TfraData *data = sql->fraData;
    TktDBGrid *grid = data->grdData1;
    const auto inGrid = [grid] {
        QWidget *focus = QApplication::focusWidget();
        return focus == grid || grid->isAncestorOf(focus);
    };
    click(sql->txtSQL);
    ASSERT_EQ(QApplication::focusWidget(), sql->txtSQL);
    const int first = data->qryData->RecNo();

    hit(Qt::Key_F12);
    EXPECT_TRUE(inGrid());
    hit(Qt::Key_Down);
    EXPECT_EQ(data->qryData->RecNo(), first + 1);
    hit(Qt::Key_F12);
    EXPECT_EQ(QApplication::focusWidget(), sql->txtSQL);
    typeInFront(QStringLiteral(" "));
    EXPECT_EQ(sql->txtSQL->GetText(), QStringLiteral("select id, name from t order by id "));

    // From a cell being edited: the edit stays in the record for the row to post.
    click(grid->viewport(), grid->GetCellRect(1, 1).center());
    click(grid->viewport(), grid->GetCellRect(1, 1).center());
    ASSERT_TRUE(inGrid());
    hit(Qt::Key_F12);
    EXPECT_EQ(QApplication::focusWidget(), sql->txtSQL);
    hit(Qt::Key_F12);
    EXPECT_TRUE(inGrid());
    sql->SetModified(false);
    sql->CloseWithoutQuery();
}

// A value longer than the cell editor holds (40,003 characters, an int[] of 48,894) is
// never written back cut: the editor shows its beginning, refuses to change it with a
// word why, and copies it whole; a long value pasted into another cell arrives whole.
TEST_F(GridKeys, ALongValueIsNeverCutByTheCellEditor)
{
    const QString longText = db->scalar(QStringLiteral("SELECT t FROM longs WHERE id = 1"));
    const QString longArray = db->scalar(QStringLiteral("SELECT a::text FROM longs WHERE id = 1"));
    ASSERT_EQ(longText.size(), 40003);
    ASSERT_GT(longArray.size(), 32767);
    for (const bool sqlWindow : {false, true}) {
        SCOPED_TRACE(sqlWindow ? "SQL window's editable result" : "data page");
        TktMDIChild *window = nullptr;
        TfraData *data = showRows(QStringLiteral("longs"), sqlWindow, window);
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(data->btnUpdate->isChecked());
        clickRecord(data, 1, 1);
        const qsizetype boxes = sink.requests().size();
        for (const Qt::Key key : {Qt::Key_F2, Qt::Key_End, Qt::Key_Backspace, Qt::Key_Return, Qt::Key_Up})
            hit(key);
        ASSERT_EQ(sink.requests().size(), boxes + 1) << "the refused BackSpace says why";
        EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("40003"))) << sink.last().Text.toStdString();
        EXPECT_EQ(data->qryData->State(), dsBrowse);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT length(t) FROM longs WHERE id = 1")), QStringLiteral("40003"));

        // Copied from the cell's editor, the value is whole.
        clickRecord(data, 1, 1);
        QGuiApplication::clipboard()->clear();
        hit(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), longText);

        // The array copied and pasted into the other row's cell arrives whole.
        clickRecord(data, 1, 2);
        hit(Qt::Key_C, Qt::ControlModifier);
        ASSERT_EQ(QGuiApplication::clipboard()->text(), longArray);
        clickRecord(data, 2, 2);
        hit(Qt::Key_V, Qt::ControlModifier);
        hit(recNoOf(data, 2) > 1 ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT a::text FROM longs WHERE id = 2")), longArray);
        ASSERT_TRUE(db->exec(QStringLiteral("UPDATE longs SET a = NULL WHERE id = 2")));
        closeWindow(window);
    }
}

// The string dialog gives a value back with the line ends it had, whichever they are;
// a line end the user types is LF, as in statement text.
TEST_F(GridKeys, TheStringDialogKeepsTheLineEndsOfTheValue)
{
    const struct {
        int id;
        const char *before;  // the value's bytes in hexadecimal
        const char *after;   // after Ctrl+End, "x", Enter, "y", OK
    } rows[] = {
        {1, "610a62", "610a62780a79"},
        {2, "630d0a64", "630d0a64780a79"},
        {3, "650d66", "650d66780a79"},
    };
    for (const bool sqlWindow : {false, true}) {
        SCOPED_TRACE(sqlWindow ? "SQL window's editable result" : "data page");
        TktMDIChild *window = nullptr;
        TfraData *data = showRows(QStringLiteral("mlt"), sqlWindow, window);
        ASSERT_NE(data, nullptr);
        for (const auto &row : rows) {
            SCOPED_TRACE(row.id);
            clickRecord(data, row.id, 1);
            testsupport::whenModalShows<TfrmMemo>([](TfrmMemo *dialog) {
                ASSERT_TRUE(activateWindow(dialog));
                keyTo(dialog, Qt::Key_End, Qt::ControlModifier);
                typeTextTo(dialog, QStringLiteral("x"));
                keyTo(dialog, Qt::Key_Return);
                typeTextTo(dialog, QStringLiteral("y"));
                click(dialog->btnOk);
            });
            TktDBGrid *grid = data->grdData1;
            doubleClick(grid->viewport(), grid->GetCellRect(recNoOf(data, row.id), 1).center());
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kActiveWaitMs));
            ASSERT_TRUE(activateWindow(frame.get()));
            hit(recNoOf(data, row.id) > 1 ? Qt::Key_Up : Qt::Key_Down);
            EXPECT_EQ(db->scalar(QStringLiteral("SELECT encode(convert_to(t, 'UTF8'), 'hex') FROM mlt WHERE id = %1").arg(row.id)),
                      QLatin1String(row.after));
            ASSERT_TRUE(db->exec(QStringLiteral("UPDATE mlt SET t = convert_from(decode('%1', 'hex'), 'UTF8') WHERE id = %2")
                                     .arg(QLatin1String(row.before))
                                     .arg(row.id)));
        }
        closeWindow(window);
    }
}

// The string dialog edits only what it shows: a value with a line wider than its editor
// reaches opens read-only with a word why, and nothing typed there reaches the server; a
// line as wide as the editor reaches is edited up to its end, never past it.
TEST_F(GridKeys, TheStringDialogEditsOnlyWhatItShows)
{
    const auto typeAtTheEnd = [](TfrmMemo *dialog) {
        keyTo(dialog, Qt::Key_End, Qt::ControlModifier);
        typeTextTo(dialog, QStringLiteral("Z"));
    };
    const auto replaceAll = [](TfrmMemo *dialog) {
        keyTo(dialog, Qt::Key_Home, Qt::ControlModifier);
        keyTo(dialog, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        typeTextTo(dialog, QStringLiteral("new"));
    };
    const struct {
        const char *what;
        int id;
        std::function<void(TfrmMemo *)> keys;
        const char *after; // the value's text on the server afterwards; null: unchanged
    } cases[] = {
        {"40,000 columns, typed at the end", 1, typeAtTheEnd, nullptr},
        {"40,000 columns, all replaced", 1, replaceAll, nullptr},
        {"5,001 full-width characters", 3, typeAtTheEnd, nullptr},
        {"a short line, then a wide one", 4, replaceAll, nullptr},
        {"as wide as the editor reaches: a character typed past it is taken back", 2, typeAtTheEnd,
         "repeat('x', 10000)"},
        {"a short value, all replaced", 5, replaceAll, "'new'"},
    };
    TktMDIChild *window = nullptr;
    TfraData *data = showRows(QStringLiteral("lv"), false, window);
    ASSERT_NE(data, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString valueOf = QStringLiteral("SELECT md5(t) FROM lv WHERE id = %1").arg(c.id);
        const QString before = db->scalar(valueOf);
        const bool editable = c.after != nullptr;
        clickRecord(data, c.id, 1);
        testsupport::whenModalShows<TfrmMemo>([&c, editable](TfrmMemo *dialog) {
            ASSERT_TRUE(activateWindow(dialog));
            const auto *note = dialog->findChild<QLabel *>(QStringLiteral("lblLongLine"));
            EXPECT_EQ(note && note->isVisible(), !editable) << "a word why it cannot be edited";
            if (note && !editable) {
                EXPECT_TRUE(note->text().contains(QStringLiteral("10000"))) << note->text().toStdString();
            }
            EXPECT_EQ(dialog->btnOk->isEnabled(), editable);
            c.keys(dialog);
            click(dialog->btnOk);
            if (dialog->isVisible())
                click(dialog->btnCancel);
        });
        hit(Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kActiveWaitMs));
        ASSERT_TRUE(activateWindow(frame.get()));
        hit(recNoOf(data, c.id) > 1 ? Qt::Key_Up : Qt::Key_Down);
        const QString expected = editable
            ? db->scalar(QStringLiteral("SELECT md5(%1)").arg(QLatin1String(c.after)))
            : before;
        EXPECT_EQ(db->scalar(valueOf), expected);
        ASSERT_TRUE(db->exec(QStringLiteral("UPDATE lv SET t = CASE id WHEN 2 THEN repeat('x', 10000) WHEN 5 "
                                            "THEN 'abc' ELSE t END")));
    }
    closeWindow(window);
}

// The string dialog gives back the lines it showed, each line end as the value had it or
// LF where the user typed one: a lone CR beside a typed or a kept LF never makes one line
// end of two.
TEST_F(GridKeys, TheStringDialogGivesBackTheLinesItShowed)
{
    const auto keys = [](std::initializer_list<QKeyCombination> combinations) {
        return [combinations](TfrmMemo *dialog) {
            for (const QKeyCombination k : combinations)
                keyTo(dialog, k.key(), k.keyboardModifiers());
        };
    };
    const struct {
        const char *what;
        const char *before; // the value's bytes in hexadecimal
        std::function<void(TfrmMemo *)> act;
        const char *after;
    } cases[] = {
        {"Enter after a final lone CR", "610d", keys({Qt::CTRL | Qt::Key_End, Qt::Key_Return}), "610d0d0a"},
        {"line b of a CR b LF LF c deleted", "610d620a0a63",
         keys({Qt::CTRL | Qt::Key_Home, Qt::Key_Down, Qt::Key_Home, Qt::SHIFT | Qt::Key_Down, Qt::Key_Delete}),
         "610d0d0a63"},
        {"a break typed where a selected one was", "61620d6364",
         [](TfrmMemo *dialog) {
             keyTo(dialog, Qt::Key_Home, Qt::ControlModifier);
             keyTo(dialog, Qt::Key_Right);
             for (int i = 0; i < 3; ++i)
                 keyTo(dialog, Qt::Key_Right, Qt::ShiftModifier);
             typeTextTo(dialog, QStringLiteral("x"));
             keyTo(dialog, Qt::Key_Return);
         },
         "61780a64"},
        {"a line end pasted over a selection holding a lone CR", "61620d6364",
         [](TfrmMemo *dialog) {
             QGuiApplication::clipboard()->setText(QStringLiteral("x\ny"));
             keyTo(dialog, Qt::Key_Home, Qt::ControlModifier);
             keyTo(dialog, Qt::Key_Right);
             for (int i = 0; i < 3; ++i)
                 keyTo(dialog, Qt::Key_Right, Qt::ShiftModifier);
             keyTo(dialog, Qt::Key_V, Qt::ControlModifier);
         },
         "61780a7964"},
        {"a line typed between lone CRs", "610d62",
         [](TfrmMemo *dialog) {
             keyTo(dialog, Qt::Key_Home, Qt::ControlModifier);
             keyTo(dialog, Qt::Key_End);
             keyTo(dialog, Qt::Key_Return);
             typeTextTo(dialog, QStringLiteral("n"));
         },
         "610d6e0a62"},
    };
    for (size_t k = 0; k < std::size(cases); ++k)
        ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO ends VALUES (%1, convert_from(decode('%2', 'hex'), 'UTF8'))")
                                 .arg(k + 1)
                                 .arg(QLatin1String(cases[k].before))));
    TktMDIChild *window = nullptr;
    TfraData *data = showRows(QStringLiteral("ends"), false, window);
    ASSERT_NE(data, nullptr);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const auto &c = cases[k];
        SCOPED_TRACE(c.what);
        const int id = int(k) + 1;
        clickRecord(data, id, 1);
        testsupport::whenModalShows<TfrmMemo>([&c](TfrmMemo *dialog) {
            ASSERT_TRUE(activateWindow(dialog));
            c.act(dialog);
            click(dialog->btnOk);
        });
        hit(Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kActiveWaitMs));
        ASSERT_TRUE(activateWindow(frame.get()));
        hit(recNoOf(data, id) > 1 ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT encode(convert_to(t, 'UTF8'), 'hex') FROM ends WHERE id = %1").arg(id)),
                  QLatin1String(c.after));
    }
    closeWindow(window);
}

// A paste the string dialog refuses (a line wider than it shows) is taken back whole: the
// NULL box as it was too, the text kept drawn from its start, and OK then changes nothing.
TEST_F(GridKeys, TheStringDialogTakesARefusedPasteBackWhole)
{
    TktMDIChild *window = nullptr;
    TfraData *data = showRows(QStringLiteral("refused"), false, window);
    ASSERT_NE(data, nullptr);
    for (const int id : {1, 2}) {
        SCOPED_TRACE(id);
        const QString valueOf = QStringLiteral("SELECT coalesce(md5(t), 'NULL') FROM refused WHERE id = %1").arg(id);
        const QString before = db->scalar(valueOf);
        QGuiApplication::clipboard()->setText(QString(20000, u'p'));
        clickRecord(data, id, 1);
        testsupport::whenModalShows<TfrmMemo>([this, id](TfrmMemo *dialog) {
            ASSERT_TRUE(activateWindow(dialog));
            const bool wasNull = dialog->chkNull->isChecked();
            EXPECT_EQ(wasNull, id == 1);
            const qsizetype asked = sink.requests().size();
            keyTo(dialog, Qt::Key_End, Qt::ControlModifier);
            keyTo(dialog, Qt::Key_V, Qt::ControlModifier);
            ASSERT_TRUE(QTest::qWaitFor([&] { return sink.requests().size() > asked; }, kActiveWaitMs));
            EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("取り消しました"))) << sink.last().Text.toStdString();
            EXPECT_EQ(dialog->chkNull->isChecked(), wasNull);
            // The kept text is in view, not left of it.
            EXPECT_EQ(dialog->txtComment->TopCol(), 0);
            click(dialog->btnOk);
        });
        hit(Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kActiveWaitMs));
        ASSERT_TRUE(activateWindow(frame.get()));
        hit(recNoOf(data, id) > 1 ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(db->scalar(valueOf), before);
    }
    closeWindow(window);
}

// A value pasted into a cell of bytes is read as a pasted record's value is: the
// hexadecimal digits a copy of such a cell writes are the bytes, any other text what the
// server reads it as; records pasted there go in as records.
TEST_F(GridKeys, AValuePastedIntoACellOfBytesIsItsBytes)
{
    const struct {
        const char *what;
        std::function<void()> copy; // with the first row's byte cell current
        const char *after;          // id:value in hexadecimal of every row
    } cases[] = {
        {"a cell of bytes copied", [this] { hit(Qt::Key_C, Qt::ControlModifier); }, "1:00ff00,2:00ff00"},
        {"the server's hexadecimal form", [] { QGuiApplication::clipboard()->setText(QStringLiteral("\\x4142")); },
         "1:00ff00,2:4142"},
        {"a text from elsewhere", [] { QGuiApplication::clipboard()->setText(QStringLiteral("abc")); }, "1:00ff00,2:616263"},
        {"records", [] { QGuiApplication::clipboard()->setText(QStringLiteral("3\t4142\r\n")); },
         "1:00ff00,2:NULL,3:4142"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM bin; INSERT INTO bin VALUES (1, '\\x00ff00'), (2, NULL)")));
        TktMDIChild *window = nullptr;
        TfraData *data = showRows(QStringLiteral("bin"), false, window);
        ASSERT_NE(data, nullptr);
        clickRecord(data, 1, 1);
        c.copy();
        clickRecord(data, 2, 1);
        hit(Qt::Key_V, Qt::ControlModifier);
        hit(Qt::Key_Up);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(id || ':' || coalesce(encode(b, 'hex'), 'NULL'), ','"
                                            " ORDER BY id) FROM bin")),
                  QLatin1String(c.after));
        closeWindow(window);
    }
}

// A value copied from a cell pastes into another cell as that value, line ends and all,
// in a table that refuses a record with only its first value and in one that takes it;
// tabular text from elsewhere still pastes as records.
TEST_F(GridKeys, AValueCopiedFromACellPastesIntoOneCell)
{
    const struct {
        const char *what;
        const char *table;
        std::function<void(TfraData *)> copy; // with the first row's first cell current
        const char *after;                    // id|a in hexadecimal|b of every row
    } cases[] = {
        {"a value with CR LF, into a table refusing a half record", "tp",
         [this](TfraData *) { hit(Qt::Key_C, Qt::ControlModifier); }, "1|780d0a79|b1,2|780d0a79|b2"},
        {"a value with CR LF, into a table taking one", "tq",
         [this](TfraData *) { hit(Qt::Key_C, Qt::ControlModifier); }, "1|780d0a79|b1,2|780d0a79|b2"},
        {"copied through the cell editor's menu", "tq",
         [](TfraData *data) {
             QWidget *editor = QApplication::focusWidget();
             ASSERT_TRUE(editor && data->grdData1->isAncestorOf(editor));
             click(editor, editor->rect().center(), Qt::RightButton);
             QMenu *menu = nullptr;
             ASSERT_TRUE(QTest::qWaitFor([&menu] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); },
                                         kActiveWaitMs));
             QAction *copy = nullptr;
             for (QAction *action : menu->actions())
                 if (action->text().startsWith(QLineEdit::tr("&Copy")))
                     copy = action;
             ASSERT_NE(copy, nullptr);
             click(menu, menu->actionGeometry(copy).center());
         },
         "1|780d0a79|b1,2|780d0a79|b2"},
        {"tabular text from elsewhere", "tp",
         [](TfraData *) { QGuiApplication::clipboard()->setText(QStringLiteral("z\tzz\t9\r\n")); },
         "1|780d0a79|b1,2|74776f|b2,9|7a|zz"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString table = QLatin1String(c.table);
        ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM %1; INSERT INTO %1 (id, a, b) VALUES (1, E'x\\r\\ny', 'b1'),"
                                            " (2, 'two', 'b2')")
                                 .arg(table)));
        TktMDIChild *window = nullptr;
        TfraData *data = showRows(table, false, window);
        ASSERT_NE(data, nullptr);
        const int idAt = data->qryData->FieldByName(QStringLiteral("id"))->Index();
        const auto recNoOfId = [data, idAt](int id) {
            for (int recNo = 1; recNo <= data->qryData->RecordCount(); ++recNo)
                if (data->qryData->Fields(idAt)->AsStringAt(recNo).toInt() == id)
                    return recNo;
            return 0;
        };
        const auto clickCellOf = [data, &recNoOfId](int id) {
            TktDBGrid *grid = data->grdData1;
            grid->scrollTo(grid->IndexOf(recNoOfId(id), 0));
            click(grid->viewport(), grid->GetCellRect(recNoOfId(id), 0).center());
        };
        clickCellOf(1);
        c.copy(data);
        clickCellOf(2);
        hit(Qt::Key_V, Qt::ControlModifier);
        hit(Qt::Key_Up);
        hit(Qt::Key_Up);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(format('%s|%s|%s', id, encode(convert_to(a, 'UTF8'), 'hex'),"
                                            " b), ',' ORDER BY id) FROM %1")
                                 .arg(table)),
                  QLatin1String(c.after));
        closeWindow(window);
    }
}

// Every road that reads the rows again asks before an edit not posted is lost, as a
// close does: No keeps the edit, Yes gives it up and reads the rows again.
TEST_F(GridKeys, ReadingTheRowsAgainAsksBeforeAnUnpostedEditIsLost)
{
    const struct {
        const char *name;
        bool sqlWindow;
        std::function<void(TfraData *)> road;
    } roads[] = {
        {"Alt+E in the SQL window", true, [this](TfraData *) { pressInFront(QKeySequence(Qt::ALT | Qt::Key_E)); }},
        {"the data page's button", false,
         [](TfraData *data) {
             TfraTableData *page = nullptr;
             for (QWidget *w = data; w && !page; w = w->parentWidget())
                 page = qobject_cast<TfraTableData *>(w);
             ASSERT_NE(page, nullptr);
             click(page->btnExec);
         }},
        {"a title click that sorts", false,
         [](TfraData *data) {
             QHeaderView *titles = data->grdData1->horizontalHeader();
             click(titles->viewport(), QPoint(titles->sectionViewportPosition(1) + 5, titles->height() / 2));
         }},
        {"the edit switch", false, [](TfraData *data) { click(data->btnUpdate); }},
    };
    for (const auto &r : roads) {
        SCOPED_TRACE(r.name);
        TktMDIChild *window = nullptr;
        TfraData *data = showRows(QStringLiteral("t"), r.sqlWindow, window);
        ASSERT_NE(data, nullptr);
        const QString before = nameOf(2);
        clickRecord(data, 2, 1);
        typeInFront(QStringLiteral("UNPOSTED"));
        ASSERT_EQ(data->qryData->State(), dsEdit);
        const qsizetype boxes = sink.requests().size();
        // No, the box's default: the edit stays, nothing was read again.
        r.road(data);
        ASSERT_EQ(sink.requests().size(), boxes + 1);
        EXPECT_TRUE(sink.last().Text.startsWith(QStringLiteral("確定していないデータの編集があります。")))
            << sink.last().Text.toStdString();
        EXPECT_EQ(data->qryData->State(), dsEdit);
        EXPECT_EQ(data->qryData->Fields(1)->AsString(), QStringLiteral("UNPOSTED"));
        EXPECT_TRUE(data->btnUpdate->isChecked());
        // Yes: read again, the old value back.
        sink.answerWith(IDYES);
        r.road(data);
        EXPECT_EQ(sink.requests().size(), boxes + 2);
        EXPECT_TRUE(QTest::qWaitFor([data] { return data->qryData->Active() && data->qryData->State() == dsBrowse; },
                                    kActiveWaitMs));
        EXPECT_EQ(data->qryData->Fields(1)->AsStringAt(recNoOf(data, 2)), before);
        EXPECT_EQ(nameOf(2), before);
        closeWindow(window);
    }
}

// After the + button the new record takes the keys: the first one typed is its first
// value, and Tab goes on to the next column.
TEST_F(GridKeys, TheInsertButtonLeavesTheKeysWithTheNewRecord)
{
    TfrmTable *table = clickDataCell(QStringLiteral("t"), 1, 0);
    ASSERT_NE(table, nullptr);
    TfraData *data = table->fraTableData->fraData;
    click(data->btnIns);
    ASSERT_EQ(data->qryData->State(), dsInsert);
    typeInFront(QStringLiteral("4"));
    hit(Qt::Key_Tab);
    typeInFront(QStringLiteral("four"));
    hit(Qt::Key_Up);
    EXPECT_EQ(nameOf(4), QStringLiteral("four"));
    ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM t WHERE id = 4")));
    table->CloseWithoutQuery();
}


// A cell's value copied (Ctrl+C) and pasted (Ctrl+V) into another cell of its column, in
// the same data page or in the SQL window's result of the table, is the value it was:
// NULL as NULL, an empty byte string as one, each line end as it was.
TEST_F(GridKeys, ACellsValueCopiedAndPastedIsTheValueItWas)
{
    const struct {
        const char *what;
        int fromId;
        int position; // 1: t, 2: b
        const char *after; // id:value in hexadecimal of every row
    } cases[] = {
        {"NULL over a text", 1, 1, "1:NULL,2:NULL,3:610d0a620d63"},
        {"an empty byte string over bytes", 1, 2, "1:,2:,3:NULL"},
        {"NULL over bytes", 3, 2, "1:,2:NULL,3:NULL"},
        {"a text with CR LF and a lone CR", 3, 1, "1:NULL,2:610d0a620d63,3:610d0a620d63"},
    };
    for (const bool intoSql : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (intoSql ? ", into the SQL window's result" : ", in the data page"));
            ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM cells; INSERT INTO cells VALUES (1, NULL, '\\x'),"
                                                " (2, 'x', '\\x01'), (3, E'a\\r\\nb\\rc', NULL)")));
            TktMDIChild *window = nullptr;
            TfraData *data = showRows(QStringLiteral("cells"), false, window);
            ASSERT_NE(data, nullptr);
            clickRecord(data, c.fromId, c.position);
            keyTo(frame.get(), Qt::Key_C, Qt::ControlModifier);
            TktMDIChild *sqlWindow = nullptr;
            if (intoSql) {
                data = showRows(QStringLiteral("cells"), true, sqlWindow);
                ASSERT_NE(data, nullptr);
            }
            clickRecord(data, 2, c.position);
            keyTo(frame.get(), Qt::Key_V, Qt::ControlModifier);
            keyTo(frame.get(), Qt::Key_Up);
            EXPECT_EQ(data->qryData->State(), dsBrowse);
            const QString column = c.position == 1 ? QStringLiteral("convert_to(t, 'UTF8')") : QStringLiteral("b");
            EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(id || ':' || coalesce(encode(%1, 'hex'), 'NULL'), ','"
                                                " ORDER BY id) FROM cells")
                                     .arg(column)),
                      QLatin1String(c.after));
            if (sqlWindow)
                closeWindow(sqlWindow);
            closeWindow(window);
        }
    }
}

// A box of cells (a range of fields over a range of records, chosen by a click and a
// Shift-click) copied and pasted into another table's data page makes one record of each
// line, its values in the first fields as they were: NULL, line ends and all.
TEST_F(GridKeys, ABoxOfCellsCopiedAndPastedKeepsItsValues)
{
    ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM boxes; DELETE FROM cells; INSERT INTO cells VALUES"
                                        " (1, NULL, '\\x'), (2, 'x', '\\x01'), (3, E'a\\r\\nb\\rc', NULL)")));
    TktMDIChild *from = nullptr;
    TfraData *source = showRows(QStringLiteral("cells"), false, from);
    ASSERT_NE(source, nullptr);
    TktDBGrid *grid = source->grdData1;
    clickRecord(source, 1, 0);
    grid->scrollTo(grid->IndexOf(recNoOf(source, 3), 1));
    click(grid->viewport(), grid->GetCellRect(recNoOf(source, 3), 1).center(), Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(grid->Selection().Count(), 3);
    keyTo(frame.get(), Qt::Key_C, Qt::ControlModifier);
    closeWindow(from);
    TktMDIChild *into = nullptr;
    TfraData *target = showRows(QStringLiteral("boxes"), false, into);
    ASSERT_NE(target, nullptr);
    click(target->grdData1->viewport(), QPoint(target->grdData1->viewport()->width() / 2, 8));
    keyTo(frame.get(), Qt::Key_V, Qt::ControlModifier);
    keyTo(frame.get(), Qt::Key_Escape);
    EXPECT_EQ(boxesRows(), QStringLiteral("1:NULL:NULL,2:78:NULL,3:610d0a620d63:NULL"));
    closeWindow(into);
}

// A record copied and pasted through the record menu (a right click on the records'
// header: レコードのコピー, レコードの貼り付け) into another table keeps its values.
TEST_F(GridKeys, TheRecordMenuCopiesAndPastesARecordAsItWas)
{
    ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM boxes; DELETE FROM cells; INSERT INTO cells VALUES"
                                        " (1, NULL, '\\x'), (2, 'x', '\\x01'), (3, E'a\\r\\nb\\rc', '\\x')")));
    // Chooses the item Name of the record menu that a right click on the records' header
    // at Y opens.
    const auto fromRecordMenu = [](TktDBGrid *grid, int y, const char *name) {
        QWidget *header = grid->recordHeader()->viewport();
        click(header, QPoint(header->width() / 2, y), Qt::RightButton);
        QMenu *menu = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&menu] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); },
                                    kActiveWaitMs));
        QAction *item = nullptr;
        for (QAction *action : menu->actions())
            if (action->objectName() == QLatin1String(name))
                item = action;
        ASSERT_NE(item, nullptr) << name;
        click(menu, menu->actionGeometry(item).center());
    };
    TktMDIChild *from = nullptr;
    TfraData *source = showRows(QStringLiteral("cells"), false, from);
    ASSERT_NE(source, nullptr);
    QHeaderView *records = source->grdData1->recordHeader();
    const int y = records->sectionViewportPosition(recNoOf(source, 3) - 1) + 3;
    click(records->viewport(), QPoint(records->width() / 2, y));
    ASSERT_EQ(source->grdData1->Selection().Count(), 1);
    fromRecordMenu(source->grdData1, y, "mnuCopy");
    closeWindow(from);
    TktMDIChild *into = nullptr;
    TfraData *target = showRows(QStringLiteral("boxes"), false, into);
    ASSERT_NE(target, nullptr);
    fromRecordMenu(target->grdData1, 8, "mnuPaste");
    keyTo(frame.get(), Qt::Key_Escape);
    EXPECT_EQ(boxesRows(), QStringLiteral("3:610d0a620d63:"));
    closeWindow(into);
}

// Records pasted with a value the program cannot give its column are refused before any
// is written, with the column named: nothing reaches the server.
TEST_F(GridKeys, ARefusedRecordPasteSendsNothing)
{
    TktMDIChild *window = nullptr;
    TfraData *data = showRows(QStringLiteral("nums"), false, window);
    ASSERT_NE(data, nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("1\t5\r\n2\tabc\r\n"));
    TktDBGrid *grid = data->grdData1;
    const qsizetype boxes = sink.requests().size();
    const QStringList sent = StatementsSent(conn->dbsMain, [&] {
        click(grid->viewport(), QPoint(grid->viewport()->width() / 2, 8));
        keyTo(frame.get(), Qt::Key_V, Qt::ControlModifier);
    });
    for (const QString &statement : sent)
        EXPECT_FALSE(statement.contains(QLatin1String("INSERT"), Qt::CaseInsensitive)) << statement.toStdString();
    ASSERT_EQ(sink.requests().size(), boxes + 1);
    EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("abc")) && sink.last().Text.contains(QStringLiteral("「n」")))
        << sink.last().Text.toStdString();
    keyTo(frame.get(), Qt::Key_Escape);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM nums")), QStringLiteral("0"));
    closeWindow(window);
}

// The string dialog keeps the line ends of what is pasted into it, from elsewhere or from
// a cell, and its own copy takes the value's line ends out; a copied NULL pasted over its
// whole text makes the value NULL.
TEST_F(GridKeys, TheStringDialogPastesAndCopiesValuesAsTheyAre)
{
    const auto selectAllAndCopy = [](TfrmMemo *dialog) {
        keyTo(dialog, Qt::Key_A, Qt::ControlModifier);
        keyTo(dialog, Qt::Key_C, Qt::ControlModifier);
    };
    const auto pasteAtTheEnd = [](TfrmMemo *dialog) {
        keyTo(dialog, Qt::Key_End, Qt::ControlModifier);
        keyTo(dialog, Qt::Key_V, Qt::ControlModifier);
    };
    const auto pasteOverAll = [](TfrmMemo *dialog) {
        keyTo(dialog, Qt::Key_A, Qt::ControlModifier);
        keyTo(dialog, Qt::Key_V, Qt::ControlModifier);
    };
    const struct {
        const char *what;
        int copiedId;                        // 0: a text from elsewhere
        std::function<void(TfrmMemo *)> copy; // in the dialog of the copied row; none: the cell's copy
        std::function<void(TfrmMemo *)> paste;
        const char *after; // row 1's value in hexadecimal
    } cases[] = {
        {"CR LF and a lone CR from elsewhere", 0, nullptr, pasteAtTheEnd, "6162700d0a710d72"},
        {"a cell's value", 2, nullptr, pasteAtTheEnd, "6162780d0a79"},
        {"the dialog's own copy", 3, selectAllAndCopy, pasteAtTheEnd, "6162610d620d0a63"},
        {"a cell's NULL over the whole text", 4, nullptr, pasteOverAll, "NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM memo; INSERT INTO memo VALUES (1, 'ab'), (2, E'x\\r\\ny'),"
                                            " (3, E'a\\rb\\r\\nc'), (4, NULL)")));
        TktMDIChild *window = nullptr;
        TfraData *data = showRows(QStringLiteral("memo"), false, window);
        ASSERT_NE(data, nullptr);
        const auto inDialog = [&](int id, const std::function<void(TfrmMemo *)> &keys) {
            clickRecord(data, id, 1);
            testsupport::whenModalShows<TfrmMemo>([&keys](TfrmMemo *dialog) {
                ASSERT_TRUE(activateWindow(dialog));
                keys(dialog);
                click(dialog->btnOk);
            });
            keyTo(frame.get(), Qt::Key_Return, Qt::ControlModifier);
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kActiveWaitMs));
            ASSERT_TRUE(activateWindow(frame.get()));
        };
        if (c.copiedId == 0) {
            QGuiApplication::clipboard()->setText(QStringLiteral("p\r\nq\rr"));
        } else if (!c.copy) {
            clickRecord(data, c.copiedId, 1);
            keyTo(frame.get(), Qt::Key_C, Qt::ControlModifier);
        } else {
            inDialog(c.copiedId, c.copy);
        }
        inDialog(1, c.paste);
        keyTo(frame.get(), Qt::Key_Down);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT coalesce(encode(convert_to(t, 'UTF8'), 'hex'), 'NULL') FROM memo"
                                            " WHERE id = 1")),
                  QLatin1String(c.after));
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM memo WHERE id <> 1 AND t IS NOT DISTINCT FROM"
                                            " CASE id WHEN 2 THEN E'x\\r\\ny' WHEN 3 THEN E'a\\rb\\r\\nc' END")),
                  QStringLiteral("3"))
            << "the copied rows stay as they were";
        closeWindow(window);
    }
}

} // namespace
