// The history dialog, driven offscreen by its controls' names: rows, preview, delete,
// move, find marks, the result of each way of closing, and the choice in the SQL window.
#include "sqlwork/fsqllog.h"

#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "sqlwork/sqllog.h"
#include "support/activeframe.h"
#include "support/barfit.h"
#include "support/messagesink.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

using testsupport::ScopedValue;

// Members are built in the order declared, so tmp has to stay first: tempDir's initialiser calls
// tmp.filePath. They are destroyed in reverse, which keeps the directory alive until the other
// members are gone.
class SQLLogDialog : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    ScopedValue<QString> tempDir{Option.TempDir, tmp.filePath(QStringLiteral("temp/"))};
    // SQLLogList is the global that the dialog and the tests share. Starting it empty makes the
    // three entries of SetUp the whole history, so row numbers 0 to 2 can be written out in the
    // tests.
    ScopedValue<QStringList> list{SQLLogList, QStringList()};
    ScopedValue<int> encoding{Option.Encoding, 2};
    ScopedValue<bool> lowerName{Option.UseLowerName, false};

    void SetUp() override
    {
        // Settings go under this test's own directory. TheFirstOpeningShowsTheWholeBar needs a
        // place where no size has been stored yet.
        qputenv("TESSALY_CONFIG_HOME", tmp.filePath(QStringLiteral("config")).toUtf8());
        // tmp.filePath only builds a name, so the directory must be made before add writes files
        // into it.
        QDir().mkpath(Option.TempDir);
        // Newest first: A, B, C.
        add(QStringLiteral("SQLLOG3.SQL"), {"SELECT *", "FROM alpha"});
        // Six lines, one more than a row shows, so the shortened row text and the full preview can
        // be told apart.
        add(QStringLiteral("SQLLOG2.SQL"), {"l1", "l2", "l3", "l4", "l5", "l6"});
        add(QStringLiteral("SQLLOG1.SQL"), {"select Beta_Col from t"});
    }
    // Appends at the end, so the order of the calls is the order of the rows: SQLLOG3 is row 0,
    // SQLLOG2 row 1 and SQLLOG1 row 2.
    static void add(const QString &name, const QStringList &lines)
    {
        SaveLinesToFile(SQLLogPath(name), lines);
        SQLLogList.append(name);
    }
    static QStringList rows(const TfrmSQLLog &d)
    {
        QStringList out;
        for (int i = 0; i < d.lstSQL->count(); ++i)
            out << d.lstSQL->item(i)->text();
        return out;
    }
    // Clears first, so the given rows are the whole selection and an empty list leaves nothing
    // selected. The rows must exist, since item() gives null past the end. The current row is not
    // set here.
    static void select(TfrmSQLLog &d, std::initializer_list<int> rowsToSelect)
    {
        d.lstSQL->clearSelection();
        for (int row : rowsToSelect)
            d.lstSQL->item(row)->setSelected(true);
    }
    // Looks the button up by object name, so renaming a control breaks these tests. A failed
    // ASSERT leaves this helper but not the calling test. Inside the fixture this name hides
    // testsupport::click, which is why mouse clicks are written with their namespace.
    static void click(TfrmSQLLog &d, const char *name)
    {
        auto *button = d.findChild<QToolButton *>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
};

TEST_F(SQLLogDialog, RowsShowTimeAndFirstLines)
{
    // The file goes but its entry stays in SQLLogList, so FillList meets a name it can't read.
    QFile::remove(SQLLogPath(QStringLiteral("SQLLOG1.SQL")));
    TfrmSQLLog d;
    d.FillList();
    const QStringList r = rows(d);
    ASSERT_EQ(r.size(), 3);
    EXPECT_TRUE(r[0].endsWith(QStringLiteral("    SELECT * FROM alpha"))) << r[0].toStdString();
    // Five of the six lines appear, joined by single blanks. Only the end of the row is compared
    // because the file's time stands in front of it.
    EXPECT_TRUE(r[1].endsWith(QStringLiteral("    l1 l2 l3 l4 l5"))) << r[1].toStdString();
    EXPECT_EQ(r[2], QString()); // unreadable: an empty row keeps the indexes aligned
    for (const char *name : {"tolCmd", "txtFind", "lstSQL", "txtSQL", "btnSelect", "btnExit",
                             "btnUp", "btnDown", "btnDel", "btnFind"})
        EXPECT_NE(d.findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("SQL 一覧"));
}

