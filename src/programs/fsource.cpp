// The source editor's window: its tool bar and pages, the load of the CREATE text from
// the catalogs, the compile and drop, the templates of new objects, print and save. The
// statements and texts live in sourcesql.
#include "programs/fsource.h"
#include "programs/typealter.h"

#include "connection/carried.h"
#include "connection/catalogtext.h"
#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "controls/ktdialog.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/ktforms.h"
#include "core/fmainservices.h"
#include "core/ktapp.h"
#include "core/ktcaption.h"
#include "core/ktcatalog.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/compilerun.h"
#include "relations/ddlscript.h"
#include "relations/fddlprev.h"
#include "relations/fracross.h"
#include "relations/fragrant.h"
#include "relations/pagereset.h"
#include "relations/scriptcache.h"
#include "relations/sqlname.h"
#include "sqlwork/fsql.h"

#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QSet>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A routine's stored definition as script output writes it: the header under the schema
// prefix of its option, the body the object's own and never touched.
QStringList scriptDefinitionLines(const QString &Definition, const QString &Prefix)
{
    // Only the first line is given the prefix, so the routine's header with its name has to stand
    // there. An empty definition gives an empty list.
    QStringList lines = TextToLines(Definition);
    if (!lines.isEmpty())
        lines[0] = RequalifyRoutineHeader(lines[0], Prefix);
    return lines;
}

// Each row of SQL, a read of the type :SCHEMA.:NAME, handed to Row. Throws EDBError.
void eachTypeRow(TfrmObject *Owner, const QString &SQL, const QString &Schema, const QString &Name,
                 const std::function<void(const TDBQuery &)> &Row)
{
    // Each call opens a query of its own. Row receives it positioned on the current row, so it has
    // to copy what it needs before it returns, because the loop then moves on.
    TDBQuery query(Owner->MainConnection());
    query.SetReadOnly(true);
    query.SetSQL(SQL);
    query.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
    query.ParamByName(u"NAME"_s).SetAsString(Name);
    query.Open();
    for (; !query.Eof(); query.Next())
        Row(query);
    query.Close();
}

bool isRoutine(int Code)
{
    return Code == otProcedure || Code == otFunction;
}

bool isSourceKind(int Code)
{
    return isRoutine(Code) || Code == otPackage || Code == otType;
}

// The argument list of a routine as captions, privileges and DROP write it.
QString routineArguments(TfrmObject *Owner, qint64 OID)
{
    // Without an owner or with a negative OID there is nothing to look up, and the caption gets an
    // empty argument list.
    if (!Owner || OID < 0)
        return QString();
    TDBQuery query(&Owner->dbsMain);
    // Style 5 is also what ReadArguments uses for L_strTypLst. The two have to agree, because
    // Create searches for an open window by a caption built from this text.
    FncArgArray args;
    GetFunctionArgs(quint32(OID), query, args, Owner->DBVer);
    return GetFunctionArgsText(args, 5, Owner->ConnectionParam(u"MetaDefSchema"_s));
}

} // namespace

// The OID is kept only for a routine, whose overloads share a name. A type or package starts with
// -1 and is found by schema and name. Shown is also stored as L_blnCreate, which later decides
// whether the text is loaded for the page or for script output.
TfrmSource::TfrmSource(QObject *AOwner, const QString &Schema, const QString &ObjectName, int ObjectType,
                       qint64 p_intOID, bool Shown)
    : TfrmObjectEditor(AOwner, u"SOURCE"_s, Shown), L_intOID(isRoutine(ObjectType) ? p_intOID : -1), L_blnCreate(Shown)
{
    // The kind has to be set first: createActions builds the menu title from TypeWord, which reads
    // it.
    SetObjType(ObjectType);
    createActions();
    createControls();
    const int dbVer = OwnerForm() ? OwnerForm()->DBVer : 0;
    // A type's rows are read by its own statements (typeOf).
    qrySource = NewQuery("qrySource", ObjectType == otPackage ? PackageSourceSQL(dbVer)
                                      : ObjectType == otType  ? QString()
                                                              : RoutineSourceSQL());
    qryFunction = NewQuery("qryFunction", QString());
    qrySQL = NewQuery("qrySQL", QString());
    BindQueries();
    {
        // Blocking the signals keeps the initial schema and name from reaching the handlers that
        // mark the object as modified.
        const QSignalBlocker blockSchema(cmbSchema);
        const QSignalBlocker blockName(txtName);
        cmbSchema->setCurrentText(Schema);
        txtName->setText(ObjectName);
    }
    // Saves the starting values as the baseline that txtNameExit compares with and uses as the old
    // text when it rewrites the headers.
    cmbSchema->Save();
    txtName->Save();
    // The argument list is needed early, since the drop statement, the privilege page and the
    // reference page take it from L_strTypLst.
    if (isRoutine(ObjectType))
        ReadArguments();
    const bool sample = isSourceKind(ObjectType);
    btnSep2->setVisible(sample);
    btnSample->setVisible(sample);
    FollowActions([this] { UpdateActions(); });
}

TfrmSource::~TfrmSource() = default;

QWidget *TfrmSource::Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, int ObjectType,
                            TOpenMode OpenMode, qint64 p_intOID)
{
    // The caption is the key to a window already open for the object, so its style and arguments
    // must match what the open window shows. An object without a name is new and has no such
    // window.
    if (!ObjectName.isEmpty()) {
        const QString params = isRoutine(ObjectType) ? routineArguments(AOwner, p_intOID) : QString();
        BringForwardOpenWindow(staticMetaObject,
                               EditorCaption(AOwner, GetObjTypeName(ObjectType) + u" - "_s,
                                             isRoutine(ObjectType) ? 5 : 4, Schema, ObjectName, QString(), params));
    }
    // A new object has nothing stored that another page could show, so it opens on the source
    // whatever mode was asked for.
    const TOpenMode mode = ObjectName.isEmpty() ? omSource : OpenMode;
    return ShowEditor(std::make_unique<TfrmSource>(AOwner, Schema, ObjectName, ObjectType, p_intOID), mode,
                      ObjectName.isEmpty());
}

