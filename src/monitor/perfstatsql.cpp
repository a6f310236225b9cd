// Statements of the performance statistics window.
#include "monitor/perfstatsql.h"

#include "core/ktsub.h"
#include "platform/db/serverfeature.h"

#include <QHash>
#include <QtNumeric>

#include <algorithm>

using namespace Qt::StringLiterals;

// Builds the SQL and display texts for statistics counters as plain strings; nothing here runs a
// statement. ServerHas on DBVer decides which version-bound columns a statement names, since one
// column the server lacks would make the whole statement fail. Search values stay as placeholders
// for the caller to bind. The table and index functions share TObjectStat, and its index kinds
// change the find condition, captions and first numeric column together. ApplyIncrements is
// separate from the SQL and rewrites counter texts already read, in place.
QString StatViewColumnsSQL(const QString &View)
{
    // The conditions on N and A make both left joins act as inner joins, so an unknown view gives
    // no rows. System columns have negative numbers and are left out by attnum > 0.
    return u" SELECT A.attname as \"col_name\" FROM pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid "
           "LEFT JOIN pg_attribute A ON C.oid = A.attrelid WHERE 0 = 0 AND (C.relkind = 'r' OR C.relkind = 'v') AND "
           "N.nspname = 'pg_catalog' AND C.relname = "_s
           + QuoteLiteral(View) + u" AND A.attnum > 0 ORDER BY A.attnum"_s;
}

QString DatabaseStatSQL(int DBVer, bool PostgresPlus)
{
    // Commas travel with the pieces: tup_deleted ends without one and both optional tails below
    // begin with one, so a server that gets neither tail still has a valid list before FROM.
    QStringList lines{u" SELECT datid, datname, numbackends, xact_commit, xact_rollback, blks_read, blks_hit,"_s};
    if (PostgresPlus && !ServerHas(TServerFeature::InfiniteCacheRemoved, DBVer))
        lines << u" blks_icache_hit,"_s;
    lines << u" tup_returned, tup_fetched, tup_inserted, tup_updated, tup_deleted"_s;
    // This tail brings its own conflicts and stats_reset, so the shorter tail must stay an else
    // branch; adding both would select the two columns twice.
    if (ServerHas(TServerFeature::DatabaseIoStatistics, DBVer)) {
        QString tail = u",  conflicts, temp_files, temp_bytes, deadlocks,"_s;
        if (ServerHas(TServerFeature::ChecksumFailureStatistics, DBVer))
            tail += u" checksum_failures, checksum_last_failure,"_s;
        tail += u" blk_read_time, blk_write_time,"_s;
        if (ServerHas(TServerFeature::SessionStatistics, DBVer))
            tail += u" session_time, active_time, idle_in_transaction_time, sessions, sessions_abandoned,"
                    " sessions_fatal, sessions_killed,"_s;
        // The alias keeps the view's column name after TO_CHAR, which StatItemDescription needs to
        // find the text for stats_reset.
        tail += u" TO_CHAR( stats_reset , 'yyyy/mm/dd hh24:mi:ss') stats_reset"_s;
        lines << tail;
    } else if (ServerHas(TServerFeature::DatabaseConflictStatistics, DBVer)) {
        lines << u",  conflicts, TO_CHAR( stats_reset , 'yyyy/mm/dd hh24:mi:ss') stats_reset"_s;
    }
    lines << u" FROM pg_stat_database WHERE datname = :datname"_s;
    return lines.join(u'\n');
}

QString ObjectStatView(TObjectStat Kind)
{
    // Indexed by the enum value, so the order must follow TObjectStat: osIndexIo is 2 and picks
    // pg_statio_user_indexes. A new kind needs its view at the same position.
    static const char *const views[] = {"pg_statio_user_tables", "pg_stat_user_tables", "pg_statio_user_indexes",
                                        "pg_stat_user_indexes"};
    return QString::fromLatin1(views[Kind]);
}

