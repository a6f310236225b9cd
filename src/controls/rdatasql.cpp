// Statement texts of the result frame.
#include "controls/rdatasql.h"

#include "core/ktsub.h"
#include "platform/db/dbsqltext.h"

#include <QRegularExpression>

namespace {

// Without the trailing ";" and blanks the user's text may end with.
QString withoutTerminator(const QString &sql)
{
    QString text = sql;
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == u';')) {
        const bool semicolon = text.back() == u';';
        text.chop(1);
        if (semicolon)
            break;
    }
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

constexpr TAggregateInfo Aggregates[] = {
    {"COUNT", u"件数"}, {"SUM", u"合計"}, {"AVG", u"平均"}, {"MAX", u"最大"}, {"MIN", u"最小"},
};

} // namespace

QString SortedStatement(const QString &sql, const QString &sortKey, bool desc)
{
    if (sortKey.isEmpty())
        return sql;
    static const QRegularExpression orderBy(QStringLiteral("\\bORDER\\s+BY\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (MaskNonCode(sql).contains(orderBy))
        return sql;
    return withoutTerminator(sql) + QStringLiteral("\nORDER BY ") + sortKey
        + (desc ? QStringLiteral(" DESC") : QString());
}

QString LimitedStatement(const QString &sql, const QString &limit)
{
    if (limit.trimmed().isEmpty())
        return sql;
    QString text = withoutTerminator(sql);
    return text + QStringLiteral("\nLIMIT ") + limit.trimmed();
}

const TAggregateInfo &AggregateInfo(TAggregate kind)
{
    return Aggregates[kind];
}

QString AggregateStatement(TAggregate kind, const QString &fieldName, const QString &sql)
{
    return QStringLiteral("SELECT ") + QLatin1String(Aggregates[kind].function) + u'('
        + QuoteCatalogName(fieldName) + QStringLiteral(") FROM (") + withoutTerminator(sql.trimmed())
        + QStringLiteral("\n) TBL");
}

QString AggregateMessage(TAggregate kind, const QString &fieldName, const QString &value)
{
    return u'"' + fieldName + u'"' + QStringLiteral("列の") + QString::fromUtf16(Aggregates[kind].word)
        + QStringLiteral(" = ") + value;
}