namespace {

// The stored definition of a routine of type code Code, read ahead for a run.
template <int Code>
struct TRoutineAhead {
    // These fields are filled by position in prefetchRoutines and copied one by one in
    // takeRoutineAhead, so a change to their order or number has to be made in both places.
    QString Definition;
    QString Arguments;
    TCommentAndOwner Facts;
    QStringList ExtensionDependences;
};

// Reads the definitions of all listed routines in batches and files each under its OID as text,
// the key takeRoutineAhead looks up. The code as a template argument gives procedures and
// functions separate cache types. Negative OIDs are left out.
template <int Code>
std::shared_ptr<void> prefetchRoutines(TDBConnection *Connection, const QList<TObjectEditorArgs> &Objects)
{
    QStringList oids;
    for (const TObjectEditorArgs &object : Objects)
        if (object.OID >= 0)
            oids << QString::number(object.OID);
    auto prefetch = TScriptCache<TRoutineAhead<Code>>::Start(Connection);
    TDBQuery source(Connection);
    source.SetReadOnly(true);
    source.SetSQL(RoutineSourcesSQL());
    // The routines of one statement.
    constexpr qsizetype chunk = 2000;
    // mid shortens the last piece by itself: 4500 OIDs run as three statements of 2000, 2000 and
    // 500. With no OIDs, no statement runs and the cache stays empty.
    for (qsizetype from = 0; from < oids.size(); from += chunk) {
        source.Close();
        // Builds an array literal such as {16401,16402}. The entries are plain numbers, so none of
        // them needs quoting.
        source.ParamByName(u"OIDS"_s).SetAsString(u'{' + oids.mid(from, chunk).join(u',') + u'}');
        source.Open();
        for (; !source.Eof(); source.Next())
            prefetch->Insert(source.Fields(0)->AsString(), {source.Fields(1)->AsString(), source.Fields(2)->AsString(),
                                                            CommentAndOwnerOf(source, 3),
                                                            CarriedExtensionDependencesAt(source, 6)});
    }
    return prefetch;
}

// The range or base type details in the current row of their statement.
TRangeType rangeTypeOf(TDBQuery &Query)
{
    TRangeType range;
    range.SubType = Query.FieldByName(u"subtype"_s)->AsString();
    range.OpClass = Query.FieldByName(u"opcname"_s)->AsString();
    range.HasCollation = Query.FieldByName(u"rngcollation"_s)->AsInteger() != 0;
    range.Collation = Query.FieldByName(u"collname"_s)->AsString();
    // A zero OID in the catalog means that the range has no such function. The name is then left
    // unset, and the same holds for the subtype difference function below.
    if (Query.FieldByName(u"rngcanonical"_s)->AsInteger() != 0)
        range.Canonical = Query.FieldByName(u"canonical_name"_s)->AsString();
    if (Query.FieldByName(u"rngsubdiff"_s)->AsInteger() != 0)
        range.SubTypeDiff = Query.FieldByName(u"subdiff_name"_s)->AsString();
    range.MultiRange = Query.FieldByName(u"multirange_name"_s)->AsString();
    return range;
}

TBaseType baseTypeOf(TDBQuery &Query)
{
    const auto text = [&Query](const char *Field) { return Query.FieldByName(QString::fromLatin1(Field))->AsString(); };
    TBaseType base;
    base.Input = text("typinput");
    base.Output = text("typoutput");
    base.Receive = text("typreceive");
    base.Send = text("typsend");
    base.TypModIn = text("typmodin");
    base.TypModOut = text("typmodout");
    base.Analyze = text("typanalyze");
    base.Length = Query.FieldByName(u"typlen"_s)->AsInteger();
    base.ByValue = Query.FieldByName(u"typbyval"_s)->AsBoolean();
    base.Align = text("typalign");
    base.Storage = text("typstorage");
    base.Category = text("typcategory");
    base.Preferred = Query.FieldByName(u"typispreferred"_s)->AsBoolean();
    // A null typdefault means no default at all, and HasDefault keeps that apart from a default
    // that is an empty text.
    base.HasDefault = !Query.FieldByName(u"typdefault"_s)->IsNull();
    base.Default = text("typdefault");
    base.Element = text("element");
    base.Delimiter = text("typdelim");
    // The catalog stores a collation OID; here only zero or not zero counts, which tells whether
    // the type takes collations.
    base.Collatable = Query.FieldByName(u"typcollation"_s)->AsInteger() != 0;
    return base;
}

// The types of Schema named in the text array literal Names that the editor handles, by
// name: one statement for their kinds, one per detail their kinds need.
QHash<QString, TTypeAhead> readTypes(TDBConnection *Connection, const QString &Schema, const QString &Names)
{
    // Opens a statement for the same schema and names each time. The query is returned by
    // unique_ptr so that it lives as long as the loop that reads it.
    const auto open = [&](const QString &SQL) {
        auto query = std::make_unique<TDBQuery>(Connection);
        query->SetReadOnly(true);
        query->SetSQL(SQL);
        query->ParamByName(u"SCHEMA"_s).SetAsString(Schema);
        query->ParamByName(u"NAMES"_s).SetAsString(Names);
        query->Open();
        return query;
    };
    QHash<QString, TTypeAhead> found;
    // Collects the kinds that occur, so detail statements for absent kinds are skipped. If only
    // enums are found, two statements run, the one for the kinds and the one for the labels,
    // instead of seven.
    QSet<QString> kinds;
    for (const auto query = open(TypesAheadSQL()); !query->Eof(); query->Next()) {
        TTypeAhead type;
        type.Kind = query->Fields(0)->AsString();
        type.CommentAndOwner = OwnerOf(*query, 3);
        // The comment is set only when the catalog holds one, so a null never overwrites what
        // OwnerOf returned.
        if (!query->Fields(1)->IsNull())
            type.CommentAndOwner.Comment = query->Fields(1)->AsString();
        kinds.insert(type.Kind);
        found.emplace(query->Fields(2)->AsString(), std::move(type));
    }
    // Each row of a detail statement, given to the entry of its type.
    const auto read = [&](const QString &Kind, const QString &SQL,
                          const std::function<void(TDBQuery &, TTypeAhead &)> &Row) {
        if (!kinds.contains(Kind))
            return;
        for (const auto query = open(SQL); !query->Eof(); query->Next()) {
            // The first statement decides which types exist in the result. A detail row whose type
            // is not among them, such as one created between the two reads, is passed over.
            const auto type = found.find(query->FieldByName(u"type_key"_s)->AsString());
            if (type != found.end())
                Row(*query, *type);
        }
    };
    // MaxNumber is overwritten by every row and ends as the number of the last attribute, so it is
    // the highest only if the statement delivers a type's attributes in ascending order.
    read(u"c"_s, TypeAttributesAheadSQL(), [](TDBQuery &Query, TTypeAhead &Type) {
        Type.Attributes.append({Query.Fields(1)->AsString(), Query.Fields(2)->AsString(),
                                Query.Fields(3)->AsInteger(), Query.Fields(0)->AsInteger(),
                                Query.Fields(5)->IsNull() ? QString() : Query.Fields(5)->AsString()});
        Type.MaxNumber = Type.Attributes.last().Number;
    });
    read(u"e"_s, EnumLabelsAheadSQL(),
         [](TDBQuery &Query, TTypeAhead &Type) { Type.Labels << Query.Fields(0)->AsString(); });
    read(u"r"_s, RangeTypesAheadSQL(), [](TDBQuery &Query, TTypeAhead &Type) {
        Type.HasRange = true;
        Type.Range = rangeTypeOf(Query);
    });
    read(u"b"_s, BaseTypesAheadSQL(), [](TDBQuery &Query, TTypeAhead &Type) {
        Type.HasBase = true;
        Type.Base = baseTypeOf(Query);
    });
    // A domain takes two statements: this one gives a single set of facts for each domain, the
    // next a row for each of its checks.
    read(u"d"_s, DomainsAheadSQL(), [](TDBQuery &Query, TTypeAhead &Type) {
        Type.HasDomain = true;
        Type.Domain.BaseType = Query.Fields(0)->AsString();
        Type.Domain.Collation = Query.Fields(1)->AsString();
        Type.Domain.Default = Query.Fields(2)->AsString();
        Type.Domain.NotNull = Query.Fields(3)->AsBoolean();
    });
    // The constraint's name and text are joined, so a name that needs no quotes gives a line like
    // positive CHECK (VALUE > 0). The comment list keeps the unquoted name and gets an entry only
    // for a check that has a comment.
    read(u"d"_s, DomainChecksAheadSQL(), [](TDBQuery &Query, TTypeAhead &Type) {
        Type.Domain.Checks << QuoteCatalogName(Query.Fields(0)->AsString()) + u' ' + Query.Fields(1)->AsString();
        if (!Query.Fields(2)->IsNull())
            Type.Domain.CheckComments.append({Query.Fields(0)->AsString(), Query.Fields(2)->AsString()});
    });
    return found;
}

std::shared_ptr<void> prefetchTypes(TDBConnection *Connection, const QList<TObjectEditorArgs> &Objects)
{
    // Each piece covers names of one schema, and the entries are stored under the key that typeOf
    // builds. A type readTypes did not return gets no entry, and typeOf then reads it for itself.
    auto prefetch = TScriptCache<TTypeAhead>::Start(Connection);
    ForEachAheadPiece(Objects, AheadChunk, [&](const QString &Schema, const QString &, const QString &Names) {
        QHash<QString, TTypeAhead> found = readTypes(Connection, Schema, Names);
        for (auto type = found.begin(); type != found.end(); ++type)
            prefetch->Insert(ScriptCacheKey(Schema, QString(), type.key()), std::move(*type));
    });
    return prefetch;
}

// One type, from what a run read ahead, else read for itself; nothing when the editor
// does not handle it.
std::optional<TTypeAhead> typeOf(TDBConnection *Connection, const QString &Schema, const QString &Name)
{
    if (auto ahead = TScriptCache<TTypeAhead>::Take(Connection, ScriptCacheKey(Schema, QString(), Name)))
        return ahead;
    // The single read uses the same function as the batch, with an array of one name, so both ways
    // give the same script for the same catalog rows.
    const QHash<QString, TTypeAhead> found = readTypes(Connection, Schema, TextArrayLiteral({Name}));
    const auto type = found.constFind(Name);
    return type == found.cend() ? std::nullopt : std::optional<TTypeAhead>(*type);
}

// The two caches have different types because of their template argument. The entry is copied into
// TRoutineAhead<0> so that GetScript handles one type; every code other than a procedure's is
// looked up among the functions.
std::optional<TRoutineAhead<0>> takeRoutineAhead(const TDBConnection *Connection, int ObjectType, qint64 Oid)
{
    const QString key = QString::number(Oid);
    if (ObjectType == otProcedure) {
        if (const auto ahead = TScriptCache<TRoutineAhead<otProcedure>>::Take(Connection, key))
            return TRoutineAhead<0>{ahead->Definition, ahead->Arguments, ahead->Facts, ahead->ExtensionDependences};
    } else if (const auto ahead = TScriptCache<TRoutineAhead<otFunction>>::Take(Connection, key))
        return TRoutineAhead<0>{ahead->Definition, ahead->Arguments, ahead->Facts, ahead->ExtensionDependences};
    return std::nullopt;
}

} // namespace

