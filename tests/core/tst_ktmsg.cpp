// Message boxes and the input dialog: what reaches the sink, what comes back to the
// caller, and the real dialogs driven offscreen.
#include "core/ktmsg.h"
#include "support/activeframe.h"
#include "support/messagesink.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Checks the message boxes and the input dialog at two levels. Tests on this fixture own a
// recorder that captures the request a call produces and returns an answer set beforehand, so they
// compare texts, flags and values without driving a window. The MessageDialog tests have no
// recorder: some build a dialog straight from a TMessageRequest and inspect its child widgets by
// object name, others call the public functions and let a timer work the real modal box. In that
// second kind the timer has to be started first, because the call under test does not return until
// the box is closed.
class MessageBoxTest : public ::testing::Test {
protected:
    testsupport::MessageRecorder sink;
};

// One row of the cleaning table: the text handed to the box and the text the recorder must then
// see. The name only labels a failure.
struct TextCase {
    const char *name;
    QString text;
    QString shown;
};

// Both box functions go through the same table, so the cleaning has to agree between them. The
// prefix is removed wherever it stands and however often, but only in its exact letter case. A
// text that is exactly a colon and one blank counts as an empty message and is replaced by a fixed
// error text. The prefix goes first: prefix plus ": " leaves ": ", which then gets the
// replacement, while a colon with two blanks stays as it is.
TEST_F(MessageBoxTest, CleansErrorTextsOfTheDataAccessLayer)
{
    const QString prefix = QStringLiteral("[FireDAC][Phys][PG][libpq] ");
    const TextCase cases[] = {
        {"prefix removed", prefix + QStringLiteral("ERROR: relation \"x\" does not exist"),
         QStringLiteral("ERROR: relation \"x\" does not exist")},
        {"prefix twice removed twice", prefix + prefix + QStringLiteral("ERROR: a"), QStringLiteral("ERROR: a")},
        {"prefix inside removed", QStringLiteral("失敗: ") + prefix + QStringLiteral("ERROR: b"),
         QStringLiteral("失敗: ERROR: b")},
        {"other letter case stays", QStringLiteral("[firedac][phys][pg][libpq] ERROR: c"),
         QStringLiteral("[firedac][phys][pg][libpq] ERROR: c")},
        {"prefix and empty message", prefix + QStringLiteral(": "), QStringLiteral("ERROR: SQL構文エラー")},
        {"empty message", QStringLiteral(": "), QStringLiteral("ERROR: SQL構文エラー")},
        {"more than the empty message", QStringLiteral(":  "), QStringLiteral(":  ")},
        {"plain text untouched", QStringLiteral("保存しました。"), QStringLiteral("保存しました。")},
    };
    for (const TextCase &c : cases) {
        // The recorder's last request has to be read before the next call, which puts its own
        // request in that place.
        ShowMessageBox(c.text, MB_ICONERROR);
        EXPECT_EQ(sink.last().Text, c.shown) << c.name;
        ShowCheckMessageBox(c.text, MB_ICONERROR, {});
        EXPECT_EQ(sink.last().Text, c.shown) << c.name << " (check box)";
    }
}

// The request must carry the flags as given, and the caller must get the recorder's answer back
// unaltered.
TEST_F(MessageBoxTest, CarriesApplicationTitleAndFlagsUnchanged)
{
    // The answer is set before the call, since the box returns it at once.
    sink.answerWith(IDNO);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("削除しますか？"), MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2), IDNO);
    const TMessageRequest &shown = sink.last();
    EXPECT_EQ(shown.Kind, TMessageKind::Message);
    EXPECT_EQ(shown.Caption, QStringLiteral("Tessaly for Postgres"));
    // 0x20 for the question icon, 0x04 for Yes and No and 0x100 for the second button as default
    // add up to 0x124.
    EXPECT_EQ(shown.Flags, 0x124);
    EXPECT_EQ(shown.buttons(), (QList<int>{IDYES, IDNO}));
    EXPECT_EQ(shown.defaultButton(), IDNO);
}

