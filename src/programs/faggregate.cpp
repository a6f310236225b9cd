// The aggregate editor's window: its pages, the load from the catalogs, the compile that
// drops and creates the aggregate again, drop, the template and the name boxes. The
// statements live in aggregatesql.
#include "programs/faggregate.h"

#include "connection/carried.h"
#include "connection/catalogtext.h"

#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "controls/ktdialog.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/ktforms.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "relations/ddlscript.h"
#include "relations/fracross.h"
#include "relations/fragrant.h"
#include "relations/scriptcache.h"
#include "sqlwork/fsql.h"

#include <QMenu>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Loads one aggregate's definition and argument list, turns them into CREATE text on the source
// page, and compiles that page back as a DROP followed by the page's text. The constructor fixes
// the oid and argument list; each later page load refreshes L_recAgrInf, from which
// GetSourceCreate and ScriptAfter build their lines. The same class also runs hidden to write
// scripts: PrefetchScripts fills a cache for many oids, and each hidden window built by GetScript
// takes its entry instead of querying. FLoading separates text set by a load from the user's
// edits. A source compile ends by closing the window, because the oid it holds no longer names the
// new aggregate.
QString defaultSchema(TfrmObject *Owner)
{
    return Owner ? Owner->ConnectionParam(u"MetaDefSchema"_s) : QString();
}

// What the script of one aggregate reads, read ahead for a run.
struct TAggregateAhead {
    FncArgArray Args;
    TRecAgrInf Definition;
};

// The definition in the current row of an AggregateSQL result.
TRecAgrInf aggregateOf(TDBQuery &Query)
{
    // Fields are picked by TAggregateColumn position, and results of both AggregateSQL and
    // AggregatesAheadSQL pass through here, so the two statements must keep their columns in the
    // enum's order.
    const auto text = [&Query](TAggregateColumn c) { return Query.Fields(c)->AsString(); };
    const auto flag = [&Query](TAggregateColumn c) { return Query.Fields(c)->AsBoolean(); };
    const auto number = [&Query](TAggregateColumn c) { return Query.Fields(c)->AsInteger(); };
    TRecAgrInf r;
    r.Kind = text(acKind);
    r.SortArgNum = number(acSortArgNum);
    r.SfuncNm = text(acSFuncName);
    r.SfuncSchema = text(acSFuncSchema);
    r.FinalFuncNm = text(acFinalFuncName);
    r.FinalFuncSchema = text(acFinalFuncSchema);
    r.MsFuncNm = text(acMSFuncName);
    r.MsFuncSchema = text(acMSFuncSchema);
    r.MinVFuncNm = text(acMinVFuncName);
    r.MinVFuncSchema = text(acMinVFuncSchema);
    r.MFinalFuncNm = text(acMFinalFuncName);
    r.MFinalFuncSchema = text(acMFinalFuncSchema);
    r.FinalFuncExtra = flag(acFinalFuncExtra);
    r.MFinalFuncExtra = flag(acMFinalFuncExtra);
    r.SortOption = text(acSortOp);
    r.SType = text(acSType);
    r.SSpace = number(acSSpace);
    r.MSType = text(acMSType);
    r.MSSpace = number(acMSSpace);
    r.InitCond = text(acInitCond);
    r.MInitCond = text(acMInitCond);
    r.Comment = text(acComment);
    // The flags are read apart from the texts because PostgreSQL tells an aggregate without an
    // initial condition from one whose initial condition is the empty string, and an empty text
    // alone cannot show which it was.
    r.InitCondSet = flag(acInitCondSet);
    r.MInitCondSet = flag(acMInitCondSet);
    r.CombineFuncNm = text(acCombineFuncName);
    r.CombineFuncSchema = text(acCombineFuncSchema);
    r.SerialFuncNm = text(acSerialFuncName);
    r.SerialFuncSchema = text(acSerialFuncSchema);
    r.DeserialFuncNm = text(acDeserialFuncName);
    r.DeserialFuncSchema = text(acDeserialFuncSchema);
    r.Parallel = text(acParallel);
    r.FinalModify = text(acFinalModify);
    r.MFinalModify = text(acMFinalModify);
    const TCommentAndOwner owner = OwnerOf(Query, acOwner);
    r.Owner = owner.Owner;
    r.OtherOwner = owner.OtherOwner;
    return r;
}