std::shared_ptr<void> TfrmSource::PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects)
{
    TDBConnection *connection = AOwner ? AOwner->MainConnection() : nullptr;
    if (!connection || Objects.isEmpty())
        return {};
    // The first object alone decides which reader is used, so the list has to hold objects of one
    // kind. Kinds without a reader get a null pointer, and GetScript then reads them one at a
    // time.
    if (Objects.first().ObjectType == otProcedure)
        return prefetchRoutines<otProcedure>(connection, Objects);
    if (Objects.first().ObjectType == otFunction)
        return prefetchRoutines<otFunction>(connection, Objects);
    if (Objects.first().ObjectType == otType)
        return prefetchTypes(connection, Objects);
    return {};
}

void TfrmSource::GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, int ObjectType,
                           QIODevice &Stream, qint64 p_intOID)
{
    // A routine's text is its stored definition: read without building the window.
    if (isRoutine(ObjectType)) {
        if (!AOwner || !AOwner->MainConnection())
            Abort();
        const QString prefix =
            CatalogSchemaPrefix(smText, ScriptOption.Owner, Schema, AOwner->ConnectionParam(u"MetaDefSchema"_s));
        QStringList lines;
        // What the definition leaves out: the routine's comment and owner, and the
        // extensions it depends on, which the carried table writes.
        QStringList after;
        // Builds what follows the definition: comment and owner first, then the extension
        // dependences. It is shared by the read-ahead and the direct read so that both produce the
        // same statements. It assigns to after rather than appending, so a call replaces what an
        // earlier one left.
        const auto trailer = [&](const QString &Arguments, const TCommentAndOwner &Facts, const QStringList &Extensions) {
            after = CommentAndOwnerLines(GetObjTypeName(ObjectType),
                                         prefix + QuoteCatalogName(ObjectName) + u'(' + Arguments + u')', Facts);
            TCarried carried;
            carried.ExtensionDependences = Extensions;
            after << CarriedLines({TCarriedKind::Function, prefix.isEmpty() ? QString() : Schema, ObjectName, {},
                                   Arguments, ObjectType == otProcedure},
                                  carried, TCarriedItem::ExtensionDependence);
        };
        // The entry read ahead is preferred because it saves a statement for each routine; without
        // one the routine is read by its OID.
        if (const auto ahead = takeRoutineAhead(AOwner->MainConnection(), ObjectType, p_intOID)) {
            lines << scriptDefinitionLines(ahead->Definition, prefix);
            trailer(ahead->Arguments, ahead->Facts, ahead->ExtensionDependences);
        } else {
            TDBQuery source(AOwner->MainConnection());
            source.SetReadOnly(true);
            source.SetSQL(RoutineSourceSQL());
            source.ParamByName(u"OID"_s).SetAsLargeInt(p_intOID);
            source.Open();
            // No row means that the routine no longer exists under this OID, and the script is
            // given up instead of writing an empty one.
            if (source.Eof())
                Abort();
            for (; !source.Eof(); source.Next()) {
                lines << scriptDefinitionLines(source.Fields(1)->AsString(), prefix);
                trailer(source.Fields(4)->AsString(), CommentAndOwnerOf(source, 5), CarriedExtensionDependencesAt(source, 8));
            }
            source.Close();
        }
        // The terminator has to stand between the definition and the statements after it. Joining
        // and splitting again turns any entry that itself contains line breaks into separate
        // lines.
        lines << u";"_s << after;
        PutEditorScript(TextToLines(lines.join(u'\n')), Stream, IsMemoryStream(Stream));
        return;
    }
    // So is a type's, from its catalog rows.
    if (ObjectType == otType) {
        if (!AOwner || !AOwner->MainConnection())
            Abort();
        const std::optional<TTypeAhead> type = typeOf(AOwner->MainConnection(), Schema, ObjectName);
        if (!type)
            Abort();
        // The prefix follows the script option and not the page's own rule, so the same type can
        // be written with its schema here and without it in the editor.
        const QString prefix =
            CatalogSchemaPrefix(smText, ScriptOption.Owner, Schema, AOwner->ConnectionParam(u"MetaDefSchema"_s));
        // What the CREATE leaves out: the type's comment and owner, its parts' comments.
        const QStringList after = CommentAndOwnerLines(type->Kind == u"d" ? u"DOMAIN"_s : u"TYPE"_s,
                                                       prefix + QuoteCatalogName(ObjectName), type->CommentAndOwner)
                                  + TypePartCommentLines(*type, prefix, ObjectName);
        PutEditorScript(TextToLines((TypeSourceLines(*type, prefix, ObjectName) + after).join(u'\n')), Stream,
                        IsMemoryStream(Stream));
        return;
    }
    // The remaining kinds go through an editor built with Shown false. That also makes L_blnCreate
    // false in the constructor.
    WriteScript(std::make_unique<TfrmSource>(AOwner, Schema, ObjectName, ObjectType, p_intOID, false), Stream);
}

