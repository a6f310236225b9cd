// The frame window's edit commands on an SQL editor control in the frame: find, find
// previous, replace and Replace All with their messages, go to line, formatting through
// the formatter seam, case, the enabling of the commands by the focused control, the
// macro-recording caption, and undo and redo in other controls.
#include "editorwidgetsupport.h"

#include "core/fmaineditfind.h"
#include "core/fmainservices.h"
#include "core/framefixture.h"
#include "editor/ktmemo.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Fixture that puts one SQL editor and one plain edit box side by side in a frame. Tests trigger
// the frame's actions by name, then read the editor's text, caret and selection, and the messages
// collected in sink. Moving the focus between the two controls decides which one a command works
// on.
class MemoCommands : public FrameTest {
protected:
    // Both controls are children of a host widget inside the frame's central widget, so Qt's
    // parent ownership deletes them and the tests never do.
    TktMemo *memo = nullptr;
    QLineEdit *edit = nullptr;

    void SetUp() override
    {
        // The base set-up runs first, before a frame is made and the controls are put into it.
        FrameTest::SetUp();
        TfrmMain &f = makeFrame();
        auto *host = new QWidget(f.centralWidget());
        auto *layout = new QVBoxLayout(host);
        memo = new TktMemo(host);
        memo->setObjectName(QStringLiteral("txtSQL"));
        edit = new QLineEdit(host);
        edit->setObjectName(QStringLiteral("txtOther"));
        layout->addWidget(memo);
        layout->addWidget(edit);
        host->resize(600, 400);
        host->show();
        // Keyboard focus only counts in an active window. These fatal checks end the set-up early,
        // and the test body is then not run, so a focus problem shows up here and not as a wrong
        // command result later.
        ASSERT_TRUE(testsupport::activateWindow(&f));
        memo->setFocus();
        ASSERT_EQ(f.focusWidget(), memo);
    }

    // Replaces the whole text and puts the caret on row 0, column 0, so a test that sets no caret
    // or selection of its own starts at the top.
    void setText(const QString &text)
    {
        memo->Lines()->SetText(text);
        memo->SetRowCol(0, 0);
    }
    QString text() const { return memo->GetText(); }
    // Refreshes the actions before triggering, so that enabling and captions belong to the control
    // focused at this moment. There is no refresh after the trigger; a test that needs one calls
    // UpdateActions itself.
    void run(const char *action)
    {
        frame->UpdateActions();
        frame->Action(QString::fromLatin1(action))->trigger();
    }
    // The replace dialog's button, as the user presses it.
    void press(const char *button, const QString &find, const QString &replace, bool matchCase)
    {
        // The three fields are filled before the click, since the command uses them when the
        // button fires. The focus goes back to the editor for the same reason.
        frame->dlgReplace->SetFindText(find);
        frame->dlgReplace->SetReplaceText(replace);
        frame->dlgReplace->SetMatchCase(matchCase);
        memo->setFocus();
        // The button argument has to be the object name of a QPushButton inside the replace
        // dialog, because the pointer found is used at once.
        frame->dlgReplace->findChild<QPushButton *>(QString::fromLatin1(button))->click();
    }
    // Gives an empty string while no message has been recorded. Requests pile up during a test, so
    // this can still be the message of an earlier step; loops compare the request count as well.
    QString lastMessage() const { return sink.requests().isEmpty() ? QString() : sink.last().Text; }
};

// ---- Find -----------------------------------------------------------------------------

TEST_F(MemoCommands, FindTakesTheSelectionIntoTheDialog)
{
    // There is no selection yet, so the dialog opens with an empty search text.
    setText(QStringLiteral("select name from users"));
    run("actEditFind");
    EXPECT_TRUE(frame->dlgFind->isVisible());
    EXPECT_EQ(frame->dlgFind->FindText(), QString());
    // The dialog is closed and the focus returned to the editor, so that the second run starts
    // from the editor with its new selection.
    frame->dlgFind->hide();
    memo->setFocus();
    // SetSel takes a start and an end offset, with the end not included: 7 to 11 covers the four
    // letters of "name".
    memo->SetSel(7, 11);
    run("actEditFind");
    EXPECT_EQ(frame->dlgFind->FindText(), QStringLiteral("name"));
    EXPECT_EQ(frame->dlgFind->objectName(), QStringLiteral("dlgFind"));
}