// The argument list of the aggregate with pg_proc oid OID, and its text for captions,
// pages and the DROP.
void readFunctionArgs(TfrmObject *Owner, TDBQuery &Query, qint64 OID, FncArgArray &Args, QString &TypLst)
{
    // Both results are emptied first, so a missing owner or an oid of -1 leaves an empty list and
    // text, not those of an earlier aggregate.
    Args.clear();
    TypLst.clear();
    if (!Owner || OID == -1)
        return;
    // The oid travels as qint64 so that -1 can mean "none"; a real oid is an unsigned 32-bit
    // number and may exceed the range of a signed int, hence the cast to quint32.
    GetFunctionArgs(quint32(OID), Query, Args, Owner->DBVer);
    TypLst = GetFunctionArgsText(Args, 5, defaultSchema(Owner));
}

} // namespace

// A shown window reads its argument list from the catalogs here, while the definition itself waits
// for the first page load. A new aggregate has an empty ObjectName and reads neither.
TfrmAggregate::TfrmAggregate(QObject *AOwner, const QString &Schema, const QString &ObjectName, qint64 p_intOID,
                             bool Shown)
    : TfrmObjectEditor(AOwner, u"AGGREGATE"_s, Shown), L_intOID(p_intOID)
{
    SetObjType(otAggregate);
    createControls();
    qryAgrg = Named(new TDBQuery(nullptr, this), "qryAgrg");
    qryFunction = Named(new TDBQuery(nullptr, this), "qryFunction");
    qrySQL = Named(new TDBQuery(nullptr, this), "qrySQL");
    BindQueries();
    qryAgrg->SetSQL(AggregateSQL(OwnerForm() ? OwnerForm()->DBVer : 0));
    cmbSchema->setCurrentText(Schema);
    txtName->setText(ObjectName);
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    // The hidden window of a script run takes what the run read ahead.
    std::optional<TAggregateAhead> ahead;
    // The key must be the same text PrefetchScripts inserts under: the oid as an unsigned decimal,
    // such as "16500". A negative oid is kept out because the cast would turn it into a large
    // number that looks valid.
    if (!Shown && !ObjectName.isEmpty() && owner && L_intOID >= 0)
        ahead = TScriptCache<TAggregateAhead>::Take(owner->MainConnection(), QString::number(quint32(L_intOID)));
    if (ahead) {
        L_typArgInf = ahead->Args;
        L_strTypLst = GetFunctionArgsText(L_typArgInf, 5, defaultSchema(owner));
        // Held until loadDefinition uses it; the arguments, in contrast, are needed at once for
        // L_strTypLst.
        FAheadDefinition = ahead->Definition;
    } else if (!ObjectName.isEmpty())
        readFunctionArgs(owner, *qryFunction, L_intOID, L_typArgInf, L_strTypLst);
    FollowActions([this] { UpdateCompileDelete(); });
}

TfrmAggregate::~TfrmAggregate() = default;

QWidget *TfrmAggregate::Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName,
                               TOpenMode OpenMode, qint64 p_intOID)
{
    if (!ObjectName.isEmpty() && AOwner) {
        // The caption carries the argument types: overloaded aggregates get a window each.
        TDBQuery query(&AOwner->dbsMain);
        // These arguments serve only the caption being searched for, so they are read before any
        // window is built. The window made further down reads its own copy in the constructor.
        FncArgArray args;
        QString typLst;
        readFunctionArgs(AOwner, query, p_intOID, args, typLst);
        BringForwardOpenWindow(staticMetaObject,
                               EditorCaption(AOwner, u"AGGREGATE - "_s, 5, Schema, ObjectName, QString(), typLst));
    }
    // A new aggregate has only its source page.
    const TOpenMode mode = ObjectName.isEmpty() ? omSource : OpenMode;
    return ShowEditor(std::make_unique<TfrmAggregate>(AOwner, Schema, ObjectName, p_intOID), mode,
                      ObjectName.isEmpty());
}