// The lowest hex digit picks the button set, the next one the icon, and the third the default
// button counted from zero. So 0x223 reads as Yes, No, Cancel with the question icon and the third
// button as default, which is Cancel. In 0x324 the fourth button is asked for where only two
// exist, so the default is Yes.
TEST_F(MessageBoxTest, FlagsGiveButtonSetAndDefault)
{
    struct Case {
        quint16 flags;
        QList<int> buttons;
        int defaultButton;
    };
    const Case cases[] = {
        {0x00, {IDOK}, IDOK},
        {0x40, {IDOK}, IDOK},
        {0x01, {IDOK, IDCANCEL}, IDOK},
        {0x102, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY},
        {0x223, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
        {0x34, {IDYES, IDNO}, IDYES},
        {0x124, {IDYES, IDNO}, IDNO},
        {0x105, {IDRETRY, IDCANCEL}, IDCANCEL},
        {0x324, {IDYES, IDNO}, IDYES},  // a default beyond the buttons falls back to the first
    };
    for (const Case &c : cases) {
        // No dialog is needed here: the request works out its buttons and default from Flags
        // alone.
        TMessageRequest request;
        request.Flags = c.flags;
        EXPECT_EQ(request.buttons(), c.buttons) << std::hex << c.flags;
        EXPECT_EQ(request.defaultButton(), c.defaultButton) << std::hex << c.flags;
    }
}

// The placeholder is filled before the request is made, so the recorder sees the finished sentence
// and not the pattern with its arguments.
TEST_F(MessageBoxTest, FormatsTextBeforeShowing)
{
    ShowMessageBoxFmt(QStringLiteral("同じ%sが既に存在しています。"), {QStringLiteral("ショートカット")}, MB_ICONWARNING);
    EXPECT_EQ(sink.last().Text, QStringLiteral("同じショートカットが既に存在しています。"));
    EXPECT_EQ(sink.last().Flags, MB_ICONWARNING);
}

// The check box variables are written back for Yes, for Cancel and for results that are no button
// at all. Results outside 1 to 7 are folded into 8, so both 0 and 9 come back as 8.
TEST_F(MessageBoxTest, CheckBoxStatesReturnWhateverTheAnswer)
{
    struct Case {
        const char *name;
        int answer;
        int expected;
    };
    const Case cases[] = {
        {"yes", IDYES, IDYES},
        {"cancel", IDCANCEL, IDCANCEL},
        {"a result outside 1..7 becomes 8", 9, 8},
        {"no result becomes 8", 0, 8},
    };
    for (const Case &c : cases) {
        // Set anew for each case, because the call before has flipped both variables. They start
        // opposite to the states the recorder answers with, so a missing write-back shows up in
        // either one.
        bool first = true;
        bool second = false;
        sink.answerWith(c.answer, QString(), {false, true});
        const int result = ShowCheckMessageBox(QStringLiteral("続行しますか？"), 0x23,
                                               {{QStringLiteral("今後表示しない"), &first},
                                                {QStringLiteral("すべてに適用"), &second}});
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_FALSE(first) << c.name;
        EXPECT_TRUE(second) << c.name;
        const TMessageRequest &shown = sink.last();
        EXPECT_EQ(shown.Kind, TMessageKind::CheckMessage);
        EXPECT_EQ(shown.Caption, QStringLiteral("Tessaly for Postgres"));
        EXPECT_EQ(shown.CheckCaptions, (QStringList{QStringLiteral("今後表示しない"), QStringLiteral("すべてに適用")}));
        // The request holds its own copy of the starting states: it still says true and false
        // after the variables have changed to false and true.
        EXPECT_EQ(shown.Checks, (QList<bool>{true, false})) << "initial states from the variables";
    }
}

// The value and the check states reach the caller's variables on OK only. The two halves answer
// with the same text and state and differ just in the button, so the button alone decides whether
// anything is written.
TEST_F(MessageBoxTest, InputDialogTakesValuesOnlyOnOK)
{
    QString value = QStringLiteral("100");
    bool all = false;
    // The list holds the address of the variable, so one list serves both calls and each call
    // would write to the same flag.
    const TCheckList checks{{QStringLiteral("全件"), &all}};

    // The cancelled answer still brings a new text and a ticked box, otherwise unchanged variables
    // would prove nothing.
    sink.answerWith(IDCANCEL, QStringLiteral("200"), {true});
    EXPECT_FALSE(ShowInputDialog(QStringLiteral("件数"), QStringLiteral("取得件数を入力して下さい。"), value, checks, true));
    EXPECT_EQ(value, QStringLiteral("100"));
    EXPECT_FALSE(all);
    const TMessageRequest &asked = sink.last();
    EXPECT_EQ(asked.Kind, TMessageKind::Input);
    EXPECT_EQ(asked.Caption, QStringLiteral("件数"));
    EXPECT_EQ(asked.Text, QStringLiteral("取得件数を入力して下さい。"));
    EXPECT_EQ(asked.Value, QStringLiteral("100")) << "the dialog shows the caller's value";
    EXPECT_TRUE(asked.Numeric);

    sink.answerWith(IDOK, QStringLiteral("200"), {true});
    EXPECT_TRUE(ShowInputDialog(QStringLiteral("件数"), QStringLiteral("取得件数"), value, checks, true));
    EXPECT_EQ(value, QStringLiteral("200"));
    EXPECT_TRUE(all);
}

// No answer is set here. The message box then yields its default button, which for 0x124 is the
// second one, No. The input dialog reports false and leaves the value alone, as if it had been
// cancelled.
TEST_F(MessageBoxTest, UnansweredBoxesTakeTheirDefault)
{
    EXPECT_EQ(ShowMessageBox(QStringLiteral("q"), 0x124), IDNO);
    QString value = QStringLiteral("x");
    EXPECT_FALSE(ShowInputDialog(QStringLiteral("c"), QStringLiteral("p"), value, {}, false));
    EXPECT_EQ(value, QStringLiteral("x"));
}

// Builds the dialog without running it modally, so its widgets can be examined before and after a
// click. The button and check box object names used here are what the other tests look up too, so
// renaming a widget breaks them as well.
TEST(MessageDialog, ButtonsDefaultAndChecks)
{
    TMessageRequest request;
    request.Kind = TMessageKind::CheckMessage;
    request.Caption = QStringLiteral("Tessaly for Postgres");
    request.Text = QStringLiteral("削除しますか？");
    // Yes and No, question icon, second button as default: this is why Image must exist, Cancel
    // must not, and No carries the default mark.
    request.Flags = 0x124;
    request.CheckCaptions = {QStringLiteral("A"), QStringLiteral("B")};
    request.Checks = {true, false};
    TktMessageDialog dialog(request);
    EXPECT_EQ(dialog.windowTitle(), request.Caption);
    auto *yes = dialog.findChild<QPushButton *>(QStringLiteral("Yes"));
    auto *no = dialog.findChild<QPushButton *>(QStringLiteral("No"));
    // Stops the test here if a button is missing, since the lines below use both pointers.
    ASSERT_TRUE(yes && no);
    EXPECT_EQ(yes->text(), QStringLiteral("はい(&Y)"));
    EXPECT_FALSE(yes->isDefault());
    EXPECT_TRUE(no->isDefault());
    EXPECT_EQ(dialog.findChild<QPushButton *>(QStringLiteral("Cancel")), nullptr);
    EXPECT_NE(dialog.findChild<QWidget *>(QStringLiteral("Image")), nullptr);
    auto *check0 = dialog.findChild<QCheckBox *>(QStringLiteral("Check0"));
    auto *check1 = dialog.findChild<QCheckBox *>(QStringLiteral("Check1"));
    ASSERT_TRUE(check0 && check1);
    EXPECT_EQ(check0->text(), QStringLiteral("A"));
    EXPECT_TRUE(check0->isChecked());
    EXPECT_FALSE(check1->isChecked());
    // Ticks the second box so that the final states, both true, differ from the starting true and
    // false. That shows checkStates reads the widgets and not the request.
    check1->setChecked(true);
    ASSERT_TRUE(testsupport::activateWindow(&dialog));
    testsupport::click(yes);
    EXPECT_EQ(dialog.answer(), IDYES);
    EXPECT_EQ(dialog.checkStates(), (QList<bool>{true, true}));
}

// Closing a box without pressing a button has to give an answer that fits its set: Cancel where
// there is one, No for Yes and No, OK for a lone OK. Abort, Retry and Ignore offer no neutral
// choice, so the close is refused, the answer stays 0 and the box stays open.
TEST(MessageDialog, ClosingAnswersCancelNoOrOK)
{
    struct Case {
        quint16 flags;
        int answer;  // 0: the box cannot be closed without a choice
    };
    const Case cases[] = {
        {MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL},
        {MB_YESNO, IDNO}, {MB_RETRYCANCEL, IDCANCEL}, {MB_ABORTRETRYIGNORE, 0},
    };
    for (const Case &c : cases) {
        TMessageRequest request;
        request.Flags = c.flags;
        TktMessageDialog dialog(request);
        // The dialog must be visible first, or a refused close could not be told from an accepted
        // one by isVisible.
        dialog.show();
        dialog.reject();
        EXPECT_EQ(dialog.answer(), c.answer) << c.flags;
        EXPECT_EQ(dialog.isVisible(), c.answer == 0) << c.flags;
    }
}

// An empty list of captions gives no check boxes in either kind. The icon differs: with the same
// flags the plain message shows none, while the check box kind does.
TEST(MessageDialog, PlainBoxHasNoChecksAndIconOnlyWhenAsked)
{
    TMessageRequest request;
    request.Kind = TMessageKind::Message;
    request.Flags = MB_OK;
    TktMessageDialog plain(request);
    EXPECT_EQ(plain.findChildren<QCheckBox *>().size(), 0);
    EXPECT_EQ(plain.findChild<QWidget *>(QStringLiteral("Image")), nullptr);
    // The box with check boxes shows the information icon when the flags name none.
    request.Kind = TMessageKind::CheckMessage;
    TktMessageDialog checkBox(request);
    EXPECT_EQ(checkBox.findChildren<QCheckBox *>().size(), 0);
    EXPECT_NE(checkBox.findChild<QWidget *>(QStringLiteral("Image")), nullptr);
}

// Runs `act` on the modal dialog once it is shown (the boxes let pending events run
// before they appear, so the first ticks may find none yet).
void onModal(std::function<void(QWidget *)> act)
{
    // Allocated on the heap because this function returns before any box is open; the timer must
    // live on until it finds one.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Stopped before the action runs, because the action may process events itself and a
            // further tick would then start it a second time. The deletion is deferred since the
            // timer's own signal is still being delivered.
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    // Repeats every 5 ms until a modal window appears.
    timer->start(5);
}

// A tab fills up to the next multiple of eight columns and the count starts again after a line
// break. In "ab" plus tab the column is 2, so six blanks follow; after eight letters the column is
// already at a stop, so a full eight are added. The label is checked as well, to show that the
// dialog applies the same expansion.
TEST(MessageDialog, TabsShowAsBlanksToTheNextStopOfEight)
{
    const struct {
        const char *name;
        QString text;
        QString shown;
    } cases[] = {
        {"libpq's hint line", "failed: Connection refused\n\tIs the server running?",
         "failed: Connection refused\n        Is the server running?"},
        {"mid-line", "ab\tc", "ab      c"},
        {"at a stop", "abcdefgh\ti", "abcdefgh        i"},
        {"none", "plain", "plain"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ExpandTabs(c.text), c.shown) << c.name;
        TMessageRequest request;
        request.Text = c.text;
        TktMessageDialog dialog(request);
        EXPECT_EQ(dialog.findChild<QLabel *>("Message")->text(), c.shown) << c.name;
    }
}

TEST(MessageDialog, LongMessagesKeepToAFewLinesWithinTheScreen)
{
    // The available area leaves out panels and task bars, so a box within it is fully reachable.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QString word = QStringLiteral("relation ");
    const struct {
        const char *name;
        QString text;
        bool scrolls;
    } cases[] = {
        {"short", "完了しました。", false},
        {"one long server line", "ERROR: " + word.repeated(30), false},
        {"a long statement", ("SELECT a, b, c FROM t WHERE x = 1\n" + QString()).repeated(200), true},
    };
    for (const auto &c : cases) {
        TMessageRequest request;
        request.Text = c.text;
        TktMessageDialog dialog(request);
        // Gives the dialog its preferred size without showing it, so the measurements below are
        // those of a finished layout.
        dialog.adjustSize();
        auto *message = dialog.findChild<QLabel *>("Message");
        const int lineHeight = message->fontMetrics().lineSpacing();
        EXPECT_LE(dialog.width(), screen.width()) << c.name;
        EXPECT_LE(dialog.height(), screen.height()) << c.name;
        // The scroll area is found by name and must exist just for the text of 200 lines, which
        // would not fit the screen's height.
        EXPECT_EQ(dialog.findChild<QWidget *>("MessageScroll") != nullptr, c.scrolls) << c.name;
        if (!c.scrolls) {
            // The whole text is shown, in fewer lines than a narrow box would need.
            EXPECT_GE(message->height(), message->heightForWidth(message->width())) << c.name;
            EXPECT_LE(message->height(), 6 * lineHeight) << c.name;
        }
    }
}

// With no recorder in place the real box opens. The action is armed first, ticks the box and
// presses Cancel, which ends the blocking call below.
TEST(MessageDialog, RealCheckBoxShownAndAnswered)
{
    bool remember = false;
    onModal([](QWidget *box) {
        box->findChild<QCheckBox *>(QStringLiteral("Check0"))->setChecked(true);
        testsupport::click(box->findChild<QPushButton *>(QStringLiteral("Cancel")));
    });
    EXPECT_EQ(ShowCheckMessageBox(QStringLiteral("閉じますか？"), 0x23, {{QStringLiteral("記憶する"), &remember}}), IDCANCEL);
    EXPECT_TRUE(remember) << "the states come back also on Cancel";
}

// Enter presses the button that has the focus, as everywhere on the desktop; on a
// control that is no button it presses the default one. The keys go to the box's window.
TEST(MessageDialog, EnterPressesTheFocusedButton)
{
    // tabs is the number of Tab presses before the key. Focus begins on the default button: with
    // No as default, one Tab goes round to Yes, while from Yes in the three button set two Tabs
    // reach Cancel.
    const struct {
        const char *name;
        quint16 flags;
        int tabs;
        Qt::Key key;
        int answer;
    } cases[] = {
        {"Enter on the default button", MB_YESNO | MB_DEFBUTTON2, 0, Qt::Key_Return, IDNO},
        {"Enter after Tab to Yes", MB_YESNO | MB_DEFBUTTON2, 1, Qt::Key_Return, IDYES},
        {"keypad Enter after Tab to Yes", MB_YESNO | MB_DEFBUTTON2, 1, Qt::Key_Enter, IDYES},
        {"Space after Tab to Yes", MB_YESNO | MB_DEFBUTTON2, 1, Qt::Key_Space, IDYES},
        {"Enter after two Tabs to Cancel", MB_YESNOCANCEL, 2, Qt::Key_Return, IDCANCEL},
        {"Enter after Tab to Cancel", MB_OKCANCEL, 1, Qt::Key_Return, IDCANCEL},
    };
    for (const auto &c : cases) {
        bool active = false;
        // Capturing by reference works because the call below blocks until the box is closed, so
        // the row and the flag outlive the action.
        onModal([&c, &active](QWidget *box) {
            // Keys go to the active window, so activation comes first. The result is kept and
            // checked after the answer, to tell a window that never became active from a wrong key
            // handling.
            active = testsupport::activateWindow(box);
            for (int i = 0; i < c.tabs; ++i)
                testsupport::keyTo(box, Qt::Key_Tab);
            testsupport::keyTo(box, c.key);
        });
        EXPECT_EQ(ShowMessageBox(QStringLiteral("処理を中断しますか？"), c.flags | MB_ICONQUESTION), c.answer) << c.name;
        EXPECT_TRUE(active) << c.name;
    }
    // On a check box Enter answers with the default button.
    bool remember = false;
    // Space toggles the focused check box and Return then answers with the default, No. The ticked
    // state comes back along with it.
    onModal([](QWidget *box) {
        testsupport::activateWindow(box);
        box->findChild<QCheckBox *>(QStringLiteral("Check0"))->setFocus();
        testsupport::keyTo(box, Qt::Key_Space);
        testsupport::keyTo(box, Qt::Key_Return);
    });
    EXPECT_EQ(ShowCheckMessageBox(QStringLiteral("オブジェクトを削除しますか？"), MB_YESNO | MB_DEFBUTTON2,
                                  {{QStringLiteral("記憶する"), &remember}}),
              IDNO);
    EXPECT_TRUE(remember);
}

// A row of the edit field table: typed is put in over the old value and kept is what the caller
// must receive.
struct InputCase {
    const char *name;
    bool numeric;
    QString typed;
    QString kept;
};

// The numeric field takes digits and one point, at most nine characters, and the text field at
// most 255. When several points are typed the last one counts: "12a.3.4" loses the letter and the
// first point and becomes "123.4".
TEST(MessageDialog, RealInputDialogLimitsAndFiltersItsEdit)
{
    const InputCase cases[] = {
        {"numeric keeps digits and the last point", true, QStringLiteral("12a.3.4"), QStringLiteral("123.4")},
        {"numeric holds nine characters", true, QStringLiteral("1234567890"), QStringLiteral("123456789")},
        {"numeric drops a minus", true, QStringLiteral("-5"), QStringLiteral("5")},
        {"text holds 255 characters", false, QString(300, QLatin1Char('x')), QString(255, QLatin1Char('x'))},
        {"text kept as typed", false, QStringLiteral("新しい名前"), QStringLiteral("新しい名前")},
    };
    for (const InputCase &c : cases) {
        QString value = QStringLiteral("7");
        bool flag = false;
        onModal([&c](QWidget *dialog) {
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("txtValue"));
            EXPECT_EQ(edit->selectedText(), QStringLiteral("7")) << "the value comes all selected";
            // Inserting replaces the selection. As the old "7" is selected in full, none of it may
            // be left in the result.
            edit->insert(c.typed);
            dialog->findChild<QCheckBox *>(QStringLiteral("Check0"))->setChecked(true);
            testsupport::click(dialog->findChild<QPushButton *>(QStringLiteral("btnOK")));
        });
        EXPECT_TRUE(ShowInputDialog(QStringLiteral("入力"), QStringLiteral("値"), value,
                                    {{QStringLiteral("全て"), &flag}}, c.numeric)) << c.name;
        EXPECT_EQ(value, c.kept) << c.name;
        EXPECT_TRUE(flag) << c.name;
    }
}

