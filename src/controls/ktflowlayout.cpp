// The wrapping row of command bars.
#include "controls/ktflowlayout.h"

#include <QWidget>

#include <algorithm>

TktFlowLayout::TktFlowLayout(QWidget *Parent, int Spacing) : QLayout(Parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(Spacing);
}

TktFlowLayout::~TktFlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void TktFlowLayout::addItem(QLayoutItem *Item)
{
    FItems.append(Item);
}

QLayoutItem *TktFlowLayout::takeAt(int Index)
{
    return Index >= 0 && Index < FItems.size() ? FItems.takeAt(Index) : nullptr;
}

int TktFlowLayout::heightForWidth(int Width) const
{
    return place(QRect(0, 0, Width, 0), false);
}

QSize TktFlowLayout::minimumSize() const
{
    // As narrow as the widest item: everything else wraps.
    QSize size;
    for (const QLayoutItem *item : FItems)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TktFlowLayout::sizeHint() const
{
    // Everything on one row.
    int width = 0, height = 0, shown = 0;
    for (const QLayoutItem *item : FItems) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width() + (shown++ > 0 ? spacing() : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void TktFlowLayout::setGeometry(const QRect &Rect)
{
    QLayout::setGeometry(Rect);
    place(Rect, true);
}

int TktFlowLayout::place(const QRect &Rect, bool Apply) const
{
    const QRect area = Rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), rowHeight = 0;
    // The items of the current row, given the row's full height once it is complete.
    QList<QPair<QLayoutItem *, QPoint>> row;
    const auto finishRow = [&] {
        if (Apply) {
            // The row's spare width goes to its first item that grows sideways.
            int spare = row.isEmpty() ? 0 : area.right() + 1 - (row.last().second.x() + row.last().first->sizeHint().width());
            int offset = 0;
            for (const auto &[item, at] : row) {
                int width = item->sizeHint().width();
                const QPoint where = at + QPoint(offset, 0);
                if (spare > 0 && (item->expandingDirections() & Qt::Horizontal)) {
                    const int grown = std::max(width, std::min(width + spare, item->maximumSize().width()));
                    offset += grown - width;
                    width = grown;
                    spare = 0;
                }
                // An item wider than the whole row keeps to the row (its own bar then
                // offers the rest behind its arrow).
                width = std::min(width, area.right() + 1 - where.x());
                item->setGeometry(QRect(where, QSize(width, rowHeight)));
            }
        }
        row.clear();
    };
    for (QLayoutItem *item : FItems) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        if (!row.isEmpty() && x + hint.width() > area.right() + 1) {
            finishRow();
            x = area.x();
            y += rowHeight + spacing();
            rowHeight = 0;
        }
        row.append({item, QPoint(x, y)});
        x += hint.width() + spacing();
        rowHeight = std::max(rowHeight, hint.height());
    }
    finishRow();
    const QMargins m = contentsMargins();
    return y + rowHeight - Rect.y() + m.bottom();
}
