// Keyboard, input method and mouse of the editor control: the completion request, typing
// and its edge cases, automatic indentation, the caret keys, the input method's result
// as one undo step, and selecting, row selection and dragging with the mouse.
#include "editorwidgetsupport.h"

#include "support/qtprint.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The modifiers default to none, so a table can write a plain key as {Qt::Key_X}.
struct TKey {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods = Qt::NoModifier;
};

// Sends the keys one after the other to the same editor, so each key acts on the text and caret
// the one before it left.
void Press(TEditor& e, std::initializer_list<TKey> keys)
{
    for (const TKey& k : keys)
        testsupport::keyTo(&e, k.Key, k.Mods);
}

// A window that owns editors and records their completion requests.
class AssistOwner : public QWidget, public TCodeAssistOwner {
public:
    // The window is activated before the editor takes the focus, since keys go to the focus widget
    // of the active window. The activation is checked with EXPECT because the fatal assertions of
    // GoogleTest cannot be used in a constructor.
    AssistOwner()
    {
        auto* layout = new QVBoxLayout(this);
        Editor = new TEditor(this);
        layout->addWidget(Editor);
        resize(400, 200);
        EXPECT_TRUE(testsupport::activateWindow(this));
        Editor->setFocus();
    }
    // Stores the requests in the order they arrive. The tests read the number of entries as the
    // number of requests sent.
    void WMKtCodeAssist(TEditor* sender, int x, int y) override
    {
        EXPECT_EQ(sender, Editor);
        Requests.append(QPoint(x, y));
    }
    // A child of this widget, which deletes it; the pointer is valid as long as the owner lives.
    TEditor* Editor;
    QList<QPoint> Requests;
};

// Each case starts with the caret behind "ab" and presses one key. Text and number of requests are
// checked apart, because a key may insert without asking, as the plain space does, or ask without
// inserting, as F6 does.
TEST(Input, CompletionRequestsGoToTheOwnerWindow)
{
    const struct {
        const char* name;
        bool readOnly;
        TKey key;
        const char* text;
        int requests;
    } cases[] = {
        {"typed dot is inserted first", false, {Qt::Key_Period}, "ab.", 1},
        {"Ctrl+Space inserts nothing", false, {Qt::Key_Space, Qt::ControlModifier}, "ab", 1},
        {"F6", false, {Qt::Key_F6}, "ab", 1},
        {"Shift+F6", false, {Qt::Key_F6, Qt::ShiftModifier}, "ab", 1},
        {"dot in a read-only editor", true, {Qt::Key_Period}, "ab", 0},
        {"Ctrl+Space in a read-only editor", true, {Qt::Key_Space, Qt::ControlModifier}, "ab", 0},
        {"F6 in a read-only editor", true, {Qt::Key_F6}, "ab", 1},
        {"a plain space", false, {Qt::Key_Space}, "ab ", 0},
    };
    for (const auto& c : cases) {
        AssistOwner owner;
        TEditor& e = *owner.Editor;
        e.Lines()->SetText("ab");
        e.SetRowCol(0, 2);
        e.SetReadOnly(c.readOnly);
        Press(e, {c.key});
        EXPECT_EQ(e.GetText(), QString::fromUtf8(c.text)) << c.name;
        // Fatal, because the first request is indexed below and must exist.
        ASSERT_EQ(owner.Requests.size(), c.requests) << c.name;
        if (c.requests) {
            // The position of the caret after the text, in the editor's client pixels.
            int x = 0;
            int y = 0;
            // Read after the key was handled. For the typed dot the caret is then at column 3, so
            // a request sent before the insertion would carry the position of column 2 and fail
            // here.
            e.GetCaretPixelPos(x, y);
            EXPECT_EQ(owner.Requests[0], QPoint(x, y)) << c.name;
            EXPECT_EQ(x, e.LeftMargin() + e.Col() * e.ColWidth()) << c.name;
        }
    }
    // An editor without an owner that answers: nothing happens.
    auto lone = ShownEditor();
    // No expectation follows; the test passes if the key is handled without a failure.
    testsupport::keyTo(lone.get(), Qt::Key_F6);
}

// One table for typing and its edges: starting text and caret, keys, resulting text and caret.
struct TTypingCase {
    const char* name;
    const char* text;
    int row;
    // A display column, not a character index: a full-width character takes two, and a tab runs to
    // its next stop. It may lie beyond the row's end, as column 5 does in "ab".
    int col;
    // An initializer_list does not own its elements. They live as long as the table in the test
    // that lists them, so a copy of a case must not outlive that table.
    std::initializer_list<TKey> keys;
    const char* expected;
    int expectedRow;
    int expectedCol;
    // Switches editor options before the text is loaded; left out, the editor keeps its defaults.
    std::function<void(TEditor&)> setup = nullptr;
};