// The returned pointer hides the cache's type but still owns the read-ahead entries, so the caller
// has to hold it while the scripts of the run are written. Without a connection it is empty.
std::shared_ptr<void> TfrmAggregate::PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects)
{
    TDBConnection *connection = AOwner ? AOwner->MainConnection() : nullptr;
    if (!connection)
        return {};
    QList<quint32> oids;
    // Objects without an oid are left out here, matching the constructor, which looks in the cache
    // only for oids of 0 and up.
    for (const TObjectEditorArgs &object : Objects)
        if (object.OID >= 0)
            oids << quint32(object.OID);
    auto prefetch = TScriptCache<TAggregateAhead>::Start(connection);
    TDBQuery query(connection);
    query.SetReadOnly(true);
    // The argument lists of all the oids are fetched by one call, while the definitions follow in
    // chunks and are joined to them by oid.
    const QHash<quint32, FncArgArray> args = GetFunctionArgsOf(oids, query, AOwner->DBVer);
    query.SetSQL(AggregatesAheadSQL(AOwner->DBVer));
    // Steps through the list a chunk at a time, and mid() shortens the last one: if AheadChunk
    // were 100, 250 oids would be read as 100, 100 and 50. An empty list sends no definition
    // query.
    for (qsizetype from = 0; from < oids.size(); from += AheadChunk) {
        QStringList chunk;
        for (const quint32 oid : oids.mid(from, AheadChunk))
            chunk << QString::number(oid);
        query.Close();
        // The whole chunk goes as one parameter in PostgreSQL's array text form, for example
        // {16400,16410}, so the statement stays the same whatever the number of oids.
        query.ParamByName(u"OIDS"_s).SetAsString(u'{' + chunk.join(u',') + u'}');
        query.Open();
        for (; !query.Eof(); query.Next()) {
            const quint32 oid = quint32(query.Fields(acOid)->AsLargeInt());
            // The row's own oid is the key, so the order of the result does not matter. An oid
            // that gives no row gets no entry, and value() supplies an empty argument list if the
            // first read had none for it.
            prefetch->Insert(QString::number(oid), {args.value(oid), aggregateOf(query)});
        }
    }
    query.Close();
    return prefetch;
}

void TfrmAggregate::GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName,
                              QIODevice &Stream, qint64 p_intOID)
{
    // The final false makes the window hidden, which is the condition for the constructor to look
    // in the read-ahead cache.
    WriteScript(std::make_unique<TfrmAggregate>(AOwner, Schema, ObjectName, p_intOID, false), Stream);
}

// ---- Building ---------------------------------------------------------------------------

void TfrmAggregate::createControls()
{
    actCompile->setToolTip(u"現在の設定値を元にオブジェクトを作成・修正します。"_s);
    actRefresh->setToolTip(u"表示中の情報を変更前の状態に戻します。"_s);
    actDelete->setToolTip(u"オブジェクトを削除します。"_s);
    actExit->setToolTip(u"画面を閉じます。"_s);
    actSample = Named(new QAction(u"サンプル"_s, this), "actSample");
    actSample->setToolTip(u"サンプルコードを表示します。"_s);
    connect(actDelete, &QAction::triggered, this, &TfrmAggregate::actDeleteExecute);
    connect(actSample, &QAction::triggered, this, &TfrmAggregate::actSampleExecute);

    mnuObject = AddMainMenu(Named(new QMenu(u"AGGREGATE(&O)"_s, this), "mnuObject"));
    QAction *compile = mnuObject->addAction(actCompile->text());
    compile->setObjectName(u"mnuCompile"_s);
    // The menu entries are actions of their own that pass the click on to the shared ones. They do
    // not share the enabled state, which is why the changed signals below copy it across.
    connect(compile, &QAction::triggered, actCompile, &QAction::trigger);
    QAction *drop = mnuObject->addAction(actDelete->text());
    drop->setObjectName(u"mnuDelete"_s);
    connect(drop, &QAction::triggered, actDelete, &QAction::trigger);
    connect(actDelete, &QAction::changed, drop, [this, drop] { drop->setEnabled(actDelete->isEnabled()); });
    connect(actCompile, &QAction::changed, compile, [this, compile] { compile->setEnabled(actCompile->isEnabled()); });

    tolCmd = AddCommandBar({actCompile, actDelete, actRefresh, actExit});
    const std::pair<QAction *, const char *> buttons[] = {
        {actCompile, "btnCompile"}, {actDelete, "btnDelete"}, {actRefresh, "btnRollback"}, {actExit, "btnExit"}};
    // widgetForAction gives null for an action that is not on the bar, so each action in this
    // table must also be in the AddCommandBar list above.
    for (const auto &[action, name] : buttons)
        tolCmd->widgetForAction(action)->setObjectName(QString::fromLatin1(name));
    // The name panel and the sample button follow the command bar in its wrapping row.
    pnlName = AddNamePanel(tolCmd, cmbSchema, txtName, [this] { FillSchemas(cmbSchema); });
    cmbSchema->setMaxVisibleItems(20);
    cmbSchema->AutoSave = true;
    txtName->AutoSave = true;
    // The bar's parent is the wrapping row; ToolBar1 is made its child and then added to its
    // layout, so the command bar has to be in place first.
    QWidget *row = tolCmd->parentWidget();
    ToolBar1 = Named(new QToolBar(row), "ToolBar1");
    btnSample = Named(new QToolButton(ToolBar1), "btnSample");
    btnSample->setDefaultAction(actSample);
    btnSample->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->addWidget(btnSample);
    row->layout()->addWidget(ToolBar1);

    tabSource = AddSourcePage(txtSource);
    tabGrant = AddGrantPage(fraGrant);
    tabCross = AddCrossPage(fraCross);

    // One exit handler serves both boxes, and the comparison tells it whether the schema or the
    // name was left.
    OnNameEdited([this] { edited(); }, [this](QWidget *Box) { txtNameExit(Box == cmbSchema); });
    txtSource->OnChange = [this](TEditorCore *) { edited(); };
    ConnectPages();
}

