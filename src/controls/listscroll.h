// Keeping the row a long run is working on in view without scrolling at every row: each
// scroll lays the list out again and moves its image, dearer than the work on many a row.
#pragma once

#include <QElapsedTimer>

class QTreeWidget;
class QTreeWidgetItem;

class TScrollThrottle {
public:
    explicit TScrollThrottle(QTreeWidget *List);
    // Brings Item, a top-level row of the list, into view with the run's first row, then at
    // most every 100 ms (about as often as a run lets the screen paint); otherwise it only
    // remembers the row.
    void Show(QTreeWidgetItem *Item);
    // Brings the last row Show remembered into view, unless it is gone by now.
    void Flush();
    // Starts over: the next Show scrolls.
    void Reset();

private:
    QTreeWidget *FList;
    QElapsedTimer FShown;
    // The last item remembered, not yet in view.
    QTreeWidgetItem *FUnshown = nullptr;
};