TEST_F(MemoCommands, FindNextAndPreviousSelectTheMatchOrSaySo)
{
    // In "select name from users" the words start at 0, 7, 12 and 17. The rows also show that a
    // search does not wrap: from caret 3, "select" at 0 is not found downwards and "users" at 17
    // is not found upwards.
    const struct {
        const char *Name;
        const char *Action;
        const char *Find;
        bool MatchCase;
        int Caret;            // character offset before the command
        int HitStart;         // -1: not found
        const char *Message;
    } cases[] = {
        {"down from the start", "actEditFindNext", "from", false, 0, 12, ""},
        {"letter case ignored", "actEditFindNext", "FROM", false, 0, 12, ""},
        {"letter case kept", "actEditFindNext", "FROM", true, 0, -1, "検索文字列 FROM は見つかりませんでした。"},
        {"nothing below the caret", "actEditFindNext", "select", false, 3, -1,
         "検索文字列 select は見つかりませんでした。"},
        {"up from the caret", "actEditFindPrev", "name", false, 20, 7, ""},
        {"nothing above the caret", "actEditFindPrev", "users", false, 3, -1,
         "検索文字列 users は見つかりませんでした。"},
    };
    for (const auto &c : cases) {
        setText(QStringLiteral("select name from users"));
        memo->SetSelIndex(0, c.Caret);
        frame->dlgFind->SetFindText(QString::fromUtf8(c.Find));
        frame->dlgFind->SetMatchCase(c.MatchCase);
        // The sink keeps the messages of earlier rows, so each row is judged by how many requests
        // it adds: one for a miss, none for a hit.
        const qsizetype before = sink.requests().size();
        run(c.Action);
        // After a hit or a miss the editor must still be the focused control, either with real
        // keyboard focus or as the frame's own focus widget.
        EXPECT_EQ(memo->hasFocus() || frame->focusWidget() == memo, true) << c.Name;
        if (c.HitStart < 0) {
            ASSERT_EQ(sink.requests().size(), before + 1) << c.Name;
            EXPECT_EQ(lastMessage(), QString::fromUtf8(c.Message)) << c.Name;
            EXPECT_EQ(sink.last().Flags, MB_ICONWARNING) << c.Name;
        } else {
            EXPECT_EQ(sink.requests().size(), before) << c.Name;
            EXPECT_EQ(memo->SelStart(), c.HitStart) << c.Name;
            // Compared without case because searching for "FROM" with case ignored selects the
            // "from" that stands in the text.
            EXPECT_EQ(memo->SelText().compare(QString::fromUtf8(c.Find), Qt::CaseInsensitive), 0) << c.Name;
        }
    }
}

TEST_F(MemoCommands, TheReplaceDialogsFindButtonUsesItsOwnTextAndCase)
{
    setText(QStringLiteral("Abc abc"));
    // The find dialog is set to ignore case while the replace dialog keeps it. With the replace
    // dialog's setting the first hit for "abc" is at 4; had the find dialog's setting been used,
    // "Abc" at 0 would match.
    frame->dlgFind->SetMatchCase(false);
    press("btnFindNext", QStringLiteral("abc"), QString(), true);
    EXPECT_EQ(memo->SelStart(), 4);
    EXPECT_TRUE(sink.requests().isEmpty());
}

// ---- Replace --------------------------------------------------------------------------

