// The control bar: rows that close up, bands that do not overlap, floating and docking,
// visibility, and dragging a band by its grip.
#include "support/activeframe.h"
#include "support/qtprint.h"

#include "core/ktctlbar.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The bar is a child of window and is deleted with it, so the tests never delete it. Each test
// gets a new window and bar, and no band carries over.
class ControlBar : public ::testing::Test {
protected:
    QWidget window;
    TktControlBar *bar = new TktControlBar(&window);
    // The name also serves as the caption, which is why a floating window's title can be compared
    // with it. The bounds are a request: the bar may shift the band, so tests read the result back
    // through BandBounds.
    TktToolBar *band(const char *name, const QRect &bounds)
    {
        auto *b = new TktToolBar(QString::fromLatin1(name), QString::fromLatin1(name));
        bar->AddBand(b, bounds);
        return b;
    }
    void SetUp() override
    {
        // The width leaves room for the widest row used here. The bar's height is only a start
        // value, as the bar sets its own height from the rows in use.
        window.resize(800, 200);
        bar->resize(800, 100);
    }
};

TEST_F(ControlBar, BandsOfARowDoNotOverlapAndEmptyRowsCloseUp)
{
    // db covers x from 11 up to 451, so edit, asking for 302, falls inside it and has to move
    // right. Tops of 2, 30 and 58 stand for the first, second and third row, 28 pixels apart.
    TktToolBar *db = band("db", QRect(11, 2, 440, 24));
    TktToolBar *edit = band("edit", QRect(302, 2, 105, 24));
    TktToolBar *objs = band("objs", QRect(11, 58, 266, 24));
    EXPECT_EQ(bar->BandBounds(db), QRect(11, 2, 440, 24));
    // Pushed behind the band before it, with room for its own grip.
    EXPECT_EQ(bar->BandBounds(edit), QRect(11 + 440 + TktControlBar::GripWidth + TktControlBar::BandGap, 2, 105, 24));
    // Nothing in the second row: the third moves up.
    EXPECT_EQ(bar->BandBounds(objs).top(), 30);
    EXPECT_EQ(bar->height(), 2 + 2 * TktControlBar::RowSize + 2);

    // The first row closes up only once both its bands are hidden; objs then moves from 30 to 2.
    // With the last band hidden the bar gives up its margins too, and its height is 0 rather than
    // 4.
    bar->SetBandVisible(db, false);
    bar->SetBandVisible(edit, false);
    EXPECT_FALSE(bar->BandVisible(db));
    EXPECT_EQ(bar->BandBounds(objs).top(), 2);
    EXPECT_EQ(bar->height(), 2 + TktControlBar::RowSize + 2);
    bar->SetBandVisible(objs, false);
    EXPECT_EQ(bar->height(), 0);
}

TEST_F(ControlBar, FloatingAndDockingBack)
{
    window.show();
    TktToolBar *db = band("db", QRect(11, 2, 100, 24));
    TktToolBar *tool = band("tool", QRect(11, 30, 72, 24));
    // Floating keeps the band's size and takes the point as its new top left corner. The band no
    // longer takes up a row, so the bar shrinks from two rows to one, yet the band still counts as
    // visible.
    bar->FloatBand(tool, QPoint(400, 300));
    EXPECT_TRUE(bar->IsFloating(tool));
    ASSERT_NE(bar->FloatingWindow(tool), nullptr);
    EXPECT_EQ(bar->FloatingWindow(tool)->windowTitle(), QStringLiteral("tool"));
    EXPECT_EQ(bar->BandBounds(tool), QRect(400, 300, 72, 24));
    EXPECT_EQ(bar->height(), 2 + TktControlBar::RowSize + 2);
    EXPECT_TRUE(bar->BandVisible(tool));

    // Closing the floating window hides the band.
    QSignalSpy changed(bar, &TktControlBar::BandsChanged);
    // The spy is set up after FloatBand, so the single signal counted below comes from the close
    // alone.
    bar->FloatingWindow(tool)->close();
    EXPECT_FALSE(bar->BandVisible(tool));
    EXPECT_EQ(changed.count(), 1);

    // Closing left the band hidden, so it is made visible again as well as given a place in the
    // bar. Its top stays at 30 because db still holds the first row.
    bar->SetBandVisible(tool, true);
    bar->SetBandBounds(tool, QRect(11, 30, 72, 24));
    EXPECT_FALSE(bar->IsFloating(tool));
    EXPECT_EQ(tool->parentWidget(), bar);
    EXPECT_TRUE(bar->BandVisible(tool));
    EXPECT_EQ(bar->BandBounds(tool), QRect(11, 30, 72, 24));
    EXPECT_EQ(bar->BandBounds(db), QRect(11, 2, 100, 24));
}

// Visibility and docking are separate states: DockBand ends the floating but must not bring a
// hidden band back.
TEST_F(ControlBar, AHiddenFloatingBandStaysHiddenWhenDocked)
{
    TktToolBar *tool = band("tool", QRect(11, 2, 72, 24));
    bar->FloatBand(tool, QPoint(10, 10));
    bar->SetBandVisible(tool, false);
    bar->DockBand(tool);
    EXPECT_FALSE(bar->IsFloating(tool));
    EXPECT_FALSE(bar->BandVisible(tool));
}

TEST_F(ControlBar, DraggingByTheGripMovesTheBand)
{
    ASSERT_TRUE(testsupport::activateWindow(&window));
    TktToolBar *a = band("a", QRect(11, 2, 100, 24));
    TktToolBar *b = band("b", QRect(200, 2, 100, 24));
    // The grip lies in the bar itself, left of the band's own widget, so the mouse events go to
    // the bar. Moving down by 28 is one row: 2 + 28 = 30. Band b must stay in the first row, or
    // that row would be empty and a would close up to 2 again.
    const QPoint grip(a->x() - 5, 10);
    testsupport::press(bar, grip);
    testsupport::moveMouse(bar, grip + QPoint(0, 28));
    testsupport::release(bar, grip + QPoint(0, 28));
    EXPECT_EQ(bar->BandBounds(a).top(), 30);
    EXPECT_EQ(bar->BandBounds(b).top(), 2);
}

TEST_F(ControlBar, RightButtonAsksForTheMenu)
{
    QSignalSpy menu(bar, &TktControlBar::RightMouseUp);
    ASSERT_TRUE(testsupport::activateWindow(&window));
    // No band has been added, so the click lands on the bare bar.
    testsupport::click(bar, QPoint(700, 5), Qt::RightButton);
    EXPECT_EQ(menu.count(), 1);
}

TEST(ToolBar, ButtonsFollowTheirActions)
{
    TktToolBar bar(QStringLiteral("pnl"), QStringLiteral("caption"));
    QAction action(QStringLiteral("Do"));
    action.setToolTip(QStringLiteral("do it"));
    QToolButton *button = bar.AddAction(&action, QStringLiteral("btnDo"));
    bar.AddSeparator();
    EXPECT_EQ(button->objectName(), QStringLiteral("btnDo"));
    EXPECT_EQ(button->size(), QSize(TktToolBar::ButtonWidth, TktToolBar::BarHeight));
    EXPECT_EQ(button->toolTip(), QStringLiteral("do it"));
    // The action is changed after its button was made, which shows that the button keeps following
    // it and does not just copy its state once.
    action.setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(bar.ContentWidth(), TktToolBar::ButtonWidth + TktToolBar::SeparatorWidth);
    EXPECT_EQ(bar.windowTitle(), QStringLiteral("caption"));
}

} // namespace