namespace {

bool isIndex(TObjectStat Kind)
{
    return Kind == osIndexIo || Kind == osIndexAccess;
}

QString tableAccessSQL(int DBVer)
{
    // Naming the columns lets the four time stamps below pass through TO_CHAR, which the SELECT *
    // of the other kinds cannot do.
    QStringList columns{u" schemaname"_s, u" relname"_s,     u" seq_scan"_s,     u" seq_tup_read"_s,
                        u" idx_scan"_s,   u" idx_tup_fetch"_s, u" n_tup_ins"_s,   u" n_tup_upd"_s,
                        u" n_tup_del"_s,  u" n_tup_hot_upd"_s, u" n_live_tup"_s, u" n_dead_tup"_s};
    if (ServerHas(TServerFeature::ModifiedSinceAnalyze, DBVer))
        columns << u" n_mod_since_analyze"_s;
    if (ServerHas(TServerFeature::InsertsSinceVacuum, DBVer))
        columns << u" n_ins_since_vacuum"_s;
    // One arg call replaces both %1 marks, so last_vacuum is formatted and still comes back under
    // the name last_vacuum.
    for (const char *time : {"last_vacuum", "last_autovacuum", "last_analyze", "last_autoanalyze"})
        columns << u" TO_CHAR( %1 , 'yyyy/mm/dd hh24:mi:ss') %1"_s.arg(QString::fromLatin1(time));
    // relid, schemaname and relname must stay in front: ObjectStatFirstNumber counts on seq_scan
    // standing at index 3.
    QString sql = u" SELECT relid,"_s + columns.join(u',');
    if (ServerHas(TServerFeature::VacuumCounts, DBVer))
        sql += u",  vacuum_count, autovacuum_count, analyze_count, autoanalyze_count"_s;
    return sql + u" FROM pg_stat_user_tables  WHERE 0 = 0"_s;
}

} // namespace

QString ObjectStatSQL(TObjectStat Kind, int DBVer, bool Find)
{
    QString sql;
    // Each case ends in WHERE 0 = 0, which holds for every row, so the find condition can be
    // appended with a plain "and".
    switch (Kind) {
    case osTableIo:
        sql = u" SELECT * FROM pg_statio_user_tables WHERE 0 = 0"_s;
        break;
    case osIndexIo:
        sql = u" SELECT * FROM pg_statio_user_indexes WHERE 0 = 0"_s;
        break;
    case osIndexAccess:
        sql = u"SELECT * FROM pg_stat_user_indexes  WHERE 0 = 0"_s;
        break;
    case osTableAccess:
        sql = tableAccessSQL(DBVer);
        break;
    }
    // Without Find the text holds no :kensaku, so there is a value to bind only when Find is true.
    if (!Find)
        return sql;
    // The outer parenthesis opened here is closed in the return below and keeps the OR terms
    // together. OIDs are cast because LIKE works on text. No % is added, so wildcards must come
    // with the bound value.
    sql += u" and ( ( cast(relid as varchar) like :kensaku ) or ( UPPER(schemaname) like UPPER(:kensaku) ) or ( "
           "UPPER(relname)    like UPPER(:kensaku) )"_s;
    // The table views have no indexrelid or indexrelname, and naming them there would make the
    // statement fail.
    if (isIndex(Kind))
        sql += u" or ( cast(indexrelid as varchar) like :kensaku ) or ( UPPER(indexrelname) like UPPER(:kensaku) )"_s;
    return sql + u"  )"_s;
}

QString ObjectStatCaption(TObjectStat Kind, const QString &Column)
{
    static const QHash<QString, QString> captions{{u"relid"_s, u"ﾃｰﾌﾞﾙOID"_s},
                                                  {u"schemaname"_s, u"ｽｷｰﾏ名"_s},
                                                  {u"relname"_s, u"ﾃｰﾌﾞﾙ名"_s}};
    static const QHash<QString, QString> indexCaptions{{u"indexrelid"_s, u"ｲﾝﾃﾞｯｸｽOID"_s},
                                                       {u"indexrelname"_s, u"ｲﾝﾃﾞｯｸｽ名"_s}};
    if (isIndex(Kind) && indexCaptions.contains(Column))
        return indexCaptions.value(Column);
    // A column without a caption is shown under its own name: idx_scan stays idx_scan.
    return captions.value(Column, Column);
}

int ObjectStatFirstNumber(TObjectStat Kind)
{
    // Indexes count from 0. The index views begin with relid, indexrelid, schemaname, relname and
    // indexrelname, so counters start at 5; the table views begin with relid, schemaname and
    // relname, so they start at 3.
    return isIndex(Kind) ? 5 : 3;
}

