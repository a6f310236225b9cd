// The files of the object list's script output.
#include "connection/objscript.h"

#include "connection/objeditors.h"
#include "core/ktfiles.h"
#include "core/ktsub.h"
#include "platform/db/dbquery.h"
#include "platform/safeoutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace {

// The columns of TExtensionMembers::Query.
enum TExtensionMemberColumn { emSchema, emRelation, emType, emRoutine, emExtension, emExtensionSchema };

// The catalog an object of the list is found in as a member: its relation (a trigger's,
// rule's or constraint's is its table's), its type, or its routine.
enum class TMemberCatalog { None, Relation, Type, Routine };

// Kinds missing here, such as otIndex and otPackage, get TMemberCatalog::None and so are never
// looked up as members.
constexpr struct {
    TObjType Kind;
    TMemberCatalog Catalog;
} MemberCatalogs[] = {
    {otTable, TMemberCatalog::Relation},     {otView, TMemberCatalog::Relation},
    {otMView, TMemberCatalog::Relation},     {otSequence, TMemberCatalog::Relation},
    {otTrigger, TMemberCatalog::Relation},   {otRule, TMemberCatalog::Relation},
    {otConstraint, TMemberCatalog::Relation}, {otFunction, TMemberCatalog::Routine},
    {otProcedure, TMemberCatalog::Routine},  {otAggregate, TMemberCatalog::Routine},
    {otType, TMemberCatalog::Type},
};

TMemberCatalog MemberCatalog(int Kind)
{
    for (const auto &entry : MemberCatalogs)
        if (entry.Kind == Kind)
            return entry.Catalog;
    return TMemberCatalog::None;
}

// A member's key: a relation or a type by schema and name, a routine by its oid alone.
QString MemberKey(TMemberCatalog Catalog, const QString &Schema, const QString &Name)
{
    // The catalog's number leads, so a table and a type of one name stay apart: public.t gives
    // "1\npublic\nt" as a relation and "2\npublic\nt" as a type.
    return QString::number(int(Catalog)) + QLatin1Char('\n') + Schema + QLatin1Char('\n') + Name;
}

// The key Object would have as a member; empty where it cannot be one.
QString ObjectMemberKey(const TObjectEditorArgs &Object)
{
    const TMemberCatalog catalog = MemberCatalog(Object.ObjectType);
    switch (catalog) {
    case TMemberCatalog::None:
        return QString();
    case TMemberCatalog::Routine:
        // The schema is left empty exactly as Read leaves it; the two keys must be built alike or
        // no routine would be found. The oid also tells overloaded functions apart.
        return MemberKey(catalog, QString(), QString::number(Object.OID));
    case TMemberCatalog::Type:
        return MemberKey(catalog, Object.Schema, Object.ObjectName);
    case TMemberCatalog::Relation:
        break;
    }
    const bool part =
        Object.ObjectType == otTrigger || Object.ObjectType == otRule || Object.ObjectType == otConstraint;
    // A domain's constraint has no table.
    if (part && Object.TableName.isEmpty())
        return QString();
    return MemberKey(catalog, Object.Schema, part ? Object.TableName : Object.ObjectName);
}

} // namespace

// The select list must keep the order of TExtensionMemberColumn, since Read takes the columns by
// position. The left joins leave null whatever a member is not, and the inner join on the
// namespace drops members that are neither relation, type nor routine.
QString TExtensionMembers::Query()
{
    // From the extensions' side, by the index of pg_depend on its referenced object: the
    // cost follows the database's few members, not the thousands of objects a script
    // writes. A relation's row type is named beside it (a composite type's member row is
    // its relation's).
    return QStringLiteral(
        "SELECT N.nspname, C.relname, T.typname, CAST(P.oid AS text), E.extname, EN.nspname "
        "FROM pg_catalog.pg_depend D JOIN pg_catalog.pg_extension E ON E.oid = D.refobjid "
        "JOIN pg_catalog.pg_namespace EN ON EN.oid = E.extnamespace "
        "LEFT JOIN pg_catalog.pg_class C ON D.classid = 'pg_catalog.pg_class'::pg_catalog.regclass "
        "AND C.oid = D.objid "
        "LEFT JOIN pg_catalog.pg_type T ON T.oid = CASE WHEN D.classid = 'pg_catalog.pg_type'::pg_catalog.regclass "
        "THEN D.objid ELSE C.reltype END "
        "LEFT JOIN pg_catalog.pg_proc P ON D.classid = 'pg_catalog.pg_proc'::pg_catalog.regclass AND P.oid = D.objid "
        "JOIN pg_catalog.pg_namespace N ON N.oid = COALESCE(C.relnamespace, T.typnamespace, P.pronamespace) "
        "WHERE D.refclassid = 'pg_catalog.pg_extension'::pg_catalog.regclass AND D.deptype = 'e' "
        "AND N.nspname = ANY (CAST(:SCHEMAS AS text[]))");
}

