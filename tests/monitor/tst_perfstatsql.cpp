// The performance statistics statements by server version, the find condition, the
// captions and the increments between snapshots.
#include "monitor/perfstatsql.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the statistics statements through the column names they select, then the find condition,
// the captions and the differences between snapshots. This helper cuts the select list out of a
// statement, so that a test can ask for single columns without repeating the whole text.
// Everything works on strings in memory and no server is needed.
QStringList selectedColumns(const QString &sql)
{
    // Takes what lies between the first SELECT and the first FROM after it; both words have to be
    // in capitals.
    const QString list = sql.section(u"SELECT"_s, 1).section(u" FROM "_s, 0, 0);
    QStringList columns;
    for (QString part : list.split(u',', Qt::SkipEmptyParts)) {
        part = part.trimmed();
        // The last word of an entry is its alias if it has one, otherwise the column itself.
        columns << part.section(u' ', -1);
    }
    return columns;
}

TEST(PerfStatSql, DatabaseCountersByServer)
{
    // Neighbouring versions show where a column begins or ends: conflicts is there at 90100 but
    // not at 90000, and blks_icache_hit is there on Advanced Server 10 but gone on 11.
    const struct {
        const char *name;
        int version;
        bool plus;
        QStringList has;
        QStringList hasNot;
    } cases[] = {
        {"9.0", 90000, false, {u"tup_deleted"_s}, {u"conflicts"_s, u"stats_reset"_s}},
        {"9.1", 90100, false, {u"conflicts"_s, u"stats_reset"_s}, {u"temp_files"_s}},
        {"11", 110000, false, {u"deadlocks"_s, u"blk_write_time"_s}, {u"checksum_failures"_s, u"sessions"_s}},
        {"Advanced Server 10", 100000, true, {u"blks_icache_hit"_s}, {}},
        {"Advanced Server 11", 110000, true, {}, {u"blks_icache_hit"_s}},
        {"13", 130000, false, {u"checksum_last_failure"_s}, {u"session_time"_s}},
        {"15", 150002,
         false,
         {u"session_time"_s, u"active_time"_s, u"idle_in_transaction_time"_s, u"sessions"_s, u"sessions_abandoned"_s,
          u"sessions_fatal"_s, u"sessions_killed"_s, u"stats_reset"_s},
         {}},
    };
    for (const auto &c : cases) {
        const QStringList columns = selectedColumns(DatabaseStatSQL(c.version, c.plus));
        for (const QString &name : c.has)
            EXPECT_TRUE(columns.contains(name)) << c.name << ": " << name.toStdString();
        for (const QString &name : c.hasNot)
            EXPECT_FALSE(columns.contains(name)) << c.name << ": " << name.toStdString();
        EXPECT_TRUE(DatabaseStatSQL(c.version, c.plus).endsWith(u" FROM pg_stat_database WHERE datname = :datname"_s));
    }
    // The view's own order from 14 on: session counters between the times and stats_reset.
    const QStringList fifteen = selectedColumns(DatabaseStatSQL(150002, false));
    EXPECT_EQ(fifteen.indexOf(u"session_time"_s), fifteen.indexOf(u"blk_write_time"_s) + 1);
    EXPECT_EQ(fifteen.last(), u"stats_reset"_s);
}

TEST(PerfStatSql, FindConditionOfTablesAndIndexes)
{
    // The last argument adds the find condition. OIDs are compared as text, and names in capitals
    // on both sides, so the case typed does not matter.
    const QString tables = ObjectStatSQL(osTableIo, 150002, true);
    EXPECT_EQ(tables, u" SELECT * FROM pg_statio_user_tables WHERE 0 = 0 and ( ( cast(relid as varchar) like :kensaku ) "
                      "or ( UPPER(schemaname) like UPPER(:kensaku) ) or ( UPPER(relname)    like UPPER(:kensaku) )  )"_s);
    // Index statistics are searched by the index's own OID and name as well.
    const QString indexes = ObjectStatSQL(osIndexAccess, 150002, true);
    EXPECT_TRUE(indexes.endsWith(u" or ( cast(indexrelid as varchar) like :kensaku ) or ( UPPER(indexrelname) like "
                                 "UPPER(:kensaku) )  )"_s));
    EXPECT_FALSE(ObjectStatSQL(osIndexIo, 150002, false).contains(u":kensaku"_s));
    const QStringList access = selectedColumns(ObjectStatSQL(osTableAccess, 150002, false));
    EXPECT_TRUE(access.contains(u"n_ins_since_vacuum"_s));
    // Columns the older server lacks must not be selected, as the statement would fail there.
    EXPECT_FALSE(selectedColumns(ObjectStatSQL(osTableAccess, 120000, false)).contains(u"n_ins_since_vacuum"_s));
    EXPECT_FALSE(selectedColumns(ObjectStatSQL(osTableAccess, 90300, false)).contains(u"n_mod_since_analyze"_s));
}

