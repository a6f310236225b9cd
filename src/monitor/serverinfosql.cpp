// Statements of the server-information window.
#include "monitor/serverinfosql.h"

#include "core/ktsub.h"
#include "platform/db/serverfeature.h"

using namespace Qt::StringLiterals;

// Supplies the SQL and fixed texts for showing databases and settings and for changing settings;
// running the statements is left to the caller. Search texts are bound as placeholders, while
// parameter names and values are quoted into the statements that change them. Functions used as a
// pair must get the same DBVer, because DatabaseInfoItems names columns that DatabaseInfoSQL
// selects. A category goes from CategoryListSQL through CategoryItems to the user's choice, then
// through ParameterCategoryPattern into ParameterListSQL.
QString DatabaseListSQL()
{
    return u" SELECT datname FROM pg_database WHERE 0 = 0 AND datistemplate = False"_s;
}

QString DatabaseInfoSQL(int DBVer)
{
    // The outer joins keep the database's row when no role or tablespace matches; rolname or
    // spcname is then null.
    return u" SELECT db.datname, db.oid, db.datdba, au.rolname, pg_encoding_to_char(db.encoding) as \"encode_name\", "
           "db.datcollate, db.datctype, db.datistemplate, db.datallowconn, db.datconnlimit, "_s
        + (!ServerHas(TServerFeature::DatabaseLastSysOidRemoved, DBVer) ? u"db.datlastsysoid, "_s : QString())
        + u"db.datfrozenxid, db.dattablespace, ts.spcname FROM pg_database db LEFT OUTER JOIN pg_roles au ON "
          "db.datdba = au.oid LEFT OUTER JOIN pg_tablespace ts ON db.dattablespace = ts.oid WHERE 0 = 0 AND "
          "datname = :datname"_s;
}

QList<TDatabaseInfoItem> DatabaseInfoItems(int DBVer)
{
    // The second text of each pair must equal a result column of DatabaseInfoSQL, including its
    // alias encode_name.
    QList<TDatabaseInfoItem> items = {
        {"データベース名", "datname"}, {"OID", "oid"},           {"所有者", "rolname"},
        {"デフォルトテーブル空間", "spcname"}, {"エンコーディング", "encode_name"}, {"コーレーション", "datcollate"},
        {"文字型", "datctype"},        {"接続制限数", "datconnlimit"},
    };
    // The same test as in DatabaseInfoSQL, so the list never names datlastsysoid when the
    // statement did not select it.
    if (!ServerHas(TServerFeature::DatabaseLastSysOidRemoved, DBVer))
        items.append(TDatabaseInfoItem{"データベース最終のシステムOID", "datlastsysoid"});
    return items;
}

QString CategoryListSQL()
{
    return u"SELECT DISTINCT(category) as \"category\" FROM pg_settings ORDER BY category"_s;
}

QString AllCategories()
{
    return u"(全て)"_s;
}

QStringList CategoryItems(const QStringList &Categories)
{
    QStringList items{AllCategories()};
    for (const QString &category : Categories) {
        // "Query Tuning / Planner Cost Constants" becomes "Query Tuning", and a text without "/"
        // stays whole. Several categories share such a head, hence the contains test.
        const QString head = category.section(u'/', 0, 0).trimmed();
        if (!items.contains(head))
            items.append(head);
    }
    return items;
}

QString ParameterListSQL(int DBVer)
{
    // Servers without the column get a constant under the same name, so the result has the same
    // shape for every version.
    const QString pending =
        ServerHas(TServerFeature::SettingsPendingRestart, DBVer) ? u"pending_restart"_s : u"false AS pending_restart"_s;
    // Many parameters have a null unit; that comparison gives null, but another column can still
    // satisfy the OR. The parentheses keep the category condition binding for all of them. A
    // pattern like "%Query Tuning%" covers all its subcategories.
    return u" SELECT name, vartype, setting, unit, context, category, "_s + pending
           + u" FROM pg_settings WHERE 0 = 0 AND ( UPPER(name) "
           "LIKE UPPER(:kensaku) OR UPPER(vartype) LIKE UPPER(:kensaku) OR UPPER(setting) LIKE UPPER(:kensaku) OR "
           "UPPER(unit) LIKE UPPER(:kensaku) OR UPPER(context) LIKE UPPER(:kensaku) OR UPPER(category) LIKE "
           "UPPER(:kensaku) ) AND UPPER(category) LIKE UPPER(:category) ORDER BY name"_s;
}

QString ConfigLoadTimeSQL()
{
    return u"SELECT pg_conf_load_time()::text"_s;
}