QString StatItemDescription(const QString &Name)
{
    static const QHash<QString, QString> descriptions{
        {u"datid"_s, u"データベースのOIDです。"_s},
        {u"datname"_s, u"データベースの名前です。"_s},
        {u"numbackends"_s,
         u"現在データベースに接続しているバックエンドの個数です。\r\nこれは、このビューの中で、現在の状態を反映した値を返す唯一の列です。\r\n 他の列はすべて、最後にリセットされてから累積された値を返します。"_s},
        {u"xact_commit"_s, u"このデータベースの中でコミットされたトランザクション数です。"_s},
        {u"xact_rollback"_s, u"このデータベースの中でロールバックされたトランザクション数です。 "_s},
        {u"blks_read"_s, u"データベース内で読み取られたディスクブロック数です。"_s},
        {u"blks_hit"_s,
         u"読み取りが不要だったディスクブロック数です。\r\nバッファキャッシュに既にあることが分かっているために\r\n読み取りが不要だったディスクブロック数です。\r\n（これにはPostgreSQLのバッファキャッシュにおけるヒットのみが含まれ、\r\nオペレーティングシステムのファイルシステムキャッシュは含まれません）"_s},
        {u"tup_returned"_s, u"データベース内の問い合わせで返された行数です。"_s},
        {u"tup_fetched"_s, u"データベース内の問い合わせで取り出された行数です。"_s},
        {u"tup_inserted"_s, u"データベース内の問い合わせで挿入された行数です。"_s},
        {u"tup_updated"_s, u"データベース内の問い合わせで更新された行数です。"_s},
        {u"tup_deleted"_s, u"データベース内の問い合わせで削除された行数です。"_s},
        {u"conflicts"_s,
         u"データベース内のリカバリで競合したためキャンセルされた問い合わせ数です。\r\n（競合はスタンバイサーバ上でのみ起こります。）"_s},
        {u"temp_files"_s,
         u"データベース内の問い合わせによって書き出された一時ファイルの個数です。\r\n一時ファイルが作成された理由（ソート処理やハッシュ処理）や\r\nlog_temp_filesの設定に関わらず、すべての一時ファイルが計上されます。"_s},
        {u"temp_bytes"_s,
         u"データベース内の問い合わせによって一時ファイルに書き出されたデータ量です。\r\n一時ファイルが作成された理由やlog_temp_filesの設定に関わらず、\r\nすべての一時ファイルが計上されます。"_s},
        {u"deadlocks"_s, u"データベース内で検知されたデッドロック数です。"_s},
        {u"checksum_failures"_s,
         u"データベース（あるいは共有オブジェクト）内で検出されたデータページチェックサムの検査失敗数、あるいはデータチェックサムが無効の場合にはNULLです。 "_s},
        {u"checksum_last_failure"_s,
         u"データベース（または共有オブジェクト）内で最後にデータページチェックサムの検査失敗が検知された時刻、あるいはデータチェックサムが無効の場合にはNULLです。 "_s},
        {u"blk_read_time"_s,
         u"データベース内でバックエンドによりデータファイルブロックの読み取りに費やされた、ミリ秒単位の時間です。"_s},
        {u"blk_write_time"_s,
         u"データベース内でバックエンドによりデータファイルブロックの書き出しに費やされた、ミリ秒単位の時間です。"_s},
        {u"stats_reset"_s, u"統計情報がリセットされた最終時刻です。"_s},
    };
    return descriptions.value(Name);
}

namespace {

// The digits after the decimal point of a counter's text; 0 for a whole number and for a
// text that is no number (a time stamp holds a point too).
int decimalsOf(const QString &Value)
{
    const qsizetype point = Value.indexOf(u'.');
    bool number = false;
    Value.toDouble(&number);
    // For "12.345" the size is 6 and the point is at 2, which leaves 6 - 2 - 1 = 3 decimals.
    return point < 0 || !number ? 0 : int(Value.size() - point - 1);
}

} // namespace

void ApplyIncrements(QList<QStringList> &Columns)
{
    // The loop must run from newest to oldest, so that column c + 1 still holds its original
    // values when column c is reduced. Values 100, 70, 50 become 30, 20, 50; in the other
    // direction the first would become 100 - 20 = 80. An empty list or a single column is left
    // alone.
    for (int c = 0; c + 1 < int(Columns.size()); ++c) {
        QStringList &column = Columns[c];
        const QStringList &older = Columns[c + 1];
        for (int r = 0; r < int(column.size()); ++r) {
            // Rows pair by position, so the snapshots must list their counters in the same order.
            // A row missing from the older one counts as 0, and a value of 7 stays 7.
            const QString before = r < int(older.size()) ? older[r] : QString();
            // The longer fraction wins so that no digit is lost: "12.5" minus "10.25" has two
            // decimals and gives "2.25".
            const int decimals = std::max(decimalsOf(column[r]), decimalsOf(before));
            // A damaged snapshot may hold counters whose difference leaves 64 bits: they are
            // subtracted as decimals.
            qint64 difference = 0;
            // toLongLong gives 0 for a text that is no integer, so a row holding a name becomes 0.
            // qSubOverflow returns true when the result does not fit, which sends the row on to
            // the double subtraction.
            if (decimals == 0 && !qSubOverflow(column[r].toLongLong(), before.toLongLong(), &difference)) {
                column[r] = QString::number(difference);
                continue;
            }
            // The session times are milliseconds with a fraction: read as integers they were 0.
            bool nowOk = false;
            bool beforeOk = false;
            const double now = column[r].toDouble(&nowOk);
            const double then = before.toDouble(&beforeOk);
            // Format 'f' prevents exponent notation. After an integer overflow decimals is 0, and
            // the result is rounded to what a double can hold.
            column[r] = QString::number((nowOk ? now : 0) - (beforeOk ? then : 0), 'f', decimals);
        }
    }
}