TEST(PerfStatSql, Captions)
{
    EXPECT_EQ(ObjectStatCaption(osTableIo, u"relid"_s), u"ﾃｰﾌﾞﾙOID"_s);
    EXPECT_EQ(ObjectStatCaption(osIndexIo, u"indexrelname"_s), u"ｲﾝﾃﾞｯｸｽ名"_s);
    // The caption depends on the kind of statistics: indexrelname has one for indexes, while for
    // tables the column name comes back unchanged.
    EXPECT_EQ(ObjectStatCaption(osTableIo, u"indexrelname"_s), u"indexrelname"_s);
    EXPECT_EQ(ObjectStatCaption(osTableAccess, u"seq_scan"_s), u"seq_scan"_s);
    EXPECT_TRUE(StatItemDescription(u"blks_hit"_s).contains(u"\r\n"_s));
    EXPECT_EQ(StatItemDescription(u"session_time"_s), QString());
}

TEST(PerfStatSql, IncrementsAgainstTheNextOlderSnapshot)
{
    // Each inner list is a snapshot, newest first. The differences use the values as they were
    // before the call: 120 - 100 gives 20 and 100 - 40 gives 60. An empty counter counts as zero,
    // so 7 stays 7 and empty against -3 gives 3. Texts and stamps become 0, and the oldest
    // snapshot is left as it was.
    QList<QStringList> columns = {{u"120"_s, u"fx"_s, u"2024/03/15 09:00:00"_s, u"7"_s},
                                  {u"100"_s, u"fx"_s, u"2024/03/15 09:00:00"_s, u""_s},
                                  {u"40"_s, u"fx"_s, u""_s, u"-3"_s}};
    ApplyIncrements(columns);
    EXPECT_EQ(columns, (QList<QStringList>{{u"20"_s, u"0"_s, u"0"_s, u"7"_s},
                                           {u"60"_s, u"0"_s, u"0"_s, u"3"_s},
                                           {u"40"_s, u"fx"_s, u""_s, u"-3"_s}}));
    // Decimals keep the longer fraction of the two.
    // A stamp with a point is no number either.
    QList<QStringList> times = {{u"119000.5"_s, u"3"_s, u"2.25"_s, u"2026-12-13 10:00:00.5+00"_s},
                                {u"100.25"_s, u"1.5"_s, u"x"_s, u"2026-12-13 09:00:00.25+00"_s}};
    ApplyIncrements(times);
    // 119000.5 - 100.25 gives 118900.25 with two decimals, as in the longer of the two. The x
    // counts as zero, so 2.25 stays.
    EXPECT_EQ(times[0], (QStringList{u"118900.25"_s, u"1.5"_s, u"2.25"_s, u"0"_s}));
    // Counters of a damaged snapshot whose difference leaves 64 bits.
    QList<QStringList> far = {{u"9223372036854775807"_s}, {u"-9223372036854775807"_s}};
    ApplyIncrements(far);
    // The exact difference is 18446744073709551614; the expected text is 2 to the 64th, the
    // nearest floating-point value.
    EXPECT_EQ(far[0], QStringList{u"18446744073709551616"_s});
    // A single snapshot has no older one to subtract and keeps its values.
    QList<QStringList> alone = {{u"5"_s}};
    ApplyIncrements(alone);
    EXPECT_EQ(alone, QList<QStringList>{{u"5"_s}});
}

} // namespace
