// Clamps and defaults of the editor's property objects.
#include "editor/edtprop.h"

#include <gtest/gtest.h>

namespace {

// setAndRead calls the setter and returns what the getter then says, so expected is the value kept
// after clamping, not the one passed in.
struct ClampCase {
    const char* name;
    std::function<int(int)> setAndRead;
    int value;
    int expected;
};

TEST(PropertyClamps, Table)
{
    // The lambdas below hold references to these objects, which therefore have to outlive the
    // table. The cases share them, but each sets its value before reading it, so their order does
    // not matter.
    TEditorCaret caret;
    TEditorRuler ruler;
    TEditorLeftbar leftbar;
    TEditorMargin margin;
    TEditorImagebar imagebar;
    TEditorWrapOption wrap;
    auto tab = [&](int v) { caret.SetTabSpaceCount(v); return caret.TabSpaceCount(); };
    auto gauge = [&](int v) { ruler.SetGaugeRange(v); return ruler.GaugeRange(); };
    auto column = [&](int v) { leftbar.SetColumn(v); return leftbar.Column(); };
    auto left = [&](int v) { margin.SetLeft(v); return margin.Left(); };
    auto digit = [&](int v) { imagebar.SetDigitWidth(v); return imagebar.DigitWidth(); };
    auto wrapByte = [&](int v) { wrap.SetWrapByte(v); return wrap.WrapByte(); };
    // Tab widths stay within 2 to 8 and odd ones drop to the even number below: 5 becomes 4, and 9
    // becomes 8. The gauge ends at 8 or 10, with 9 going down to 8. The other properties are cut
    // at their limits, as when a wrap of 10 rises to 20 and 300 falls to 250.
    const ClampCase cases[] = {
        {"tab 1", tab, 1, 2},       {"tab 3", tab, 3, 2},         {"tab 5", tab, 5, 4},
        {"tab 9", tab, 9, 8},       {"tab 100", tab, 100, 8},     {"tab 6", tab, 6, 6},
        {"gauge 9", gauge, 9, 8},   {"gauge 20", gauge, 20, 10},  {"gauge 0", gauge, 0, 8},
        {"column 0", column, 0, 1}, {"column 12", column, 12, 8}, {"margin -5", left, -5, 0},
        {"margin 250", left, 250, 100}, {"digit 101", digit, 101, 100},
        {"wrap 10", wrapByte, 10, 20}, {"wrap 300", wrapByte, 300, 250},
    };
    for (const ClampCase& c : cases)
        EXPECT_EQ(c.setAndRead(c.value), c.expected) << c.name;
}

struct Listener {
    int calls = 0;
    void Changed(TPersistent*) { ++calls; }
};

TEST(PropertyObjects, SettersReportOnlyChangesAndFieldsNothing)
{
    TEditorCaret caret;
    Listener l;
    caret.OnChange = TChangeHandler::Of<&Listener::Changed>(&l);
    // 8 is already the default, so setting it reports nothing; 4 is a real change.
    caret.SetTabSpaceCount(8);
    EXPECT_EQ(l.calls, 0);
    caret.SetTabSpaceCount(4);
    EXPECT_EQ(l.calls, 1);
    // These two are public fields without a setter, so an owner that depends on them is not told
    // and has to read them when needed.
    caret.AutoIndent = false;
    caret.Cursors()->DefaultCursor = 0;
    EXPECT_EQ(l.calls, 1);
}

TEST(PropertyObjects, ViewQuotationKeepsOneCharacter)
{
    TEditorViewInfo view;
    Listener l;
    view.OnChange = TChangeHandler::Of<&Listener::Changed>(&l);
    view.SetQuotation(QStringLiteral("'abc"));
    EXPECT_EQ(view.Quotation(), QStringLiteral("'"));
    EXPECT_EQ(l.calls, 1);
    // An empty quotation is accepted and counts as the second change.
    view.SetQuotation(QString());
    EXPECT_EQ(view.Quotation(), QString());
    // The third call comes from a nested colour item, whose change is passed up to the view's own
    // handler.
    view.Colors()->Int()->SetColor(0x123);
    EXPECT_EQ(l.calls, 3);
}

TEST(PropertyObjects, Defaults)
{
    TEditorCaret caret;
    EXPECT_TRUE(caret.AutoCursor);
    EXPECT_TRUE(caret.FreeCaret);
    EXPECT_FALSE(caret.KeepCaret);
    EXPECT_EQ(caret.TabSpaceCount(), 8);
    EXPECT_EQ(caret.Cursors()->DefaultCursor, -4);
    EXPECT_EQ(caret.Cursors()->LeftMarginCursor, crRightArrow());
    // The copy cursor needs a value of its own; sharing one with the margin arrow would make the
    // two indistinguishable.
    EXPECT_NE(caret.Cursors()->DragSelCopyCursor, caret.Cursors()->LeftMarginCursor);
    TEditorMargin margin;
    EXPECT_EQ(margin.Left(), 19);
    EXPECT_EQ(margin.Top(), 2);
    TEditorMarks marks;
    EXPECT_EQ(marks.RetMark()->Color(), clGray);
    EXPECT_FALSE(marks.EofMark()->Visible());
    TEditorLeftbar leftbar;
    EXPECT_EQ(leftbar.Column(), 4);
    EXPECT_EQ(leftbar.BkColor(), clSilver);
    TEditorImagebar imagebar;
    EXPECT_TRUE(imagebar.Visible());
    TEditorWrapOption wrap;
    EXPECT_EQ(wrap.WrapByte(), 80);
    // The string is compared exactly, so the order of the full-width and half-width opening
    // brackets counts too.
    EXPECT_EQ(wrap.LeadStr(), QStringLiteral("（［｛「『([{｢"));
}

} // namespace
