// Where windows open: the rule that keeps a rectangle inside an area, the frame's size on
// a first start and after a layout stored on a larger screen, dialogs inside the screen
// and work windows inside the frame's work area.
#include "core/ktplace.h"

#include "framefixture.h"
#include "support/activeframe.h"

#include "core/ktforms.h"
#include "core/ktreg.h"

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTest>

namespace {

// The expected rows fix the order of the rule: the size is cut down to the area first, each
// direction on its own, and only then is the rectangle shifted. The area ends at x 1600 and y
// 1000, so a rectangle from 1200 that is 800 wide overshoots by 400 and lands at 800, while its y
// stays as it was.
TEST(FitInside, KeepsTheRectangleInsideTheAreaWithTheLeastMove)
{
    const QRect area(0, 30, 1600, 970);
    const struct {
        const char *what;
        QRect rect;
        QRect expected;
    } cases[] = {
        {"inside stays", {100, 100, 800, 600}, {100, 100, 800, 600}},
        {"past the right edge moves left", {1200, 100, 800, 600}, {800, 100, 800, 600}},
        {"below the bottom moves up", {100, 700, 800, 600}, {100, 400, 800, 600}},
        {"above the panel moves down", {100, 0, 800, 600}, {100, 30, 800, 600}},
        {"left of the screen moves right", {-50, 100, 800, 600}, {0, 100, 800, 600}},
        {"too large shrinks to the area", {300, 200, 2000, 1200}, {0, 30, 1600, 970}},
        {"too wide shrinks in width only", {300, 200, 2000, 500}, {0, 200, 1600, 500}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FitInside(c.rect, area), c.expected) << c.what;
}

// The expected sizes follow from 80 % of the width and 85 % of the height, but at least 1024 x 720
// and at most the area. For 1920 x 1048 that is 1536 and 890.8, cut to 890. For 1200 x 800 the
// shares 960 and 680 are too small, so 1024 x 720 wins. On 800 x 600 the area itself is the limit.
TEST(FirstFrameSize, TakesMostOfTheScreenButNeverMoreThanItHas)
{
    const struct {
        const char *what;
        QRect area;
        QSize expected;
    } cases[] = {
        {"large screen", {0, 0, 1600, 1000}, {1280, 850}},
        {"full HD less a panel", {0, 32, 1920, 1048}, {1536, 890}},
        {"the old size where the share is smaller", {0, 0, 1200, 800}, {1024, 720}},
        {"small screen", {0, 0, 800, 600}, {800, 600}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FirstFrameSize(c.area), c.expected) << c.what;
}

class Placement : public FrameTest {
protected:
    // The available geometry leaves out panels and docks, so its top left need not be 0,0.
    static QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(Placement, TheFrameOpensInsideTheScreenOnAFirstStart)
{
    makeFrame();
    ASSERT_TRUE(testsupport::activateWindow(frame.get()));
    // Pending show and resize events must be handled before the geometry is read.
    QCoreApplication::processEvents();
    const QRect area = screenArea();
    const QRect outer = frame->frameGeometry();
    // Inside the screen, as far as its tool bars let it be that narrow.
    EXPECT_TRUE(area.contains(outer.topLeft()));
    EXPECT_LE(outer.width(), std::max(area.width(), frame->minimumSizeHint().width()))
        << outer.width() << " on " << area.width();
    EXPECT_LE(outer.height(), area.height()) << outer.height() << " on " << area.height();
    // Sized for the screen it opens on, not a fixed size.
    EXPECT_GE(outer.width(), area.width() * 3 / 4);
}

TEST_F(Placement, ALayoutStoredOnALargerScreenStillOpensInsideThisOne)
{
    const QRect area = screenArea();
    {
        // The inner scope ends the writer's use of the key before the frame is made and reads the
        // stored layout.
        TktRegistry reg;
        ASSERT_TRUE(reg.OpenKey(RegRoot + QStringLiteral("\\GUI\\MAIN"), true));
        reg.WriteInteger(QStringLiteral("WindowState"), 0);
        // The stored corner lies 100 pixels from the far edges and the size exceeds the area, so
        // the frame has to be both shrunk and moved.
        reg.WriteInteger(QStringLiteral("Left"), area.right() - 100);
        reg.WriteInteger(QStringLiteral("Top"), area.bottom() - 100);
        reg.WriteInteger(QStringLiteral("Width"), area.width() + 600);
        reg.WriteInteger(QStringLiteral("Height"), area.height() + 400);
        reg.CloseKey();
    }
    makeFrame();
    showFrame();
    ASSERT_TRUE(testsupport::activateWindow(frame.get()));
    EXPECT_TRUE(area.contains(frame->frameGeometry()))
        << frame->frameGeometry().x() << "," << frame->frameGeometry().y() << " "
        << frame->frameGeometry().width() << "x" << frame->frameGeometry().height();
}

TEST_F(Placement, DialogsOpenInsideTheScreenWithTheirCaptionInReach)
{
    makeFrame();
    ASSERT_TRUE(testsupport::activateWindow(frame.get()));
    const QRect area = screenArea();
    const struct {
        const char *what;
        QSize size;
        QSize minimum;
    } cases[] = {
        {"larger than the screen", area.size() + QSize(500, 400), {100, 100}},
        {"at the edge", {300, 200}, {100, 100}},
        {"its minimum larger than the screen", area.size() + QSize(200, 200), area.size() + QSize(200, 200)},
    };
    for (const auto &c : cases) {
        QDialog dialog(frame.get());
        dialog.setMinimumSize(c.minimum);
        dialog.resize(c.size);
        // Even the 300 x 200 dialog overshoots from here, as only 50 pixels are left in both
        // directions.
        dialog.move(area.right() - 50, area.bottom() - 50);
        QRect shown;
        // exec() blocks in its own event loop, so the timer set beforehand fires in there, once
        // the dialog is up. It notes the geometry and then rejects the dialog, without which
        // exec() would not return.
        QTimer::singleShot(0, &dialog, [&] {
            shown = dialog.frameGeometry();
            dialog.reject();
        });
        dialog.exec();
        // A dialog that may not shrink below its minimum cannot fit, so the test asks for the
        // area's top left corner, which keeps the caption reachable and lets the overshoot go
        // right and down.
        if (c.minimum.width() > area.width()) {
            EXPECT_EQ(shown.topLeft(), area.topLeft()) << c.what;
        } else {
            EXPECT_TRUE(area.contains(shown)) << c.what << ": " << shown.x() << "," << shown.y() << " "
                                              << shown.width() << "x" << shown.height();
        }
    }
}

class BigWindow : public TktForm {
public:
    explicit BigWindow(QObject *owner) : TktForm(owner) { setWindowTitle(QStringLiteral("big")); }
    QSize sizeHint() const override { return {3000, 2000}; }
};

TEST_F(Placement, WorkWindowsOpenInsideTheWorkArea)
{
    makeFrame();
    ASSERT_TRUE(testsupport::activateWindow(frame.get()));
    // The earlier windows stay open, so the second and third also cover positions that depend on
    // windows already there.
    for (int i = 0; i < 3; ++i) {
        auto *window = new BigWindow(frame.get());
        window->Show();
        QCoreApplication::processEvents();
        QMdiSubWindow *sub = window->SubWindow();
        ASSERT_NE(sub, nullptr);
        // A subwindow's geometry is relative to the viewport, hence the viewport's rect() and not
        // its place on the screen.
        const QRect area = frame->mdiArea->viewport()->rect();
        EXPECT_TRUE(area.contains(sub->geometry())) << i << ": " << sub->x() << "," << sub->y() << " "
                                                    << sub->width() << "x" << sub->height() << " in "
                                                    << area.width() << "x" << area.height();
    }
}

} // namespace
