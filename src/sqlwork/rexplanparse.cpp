// Plan lines to plan nodes: the server indents each child node's "->" six columns
// further than its parent's, which is all the text format says about the tree.
#include "sqlwork/rexplanparse.h"

namespace {

const QString kArrow = QStringLiteral("->");
// Columns between the arrows of a node and its child.
constexpr int kArrowStep = 6;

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

QString operationOf(const QString &line)
{
    QString operation = line;
    const qsizetype open = line.indexOf(QLatin1Char('('));
    if (open >= 0) {
        const qsizetype close = line.indexOf(QLatin1Char(')'));
        QString before = line.left(open);
        while (!before.isEmpty() && before.back().isSpace())
            before.chop(1);
        operation = before + (close >= 0 ? line.mid(close + 1) : QString());
    }
    const qsizetype arrow = operation.indexOf(kArrow);
    if (arrow >= 0)
        operation = operation.mid(arrow + kArrow.size()).trimmed();
    return operation;
}

// The level of a line whose first arrow stands in 1-based column `column`, the first
// arrow of the plan standing in column base + 1.
int arrowLevel(int column, int base)
{
    if (column == 1)
        return 1;
    for (int level = 2;; ++level) {
        const int at = base + 1 + kArrowStep * (level - 2);
        if (at == column)
            return level;
        if (at > column)
            return 1;
    }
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

QStringList CollectPlanLines(const QString &SQL, const QStringList &Rows)
{
    QStringList lines{PlanRootLine(SQL)};
    for (qsizetype i = 0; i < Rows.size(); ++i) {
        const QString &row = Rows.at(i);
        const QString upper = row.toUpper();
        if (i == 0 || upper.contains(kArrow) || upper.contains(QLatin1String("PLANNING TIME:")))
            lines.append(row);
        else
            lines.last() += QLatin1Char(' ') + row.trimmed();
    }
    return lines;
}

TTreInf ParsePlanLines(const QStringList &Lines)
{
    TTreInf nodes;
    int base = 0;
    bool baseKnown = false;
    for (const QString &line : Lines) {
        const QString upper = line.toUpper();
        TTreDtlInf node;
        node.strOperation = operationOf(line);
        node.strCost = estimate(line, upper, QStringLiteral("COST"), QStringLiteral("ROWS="));
        node.strRows = estimate(line, upper, QStringLiteral("ROWS"), QStringLiteral("WIDTH="));
        node.strWidth = estimate(line, upper, QStringLiteral("WIDTH"), QStringLiteral(")"));
        const qsizetype arrow = upper.indexOf(kArrow);
        if (arrow < 0) {
            node.intLv = line.contains(QLatin1String(" STATEMENT")) ? 0 : 1;
        } else {
            if (!baseKnown) {
                base = int(arrow);
                baseKnown = true;
            }
            node.intLv = arrowLevel(int(arrow) + 1, base);
        }
        nodes.append(node);
    }
    return nodes;
}

QString PlanLevelText(const QString &Text, int Level)
{
    if (Level <= 0)
        return Text;
    return QString(2 * Level, QLatin1Char(' ')) + QStringLiteral("┗") + Text;
}
