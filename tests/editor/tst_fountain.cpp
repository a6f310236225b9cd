// Notification bases, colouring schemes and colour items.
#include "editor/edtprop.h"
#include "editor/fountain.h"

#include <gtest/gtest.h>

namespace {

// It counts the notifications and remembers the last sender, so a test can tell which object
// reported a change.
struct Listener {
    int calls = 0;
    TPersistent* sender = nullptr;
    void Changed(TPersistent* s)
    {
        ++calls;
        sender = s;
    }
};

TEST(MethodList, RemoveTakesOutTheLaterRegistration)
{
    Listener a;
    Listener b;
    TNotifyEventList list(nullptr);
    list.Add(TChangeHandler::Of<&Listener::Changed>(&a));
    list.Add(TChangeHandler::Of<&Listener::Changed>(&b));
    list.Add(TChangeHandler::Of<&Listener::Changed>(&a));
    // One call removes a single registration although the same handler is listed twice, so a is
    // still called once. Code that registers twice has to remove twice.
    list.Remove(TChangeHandler::Of<&Listener::Changed>(&a));
    list.Changed();
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    list.Remove(TChangeHandler::Of<&Listener::Changed>(&a));
    // By now a is no longer in the list. Removing it again has to leave b's registration alone,
    // which the second round of calls confirms.
    list.Remove(TChangeHandler::Of<&Listener::Changed>(&a));
    list.Changed();
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 2);
}

TEST(NotifyPersistent, EndUpdateFiresOnceWhetherOrNotAnythingChanged)
{
    Listener l;
    TEditorMark mark;
    mark.OnChange = TChangeHandler::Of<&Listener::Changed>(&l);
    mark.BeginUpdate();
    // Updates nest, and the first EndUpdate stays silent because the outer one is still open. Only
    // the call that closes the last level notifies.
    mark.BeginUpdate();
    mark.SetColor(0x123456);
    mark.EndUpdate();
    EXPECT_EQ(l.calls, 0);
    mark.EndUpdate();
    EXPECT_EQ(l.calls, 1);
    // An empty pair notifies as well, so listeners cannot conclude from the call that a value is
    // different.
    mark.BeginUpdate();
    mark.EndUpdate();
    EXPECT_EQ(l.calls, 2);
}

class FountainTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Two listeners take the part of two editors sharing one scheme. They are registered
        // before each test, so any broadcast a test causes is counted from zero.
        fountain.NotifyEventList()->Add(TChangeHandler::Of<&Listener::Changed>(&editor1));
        fountain.NotifyEventList()->Add(TChangeHandler::Of<&Listener::Changed>(&editor2));
    }
    TEditorFountain fountain;
    Listener editor1;
    Listener editor2;
};

TEST_F(FountainTest, ColourChangeBroadcastsOnlyWhenTheValueDiffers)
{
    // clNone is the value the item already has, so setting it is no change and nothing is sent.
    fountain.Colors()->Ank()->SetColor(clNone);
    EXPECT_EQ(editor1.calls, 0);
    fountain.Colors()->Ank()->SetColor(0x0000FF);
    EXPECT_EQ(editor1.calls, 1);
    EXPECT_EQ(editor2.calls, 1);
    // The sender is the scheme and not the colour item, so a listener does not learn which item
    // changed.
    EXPECT_EQ(editor1.sender, &fountain);
}

TEST_F(FountainTest, ReserveIsOneItemSeenFromBothSides)
{
    // Both ways lead to the same item, so a value written through one is read through the other.
    // The two writes cause two broadcasts, not four.
    fountain.Reserve()->SetColor(0xFF0000);
    EXPECT_EQ(fountain.Colors()->Reserve()->Color(), 0xFF0000u);
    fountain.Colors()->Reserve()->SetBkColor(0x00FF00);
    EXPECT_EQ(fountain.Reserve()->BkColor(), 0x00FF00u);
    EXPECT_EQ(editor1.calls, 2);
}

TEST_F(FountainTest, SameColorSparesSelectAndHitWithOneBroadcast)
{
    // Many items change but only one broadcast goes out. Select keeps its white and Hit its
    // clNone.
    fountain.SameColor(0x0000FF);
    EXPECT_EQ(editor1.calls, 1);
    for (TFountainColor* c : fountain.Colors()->Items())
        if (c == fountain.Colors()->Select())
            EXPECT_EQ(c->Color(), clWhite);
        else if (c == fountain.Colors()->Hit())
            EXPECT_EQ(c->Color(), clNone);
        else
            EXPECT_EQ(c->Color(), 0x0000FFu);
}

