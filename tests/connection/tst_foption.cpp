// The options dialog: its values written and read back through the settings store, the
// folder rule, the refusals on OK, the formatter preview, shortcut editing, the open
// connection windows following the list settings, and the frame's two options commands
// (the editor options reaching an open SQL editor at once).
#include "connection/foption.h"

#include "connfixture.h"
#include "support/messagesink.h"
#include "support/activeframe.h"

#include "controls/feoption.h"
#include "controls/ktcomctrls.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/fmainservices.h"
#include "core/ktenv.h"
#include "core/ktreg.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/folders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QFont>
#include <QScreen>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The frame on private settings; the formatter of the preview names the options it saw.
class OptionDialog : public FrameTest {
protected:
    // The dialog under test, owned here so that TearDown can destroy it while the frame and the
    // settings it was built on still stand.
    std::unique_ptr<TfrmOption> dlg;
    // The handler that was set before the test. SetFormatSQLHandler returns the one it replaces,
    // and TearDown hands it back, so the stub does not reach later tests in the same process.
    TFormatSQLHandler previousFormatter;

    void SetUp() override
    {
        FrameTest::SetUp();
        RegisterSqlEditorControl();
        // The frame's commands of these dialogs come from their records.
        RegisterOptionWindows();
        makeFrame();
        // The stub reads FormatOption at the moment it is called, not when it is set. The first
        // line of the preview therefore tells which options were in force during that call, such
        // as "indent=9 return=1 trans=2", with the SQL text following unchanged.
        previousFormatter = SetFormatSQLHandler([](const QString &Text) {
            return QStringLiteral("indent=%1 return=%2 trans=%3\n").arg(FormatOption.Indent).arg(FormatOption.ItemReturn).arg(FormatOption.ReserveTrans) + Text;
        });
    }
    // Undoes SetUp in reverse: the dialog goes first, while the stub handler and the frame are
    // still there, then the handler is put back, and the base class cleans up last.
    void TearDown() override
    {
        dlg.reset();
        SetFormatSQLHandler(previousFormatter);
        FrameTest::TearDown();
    }
    // Builds a new dialog from the current settings and drops the previous one, so a reference
    // from an earlier call is dead after the next. The new dialog is constructed before the old
    // one is destroyed, and for that moment both exist.
    TfrmOption &open()
    {
        dlg = std::make_unique<TfrmOption>();
        return *dlg;
    }
    // Scrolls the pages until At in Control is in view.
    static void scrollTo(TfrmOption &d, QWidget *Control, QPoint At)
    {
        // mapTo needs pgcOption to be an ancestor of Control. The point is then handed to the
        // scroll area in pgcOption's coordinates, which fits only while pgcOption is the widget
        // being scrolled.
        const QPoint inPages = Control->mapTo(d.pgcOption, At);
        d.findChild<QScrollArea *>(QStringLiteral("scrOption"))->ensureVisible(inPages.x(), inPages.y());
    }
};

