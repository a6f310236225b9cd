// The database's default tablespace for the scripters of a run (see scriptcache.h).
#include "relations/scriptcache.h"

#include "connection/fobject.h"
#include "platform/db/dbquery.h"
#include "relations/indexsql.h"

using namespace Qt::StringLiterals;

namespace {

struct TDefaultTablespace {
    QString Name;
};

QString readDefaultTablespace(TfrmObject *AOwner)
{
    TDBQuery space(AOwner->MainConnection());
    space.SetReadOnly(true);
    space.SetSQL(DefaultTablespaceSQL());
    space.ParamByName(u"DATABASE"_s).SetAsString(AOwner->ConnectionParam(u"Database"_s));
    space.Open();
    return space.Eof() ? QString() : space.Fields(0)->AsString();
}

} // namespace

QString DatabaseDefaultTablespace(TfrmObject *AOwner)
{
    if (const auto cached = TScriptCache<TDefaultTablespace>::Find(AOwner->MainConnection(), QString()))
        return cached->Name;
    return readDefaultTablespace(AOwner);
}

std::shared_ptr<void> PrefetchDefaultTablespace(TfrmObject *AOwner)
{
    if (!AOwner || !AOwner->MainConnection())
        return {};
    auto cache = TScriptCache<TDefaultTablespace>::Start(AOwner->MainConnection());
    cache->Insert(QString(), {readDefaultTablespace(AOwner)});
    return cache;
}
