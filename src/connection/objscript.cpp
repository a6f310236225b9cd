// The files of the object list's script output.
#include "connection/objscript.h"

#include "core/ktfiles.h"
#include "core/ktsub.h"
#include "platform/safeoutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

QString ExtensionMembersQuery()
{
    // Each object is found by the index of its catalog, then its row of pg_depend by the
    // index on (classid, objid): a composite type's member row is its relation's.
    return QStringLiteral(
        "SELECT S.pos, E.extname, EN.nspname FROM unnest(CAST(:POS AS int[]), CAST(:CATALOGS AS text[]), "
        "CAST(:SCHEMAS AS text[]), CAST(:NAMES AS text[]), CAST(:OIDS AS text[])) "
        "AS S (pos, cat, nspname, objname, oid) "
        "CROSS JOIN LATERAL (SELECT 'pg_catalog.pg_class'::regclass AS classid, C.oid AS objid "
        "FROM pg_catalog.pg_class C JOIN pg_catalog.pg_namespace N ON N.oid = C.relnamespace "
        "WHERE S.cat = 'class' AND N.nspname = S.nspname AND C.relname = S.objname "
        "UNION ALL SELECT 'pg_catalog.pg_proc'::regclass, CAST(S.oid AS oid) WHERE S.cat = 'proc' "
        "UNION ALL SELECT X.classid, X.objid FROM pg_catalog.pg_type T "
        "JOIN pg_catalog.pg_namespace N ON N.oid = T.typnamespace "
        "CROSS JOIN LATERAL (VALUES ('pg_catalog.pg_type'::regclass, T.oid), "
        "('pg_catalog.pg_class'::regclass, T.typrelid)) AS X (classid, objid) "
        "WHERE S.cat = 'type' AND N.nspname = S.nspname AND T.typname = S.objname) AS O "
        "JOIN pg_catalog.pg_depend D ON D.classid = O.classid AND D.objid = O.objid AND D.deptype = 'e' "
        "AND D.refclassid = 'pg_catalog.pg_extension'::regclass "
        "JOIN pg_catalog.pg_extension E ON E.oid = D.refobjid "
        "JOIN pg_catalog.pg_namespace EN ON EN.oid = E.extnamespace");
}

QString ExtensionMemberCatalog(TObjType Kind)
{
    switch (Kind) {
    case otTable:
    case otView:
    case otMView:
    case otSequence:
    case otTrigger:
    case otRule:
    case otConstraint:
        return QStringLiteral("class");
    case otFunction:
    case otProcedure:
    case otAggregate:
        return QStringLiteral("proc");
    case otType:
        return QStringLiteral("type");
    default:
        return QString();
    }
}

QString ExtensionCreateStatement(const TExtensionOf &Extension)
{
    return QStringLiteral("CREATE EXTENSION IF NOT EXISTS ") + QuoteCatalogName(Extension.Name)
           + QStringLiteral(" WITH SCHEMA ") + QuoteCatalogName(Extension.Schema) + QStringLiteral("\r\n;\r\n");
}

QString ScriptPathPart(const QString &Name)
{
    const QString part = StripFileNameChars(Name);
    // "." and ".." would leave the folder, and any leading dot would hide the file.
    if (part.isEmpty() || part.startsWith(QLatin1Char('.')))
        return QLatin1Char('_') + part;
    return part;
}

QString ScriptFileOf(const TScriptLayout &Layout, const QString &Schema, const QString &Kind, const QString &FileName)
{
    if (Layout.OneScript)
        return Layout.Path;
    const QString file = ScriptPathPart(FileName);
    if (!Layout.SubDir)
        return Layout.Path + file;
    const QString s = ScriptPathPart(Schema), k = ScriptPathPart(Kind);
    return Layout.Path + (Layout.SchemaFirst ? s + QLatin1Char('/') + k : k + QLatin1Char('/') + s) + QLatin1Char('/')
           + file;
}