// ---- Building ---------------------------------------------------------------------------

void TfrmSource::createActions()
{
    actExec = Named(new QAction(u"実行(&E)"_s, this), "actExec");
    actSample = Named(new QAction(u"サンプル"_s, this), "actSample");
    const struct {
        QAction *action;
        const char *hint;
    } hints[] = {
        {actCompile, "現在の設定値を元にオブジェクトを作成・修正します。|現在の設定値を元にオブジェクトを作成・修正します。"},
        {actExec, "プログラムを実行します。|プログラムを実行します。"},
        {actOutput, "プログラムの内容を外部に出力します。|プログラムの内容を外部に出力します。"},
        {actPrint, "印刷|オブジェクトの情報を印刷します。"},
        {actSave, "ファイル保存|プログラムソースをファイルに保存します。"},
        {actDelete, "オブジェクトを削除します。|オブジェクトを削除します。"},
        {actRefresh, "表示中の情報を変更前の状態に戻します。|表示中の情報を変更前の状態に戻します。"},
        {actExit, "画面を閉じます。|画面を閉じます。"},
        {actSample, "サンプルコードを表示します。|サンプルコードを表示します。"},
    };
    for (const auto &h : hints) {
        // Each hint holds two texts divided by a bar: for the print action, 印刷 becomes the tool
        // tip and the longer sentence the status tip. The literals are narrow strings with
        // Japanese text, hence fromUtf8.
        const QStringList parts = QString::fromUtf8(h.hint).split(u'|');
        h.action->setToolTip(parts.value(0));
        h.action->setStatusTip(parts.value(1));
    }
    connect(actDelete, &QAction::triggered, this, &TfrmSource::actDeleteExecute);
    connect(actExec, &QAction::triggered, this, &TfrmSource::actExecExecute);
    connect(actSample, &QAction::triggered, this, &TfrmSource::actSampleExecute);
    connect(actPrint, &QAction::triggered, this, &TfrmSource::actPrintExecute);
    connect(actSave, &QAction::triggered, this, &TfrmSource::actSaveExecute);
    // The menu is named after the object's kind, so this depends on the SetObjType call at the
    // start of the constructor.
    mnuObject = AddMainMenu(Named(new QMenu(TypeWord() + u"(&O)"_s, this), "mnuObject"));
    mnuObject->addActions({actCompile, actDelete});
    mnuObject->addSeparator();
    mnuObject->addActions({actPrint, actSave});
}

void TfrmSource::createControls()
{
    tolCmd = AddOutputCommandBar({actCompile, actExec}, btnOutput, popOutput);
    const struct {
        QAction *action;
        const char *name;
    } buttons[] = {{actCompile, "btnCompile"}, {actExec, "btnExec"},      {actDelete, "btnDelete"},
                   {actRefresh, "btnRollback"}, {actExit, "btnExit"}};
    // widgetForAction returns null for an action that has no button on this bar, and such an
    // action is simply not named.
    for (const auto &b : buttons)
        if (QWidget *w = tolCmd->widgetForAction(b.action))
            w->setObjectName(QString::fromLatin1(b.name));

    pnlName = AddNamePanel(tolCmd, cmbSchema, txtName, [this] { FillSchemas(cmbSchema); });
    cmbSchema->setMaxVisibleItems(20);
    cmbSchema->AutoSave = true;
    txtName->AutoSave = true;
    btnSep2 = tolCmd->addSeparator();
    btnSep2->setObjectName(u"btnSep2"_s);
    tolCmd->addAction(actSample);
    btnSample = actSample;
    if (QWidget *w = tolCmd->widgetForAction(actSample))
        w->setObjectName(u"btnSample"_s);

    tabSource = AddSourcePage(txtSource);
    tabGrant = AddGrantPage(fraGrant);
    tabCross = AddCrossPage(fraCross);

    // Typing only marks the object as modified; the template and the header changes wait until the
    // box is left. Picking a schema from the list does not leave the box, so activated calls the
    // same handler.
    OnNameEdited([this] { OnChange(); }, [this](QWidget *Box) { txtNameExit(Box); });
    connect(cmbSchema, &QComboBox::activated, this, [this](int) { txtNameExit(cmbSchema); });
    txtSource->OnChange = [this](TEditorCore *) { OnChange(); };
    ConnectPages();
}

void TfrmSource::FirstShown()
{
    // A new object without a name keeps the focus in the name box, where NewObjectChanged puts it,
    // and another page keeps its own focus.
    if (!txtName->text().isEmpty() && pagObject->currentWidget() == tabSource)
        txtSource->setFocus();
}

// ---- State ------------------------------------------------------------------------------

QString TfrmSource::TypeWord() const
{
    return GetObjTypeName(ObjType());
}

