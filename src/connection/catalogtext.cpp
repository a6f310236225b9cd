// The session's search path narrowed to pg_catalog while DDL is read from the catalog.
#include "connection/catalogtext.h"

#include "core/ktsub.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"

#include <QHash>
#include <QScopeGuard>

namespace {

// The scopes open per session: only the outermost changes and restores the path.
QHash<const TDBConnection *, int> &openScopes()
{
    static QHash<const TDBConnection *, int> scopes;
    return scopes;
}

} // namespace

TQualifiedCatalogTexts::TQualifiedCatalogTexts(TDBConnection *Connection) : FConnection(Connection)
{
    if (!FConnection || openScopes()[FConnection]++ > 0)
        return;
    try {
        // pg_settings names jit only on servers that have it.
        TDBQuery query(FConnection);
        query.SetReadOnly(true);
        query.SetSQL(QStringLiteral("SELECT current_setting('search_path'), "
                                    "(SELECT setting FROM pg_catalog.pg_settings WHERE name = 'jit')"));
        query.Open();
        const QString kept = query.Eof() ? QString() : query.Fields(0)->AsString();
        // Null: the server has no jit to turn off.
        const QString keptJit =
            query.Eof() || query.Fields(1)->IsNull() ? QString() : query.Fields(1)->AsString();
        query.Close();
        FConnection->ExecSQL(QStringLiteral("SELECT set_config('search_path', 'pg_catalog', false)")
                             + (keptJit.isNull() ? QString() : QStringLiteral(", set_config('jit', 'off', false)")));
        FKept = kept.isNull() ? QStringLiteral("") : kept;
        FKeptJit = keptJit;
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
    if (FKept.isNull() || !FConnection->Connected())
        return;
    try {
        FConnection->ExecSQL(QStringLiteral("SELECT set_config('search_path', ") + QuoteLiteral(FKept)
                             + QStringLiteral(", false)")
                             + (FKeptJit.isNull() ? QString()
                                                  : QStringLiteral(", set_config('jit', ") + QuoteLiteral(FKeptJit)
                                                        + QStringLiteral(", false)")));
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
