// The walks over the selected rows of the list windows (users, tablespaces, database
// links): each with its work (with progress, Esc and the row deselected once done),
// opening them, and dropping them in passes that retry the rows that failed as long as a
// pass still dropped something.
#pragma once

#include "controls/selectedrows.h"

#include <QStringList>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

// Work for each of Rows from the first, until Esc; each row is scrolled into view before
// and, when Work says it was done, deselected after: a row left out stays chosen. Work
// gets the row's copy: the list may be read again while it waits. Rows are taken before
// the action asks its question, so that they are the rows the user chose. How many rows
// were taken: fewer than all when Esc ended the walk.
qsizetype ForSelectedRows(TSelectedRows &Rows, const std::function<bool(QTreeWidgetItem *Item)> &Work);
// Open for each of Rows as ForSelectedRows walks them; Open says whether the row's window
// came up (false: it said why, or the user declined; the row stays selected), or throws
// ENotAsChosen for a row whose name no longer names its object (it stays selected too).
// When not every row was opened, one message says how many were, each failure, each row not
// as chosen, and how many were not opened; the one row chosen that fails throws its error on.
void OpenSelectedRows(TSelectedRows &Rows, const std::function<bool(QTreeWidgetItem *Item)> &Open);
// Drop for each of Rows, given its copy as Work is; a dropped row is removed from the
// list. A row Drop finds no longer its object (ENotAsChosen) is passed over and named, and
// not tried again. A failure ends the run when the option DelErr is off; otherwise the row
// stays selected for the next pass. A stop (Esc, the close question) ends the run whatever the
// option says. True when every row was dropped; otherwise the error of the one row
// chosen, or one message with what was dropped, each failure and what was never tried,
// has been shown.
bool DropSelectedRows(TSelectedRows &Rows, const std::function<void(QTreeWidgetItem *Item)> &Drop);
// The end of a script output over Total rows, Taken of them taken before a stop: which rows
// were left unwritten (Unwritten: each named, with where it is now when it was moved), or
// "スクリプトが出力されました。".
void ShowScriptOutputEnd(qsizetype Total, qsizetype Taken, const QStringList &Unwritten);