void TfrmAggregate::FirstShown()
{
    WidenToolButtons(ToolBar1);
}

// ---- State ------------------------------------------------------------------------------

void TfrmAggregate::edited()
{
    // loadDefinition sets the flag while it fills the page, so a change reported during a load
    // does not mark the aggregate as modified.
    if (FLoading)
        return;
    SetModified(true);
    txtSource->SetModified(true);
    UpdateCompileDelete();
}

void TfrmAggregate::NewObjectChanged()
{
    ShowNewOrExisting(pnlName, {tabGrant, tabCross}, txtName);
    UpdateCompileDelete();
}

// ---- Load -------------------------------------------------------------------------------

void TfrmAggregate::LoadPage(int Index)
{
    // The index is not needed: loadDefinition asks pagObject for the current page itself.
    Q_UNUSED(Index);
    try {
        loadDefinition();
    } catch (const EAbort &) {
        // The aggregate went away (another session dropped it): once its message is shown
        // the window has nothing left to show.
        if (SourceMode == smShow && isVisible())
            QTimer::singleShot(0, this, [this] {
                SetModified(false);
                CloseWindow();
            });
        // Passed on so the caller learns that the load failed. The close queued above runs only
        // when control is back in the event loop, after this exception has been handled.
        throw;
    }
    UpdateCompileDelete();
}

// Every call refreshes the definition, then fills only the page in front, or the source text when
// a script is being written. For a new aggregate nothing is read and the source text becomes
// empty.
void TfrmAggregate::loadDefinition()
{
    FLoading = true;
    // Runs on the exception path too. If FLoading stayed true after a failed load, edited() would
    // ignore everything typed from then on.
    const auto done = qScopeGuard([this] {
        qryAgrg->Close();
        FLoading = false;
        SetModified(false);
    });
    if (!IsNew() && FAheadDefinition && SourceMode == smText) {
        L_recAgrInf = *FAheadDefinition;
        // The read-ahead definition is good for one load; a later one goes to the catalogs.
        FAheadDefinition.reset();
    } else if (!IsNew()) {
        qryAgrg->Close();
        qryAgrg->ParamByName(u"OID"_s).SetAsString(QString::number(quint32(L_intOID)));
        qryAgrg->Open();
        // DefinitionNotFound has to leave by an exception, since the next statement reads the
        // current row.
        if (qryAgrg->Eof())
            DefinitionNotFound();
        L_recAgrInf = aggregateOf(*qryAgrg);
        qryAgrg->Close();
    }
    QWidget *active = pagObject->currentWidget();
    if (active == tabSource || SourceMode == smText) {
        txtSource->SetText(LinesToText(GetSourceCreate()));
        // Without this, undo could step back past the loaded text to what the page held before.
        txtSource->EmptyUndoBuffer();
        txtSource->SetRowCol(0, 0);
        txtSource->SetModified(false);
    }
    if (active == tabGrant)
        fraGrant->ShowData(cmbSchema->currentText(), txtName->text(), L_intOID, L_strTypLst, QString());
    if (active == tabCross)
        fraCross->ShowData(cmbSchema->currentText(), txtName->text(), QString(), L_strTypLst);
}