bool TExtensionMembers::Holdable(const TObjectEditorArgs &Object)
{
    // Uses the same key as Of, so an object refused here, such as a domain's constraint, could not
    // be found there either.
    return !ObjectMemberKey(Object).isEmpty();
}

// Reads from the current row to the end and adds to what is already held. One row can give two
// keys: a table's row enters both the table and its row type.
void TExtensionMembers::Read(TDBQuery &Rows)
{
    for (; !Rows.Eof(); Rows.Next()) {
        const QString schema = Rows.Fields(emSchema)->AsString();
        const TExtensionOf extension{Rows.Fields(emExtension)->AsString(), Rows.Fields(emExtensionSchema)->AsString()};
        if (!Rows.Fields(emRelation)->IsNull())
            FMembers.insert(MemberKey(TMemberCatalog::Relation, schema, Rows.Fields(emRelation)->AsString()), extension);
        if (!Rows.Fields(emType)->IsNull())
            FMembers.insert(MemberKey(TMemberCatalog::Type, schema, Rows.Fields(emType)->AsString()), extension);
        if (!Rows.Fields(emRoutine)->IsNull())
            FMembers.insert(MemberKey(TMemberCatalog::Routine, QString(), Rows.Fields(emRoutine)->AsString()),
                            extension);
    }
}

std::optional<TExtensionOf> TExtensionMembers::Of(const TObjectEditorArgs &Object) const
{
    if (FMembers.isEmpty())
        return std::nullopt;
    // An object that cannot be a member has an empty key, which finds nothing because each stored
    // key holds at least its catalog number and two line feeds.
    const auto found = FMembers.constFind(ObjectMemberKey(Object));
    if (found == FMembers.cend())
        return std::nullopt;
    return *found;
}

QString ExtensionCreateStatement(const TExtensionOf &Extension)
{
    return QStringLiteral("CREATE EXTENSION IF NOT EXISTS ") + QuoteCatalogName(Extension.Name)
           + QStringLiteral(" WITH SCHEMA ") + QuoteCatalogName(Extension.Schema) + QStringLiteral("\r\n;\r\n");
}

QString ScriptPathPart(const QString &Name)
{
    // The test comes after stripping, since a name may become empty or start with a dot only then.
    // An empty name becomes "_" and ".." becomes "_..".
    const QString part = StripFileNameChars(Name);
    // "." and ".." would leave the folder, and any leading dot would hide the file.
    if (part.isEmpty() || part.startsWith(QLatin1Char('.')))
        return QLatin1Char('_') + part;
    return part;
}

QString ScriptFileOf(const TScriptLayout &Layout, const QString &Schema, const QString &Kind, const QString &FileName)
{
    // The one file's path is returned unchanged; schema, kind and file name play no part.
    if (Layout.OneScript)
        return Layout.Path;
    const QString file = ScriptPathPart(FileName);
    if (!Layout.SubDir)
        return Layout.Path + file;
    const QString s = ScriptPathPart(Schema), k = ScriptPathPart(Kind);
    // With Path "out/", schema public, kind TABLE and file t.SQL this gives
    // "out/public/TABLE/t.SQL", or "out/TABLE/public/t.SQL" with the kind first.
    return Layout.Path + (Layout.SchemaFirst ? s + QLatin1Char('/') + k : k + QLatin1Char('/') + s) + QLatin1Char('/')
           + file;
}

QString GrantFileOf(const TScriptLayout &Layout, const QString &Schema, const QString &Kind, const QString &FileName)
{
    if (Layout.OneScript || Layout.GrantMode == 0)
        return ScriptFileOf(Layout, Schema, Kind, FileName);
    const QString s = ScriptPathPart(Schema), k = ScriptPathPart(Kind);
    // The grant folder takes the kind's place, whatever SubDir says: "out/public/GRANT/t.SQL", or
    // "out/GRANT/public/t.SQL" when SchemaFirst is off.
    if (Layout.GrantMode == 1)
        return Layout.Path
               + (Layout.SchemaFirst ? s + QStringLiteral("/GRANT/") : QStringLiteral("GRANT/") + s + QLatin1Char('/'))
               + ScriptPathPart(FileName);
    if (!Layout.SubDir)
        return Layout.Path + QStringLiteral("_GRANT.SQL");
    // With subfolders there is one grant file per top folder, so objects sharing a schema (or a
    // kind, when kinds come first) share it.
    return Layout.Path + (Layout.SchemaFirst ? s : k) + QStringLiteral("/_GRANT.SQL");
}

