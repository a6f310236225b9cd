// The program's pictures: each meaning its own picture, the icon theme's where it has one
// (whether or not a theme is installed), the badge or the style's glyph where it has none.
#include "core/ktimages.h"

#include "framefixture.h"

#include "core/ktconst.h"

#include <QApplication>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

namespace {

QImage imageOf(const QIcon &icon, int side = 16, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(QSize(side, side), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

class Images : public FrameTest {};

// Commands a user tells apart by their picture on a tool bar: none wears another's.
TEST_F(Images, EachMeaningHasItsOwnPicture)
{
    TktImageList list(QSize(16, 16));
    LoadMainImages(list);
    const struct {
        int index;
        const char *meaning;
    } pictures[] = {
        {15, "commit"},  {16, "rollback"}, {19, "undo"},   {41, "delete"}, {42, "close / 終了"},
        {131, "refresh / 戻す"}, {13, "log on"}, {14, "log off"}, {17, "open"}, {18, "save"},
    };
    for (const auto &a : pictures) {
        const QImage first = imageOf(list.Icon(a.index));
        ASSERT_FALSE(first.isNull()) << a.meaning;
        for (const auto &b : pictures) {
            if (&a < &b) {
                EXPECT_NE(first, imageOf(list.Icon(b.index))) << a.meaning << " looks like " << b.meaning;
            }
        }
    }
}

TEST_F(Images, TheThemesPictureWhereItHasOneElseTheProgramsOwn)
{
    TktImageList list(QSize(16, 16));
    LoadMainImages(list);
    const QString theme = UseIconTheme();
    const struct {
        int index;
        const char *name;
        QStyle::StandardPixmap fallback;
    } cases[] = {
        {17, "document-open", QStyle::SP_DialogOpenButton},
        {41, "edit-delete", QStyle::SP_TrashIcon},
        {28, "media-playback-start", QStyle::SP_MediaPlay},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QImage shown = imageOf(list.Icon(c.index), 20);
        const QIcon themed = QIcon::fromTheme(name);
        if (!theme.isEmpty() && QIcon::hasThemeIcon(name) && !themed.pixmap(16).isNull()) {
            // In every mode a tool bar or a list shows it in.
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
                EXPECT_EQ(imageOf(list.Icon(c.index), 20, mode), imageOf(themed, 20, mode))
                    << c.name << " in " << theme.toStdString() << ", mode " << mode;
        } else {
            EXPECT_EQ(shown, imageOf(QApplication::style()->standardIcon(c.fallback), 20)) << c.name;
        }
    }
    // A kind the theme has no picture for keeps its badge: drawn, not empty.
    EXPECT_FALSE(imageOf(list.Icon(otSequence)).isNull());
}

// The program's style reads a standard icon when it is first drawn, and draws the very
// picture of the style it stands over, in every mode a bar or a menu shows it in.
TEST_F(Images, TheLazyStylesStandardIconsAreItsBasesPictures)
{
    const std::unique_ptr<QStyle> lazy(CreateLazyIconStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    const std::unique_ptr<QStyle> base(QStyleFactory::create(QStringLiteral("Fusion")));
    const struct {
        QStyle::StandardPixmap Which;
        QIcon::Mode Mode;
        const char *Name;
    } cases[] = {
        {QStyle::SP_ToolBarHorizontalExtensionButton, QIcon::Normal, "menu bar overflow"},
        {QStyle::SP_TitleBarCloseButton, QIcon::Normal, "window close"},
        {QStyle::SP_TitleBarNormalButton, QIcon::Disabled, "window restore, disabled"},
        {QStyle::SP_DialogOpenButton, QIcon::Active, "open, active"},
    };
    for (const auto &c : cases) {
        const QIcon icon = lazy->standardIcon(c.Which);
        EXPECT_FALSE(icon.isNull()) << c.Name;
        const QImage shown = icon.pixmap(QSize(16, 16), c.Mode).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(shown.isNull()) << c.Name;
        EXPECT_EQ(shown, base->standardIcon(c.Which).pixmap(QSize(16, 16), c.Mode).toImage().convertToFormat(
                             QImage::Format_ARGB32))
            << c.Name;
    }
}

// A window without an icon of its own wears the program's picture, drawn: the MDI windows
// ask for it while they are built, before their own icon is set.
TEST_F(Images, TheWindowMenuButtonIsTheProgramsPicture)
{
    TktImageList list(QSize(16, 16));
    LoadMainImages(list);
    const std::unique_ptr<QStyle> lazy(CreateLazyIconStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    const QIcon icon = lazy->standardIcon(QStyle::SP_TitleBarMenuButton);
    for (const int side : {16, 20})
        EXPECT_EQ(imageOf(icon, side), imageOf(list.Icon(0), side)) << side;
}

} // namespace
