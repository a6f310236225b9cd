// The session's search path narrowed to pg_catalog while DDL is read from the catalog.
#include "connection/catalogtext.h"

#include "core/ktsub.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"

#include <QHash>
#include <QScopeGuard>

#include <iterator>

namespace {

// The scopes open per session: only the outermost changes and restores the path.
QHash<const TDBConnection *, int> &openScopes()
{
    static QHash<const TDBConnection *, int> scopes;
    return scopes;
}

// The planner's settings a scope turns off, each given back at its end. A catalog read
// over thousands of objects costs enough for the planner to compile it (JIT) or to start
// parallel workers for it, and either takes longer than the read itself.
struct TScopeSetting {
    const char *Name;
    const char *Off;
};
constexpr TScopeSetting kScopeSettings[] = {
    {"jit", "off"},
    {"max_parallel_workers_per_gather", "0"},
};

// set_config(Name, Value, false) for each setting the server has (Values[i] not null),
// each after a comma.
QString setConfigs(const QStringList &Values, bool Off)
{
    QString sql;
    for (qsizetype i = 0; i < Values.size(); ++i)
        if (!Values.at(i).isNull())
            sql += QStringLiteral(", set_config('%1', ").arg(QLatin1String(kScopeSettings[i].Name))
                   + QuoteLiteral(Off ? QString::fromLatin1(kScopeSettings[i].Off) : Values.at(i))
                   + QStringLiteral(", false)");
    return sql;
}

} // namespace

TQualifiedCatalogTexts::TQualifiedCatalogTexts(TDBConnection *Connection) : FConnection(Connection), FOwn(Connection)
{
    if (!FConnection || openScopes()[FConnection]++ > 0)
        return;
    try {
        if (!FConnection->OwnReadsElsewhere() && FConnection->TransactionStatus() == TDBTxStatus::InTransaction) {
            FConnection->StartTransaction();
            FUnit = true;
        }
        // pg_settings names a setting only on servers that have it.
        QString sql = QStringLiteral("SELECT current_setting('search_path')");
        for (const TScopeSetting &setting : kScopeSettings)
            sql += QStringLiteral(", (SELECT setting FROM pg_catalog.pg_settings WHERE name = '%1')")
                       .arg(QLatin1String(setting.Name));
        TDBQuery query(FConnection);
        query.SetReadOnly(true);
        query.SetSQL(sql);
        query.Open();
        const QString kept = query.Eof() ? QString() : query.Fields(0)->AsString();
        // Null: the server does not have the setting.
        QStringList kepts;
        for (int i = 1; i <= int(std::size(kScopeSettings)); ++i)
            kepts << (query.Eof() || query.Fields(i)->IsNull() ? QString() : query.Fields(i)->AsString());
        query.Close();
        FConnection->ExecSQL(QStringLiteral("SELECT set_config('search_path', 'pg_catalog', false)")
                             + setConfigs(kepts, true));
        FKept = kept.isNull() ? QStringLiteral("") : kept;
        FKeptSettings = kepts;
    } catch (const EDBError &) {
        // A session that refuses (a failed transaction) refuses the reads that follow too,
        // and they report it.
        FKept = QString();
    }
}

TQualifiedCatalogTexts::~TQualifiedCatalogTexts()
{
    if (!FConnection)
        return;
    if (--openScopes()[FConnection] == 0)
        openScopes().remove(FConnection);
    if (FUnit) {
        try {
            if (FConnection->Connected() && FConnection->TransactionDepth() > 0)
                FConnection->Rollback();
        } catch (const EDBError &) {
            // The session is lost: so is what the scope set.
        }
        return;
    }
    if (FKept.isNull() || !FConnection->Connected())
        return;
    try {
        FConnection->ExecSQL(QStringLiteral("SELECT set_config('search_path', ") + QuoteLiteral(FKept)
                             + QStringLiteral(", false)") + setConfigs(FKeptSettings, false));
    } catch (const EDBError &) {
        // Inside a transaction that failed meanwhile the path goes back with its rollback.
    }
}

