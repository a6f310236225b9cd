// The data page's text rules: condition grid, SELECT, history and row count.
#include "relations/tabledata.h"

#include "core/ktsub.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

bool IsQuotedTextType(const QString &Type)
{
    static const QStringList Types = {
        QStringLiteral("character"),   QStringLiteral("char"),   QStringLiteral("character varying"),
        QStringLiteral("varchar"),     QStringLiteral("character[]"), QStringLiteral("char[]"),
        QStringLiteral("character varying[]"), QStringLiteral("varchar[]"), QStringLiteral("text")};
    return Types.contains(Type.trimmed(), Qt::CaseInsensitive);
}

// A value already written as a literal: QuoteLiteral gives E'...' for a text holding a
// backslash, so that form must not be quoted a second time on the next load either.
bool IsLiteral(const QString &Value)
{
    return Value.startsWith(u'\'') || (Value.startsWith(QStringLiteral("E'")) && Value.endsWith(u'\'') && Value.size() > 2);
}

TWhereRow EmptyRow(const QString &Name)
{
    TWhereRow Row(wcCount);
    Row[wcName] = Name;
    return Row;
}

QString Cell(const TWhereRow &Row, int Column)
{
    return Column < Row.size() ? Row[Column] : QString();
}

} // namespace

QList<TWhereRow> RebuildWhereRows(const QList<TWhereRow> &OldRows, const QList<TWhereColumnInfo> &Columns,
                                  bool AutoQuote)
{
    QHash<QString, TWhereRow> Kept;
    for (const TWhereRow &Row : OldRows)
        if (!Cell(Row, wcName).isEmpty() && !Kept.contains(Row[wcName]))
            Kept.insert(Row[wcName], Row);

    QList<TWhereRow> Rows;
    Rows.reserve(Columns.size());
    for (const TWhereColumnInfo &Column : Columns) {
        TWhereRow Row = EmptyRow(Column.Name);
        if (auto It = Kept.constFind(Column.Name); It != Kept.constEnd())
            for (int c = wcEqual; c < wcCount; ++c)
                Row[c] = Cell(*It, c);
        if (AutoQuote && IsQuotedTextType(Column.Type)) {
            for (int c : {wcEqual, wcLow, wcHigh, wcNotEqual})
                if (!Row[c].isEmpty() && !IsLiteral(Row[c]))
                    Row[c] = QuoteLiteral(Row[c]);
            QString &Like = Row[wcLike];
            if (!Like.isEmpty() && !IsLiteral(Like)) {
                const bool Wild = Like.contains(u'%') || Like.contains(u'_');
                Like = QuoteLiteral(Wild ? Like : QStringLiteral("%") + Like + QStringLiteral("%"));
            }
        }
        Rows << Row;
    }
    return Rows;
}

void UpdateShowFields(QStringList &ShowFields, const QStringList &Columns)
{
    ShowFields.removeIf([&](const QString &Name) { return !Columns.contains(Name); });
    if (ShowFields.isEmpty())
        ShowFields = Columns;
}

bool IsValidRowCount(const QString &Text)
{
    if (Text.isEmpty())
        return true;
    bool Ok = false;
    const int Count = Text.trimmed().toInt(&Ok);
    return Ok && Count >= 1;
}

QString BuildDataSelectText(const QStringList &ShowFields, const QString &Schema, const QString &Table,
                            QList<TWhereRow> &Rows, const QString &FreeCondition)
{
    QStringList Fields;
    for (const QString &Name : ShowFields)
        Fields << QuoteIdent(Name, true);
    QString SQL = QStringLiteral("SELECT ") + Fields.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                  QuoteIdent(Schema, true) + u'.' + QuoteIdent(Table, true);

    bool HasWhere = false;
    for (const TWhereRow &Row : Rows) {
        const QString Eq = Cell(Row, wcEqual), Ne = Cell(Row, wcNotEqual), Low = Cell(Row, wcLow),
                      High = Cell(Row, wcHigh), Like = Cell(Row, wcLike);
        if (Eq.isEmpty() && Ne.isEmpty() && Low.isEmpty() && High.isEmpty() && Like.isEmpty())
            continue;
        if (!HasWhere)
            SQL += QStringLiteral(" WHERE ");
        HasWhere = true;
        const QString C = QuoteIdent(Cell(Row, wcName));
        if (!Eq.isEmpty())
            SQL += C + QStringLiteral(" = ") + Eq + QStringLiteral(" AND ");
        if (!Ne.isEmpty())
            SQL += C + QStringLiteral(" <> ") + Ne + QStringLiteral(" AND ");
        if (!Like.isEmpty())
            SQL += C + QStringLiteral(" LIKE ") + Like + QStringLiteral(" AND ");
        if (!Low.isEmpty() && !High.isEmpty())
            SQL += C + QStringLiteral(" BETWEEN ") + Low + QStringLiteral(" AND ") + High + QStringLiteral(" AND ");
        else if (!Low.isEmpty())
            SQL += C + QStringLiteral(" >= ") + Low + QStringLiteral(" AND ");
        else if (!High.isEmpty())
            SQL += C + QStringLiteral(" <= ") + High + QStringLiteral(" AND ");
    }
    while (SQL.endsWith(u' '))
        SQL.chop(1);
    if (HasWhere && SQL.endsWith(QStringLiteral("AND")))
        SQL.chop(3);
    while (SQL.endsWith(u' '))
        SQL.chop(1);

    // The free condition is the user's own expression: joined to the grid's conditions it
    // goes in parentheses, or an OR in it would escape them.
    const QString Free = FreeCondition.trimmed();
    if (!Free.isEmpty())
        SQL += HasWhere ? QStringLiteral(" AND (") + Free + u')' : QStringLiteral(" WHERE ") + Free;

    struct TSortKey {
        QString Key;
        int Row;
        bool Desc;
    };
    QList<TSortKey> Keys;
    static const QRegularExpression NonDigit(QStringLiteral("[^0-9]"));
    for (int r = 0; r < Rows.size(); ++r) {
        if (Rows[r].size() < wcCount)
            Rows[r].resize(wcCount);
        const QString Sort = Rows[r][wcSort].trimmed();
        if (Sort.isEmpty())
            continue;
        const bool Desc = Sort.contains(QStringLiteral("DESC"), Qt::CaseInsensitive);
        QString Digits = Sort;
        Digits.remove(NonDigit);
        if (!Digits.isEmpty() || Desc)
            Keys << TSortKey{QStringLiteral("%1").arg(Digits.isEmpty() ? 0 : Digits.toLongLong(), 5, 10, QLatin1Char('0')),
                             r, Desc};
        Rows[r][wcSort].clear();
    }
    std::stable_sort(Keys.begin(), Keys.end(), [](const TSortKey &a, const TSortKey &b) { return a.Key < b.Key; });
    for (int i = 0; i < Keys.size(); ++i) {
        SQL += i == 0 ? QStringLiteral(" ORDER BY ") : QStringLiteral(",");
        SQL += QuoteIdent(Rows[Keys[i].Row][wcName]);
        if (Keys[i].Desc)
            SQL += QStringLiteral(" DESC");
        Rows[Keys[i].Row][wcSort] = QString::number(i + 1) + (Keys[i].Desc ? QStringLiteral(" DESC") : QString());
    }
    return SQL;
}

void PushWhereHistory(QStringList &History, const QString &Condition)
{
    if (Condition.isEmpty())
        return;
    History.removeAll(Condition);
    History.prepend(Condition);
    while (History.size() > MaxWhereHistory)
        History.removeLast();
}