TEST_F(MemoCommands, ReplaceAllCountsAndEnds)
{
    // Replaced text is not searched again: "aaa" with "a" to "aa" gives six letters and a count of
    // 3, not an endless loop. Ignoring case also covers full-width letters, so both words of that
    // row match.
    const struct {
        const char *Name;
        const char *Text;
        const char *Find;
        const char *Replace;
        bool MatchCase;
        const char *Expected;
        int Count;
    } cases[] = {
        {"a replacement holding the search text", "aaa", "a", "aa", false, "aaaaaa", 3},
        {"letter case ignored", "Alpha beta", "a", "o", false, "olpho beto", 3},
        {"letter case kept", "Alpha beta", "a", "o", true, "Alpho beto", 2},
        {"over several lines", "x = 1\r\ny = x\r\nz", "x", "xx", true, "xx = 1\r\ny = xx\r\nz", 2},
        {"an empty replacement deletes", "a-b-c", "-", "", true, "abc", 2},
        {"full-width letters", "ＡＢＣ ａｂｃ", "ａｂｃ", "x", false, "x x", 2},
        {"no match", "select 1", "zz", "y", false, "select 1", 0},
    };
    for (const auto &c : cases) {
        setText(QString::fromUtf8(c.Text));
        // The caret starts at offset 2 to show that the whole text is covered. In "aaa" a search
        // from the caret on would replace one letter, while 3 are expected.
        memo->SetSelIndex(0, 2);
        press("btnReplaceAll", QString::fromUtf8(c.Find), QString::fromUtf8(c.Replace), c.MatchCase);
        EXPECT_EQ(text(), QString::fromUtf8(c.Expected)) << c.Name;
        // A count of 0 is reported in the same wording and with the same information icon as any
        // other count, unlike a failed find, which warns.
        EXPECT_EQ(lastMessage(), QString::number(c.Count) + QStringLiteral("個の置換を行いました。")) << c.Name;
        EXPECT_EQ(sink.last().Flags, MB_ICONINFORMATION) << c.Name;
        if (c.Count > 0) {
            // One edit: a single undo brings the whole text back.
            memo->Undo();
            EXPECT_EQ(text(), QString::fromUtf8(c.Text)) << c.Name;
        }
    }
}

TEST_F(MemoCommands, ReplaceAllLeavesTheCaretAfterTheLastReplacement)
{
    setText(QStringLiteral("ab\r\nab\r\ncd"));
    // Both rows turn from "ab" into "axyz". The caret belongs behind the second one, on row 1 at
    // offset 4 + 2 + 4 = 10, since SelStart counts the line break as two characters. Nothing stays
    // selected.
    press("btnReplaceAll", QStringLiteral("b"), QStringLiteral("xyz"), true);
    EXPECT_EQ(memo->Row(), 1);
    EXPECT_EQ(memo->SelStart(), QStringLiteral("axyz\r\naxyz").size());
    EXPECT_FALSE(memo->SelectedData());
}

TEST_F(MemoCommands, ReplaceReplacesTheMatchingSelectionAndFindsTheNext)
{
    // One press does two things: it replaces the selection if that equals the search text under
    // the case setting, then looks for the next match. The last match therefore both changes the
    // text and warns, as nothing follows it. This warning has no spaces around the search text,
    // unlike the one from the find commands, and the comparison is exact.
    const struct {
        const char *Name;
        int SelStart, SelLength;   // the selection before the button
        const char *Find;
        bool MatchCase;
        const char *Expected;
        const char *Message;
    } cases[] = {
        {"a matching selection", 0, 3, "abc", true, "X abc abc", ""},
        {"matching but for A to Z case", 0, 3, "ABC", false, "X abc abc", ""},
        {"a case difference that counts", 0, 3, "ABC", true, "abc abc abc", "検索文字列ABCは見つかりませんでした。"},
        {"a selection that differs only finds", 0, 2, "abc", true, "abc abc abc", ""},
        {"the last match", 8, 3, "abc", true, "abc abc X", "検索文字列abcは見つかりませんでした。"},
    };
    for (const auto &c : cases) {
        setText(QStringLiteral("abc abc abc"));
        // SetSel wants an end offset, so the row's length is added to its start: 8 and 3 select
        // the last "abc", 8 to 11.
        memo->SetSel(c.SelStart, c.SelStart + c.SelLength);
        const qsizetype before = sink.requests().size();
        press("btnReplace", QString::fromUtf8(c.Find), QStringLiteral("X"), c.MatchCase);
        EXPECT_EQ(text(), QString::fromUtf8(c.Expected)) << c.Name;
        if (*c.Message) {
            ASSERT_EQ(sink.requests().size(), before + 1) << c.Name;
            EXPECT_EQ(lastMessage(), QString::fromUtf8(c.Message)) << c.Name;
            EXPECT_EQ(sink.last().Flags, MB_ICONWARNING) << c.Name;
        } else {
            EXPECT_EQ(sink.requests().size(), before) << c.Name;
            // Without a message, the next match must have been found and be left selected.
            EXPECT_TRUE(memo->SelectedData()) << c.Name;
        }
    }
    // A found match is the selection of the next press.
    setText(QStringLiteral("abc abc"));
    // The first press finds no selection to replace and only selects "abc" at 0. The second
    // replaces it with "X" and selects the remaining "abc", which now starts at 2.
    press("btnReplace", QStringLiteral("abc"), QStringLiteral("X"), true);
    press("btnReplace", QStringLiteral("abc"), QStringLiteral("X"), true);
    EXPECT_EQ(text(), QStringLiteral("X abc"));
    EXPECT_EQ(memo->SelStart(), 2);
}