// Changes both the text and the check box before pressing Cancel, so that either one leaking out
// to the caller would show.
TEST(MessageDialog, RealInputDialogCancelledKeepsValues)
{
    QString value = QStringLiteral("abc");
    bool flag = false;
    onModal([](QWidget *dialog) {
        testsupport::typeTextTo(dialog->findChild<QLineEdit *>(QStringLiteral("txtValue")), QStringLiteral("zzz"));
        dialog->findChild<QCheckBox *>(QStringLiteral("Check0"))->setChecked(true);
        testsupport::click(dialog->findChild<QPushButton *>(QStringLiteral("btnCancel")));
    });
    EXPECT_FALSE(ShowInputDialog(QStringLiteral("名前"), QStringLiteral("新しい名前"), value,
                                 {{QStringLiteral("x"), &flag}}, false));
    EXPECT_EQ(value, QStringLiteral("abc"));
    EXPECT_FALSE(flag);
}

// Pins the layout to the font's average character size, so it scales with the font. A horizontal
// dialog unit is a quarter of the average character width, and adding 2 before dividing by 4
// rounds to the nearest pixel: at a width of 7 the dialog is (1260 + 2) / 4 = 315 pixels wide.
TEST(MessageDialog, InputDialogLaidOutInDialogUnits)
{
    TMessageRequest request;
    request.Kind = TMessageKind::Input;
    request.Caption = QStringLiteral("入力");
    request.Text = QStringLiteral("値");
    TktInputDialog plain(request);
    const QSize unit = GetAveCharSize(plain.font());
    // A width of zero would make the expected sizes below meaningless, so the test ends here.
    ASSERT_GT(unit.width(), 0);
    EXPECT_EQ(plain.width(), (180 * unit.width() + 2) / 4);
    auto *edit = plain.findChild<QLineEdit *>(QStringLiteral("txtValue"));
    auto *ok = plain.findChild<QPushButton *>(QStringLiteral("btnOK"));
    auto *cancel = plain.findChild<QPushButton *>(QStringLiteral("btnCancel"));
    EXPECT_EQ(edit->x(), (8 * unit.width() + 2) / 4);
    // QRect's bottom() is the last row inside the rectangle, so the added 1 gives the first row
    // below it. The same step appears in the height and check box formulas.
    EXPECT_EQ(ok->y(), edit->geometry().bottom() + 1 + 2 + 14);
    EXPECT_EQ(ok->y(), cancel->y());
    EXPECT_LT(ok->x(), cancel->x());
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(plain.height(), ok->geometry().bottom() + 1 + 13);

    // The same request with two captions makes a second dialog, where the OK button is placed from
    // the last check box and not from the edit field.
    request.CheckCaptions = {QStringLiteral("a"), QStringLiteral("b")};
    TktInputDialog withChecks(request);
    auto *check1 = withChecks.findChild<QCheckBox *>(QStringLiteral("Check1"));
    EXPECT_EQ(withChecks.findChild<QPushButton *>(QStringLiteral("btnOK"))->y(),
              check1->geometry().bottom() + 1 + 14 - 9);
}

} // namespace
