// The report-style list of object lists and tool windows (sorts itself by a clicked
// column title, copies the selected captions) and the tree whose nodes carry further
// column texts under its header (plans, partitions, parameter lists).
#pragma once

#include "controls/ktstdctl.h"
#include "core/kteditcommands.h"

#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <functional>

// Aligns the cells of a column as its header title is aligned (the column's alignment),
// unless an item sets its own.
class TktColumnAlignDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TktColumnAlignDelegate(QTreeWidget *view);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

    QTreeWidget *FView;
};

class TktListView : public QTreeWidget, public TktEditTarget
{
    Q_OBJECT
public:
    using TLVCompareEvent = std::function<void(TktListView *Sender, QTreeWidgetItem *Item1,
                                               QTreeWidgetItem *Item2, int Data, int &Compare)>;
    using TLVColumnClickEvent = std::function<void(TktListView *Sender, int Column)>;

    explicit TktListView(QWidget *parent = nullptr);

    // Called after the list has sorted itself for a clicked column title.
    TLVColumnClickEvent OnColumnClick;
    // Called for every compared pair after the list's own comparison; may change it.
    TLVCompareEvent OnCompare;

    // The sort key: column number + 1 (1 = the caption), negative for descending.
    int SortID() const { return FSortID; }

    // What a click on a column title does: choose or reverse the sort and sort.
    void ColumnClick(int column);
    // Sorts the rows by the current sort key; Data is handed to OnCompare.
    void Sort(int data = 0);
    // The list's own comparison of two rows by the current sort key.
    int CompareItems(const QTreeWidgetItem *item1, const QTreeWidgetItem *item2) const;

    // A right-aligned column sorts as numbers.
    void SetColumnAlignment(int column, Qt::Alignment alignment);
    Qt::Alignment ColumnAlignment(int column) const;

    // The frame's copy command is copy(); the other edit commands mean nothing here.
    void EditCommand(TEditCommand Command) override
    {
        if (Command == TEditCommand::Copy)
            copy();
    }

public slots:
    // The captions of the selected rows, in list order, one per line.
    void copy();
    void selectAll() override;

protected:
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void ReorderRows(const QList<QTreeWidgetItem *> &items, const std::vector<int> &order);

    int FSortID = 1;
};

class TktTreeView;

// A tree node whose SubItems are shown in the header's columns after the first.
class TktTreeNode : public QTreeWidgetItem
{
public:
    static constexpr int NodeType = QTreeWidgetItem::UserType + 1;

    explicit TktTreeNode(QTreeWidget *view);
    explicit TktTreeNode(QTreeWidgetItem *parent);

    void *Data = nullptr;
    void *Data2 = nullptr;
    void *Data3 = nullptr;

    const QStringList &SubItems() const { return FSubItems; }
    void SetSubItems(const QStringList &items);
    void SetSubItem(int index, const QString &text);
    void AddSubItem(const QString &text);

    // The first child (with ARecurse: descendant, depth first in display order) whose
    // text equals S, folding only the letters A to Z.
    TktTreeNode *FindName(const QString &S, bool ARecurse) const;
    // The same walk, matching the node's Data pointer.
    TktTreeNode *FindData(const void *P, bool ARecurse) const;

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;

private:
    QStringList FSubItems;
};

class TktTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    // Index is the 0-based sub-item; leave DefaultDraw true to have the text drawn.
    using TTVCustomDrawSubItemEvent =
        std::function<void(TktTreeView *Sender, QPainter *Canvas, TktTreeNode *Node, int Index,
                           QStyle::State State, const QRect &Rect, bool &DefaultDraw)>;

    explicit TktTreeView(QWidget *parent = nullptr);

    TTVCustomDrawSubItemEvent OnCustomDrawSubItem;
    TNotifyEvent OnScroll;

    // A new node under parent (at the top level when parent is null).
    TktTreeNode *AddChild(QTreeWidgetItem *parent, const QString &text);

protected:
    void scrollContentsBy(int dx, int dy) override;
};