// ---- DDL --------------------------------------------------------------------------------

QStringList TfrmAggregate::GetSourceCreate()
{
    if (IsNew())
        return {};
    const QString prefix = CatalogPrefix(cmbSchema->currentText(), DefaultSchema());
    QStringList lines = AggregateCreateLines(prefix, txtName->text(), L_typArgInf, L_recAgrInf);
    // A compile from the page drops the aggregate and runs the page: what the aggregate
    // carries follows the CREATE here, where the user reads and edits it, and nothing the
    // page does not show runs after it.
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    // Only the shown window adds these lines, since only its text is compiled again. The comment
    // and owner lines for a script come from ScriptAfter.
    if (SourceMode == smShow && owner) {
        const TCarriedObject aggregate = CarriedRoutine(owner->dbsMain, quint32(L_intOID));
        if (!aggregate.Name.isEmpty())
            lines << CarriedLines(aggregate, ReadCarried(owner->dbsMain, aggregate));
    }
    return lines;
}

QStringList TfrmAggregate::ScriptAfter()
{
    if (IsNew())
        return {};
    // The types are formatted anew with no default schema, unlike L_strTypLst, which was made
    // relative to the connection's default schema.
    const QString target = CatalogPrefix(cmbSchema->currentText(), DefaultSchema()) + QuoteCatalogName(txtName->text())
                           + u'(' + AggregateSignature(GetFunctionArgsText(L_typArgInf, 5, QString())) + u')';
    // An empty comment is turned into a null string before it is handed over; a comment with text
    // goes through unchanged.
    return CommentAndOwnerLines(u"AGGREGATE"_s, target,
                                {L_recAgrInf.Comment.isEmpty() ? QString() : L_recAgrInf.Comment, L_recAgrInf.Owner,
                                 L_recAgrInf.OtherOwner});
}

QString TfrmAggregate::GetSourceDrop() const
{
    // Returned without a terminator, because BuildScript puts the semicolon after it and
    // actDeleteExecute may append CASCADE.
    return AggregateDropStatement(cmbSchema->currentText(), txtName->text(), L_strTypLst);
}

// ---- Compile ----------------------------------------------------------------------------

void TfrmAggregate::Validate()
{
    // Trimmed for the test only, so a name of nothing but blanks counts as missing.
    if (txtName->text().trimmed().isEmpty())
        Refuse(txtName, u"名前を入力して下さい。"_s);
    if (cmbSchema->currentText().trimmed().isEmpty())
        Refuse(cmbSchema, u"スキーマ名を入力して下さい。"_s);
    // The source page's text replaces the aggregate by a DROP, which what uses it (a view)
    // or its extension would stop halfway: named before anything is sent.
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    // This is the same case in which BuildScript puts a DROP in front: an existing aggregate with
    // the source page showing. Grants drop nothing and need no such check.
    if (IsNew() || !owner || pagObject->currentWidget() != tabSource)
        return;
    const TCarriedObject aggregate = CarriedRoutine(owner->dbsMain, quint32(L_intOID));
    if (aggregate.Name.isEmpty())
        return;
    // Read at compile time and not kept from the load, so that objects which came to depend on the
    // aggregate while the window was open are counted.
    if (const QString refusal = CarriedRefusal(ReadCarried(owner->dbsMain, aggregate)); !refusal.isEmpty())
        Refuse(nullptr, refusal);
}

QStringList TfrmAggregate::BuildScript()
{
    // The page in front decides what is sent; on a page other than source or grants the script
    // stays empty.
    QStringList script;
    if (pagObject->currentWidget() == tabSource) {
        // An aggregate cannot be replaced: the old one goes in the same unit.
        if (!IsNew())
            script << GetSourceDrop() << u";"_s;
        script << SourcePageScript(txtSource->GetText());
    } else if (pagObject->currentWidget() == tabGrant) {
        fraGrant->GetSource(script);
    }
    return script;
}