TEST_F(FountainTest, DefaultsOfTheColourItems)
{
    EXPECT_EQ(fountain.Colors()->Select()->BkColor(), clNavy);
    EXPECT_EQ(fountain.Colors()->Select()->Color(), clWhite);
    EXPECT_EQ(fountain.Colors()->Comment()->Color(), clNone);
    EXPECT_EQ(fountain.Colors()->Comment()->BkColor(), clNone);
    EXPECT_EQ(fountain.Colors()->Str()->Style(), 0);
}

TEST_F(FountainTest, AFifteenthBracketIsRefused)
{
    TEditorFountain source;
    // Fourteen is the limit. The next Add throws and has to leave the count as it was.
    for (int i = 0; i < 14; ++i)
        source.Brackets()->Add()->LeftBracket = QString::number(i);
    QString message;
    try {
        source.Brackets()->Add();
    } catch (const EEditorError& e) {
        message = e.Message();
    }
    EXPECT_EQ(message, QStringLiteral("TFountainBracketCollection\r\nYou can not add item over 14"));
    EXPECT_EQ(source.Brackets()->Count(), 14);
    // Assigning a full collection has to carry over all 14 items with their strings, so the last
    // one is checked by its text "13".
    fountain.SetBrackets(*source.Brackets());
    EXPECT_EQ(fountain.Brackets()->Count(), 14);
    EXPECT_EQ(fountain.Brackets()->BracketItems(13)->LeftBracket, QStringLiteral("13"));
}

TEST_F(FountainTest, BracketItemsAreWatched)
{
    TFountainBracketItem* item = fountain.Brackets()->Add();
    EXPECT_EQ(editor1.calls, 1);
    EXPECT_FALSE(fountain.HasItalicFontStyle());
    // The item's colour reports through the collection to the scheme, and HasItalicFontStyle takes
    // bracket items into account as well.
    item->ItemColor()->SetStyle(fsItalic);
    EXPECT_EQ(editor1.calls, 2);
    EXPECT_TRUE(fountain.HasItalicFontStyle());
    // LeftBracket is a plain field: the count stays at 2, and editors hear nothing of the new
    // string.
    item->LeftBracket = QStringLiteral("/*");
    EXPECT_EQ(editor1.calls, 2);
    fountain.Brackets()->Delete(0);
    EXPECT_EQ(editor1.calls, 3);
}

TEST_F(FountainTest, SameAttributeOverBracketsAndEveryItem)
{
    fountain.Brackets()->Add();
    fountain.Brackets()->Add();
    // Adding the two brackets has already sent broadcasts, so the test compares with the count
    // reached so far. Colouring both adds just one.
    const int before = editor1.calls;
    fountain.EditorBrackets()->SameBkColor(0x00FF00);
    EXPECT_EQ(editor1.calls, before + 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(fountain.Brackets()->BracketItems(i)->ItemColor()->BkColor(), 0x00FF00u);

    TFountainColor bold;
    bold.SetStyle(fsBold);
    bold.SetColor(0x111111);
    // coStyle limits the copy to the style. The colour 0x111111 is set on the source only to show
    // that it does not come along.
    fountain.SameFountainColor(bold, coStyle);
    int items = 0;
    fountain.ForEachColor([&](TFountainColor* c) {
        ++items;
        EXPECT_EQ(c->Style(), fsBold);
        EXPECT_NE(c->Color(), 0x111111u);
    });
    // ForEachColor visits the two bracket items and eleven others, so adding a colour item to the
    // scheme means raising the 11.
    EXPECT_EQ(items, 2 + 11);
}

TEST_F(FountainTest, ReservedWordsAreSortedWithoutCaseAndBroadcast)
{
    // "select" and "Select" differ only in case and are kept as one word, which leaves two. The
    // whole list causes a single broadcast, and Find ignores case just as the sorting does.
    fountain.SetReserveWordList(QStringList{"select", "FROM", "Select"});
    EXPECT_EQ(editor1.calls, 1);
    EXPECT_EQ(fountain.ReserveWordList().Count(), 2);
    EXPECT_TRUE(fountain.ReserveWordList().Find(QStringLiteral("SELECT")));
    EXPECT_TRUE(fountain.ReserveWordList().Find(QStringLiteral("from")));
}

} // namespace