QString GrantFileOf(const TScriptLayout &Layout, const QString &Schema, const QString &Kind, const QString &FileName)
{
    if (Layout.OneScript || Layout.GrantMode == 0)
        return ScriptFileOf(Layout, Schema, Kind, FileName);
    const QString s = ScriptPathPart(Schema), k = ScriptPathPart(Kind);
    if (Layout.GrantMode == 1)
        return Layout.Path
               + (Layout.SchemaFirst ? s + QStringLiteral("/GRANT/") : QStringLiteral("GRANT/") + s + QLatin1Char('/'))
               + ScriptPathPart(FileName);
    if (!Layout.SubDir)
        return Layout.Path + QStringLiteral("_GRANT.SQL");
    return Layout.Path + (Layout.SchemaFirst ? s : k) + QStringLiteral("/_GRANT.SQL");
}

struct TScriptFiles::TRunFile {
    TSafeOutput Output;
    QFile File;
    // The name it was last asked for by.
    QString Asked;
    explicit TRunFile(const QString &Name) : Output(Name), File(Output.TempName()) {}
    void close()
    {
        if (!File.isOpen())
            return;
        const bool written = File.flush();
        File.close();
        if (!written)
            throw EFileError(QStringLiteral("ファイル ") + Output.Target() + QStringLiteral(" に書き込めません。")
                             + File.errorString());
    }
};

TScriptFiles::TScriptFiles(bool SameName) : FSameName(SameName) {}

TScriptFiles::~TScriptFiles() = default;

QIODevice &TScriptFiles::Open(const QString &Name)
{
    // A run into one file asks for it twice per object, by the same name.
    if (!FOpen.empty() && FOpen.front()->Asked == Name)
        return FOpen.front()->File;
    const QString target = QFileInfo(Name).absoluteFilePath();
    for (auto open = FOpen.begin(); open != FOpen.end(); ++open)
        if ((*open)->Output.Target() == target) {
            std::rotate(FOpen.begin(), open, open + 1);
            FOpen.front()->Asked = Name;
            return FOpen.front()->File;
        }
    TRunFile *file = nullptr;
    for (const std::unique_ptr<TRunFile> &f : FFiles)
        if (f->Output.Target() == target)
            file = f.get();
    if (!file) {
        const QString folder = QFileInfo(Name).absolutePath();
        if (!FFolders.contains(folder)) {
            QDir().mkpath(folder);
            FFolders.insert(folder);
        }
        FFiles.push_back(std::make_unique<TRunFile>(Name));
        file = FFiles.back().get();
        if (!FSameName)
            file->Output.CopyTarget();
    }
    if (!file->File.open(QIODevice::ReadWrite))
        throw EFileError(QStringLiteral("ファイル ") + Name + QStringLiteral(" を開けません。")
                         + file->File.errorString());
    file->File.seek(file->File.size());
    file->Asked = Name;
    constexpr std::size_t kKeptOpen = 2;
    FOpen.insert(FOpen.begin(), file);
    if (FOpen.size() > kKeptOpen) {
        TRunFile *oldest = FOpen.back();
        FOpen.pop_back();
        oldest->close();
    }
    return file->File;
}

void TScriptFiles::Close()
{
    FOpen.clear();
    for (const std::unique_ptr<TRunFile> &file : FFiles)
        file->close();
    for (const std::unique_ptr<TRunFile> &file : FFiles)
        file->Output.Commit();
    FFiles.clear();
}

namespace {

QHash<const TDBConnection *, TScriptTail *> &openTails()
{
    static QHash<const TDBConnection *, TScriptTail *> tails;
    return tails;
}

} // namespace

TScriptTail::TScriptTail(const TDBConnection *Connection) : FConnection(Connection)
{
    openTails().insert(FConnection, this);
}

TScriptTail::~TScriptTail()
{
    openTails().remove(FConnection);
}

bool TScriptTail::Collecting(const TDBConnection *Connection)
{
    return openTails().contains(Connection);
}

void TScriptTail::Add(const TDBConnection *Connection, const TEntry &Entry)
{
    if (TScriptTail *tail = openTails().value(Connection))
        tail->FEntries << Entry;
}