TEST_F(OptionDialog, ValuesAreWrittenAndReadBackThroughTheSettingsStore)
{
    TfrmOption &d = open();
    d.rdoSort->SetItemIndex(1);
    d.chkRowSelect->setChecked(true);
    d.chkUpdateToCommit->setChecked(false);
    d.cmbOpenMode->setCurrentIndex(2);
    d.txtDataColWidthH->setText(QStringLiteral("33"));
    d.txtSQLBuf->setText(QStringLiteral("99"));
    d.txtDataGenCommit->setText(QStringLiteral("1234567"));
    // Typed in the notation of the date and time fields. OK must also derive the Oracle mask from
    // it: HH:mm:ss becomes hh24:mi:ss in TimeOracle.
    d.cmbTimeFormat->setEditText(QStringLiteral("HH:mm:ss"));
    d.cmbDateFormat->setEditText(QStringLiteral("dd/MM/yyyy"));
    // The start cell is entered as a sheet shows it but stored from zero. Row 1 becomes ExcelTop
    // 0, and column AD is 1 * 26 + 4 = 30, the thirtieth column, so ExcelLeft is 29.
    d.txtSQLTop->setText(QStringLiteral("1"));
    d.cmbSQLLeft->setCurrentText(QStringLiteral("AD"));
    d.cmbEncoding->setCurrentIndex(3);
    d.TypeButtons.at(0)->setChecked(false);   // テーブル
    d.rdoExcelTitle->SetItemIndex(2);
    d.txtIndent->setText(QStringLiteral("6"));
    d.rdoReserveTran->SetItemIndex(1);
    d.btnOk->click();
    ASSERT_EQ(d.result(), 1);
    EXPECT_EQ(Option.TimeOracle, QStringLiteral("hh24:mi:ss"));
    EXPECT_EQ(Option.ExcelTop, 0);
    EXPECT_EQ(Option.ExcelLeft, 29);

    SaveSettings();
    // Resetting between saving and loading is what makes the checks below mean something: without
    // it the values would still be in memory from OK, and a field missing from the store would go
    // unnoticed.
    ResetSettingsToDefaults();
    LoadSettings();
    EXPECT_EQ(Option.TreeSort, 1);
    EXPECT_TRUE(Option.RowSelect);
    EXPECT_FALSE(Option.UpdateToCommit);
    EXPECT_EQ(Option.OpenMode, omData);
    EXPECT_EQ(Option.DataColWidthH, 33);
    EXPECT_EQ(Option.SQLBuf, 99);
    EXPECT_EQ(Option.DataGenCommit, 1234567);
    EXPECT_EQ(Option.DateFormat, QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(Option.ExcelTop, 0);
    EXPECT_EQ(Option.ExcelLeft, 29);
    EXPECT_EQ(Option.Encoding, 3);
    EXPECT_FALSE(Option.ShowTable);
    EXPECT_EQ(Option.ExcelTitle, tmNone);
    EXPECT_EQ(FormatOption.Indent, 6);
    EXPECT_EQ(FormatOption.ReserveTrans, 1);
}

TEST_F(OptionDialog, FolderFieldsEndWithASeparatorAndAnEmptiedOneTakesItsDefault)
{
    const TktOption defaults = DefaultOptionRecord();
    const struct {
        const char *name;
        QString typed;
        QString stored;   // empty: the option's default
    } cases[] = {
        {"separator added", QStringLiteral("/srv/out"), QStringLiteral("/srv/out/")},
        {"blanks trimmed", QStringLiteral("  /srv/a b  "), QStringLiteral("/srv/a b/")},
        {"kept as typed", QStringLiteral("/srv/x/"), QStringLiteral("/srv/x/")},
        {"emptied", QString(), QString()},
        {"only blanks", QStringLiteral("   "), QString()},
        {"only the root", QStringLiteral("/"), QString()},
    };
    // The cases share one Option, and each OK leaves its folders there for the next. When
    // "emptied" runs, the fields still hold /srv/x/ from the case before, so the result must come
    // from the defaults and not from the value stored last.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TfrmOption &d = open();
        for (TktStrEdit *edit : {d.txtBeforeSource, d.txtAfterSource, d.txtFileDir, d.txtExcelDir, d.txtTempDir})
            edit->setText(c.typed);
        d.btnOk->click();
        ASSERT_EQ(d.result(), 1);
        // Pairs each option with its edit through a member pointer, so the same two checks run on
        // all five folders. A new folder option needs an entry here and in the list of edits
        // filled above.
        const std::pair<QString TktOption::*, TktStrEdit *> fields[] = {
            {&TktOption::SaveBeforeSrcDir, d.txtBeforeSource}, {&TktOption::SaveAfterSrcDir, d.txtAfterSource},
            {&TktOption::FileDir, d.txtFileDir}, {&TktOption::ExcelDir, d.txtExcelDir},
            {&TktOption::TempDir, d.txtTempDir},
        };
        for (const auto &[field, edit] : fields) {
            // An empty stored value selects the default of that particular field. "  /srv/a b  "
            // is expected as /srv/a b/, with the inner blank kept, while a lone "/" counts as no
            // folder and gives the default.
            const QString expected = c.stored.isEmpty() ? defaults.*field : c.stored;
            EXPECT_EQ(Option.*field, expected);
            // The field itself must show the final folder after OK, not only the option: typed
            // /srv/out reads /srv/out/ in the edit too.
            EXPECT_EQ(edit->text(), expected);
        }
    }
    EXPECT_EQ(DefaultOptionRecord().TempDir, DataDir + QStringLiteral("temp/"));
}