TEST_F(MemoCommands, ReplaceOpensTheDialogWithTheSelection)
{
    setText(QStringLiteral("select name"));
    memo->SetSel(0, 6);
    run("actEditReplace");
    EXPECT_TRUE(frame->dlgReplace->isVisible());
    EXPECT_EQ(frame->dlgReplace->FindText(), QStringLiteral("select"));
}

// ---- Go to line -----------------------------------------------------------------------

TEST_F(MemoCommands, GoToLine)
{
    // Entered lines count from 1 and rows from 0, so " 3 " leads to row 2 with its blanks ignored.
    // "0" is accepted without a message and ends on row 0. For empty input the expected message
    // has two spaces in a row, as nothing stands between them.
    const struct {
        const char *Name;
        int Answer;
        const char *Entered;
        int Row;               // the caret row afterwards; -1: unchanged
        const char *Message;
    } cases[] = {
        {"a line", IDOK, " 3 ", 2, ""},
        {"the last line", IDOK, "5", 4, ""},
        {"above the line count", IDOK, "6", -1, "指定行 6 は見つかりませんでした。"},
        {"not a number", IDOK, "abc", -1, "指定行 abc は見つかりませんでした。"},
        {"empty", IDOK, "", -1, "指定行  は見つかりませんでした。"},
        {"zero goes to the editor", IDOK, "0", 0, ""},
        {"cancelled", IDCANCEL, "3", -1, ""},
    };
    for (const auto &c : cases) {
        setText(QStringLiteral("1\r\n2\r\n3\r\n4\r\n5"));
        // No row of the table expects a jump to row 1, so starting there makes an unmoved caret
        // distinguishable from every successful jump.
        memo->SetRowCol(1, 0);
        // The answer has to be prepared before the command runs, because the input box is asked
        // for while the action is being triggered.
        sink.answerWith(c.Answer, QString::fromUtf8(c.Entered));
        const qsizetype before = sink.requests().size();
        run("actEditJump");
        // Stops the test if no input box was requested, since the next line reads the entry at
        // that index.
        ASSERT_GE(sink.requests().size(), before + 1) << c.Name;
        // The first new request is the input box. A warning, if one is expected, comes as the
        // second.
        const TMessageRequest input = sink.requests()[before];
        EXPECT_EQ(input.Kind, TMessageKind::Input);
        EXPECT_EQ(input.Caption, QStringLiteral("行ジャンプ"));
        EXPECT_EQ(input.Text, QStringLiteral("指定行"));
        EXPECT_TRUE(input.Numeric);
        if (*c.Message) {
            ASSERT_EQ(sink.requests().size(), before + 2) << c.Name;
            EXPECT_EQ(lastMessage(), QString::fromUtf8(c.Message)) << c.Name;
            EXPECT_EQ(sink.last().Flags, MB_ICONWARNING) << c.Name;
        } else {
            EXPECT_EQ(sink.requests().size(), before + 1) << c.Name;
        }
        EXPECT_EQ(memo->Row(), c.Row < 0 ? 1 : c.Row) << c.Name;
    }
}