struct TScriptFiles::TRunFile {
    // Output must stay declared before File: members are built in this order, and File takes its
    // name from Output.
    TSafeOutput Output;
    QFile File;
    // The name it was last asked for by.
    QString Asked;
    explicit TRunFile(const QString &Name) : Output(Name), File(Output.TempName()) {}
    void close()
    {
        if (!File.isOpen())
            return;
        // QFile::close does not report a failed flush, so the flush is made and its result kept
        // first. The file is closed before the throw either way.
        const bool written = File.flush();
        File.close();
        if (!written)
            throw EFileError(QStringLiteral("ファイル ") + Output.Target() + QStringLiteral(" に書き込めません。")
                             + File.errorString());
    }
};

TScriptFiles::TScriptFiles(bool SameName) : FSameName(SameName) {}

// Defined here because the unique_ptr members need TRunFile complete. Commit is called only in
// Close, so a run destroyed before that commits nothing.
TScriptFiles::~TScriptFiles() = default;

QIODevice &TScriptFiles::Open(const QString &Name)
{
    // A run into one file asks for it twice per object, by the same name.
    if (!FOpen.empty() && FOpen.front()->Asked == Name)
        return FOpen.front()->File;
    // Two spellings of one path must lead to the same TRunFile, hence the comparison by absolute
    // path.
    const QString target = QFileInfo(Name).absoluteFilePath();
    for (auto open = FOpen.begin(); open != FOpen.end(); ++open)
        if ((*open)->Output.Target() == target) {
            // Moves the found file to the front and keeps the others in order: [A, B] asked for B
            // becomes [B, A].
            std::rotate(FOpen.begin(), open, open + 1);
            FOpen.front()->Asked = Name;
            return FOpen.front()->File;
        }
    TRunFile *file = nullptr;
    // The file may have been written earlier in the run and closed since; its TRunFile is then
    // reused and its text continued.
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
        // Done once, when the run first asks for the file and before it is opened, so that the
        // run's text follows what the target already held.
        if (!FSameName)
            file->Output.CopyTarget();
    }
    // ReadWrite keeps the existing content, where WriteOnly alone would truncate it and lose what
    // was copied or written earlier in the run.
    if (!file->File.open(QIODevice::ReadWrite))
        throw EFileError(QStringLiteral("ファイル ") + Name + QStringLiteral(" を開けません。")
                         + file->File.errorString());
    file->File.seek(file->File.size());
    file->Asked = Name;
    constexpr std::size_t kKeptOpen = 2;
    FOpen.insert(FOpen.begin(), file);
    if (FOpen.size() > kKeptOpen) {
        // Asking for C with [B, A] open gives [C, B, A], and A is closed. It leaves the list
        // before close, which may throw, so FOpen never keeps a closed file.
        TRunFile *oldest = FOpen.back();
        FOpen.pop_back();
        oldest->close();
    }
    return file->File;
}

// All files are closed before the first Commit, so a text that cannot be written out throws while
// no target has been replaced yet. FOpen only borrows pointers into FFiles and is emptied first.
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

// Maps a connection to its living tail without owning it; the tail's constructor and destructor
// keep the entry.
QHash<const TDBConnection *, TScriptTail *> &openTails()
{
    static QHash<const TDBConnection *, TScriptTail *> tails;
    return tails;
}

} // namespace

TScriptTail::TScriptTail(const TDBConnection *Connection) : FConnection(Connection)
{
    // The map holds one tail per connection, so the lifetimes of two tails for one connection must
    // not overlap.
    openTails().insert(FConnection, this);
}

TScriptTail::~TScriptTail()
{
    // The entry has to go with the tail, or Add would write through a dangling pointer.
    openTails().remove(FConnection);
}

bool TScriptTail::Collecting(const TDBConnection *Connection)
{
    return openTails().contains(Connection);
}

void TScriptTail::Add(const TDBConnection *Connection, const TEntry &Entry)
{
    // Without a tail for the connection, value gives a null pointer and the entry is dropped
    // silently; Collecting tells beforehand whether it would be kept.
    if (TScriptTail *tail = openTails().value(Connection))
        tail->FEntries << Entry;
}
