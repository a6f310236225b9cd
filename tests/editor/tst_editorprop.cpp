// The editor property set: copying to and from editors, its events, and the EDITOR key.
#include "editortestsupport.h"

#include "editor/editorprop.h"
#include "editor/editorsettings.h"

#include <gtest/gtest.h>

namespace {

// Setting the colour it already has must not raise the event; only the second call brings a new
// value.
TEST(EditorProp, ColorEventFiresOnlyOnAChange)
{
    TEditorProp prop;
    int calls = 0;
    prop.OnColorChange = [&](TEditorProp*) { ++calls; };
    prop.SetColor(prop.Color());
    EXPECT_EQ(calls, 0);
    prop.SetColor(0x123456);
    EXPECT_EQ(calls, 1);
}

// The values go from the set into an editor and from there into a second, fresh set. Each of them
// is given explicitly, so that a setting left out of the copy shows up as a difference.
TEST(EditorProp, AssignToAnEditorAndBack)
{
    TEditorProp prop;
    prop.SetColor(0x00FFFF);
    prop.Caret()->SetTabSpaceCount(4);
    prop.Leftbar()->SetVisible(true);
    prop.View()->SetCommenter(QStringLiteral("--"));
    prop.View()->Colors()->Reserve()->SetColor(0xFF0000);
    prop.SetScrollBars(ssBoth);
    prop.WrapOption()->SetWrapByte(40);
    TWordList words;
    words.SetStrings({"select", "from"});
    prop.SetReserveWordList(words);

    TEditorCore editor;
    // The text is touched before the assignment, so the CanUndo check below does not merely look
    // at an editor in which nothing has ever happened.
    editor.Lines()->Add("x");
    prop.AssignTo(editor);
    EXPECT_EQ(editor.Color(), 0x00FFFFu);
    EXPECT_EQ(editor.Caret()->TabSpaceCount(), 4);
    EXPECT_TRUE(editor.Leftbar()->Visible());
    EXPECT_EQ(editor.View()->Commenter(), QStringLiteral("--"));
    EXPECT_EQ(editor.View()->Colors()->Reserve()->Color(), 0xFF0000u);
    EXPECT_EQ(editor.ScrollBars(), ssBoth);
    EXPECT_EQ(editor.WrapOption()->WrapByte(), 40);
    // The list was filled in lower case, so this also shows that reserved words are found without
    // regard to case.
    EXPECT_TRUE(editor.ReserveWordList().Find("SELECT"));
    EXPECT_FALSE(editor.CanUndo());  // the caret settings changed

    // The way back is tested on a new set, which cannot still hold the values from above.
    TEditorProp back;
    back.Assign(editor);
    EXPECT_EQ(back.Color(), 0x00FFFFu);
    EXPECT_EQ(back.Caret()->TabSpaceCount(), 4);
    EXPECT_EQ(back.WrapOption()->WrapByte(), 40);
    EXPECT_EQ(back.ReserveWordList().Count(), 2);
}

// The wrapping rules have to be in place when wrapping is switched on, since that is when the rows
// are broken. The text is loaded beforehand, so the assignment has to wrap rows that already
// exist.
TEST(EditorProp, WordWrapIsSwitchedAfterTheRulesAreCopied)
{
    TWrappingEditor editor(4);
    editor.Lines()->SetText("abcdefgh\r\n");
    TEditorProp prop;
    prop.SetWordWrap(true);
    prop.AssignTo(editor);
    EXPECT_TRUE(editor.WordWrap());
    // In this notation ">" follows a row that goes on in the next one, and "|" a row that ends
    // with a line break. Eight characters in rows of four give two rows.
    EXPECT_EQ(Rows(editor), QStringLiteral("abcd>efgh|"));
}

// Copying from set to set takes the extensions and the hit style along, and HasExt ignores case.
// The receiving set changes its hit style without raising OnHitStyleChange, so a handler cannot
// rely on that event to notice an assignment.
TEST(EditorProp, AssignFromAnotherSetCopiesExtensions)
{
    TEditorProp a;
    a.SetFileExtList({"sql", "txt"});
    a.SetHitStyle(hsDraw);
    TEditorProp b;
    int hitEvents = 0;
    b.OnHitStyleChange = [&](TEditorProp*) { ++hitEvents; };
    a.AssignTo(b);
    EXPECT_TRUE(b.HasExt("SQL"));
    EXPECT_EQ(b.HitStyle(), hsDraw);
    EXPECT_EQ(hitEvents, 0);
}

// Besides the stored values, applying the settings also sets things that the settings record does
// not carry, such as KeepCaret, the image bar, the left margin and the comment brackets. Both
// kinds are checked here.
TEST(EditorSettings, DefaultsApplyWithTheFixedSettings)
{
    TEditorSettings stored;
    TEditorProp prop;
    ApplyEditorSettings(stored, {"select", "from"}, prop);
    EXPECT_EQ(prop.Font().family(), stored.FontName);
    EXPECT_EQ(prop.Font().pointSize(), 12);
    EXPECT_TRUE(prop.Font().fixedPitch());
    EXPECT_FALSE(prop.Caret()->AutoIndent);
    EXPECT_TRUE(prop.Caret()->NextLine);
    EXPECT_TRUE(prop.Caret()->KeepCaret);
    EXPECT_FALSE(prop.Imagebar()->Visible());
    EXPECT_EQ(prop.Leftbar()->Column(), 5);
    EXPECT_EQ(prop.Leftbar()->BkColor(), clBtnFace);
    EXPECT_EQ(prop.Margin()->Left(), 2);
    EXPECT_EQ(prop.ScrollBars(), ssBoth);
    EXPECT_FALSE(prop.Marks()->EofMark()->Visible());
    EXPECT_TRUE(prop.Marks()->RetMark()->Visible());
    // Colours have blue in the high byte: 0x808000 is a teal, and the reserved words' 0xFF0000
    // below is blue, not red.
    EXPECT_EQ(prop.Marks()->RetMark()->Color(), 0x808000u);
    EXPECT_EQ(prop.View()->Commenter(), QStringLiteral("--"));
    EXPECT_EQ(prop.View()->DoubleQuotation(), QStringLiteral("\""));
    // The count is asserted because the next two lines read item 0, which must exist.
    ASSERT_EQ(prop.View()->Brackets()->Count(), 1);
    EXPECT_EQ(prop.View()->Brackets()->BracketItems(0)->RightBracket, QStringLiteral("*/"));
    EXPECT_EQ(prop.View()->Brackets()->BracketItems(0)->ItemColor()->Color(), 0x008000u);
    EXPECT_EQ(prop.View()->Colors()->Reserve()->Color(), 0xFF0000u);
    EXPECT_EQ(prop.View()->Colors()->Hit()->BkColor(), 0xC0C0C0u);
    EXPECT_EQ(prop.ReserveWordList().Count(), 2);
}

// Every colour that is not clNone has a value of its own, so two of them swapped on the way in or
// out would be noticed. The switches cannot show that, as they have only two values.
TEST(EditorSettings, RoundTripOfEveryValue)
{
    TEditorSettings stored;
    stored.FontName = QStringLiteral("Noto Sans Mono CJK JP");
    stored.FontSize = 10;
    stored.FontColor = 0x112233;
    stored.Color = 0x445566;
    stored.AutoIndent = stored.BackSpaceUnIndent = stored.FreeCaret = stored.InTab = true;
    stored.NextLine = false;
    stored.TabIndent = stored.SoftTab = true;
    stored.TabSize = 4;
    stored.SelMove = false;
    stored.ShowRecNo = stored.ShowRuler = false;
    stored.RulerSize = 8;
    stored.EOFColor = 0x0000FF;
    // For the marks, clNone means "not shown". It has to survive the round trip as clNone,
    // although in the property set it turns into a hidden mark.
    stored.CRColor = clNone;
    stored.ULColor = 0x00FF00;
    stored.TABColor = clNone;
    stored.SemiSpaceColor = 0x010203;
    stored.SpaceColor = clNone;
    stored.CommentColor = 0x0A0B0C;
    stored.CommentBkColor = 0x0D0E0F;
    stored.ConstColor = 0x101112;
    stored.ConstBkColor = 0x131415;
    stored.ReserveColor = 0x161718;
    stored.ReserveBkColor = 0x191A1B;
    stored.SearchColor = 0x1C1D1E;
    stored.SearchBkColor = 0x1F2021;

    TEditorProp prop;
    ApplyEditorSettings(stored, {}, prop);
    // The end-of-text mark was given a colour and is visible; the line-break mark was given clNone
    // and is not.
    EXPECT_TRUE(prop.Marks()->EofMark()->Visible());
    EXPECT_FALSE(prop.Marks()->RetMark()->Visible());
    TEditorSettings read;
    ReadEditorSettings(prop, read);
    // Both records are compared as one tuple. A setting added to TEditorSettings is not covered
    // until it is listed here and given a value above.
    const auto fields = [](const TEditorSettings& s) {
        return std::make_tuple(s.FontName, s.FontSize, s.FontColor, s.Color, s.AutoIndent, s.BackSpaceUnIndent,
                               s.FreeCaret, s.InTab, s.NextLine, s.TabIndent, s.SoftTab, s.TabSize, s.SelMove,
                               s.ShowRecNo, s.ShowRuler, s.RulerSize, s.EOFColor, s.CRColor, s.ULColor, s.TABColor,
                               s.SemiSpaceColor, s.SpaceColor, s.CommentColor, s.CommentBkColor, s.ConstColor,
                               s.ConstBkColor, s.ReserveColor, s.ReserveBkColor, s.SearchColor, s.SearchBkColor);
    };
    EXPECT_EQ(fields(read), fields(stored));
}

} // namespace