// ---- Formatting -----------------------------------------------------------------------

TEST_F(MemoCommands, FormattingThroughTheRegisteredFormatter)
{
    setText(QStringLiteral("select 1"));
    // No formatter has been set by this test yet; the command then only reports that the function
    // is not available and leaves the text as it is.
    run("actEditFormat");
    EXPECT_EQ(lastMessage(), QStringLiteral("この機能はまだ用意されていません。"));
    EXPECT_EQ(text(), QStringLiteral("select 1"));

    QStringList given;
    const TFormatSQLHandler previous = SetFormatSQLHandler([&given](const QString &sql) {
        given.append(sql);
        return QStringLiteral("<") + sql.toUpper() + QStringLiteral(">");
    });
    // The handler outlives the test unless it is put back, and it refers to the local list. The
    // guard restores the previous one even when a fatal check returns early, and being declared
    // after the list it runs before the list is destroyed.
    const auto restore = qScopeGuard([&] { SetFormatSQLHandler(previous); });

    const QString long1000(1000, QLatin1Char('x'));
    const QString long1001(1001, QLatin1Char('x'));
    // The selection from 8 to 12 begins inside "select 1", which starts at offset 4, and the
    // formatter still gets the line from its start. A line of 1000 characters passes and one of
    // 1001 is refused, even when the long line lies outside the selection.
    const struct {
        const char *Name;
        QString Text;
        int SelStart, SelEnd;   // -1: no selection
        QString Given;          // what the formatter was given; empty: not called
        QString Expected;
    } cases[] = {
        {"the whole text", QStringLiteral("select 1\r\nfrom t"), -1, -1, QStringLiteral("select 1\r\nfrom t"),
         QStringLiteral("<SELECT 1\r\nFROM T>")},
        {"a selection from its line's start", QStringLiteral("a;\r\nselect 1\r\nb"), 8, 12,
         QStringLiteral("select 1"), QStringLiteral("a;\r\n<SELECT 1>\r\nb")},
        {"a line of 1000 characters", long1000, -1, -1, long1000, QLatin1Char('<') + long1000.toUpper() + QLatin1Char('>')},
        {"a line of 1001 characters elsewhere", QStringLiteral("select 1\r\n") + long1001, 0, 6, QString(),
         QStringLiteral("select 1\r\n") + long1001},
    };
    for (const auto &c : cases) {
        given.clear();
        setText(c.Text);
        if (c.SelStart >= 0)
            memo->SetSel(c.SelStart, c.SelEnd);
        const qsizetype before = sink.requests().size();
        run("actEditFormat");
        EXPECT_EQ(text(), c.Expected) << c.Name;
        // An empty Given marks the refused row: the formatter must not have been called, and one
        // warning must have been added.
        if (c.Given.isEmpty()) {
            EXPECT_TRUE(given.isEmpty()) << c.Name;
            ASSERT_EQ(sink.requests().size(), before + 1) << c.Name;
            EXPECT_EQ(lastMessage(), QStringLiteral("1行の文字数が1000文字を超えているため、整形できません。"));
            EXPECT_EQ(sink.last().Flags, MB_ICONWARNING);
        } else {
            EXPECT_EQ(given, QStringList{c.Given}) << c.Name;
            EXPECT_EQ(sink.requests().size(), before) << c.Name;
        }
    }
}

// ---- Case and the other controls --------------------------------------------------------

