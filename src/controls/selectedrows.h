// The selected rows of a flat list held apart from the list, for a loop whose work lets
// events through (a statement's wait, a question, a window opening): meanwhile the list
// may be built anew and its items freed, so the work reads copies, and the list's own
// row is found again only for what the loop does to the list.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

class TSelectedRows {
public:
    // What tells a row's object apart from the other rows: a rebuilt list shows the same
    // object in a new item, found again by this key.
    using TKey = std::function<QString(const QTreeWidgetItem *Item)>;

    // The selected top-level rows of List in list order, as the list draws them. Without
    // Key a row is found again by the texts of all its columns.
    explicit TSelectedRows(QTreeWidget *List, TKey Key = {});
    ~TSelectedRows();
    TSelectedRows(const TSelectedRows &) = delete;
    TSelectedRows &operator=(const TSelectedRows &) = delete;

    qsizetype size() const { return qsizetype(FCopies.size()); }
    bool isEmpty() const { return FCopies.empty(); }
    // The copy of the i-th row, what work reads; it lives as long as this does.
    QTreeWidgetItem *at(qsizetype i) const { return FCopies[size_t(i)].get(); }
    // The copies, in the order of the rows.
    QList<QTreeWidgetItem *> Items() const;

    // The list's own item of the i-th row now and its row; null and -1 once the list no
    // longer shows the object, or the row was removed through Remove.
    QTreeWidgetItem *Listed(qsizetype i);
    int Row(qsizetype i);
    // Bookkeeping on the list, left out where the list no longer shows the row.
    void Deselect(qsizetype i);
    void Remove(qsizetype i);

    // How often the rows of the list were removed, rebuilt or moved by anyone but this
    // since it was taken: rows read before the last change mean nothing now.
    int Changes() const { return FChanges; }
    QTreeWidget *List() const { return FList; }

private:
    // Finds the rows again after a change of the list.
    void Resolve();
    QString KeyOf(const QTreeWidgetItem *Item) const;

    QPointer<QTreeWidget> FList;
    TKey FKey;
    std::vector<std::unique_ptr<QTreeWidgetItem>> FCopies;
    // Per row: the list's item (valid as long as nobody else removed rows) and its row
    // when last found, less the rows Remove took before it since (FRemoved, sorted).
    std::vector<QTreeWidgetItem *> FListed;
    std::vector<int> FRows;
    std::vector<char> FOwnRemoved;
    std::vector<int> FRemoved;
    bool FGone = false;     // items were removed or the list was rebuilt
    bool FMoved = false;    // items were inserted or put in another order
    bool FOwnChange = false;
    int FChanges = 0;
    QList<QMetaObject::Connection> FWatch;
};

// The done rows of a loop over Chosen, deselected together rather than one by one: rows
// deselected singly out of a scattered selection split it into ever more ranges, and every
// later change, painted row and count of the selection walks them all (a grant over every
// other row of 10,000 spent minutes there; a script of 20,000 listed objects most of its
// time). Flush, due at most every 100 ms (as often as the list is painted) and at the
// end, sets the rows selected at that moment, less the done ones, as their runs in one
// step: a row the user selected or deselected meanwhile stays as the user left it.
class TDeselectBatch {
public:
    explicit TDeselectBatch(TSelectedRows &Chosen);
    // The Index-th chosen row is done.
    void Done(qsizetype Index) { FDone.push_back(Index); }
    bool Due() const { return FSinceFlush.elapsed() >= 100; }
    void Flush();

private:
    TSelectedRows &FChosen;
    std::vector<qsizetype> FDone;
    QElapsedTimer FSinceFlush;
};
