// The index editor in the running program, as it first shows: its boxes show their texts
// whole.
#include "programfixture.h"

#include "relations/findex.h"

#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QToolButton>

namespace {

using namespace testsupport;

class IndexWindow : public ProgramTest {
protected:
    static void SetUpTestSuite() { StartDatabase(QStringLiteral("indexwindow"), QString()); }
};

// The 種類 box of a new index: every kind fits the box's text field, 「テーブル索引」 too,
// at the least width the window's layout may give it.
TEST_F(IndexWindow, TheKindBoxShowsItsItemsWhole)
{
    ASSERT_TRUE(activateChild(*frame, conn));
    click(frame->findChild<QToolButton *>(QStringLiteral("btnNewIndex")));
    TfrmIndex *index = waitForActiveChild<TfrmIndex>(*frame);
    ASSERT_NE(index, nullptr);
    QCoreApplication::processEvents();
    QComboBox *box = index->cmbIndexType;
    ASSERT_TRUE(box->isVisible());
    ASSERT_EQ(box->count(), 2);
    // However narrow the window, the layout gives the box its minimum size at least.
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.rect = QRect(QPoint(), box->minimumSizeHint().expandedTo(box->minimumSize()));
    option.editable = false;
    option.frame = box->hasFrame();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    for (int i = 0; i < box->count(); ++i)
        EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->itemText(i))) << box->itemText(i).toStdString();
    index->CloseWithoutQuery();
}

} // namespace