QString TfrmSource::CaptionKind() const
{
    return TypeWord() + u" - "_s;
}

int TfrmSource::CaptionStyle() const
{
    // Has to give the same styles as Create does when it builds the caption to search for,
    // otherwise an open window would not be found.
    return isRoutine(ObjType()) ? 5 : 4;
}

void TfrmSource::NewObjectChanged()
{
    // Schema and name can be edited only until the object exists; later they identify it for
    // loading and dropping.
    pnlName->setEnabled(IsNew());
    const int dbVer = OwnerForm() ? OwnerForm()->DBVer : 0;
    // Privileges need an existing object, and for a type also a server that supports privileges on
    // types. The reference page needs only the existing object.
    const bool grant = !IsNew() && !(ObjType() == otType && !ServerHas(TServerFeature::TypePrivileges, dbVer));
    pagObject->setTabVisible(pagObject->indexOf(tabGrant), grant);
    pagObject->setTabVisible(pagObject->indexOf(tabCross), !IsNew());
    if (IsNew())
        txtName->setFocus();
    UpdateActions();
}

void TfrmSource::UpdateActions()
{
    // Run, output, print and save are offered only when the text on the page is the stored one, so
    // they cannot act on unsaved edits. Dropping concerns the stored object alone, so it stays
    // possible with edits pending.
    const bool saved = !Modified() && !IsNew();
    actExec->setEnabled(saved && (isRoutine(ObjType()) || ObjType() == otPackage));
    actOutput->setEnabled(saved);
    actPrint->setEnabled(saved);
    actSave->setEnabled(saved);
    actDelete->setEnabled(!IsNew());
}

void TfrmSource::OnChange()
{
    // ShowDefine fills the editor while FLoading is set; without this test, loading would mark the
    // object as changed.
    if (FLoading)
        return;
    SetModified(true);
    // A changed name or schema counts as a change of the text too.
    txtSource->SetModified(true);
}

QStringList TfrmSource::SourceLines() const
{
    return TextToLines(txtSource->GetText());
}

QString TfrmSource::getSignature() const
{
    return SourceSignature(SourceLines(), TypeWord());
}

void TfrmSource::ReadArguments()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    // Leaves L_strTypLst as it was when there is no owner or the routine has no OID yet.
    if (!owner || L_intOID < 0)
        return;
    FncArgArray args;
    GetFunctionArgs(quint32(L_intOID), *qryFunction, args, owner->DBVer);
    L_strTypLst = GetFunctionArgsText(args, 5, DefaultSchema());
}

// ---- Load -------------------------------------------------------------------------------

void TfrmSource::LoadPage(int Index)
{
    // The index is not needed because ShowDefine asks the page control which page is current.
    Q_UNUSED(Index);
    // An object another session dropped has nothing left to show once its message is shown.
    LoadOrClose([this] { ShowDefine(); });
    UpdateActions();
}

void TfrmSource::ShowDefine()
{
    const rdata::WaitCursor wait;
    FLoading = true;
    // Runs on every way out, including an exception for a missing definition, so the window is
    // never left with change tracking switched off.
    const auto done = qScopeGuard([this] {
        FLoading = false;
        SetModified(false);
    });
    QStringList lines;
    GetSourceCreate(lines);
    txtSource->SetText(lines.join(u'\n'));
    txtSource->SetModified(false);
    // With the undo buffer emptied, undo cannot return to the empty page or to the text from
    // before a reload.
    txtSource->EmptyUndoBuffer();
    txtSource->SetRowCol(0, 0);
    if (IsNew())
        return;
    const int dbVer = OwnerForm() ? OwnerForm()->DBVer : 0;
    const QString schema = cmbSchema->currentText();
    const QString name = txtName->text();
    // A type's privileges are given back after it is created again, so they are read
    // whatever page shows.
    if (SourceMode == smShow
        && (pagObject->currentWidget() == tabGrant
            || (ObjType() == otType && ServerHas(TServerFeature::TypePrivileges, dbVer))))
        fraGrant->ShowData(schema, name, L_intOID, L_strTypLst, L_strDataType);
    if (pagObject->currentWidget() == tabCross) {
        // Functions are looked up with their argument types. Procedures are too only where the
        // server supports them as such; elsewhere an empty list is passed.
        const bool withArgs = ObjType() == otFunction
            || (ObjType() == otProcedure
                && ServerHas(TServerFeature::Procedures, dbVer, OwnerForm() && OwnerForm()->g_bPostgresPlus));
        fraCross->ShowData(schema, name, QString(), withArgs ? L_strTypLst : QString());
    }
}

void TfrmSource::GetSourceCreate(QStringList &Lines)
{
    if (IsNew())
        return;
    const QString schema = cmbSchema->currentText();
    const QString name = txtName->text();
    const QString prefix = CatalogPrefix(schema, DefaultSchema());
    if (ObjType() == otType) {
        // The script output's run may have read the type ahead.
        const std::optional<TTypeAhead> type =
            OwnerForm() ? typeOf(OwnerForm()->MainConnection(), schema, name) : std::nullopt;
        if (!type)
            DefinitionNotFound();
        // Keeps the kind letter of the loaded type. Compile compares it with d to tell a domain
        // from other types, and the privilege page receives it as well.
        L_strDataType = type->Kind;
        // This copy is taken before the page parts are added, because Compile compares it with the
        // CREATE alone to work out which ALTER statements are needed.
        FLoadedType = TypeSourceLines(*type, prefix, name);
        Lines << FLoadedType;
        // Where the server cannot alter the type, the page makes it again: what it carries
        // follows the CREATE here, where the user reads and edits it, and nothing the page
        // does not show runs after it.
        if (SourceMode == smShow)
            Lines << PagePartLines(typePageParts(schema, name, type->Kind == u"d", prefix.isEmpty() ? QString() : schema));
        L_sPreSignature = SourceSignature(Lines, TypeWord());
        return;
    }
    const auto closeAll = qScopeGuard([this] { qrySource->Close(); });
    qrySource->Close();
    if (isRoutine(ObjType())) {
        // Overloads share schema and name, so a routine is found by its OID; a package is read by
        // its schema and name.
        qrySource->ParamByName(u"OID"_s).SetAsLargeInt(L_intOID);
    } else {
        qrySource->ParamByName(u"SCHEMA"_s).SetAsString(schema);
        qrySource->ParamByName(u"OBJNAME"_s).SetAsString(name);
    }
    qrySource->Open();
    if (qrySource->Eof()) {
        qrySource->Close();
        DefinitionNotFound();
    }
    for (; !qrySource->Eof(); qrySource->Next()) {
        if (isRoutine(ObjType())) {
            L_intOID = qrySource->FieldByName(u"oid"_s)->AsLargeInt();
            const QString language = qrySource->FieldByName(u"lanname"_s)->AsString();
            // Tells the run window through TProgramRunArgs whether the routine is written in a
            // procedural SQL language. A function in plain SQL leaves this false, while packages
            // set it to true below.
            L_bPLPGSQL = language == u"plpgsql" || language == u"edbspl";
            const QString text = qrySource->Fields(1)->AsString();
            // A body written with CR LF line ends is sent back with them: the editor's
            // lines do not keep their ends.
            FLineEnd = text.contains(u"\r\n"_s) ? u"\r\n"_s : u"\n"_s;
            // The page shows the definition as the server stores it, and script output puts its
            // header under the schema prefix.
            Lines << (L_blnCreate ? TextToLines(text) : scriptDefinitionLines(text, prefix));
        } else {
            // The constructor left a package's OID at -1, so the run command has a usable one only
            // after this read.
            L_intOID = qrySource->FieldByName(u"oid"_s)->AsLargeInt();
            L_bPLPGSQL = true;
            Lines << PackageLines(qrySource->Fields(0)->AsString(),
                                  qrySource->FieldByName(u"pkgbodysrc"_s)->AsString(), prefix, name);
        }
    }
    qrySource->Close();
    if (ObjType() == otFunction)
        ReadArguments();
    // Ends the definition before any page parts follow, since those are statements of their own.
    Lines << u";"_s;
    // What the routine carries beside its definition (its comment, owner, privileges, what a
    // CREATE OR REPLACE forgets of it): on the page, where the user sees it and may change
    // it, and nowhere else.
    if (L_blnCreate && isRoutine(ObjType()))
        Lines << PagePartLines(routinePageParts());
    // Taken from the lines just loaded. Compile builds the signature of the edited text with the
    // same function, so a difference means the header was changed to describe another routine.
    L_sPreSignature = SourceSignature(Lines, TypeWord());
}

