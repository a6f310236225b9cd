// Statements and texts of the performance statistics window: the columns of a statistics
// view, the database counters by server version, the table and index statistics with
// their find condition, the counters' descriptions, and increments between snapshots.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The column names of the catalog view View, in column order.
QString StatViewColumnsSQL(const QString &View);
// The counters of the database bound to :datname. From 14 on the session counters are
// asked for too, so that every column of the view has its value.
QString DatabaseStatSQL(int DBVer, bool PostgresPlus);

// The statistics views of the table and index tabs.
enum TObjectStat { osTableIo, osTableAccess, osIndexIo, osIndexAccess };
QString ObjectStatView(TObjectStat Kind);
// The tab's statement; with Find the condition on :kensaku (OIDs as text, schema, table
// and index names in any case).
QString ObjectStatSQL(TObjectStat Kind, int DBVer, bool Find);
// The caption of a view column on the tab.
QString ObjectStatCaption(TObjectStat Kind, const QString &Column);
// The first right-aligned (numeric) column of the tab.
int ObjectStatFirstNumber(TObjectStat Kind);

// The description of a database counter; empty for an unknown name.
QString StatItemDescription(const QString &Name);

// Columns[0] the current values, then the snapshots newest first: every column but the
// last becomes itself minus the next (older) one, read as 64-bit integers, or as decimals
// kept to the longer fraction when either holds a point (a text that is not a number
// counts as 0). The oldest keeps its values.
void ApplyIncrements(QList<QStringList> &Columns);