// Runs each case in a shown editor of its own, so options and undo steps do not carry over from
// one case to the next.
void RunTypingCases(const TTypingCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const TTypingCase& c = cases[i];
        auto e = ShownEditor();
        // Must come before the text and caret: in the wrap case, row 1 exists because the setup
        // has switched wrapping on.
        if (c.setup)
            c.setup(*e);
        e->Lines()->SetText(QString::fromUtf8(c.text));
        e->SetRowCol(c.row, c.col);
        Press(*e, c.keys);
        EXPECT_EQ(e->GetText(), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_EQ(e->Row(), c.expectedRow) << c.name;
        EXPECT_EQ(e->Col(), c.expectedCol) << c.name;
        // Each key that changed the text is one undo step.
        if (QString::fromUtf8(c.expected) != QString::fromUtf8(c.text)) {
            // Undoes until nothing is left rather than counting steps. The end must be the loaded
            // text, so loading it must not be undoable itself. Cases that leave the text unchanged
            // skip this part.
            while (e->CanUndo())
                e->Undo();
            EXPECT_EQ(e->GetText(), QString::fromUtf8(c.text)) << c.name << " (undone)";
        }
    }
}

// The indent added to the new row is limited by what stands left of the caret. In "    abc",
// column 0 adds nothing. Column 2 adds 2 blanks to the 2 pushed down, which makes 4 again. Column
// 5 adds the full 4.
TEST(Input, EnterIndentsAutomatically)
{
    const auto noAutoIndent = [](TEditor& e) { e.Caret()->AutoIndent = false; };
    // Lets an empty row take its indent from the row above it. In the case below the caret is on
    // the empty row 1, row 0 is indented by 4, and the new row 2 gets 4 blanks.
    const auto prevSpace = [](TEditor& e) { e.Caret()->PrevSpaceIndent = true; };
    // An indent of 6 columns with tab stops every 4 is written as one tab and two blanks. The
    // caret column stays 6, although the indent is three characters long.
    const auto tabIndent = [](TEditor& e) {
        e.Caret()->TabIndent = true;
        e.Caret()->SetTabSpaceCount(4);
    };
    const TTypingCase cases[] = {
        {"Enter at column 0 opens a line above", "    abc", 0, 0, {{Qt::Key_Return}}, "\r\n    abc", 1, 0},
        {"Enter at the end indents the new row", "    abc", 0, 7, {{Qt::Key_Return}}, "    abc\r\n    ", 1, 4},
        {"Enter inside the indent", "    abc", 0, 2, {{Qt::Key_Return}}, "  \r\n    abc", 1, 2},
        {"Enter in the text", "    abc", 0, 5, {{Qt::Key_Return}}, "    a\r\n    bc", 1, 4},
        {"Shift+Enter opens an indented line above", "    abc", 0, 5, {{Qt::Key_Return, Qt::ShiftModifier}},
         "    \r\n    abc", 0, 4},
        {"Enter without automatic indentation", "    abc", 0, 7, {{Qt::Key_Return}}, "    abc\r\n", 1, 0, noAutoIndent},
        {"Enter below a final line break", "ab\r\n", 1, 0, {{Qt::Key_Return}}, "ab\r\n\r\n", 2, 0},
        {"Enter in an empty text", "", 0, 0, {{Qt::Key_Return}}, "\r\n", 1, 0},
        {"Enter on an empty row takes the indent of the line above", "    abc\r\n\r\nx", 1, 0, {{Qt::Key_Return}},
         "    abc\r\n\r\n    \r\nx", 2, 4, prevSpace},
        {"the indent in tabs", "      abc", 0, 9, {{Qt::Key_Return}}, "      abc\r\n\t  ", 1, 6, tabIndent},
        {"Ctrl+Enter breaks the line without indent", "    abc", 0, 7, {{Qt::Key_Return, Qt::ControlModifier}},
         "    abc\r\n", 1, 0},
    };
    RunTypingCases(cases, std::size(cases));
}