// The time is written in the program's date and time formats, never in the process
// locale's (which may be C and spell the month in English).
TEST_F(SQLLogDialog, RowsWriteTheTimeInTheProgramsFormats)
{
    ScopedValue<QString> date{FormatSettings.ShortDateFormat, QStringLiteral("yyyy/MM/dd")};
    ScopedValue<QString> time{FormatSettings.LongTimeFormat, QStringLiteral("HH:mm:ss")};
    // The expected time is taken from the file itself, not from the clock, so a slow run can't
    // make it differ. The date and time formats are joined by one blank.
    const QString written =
        QFileInfo(SQLLogPath(QStringLiteral("SQLLOG3.SQL"))).lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    TfrmSQLLog d;
    d.FillList();
    EXPECT_EQ(rows(d).value(0), written + QStringLiteral("    SELECT * FROM alpha"));
}

TEST_F(SQLLogDialog, PreviewShowsTheRowsFile)
{
    TfrmSQLLog d;
    d.FillList();
    // Making a row current is enough to load the preview; no click or selection call is needed.
    d.lstSQL->setCurrentRow(1);
    EXPECT_EQ(d.txtSQL->Lines()->ToStringList(),
              QStringList({"l1", "l2", "l3", "l4", "l5", "l6"}));
    EXPECT_TRUE(d.txtSQL->ReadOnly());
    // Loading the text must not count as an edit that could be undone.
    EXPECT_FALSE(d.txtSQL->CanUndo());
}

TEST_F(SQLLogDialog, DeleteDropsSelectedEntriesButKeepsTheirFiles)
{
    TfrmSQLLog d;
    d.FillList();
    // Two rows with a gap between them: once row 0 is gone, old row 2 is row 1. Code that went on
    // using the old indexes would not leave exactly SQLLOG2.
    select(d, {0, 2});
    click(d, "btnDel");
    EXPECT_EQ(SQLLogList, QStringList{QStringLiteral("SQLLOG2.SQL")});
    EXPECT_EQ(d.lstSQL->count(), 1);
    EXPECT_TRUE(QFile::exists(SQLLogPath(QStringLiteral("SQLLOG3.SQL"))));
    EXPECT_TRUE(QFile::exists(SQLLogPath(QStringLiteral("SQLLOG1.SQL"))));

    // The Delete key in the list does the same.
    ASSERT_TRUE(testsupport::activateWindow(&d));
    // A real click both selects the row and gives the list the focus, which the key press below
    // depends on.
    testsupport::click(d.lstSQL->viewport(), d.lstSQL->visualItemRect(d.lstSQL->item(0)).center());
    ASSERT_TRUE(d.lstSQL->item(0)->isSelected());
    testsupport::keyTo(&d, Qt::Key_Delete);
    EXPECT_TRUE(SQLLogList.isEmpty());
}

