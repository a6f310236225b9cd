// The two column lists of the index and constraint editors (the keys chosen, the table's
// columns beside them) and the moves between them, written once for both editors.
#pragma once

#include <QStringList>

#include <functional>

class QListWidget;

// The texts of the list's items, in order.
QStringList KeyColumnTexts(const QListWidget *List);

// Appends the selected items of From (every item with All), in From's order, to To, each
// unless To already holds an item of the same text; true when one was added.
bool AddKeyColumns(const QListWidget *From, QListWidget *To, bool All);
// Removes the selected items, from the last to the first; true when one was removed.
bool RemoveKeyColumns(QListWidget *List);
// Enter or a double click in Columns runs Add; Delete or a double click in Keys runs Remove.
void ConnectKeyLists(QListWidget *Keys, QListWidget *Columns, const std::function<void()> &Add,
                     const std::function<void()> &Remove);
