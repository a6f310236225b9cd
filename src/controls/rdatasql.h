// The statements the result frame builds around its host's SQL: the sorted text, the
// row limit and the aggregates. Plain text in, text out.
#pragma once

#include <QString>

// The statement sorted by result column `sortKey` (1-based, as text): its final ";" of
// code is dropped (also before a trailing comment) and ORDER BY goes on a line of its
// own, so that a trailing line comment cannot swallow it. A statement that limits or
// locks its rows (LIMIT, OFFSET, FETCH or FOR outside brackets) is sorted from outside,
// as the sub-query of "SELECT * FROM (...) sorted", so that it still reads the same
// rows. A statement that already sorts (ORDER BY in its code, in any case, outside
// literals and comments) or an empty key: unchanged.
QString SortedStatement(const QString &sql, const QString &sortKey, bool desc);

// The statement with "LIMIT n" as its last line; unchanged for an empty limit.
QString LimitedStatement(const QString &sql, const QString &limit);

// The five aggregates of one column of the result, computed by the server.
enum TAggregate { agCount, agSum, agAverage, agMax, agMin };
struct TAggregateInfo {
    const char *function; // SQL
    const char16_t *word; // of the message
};
const TAggregateInfo &AggregateInfo(TAggregate kind);
QString AggregateStatement(TAggregate kind, const QString &fieldName, const QString &sql);
// The message of a computed aggregate: "name"列の件数 = value.
QString AggregateMessage(TAggregate kind, const QString &fieldName, const QString &value);
