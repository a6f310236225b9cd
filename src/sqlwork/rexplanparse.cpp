// Plan rows to plan nodes. The server writes a node's detail rows right after its own
// row and before its children, and each child's "->" further right than its parent's;
// a sub-plan's name stands on a row of its own, two columns left of its node's "->".
#include "sqlwork/rexplanparse.h"

#include <utility>

namespace {

const QString kArrow = QStringLiteral("->");
const QString kCostGroup = QStringLiteral("(COST=");

// The text from "key=" up to the next `endKey`, without "key="; empty when either is
// missing. Positions are found in `upper`, the line in capitals. The keys are looked
// for with their "=", so a node on a table such as "rows_log" keeps its estimates.
QString estimate(const QString &line, const QString &upper, const QString &key, const QString &endKey)
{
    const QString marker = key + QLatin1Char('=');
    const qsizetype start = upper.indexOf(marker);
    if (start < 0)
        return {};
    const qsizetype end = upper.indexOf(endKey, start);
    if (end < 0)
        return {};
    QString value = line.mid(start, end - start).trimmed();
    value.remove(marker, Qt::CaseInsensitive);
    return value;
}

// A node's own row without its estimates in parentheses. The group is found by its
// "(cost=", so a name in parentheses before it (a custom scan's provider) stays.
QString operationOf(const QString &line, const QString &upper)
{
    qsizetype open = upper.indexOf(kCostGroup);
    if (open < 0)
        open = line.indexOf(QLatin1Char('('));
    if (open < 0)
        return line;
    const qsizetype close = line.indexOf(QLatin1Char(')'), open);
    QString before = line.left(open);
    while (!before.isEmpty() && before.back().isSpace())
        before.chop(1);
    return before + (close >= 0 ? line.mid(close + 1) : QString());
}

TTreDtlInf nodeOf(const QString &line, int level)
{
    const QString upper = line.toUpper();
    TTreDtlInf node;
    node.intLv = level;
    node.strOperation = operationOf(line, upper);
    node.strCost = estimate(line, upper, QStringLiteral("COST"), QStringLiteral("ROWS="));
    node.strRows = estimate(line, upper, QStringLiteral("ROWS"), QStringLiteral("WIDTH="));
    node.strWidth = estimate(line, upper, QStringLiteral("WIDTH"), QStringLiteral(")"));
    return node;
}

qsizetype indentOf(const QString &row)
{
    qsizetype i = 0;
    while (i < row.size() && row.at(i).isSpace())
        ++i;
    return i;
}

bool isArrowRow(const QString &row)
{
    return QStringView(row).mid(indentOf(row)).startsWith(kArrow);
}

} // namespace

QString PlanRootLine(const QString &SQL)
{
    // The first word ends at any white space: a statement may go on in the next line.
    const QString text = SQL.trimmed();
    qsizetype end = 0;
    while (end < text.size() && !text.at(end).isSpace())
        ++end;
    QString word = text.left(end);
    if (word.compare(QLatin1String("CREATE"), Qt::CaseInsensitive) == 0)
        word = QStringLiteral("CREATE TABLE AS");
    return word + QStringLiteral(" STATEMENT");
}

TTreInf ParsePlan(const QString &SQL, const QStringList &Rows)
{
    TTreInf nodes{TTreDtlInf{0, PlanRootLine(SQL), {}, {}, {}}};
    // The nodes that can still take children: the column of each one's "->" and its level.
    QList<std::pair<qsizetype, int>> open;
    QString subPlan; // the name of the sub-plan whose node comes next
    for (qsizetype i = 0; i < Rows.size(); ++i) {
        const QString &row = Rows.at(i);
        const qsizetype indent = indentOf(row);
        if (i == 0 || isArrowRow(row)) {
            QString line = row.mid(indent);
            if (line.startsWith(kArrow))
                line = line.mid(kArrow.size()).trimmed();
            while (!open.isEmpty() && open.last().first >= indent)
                open.removeLast();
            const int level = open.isEmpty() ? 1 : open.last().second + 1;
            open.append({indent, level});
            TTreDtlInf node = nodeOf(line, level);
            if (!subPlan.isEmpty())
                node.strOperation = subPlan + QStringLiteral(" -> ") + node.strOperation;
            subPlan.clear();
            nodes.append(node);
        } else if (row.toUpper().contains(QLatin1String("PLANNING TIME:"))) {
            open.clear();
            nodes.append(nodeOf(row.trimmed(), 1));
        } else if (i + 1 < Rows.size() && isArrowRow(Rows.at(i + 1)) && indentOf(Rows.at(i + 1)) == indent + 2) {
            subPlan = row.trimmed();
        } else {
            nodes.last().strOperation += QLatin1Char(' ') + row.trimmed();
        }
    }
    return nodes;
}

QString PlanLevelText(const QString &Text, int Level)
{
    if (Level <= 0)
        return Text;
    return QString(2 * Level, QLatin1Char(' ')) + QStringLiteral("┗") + Text;
}