TEST_F(SQLLogDialog, MoveExchangesOneEntryWithItsNeighbour)
{
    // A copy of its own, so the moves made through the global list leave the starting order intact
    // for the later cases.
    const QStringList start = SQLLogList;
    struct {
        const char *name;
        std::initializer_list<int> selected;
        const char *button;
        QStringList after;
        // The marker is -2 because Qt already uses -1 for "no current row".
        int current; // -2: not checked
        int warnings;
    } cases[] = {
        {"down", {0}, "btnDown", {start[1], start[0], start[2]}, 1, 0},
        {"up", {2}, "btnUp", {start[0], start[2], start[1]}, 1, 0},
        {"up at the top", {0}, "btnUp", start, -2, 0},
        {"down at the bottom", {2}, "btnDown", start, -2, 0},
        {"two rows", {0, 1}, "btnDown", start, -2, 1},
        {"no row", {}, "btnUp", start, -2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::MessageRecorder messages;
        // The case before may have moved entries, so each case starts from the same order and a
        // new dialog.
        SQLLogList = start;
        TfrmSQLLog d;
        d.FillList();
        // Row texts before the move, indexed like start. After "down" on row 0, SQLLogList[0] is
        // start[1], so row 0 must now show rowsBefore[1]. This catches a list that moved without
        // its rows, or the reverse.
        const QStringList rowsBefore = rows(d);
        select(d, c.selected);
        click(d, c.button);
        EXPECT_EQ(SQLLogList, c.after);
        // Checked before last() is called, which needs a recorded message. Two selected rows give
        // one warning; no selection and a move past either end give none.
        ASSERT_EQ(messages.requests().size(), c.warnings);
        if (c.warnings) {
            EXPECT_EQ(messages.last().Text, QStringLiteral("同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"));
        }
        if (c.current != -2) {
            // The moved entry stays current and selected, so pressing the button again would carry
            // the same entry on.
            EXPECT_EQ(d.lstSQL->currentRow(), c.current);
            EXPECT_TRUE(d.lstSQL->item(c.current)->isSelected());
        }
        // The rows follow the list.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rows(d)[i], rowsBefore[start.indexOf(SQLLogList[i])]);
    }
}

TEST_F(SQLLogDialog, FindMarksEntriesWithoutRegardToCase)
{
    TfrmSQLLog d;
    d.FillList();
    // A mark is pure blue text on the row, read for each row in list order.
    const auto marked = [&d] {
        QList<bool> out;
        for (int i = 0; i < d.lstSQL->count(); ++i)
            out << (d.lstSQL->item(i)->foreground().color() == QColor(0, 0, 255));
        return out;
    };
    // The file has "Beta_Col", so this matches only if case is ignored, and only in row 2.
    d.txtFind->setText(QStringLiteral("beta_col"));
    click(d, "btnFind");
    EXPECT_EQ(marked(), QList<bool>({false, false, true}));

    // An unreadable file keeps its mark; a blank find text changes nothing.
    QFile::remove(SQLLogPath(QStringLiteral("SQLLOG1.SQL")));
    // Row 0 contains FROM and row 1 does not. Row 2's file is now gone, so it can't be searched
    // and its mark from the first search remains: true, false, true.
    d.txtFind->setText(QStringLiteral("FROM"));
    ASSERT_TRUE(testsupport::activateWindow(&d));
    testsupport::click(d.txtFind);
    testsupport::keyTo(&d, Qt::Key_Return);
    EXPECT_EQ(marked(), QList<bool>({true, false, true}));
    d.txtFind->setText(QStringLiteral("  "));
    click(d, "btnFind");
    EXPECT_EQ(marked(), QList<bool>({true, false, true}));
}

TEST_F(SQLLogDialog, FindBoxTakesUpperCaseUnlessNamesKeepTheirCase)
{
    for (const bool lower : {false, true}) {
        // Set before the dialog is constructed, so each round builds its find box under the new
        // option.
        Option.UseLowerName = lower;
        TfrmSQLLog d;
        ASSERT_TRUE(testsupport::activateWindow(&d));
        testsupport::click(d.txtFind);
        // Sent as key presses, since the rule under test is what the box makes of typing.
        testsupport::typeTextTo(&d, QStringLiteral("ab"));
        EXPECT_EQ(d.txtFind->text(), lower ? QStringLiteral("ab") : QStringLiteral("AB"));
    }
}

// Runs ShowWindow and acts on the dialog once it is shown.
int showAndAct(const std::function<void(TfrmSQLLog *)> &act)
{
    // Registered before ShowWindow, because that call does not return until the dialog closes. The
    // action therefore has to close the dialog itself.
    testsupport::whenModalShows<TfrmSQLLog>(act);
    return TfrmSQLLog::ShowWindow(nullptr);
}

// Accepting returns the index of the current row, leaving returns -1. The accepting cases use rows
// 1, 2 and 0, so a fixed answer would fail. The leaving cases first make row 1 current, to show
// that a current row alone is no choice.
TEST_F(SQLLogDialog, ResultOfEachWayOfClosing)
{
    struct {
        const char *name;
        std::function<void(TfrmSQLLog *)> act;
        int result;
    } cases[] = {
        {"select button", [](TfrmSQLLog *d) { d->lstSQL->setCurrentRow(1); d->btnSelect->click(); }, 1},
        {"Enter in the list", [](TfrmSQLLog *d) {
             ASSERT_TRUE(testsupport::activateWindow(d));
             testsupport::click(d->lstSQL->viewport(), d->lstSQL->visualItemRect(d->lstSQL->item(2)).center());
             testsupport::keyTo(d, Qt::Key_Return);
         }, 2},
        {"double click", [](TfrmSQLLog *d) {
             d->lstSQL->setCurrentRow(0);
             // Emits the list's signal directly, so this covers the dialog's response to it and
             // not the mouse handling of Qt.
             emit d->lstSQL->itemDoubleClicked(d->lstSQL->item(0));
         }, 0},
        {"end button", [](TfrmSQLLog *d) { d->lstSQL->setCurrentRow(1); d->btnExit->click(); }, -1},
        {"Esc", [](TfrmSQLLog *d) {
             d->lstSQL->setCurrentRow(1);
             ASSERT_TRUE(testsupport::activateWindow(d));
             testsupport::keyTo(d, Qt::Key_Escape);
         }, -1},
        {"closed by the window", [](TfrmSQLLog *d) { d->lstSQL->setCurrentRow(1); d->close(); }, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(showAndAct(c.act), c.result);
    }
}

// Opened at its own size (nothing stored yet) the dialog shows every button of its bar
// and a find box to type in; the bar's own buttons are the wide ones.
TEST_F(SQLLogDialog, TheFirstOpeningShowsTheWholeBar)
{
    showAndAct([](TfrmSQLLog *d) {
        EXPECT_EQ(testsupport::OverflowingBars(d), QStringList());
        // The casts give the braces one element type; without them the loop could not deduce its
        // list from different pointer types.
        for (QWidget *control : {static_cast<QWidget *>(d->btnSelect), static_cast<QWidget *>(d->btnExit),
                                 static_cast<QWidget *>(d->btnUp), static_cast<QWidget *>(d->btnDown),
                                 static_cast<QWidget *>(d->btnDel), static_cast<QWidget *>(d->btnFind),
                                 static_cast<QWidget *>(d->txtFind)}) {
            EXPECT_TRUE(control->isVisibleTo(d)) << control->objectName().toStdString();
            // Positions are relative to a control's parent, so they are mapped to the dialog
            // first. The whole rectangle must fit: a button cut off at the edge fails too.
            const QRect at(control->mapTo(d, QPoint(0, 0)), control->size());
            EXPECT_TRUE(d->rect().contains(at)) << control->objectName().toStdString();
        }
        EXPECT_GE(d->txtFind->width(), 100);
        EXPECT_GE(d->btnSelect->width(), 78);
        EXPECT_LT(d->btnDel->width(), 78);
        d->btnExit->click();
    });
}

TEST_F(SQLLogDialog, SizeIsKept)
{
    // The size is stored even when the dialog is left without a choice. The second opening is a
    // separate ShowWindow call, so it can know the size only from what was kept.
    showAndAct([](TfrmSQLLog *d) { d->resize(555, 333); d->btnExit->click(); });
    showAndAct([](TfrmSQLLog *d) {
        EXPECT_EQ(d->size(), QSize(555, 333));
        d->btnExit->click();
    });
    // Reads the stored value directly as well, which pins the key and value name and not just the
    // round trip.
    TktRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(RegRoot + QStringLiteral("\\GUI\\SQLLOG")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Width")), 555);
}

TEST_F(SQLLogDialog, ChoiceIsShownInTheSQLWindowsEditor)
{
    TktMemo editor;
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int log = -1;
    testsupport::whenModalShows<TfrmSQLLog>([](TfrmSQLLog *dialog) {
        dialog->lstSQL->setCurrentRow(0);
        dialog->btnSelect->click();
    });
    EXPECT_TRUE(SQLHistoryChoose(&editor, log, nullptr));
    EXPECT_EQ(log, 0);
    EXPECT_EQ(editor.Lines()->ToStringList(), QStringList({"SELECT *", "FROM alpha"}));

    // Leaving the dialog returns false and keeps the earlier log number 0; the -1 from ShowWindow
    // must not reach the caller's variable.
    testsupport::whenModalShows<TfrmSQLLog>([](TfrmSQLLog *dialog) { dialog->btnExit->click(); });
    EXPECT_FALSE(SQLHistoryChoose(&editor, log, nullptr));
    EXPECT_EQ(log, 0);
}

} // namespace