// ---- Compile ----------------------------------------------------------------------------

void TfrmSource::SelectLine(int Line)
{
    const QString text = txtSource->GetText();
    qsizetype start = 0;
    for (int i = 0; i < Line; ++i) {
        const qsizetype next = text.indexOf(u'\n', start);
        if (next < 0)
            return;
        start = next + 1;
    }
    qsizetype end = text.indexOf(u'\n', start);
    if (end < 0)
        end = text.size();
    // A carriage return before the line feed belongs to the line end and is kept out of the
    // selection.
    if (end > start && text[end - 1] == u'\r')
        --end;
    txtSource->SetSelStart(int(start));
    txtSource->SetSelLength(int(end - start));
    txtSource->ScrollCaretIntoView();
}

void TfrmSource::RunSource(const QStringList &Lines, const QList<qsizetype> &EditorLines)
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    // Statements are sent one at a time, so an error position is relative to a single statement
    // and can be traced back to its line. The caller has to make sure that the owner exists, as
    // Compile does at its start.
    for (const TSourceStatement &statement : SourceStatements(Lines, FLineEnd)) {
        try {
            owner->ExecuteSQL(statement.Text);
        } catch (const EDBError &e) {
            // The position is turned into a line of the script and then into the editor's line.
            // The default of -1 covers lines missing from the list, also when the list was emptied
            // because the script was changed in the preview.
            const qsizetype line = EditorLines.value(StatementLineAt(statement, e.Position()), -1);
            if (line >= 0)
                SelectLine(int(line));
            // The error goes on to the compile run after the line is selected; swallowing it here
            // would let the run continue as if the statement had worked.
            throw;
        }
    }
}

