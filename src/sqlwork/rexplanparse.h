// The text of an execution plan as the plan frame shows it: one tree node per plan node
// of the server's EXPLAIN rows, placed under its parent by the indentation of its "->",
// with its detail rows (a filter, a sort key) joined to its text and its cost, rows and
// width cut out of its own line.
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

// The nodes of a plan, parents before their children, each with its depth: the root
// line, then one node per EXPLAIN row that holds a plan node (the first row and every
// row that begins with "->"). A node is the child of the nearest node above it whose
// "->" stands further left, so a sub-plan listed before the other children changes
// nothing. A row that names a sub-plan ("InitPlan 1 (returns $0)", "SubPlan 1",
// "CTE c") leads the node it names; every other row (a filter, a sort key, even one
// holding the operator "->") joins the node above it. A "Planning Time:" row stands
// beside the top node.
TTreInf ParsePlan(const QString &SQL, const QStringList &Rows);

// How the copy and the workbook show a node's text at its depth in the tree (0 at the
// top): two blanks per level, then "┗" below the top.
QString PlanLevelText(const QString &Text, int Level);
