// The rows of a list put in as a loop reads them: by batches, shown as they come with the
// option Progress and together at the end without it, never with a paint per row.
#include "controls/listfill.h"

#include "core/ktoptions.h"

#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST(ListRowFiller, RowsGoInByBatchesAndShowAsTheyComeWithProgress)
{
    constexpr int Rows = 2000;
    for (const bool progress : {true, false}) {
        SCOPED_TRACE(progress ? "Progress on" : "Progress off");
        Option.Progress = progress;
        QTreeWidget list;
        list.resize(300, 400);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        PaintCounter counter;
        list.viewport()->installEventFilter(&counter);
        {
            TListRowFiller rows(&list);
            for (int i = 0; i < Rows; ++i)
                rows.Add(new QTreeWidgetItem(QStringList{QString::number(i)}));
            // A paint for a batch of rows, not for each.
            EXPECT_LT(counter.paints * 20, Rows) << counter.paints;
            // A row that comes once the list was last shown a while ago brings the rows in.
            QThread::msleep(150);
            rows.Add(new QTreeWidgetItem(QStringList{QString::number(Rows)}));
            EXPECT_EQ(list.topLevelItemCount(), progress ? Rows + 1 : 0);
            EXPECT_EQ(counter.paints > 0, progress);
            EXPECT_EQ(rows.Count(), Rows + 1);
        }
        EXPECT_EQ(list.topLevelItemCount(), Rows + 1);
    }
    Option.Progress = true;
}

} // namespace