TEST_F(MemoCommands, CaseOfTheSelectionInTheEditorAndInAnEditBox)
{
    setText(QStringLiteral("select ｓｕｍ from t"));
    // Offsets 0 to 10 take in "select", the space and three full-width letters, which change case
    // too. The lower-case command follows without a new selection, so it also checks that the
    // selection survives the first command.
    memo->SetSel(0, 10);
    run("actEditUpperCase");
    EXPECT_EQ(text(), QStringLiteral("SELECT ＳＵＭ from t"));
    run("actEditLowerCase");
    EXPECT_EQ(text(), QStringLiteral("select ｓｕｍ from t"));

    edit->setText(QStringLiteral("abc déf"));
    edit->setFocus();
    // QLineEdit takes a start and a length, not an end as the editor's SetSel does: 4 and 3 select
    // "déf".
    edit->setSelection(4, 3);
    run("actEditUpperCase");
    EXPECT_EQ(edit->text(), QStringLiteral("abc DÉF"));
}

TEST_F(MemoCommands, RedoInAnEditBoxUndoes)
{
    edit->setFocus();
    // Setting the text in code clears the edit box's undo history, so the typed "ab" is all there
    // is to take back.
    edit->setText(QString());
    testsupport::typeTextTo(edit, QStringLiteral("ab"));
    // In an edit box the redo command takes back the typing, just as undo would, which leaves the
    // box empty with a redo available. In the editor below, the same command really redoes.
    run("actEditRedo");
    EXPECT_EQ(edit->text(), QString());
    EXPECT_TRUE(edit->isRedoAvailable());

    memo->setFocus();
    setText(QStringLiteral("x"));
    // The caret is placed behind "x" so that the inserted "y" gives "xy", the text expected again
    // after undo and redo.
    memo->SetSelIndex(0, 1);
    memo->PutStringToLine(QStringLiteral("y"));
    run("actEditUndo");
    EXPECT_EQ(text(), QStringLiteral("x"));
    run("actEditRedo");
    EXPECT_EQ(text(), QStringLiteral("xy"));
}

// ---- Enabling ---------------------------------------------------------------------------

TEST_F(MemoCommands, EnablingFollowsTheFocusedControl)
{
    enum Focus { Editor, ReadOnlyEditor, EditBox };
    // Each row lists only the actions that matter for its state; the others are not checked. Upper
    // case needs a selection in the editor but not in an edit box. Commenting needs a selection in
    // box mode but not in line mode, and formatting is off in box mode either way.
    const struct {
        const char *Name;
        Focus On;
        bool Selection;
        bool Box;
        QList<const char *> Enabled;
        QList<const char *> Disabled;
    } cases[] = {
        {"a writable editor without selection", Editor, false, false,
         {"actEditUndo", "actEditFind", "actEditReplace", "actEditJump", "actEditFormat", "actEditComment",
          "actEditMacroSave", "actEditSelectMode"},
         {"actEditUpperCase", "actEditIndentF", "actEditOpen", "actEditMacroExec"}},
        {"a writable editor with a selection", Editor, true, false,
         {"actEditUpperCase", "actEditLowerCase", "actEditIndentF", "actEditIndentR", "actEditOpen"}, {}},
        {"box mode without a selection", Editor, false, true, {"actEditJump"}, {"actEditFormat", "actEditComment"}},
        {"box mode with a selection", Editor, true, true, {"actEditComment"}, {"actEditFormat"}},
        {"a read-only editor", ReadOnlyEditor, true, false, {"actEditCopy", "actEditFind", "actEditJump"},
         {"actEditUndo", "actEditCut", "actEditReplace", "actEditFormat", "actEditUpperCase", "actEditComment",
          "actEditMacroSave"}},
        {"an edit box", EditBox, false, false, {"actEditUndo", "actEditCut", "actEditUpperCase", "actEditOpen"},
         {"actEditFind", "actEditReplace", "actEditJump", "actEditFormat", "actEditComment", "actEditMacroSave",
          "actEditSelectMode"}},
    };
    for (const auto &c : cases) {
        // The previous row may have left the editor read-only or in box mode, so both are reset
        // before the text is filled in. Read-only is switched on last, once text and selection are
        // in place.
        memo->SetReadOnly(false);
        memo->SetSelectionMode(smLine);
        setText(QStringLiteral("select 1\r\nfrom t"));
        memo->SetSelectionMode(c.Box ? smBox : smLine);
        if (c.Selection)
            SelectRange(*memo, 0, 0, 1, 3, c.Box ? smBox : smLine);
        memo->SetReadOnly(c.On == ReadOnlyEditor);
        if (c.On == EditBox)
            edit->setFocus();
        else
            memo->setFocus();
        frame->UpdateActions();
        for (const char *name : c.Enabled)
            EXPECT_TRUE(frame->Action(QString::fromLatin1(name))->isEnabled()) << c.Name << ": " << name;
        for (const char *name : c.Disabled)
            EXPECT_FALSE(frame->Action(QString::fromLatin1(name))->isEnabled()) << c.Name << ": " << name;
        // The select-mode action is checked only while the editor has the focus and is in box
        // mode; with the edit box focused it must be unchecked.
        EXPECT_EQ(frame->Action("actEditSelectMode")->isChecked(), c.On != EditBox && c.Box) << c.Name;
    }
    memo->SetReadOnly(false);
    memo->setFocus();
    // Text made up of blanks and line breaks only gives the formatter nothing to do, so the action
    // is disabled although the editor is writable.
    setText(QStringLiteral("  \r\n "));
    frame->UpdateActions();
    EXPECT_FALSE(frame->Action("actEditFormat")->isEnabled());
}

