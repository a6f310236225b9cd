// The running system and the program's surroundings: the default reserved words, the
// PostgreSQL installation, the system's name, the Esc test of long loops, and the
// display settings every new window applies to its controls.
#pragma once

#include <QString>
#include <QStringList>

// Adds the 403 default reserved words to List (not cleared, not sorted).
void LoadReservedWords(QStringList &List);
// Sorts a word list without regard to case and drops words that differ only in case.
void SortReserveList(QStringList &List);
