// The table editor's data page as plain text rules: the condition grid rebuilt from the
// table's columns, the SELECT it stands for, the free-condition history and the row count.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Columns of the condition grid: the name, then the six condition cells.
enum TWhereColumn {
    wcName = 0,
    wcEqual = 1,     // " = "
    wcNotEqual = 2,  // " <> "
    wcLow = 3,       // " >= " (or BETWEEN with wcHigh)
    wcHigh = 4,      // " <= "
    wcLike = 5,      // " LIKE "
    wcSort = 6,      // sort position, optionally "DESC"
    wcCount = 7
};

// One row of the condition grid: wcCount cells.
using TWhereRow = QStringList;

struct TWhereColumnInfo {
    QString Name;
    QString Type; // the type text of the column grid
};

// The grid for the table's columns in order: the conditions of a column that had a row
// before are kept, and with AutoQuote the values of text columns are quoted (a LIKE value
// without wildcards becomes "%value%").
QList<TWhereRow> RebuildWhereRows(const QList<TWhereRow> &OldRows, const QList<TWhereColumnInfo> &Columns,
                                  bool AutoQuote);

// The columns to select without names that are gone; all columns when none is left.
void UpdateShowFields(QStringList &ShowFields, const QStringList &Columns);

// False for a row-count text that is not empty and not a whole number of at least 1.
bool IsValidRowCount(const QString &Text);

// The SELECT of the page. The sort cells of Rows are rewritten as their rank ("1 DESC", "2").
QString BuildDataSelectText(const QStringList &ShowFields, const QString &Schema, const QString &Table,
                            QList<TWhereRow> &Rows, const QString &FreeCondition);

// The condition moves to the top of the history (an equal older entry goes), which keeps
// at most MaxWhereHistory entries.
constexpr int MaxWhereHistory = 20;
void PushWhereHistory(QStringList &History, const QString &Condition);
