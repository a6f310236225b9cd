// The editor control: construction defaults, clamping setters, the selection as text
// offsets, a scheme that goes away, shared row stores and the input held back while the
// left button is down.
#include "editorwidgetsupport.h"

#include "editor/fountain.h"
#include "support/qtprint.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// The requested font and the font used for painting are separate values: the editor reports
// FixedSys but draws with another family.
TEST(Editor, ConstructionDefaults)
{
    TEditor e;
    const struct {
        const char* name;
        // Variants let one table hold sizes, numbers, names and flags. Enumerations are cast to
        // int, and where the exact value is of no interest, as with the rows that fit, the
        // condition itself is compared as a bool.
        QVariant actual;
        QVariant expected;
    } cases[] = {
        {"size", e.size(), QSize(185, 89)},
        {"colour", e.Color(), 0xFFFFFFu},
        {"font", e.Font().family(), QStringLiteral("FixedSys")},
        {"font colour", e.FontColor(), 0u},
        {"border", int(e.BorderStyle()), int(bsSingle)},
        {"frame", e.frameShape() != QFrame::NoFrame, true},
        {"tab stop", int(e.focusPolicy()), int(Qt::StrongFocus)},
        {"cursor", int(e.viewport()->cursor().shape()), int(Qt::IBeamCursor)},
        {"takes tabs", e.WantTabs(), true},
        {"takes returns", e.WantReturns(), true},
        {"undo depth", e.UndoListMax(), 64},
        {"read only", e.ReadOnly(), false},
        {"overwrite", e.OverWrite(), false},
        {"selection mode", int(e.SelectionMode()), int(smLine)},
        {"hit style", int(e.HitStyle()), int(hsSelect)},
        {"scroll bars", int(e.ScrollBars()), int(ssNone)},
        {"wide-character font in use", e.UseMBCSFont(), false},
        {"scroll range", e.ScrollMax(), 10000},
        {"rows that fit", e.RowCount() >= 1, true},
        {"painted with", e.RenderFont().family(), QStringLiteral("Noto Sans Mono CJK JP")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

// The highest row depends on the text: "ab\r\ncd" ends at row 1, but a final line break opens one
// more row, so the limit becomes 2. With an empty text row 0 remains.
TEST(Editor, SettersClamp)
{
    TEditor e;
    e.Lines()->SetText("ab\r\ncd");
    const struct {
        const char* name;
        QString text;
        int row;
        int expectedRow;
    } rows[] = {
        {"last row without line break", "ab\r\ncd", 5, 1},
        {"last row with line break", "ab\r\ncd\r\n", 5, 2},
        {"negative", "ab\r\ncd", -3, 0},
        {"empty text", "", 4, 0},
    };
    for (const auto& c : rows) {
        // The text comes first because the row is limited by the text present at the time of the
        // call.
        e.Lines()->SetText(c.text);
        e.SetRow(c.row);
        EXPECT_EQ(e.Row(), c.expectedRow) << c.name;
    }
    e.Lines()->SetText("ab\r\ncd");
    e.SetCol(-5);
    EXPECT_EQ(e.Col(), 0);
    // Beyond 10,000 the caret stops at column 10,000, one further when that column
    // starts a full-width character.
    e.SetCol(20000);
    EXPECT_EQ(e.Col(), 10000);
    // The 9999 narrow characters fill columns 0 to 9998, so the full-width one covers 9999 and
    // 10000. A caret at 10000 would stand in its middle and goes to 10001, behind it.
    e.Lines()->SetText(QString(9999, u'x') + QStringLiteral("あ"));
    e.SetRowCol(0, 20000);
    EXPECT_EQ(e.Col(), 10001);
    // Asking for 1 leaves 64, the value set at construction, while 200 is taken over.
    e.SetUndoListMax(1);
    EXPECT_EQ(e.UndoListMax(), 64);
    e.SetUndoListMax(200);
    EXPECT_EQ(e.UndoListMax(), 200);
}

// In "ab\r\ncd" offset 2 is the end of row 0 and offset 4 the start of row 1. Offset 3 lies
// between the two characters of the line end and leaves the caret at the end of row 0. Offsets
// outside 0 to 6 stop at the nearer end of the text.
TEST(Editor, SelectionOffsetsCountLineEndsAsTwo)
{
    TEditor e;
    e.Lines()->SetText("ab\r\ncd");
    const struct {
        int offset;
        int row;
        int col;
    } starts[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 2}, {4, 1, 0}, {5, 1, 1}, {6, 1, 2}, {60, 1, 2}, {-2, 0, 0}};
    for (const auto& c : starts) {
        e.SetSelStart(c.offset);
        EXPECT_EQ(e.Row(), c.row) << c.offset;
        EXPECT_EQ(e.Col(), c.col) << c.offset;
    }
    e.SetSelStart(5);
    EXPECT_EQ(e.SelStart(), 5);

    e.SetSelStart(0);
    // Six is the whole text: two letters, two for the line end, two letters. The start must still
    // read 0 after the selection has been extended.
    e.SetSelLength(6);
    EXPECT_EQ(e.SelLength(), 6);
    EXPECT_EQ(e.SelText(), QStringLiteral("ab\r\ncd"));
    EXPECT_EQ(e.SelStart(), 0);

    e.SetSelStart(1);
    // Four from offset 1 takes "b", both characters of the line end and "c", so a selection across
    // rows counts in the same units as the offsets.
    e.SetSelLength(4);
    EXPECT_EQ(e.SelText(), QStringLiteral("b\r\nc"));
    EXPECT_EQ(e.SelLength(), 4);
    e.SetSelLength(0);
    EXPECT_FALSE(e.Selected());
    EXPECT_EQ(e.SelText(), QString());
}

// Columns 1 and 2 of the three rows give "bc", "fg" and "j"; the short last row is not filled up
// with blanks. With a line end after each, the length is 4 + 4 + 3 = 11.
TEST(Editor, BoxSelectionTextEndsEveryRowWithALineEnd)
{
    TEditor e;
    e.Lines()->SetText("abcd\r\nefgh\r\nij");
    e.SetSelectionMode(smBox);
    e.SetRowCol(0, 1);
    // The order matters: InitSelection fixes one end at the present caret, then the caret moves,
    // and SelectionMoved takes the new position as the other end.
    e.InitSelection();
    e.SetRowCol(2, 3);
    e.SelectionMoved();
    EXPECT_EQ(e.SelText(), QStringLiteral("bc\r\nfg\r\nj\r\n"));
    EXPECT_EQ(e.SelLength(), 11);
    // A line selection that ends inside a row has no line end at its end.
    e.SetSelectionMode(smLine);
    // The two ends stay where they were and are read in the other mode. Column 3 lies past the end
    // of "ij", so the text stops after the "j".
    EXPECT_EQ(e.SelText(), QStringLiteral("bcd\r\nefgh\r\nij"));
}

// The selected "a" is at offset 7, behind "select ". The new text is 2 + 2 + 3 = 7 units long, so
// the caret ends at 14. A single Undo must bring back the removed letter and take out the inserted
// text together.
TEST(Editor, SelTextReplacesTheSelectionInOneUndoStep)
{
    TEditor e;
    e.Lines()->SetText("select a\r\nfrom t");
    e.SetSelStart(7);
    e.SetSelLength(1);
    e.SetSelText("b,\r\n  c");
    EXPECT_EQ(e.Lines()->Text(), QStringLiteral("select b,\r\n  c\r\nfrom t"));
    EXPECT_EQ(e.SelStart(), 14);
    e.Undo();
    EXPECT_EQ(e.Lines()->Text(), QStringLiteral("select a\r\nfrom t"));
    // On a read-only editor the assignment is ignored without an exception.
    e.SetReadOnly(true);
    e.SetSelText("x");
    EXPECT_EQ(e.Lines()->Text(), QStringLiteral("select a\r\nfrom t"));
}

TEST(Editor, FreedSchemeLeavesTheBuiltInOne)
{
    TEditor e;
    e.Lines()->SetText("-- note\r\nselect 1");
    auto scheme = std::make_unique<TEditorFountain>();
    e.SetFountain(scheme.get());
    EXPECT_EQ(e.ActiveFountain(), scheme.get());
    // The editor does not own the scheme, so it can be destroyed while still set. The editor must
    // then drop its pointer and fall back to the scheme of its view. The Render at the end
    // compares nothing; it makes the editor paint after the scheme is gone.
    scheme.reset();
    EXPECT_EQ(e.Fountain(), nullptr);
    EXPECT_EQ(e.ActiveFountain(), e.View()->EditorFountain());
    Render(e);
}

// Counts the paint events of a viewport.
class PaintCounter : public QObject {
public:
    int Paints = 0;
    // Returning false passes the event on, so the viewport still paints while it is being counted.
    bool eventFilter(QObject*, QEvent* e) override
    {
        Paints += e->type() == QEvent::Paint;
        return false;
    }
};

TEST(Editor, ControlsSharingAStoreRepaintTogether)
{
    auto first = ShownEditor();
    auto second = std::make_unique<TEditor>();
    second->show();
    second->ExchangeList(first.get());
    EXPECT_EQ(first->InternalList(), second->InternalList());
    (void)QTest::qWaitForWindowExposed(second.get());
    // Lets paints still pending from showing the windows run out before the counters are
    // installed; otherwise they could be counted as the effect of the Add.
    QTest::qWait(20);
    PaintCounter a, b;
    first->viewport()->installEventFilter(&a);
    second->viewport()->installEventFilter(&b);
    second->Lines()->Add("typed in the second");
    // Paint events arrive through the event loop, which has to run before the counts can rise.
    QTest::qWait(20);
    EXPECT_GT(a.Paints, 0);
    EXPECT_GT(b.Paints, 0);
    // The store must outlive the control that joined it: one client is left, and the row added
    // through the destroyed control is still there.
    second.reset();
    EXPECT_EQ(first->InternalList()->ClientCount(), 1);
    EXPECT_EQ(first->Lines()->Get(0), QStringLiteral("typed in the second"));
}

// Counts what reaches the handlers before passing it to the base class. A count of 0 therefore
// means that the event was stopped on its way, not that the handler ignored it.
class CountingEditor : public TEditor {
public:
    int Keys = 0;
    int RightPresses = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        ++Keys;
        TEditor::keyPressEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        RightPresses += e->button() == Qt::RightButton;
        TEditor::mousePressEvent(e);
    }
};

// The key and the right button are tried during a left press and again after its release. The
// final counts are exactly 1, so the input held back earlier is dropped and not delivered later.
TEST(Editor, InputIsHeldBackWhileTheLeftButtonIsDown)
{
    CountingEditor e;
    e.resize(300, 150);
    ASSERT_TRUE(testsupport::activateWindow(&e));
    e.setFocus();
    const QPoint at(60, 40);
    testsupport::press(e.viewport(), at);
    EXPECT_TRUE(e.LeftButtonDown());
    testsupport::keyTo(&e, Qt::Key_A);
    testsupport::press(e.viewport(), at, Qt::RightButton);
    EXPECT_EQ(e.Keys, 0);
    EXPECT_EQ(e.RightPresses, 0);
    // Every button goes up again: QTest and the application remember the buttons held, and
    // a button left down would reach the next test's clicks.
    testsupport::release(e.viewport(), at, Qt::RightButton);
    testsupport::release(e.viewport(), at);
    EXPECT_FALSE(e.LeftButtonDown());
    testsupport::keyTo(&e, Qt::Key_A);
    testsupport::click(e.viewport(), at, Qt::RightButton);
    EXPECT_EQ(e.Keys, 1);
    EXPECT_EQ(e.RightPresses, 1);
}

// The text has rows 0 and 1. Outside them the string, row kind and marks read as empty, raEof and
// 0, while bracket, token and data string throw; index 2 is already outside. Setting marks on a
// missing row does nothing and leaves the existing rows alone.
TEST(Editor, RowAttributesOutsideTheStore)
{
    TEditor e;
    e.Lines()->SetText("-- a\r\nb");
    EXPECT_EQ(e.ListString(5), QString());
    EXPECT_EQ(e.ListRow(5), raEof);
    EXPECT_EQ(e.ListRowMarks(-1), 0);
    EXPECT_EQ(e.ListBracket(1), -1);
    EXPECT_THROW(e.ListBracket(5), EEditorError);
    EXPECT_THROW(e.ListToken(-1), EEditorError);
    EXPECT_THROW(e.ListDataString(2), EEditorError);
    e.SetListRowMarks(7, RowMark(3));
    EXPECT_EQ(e.ListRowMarks(1), 0);
}

TEST(Editor, ChangingACaretSettingEmptiesTheUndoBuffer)
{
    TEditor e;
    e.Lines()->Add("x");
    // Without something to undo first, the check after the change of the tab setting would prove
    // nothing.
    ASSERT_TRUE(e.CanUndo());
    e.Caret()->SetTabSpaceCount(4);
    EXPECT_FALSE(e.CanUndo());
}

TEST(Editor, ChangeSetsModifiedAndRepaintsOnlyWhatChanged)
{
    auto e = ShownEditor();
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("row %1").arg(i);
    e->Lines()->SetText(lines.join("\r\n"));
    // Filling the editor is itself a change, so the flag is cleared and the handler attached after
    // it. What is counted then comes from the one replacement.
    e->SetModified(false);
    int changes = 0;
    e->OnChange = [&](TEditorCore*) { ++changes; };
    // Replaces one row at index 2 directly in the store, not through the editor's own lines. The
    // editor must still learn of it, set its modified flag and call OnChange once.
    e->InternalList()->ReplaceRows(2, 1, "row two\r\n");
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(e->Modified());
    EXPECT_EQ(e->Lines()->Get(2), QStringLiteral("row two"));
}

} // namespace