TEST_F(OptionDialog, ValuesOutOfRangeAreRefusedOnTheirPage)
{
    const struct {
        const char *name;
        // Field and page are member pointers because each case opens its own dialog; they are
        // applied to that dialog inside the loop.
        TktNumEdit *TfrmOption::*field;
        QString typed;
        QWidget *TfrmOption::*page;
        QString message;
    } cases[] = {
        {"data font size 0", &TfrmOption::txtDataFontSize, QStringLiteral("0"), &TfrmOption::tabData,
         QStringLiteral("サイズ(pt)は1以上の整数で入力して下さい。")},
        {"diagram font size 0", &TfrmOption::txtDiagramFontSize, QStringLiteral("0"), &TfrmOption::tabSQL,
         QStringLiteral("ダイアグラム部 サイズ(pt)は1以上の整数で入力して下さい。")},
        {"grid font size empty", &TfrmOption::txtGridFontSize, QString(), &TfrmOption::tabSQL,
         QStringLiteral("グリッド部 サイズ(pt)は1以上の整数で入力して下さい。")},
        {"record count 0", &TfrmOption::txtDefTopRecord, QStringLiteral("0"), &TfrmOption::tabData,
         QStringLiteral("件数を指定して開く場合の既定レコード件数は1以上の整数で入力して下さい。")},
        {"start row 0", &TfrmOption::txtSQLTop, QStringLiteral("0"), &TfrmOption::tabOutput,
         QStringLiteral("開始行は1から65535までの整数で入力して下さい。")},
        {"start row above", &TfrmOption::txtSQLTop, QStringLiteral("65536"), &TfrmOption::tabOutput,
         QStringLiteral("開始行は1から65535までの整数で入力して下さい。")},
        {"rows per page above", &TfrmOption::txtMatrixRow, QStringLiteral("99999"), &TfrmOption::tabOutput,
         QStringLiteral("頁行数は1から65535までの整数で入力して下さい。")},
        {"columns above", &TfrmOption::txtMatrixCol, QStringLiteral("256"), &TfrmOption::tabOutput,
         QStringLiteral("桁数は1から255までの整数で入力して下さい。")},
        {"columns empty", &TfrmOption::txtMatrixCol, QString(), &TfrmOption::tabOutput,
         QStringLiteral("桁数は1から255までの整数で入力して下さい。")},
    };
    // A copy taken before the first case. No refused OK may change Option, so the same copy serves
    // as the reference for the whole table.
    const TktOption before = Option;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TfrmOption &d = open();
        d.show();
        // QApplication::focusWidget reports a widget only in the active window, so the dialog has
        // to be shown and active for the focus check below to work.
        QApplication::setActiveWindow(&d);
        // A valid change on another setting, made alongside the bad value. If OK stored fields one
        // by one before finding the error, RowSelect would differ from before at the end of the
        // case.
        d.chkRowSelect->setChecked(!before.RowSelect);
        (d.*c.field)->setText(c.typed);
        d.btnOk->click();
        // Zero means the dialog was not accepted. The refusal must also bring the page with the
        // bad field to the front and put the focus in that field, whichever page was showing.
        EXPECT_EQ(d.result(), 0);
        EXPECT_EQ(sink.last().Text, c.message);
        EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONWARNING);
        EXPECT_EQ(d.pgcOption->currentWidget(), d.*c.page);
        EXPECT_EQ(QApplication::focusWidget(), d.*c.field);
        EXPECT_EQ(Option.RowSelect, before.RowSelect);
    }
}

