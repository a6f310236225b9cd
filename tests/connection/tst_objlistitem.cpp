// The object list's items: texts, image, sub-items and edits.
#include "connection/objlistitem.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace {

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(ObjectListItems, TextsImageAndEdits)
{
    TObjectListItem item({q("t"), q("s"), q("TABLE")}, otTable, QIcon());
    EXPECT_EQ(ItemImageIndex(&item), otTable);
    EXPECT_EQ(ItemSubItem(&item, siKind), q("TABLE"));
    EXPECT_EQ(ItemSubItem(&item, siDropArgs), QString());
    item.setText(0, q("renamed"));
    item.setText(14, q("far"));
    EXPECT_EQ(item.text(0), q("renamed"));
    EXPECT_EQ(ItemSubItem(&item, 13), q("far"));
    item.setData(0, Qt::ToolTipRole, q("tip"));
    EXPECT_EQ(item.toolTip(0), q("tip"));
    // An item of another kind (a list that copied them) reads as its texts say.
    QTreeWidgetItem plain(QStringList{q("v"), q("s"), q("VIEW")});
    EXPECT_EQ(ItemSubItem(&plain, siKind), q("VIEW"));
    EXPECT_EQ(ItemSubItem(&plain, siDropArgs), QString());
    EXPECT_EQ(ItemSubItem(nullptr, siKind), QString());
}

} // namespace