void TfrmAggregate::Compile(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Comes before the script is built, so whatever leaving the focused box changes, such as a
    // renamed CREATE line from txtNameExit, is already in the page's text.
    ExitActiveControl();
    // Noted now and copied into Finish, so that the handler acts on the page that was compiled.
    const bool onSource = pagObject->currentWidget() == tabSource;
    TCompileRequest request = MakeCompileRequest();
    // Nothing was made: a new aggregate stays new.
    request.NothingChanged = [this] {
        // A reload would also cost a new aggregate its typed text, because GetSourceCreate returns
        // nothing while IsNew() holds.
        if (!IsNew())
            pagObjectChange();
    };
    request.Finish = [this, onSource] {
        AdoptCreatedNames();
        SaveAfterSource();
        SetModified(false);
        txtSource->SetModified(false);
        RefreshObjectWindows();
        if (onSource) {
            // The aggregate is another object now (a new oid): the window closes, and the
            // object list opens it afresh.
            SetIsNew(false);
            // Queued so that the window closes after this handler and its callers have returned,
            // and not underneath them.
            QTimer::singleShot(0, this, &TfrmAggregate::CloseWindow);
        } else {
            // Changing grants keeps the aggregate and its oid, so the window stays open and shows
            // the page again.
            pagObjectChange();
        }
    };
    RunCompile(request);
}

// ---- User actions -----------------------------------------------------------------------

void TfrmAggregate::actDeleteExecute()
{
    if (IsNew())
        return;
    bool cascade = false;
    // The order matters: AskDrop fills in cascade, and && guarantees it has finished before the
    // statement for RunDrop is put together. A refused question sends nothing.
    if (AskDrop(&cascade) && RunDrop(GetSourceDrop() + u" "_s + (cascade ? u" CASCADE"_s : QString())))
        DroppedKeepingLists();
}

void TfrmAggregate::actSampleExecute()
{
    TfrmSample::ShowWindowAgr(this, ObjType());
}

// Keeps the source text of a new aggregate in step with the two boxes. An existing aggregate's
// text is left alone.
void TfrmAggregate::txtNameExit(bool Schema)
{
    if (!IsNew())
        return;
    // An empty page gets the template, built from what both boxes hold now, so there is no old
    // name to replace.
    if (TrimText(txtSource->GetText()).isEmpty()) {
        txtSource->SetText(LinesToText(
            AggregateTemplateLines(QuoteIdent(cmbSchema->currentText()), QuoteIdent(txtName->text()))));
        edited();
        return;
    }
    const QString saved = Schema ? cmbSchema->SaveValue : txtName->SaveValue;
    const QString now = Schema ? cmbSchema->currentText() : txtName->text();
    if (saved == now)
        return;
    // The dot ties the replacement to one half of the qualified name. If QuoteIdent leaves plain
    // names bare, changing the schema from app to app2 replaces "app." with "app2.", and changing
    // the name from total to subtotal replaces ".total" with ".subtotal".
    const QString from = Schema ? QuoteIdent(saved) + u'.' : u'.' + QuoteIdent(saved);
    const QString to = Schema ? QuoteIdent(now) + u'.' : u'.' + QuoteIdent(now);
    QStringList lines = TextToLines(txtSource->GetText());
    // The page is set again only when something was replaced; if the user has already rewritten
    // the CREATE line by hand, the text and its modified state stay as they are.
    if (ReplaceInCreateLines(lines, from, to)) {
        txtSource->SetText(LinesToText(lines));
        edited();
    }
    // The next exit compares with what the box holds now.
    if (Schema)
        cmbSchema->Save();
    else
        txtName->Save();
}

void TfrmAggregate::WMKtCodeAssist(TEditor *Sender, int X, int Y)
{
    Q_UNUSED(Sender);
    // Requests from the other pages are ignored. qrySQL is lent for the lookups, so qryAgrg and
    // qryFunction are not disturbed.
    if (pagObject->currentWidget() == tabSource)
        CodeAssistOn(txtSource, X, Y, qrySQL);
}