TEST_F(OptionDialog, WholeNumbersOnly)
{
    TfrmOption &d = open();
    ASSERT_TRUE(testsupport::activateWindow(&d));
    // Goes through real clicks and key presses instead of setText, so the field's own handling of
    // keys takes part. The order matters: the page must be showing and the field scrolled into
    // view before the click can land on it, and the click gives it the focus that receives the
    // text.
    const auto typeInto = [&d](QWidget *Box, const QString &Text) {
        testsupport::showPageOf(Box);
        scrollTo(d, Box, Box->rect().center());
        testsupport::click(Box);
        testsupport::typeTextTo(&d, Text);
    };
    typeInto(d.txtIndent, QStringLiteral("1.2"));
    typeInto(d.txtSQLBuf, QStringLiteral(".5"));
    EXPECT_FALSE(d.txtIndent->text().contains(QLatin1Char('.')));
    EXPECT_FALSE(d.txtSQLBuf->text().contains(QLatin1Char('.')));
}

TEST_F(OptionDialog, ThePreviewNeverLeavesTheFormatterOptionsChanged)
{
    const TFormatOption before = FormatOption;
    TfrmOption &d = open();
    // The preview is filled as soon as the dialog is built, before any control is touched, and
    // starts from the options in force.
    EXPECT_TRUE(d.txtFormat->Lines()->Text().startsWith(QStringLiteral("indent=%1 ").arg(before.Indent)));
    d.rdoItemReturn->Button(1)->click();
    // With the second choice of the item return group, the comma and AND position groups have
    // nothing to decide and are disabled.
    EXPECT_FALSE(d.rdoCommaPos->isEnabled());
    EXPECT_FALSE(d.rdoAndPos->isEnabled());
    d.rdoReserveTran->Button(2)->click();
    d.txtIndent->setText(QStringLiteral("9"));
    EXPECT_TRUE(d.txtFormat->Lines()->Text().startsWith(QStringLiteral("indent=9 return=1 trans=2")));
    EXPECT_EQ(d.PreIndent, 9);
    // Checked while the dialog is still open. The stub could only print 9 and 1 if FormatOption
    // held them during the call, so the dialog has to put the old values back after each preview,
    // not just on cancel.
    EXPECT_EQ(FormatOption.Indent, before.Indent);
    EXPECT_EQ(FormatOption.ItemReturn, before.ItemReturn);
    d.btnCancel->click();
    EXPECT_EQ(FormatOption.Indent, before.Indent);
    EXPECT_EQ(FormatOption.ItemReturn, before.ItemReturn);
    EXPECT_EQ(FormatOption.ReserveTrans, before.ReserveTrans);
}