void TfrmSource::Compile(QObject *Sender)
{
    Q_UNUSED(Sender);
    ExitActiveControl();
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!owner)
        return;
    if (TrimBlanks(txtName->text()).isEmpty()) {
        ShowMessageBox(u"名前を入力して下さい。"_s, MB_OK | MB_ICONWARNING);
        txtName->setFocus();
        return;
    }
    if (TrimBlanks(cmbSchema->currentText()).isEmpty()) {
        ShowMessageBox(u"スキーマ名を入力して下さい。"_s, MB_OK | MB_ICONWARNING);
        cmbSchema->setFocus();
        return;
    }
    const QString schema = cmbSchema->currentText();
    const QString name = txtName->text();
    const bool isType = ObjType() == otType;

    // What the server can alter in place is altered: a type that other objects use can
    // be neither dropped nor created again. Otherwise the type is replaced by dropping it
    // first in the same transaction; its comment and privileges are given back before the
    // commit, so a failure leaves it as it was.
    const bool sendSource = !isType || txtSource->Modified();
    const bool typeEdit = isType && sendSource && !IsNew();
    TTypeAlter alter;
    // The page's statements after the type's CREATE.
    QStringList trailer;
    // A type altered in place and a routine replaced where it stands keep what their page
    // no longer says of them: that is taken back first. What they hold as the page says it
    // is not sent again: a grant another role made would otherwise be made again as that
    // role, which only its members may do, though nothing of it changed.
    TPageRun run;
    if (typeEdit) {
        // The first entry that is just a semicolon ends the CREATE. For the entries CREATE,
        // semicolon, COMMENT, semicolon the index is 1: the first two go to the comparison with
        // the loaded type and the last two become the trailer. Without a semicolon everything
        // counts as the CREATE.
        const QStringList statements = SourcePageScript(txtSource->GetText());
        const qsizetype end = statements.indexOf(u";"_s);
        trailer = end < 0 ? QStringList() : statements.mid(end + 1);
        alter = TypeAlterScript(FLoadedType, end < 0 ? statements : statements.mid(0, end + 1), schema, name,
                                LiteralRules(owner));
        // Only a drop and new creation can be stopped by dependent objects or an extension, so an
        // alteration in place skips this check.
        if (!alter.InPlace && !RecreationAllowed(owner, schema, name))
            return;
        // Dropping an attribute loses the values stored in it, so the user is asked when table
        // columns hold the type.
        if (!alter.DroppedAttributes.isEmpty() && !DroppingAllowed(owner, schema, name, alter))
            return;
        if (alter.InPlace) {
            try {
                // An empty schema makes the parts come out without a prefix, just as the page
                // wrote them on loading. With a different spelling, unchanged statements would not
                // match the page's.
                const QString shown = CatalogPrefix(schema, DefaultSchema()).isEmpty() ? QString() : schema;
                run = PageRunOf(typePageParts(schema, name, L_strDataType == u"d", shown), trailer);
            } catch (const std::exception &e) {
                ShowException(e);
                return;
            }
        }
    }
    // A page that now makes another routine (its signature changed) leaves this one as it is.
    if (isRoutine(ObjType()) && !IsNew() && getSignature() == L_sPreSignature) {
        try {
            // The routine's parts are read from the server again at this point, so the page is
            // compared with what the routine holds now and not with what it held when loaded.
            run = PageRunOf(routinePageParts(), SourcePageScript(txtSource->GetText()));
        } catch (const std::exception &e) {
            ShowException(e);
            return;
        }
    }
    try {
        // An existing object is prepared before any source statement is sent, and a failure here
        // ends the compile with nothing of the source run.
        if (!IsNew())
            SaveBeforeSource();
    } catch (const std::exception &e) {
        ShowException(e);
        return;
    }

    const QStringList &reset = run.Reset;
    // True only when an edited type is dropped and created again. In that case run was never
    // filled, so there is nothing to take back first.
    const bool recreated = typeEdit && !alter.InPlace;
    // The statements, and for each of their lines the editor's line it is (none for the
    // statements the editor made), where an error selects it.
    QStringList script;
    QList<qsizetype> editorLines;
    QStringList after;
    if (sendSource && alter.InPlace) {
        // What is to be taken back goes before the alterations. editorLines stays empty on this
        // path, because none of these lines comes straight from the editor.
        script = reset + alter.Script;
        // The type stays; what the page says after its CREATE runs where the type does not
        // hold it as the page says.
        after << PageStatementsToRun(run, trailer);
    } else if (sendSource) {
        // The page makes the type again, with all it carried as the page now says it; a
        // routine's replaces the routine.
        if (recreated)
            script = TypeDropLines(schema, name);
        script << reset;
        editorLines.fill(-1, script.size());
        const QStringList page = SourceLines();
        // Only the page's lines that still need to run are taken, so a script line and its editor
        // line can differ even without made lines in front. That is why each number is recorded.
        for (const qsizetype line : PageLinesToRun(run, page, TSeparatorRule::Trimmed)) {
            script << page.at(line);
            editorLines << line;
        }
    }
    // The privilege page's statements go into after and run behind the source, when a new or
    // recreated object exists to receive them.
    fraGrant->GetSource(after);

    // An edited type runs statements the editor made of the text, not the text itself, and
    // a routine what takes back what its page no longer says: they are shown first. Changed
    // there, they run as shown, and an error can no longer point at a line of the editor.
    if ((typeEdit || !reset.isEmpty()) && !(script.isEmpty() && after.isEmpty())) {
        const QStringList made = script + after;
        QStringList shown = made;
        // Declining the preview ends the compile before any of these statements is run.
        if (!TfrmDDLPreview::ShowWindow(shown, schema, name))
            return;
        if (shown != made) {
            // The edited text already contains the trailing statements, so after has to be emptied
            // or they would run twice.
            script = shown;
            after.clear();
            editorLines.clear();
        }
    }

    // Read now because Finish clears the new state, and the decision to close depends on what the
    // object was before the compile.
    const bool wasNew = IsNew();
    TCompileSteps steps;
    // Both parts belong to one step of the compile run, so a failure in the trailing statements
    // also counts as a failure of the source.
    steps.Run = [&] {
        RunSource(script, editorLines);
        owner->ExecuteSQL(after, false);
    };
    steps.Finish = [&] {
        SaveAfterSource();
        SetModified(false);
        RefreshObjectWindows();
        bool close = wasNew;
        // A changed name, argument list or return type means that the OID and arguments held by
        // this window no longer describe what the text creates. The window therefore closes
        // instead of continuing with the old identity.
        if (!wasNew && getSignature() != L_sPreSignature) {
            ShowMessageBox(u"プログラム名または引数、戻り値情報が変更されたため、画面を閉じます。"
                           "編集する場合は再度開きなおしてください。"_s,
                           MB_OK | MB_ICONINFORMATION);
            close = true;
        }
        // A type is read back as the server now holds it: the next edit is compared
        // with that (a check added without a name has been given one).
        if (!close && isType)
            pagObjectChange();
        if (close) {
            SetIsNew(false);
            // The zero timer puts off the closing until control is back in the event loop, so the
            // window is not taken down while the compile run is still using it. With this as
            // context, the call is dropped if the window has gone by then.
            QTimer::singleShot(0, this, [this] {
                SetModified(false);
                CloseWindow();
            });
        }
    };
    RunCompilePattern(TCompilePattern::E, owner->dbsMain, steps);
}

TSQLLiteralRules TfrmSource::LiteralRules(TfrmObject *Owner)
{
    // The server's own settings decide how literals in the page's text are read. Any answer but
    // off counts as standard conforming strings, while the encoding has to be reported as UTF8 to
    // count.
    TSQLLiteralRules rules;
    rules.StandardConformingStrings =
        Owner->dbsMain.ParameterStatus(u"standard_conforming_strings"_s).compare(u"off"_s, Qt::CaseInsensitive) != 0;
    rules.ServerUtf8 = Owner->dbsMain.ParameterStatus(u"server_encoding"_s).compare(u"UTF8"_s, Qt::CaseInsensitive) == 0;
    return rules;
}

bool TfrmSource::DroppingAllowed(TfrmObject *Owner, const QString &Schema, const QString &Name,
                                 const TTypeAlter &Alter)
{
    // Collects the columns that store values of the type, written like public.orders.address when
    // no name needs quoting. If the read fails, the answer is no, since the loss cannot be judged.
    QStringList columns;
    try {
        eachTypeRow(Owner, TypeStoredColumnsSQL(Owner->DBVer), Schema, Name, [&columns](const TDBQuery &Row) {
            columns << QuoteCatalogName(Row.Fields(0)->AsString(), Row.Fields(1)->AsString()) + u'.'
                           + QuoteCatalogName(Row.Fields(2)->AsString());
        });
    } catch (const std::exception &e) {
        ShowException(e);
        return false;
    }
    // With no stored column there is no data to lose and no question is asked. Otherwise the
    // default button is No, so a hasty Enter keeps the attributes.
    return columns.isEmpty()
           || ShowMessageBox(TypeDropAttributesQuestion(Alter.DroppedAttributes, columns, Alter.RenamedAttributes),
                             MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

QList<TPagePart> TfrmSource::routinePageParts()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!owner || L_intOID < 0)
        return {};
    // The routine is resolved by its OID, so the right overload is read. An empty name means that
    // it was not found, and the page then gets no parts.
    const TCarriedObject routine = CarriedRoutine(owner->dbsMain, quint32(L_intOID));
    if (routine.Name.isEmpty())
        return {};
    using I = TCarriedItem;
    // The items listed here are what the page shows for a routine. GetSourceCreate writes them and
    // Compile compares against them, and both come through this method, so an unchanged page
    // matches.
    return CarriedPageParts(routine, ReadCarried(owner->dbsMain, routine),
                            I::Comment | I::Owner | I::Grants | I::SecurityLabel | I::ExtensionDependence);
}