TEST(Input, ShiftEnterDoesNothingWhileASelectionExists)
{
    auto e = ShownEditor();
    e->Lines()->SetText("    abc");
    // Offset 4 and length 2 select "ab", right behind the four blanks.
    e->SetSelStart(4);
    e->SetSelLength(2);
    testsupport::keyTo(e.get(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(e->GetText(), QStringLiteral("    abc"));
    // The Enter that follows works on this same selection, so Shift+Enter has to leave it standing
    // as well as the text.
    EXPECT_TRUE(e->Selected());
    // Enter replaces the selection by the line break.
    testsupport::keyTo(e.get(), Qt::Key_Return);
    // The four blanks stay on the first row, and "c" moves down with an indent of the same width.
    EXPECT_EQ(e->GetText(), QStringLiteral("    \r\n    c"));
}

// The table covers the places where a key cannot act on a character at the caret: beyond a row's
// end, at either end of the text, on an empty last row and at a wrap point. Where such a key
// changes nothing, the caret position shows whether it still moved.
TEST(Input, TypingDeletingAndTheirEdges)
{
    // Overwriting keeps the columns behind the caret in place. In "あい" the x takes one of the two
    // columns of the first character and a blank fills the other, so the second character still
    // starts at column 2. At the row's end there is nothing to replace and the character is
    // appended.
    const auto overwrite = [](TEditor& e) { e.SetOverWrite(true); };
    // A tab becomes the blanks up to the next stop, not a fixed number: from column 1 with stops
    // every 4 that is three blanks, and the caret ends at column 4.
    const auto softTabs = [](TEditor& e) {
        e.Caret()->SoftTab = true;
        e.Caret()->SetTabSpaceCount(4);
    };
    // The 26 letters wrap after 20, so screen row 1 starts with "u". There is no line break to
    // remove there, and Backspace takes the "t" at the end of row 0 instead, which leaves the
    // caret at column 19.
    const auto wrap = [](TEditor& e) {
        e.WrapOption()->SetWrapByte(20);
        e.SetWordWrap(true);
    };
    // Beyond a row's end the keys differ. Typing or joining fills the gap first: Delete at column
    // 5 of "ab" adds three blanks before "cd" comes up. Backspace there moves the caret one column
    // and leaves the text alone. In an indent, Backspace goes back to the width of the row above,
    // so 6 blanks below an indent of 2 become 2, but with a letter left of the caret it removes
    // just that letter.
    const TTypingCase cases[] = {
        {"a character", "ac", 0, 1, {{Qt::Key_B}}, "abc", 0, 2},
        {"a character beyond the row's end", "ab", 0, 5, {{Qt::Key_X}}, "ab   x", 0, 6},
        {"overwrite", "abcd", 0, 1, {{Qt::Key_X}}, "axcd", 0, 2, overwrite},
        {"overwrite on a full-width character", "あい", 0, 0, {{Qt::Key_X}}, "x い", 0, 1, overwrite},
        {"overwrite at the row's end", "ab", 0, 2, {{Qt::Key_X}}, "abx", 0, 3, overwrite},
        {"Delete", "abc\r\nde", 0, 1, {{Qt::Key_Delete}}, "ac\r\nde", 0, 1},
        {"Delete at the row's end joins the next row", "ab\r\ncd", 0, 2, {{Qt::Key_Delete}}, "abcd", 0, 2},
        {"Delete beyond the row's end", "ab\r\ncd", 0, 5, {{Qt::Key_Delete}}, "ab   cd", 0, 5},
        {"Delete before a final line break", "ab\r\n", 0, 2, {{Qt::Key_Delete}}, "ab", 0, 2},
        {"Delete at the end of the text", "ab", 0, 2, {{Qt::Key_Delete}}, "ab", 0, 2},
        {"Delete a character of two units", "a\U0001F600b", 0, 1, {{Qt::Key_Delete}}, "ab", 0, 1},
        {"Backspace", "abc", 0, 2, {{Qt::Key_Backspace}}, "ac", 0, 1},
        {"Backspace at a row's start joins it to the row above", "ab\r\ncd", 1, 0, {{Qt::Key_Backspace}}, "abcd", 0, 2},
        {"Backspace below a final line break", "ab\r\n", 1, 0, {{Qt::Key_Backspace}}, "ab", 0, 2},
        {"Backspace at the start of the text", "ab", 0, 0, {{Qt::Key_Backspace}}, "ab", 0, 0},
        {"Backspace beyond the row's end", "ab", 0, 4, {{Qt::Key_Backspace}}, "ab", 0, 3},
        {"Backspace beyond the end below a final line break", "  ab\r\n", 1, 3, {{Qt::Key_Backspace}}, "  ab\r\n", 1,
         2},
        {"Backspace unindents to the line above", "  a\r\n      b", 1, 6, {{Qt::Key_Backspace}}, "  a\r\n  b", 1, 2},
        {"Backspace unindents a blank row", "    a\r\n      ", 1, 6, {{Qt::Key_Backspace}}, "    a\r\n    ", 1, 4},
        {"Backspace unindent to column 0", "a\r\n    b", 1, 4, {{Qt::Key_Backspace}}, "a\r\nb", 1, 0},
        {"Backspace inside the text does not unindent", "  a\r\n      bc", 1, 7, {{Qt::Key_Backspace}},
         "  a\r\n      c", 1, 6},
        {"Backspace at a wrap point removes the last character above", "abcdefghijklmnopqrstuvwxyz", 1, 0,
         {{Qt::Key_Backspace}}, "abcdefghijklmnopqrsuvwxyz", 0, 19, wrap},
        {"Ctrl+Backspace types nothing", "ab", 0, 2, {{Qt::Key_Backspace, Qt::ControlModifier}}, "ab", 0, 2},
        {"Ctrl with a letter types nothing", "ab", 0, 2, {{Qt::Key_A, Qt::ControlModifier}}, "ab", 0, 2},
        {"Tab", "ab", 0, 1, {{Qt::Key_Tab}}, "a\tb", 0, 8},
        {"Tab as blanks to the next tab stop", "ab", 0, 1, {{Qt::Key_Tab}}, "a   b", 0, 4, softTabs},
        {"Tab in overwrite mode only moves", "ab", 0, 0, {{Qt::Key_Tab}}, "ab", 0, 8, overwrite},
        {"Shift+Tab types nothing", "ab", 0, 1, {{Qt::Key_Backtab, Qt::ShiftModifier}}, "ab", 0, 1},
        {"Ctrl+Tab types nothing", "ab", 0, 1, {{Qt::Key_Tab, Qt::ControlModifier}}, "ab", 0, 1},
    };
    RunTypingCases(cases, std::size(cases));
}

// The editing keys are sent in one run and the text is compared once at the end, when none of them
// may have left a trace.
TEST(Input, EditingKeysDoNothingInAReadOnlyEditor)
{
    auto e = ShownEditor();
    e->Lines()->SetText("ab\r\ncd");
    e->SetReadOnly(true);
    e->SetRowCol(0, 1);
    Press(*e, {{Qt::Key_X}, {Qt::Key_Delete}, {Qt::Key_Backspace}, {Qt::Key_Return}, {Qt::Key_Tab}});
    EXPECT_EQ(e->GetText(), QStringLiteral("ab\r\ncd"));
    // Moving and selecting still work.
    Press(*e, {{Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Down, Qt::ShiftModifier}});
    // The selection starts at column 1, where the caret was put at first, so this also shows that
    // the refused keys did not move it. Right goes to column 2, and Down keeps that column on the
    // next row.
    EXPECT_EQ(e->SelText(), QStringLiteral("b\r\ncd"));
}

TEST(Input, TabIndentsTwoOrMoreSelectedRows)
{
    auto e = ShownEditor();
    e->Lines()->SetText("a\r\nb\r\nc");
    e->SetSelStart(0);
    // Four units are "a", CR, LF and "b". The selection thus touches rows 0 and 1, and row 2 must
    // stay as it is.
    e->SetSelLength(4);
    testsupport::keyTo(e.get(), Qt::Key_Tab);
    EXPECT_EQ(e->GetText(), QStringLiteral("\ta\r\n\tb\r\nc"));
    // The selection has to survive the indent, because Shift+Tab below needs it: without a
    // selection that key changes nothing.
    EXPECT_TRUE(e->Selected());
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still set.
    testsupport::keyTo(e.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(e->GetText(), QStringLiteral("a\r\nb\r\nc"));
}

// Text and expected text are the same in each case, so the caret position is the real result here
// and the undo part of RunTypingCases is skipped.
TEST(Input, CaretKeys)
{
    // Lets Left and Right cross from one row to another. The same press of Left at column 0 is
    // listed with and without this setup: without it the caret stays, with it the caret goes to
    // the end of the row above.
    const auto nextLine = [](TEditor& e) {
        e.Caret()->NextLine = true;
        e.Caret()->FreeCaret = false;
    };
    // In "select a, b" the tokens start at columns 0, 7 and 10. The comma at column 8 is no stop:
    // Ctrl+Right goes from 7 to 10, and Ctrl+Left from 9 back to 7. At the ends of a row the Ctrl
    // keys change rows even without the nextLine setup.
    const TTypingCase cases[] = {
        {"Home", "abc", 0, 2, {{Qt::Key_Home}}, "abc", 0, 0},
        {"End", "abc\r\nd", 0, 1, {{Qt::Key_End}}, "abc\r\nd", 0, 3},
        {"Ctrl+End", "abc\r\nde", 0, 1, {{Qt::Key_End, Qt::ControlModifier}}, "abc\r\nde", 1, 2},
        {"Ctrl+End below a final line break", "abc\r\n", 0, 1, {{Qt::Key_End, Qt::ControlModifier}}, "abc\r\n", 1, 0},
        {"Ctrl+Home", "abc\r\nde", 1, 1, {{Qt::Key_Home, Qt::ControlModifier}}, "abc\r\nde", 0, 0},
        {"Left at column 0 stays", "ab\r\ncd", 1, 0, {{Qt::Key_Left}}, "ab\r\ncd", 1, 0},
        {"Left at column 0 to the row above", "ab\r\ncd", 1, 0, {{Qt::Key_Left}}, "ab\r\ncd", 0, 2, nextLine},
        {"Right at the row's end to the next row", "ab\r\ncd", 0, 2, {{Qt::Key_Right}}, "ab\r\ncd", 1, 0, nextLine},
        {"Right over a full-width character", "あb", 0, 0, {{Qt::Key_Right}}, "あb", 0, 2},
        {"Up at row 0", "ab", 0, 1, {{Qt::Key_Up}}, "ab", 0, 1},
        {"Down on the last row", "ab\r\ncd", 1, 1, {{Qt::Key_Down}}, "ab\r\ncd", 1, 1},
        {"Ctrl+Right to the next token", "select a, b", 0, 0, {{Qt::Key_Right, Qt::ControlModifier}}, "select a, b", 0, 7},
        {"Ctrl+Right over a symbol", "select a, b", 0, 7, {{Qt::Key_Right, Qt::ControlModifier}}, "select a, b", 0, 10},
        {"Ctrl+Left to the token's start", "select a, b", 0, 9, {{Qt::Key_Left, Qt::ControlModifier}}, "select a, b", 0, 7},
        {"Ctrl+Left at a row's start to the row above", "ab\r\ncd", 1, 0, {{Qt::Key_Left, Qt::ControlModifier}},
         "ab\r\ncd", 0, 2},
        {"Ctrl+Right at a row's end to the next row", "ab\r\ncd", 0, 2, {{Qt::Key_Right, Qt::ControlModifier}},
         "ab\r\ncd", 1, 0},
    };
    RunTypingCases(cases, std::size(cases));
}

TEST(Input, ShiftWithTheCaretKeysSelects)
{
    auto e = ShownEditor();
    e->Lines()->SetText("abc\r\ndef");
    e->SetRowCol(0, 1);
    Press(*e, {{Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Down, Qt::ShiftModifier}});
    // From column 1 Right moves to column 2 and Down to column 2 of the next row. The anchor stays
    // at column 1 through both keys.
    EXPECT_EQ(e->SelText(), QStringLiteral("bc\r\nde"));
    // Without Shift the selection goes.
    testsupport::keyTo(e.get(), Qt::Key_Left);
    EXPECT_FALSE(e->HasSelection());
}

// Half of 31 rows is 15 in whole numbers, and twice that is 30. The odd number of rows makes the
// order visible: doubling first and halving afterwards would give 31.
TEST(Input, PageDownMovesHalfAScreenTimesTheRange)
{
    auto e = ShownEditor();
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QString::number(i);
    e->Lines()->SetText(lines.join("\r\n"));
    // 31 whole rows in the view.
    int height = 200;
    // The row height depends on the font, so the window grows pixel by pixel until the count fits.
    // The events are processed each time so that the editor takes its new size before it is asked
    // again. The limit of 2000 ends the loop if 31 is never reached, and the assertion below then
    // reports it.
    while (e->RowCount() != 31 && height < 2000) {
        e->resize(400, ++height);
        QApplication::processEvents();
    }
    ASSERT_EQ(e->RowCount(), 31);
    e->Speed()->PageVerticalRange = 2;
    e->SetRowCol(3, 0);
    testsupport::keyTo(e.get(), Qt::Key_PageDown);
    // Caret and view move by the same 30 rows, from 3 to 33 and from 0 to 30, so the caret keeps
    // its place on the screen.
    EXPECT_EQ(e->Row(), 33);
    EXPECT_EQ(e->TopRow(), 30);
    testsupport::keyTo(e.get(), Qt::Key_PageUp);
    EXPECT_EQ(e->Row(), 3);
    EXPECT_EQ(e->TopRow(), 0);
}

// The caret starts one row above the bottom of the view. The first repeat reaches the edge with a
// single step, and the second, which starts at the edge, uses the accelerated one.
TEST(Input, RepeatingKeysAccelerateAtTheEdgeOfTheView)
{
    auto e = ShownEditor();
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QString::number(i);
    e->Lines()->SetText(lines.join("\r\n"));
    // The number of rows a repeated key moves once the caret is at the edge.
    e->Speed()->CaretVerticalAc = 3;
    // Takes the repeat flag as an argument because the same key must act differently when held and
    // when pressed once.
    const auto press = [&](Qt::Key key, bool repeat, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // A held key as the window system repeats it: QTest has no repeat of its own.
        qt_handleKeyEvent(testsupport::windowOf(e.get()), QEvent::KeyPress, key, mods, QString(), repeat);
        // Delivers what the key event queued before the rows are read.
        QCoreApplication::processEvents();
    };
    // The last row that fits in the view while row 0 is at the top.
    const int bottom = e->RowCount() - 1;
    e->SetRowCol(bottom - 1, 0);
    press(Qt::Key_Down, true);
    EXPECT_EQ(e->Row(), bottom) << "inside the view one row";
    press(Qt::Key_Down, true);
    EXPECT_EQ(e->Row(), bottom + 3) << "at the bottom edge the accelerated step";
    press(Qt::Key_Down, false);
    EXPECT_EQ(e->Row(), bottom + 4) << "without repeat one row";
    // Ctrl scrolls the view; the caret stays unless the view leaves it.
    const int top = e->TopRow();
    // Kept for comparison: after one row of scrolling the caret must still be on the same row of
    // the text, since that row is still in view.
    const int row = e->Row();
    press(Qt::Key_Down, false, Qt::ControlModifier);
    EXPECT_EQ(e->TopRow(), top + 1);
    EXPECT_EQ(e->Row(), row);
    // Puts the caret on the top row, which is top + 1 by now. Scrolling once more pushes that row
    // out of the view, so the caret has to follow to top + 2.
    e->SetRowCol(e->TopRow(), 0);
    press(Qt::Key_Down, false, Qt::ControlModifier);
    EXPECT_EQ(e->TopRow(), top + 2);
    EXPECT_EQ(e->Row(), top + 2);
}

TEST(Input, AnInputMethodResultIsOneUndoStep)
{
    auto e = ShownEditor();
    e->Lines()->SetText("ab");
    e->SetRowCol(0, 1);
    // The number of steps before the conversion, so the check below counts what the result adds.
    const int steps = e->EditorUndoObj()->UndoList().Count();
    // While the conversion is open its text stands at the caret and the caret hides.
    // An input method sends its events to the application's focus object.
    ASSERT_EQ(QGuiApplication::focusObject(), e.get());
    // Carries composing text and no commit string, so it opens a conversion without changing the
    // text of the editor.
    QInputMethodEvent composing(QStringLiteral("にほんご"), {});
    QApplication::sendEvent(QGuiApplication::focusObject(), &composing);
    EXPECT_EQ(e->PreeditText(), QStringLiteral("にほんご"));
    EXPECT_FALSE(e->CaretShowing());
    // Its composing text is empty, so the same event inserts the result and ends the conversion.
    QInputMethodEvent result;
    result.setCommitString(QStringLiteral("日本語です"));
    QApplication::sendEvent(QGuiApplication::focusObject(), &result);
    EXPECT_EQ(e->GetText(), QStringLiteral("a日本語ですb"));
    // Five characters arrive, but they must be undone together.
    EXPECT_EQ(e->EditorUndoObj()->UndoList().Count(), steps + 1);
    // The caret was at column 1, and five full-width characters add two columns each: 1 + 10 = 11.
    EXPECT_EQ(e->Col(), 11);
    EXPECT_TRUE(e->PreeditText().isEmpty());
    EXPECT_TRUE(e->CaretShowing());
    // Nothing echoes the result afterwards: the next character types normally.
    testsupport::keyTo(e.get(), Qt::Key_X);
    EXPECT_EQ(e->GetText(), QStringLiteral("a日本語ですxb"));
    // One undo takes back the typed x, the other the whole result.
    e->Undo();
    e->Undo();
    EXPECT_EQ(e->GetText(), QStringLiteral("ab"));
    // A conversion the input method never ends is over once a key reaches the editor.
    QApplication::sendEvent(QGuiApplication::focusObject(), &composing);
    EXPECT_FALSE(e->CaretShowing());
    // End moves the caret and leaves the text alone, so the last comparison with "ab" still holds.
    testsupport::keyTo(e.get(), Qt::Key_End);
    EXPECT_TRUE(e->PreeditText().isEmpty());
    EXPECT_TRUE(e->CaretShowing());
    // A read-only editor takes no result.
    e->SetReadOnly(true);
    // sendEvent does not take ownership of the event, so the same object can be sent a second
    // time.
    QApplication::sendEvent(QGuiApplication::focusObject(), &result);
    EXPECT_EQ(e->GetText(), QStringLiteral("ab"));
}

// ---- Mouse ------------------------------------------------------------------------------------

// The pointer moved with the button pressed before still down.
void MouseMove(TEditor& e, QPoint at, Qt::KeyboardModifiers mods = {})
{
    // The viewport receives the presses and releases too, so the points of one drag share its
    // coordinates.
    testsupport::moveMouse(e.viewport(), at, mods);
}

// The points lie on the left edge of a cell, which names the column exactly, and two pixels below
// the row's top, which keeps them inside the row.
TEST(Mouse, DraggingSelectsFromTheButtonDownPoint)
{
    auto e = ShownEditor();
    e->Lines()->SetText("abcd\r\nefgh");
    testsupport::press(e->viewport(), QPoint(CellLeft(*e, 1), CellTop(*e, 0) + 2));
    // A press alone sets the anchor and must not count as a selection yet.
    EXPECT_FALSE(e->Selected());
    MouseMove(*e, QPoint(CellLeft(*e, 3), CellTop(*e, 1) + 2));
    testsupport::release(e->viewport(), QPoint(CellLeft(*e, 3), CellTop(*e, 1) + 2));
    EXPECT_EQ(e->SelText(), QStringLiteral("bcd\r\nefg"));
    // Shift+click extends it.
    testsupport::click(e->viewport(), QPoint(CellLeft(*e, 4), CellTop(*e, 1) + 2), Qt::LeftButton, Qt::ShiftModifier);
    // The anchor is still at column 1 of row 0 from the drag; the click moves the other end from
    // column 3 to column 4.
    EXPECT_EQ(e->SelText(), QStringLiteral("bcd\r\nefgh"));
    // A plain click removes it and leaves no anchor.
    testsupport::click(e->viewport(), QPoint(CellLeft(*e, 2), CellTop(*e, 0) + 2));
    EXPECT_FALSE(e->HasSelection());
    EXPECT_EQ(e->Col(), 2);
}

TEST(Mouse, DraggingAboveTheTextScrollsUpOneRowPerMove)
{
    auto e = ShownEditor();
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("row %1").arg(i);
    e->Lines()->SetText(lines.join("\r\n"));
    // Scrolled to row 10, the view has rows above it to scroll to, and row 12, where the press
    // lands, is inside it.
    e->SetTopRow(10);
    e->SetRowCol(12, 0);
    testsupport::press(e->viewport(), CellCenter(*e, 12, 2));
    // One pixel above the first text row is enough to count as outside the text.
    const QPoint above(CellLeft(*e, 2), e->TopMargin() - 1);
    MouseMove(*e, above);
    EXPECT_EQ(e->TopRow(), 9);
    // Shifted by one pixel so that the pointer really moves. The second move takes the view from
    // row 9 to row 8.
    MouseMove(*e, above + QPoint(1, 0));
    EXPECT_EQ(e->TopRow(), 8);
    // Let go where the pointer rests: elsewhere the window system would move it there first.
    testsupport::release(e->viewport(), above + QPoint(1, 0));
    EXPECT_EQ(e->SelStrPosition().Sr, 8);
    EXPECT_EQ(e->SelStrPosition().Er, 12);
}

TEST(Mouse, TheLeftMarginSelectsWholeRows)
{
    auto e = ShownEditor();
    e->Lines()->SetText("ab\r\ncd\r\nef");
    // Three pixels left of the text, so inside the margin; the row is added to it as a vertical
    // offset.
    const QPoint margin(e->LeftMargin() - 3, 0);
    testsupport::press(e->viewport(), margin + QPoint(0, CellTop(*e, 1) + 2));
    // A whole row includes its line break, so the press selects "cd" and the CR LF behind it.
    EXPECT_EQ(e->SelText(), QStringLiteral("cd\r\n"));
    // Upward the row clicked stays selected.
    MouseMove(*e, margin + QPoint(0, CellTop(*e, 0) + 2));
    EXPECT_EQ(e->SelText(), QStringLiteral("ab\r\ncd\r\n"));
    // Downward to the end-of-text row.
    MouseMove(*e, margin + QPoint(0, CellTop(*e, 2) + 2));
    // The drag has crossed the clicked row from above to below, and row 1 must stay selected while
    // row 0 is given up. The last row has no line break, so the selection ends with its text.
    EXPECT_EQ(e->SelText(), QStringLiteral("cd\r\nef"));
    testsupport::release(e->viewport(), margin + QPoint(0, CellTop(*e, 2) + 2));
    // The end-of-text row alone.
    testsupport::click(e->viewport(), margin + QPoint(0, CellTop(*e, 2) + 2));
    EXPECT_EQ(e->SelText(), QStringLiteral("ef"));
}

// The selection is "bc" in "abc", and each case drops it at another place. Beyond the row's end
// the gap is filled: at column 5, "d" gets four blanks before "bc".
TEST(Mouse, DraggingTheSelectionMovesOrCopiesIt)
{
    const struct {
        const char* name;
        Qt::KeyboardModifiers mods;
        // Row and column of the drop, counted in the text as it was before the drag.
        int row;
        int col;
        const char* expected;
    } cases[] = {
        {"move beyond a row's end", {}, 1, 5, "a\r\nd    bc"},
        {"copy with Ctrl", Qt::ControlModifier, 1, 5, "abc\r\nd    bc"},
        {"move to an earlier place", {}, 1, 0, "a\r\nbcd"},
        {"drop onto the selection itself", {}, 0, 2, "abc\r\nd"},
    };
    for (const auto& c : cases) {
        auto e = ShownEditor();
        e->Lines()->SetText("abc\r\nd");
        e->SetSelStart(1);
        e->SetSelLength(2);
        const QPoint inside = CellCenter(*e, 0, 1);
        testsupport::press(e->viewport(), inside);
        // A press inside the selection keeps it and waits, because it may begin a drag or be a
        // plain click.
        EXPECT_EQ(e->SelDragState(), sdInit) << c.name;
        // One column of movement turns the waiting press into a drag.
        MouseMove(*e, inside + QPoint(e->ColWidth(), 0), c.mods);
        EXPECT_EQ(e->SelDragState(), sdDragging) << c.name;
        const QPoint drop(CellLeft(*e, c.col) + 1, CellTop(*e, c.row) + 2);
        MouseMove(*e, drop, c.mods);
        // Ctrl is held during the moves and at the release alike, so the case does not depend on
        // which of them decides between moving and copying.
        testsupport::release(e->viewport(), drop, Qt::LeftButton, c.mods);
        EXPECT_EQ(e->SelDragState(), sdNone) << c.name;
        EXPECT_EQ(e->GetText(), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_FALSE(e->HasSelection()) << c.name;
        // A drop onto the selection itself changes nothing, so there is no step to undo. In the
        // other cases taking out the text and inserting it must be a single step.
        if (e->GetText() != QStringLiteral("abc\r\nd")) {
            e->Undo();
            EXPECT_EQ(e->GetText(), QStringLiteral("abc\r\nd")) << c.name << " (one undo)";
        }
    }
}

// The press lands inside "bcd" and could have started a drag. Without a move in between, the click
// has to end as an ordinary one, with the caret at column 2 and no selection.
TEST(Mouse, AClickInsideTheSelectionWithoutMovingDropsIt)
{
    auto e = ShownEditor();
    e->Lines()->SetText("abcdef");
    e->SetSelStart(1);
    e->SetSelLength(3);
    testsupport::click(e->viewport(), CellCenter(*e, 0, 2));
    EXPECT_FALSE(e->HasSelection());
    EXPECT_EQ(e->Col(), 2);
    EXPECT_EQ(e->GetText(), QStringLiteral("abcdef"));
}

TEST(Mouse, TheCursorShowsWhatAPressWouldDo)
{
    auto e = ShownEditor();
    e->Lines()->SetText("abcdef");
    e->SetSelStart(1);
    e->SetSelLength(3);
    // With columns 1 to 3 selected, the cell of column 2 lies inside the selection and the cell of
    // column 5 outside it.
    const struct {
        const char* name;
        QPoint at;
        TEditorMouseCursorState state;
    } cases[] = {
        {"left margin", QPoint(e->LeftMargin() - 2, CellTop(*e, 0) + 2), mcLeftMargin},
        {"inside the selection", CellCenter(*e, 0, 2), mcInSel},
        {"elsewhere", CellCenter(*e, 0, 5), mcClient},
    };
    for (const auto& c : cases) {
        // No button is down, so the pointer passes over the text and the selection stays the same
        // for the next case.
        MouseMove(*e, c.at);
        EXPECT_EQ(e->CursorState(), c.state) << c.name;
    }
}

} // namespace