TEST_F(OptionDialog, ShortcutKeys)
{
    TfrmOption &d = open();
    QTreeWidgetItem *copy = d.ShortcutRow(QStringLiteral("actEditCopy"));
    QTreeWidgetItem *find = d.ShortcutRow(QStringLiteral("actGrep"));
    ASSERT_TRUE(copy && find);
    EXPECT_EQ(copy->text(1), frame->Action(QStringLiteral("actEditCopy"))->shortcut().toString(QKeySequence::PortableText));
    ASSERT_TRUE(testsupport::activateWindow(&d));
    // Selects a row the way a user does. The list scrolls first, because visualItemRect depends on
    // its scroll position; only then is the point mapped and the surrounding page scrolled. The
    // ASSERT leaves only this lambda, so the test goes on after a failed pick.
    const auto pick = [&d](QTreeWidgetItem *Row) {
        testsupport::showPageOf(d.lstShortCut);
        d.lstShortCut->scrollToItem(Row);
        const QPoint at = d.lstShortCut->visualItemRect(Row).center();
        scrollTo(d, d.lstShortCut->viewport(), at);
        testsupport::click(d.lstShortCut->viewport(), at);
        ASSERT_EQ(d.lstShortCut->currentItem(), Row);
    };
    pick(find);
    const QString findBefore = find->text(1);
    const struct {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        QString shown;   // the row's text afterwards
        bool warned;
    } cases[] = {
        {"taken by another row", Qt::Key_C, Qt::ControlModifier, findBefore, true},
        {"a letter alone", Qt::Key_K, Qt::NoModifier, findBefore, false},
        {"F11 is not offered", Qt::Key_F11, Qt::NoModifier, findBefore, false},
        {"F5 alone", Qt::Key_F5, Qt::NoModifier, QStringLiteral("F5"), false},
        {"letter with modifiers", Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("Ctrl+Shift+K"), false},
        {"Alt with a letter", Qt::Key_K, Qt::AltModifier, QStringLiteral("Alt+K"), false},
        {"space removes", Qt::Key_Space, Qt::NoModifier, QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Counting the messages before and after each key shows that only the key already taken
        // brings up a warning, and exactly one; the other refused keys are ignored silently.
        const qsizetype asked = sink.requests().size();
        testsupport::keyTo(&d, Qt::Key(c.key), c.mods);
        EXPECT_EQ(find->text(1), c.shown);
        EXPECT_EQ(sink.requests().size(), asked + (c.warned ? 1 : 0));
        if (c.warned) {
            EXPECT_EQ(sink.last().Text, QStringLiteral("同じショートカットが既に存在しています。"));
        }
        EXPECT_EQ(copy->text(1), QStringLiteral("Ctrl+C"));
    }
    // A key shows on its row as it goes down, and stays there when another row is clicked
    // before it comes up: Alt with a letter, and F1, which opens no help here.
    QTreeWidgetItem *del = d.ShortcutRow(QStringLiteral("actEditDelete"));
    ASSERT_NE(del, nullptr);
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString shown;
    } presses[] = {
        {"Alt+Q", Qt::Key_Q, Qt::AltModifier, QStringLiteral("Alt+Q")},
        {"F1", Qt::Key_F1, Qt::NoModifier, QStringLiteral("F1")},
    };
    for (const auto &p : presses) {
        SCOPED_TRACE(p.name);
        pick(del);
        QWindow *window = testsupport::windowOf(&d);
        // Press and release are sent apart so that another row can be picked in between. The
        // release must not write the key to the newly selected row, which is still empty from the
        // space case.
        QTest::keyPress(window, p.key, p.mods);
        EXPECT_EQ(del->text(1), p.shown);
        pick(find);
        QTest::keyRelease(window, p.key, p.mods);
        EXPECT_EQ(del->text(1), p.shown);
        EXPECT_EQ(find->text(1), QString());
        EXPECT_EQ(QApplication::activeWindow(), &d);
    }

    // Group rows take no key.
    pick(d.lstShortCut->topLevelItem(0));
    testsupport::keyTo(&d, Qt::Key_F5);
    EXPECT_TRUE(d.lstShortCut->topLevelItem(0)->text(1).isEmpty());

    // Nothing reaches the frame's actions until OK. Then both edits arrive together: actGrep loses
    // its shortcut, as space cleared its row, and actEditCopy gets Alt+F7.
    pick(copy);
    testsupport::keyTo(&d, Qt::Key_F7, Qt::AltModifier);
    d.btnOk->click();
    EXPECT_TRUE(frame->Action(QStringLiteral("actGrep"))->shortcut().isEmpty());
    EXPECT_EQ(frame->Action(QStringLiteral("actEditCopy"))->shortcut(), QKeySequence(QStringLiteral("Alt+F7")));
}

TEST_F(OptionDialog, TheEditorOptionsCommandReachesAnOpenEditorAtOnce)
{
    TktMemo memo;
    ApplyControlSettings(&memo);
    const int before = memo.Caret()->TabSpaceCount();
    // Always a value other than the current one, so that the change can be seen: a tab size of 4
    // becomes 6, and anything else becomes 4.
    const int wanted = before == 4 ? 6 : 4;
    bool seen = false;
    // Queued before the command is triggered, because trigger() does not return until the modal
    // dialog closes. The timer fires inside the dialog's own event loop. The ASSERT there ends
    // only the lambda; seen is what tells the test that the dialog was really found.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TfrmEditorOption *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        seen = true;
        dialog->spnTabSize->setValue(wanted);
        dialog->chkRulerVisible->click();
        dialog->btnOk->click();
    });
    const bool ruler = memo.Ruler()->Visible();
    frame->Action(QStringLiteral("actToolEditorOption"))->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(memo.Caret()->TabSpaceCount(), wanted);
    EXPECT_EQ(memo.Ruler()->Visible(), !ruler);
    EXPECT_EQ(EditorSettings.TabSize, wanted);
}