QList<TPagePart> TfrmSource::typePageParts(const QString &Schema, const QString &Name, bool Domain,
                                          const QString &ShownSchema)
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!owner)
        return {};
    TCarriedObject object{Domain ? TCarriedKind::Domain : TCarriedKind::Type, Schema, Name, {}, {}};
    // Reading needs the real schema. The object is switched to ShownSchema only afterwards, so
    // that the generated statements are spelled as the page spells them.
    const TCarried carried = ReadCarried(owner->dbsMain, object);
    QList<TTypePartComment> comments;
    eachTypeRow(owner, TypePartCommentsSQL(), Schema, Name, [&comments](const TDBQuery &Row) {
        // The letter c in the first column marks the comment of a constraint; any other value is
        // taken as a comment on another part of the type.
        comments.append({Row.Fields(0)->AsString() == u"c", Row.Fields(1)->AsString(), Row.Fields(2)->AsString()});
    });
    object.Schema = ShownSchema;
    QList<TPagePart> parts = CarriedPageParts(object, carried, CarriedItemsOf(object.Kind));
    // Each part comment is given in two forms, the statement with its text and the same statement
    // with a null text in its place.
    for (const TTypePartComment &comment : std::as_const(comments))
        parts.append({TypePartCommentLines(ShownSchema, Name, {comment}),
                      TypePartCommentLines(ShownSchema, Name, {{comment.Constraint, comment.Name, QString()}}),
                      {},
                      {},
                      false});
    return parts;
}

bool TfrmSource::RecreationAllowed(TfrmObject *Owner, const QString &Schema, const QString &Name)
{
    QStringList dependants;
    TCarriedObject Object;
    TCarried Carried;
    Object.Schema = Schema;
    Object.Name = Name;
    try {
        // Whatever uses the type would block a plain DROP, so the dependants are gathered before
        // anything is changed. A failed read refuses the recreation.
        eachTypeRow(Owner, TypeDependantsSQL(), Schema, Name,
                    [&dependants](const TDBQuery &Row) { dependants << DescribedObject(Row.Fields(0)->AsString()); });
        // A domain is a kind of its own in the table: the one that finds the type is it.
        for (TCarriedKind kind : {TCarriedKind::Type, TCarriedKind::Domain}) {
            Object.Kind = kind;
            Carried = ReadCarried(Owner->dbsMain, Object);
            if (Carried.Found)
                break;
        }
    } catch (const std::exception &e) {
        ShowException(e);
        return false;
    }
    // The objects using the type are reported first, and the reason held in the carried data is
    // shown only when there are none.
    if (!dependants.isEmpty()) {
        ShowMessageBox(TypeDependantsText(dependants), MB_OK | MB_ICONWARNING);
        return false;
    }
    // The table names what else a DROP cannot keep: its extension.
    if (const QString refusal = CarriedRefusal(Carried); !refusal.isEmpty()) {
        ShowMessageBox(refusal, MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

// ---- User actions -----------------------------------------------------------------------

void TfrmSource::actDeleteExecute()
{
    if (IsNew())
        return;
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!owner)
        return;
    bool cascade = false;
    // A procedure is asked about without the cascade choice, as AskDrop gets no place to store it.
    // The chain stops at a refusal or a failed drop, so ObjectDropped runs only after the drop has
    // worked. The argument list picks the right overload.
    if (AskDrop(ObjType() != otProcedure ? &cascade : nullptr)
        && RunDrop(SourceDropStatement(ObjType(), owner->DBVer, cmbSchema->currentText(), txtName->text(),
                                       L_strTypLst, cascade)))
        ObjectDropped();
}

void TfrmSource::actExecExecute()
{
    // The arguments describe the stored object. UpdateActions enables this command only when
    // nothing is modified, so the call matches the text on the page.
    TProgramRunArgs args;
    args.Schema = cmbSchema->currentText();
    args.Name = txtName->text();
    args.ObjectType = ObjType();
    args.Oid = L_intOID;
    args.PLpgSQL = L_bPLPGSQL;
    RunProgram(qobject_cast<TfrmObject *>(OwnerForm()), args);
}

void TfrmSource::actSampleExecute()
{
    TfrmSample::ShowWindow(this, ObjType());
}

void TfrmSource::txtNameExit(QObject *Sender)
{
    // Only a new object can be renamed here. The return comes before the guard below, so the saved
    // values of an existing object stay untouched.
    if (!IsNew())
        return;
    auto *box = Sender == cmbSchema ? static_cast<QObject *>(cmbSchema) : static_cast<QObject *>(txtName);
    // The new value becomes the baseline when the method ends, on every path. Saving it earlier
    // would make IsChanged false and lose the old text that the replacement looks for.
    const auto save = qScopeGuard([this, box] {
        if (box == cmbSchema)
            cmbSchema->Save();
        else
            txtName->Save();
    });
    // An empty page gets the template for the kind with the names entered so far. Once there is
    // text, it is kept and only its headers are adjusted.
    if (TrimBlanks(txtSource->GetText()).isEmpty()) {
        const QStringList lines = SourceTemplate(ObjType(), OwnerForm() ? OwnerForm()->DBVer : 0,
                                                 QuoteIdent(cmbSchema->currentText()), QuoteIdent(txtName->text()));
        if (!lines.isEmpty()) {
            txtSource->SetText(lines.join(u'\n'));
            OnChange();
        }
        return;
    }
    try {
        QString before, after;
        if (box == cmbSchema) {
            if (!cmbSchema->IsChanged())
                return;
            // The dot is part of the search text, so only a qualifier matches. With names that
            // need no quotes, a change of schema from app to hr replaces app. by hr., and a change
            // of name from f1 to f2 replaces .f1 by .f2.
            before = QuoteIdent(cmbSchema->SaveValue) + u'.';
            after = QuoteIdent(cmbSchema->currentText()) + u'.';
        } else {
            if (!txtName->IsChanged())
                return;
            before = u'.' + QuoteIdent(txtName->SaveValue);
            after = u'.' + QuoteIdent(txtName->text());
        }
        QStringList lines = SourceLines();
        // The editor is refilled only when a header was changed, so text in which the old name
        // does not occur stays exactly as typed.
        if (ReplaceInHeaders(lines, before, after, ObjType() == otPackage)) {
            txtSource->SetText(lines.join(u'\n'));
            OnChange();
        }
    } catch (const std::exception &) {
    }
}

void TfrmSource::actPrintExecute()
{
    PrintLines(SourceLines());
}

void TfrmSource::actSaveExecute()
{
    SaveLinesToChosenFile(SourceLines());
}

void TfrmSource::WMKtCodeAssist(TEditor *Sender, int X, int Y)
{
    Q_UNUSED(Sender);
    // The lookups use qrySQL, a query of its own, so they do not touch the ones that load the
    // source and the arguments.
    CodeAssistOn(txtSource, X, Y, qrySQL);
}