QStringList CommentAndOwnerLines(const QString &Kind, const QString &Target, const TCommentAndOwner &Facts)
{
    QStringList lines;
    if (!Facts.Comment.isNull())
        lines << QStringLiteral("COMMENT ON ") + Kind + QLatin1Char(' ') + Target + QStringLiteral(" IS ")
                     + QuoteLiteral(Facts.Comment)
              << QStringLiteral(";");
    if (Facts.OtherOwner && !Facts.Owner.isEmpty())
        lines << QStringLiteral("ALTER ") + Kind + QLatin1Char(' ') + Target + QStringLiteral(" OWNER TO ")
                     + QuoteCatalogName(Facts.Owner)
              << QStringLiteral(";");
    return lines;
}

QString OwnerColumns(const QString &OwnerColumn)
{
    return QStringLiteral("pg_get_userbyid(%1), %1 <> (SELECT oid FROM pg_catalog.pg_roles WHERE rolname = current_user)")
        .arg(OwnerColumn);
}

QString CommentAndOwnerColumns(const QString &Oid, const QString &Catalog, const QString &OwnerColumn)
{
    return QStringLiteral("obj_description(%1, %2), ").arg(Oid, QuoteLiteral(Catalog)) + OwnerColumns(OwnerColumn);
}

TCommentAndOwner OwnerOf(const TDBQuery &Query, int First)
{
    TCommentAndOwner facts;
    facts.Owner = Query.Fields(First)->AsString();
    facts.OtherOwner = Query.Fields(First + 1)->AsBoolean();
    return facts;
}

TCommentAndOwner CommentAndOwnerOf(const TDBQuery &Query, int First)
{
    TCommentAndOwner facts = OwnerOf(Query, First + 1);
    if (!Query.Fields(First)->IsNull())
        facts.Comment = Query.Fields(First)->AsString();
    return facts;
}

QStringList CommentAndOwnerLines(TDBConnection &Connection, const QString &Kind, const QString &Target,
                                 const QString &Catalog, const QString &Oid, bool WithComment)
{
    static const QHash<QString, QString> ownerColumns{{QStringLiteral("pg_proc"), QStringLiteral("proowner")},
                                                      {QStringLiteral("pg_type"), QStringLiteral("typowner")},
                                                      {QStringLiteral("pg_class"), QStringLiteral("relowner")}};
    const QString owner = ownerColumns.value(Catalog);
    if (owner.isEmpty())
        return {};
    TDBQuery query(&Connection);
    query.SetReadOnly(true);
    query.SetSQL(QStringLiteral("SELECT ")
                 + CommentAndOwnerColumns(QStringLiteral("O.oid"), Catalog, QStringLiteral("O.") + owner)
                 + QStringLiteral(" FROM pg_catalog.") + Catalog + QStringLiteral(" AS O WHERE O.oid = ") + Oid);
    query.Open();
    if (query.Eof())
        return {};
    TCommentAndOwner facts = CommentAndOwnerOf(query, 0);
    if (!WithComment)
        facts.Comment = QString();
    return CommentAndOwnerLines(Kind, Target, facts);
}

QStringList CommentLinesOf(TDBQuery &Query, const QString &Sql, const QString &Param, const QString &Value,
                           const QString &Kind, const QString &Target)
{
    Query.Close();
    Query.SetSQL(Sql);
    Query.ParamByName(Param).SetAsString(Value);
    Query.Open();
    const auto close = qScopeGuard([&Query] { Query.Close(); });
    if (Query.Eof())
        return {};
    TCommentAndOwner facts;
    if (!Query.Fields(0)->IsNull())
        facts.Comment = Query.Fields(0)->AsString();
    return CommentAndOwnerLines(Kind, Target, facts);
}

QString ShortList(const QStringList &Items)
{
    constexpr qsizetype Shown = 10;
    QStringList lines = Items.mid(0, Shown);
    if (Items.size() > Shown)
        lines << QStringLiteral("ほか %1 件").arg(Items.size() - Shown);
    return lines.join(QLatin1Char('\n'));
}

QString SequenceRowLastValue(const QString &Row)
{
    return QStringLiteral("CASE WHEN %1.is_called THEN %1.last_value END").arg(Row);
}

QString SequenceRowCalled(const QString &Row)
{
    return Row + QStringLiteral(".is_called");
}

void OpenUnlessRefused(TDBQuery &Query, const QString &Sql, const QString &Otherwise)
{
    try {
        Query.SetSQL(Sql);
        Query.Open();
    } catch (const EDBError &e) {
        if (e.SQLState() != QLatin1String("42501"))
            throw;
        Query.SetSQL(Otherwise);
        Query.Open();
    }
}
