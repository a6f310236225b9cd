// The text of an execution plan as the plan frame shows it: the server's EXPLAIN lines
// gathered into one line per plan node, each node's level taken from where its arrow
// stands, and the node's operation, cost, rows and width cut out of its line.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One node of the plan.
struct TTreDtlInf {
    int intLv = 0;          // 0 the statement, 1 the top plan node, 2 its children ...
    QString strOperation;   // the node's name and its detail lines, without the estimates
    QString strCost;        // "0.00..35.50"
    QString strRows;
    QString strWidth;
};
using TTreInf = QList<TTreDtlInf>;

// The first line of a plan: the first word of the statement as it was written
// ("CREATE" reads "CREATE TABLE AS"), then " STATEMENT".
QString PlanRootLine(const QString &SQL);

// One line per plan node: the root line, then the EXPLAIN rows (the first column of
// each) with every detail row (a filter, a sort key) appended to its node's line.
QStringList CollectPlanLines(const QString &SQL, const QStringList &Rows);

// The nodes of collected lines, with their levels.
TTreInf ParsePlanLines(const QStringList &Lines);

// How the copy and the workbook show a node's text at its depth in the tree (0 at the
// top): two blanks per level, then "┗" below the top.
QString PlanLevelText(const QString &Text, int Level);
