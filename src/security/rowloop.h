// The walks over the selected rows of this folder's lists: opening each (with progress,
// Esc and the row deselected once done) and dropping them in passes that retry the rows
// that failed as long as a pass still dropped something.
#pragma once

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

// Work for each selected row from the first, until Esc; each row is deselected after.
void ForSelectedRows(QTreeWidget *List, const std::function<void(QTreeWidgetItem *Item)> &Work);
// Drop for each selected row; a dropped row is removed. A failure ends the run with its
// message when only one row was selected or the option DelErr is off (false); otherwise
// the row stays selected for the next pass. True when the run came to its end.
bool DropSelectedRows(QTreeWidget *List, const std::function<void(QTreeWidgetItem *Item)> &Drop);
