// The rows of a list read by a loop, put into the list in batches: a paint of the list for
// every row cost more than the row itself (10,000 roles took minutes to list), and one
// batch at the end would leave the window frozen and silent while a long read goes on.
#pragma once

#include <QElapsedTimer>
#include <QList>

class QTreeWidget;
class QTreeWidgetItem;

// With the option Progress on the rows read so far go into the list and it paints at most
// every 100 ms; off, they go in together when Finish runs (or the filler ends, also after
// an error or Esc). Either way the status bar counts the rows read as long as the loop
// runs ("n件処理中..."), in place of the wait for the server that came before; the loop
// puts the window's own message back when it ends (SetDefMessage).
class TListRowFiller {
public:
    explicit TListRowFiller(QTreeWidget *List);
    ~TListRowFiller();
    TListRowFiller(const TListRowFiller &) = delete;
    TListRowFiller &operator=(const TListRowFiller &) = delete;
    void Add(QTreeWidgetItem *Item);
    void Finish();
    int Count() const { return FCount; }

private:
    void Flush();

    QTreeWidget *FList;
    bool FProgress;
    QList<QTreeWidgetItem *> FPending;
    int FCount = 0;
    QElapsedTimer FSinceShown;
};