TEST_F(MemoCommands, MacroRecordingCaptionFollowsTheSharedMacro)
{
    // Connects the editor to the shared macro list. The check after it is fatal because the rest
    // of the test reads and changes that shared list.
    ApplyMemoSettings(*memo);
    ASSERT_EQ(memo->MacroList(), &MacroList);
    // The list is shared state, so it is emptied and set to idle first; recordings or a status
    // left by other code would change the captions.
    MacroList.Clear();
    MacroList.SetStatus(msNone);
    frame->UpdateActions();
    QAction *save = frame->Action("actEditMacroSave");
    EXPECT_EQ(save->text(), QStringLiteral("マクロ記録開始"));
    run("actEditMacroSave");
    EXPECT_EQ(MacroList.Status(), msRecording);
    // The caption has to change through the trigger itself, as the test does no refresh between
    // the trigger and this check.
    EXPECT_EQ(save->text(), QStringLiteral("マクロ記録終了"));
    EXPECT_EQ(save->property("Hint").toString(), QStringLiteral("マクロ記録終了|キーボードマクロの記録を終了します。"));
    testsupport::typeTextTo(memo, QStringLiteral("ab"));
    // The same action ends the recording: the status goes from msNone to msRecording on the first
    // run and to msWaiting on the second, when the caption offers to start again.
    run("actEditMacroSave");
    EXPECT_EQ(MacroList.Status(), msWaiting);
    EXPECT_EQ(save->text(), QStringLiteral("マクロ記録開始"));
    frame->UpdateActions();
    EXPECT_TRUE(frame->Action("actEditMacroExec")->isEnabled());
    // The typed "ab" is already in the text with the caret behind it, so playing the macro once
    // makes "abab".
    run("actEditMacroExec");
    EXPECT_EQ(text(), QStringLiteral("abab"));
    edit->setFocus();
    frame->UpdateActions();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->text(), QStringLiteral("マクロ記録開始"));
    // Leaves the shared list empty and idle for whatever uses it next.
    MacroList.Clear();
    MacroList.SetStatus(msNone);
}

TEST_F(MemoCommands, SelectModeAndIndentAndComment)
{
    setText(QStringLiteral("a\r\nb"));
    // Two runs switch to box mode and back. The return to line mode matters for the comment
    // command below, which is disabled in box mode without a selection.
    run("actEditSelectMode");
    EXPECT_EQ(memo->SelectionMode(), smBox);
    run("actEditSelectMode");
    EXPECT_EQ(memo->SelectionMode(), smLine);
    // Without a selection only the caret's row is commented: setText left the caret on row 0, so
    // "a" gets the dashes and "b" stays as it is.
    run("actEditComment");
    EXPECT_EQ(text(), QStringLiteral("--a\r\nb"));
}

} // namespace