TEST_F(OptionDialog, TheOptionsCommandSwitchesTheTransactionModeOfEveryConnection)
{
    testsupport::FakeDBForm *a = connect(QStringLiteral("u"), QStringLiteral("a"));
    testsupport::FakeDBForm *b = connect(QStringLiteral("u"), QStringLiteral("b"));
    // The test is about switching the mode off, so it has to start switched on; otherwise
    // unchecking the box would change nothing and the checks would pass without proof.
    ASSERT_TRUE(Option.UpdateToCommit);
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<TfrmOption *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->chkUpdateToCommit->setChecked(false);
        dialog->btnOk->click();
    });
    frame->Action(QStringLiteral("actToolOption"))->trigger();
    EXPECT_FALSE(Option.UpdateToCommit);
    // Nothing is sent: the next statement of the user's begins the transaction.
    EXPECT_EQ(a->statements, QStringList());
    EXPECT_EQ(b->statements, QStringList());
}

// At the normal scale the dialog opens at the size its pages ask for: no scroll bar but
// in a direction the screen has no more room in, and every tab shown whole in its row.
TEST_F(OptionDialog, OpensWithoutScrollBarsAndWithEveryTabWhole)
{
    connect(QStringLiteral("u"), QStringLiteral("a"));
    ASSERT_TRUE(testsupport::activateWindow(frame.get()));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QStringList scrolled, cut;
    QSize size;
    bool seen = false;
    testsupport::whenModalShows<TfrmOption>([&](TfrmOption *dialog) {
        seen = true;
        size = dialog->frameGeometry().size();
        auto *scroller = dialog->findChild<QScrollArea *>(QStringLiteral("scrOption"));
        // A scroll bar is accepted only where the frame already fills the available screen in that
        // direction. On a screen 1280 wide, a bar on a frame 1000 wide is reported, while one on a
        // frame 1280 wide is not.
        if (scroller->horizontalScrollBar()->isVisible() && size.width() < area.width())
            scrolled << QStringLiteral("horizontal");
        if (scroller->verticalScrollBar()->isVisible() && size.height() < area.height())
            scrolled << QStringLiteral("vertical");
        QTabBar *bar = dialog->pgcOption->tabBar();
        // The visible part of the pages in the tab bar's own coordinates. If the bar starts 5
        // pixels right of the viewport's edge, the viewport's left edge becomes -5. A tab is whole
        // only if its rectangle lies inside both this area and the bar.
        const QRect shown = scroller->viewport()->rect().translated(-bar->mapTo(scroller->viewport(), QPoint()));
        for (int i = 0; i < bar->count(); ++i)
            if (!bar->rect().intersected(shown).contains(bar->tabRect(i)))
                cut << bar->tabText(i);
        // QTabBar shows its arrow buttons when the tabs do not fit in the row, so a visible one
        // counts as a cut even if the tabs in view are whole.
        for (QToolButton *arrow : bar->findChildren<QToolButton *>())
            if (arrow->isVisible())
                cut << QStringLiteral("a scroll arrow");
        dialog->reject();
    });
    ASSERT_TRUE(testsupport::chooseMenuItem(*frame, QStringLiteral("actToolOption")));
    // The results are filled in by the callback while the dialog is open, so they mean nothing
    // until seen is set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen; }, testsupport::kActiveWaitMs));
    EXPECT_TRUE(scrolled.isEmpty()) << scrolled.join(u',').toStdString() << " at " << size.width() << "x"
                                    << size.height() << " on " << area.width() << "x" << area.height();
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u',').toStdString();
}