QString PendingRestartSQL(int DBVer, const QString &Name)
{
    // The null string tells the caller there is no statement to run.
    if (!ServerHas(TServerFeature::SettingsPendingRestart, DBVer))
        return QString();
    return u"SELECT name FROM pg_settings WHERE pending_restart"_s
           + (Name.isEmpty() ? QString() : u" AND name = "_s + QuoteLiteral(Name)) + u" ORDER BY name"_s;
}

QString ParameterSearchPattern(const QString &Search)
{
    // A % or _ inside Search keeps its LIKE meaning.
    return u"%"_s + Search + u"%"_s;
}

QString ParameterCategoryPattern(const QString &Category)
{
    // The label itself occurs in no server category, so it is swapped for an empty text, giving
    // "%%", which matches any category.
    return ParameterSearchPattern(Category == AllCategories() ? QString() : Category);
}

QString VersionInfoSQL()
{
    // Each setting is a sub-select of its own, so one that finds no row gives null in its column
    // and the others still arrive.
    return u" SELECT version() , TO_CHAR( pg_conf_load_time() , 'yyyy/mm/dd hh24:mi:ss') as \"conf_load_time\" , "
           "TO_CHAR( pg_postmaster_start_time() , 'yyyy/mm/dd hh24:mi:ss') as \"postmaster_start_time\" ,  (SELECT "
           "setting FROM pg_settings Where name = 'config_file') as \"config_file\" , (SELECT setting FROM "
           "pg_settings Where name = 'data_directory') as \"data_directory\" , (SELECT setting FROM pg_settings "
           "Where name = 'external_pid_file') as \"external_pid_file\" , (SELECT setting FROM pg_settings Where name "
           "= 'hba_file') as \"hba_file\" , (SELECT setting FROM pg_settings Where name = 'ident_file') as "
           "\"ident_file\" "_s;
}

const QList<TVersionLine> &VersionLines()
{
    // The column texts must match the result names of VersionInfoSQL; version() has no alias and
    // comes back as version.
    static const QList<TVersionLine> lines = {
        {"バージョン      ：", "version"},
        {"", nullptr},
        {"サーバの起動時刻：", "postmaster_start_time"},
        {"設定の読込時刻　：", "conf_load_time"},
        {"", nullptr},
        {"Dataディレクトリ：", "data_directory"},
        {"構成設定ファイル：", "config_file"},
        {"接続設定ファイル：", "hba_file"},
        {"UserMapファイル ：", "ident_file"},
        {"拡張設定ファイル：", "external_pid_file"},
    };
    return lines;
}

QString AutoConfSQL()
{
    // A relative path is read from the data directory. Reading bytes and converting them names the
    // file's encoding explicitly, whatever the database encoding is.
    return u"SELECT convert_from(pg_read_binary_file('postgresql.auto.conf'), 'UTF8')"_s;
}

bool SessionSettable(const QString &Context)
{
    // Settings of contexts such as sighup or postmaster cannot be changed by set_config. The
    // user's role is not tested here, though a superuser setting needs the matching right.
    return Context == u"user" || Context == u"superuser";
}

QString SetConfigSQL(const QString &Name, const QString &Value)
{
    // False is the is_local argument: the value lasts for the session, not just the current
    // transaction.
    return u"SELECT set_config( "_s + QuoteLiteral(Name) + u","_s + QuoteLiteral(Value) + u","_s + u"False"_s
           + u" )"_s;
}

// The server reads a quoted name as the parameter's name, dots of an extension's
// parameter included; names come from the server but are quoted all the same.
QString AlterSystemSetSQL(const QString &Name, const QString &Value)
{
    // A quoted literal also serves for numbers and switches, as in '128MB' or 'on'. The server
    // refuses ALTER SYSTEM inside a transaction block, and the new value waits for a reload or
    // restart.
    return u"ALTER SYSTEM SET "_s + QuoteCatalogName(Name, false) + u" = "_s + QuoteLiteral(Value);
}

QString AlterSystemDefaultSQL(const QString &Name)
{
    // DEFAULT removes the parameter's entry from postgresql.auto.conf, so the other configuration
    // files decide again.
    return u"ALTER SYSTEM SET "_s + QuoteCatalogName(Name, false) + u" = DEFAULT"_s;
}

QString AlterSystemResetAllSQL()
{
    return u"ALTER SYSTEM RESET ALL"_s;
}

QString ReloadConfSQL()
{
    // The call only signals the server, so it can return before the processes have read the files.
    return u"SELECT pg_reload_conf()"_s;
}

QString IsSuperUserSQL()
{
    return u"SELECT usesuper FROM pg_user WHERE usename = :USER_NAME"_s;
}

bool HasAlterSystem(int DBVer)
{
    return ServerHas(TServerFeature::AlterSystem, DBVer);
}
