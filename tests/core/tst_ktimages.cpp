// The program's pictures: each meaning its own picture, the icon theme's where it has one
// (whether or not a theme is installed), the badge or the style's glyph where it has none.
#include "core/ktimages.h"

#include "framefixture.h"

#include "core/ktconst.h"

#include <QApplication>
#include <QImage>
#include <QStyle>

namespace {

QImage imageOf(const QIcon &icon, int side = 16)
{
    return icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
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
            EXPECT_EQ(shown, imageOf(themed, 20)) << c.name << " in " << theme.toStdString();
        } else {
            EXPECT_EQ(shown, imageOf(QApplication::style()->standardIcon(c.fallback), 20)) << c.name;
        }
    }
    // A kind the theme has no picture for keeps its badge: drawn, not empty.
    EXPECT_FALSE(imageOf(list.Icon(otSequence)).isNull());
}

} // namespace
