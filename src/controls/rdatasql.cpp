// Statement texts of the result frame.
#include "controls/rdatasql.h"

#include "core/ktsub.h"
#include "platform/db/dbsqltext.h"

#include <QRegularExpression>

#include <algorithm>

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

// The statement without its terminator: the last ";" of code is dropped when nothing
// but blanks and comments follows it ("SELECT ...; -- all rows"); the comment stays.
QString withoutTerminatorBeforeComments(const QString &sql, const QString &code)
{
    qsizetype end = code.size();
    while (end > 0 && code[end - 1].isSpace())
        --end;
    QString text = sql;
    if (end > 0 && code[end - 1] == u';')
        text.remove(end - 1, 1);
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// Whether the statement has, outside brackets, a clause after which no ORDER BY may
// follow: LIMIT, OFFSET, FETCH or a locking FOR.
bool endsWithRowClause(const QString &code)
{
    static const QLatin1StringView words[] = {QLatin1StringView("LIMIT"), QLatin1StringView("OFFSET"),
                                              QLatin1StringView("FETCH"), QLatin1StringView("FOR")};
    int depth = 0;
    for (qsizetype i = 0; i < code.size();) {
        const QChar c = code[i];
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            depth = std::max(0, depth - 1);
        } else if (c.isLetter() || c == u'_') {
            qsizetype end = i;
            while (end < code.size() && (code[end].isLetterOrNumber() || code[end] == u'_' || code[end] == u'$'))
                ++end;
            const QStringView word = QStringView(code).mid(i, end - i);
            if (depth == 0)
                for (const QLatin1StringView w : words)
                    if (word.compare(w, Qt::CaseInsensitive) == 0)
                        return true;
            i = end;
            continue;
        }
        ++i;
    }
    return false;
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
    const QString code = MaskNonCode(sql);
    if (code.contains(orderBy))
        return sql;
    const QString order = QStringLiteral("ORDER BY ") + sortKey + (desc ? QStringLiteral(" DESC") : QString());
    const QString text = withoutTerminatorBeforeComments(sql, code);
    // The statement's own row clauses must stay where they are: it is sorted from outside.
    if (endsWithRowClause(code))
        return QStringLiteral("SELECT * FROM (\n") + text + QStringLiteral("\n) sorted\n") + order;
    return text + u'\n' + order;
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