// At twice the scale (a font twice as large stands for it) the dialog is taller than the
// screen: it opens inside the screen, its pages scroll, and OK and キャンセル stay in reach.
TEST_F(OptionDialog, OpensInsideTheScreenWithItsButtonsInReachAtTwiceTheScale)
{
    connect(QStringLiteral("u"), QStringLiteral("a"));
    const QFont font = QApplication::font();
    // The application font is shared by every test in the process. The guard puts it back even
    // when an ASSERT leaves the test early.
    const auto restore = qScopeGuard([&] { QApplication::setFont(font); });
    QFont large = font;
    large.setPointSizeF(font.pointSizeF() * 2);
    QApplication::setFont(large);
    ASSERT_TRUE(testsupport::activateWindow(frame.get()));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // A default QRect is invalid, so shown doubles as the sign that the callback has run; the wait
    // below depends on it.
    QRect shown, ok, cancel;
    bool cancelled = false;
    testsupport::whenModalShows<TfrmOption>([&](TfrmOption *dialog) {
        shown = dialog->frameGeometry();
        // Button positions are taken in screen coordinates so that they can be compared with the
        // available screen area, just as the frame is.
        ok = QRect(dialog->btnOk->mapToGlobal(QPoint()), dialog->btnOk->size());
        cancel = QRect(dialog->btnCancel->mapToGlobal(QPoint()), dialog->btnCancel->size());
        // キャンセル clicked where the user sees it.
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                          dialog->btnCancel->mapTo(dialog, dialog->btnCancel->rect().center()));
        cancelled = !dialog->isVisible();
        // If the click missed, the dialog is closed here anyway; the test then fails on cancelled
        // instead of hanging in the modal loop.
        if (!cancelled)
            dialog->reject();
    });
    ASSERT_TRUE(testsupport::chooseMenuItem(*frame, QStringLiteral("actToolOption")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isValid(); }, testsupport::kActiveWaitMs));
    EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                      << shown.height() << " on " << area.width() << "x" << area.height();
    EXPECT_TRUE(area.contains(ok)) << "OK at " << ok.y();
    EXPECT_TRUE(area.contains(cancel)) << "キャンセル at " << cancel.y();
    EXPECT_TRUE(cancelled);
}

// ---- Open connection windows follow the list settings -----------------------------------

class OptionConnections : public ConnectionTest {};

TEST_F(OptionConnections, TreeOrderFindPanelAndRowSelectionReachEveryWindow)
{
    // Each setting starts opposite to what the dialog will choose, so every check on the windows
    // sees a real change.
    Option.TreeSort = 0;
    Option.Find = true;
    Option.RowSelect = false;
    TfrmObject *first = logon();
    ASSERT_TRUE(first);
    TfrmObject *second = logon();
    ASSERT_TRUE(second && second != first);
    const auto firstNode = [](TfrmObject *w) { return w->lstTree->topLevelItem(0)->child(0)->text(0); };
    // Makes sure the order before the change is a different one; otherwise finding TABLE first
    // afterwards would prove nothing.
    ASSERT_NE(firstNode(first), QStringLiteral("TABLE"));

    {
        TfrmOption d;
        d.rdoSort->SetItemIndex(1);
        d.chkFind->setChecked(false);
        d.chkRowSelect->setChecked(true);
        d.btnOk->click();
    }
    for (TfrmObject *w : {first, second}) {
        EXPECT_TRUE(w->btnTree2->isChecked());
        EXPECT_EQ(firstNode(w), QStringLiteral("TABLE"));
        EXPECT_TRUE(w->pnlFind->isHidden());
        EXPECT_TRUE(w->lstObject->allColumnsShowFocus());
    }

    // OK without a change of order leaves the trees as they are.
    first->lstTree->setCurrentItem(first->lstTree->topLevelItem(0)->child(1));
    QTreeWidgetItem *selected = first->lstTree->currentItem();
    {
        TfrmOption d;
        d.btnOk->click();
    }
    EXPECT_EQ(first->lstTree->currentItem(), selected);
}

} // namespace
