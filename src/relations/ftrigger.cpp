// The trigger editor's window: its form, the load from the catalogs, the rules that keep
// the form to what the server accepts, the compile's checks and script, and delete.
#include "relations/ftrigger.h"

#include "connection/carried.h"
#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "connection/objscript.h"
#include "controls/ffldlist.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/ddlscript.h"
#include "relations/fracross.h"
#include "relations/scriptcache.h"
#include "relations/sqlname.h"
#include "sqlwork/fsql.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// These strings are both the kinds passed to GetObject to fill the pick lists and the values
// RelationKind's answer is compared with, so their spelling has to agree with what the kind
// queries return.
const QString KindTable = u"TABLE"_s;
const QString KindView = u"VIEW"_s;
const QString KindMView = u"MATERIALIZED VIEW"_s;

// Copies the row the query stands on and neither moves nor closes it. TriggerDefinitionSQL and
// TriggersAheadSQL are both read through this function, so both must deliver their columns in the
// order of TTriggerDefCol; a column added to one belongs in the other too.
TTriggerRow triggerRowOf(TDBQuery &Query)
{
    const auto field = [&Query](TTriggerDefCol Col) { return Query.Fields(Col); };
    TTriggerRow row;
    row.Name = field(tdcName)->AsString();
    row.Table = field(tdcTable)->AsString();
    row.Schema = field(tdcSchema)->AsString();
    row.Parent = field(tdcParent)->AsString();
    row.Constraint = field(tdcConstraint)->AsString();
    row.RefSchema = field(tdcRefSchema)->AsString();
    row.RefTable = field(tdcRefTable)->AsString();
    row.Definition = field(tdcDefinition)->AsString();
    row.FunctionSchema = field(tdcFunctionSchema)->AsString();
    row.Function = field(tdcFunction)->AsString();
    // The arguments stay raw bytes, with their encoding kept beside them in the next field,
    // instead of being decoded here.
    row.Args = field(tdcArgs)->AsBytes();
    row.Encoding = field(tdcEncoding)->AsString();
    row.Deferrable = field(tdcDeferrable)->AsBoolean();
    row.InitDeferred = field(tdcInitDeferred)->AsBoolean();
    row.Type = field(tdcType)->AsInteger();
    row.OldTable = field(tdcOldTable)->AsString();
    row.NewTable = field(tdcNewTable)->AsString();
    row.Enabled = field(tdcEnabled)->AsString();
    // Null is recorded apart from the text, so that a trigger without a comment can be told from
    // one whose comment text is empty.
    row.HasComment = !field(tdcComment)->IsNull();
    row.Comment = field(tdcComment)->AsString();
    row.Attrs = field(tdcAttr)->AsString();
    row.TableOid = field(tdcTableOid)->AsString();
    row.ExtensionDependences = CarriedExtensionDependencesAt(Query, tdcExtensions);
    // The column holds a JSON array of three-string arrays, one for each clone: [["s","p1","D"]]
    // gives a single clone state made of s, p1 and D. Text that does not parse as an array gives
    // an empty list, and a missing inner element becomes an empty string.
    for (const QJsonValue &value : QJsonDocument::fromJson(field(tdcCloneStates)->AsString().toUtf8()).array())
        row.CloneStates << TTriggerRow::TCloneState{value.toArray().at(0).toString(), value.toArray().at(1).toString(),
                                                    value.toArray().at(2).toString()};
    return row;
}

// What the script of one trigger reads, read ahead for a run.
struct TTriggerAhead {
    TTriggerRow Row;
    // The kind of the trigger's relation. PrefetchScripts fills it and LoadDefinition hands it on
    // to RelationKind; readTrigger leaves it empty, so it has no meaning for a trigger read on its
    // own.
    QString Kind;
    // The names behind the column numbers in Row.Attrs, which TriggerScriptLines and
    // TriggerCreateOf need beside the row.
    QStringList Columns;
};

// One trigger read without a run's read-ahead: Trigger holds TriggerDefinitionSQL, Any is
// free for the names of its UPDATE OF columns. Nothing when there is no such trigger.
std::optional<TTriggerAhead> readTrigger(TDBQuery &Trigger, TDBQuery &Any, const QString &Schema,
                                         const QString &Table, const QString &Name)
{
    // Both queries belong to the caller and are used again, so they are closed on each way out,
    // including the early return and an exception from Open.
    const auto done = qScopeGuard([&] {
        Trigger.Close();
        Any.Close();
    });
    Trigger.Close();
    Trigger.ParamByName(u"OWNER"_s).SetAsString(Schema);
    Trigger.ParamByName(u"TRGNM"_s).SetAsString(Name);
    Trigger.ParamByName(u"TBLNM"_s).SetAsString(Table);
    Trigger.Open();
    if (Trigger.Eof())
        return std::nullopt;
    // The whole row is copied before the query closes; from here on the work needs just the copy.
    TTriggerAhead read{triggerRowOf(Trigger), {}, {}};
    Trigger.Close();
    Any.SetSQL(TriggerColumnNameSQL());
    // Attrs is a list of column numbers separated by blanks. "1 3" runs the name query twice, with
    // COLNO 1 and then 3, and keeps that order; an empty string runs it not at all. A number for
    // which the query finds no column adds no name.
    for (const QString &number : read.Row.Attrs.split(u' ', Qt::SkipEmptyParts)) {
        Any.Close();
        Any.ParamByName(u"TBLOID"_s).SetAsString(read.Row.TableOid);
        Any.ParamByName(u"COLNO"_s).SetAsInteger(number.toInt());
        Any.Open();
        if (!Any.Eof())
            read.Columns << Any.Fields(0)->AsString();
    }
    return read;
}

} // namespace

// Builds the controls and queries and enters the names that LoadDefinition will look the trigger
// up by. Shown is false for the hidden window of the script output, which keeps its full form.
TfrmTrigger::TfrmTrigger(QObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                         const QString &TableName, bool Shown)
    : TfrmObjectEditor(AOwner, u"TRIGGER"_s, Shown)
{
    Q_UNUSED(OpenMode);
    // Set before any control exists, because the texts entered below would otherwise reach the
    // change handlers, which do nothing while this flag is on.
    FLoading = true;
    SetObjType(otTrigger);
    createControls();
    const int ver = OwnerForm() ? OwnerForm()->DBVer : 0;
    qryTrigger = NewQuery("qryTrigger", TriggerDefinitionSQL(ver));
    qryAny = NewQuery("qryAny", QString());
    qrySQL = NewQuery("qrySQL", QString());
    BindQueries();
    // All three schema boxes start on the trigger's own schema. For an existing trigger
    // LoadDefinition replaces them with the catalog's values.
    for (TktComboBox *box : {cmbSchema, cmbRefSkm, cmbFncSkm})
        box->setCurrentText(Schema);
    txtName->setText(ObjectName);
    cmbTableName->setCurrentText(TableName);
    // The script output writes every clause whose controls hold values, whatever the server.
    if (Shown) {
        // Hiding these controls also changes the script: GetSourceCreate asks isHidden and then
        // turns INSTEAD OF into BEFORE and leaves out the referenced table and the deferral. A
        // control added to this list needs the same test there.
        const bool fullForm = ServerHas(TServerFeature::ViewTriggers, ver);
        for (QWidget *w : {static_cast<QWidget *>(rdoInstead), static_cast<QWidget *>(chkConstraint),
                           static_cast<QWidget *>(grpRef), static_cast<QWidget *>(grpDefault)})
            w->setVisible(fullForm);
    }
    FollowActions([this] { UpdateCompileDelete(); });
}

TfrmTrigger::~TfrmTrigger() = default;

// The search for a window that is already open goes by caption and runs just for a named trigger,
// since a new one has no name to be found by. The table name is part of the caption because in
// PostgreSQL two tables may each have a trigger of the same name.
QWidget *TfrmTrigger::Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode Mode,
                             const QString &TableName)
{
    if (!ObjectName.isEmpty())
        BringForwardOpenWindow(staticMetaObject,
                               EditorCaption(AOwner, u"TRIGGER - "_s, 6, Schema, ObjectName, TableName));
    // A new trigger has only its form to open on.
    const TOpenMode mode = ObjectName.isEmpty() ? omDefine : Mode;
    // The cast relies on ShowEditor returning the very editor it is given here.
    auto *editor = static_cast<TfrmTrigger *>(ShowEditor(
        std::make_unique<TfrmTrigger>(AOwner, Schema, ObjectName, mode, TableName), mode, ObjectName.isEmpty()));
    if (editor->IsNew())
        editor->cmbTableName->setFocus();
    return editor;
}

// Reads the triggers of a script run in pieces, with three queries for a piece instead of several
// for each trigger. GetScript and LoadDefinition later take the entries out by the same
// ScriptCacheKey. The caller receives the cache as an untyped shared pointer to hold; without a
// connection it receives a null one, and the triggers are then read one at a time.
std::shared_ptr<void> TfrmTrigger::PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects)
{
    TDBConnection *connection = AOwner ? AOwner->MainConnection() : nullptr;
    if (!connection)
        return {};
    auto prefetch = TScriptCache<TTriggerAhead>::Start(connection);
    const auto query = [connection](const QString &Sql) {
        auto q = std::make_unique<TDBQuery>(connection);
        q->SetReadOnly(true);
        q->SetSQL(Sql);
        return q;
    };
    const auto triggers = query(TriggersAheadSQL(AOwner->DBVer));
    const auto columns = query(TriggerColumnsAheadSQL());
    const auto kinds = query(RelationKindsAheadSQL(AOwner->DBVer, AOwner->g_bPostgresPlus));
    ForEachAheadPiece(Objects, AheadChunk, [&](const QString &Schema, const QString &Tables, const QString &Names) {
        // Binds and opens one of the three queries for the current piece. The kinds query works on
        // tables alone and has no NAMES parameter, hence the flag.
        const auto open = [&](TDBQuery &Query, bool ByName) {
            Query.Close();
            Query.ParamByName(u"OWNER"_s).SetAsString(Schema);
            Query.ParamByName(u"TABLES"_s).SetAsString(Tables);
            if (ByName)
                Query.ParamByName(u"NAMES"_s).SetAsString(Names);
            Query.Open();
        };
        // The kinds are read first because each trigger looks up its table's kind as soon as its
        // row is read. A table missing from the hash leaves Kind empty.
        QHash<QString, QString> kindOf;
        open(*kinds, false);
        for (; !kinds->Eof(); kinds->Next())
            kindOf.insert(kinds->Fields(0)->AsString(), kinds->Fields(1)->AsString());
        QHash<QString, TTriggerAhead> found;
        open(*triggers, true);
        for (; !triggers->Eof(); triggers->Next()) {
            TTriggerAhead ahead{triggerRowOf(*triggers), {}, {}};
            ahead.Kind = kindOf.value(ahead.Row.Table);
            // The key is built before the move in the next statement, which takes the strings out
            // of ahead. It includes the table, as the trigger name alone does not identify a
            // trigger within a schema.
            const QString key = ScriptCacheKey(Schema, ahead.Row.Table, ahead.Row.Name);
            found.emplace(key, std::move(ahead));
        }
        open(*columns, true);
        for (; !columns->Eof(); columns->Next()) {
            // A column row is matched to its trigger by table and trigger name. One whose trigger
            // is not in this piece's result is passed over.
            const auto trigger =
                found.find(ScriptCacheKey(Schema, columns->Fields(0)->AsString(), columns->Fields(1)->AsString()));
            if (trigger != found.end())
                trigger->Columns << columns->Fields(2)->AsString();
        }
        // Entries go to the cache after their columns have been attached, because the move hands
        // the whole entry over and found is discarded at the end of the piece.
        for (auto trigger = found.begin(); trigger != found.end(); ++trigger)
            prefetch->Insert(trigger.key(), std::move(*trigger));
    });
    return prefetch;
}

// Takes the trigger from the read-ahead or, failing that, reads it with two queries of its own,
// then writes the create and state lines to Stream. Without a connection, without such a trigger,
// or for a partition's clone it leaves through Abort before anything is written.
void TfrmTrigger::GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream,
                            const QString &p_strTableName)
{
    // The text the hidden window's source page would hold, read without building the window.
    TDBConnection *connection = AOwner ? AOwner->MainConnection() : nullptr;
    if (!connection)
        Abort();
    // The key has to match the one PrefetchScripts built from the catalog's table and trigger
    // names. A name given in another spelling misses the cache and falls through to the single
    // read below.
    std::optional<TTriggerAhead> read =
        TScriptCache<TTriggerAhead>::Take(connection, ScriptCacheKey(Schema, p_strTableName, ObjectName));
    if (!read) {
        TDBQuery trigger(connection), any(connection);
        for (TDBQuery *query : {&trigger, &any})
            query->SetReadOnly(true);
        trigger.SetSQL(TriggerDefinitionSQL(AOwner->DBVer));
        read = readTrigger(trigger, any, Schema, p_strTableName, ObjectName);
    }
    // A partition's clone of its partitioned table's trigger comes back with that trigger;
    // written as well it would be created twice.
    if (!read || read->Row.Parent != u"0"_s)
        Abort();
    const QString prefix =
        CatalogSchemaPrefix(smText, ScriptOption.Owner, read->Row.Schema, AOwner->ConnectionParam(u"MetaDefSchema"_s));
    QStringList lines = TriggerScriptLines(read->Row, read->Columns, prefix);
    // A partition's own state of the clone: in a run over several objects where the
    // partitions are there (at the end of one file, or in a file of its own), alone after
    // the trigger.
    for (const TTriggerRow::TCloneState &clone : read->Row.CloneStates) {
        // The prefix is worked out from the clone's own schema, since a partition may lie in a
        // different schema from its partitioned table.
        const QStringList state = TriggerCloneStateLines(
            CatalogSchemaPrefix(smText, ScriptOption.Owner, clone.Schema, AOwner->ConnectionParam(u"MetaDefSchema"_s)),
            clone.Table, read->Row.Name, clone.Enabled);
        // While a run collects its tail, the state is filed under the partition and trigger name,
        // for example p1.trg for trigger trg on partition p1. Otherwise the lines simply follow
        // the trigger's own.
        if (TScriptTail::Collecting(connection))
            TScriptTail::Add(connection, {clone.Schema, clone.Table + u'.' + read->Row.Name, state, otTrigger});
        else
            lines << state;
    }
    PutEditorScript(TextToLines(LinesToText(lines)), Stream, IsMemoryStream(Stream));
}

// ---- Building ---------------------------------------------------------------------------

void TfrmTrigger::createControls()
{
    connect(actDelete, &QAction::triggered, this, &TfrmTrigger::actDeleteExecute);
    mnuTrigger = AddMainMenu(Named(new QMenu(u"TRIGGER(&O)"_s, this), "mnuTrigger"));
    mnuTrigger->addActions({actCompile, actDelete});

    tolCmd = AddCommandBar({actCompile, actDelete, actRefresh, actExit});
    // This call and the table box, source page and cross page calls below fill in the member
    // pointers passed to them. The connections further down use those members, so they must come
    // after.
    pnlName = AddNamePanel(tolCmd, cmbSchema, txtName, [this] { FillSchemas(cmbSchema); });
    cmbTableName = AddPanelTableBox(pnlName, "cmbTableName");
    cmbSchema->setMinimumWidth(120);
    txtName->setMinimumWidth(180);

    tabDefine = createDefinePage();
    pagObject->addTab(tabDefine, u"定義情報"_s);
    tabSource = AddSourcePage(txtSource);
    tabCross = AddCrossPage(fraCross);

    for (TktComboBox *box : {cmbSchema, cmbTableName, cmbRefSkm, cmbRefTblNm, cmbFncSkm, cmbFncNm}) {
        box->setEditable(true);
        // editTextChanged also fires when code sets the text. The focus test keeps such changes,
        // for instance a box cleared by a rule while the user is in another one, from counting as
        // typing.
        connect(box, &QComboBox::editTextChanged, this, [this, box] {
            if (box->hasFocus() && !FLoading)
                SetModified(true);
        });
    }
    // The lists are filled when a box is opened, so each reflects the schema and ticks of that
    // moment and no catalog is read for a box nobody opens.
    cmbTableName->OnDropDown = [this](QObject *) { cmbTableNameDropDown(); };
    cmbRefSkm->OnDropDown = [this](QObject *) { FillSchemas(cmbRefSkm); };
    cmbRefTblNm->OnDropDown = [this](QObject *) { cmbRefTblNmDropDown(); };
    cmbFncSkm->OnDropDown = [this](QObject *) { FillSchemas(cmbFncSkm); };
    cmbFncNm->OnDropDown = [this](QObject *) { cmbFncNmDropDown(); };
    // A choice or a finished entry that differs from the last one is the change the rules
    // and the schema checks follow.
    const auto onCommit = [this](TktComboBox *box, void (TfrmTrigger::*handler)()) {
        // One entry can raise both signals, and editingFinished also fires when a box is left
        // untouched. Comparing with FCommitted lets the handler run once: after "orders" has been
        // committed, leaving the box again with "orders" in it does nothing.
        const auto fire = [this, box, handler] {
            if (FLoading || box->currentText() == FCommitted.value(box))
                return;
            // Stored before the handler runs, so that a further signal for the same text raised
            // during the handler ends at the test above.
            FCommitted[box] = box->currentText();
            (this->*handler)();
        };
        connect(box, &QComboBox::activated, this, fire);
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, fire);
    };
    // cmbRefTblNm is not in this list because no rule of the form depends on the referenced
    // table's name; typing in it just marks the form as modified.
    onCommit(cmbSchema, &TfrmTrigger::cmbSchemaChange);
    onCommit(cmbRefSkm, &TfrmTrigger::cmbRefSkmChange);
    onCommit(cmbFncSkm, &TfrmTrigger::cmbFncSkmChange);
    onCommit(cmbTableName, &TfrmTrigger::Changed);
    onCommit(cmbFncNm, &TfrmTrigger::Changed);

    // textEdited fires for the user's typing and not for setText. Code that sets one of these
    // texts on the user's behalf, as btnFieldClick does, has to call SetModified itself.
    for (TktStrEdit *edit : {txtName, txtUpdCol, txtWhen, txtParam})
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (!FLoading)
                SetModified(true);
        });
    // clicked fires for the user's clicks and not for setChecked. ApplyControlState can therefore
    // change these buttons without calling Changed again and looping.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
             rdoBefore, rdoAfter, rdoInstead, chkInsert, chkUpdate, chkDelete, chkTruncate, chkRow, chkConstraint,
             chkDeferrable})
        connect(b, &QAbstractButton::clicked, this, &TfrmTrigger::Changed);
    // No rule reads these two, so a click marks the form as modified without running the rules.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{rdoSentence, rdoTran})
        connect(b, &QAbstractButton::clicked, this, [this] {
            if (!FLoading)
                SetModified(true);
        });
    connect(btnField, &QToolButton::clicked, this, &TfrmTrigger::btnFieldClick);
    txtSource->OnChange = [this](TEditorCore *) {
        if (!FLoading)
            SetModified(true);
    };
    ConnectPages();
}

// Builds the definition page and lays it out; the signals are connected in createControls after it
// returns. The page has no parent until addTab takes it over.
QWidget *TfrmTrigger::createDefinePage()
{
    auto *page = Named(new QWidget, "tabDefine");
    auto *pageLayout = new QVBoxLayout(page);

    grpCondition = Named(new QGroupBox(u"起動条件"_s, page), "grpCondition");
    auto *cond = new QGridLayout(grpCondition);
    grpTiming = Named(new QGroupBox(u"タイミング"_s, grpCondition), "grpTiming");
    // Qt makes radio buttons exclusive among those with the same parent. The three timings sit in
    // grpTiming and the two check times in grpCheck, so a choice in one group leaves the other
    // alone.
    auto *timingLayout = new QHBoxLayout(grpTiming);
    rdoBefore = Named(new TktRadioButton(u"前"_s, grpTiming), "rdoBefore");
    rdoAfter = Named(new TktRadioButton(u"後"_s, grpTiming), "rdoAfter");
    rdoInstead = Named(new TktRadioButton(u"代替"_s, grpTiming), "rdoInstead");
    for (TktRadioButton *b : {rdoBefore, rdoAfter, rdoInstead})
        timingLayout->addWidget(b);
    rdoBefore->setChecked(true);
    grpEvent = Named(new QGroupBox(u"イベント"_s, grpCondition), "grpEvent");
    auto *eventLayout = new QHBoxLayout(grpEvent);
    chkInsert = Named(new TktCheckBox(u"INSERT"_s, grpEvent), "chkInsert");
    chkUpdate = Named(new TktCheckBox(u"UPDATE"_s, grpEvent), "chkUpdate");
    chkDelete = Named(new TktCheckBox(u"DELETE"_s, grpEvent), "chkDelete");
    chkTruncate = Named(new TktCheckBox(u"TRUNCATE"_s, grpEvent), "chkTruncate");
    for (TktCheckBox *b : {chkInsert, chkUpdate, chkDelete, chkTruncate})
        eventLayout->addWidget(b);
    chkRow = Named(new TktCheckBox(u"行トリガー"_s, grpCondition), "chkRow");
    cond->addWidget(grpTiming, 0, 0, 1, 2);
    cond->addWidget(grpEvent, 0, 2, 1, 2);
    cond->addWidget(chkRow, 0, 4);

    lblUpdCol = Named(new QLabel(u"変更列"_s, grpCondition), "lblUpdCol");
    txtUpdCol = Named(new TktStrEdit(grpCondition), "txtUpdCol");
    btnField = Named(new QToolButton(grpCondition), "btnField");
    btnField->setToolTip(u"項目一覧"_s);
    btnField->setText(u"…"_s);
    lblWhen = Named(new QLabel(u"　制限"_s, grpCondition), "lblWhen");
    txtWhen = Named(new TktStrEdit(grpCondition), "txtWhen");
    // These start disabled to match a form on which UPDATE is not ticked; ApplyControlState
    // decides about them from the first load on.
    for (QWidget *w : {static_cast<QWidget *>(lblUpdCol), static_cast<QWidget *>(txtUpdCol),
                       static_cast<QWidget *>(btnField), static_cast<QWidget *>(lblWhen),
                       static_cast<QWidget *>(txtWhen)})
        w->setEnabled(false);
    auto *updRow = new QHBoxLayout;
    updRow->addWidget(txtUpdCol, 1);
    updRow->addWidget(btnField);
    cond->addWidget(lblUpdCol, 1, 0);
    cond->addLayout(updRow, 1, 1, 1, 4);
    cond->addWidget(lblWhen, 2, 0);
    cond->addWidget(txtWhen, 2, 1, 1, 4);

    chkConstraint = Named(new TktCheckBox(u"制約トリガー"_s, grpCondition), "chkConstraint");
    grpRef = Named(new QGroupBox(grpCondition), "grpRef");
    auto *refLayout = new QGridLayout(grpRef);
    lblRefSkm = Named(new QLabel(u"スキーマ"_s, grpRef), "lblRefSkm");
    cmbRefSkm = Named(new TktComboBox(grpRef), "cmbRefSkm");
    lblRefTblNm = Named(new QLabel(u"制約参照テーブル"_s, grpRef), "lblRefTblNm");
    cmbRefTblNm = Named(new TktComboBox(grpRef), "cmbRefTblNm");
    refLayout->addWidget(lblRefSkm, 0, 0);
    refLayout->addWidget(cmbRefSkm, 0, 1);
    refLayout->addWidget(lblRefTblNm, 1, 0);
    refLayout->addWidget(cmbRefTblNm, 1, 1);
    refLayout->setColumnStretch(1, 1);
    grpDefault = Named(new QGroupBox(u"デフォルトタイミング"_s, grpCondition), "grpDefault");
    auto *defLayout = new QVBoxLayout(grpDefault);
    chkDeferrable = Named(new TktCheckBox(u"制約遅延あり"_s, grpDefault), "chkDeferrable");
    grpCheck = Named(new QGroupBox(u"制約検査時期"_s, grpDefault), "grpCheck");
    auto *checkLayout = new QHBoxLayout(grpCheck);
    rdoSentence = Named(new TktRadioButton(u"各文実行後"_s, grpCheck), "rdoSentence");
    rdoTran = Named(new TktRadioButton(u"トランザクション終了時"_s, grpCheck), "rdoTran");
    checkLayout->addWidget(rdoSentence);
    checkLayout->addWidget(rdoTran);
    rdoSentence->setChecked(true);
    defLayout->addWidget(chkDeferrable);
    defLayout->addWidget(grpCheck);
    cond->addWidget(chkConstraint, 3, 0, 1, 2);
    cond->addWidget(grpRef, 4, 0, 1, 3);
    cond->addWidget(grpDefault, 4, 3, 1, 2);
    cond->setColumnStretch(1, 1);
    cond->setColumnStretch(3, 1);
    pageLayout->addWidget(grpCondition);

    grpFunction = Named(new QGroupBox(u"ファンクション"_s, page), "grpFunction");
    auto *fnc = new QGridLayout(grpFunction);
    cmbFncSkm = Named(new TktComboBox(grpFunction), "cmbFncSkm");
    cmbFncNm = Named(new TktComboBox(grpFunction), "cmbFncNm");
    lblParam = Named(new QLabel(u"引数"_s, grpFunction), "lblParam");
    txtParam = Named(new TktStrEdit(grpFunction), "txtParam");
    fnc->addWidget(new QLabel(u"スキーマ"_s, grpFunction), 0, 0);
    fnc->addWidget(cmbFncSkm, 0, 1);
    fnc->addWidget(new QLabel(u"使用ファンクション"_s, grpFunction), 1, 0);
    fnc->addWidget(cmbFncNm, 1, 1);
    fnc->addWidget(lblParam, 2, 0);
    fnc->addWidget(txtParam, 2, 1);
    fnc->setColumnStretch(1, 1);
    pageLayout->addWidget(grpFunction);
    pageLayout->addStretch(1);
    return page;
}

// ---- State ------------------------------------------------------------------------------

QString TfrmTrigger::SourceTable() const
{
    return cmbTableName->currentText();
}

bool TfrmTrigger::CompilePreview() const
{
    return pagObject->currentWidget() != tabSource;
}

void TfrmTrigger::NewObjectChanged()
{
    ShowNewOrExisting(pnlName, {tabSource, tabCross});
    UpdateCompileDelete();
}

// Runs after a user's change that the rules depend on. The rules come first, so that the state of
// the compile and delete actions is worked out from a form that has already settled.
void TfrmTrigger::Changed()
{
    if (FLoading)
        return;
    ApplyControlState();
    SetModified(true);
    UpdateCompileDelete();
}

// With none of the three checked the answer is BEFORE, so callers get a usable timing in each
// case.
TTriggerTiming TfrmTrigger::timing() const
{
    if (rdoInstead->isChecked())
        return ttInstead;
    return rdoAfter->isChecked() ? ttAfter : ttBefore;
}

// Makes the present contents the baseline of the form. FCommitted is refreshed as well; otherwise
// leaving a freshly loaded box without touching it would look like a new entry and run its
// handler.
void TfrmTrigger::SaveState()
{
    for (TktComboBox *b : {cmbSchema, cmbTableName, cmbRefSkm, cmbRefTblNm, cmbFncSkm, cmbFncNm}) {
        b->Save();
        FCommitted[b] = b->currentText();
    }
    for (TktStrEdit *e : {txtName, txtUpdCol, txtWhen, txtParam})
        e->Save();
    for (TktRadioButton *r : {rdoBefore, rdoAfter, rdoInstead, rdoSentence, rdoTran})
        r->Save();
    for (TktCheckBox *c : {chkInsert, chkUpdate, chkDelete, chkTruncate, chkRow, chkConstraint, chkDeferrable})
        c->Save();
}

// ---- Load -------------------------------------------------------------------------------

void TfrmTrigger::LoadPage(int Index)
{
    // The page number is not needed: each load reads the definition again, and LoadDefinition
    // looks itself at which page is showing.
    Q_UNUSED(Index);
    LoadFlagged([this] { LoadDefinition(); });
    UpdateCompileDelete();
}

void TfrmTrigger::LoadDefinition()
{
    // Runs on the exits through DefinitionNotFound and Abort as well, so neither query stays open
    // after a failed load.
    const auto done = qScopeGuard([this] {
        qryTrigger->Close();
        qryAny->Close();
    });

    if (!IsNew()) {
        // The script output's run may have read the trigger ahead.
        std::optional<TTriggerAhead> ahead;
        // The cache is asked just for script output. A window the user opens reads the catalogs
        // afresh and so shows the present state.
        if (SourceMode == smText && OwnerForm())
            ahead = TScriptCache<TTriggerAhead>::Take(
                OwnerForm()->MainConnection(),
                ScriptCacheKey(cmbSchema->currentText(), cmbTableName->currentText(), txtName->text()));
        if (!ahead) {
            ahead = readTrigger(*qryTrigger, *qryAny, cmbSchema->currentText(), cmbTableName->currentText(),
                                txtName->text());
            if (!ahead)
                DefinitionNotFound();
        } else {
            // Lets RelationKind answer for this relation without a query. The key is built with an
            // empty middle part, and RelationKind must build its own the same way or the two will
            // not match.
            FKnownKindOf = ScriptCacheKey(ahead->Row.Schema, QString(), ahead->Row.Table);
            FKnownKind = ahead->Kind;
        }
        const TTriggerRow &row = ahead->Row;
        // A partition's clone of its partitioned table's trigger comes back with that
        // trigger; written as well it would be created twice.
        if (SourceMode == smText && row.Parent != u"0"_s)
            Abort();
        // The catalog's spelling replaces what the window was opened with. The three FLoaded
        // fields then keep the trigger's identity on the server while the boxes stay editable: if
        // trg_a is loaded and renamed to trg_b, the DROP must still name trg_a.
        cmbSchema->setCurrentText(row.Schema);
        cmbTableName->setCurrentText(row.Table);
        FLoadedSchema = cmbSchema->currentText();
        FLoadedTable = cmbTableName->currentText();
        FLoadedName = row.Name;

        // The form shows what the script of the trigger is written from.
        const TTriggerCreate c = TriggerCreateOf(row, ahead->Columns, QString());
        // Qt ignores setChecked(false) on the checked button of an exclusive group, so it is the
        // one call with true that moves the choice. The order of the three calls does not matter.
        rdoBefore->setChecked(c.Timing == ttBefore);
        rdoAfter->setChecked(c.Timing == ttAfter);
        rdoInstead->setChecked(c.Timing == ttInstead);
        chkInsert->setChecked(c.Insert);
        chkUpdate->setChecked(c.Update);
        chkDelete->setChecked(c.Delete);
        chkTruncate->setChecked(c.Truncate);
        chkRow->setChecked(c.Row);
        chkConstraint->setChecked(c.Constraint);
        cmbRefSkm->setCurrentText(c.RefSchema);
        cmbRefTblNm->setCurrentText(c.RefTable);
        txtWhen->setText(c.When);
        cmbFncSkm->setCurrentText(c.FunctionSchema);
        cmbFncNm->setCurrentText(c.Function);
        // GetSourceCreate reads this text back with ParseTriggerArgs, so the two functions have to
        // remain each other's inverse.
        txtParam->setText(FormatTriggerArgs(c.Args));
        chkDeferrable->setChecked(c.Deferrable);
        rdoTran->setChecked(c.InitDeferred);
        rdoSentence->setChecked(!rdoTran->isChecked());
        // The form has no control for the transition tables. They are kept here for
        // GetSourceCreate to write back; without this, compiling a loaded trigger would drop its
        // REFERENCING clause.
        FReferencing = c.Referencing;
        // The row as loaded is kept for GetSourceState, which needs facts about the trigger that
        // no control shows.
        FCarried = row;
        txtUpdCol->setText(c.UpdateColumns);
    }

    ApplyControlState();
    // Saved after the rules have run, so that what they adjusted belongs to the baseline and is
    // not taken for a change by the user.
    SaveState();

    // The script is generated just when it will be seen or written out; on the other pages the
    // source stays empty until a load with that page showing.
    txtSource->SetText(QString());
    if (pagObject->currentWidget() == tabSource || SourceMode == smText) {
        txtSource->SetText(LinesToText(GetSourceCreate() + GetSourceState()));
        // Without this, undo could take the user back to the empty text set before the script.
        txtSource->EmptyUndoBuffer();
        txtSource->SetRowCol(0, 0);
    }
    if (pagObject->currentWidget() == tabCross)
        fraCross->ShowData(cmbSchema->currentText(), txtName->text(), cmbTableName->currentText(), QString());
}

// ---- Rules of the form ------------------------------------------------------------------

QString TfrmTrigger::RelationKind(const QString &Schema, const QString &Name)
{
    // An empty result stands for no owner form, no name, or no such relation. Callers cannot tell
    // these apart and treat them alike as an unknown kind.
    if (!OwnerForm() || Name.isEmpty())
        return QString();
    if (!FKnownKindOf.isEmpty() && FKnownKindOf == ScriptCacheKey(Schema, QString(), Name))
        return FKnownKind;
    // qryAny is shared with readTrigger and triggerFunctions. Each closes it and sets its own SQL
    // first, so none of them may leave a result open across a call to another.
    qryAny->Close();
    qryAny->SetSQL(RelationKindSQL(OwnerForm()->DBVer, OwnerForm()->g_bPostgresPlus));
    qryAny->ParamByName(u"OWNER"_s).SetAsString(Schema);
    qryAny->ParamByName(u"TBLNM"_s).SetAsString(Name);
    qryAny->Open();
    const QString kind = qryAny->Eof() ? QString() : qryAny->Fields(1)->AsString();
    qryAny->Close();
    return kind;
}

void TfrmTrigger::ApplyControlState()
{
    // The rules run from top to bottom, and each builds on what the earlier ones settled:
    // constraint decides the timing, the timing and the row tick decide TRUNCATE, and TRUNCATE
    // then decides whether row level can be chosen. Moving a block changes the outcome. Changed
    // calls this after an edit, and LoadDefinition after filling the form.
    const QString K = RelationKind(cmbSchema->currentText(), cmbTableName->currentText());
    const bool constraint = chkConstraint->isChecked();

    // Timing.
    if (constraint) {
        // PostgreSQL accepts a constraint trigger only as an AFTER trigger for each row; the row
        // half of that follows further down.
        rdoAfter->setChecked(true);
        rdoBefore->setEnabled(false);
        rdoAfter->setEnabled(true);
        rdoInstead->setEnabled(false);
    } else {
        for (TktRadioButton *b : {rdoBefore, rdoAfter, rdoInstead})
            b->setEnabled(true);
        // An existing trigger stays on its side: one loaded as INSTEAD OF can choose nothing else,
        // while one loaded as BEFORE or AFTER can switch between those two.
        if (!IsNew()) {
            const bool instead = rdoInstead->isChecked();
            rdoBefore->setEnabled(!instead);
            rdoAfter->setEnabled(!instead);
            rdoInstead->setEnabled(instead);
        }
    }
    // Read after the block above, which may just have forced AFTER.
    const TTriggerTiming t = timing();

    // TRUNCATE: statement level of a table only.
    if (constraint || t == ttInstead || chkRow->isChecked() || (!K.isEmpty() && K != KindTable)) {
        // The row tick wins over TRUNCATE: with both set, TRUNCATE is cleared here, and the row
        // rule below then finds it off. An empty K does not count against TRUNCATE, so it can be
        // ticked before a table is chosen.
        chkTruncate->setEnabled(false);
        chkTruncate->setChecked(false);
    } else {
        chkTruncate->setEnabled(true);
    }

    // The referenced table of a constraint trigger.
    lblRefSkm->setEnabled(constraint);
    lblRefTblNm->setEnabled(constraint);
    cmbRefSkm->setEnabled(constraint);
    cmbRefTblNm->setEnabled(constraint);
    if (!constraint) {
        // Emptied and not merely disabled, because GetSourceCreate decides by the table box's
        // text, not by the constraint tick, whether to write the referenced table.
        cmbRefSkm->setCurrentText(QString());
        cmbRefTblNm->setCurrentText(QString());
    }

    // Row level.
    if (constraint || t == ttInstead) {
        // PostgreSQL requires FOR EACH ROW of both kinds, so the tick is forced and locked.
        chkRow->setChecked(true);
        chkRow->setEnabled(false);
    } else if (chkTruncate->isChecked()) {
        chkRow->setChecked(false);
        chkRow->setEnabled(false);
    } else {
        chkRow->setEnabled(true);
    }
    // A loaded trigger on a view keeps its level. INSTEAD OF was already locked above; this covers
    // the BEFORE and AFTER triggers of a view.
    if (!constraint && !IsNew() && K == KindView)
        chkRow->setEnabled(false);

    // Deferral.
    chkDeferrable->setEnabled(constraint);
    // The tick has to go as well, since GetSourceCreate reads whether the box is checked and not
    // whether it is enabled.
    if (!constraint)
        chkDeferrable->setChecked(false);
    rdoSentence->setEnabled(constraint && chkDeferrable->isChecked());
    rdoTran->setEnabled(constraint && chkDeferrable->isChecked());

    // Changed columns and the WHEN condition.
    const bool columns = chkUpdate->isChecked() && t != ttInstead;
    // Being enabled has a meaning beyond looks: GetSourceCreate sends the column list and the
    // condition just when their boxes are enabled. Their text is kept, so unticking UPDATE and
    // ticking it again brings the list back.
    lblUpdCol->setEnabled(columns);
    txtUpdCol->setEnabled(columns);
    btnField->setEnabled(columns);
    lblWhen->setEnabled(t != ttInstead);
    txtWhen->setEnabled(t != ttInstead);
    if (!IsNew() && !constraint && K == KindView)
        chkConstraint->setEnabled(false);

    // A relation that cannot carry the trigger is no choice; a loaded trigger sits on its
    // own relation, whatever the rules say.
    if (!FLoading) {
        const bool dml = chkInsert->isChecked() || chkUpdate->isChecked() || chkDelete->isChecked();
        // INSTEAD OF is left out because its row tick is forced on; counted as row level it would
        // demand a table, while the INSTEAD OF test demands a view.
        const bool row = chkRow->isChecked() && t != ttInstead;
        // Two examples: a row level BEFORE INSERT on a view is unfit and empties the table box,
        // while a statement level AFTER INSERT on the same view passes all five tests and stays.
        const bool unfit = (constraint && K != KindTable) || (t == ttInstead && K != KindView)
                           || (row && dml && K != KindTable) || (chkTruncate->isChecked() && K != KindTable)
                           || (row && !dml && !chkTruncate->isChecked() && K != KindTable);
        if (unfit)
            cmbTableName->setCurrentText(QString());
    }

    // Arguments go with a function.
    const bool function = !cmbFncNm->currentText().isEmpty();
    lblParam->setEnabled(function);
    txtParam->setEnabled(function);
    // GetSourceCreate parses this box whatever its state, so arguments left without a function
    // would still reach the script.
    if (!function)
        txtParam->clear();
}

// ---- Pick lists -------------------------------------------------------------------------

QStringList TfrmTrigger::relations(const QString &Schema, const QStringList &Kinds)
{
    // Joins the names of the kinds in the order the kinds are given. If the owner form is not a
    // TfrmObject the list is empty.
    QStringList list;
    if (auto *owner = qobject_cast<TfrmObject *>(OwnerForm()))
        for (const QString &kind : Kinds) {
            QStringList part;
            owner->GetObject(part, Schema, kind);
            list << part;
        }
    return list;
}

void TfrmTrigger::cmbTableNameDropDown()
{
    const int ver = OwnerForm() ? OwnerForm()->DBVer : 0;
    // Views are offered beside tables just where the server supports triggers on them.
    const QStringList both =
        ServerHas(TServerFeature::ViewTriggers, ver) ? QStringList {KindTable, KindView} : QStringList {KindTable};
    // The choices below mirror the test for an unfit relation in ApplyControlState and must change
    // together with it: a relation offered here but refused there would be cleared as soon as it
    // is picked. AFTER INSERT, for example, offers tables and views, and with the row tick just
    // tables.
    const bool beforeAfter = rdoBefore->isChecked() || rdoAfter->isChecked();
    QStringList kinds;
    if (chkConstraint->isChecked())
        kinds = {KindTable};
    else if (!beforeAfter)
        kinds = {KindView};
    else if (chkInsert->isChecked() || chkUpdate->isChecked() || chkDelete->isChecked())
        kinds = chkRow->isChecked() ? QStringList{KindTable} : both;
    else
        kinds = chkTruncate->isChecked() || chkRow->isChecked() ? QStringList{KindTable} : both;
    FillKeepingText(cmbTableName, relations(cmbSchema->currentText(), kinds));
}

void TfrmTrigger::cmbRefTblNmDropDown()
{
    QStringList kinds{KindTable, KindView};
    if (OwnerForm() && ServerHas(TServerFeature::MaterializedViews, OwnerForm()->DBVer))
        kinds << KindMView;
    FillKeepingText(cmbRefTblNm, relations(cmbRefSkm->currentText(), kinds));
}

// Serves two purposes: without ByName it lists a schema's trigger functions for the pick list, and
// with it it shows whether one name is among them. The SQL differs with the flag, and FNCNM is
// bound just for the second form.
QStringList TfrmTrigger::triggerFunctions(const QString &Schema, const QString &Name, bool ByName)
{
    qryAny->Close();
    qryAny->SetSQL(TriggerFunctionsSQL(ByName));
    qryAny->ParamByName(u"SCHEMA"_s).SetAsString(Schema);
    qryAny->ParamByName(u"TYPENM"_s).SetAsString(u"trigger"_s);
    if (ByName)
        qryAny->ParamByName(u"FNCNM"_s).SetAsString(Name);
    qryAny->Open();
    QStringList list;
    for (; !qryAny->Eof(); qryAny->Next())
        list << qryAny->Fields(0)->AsString();
    qryAny->Close();
    return list;
}

void TfrmTrigger::cmbFncNmDropDown()
{
    FillKeepingText(cmbFncNm, triggerFunctions(cmbFncSkm->currentText(), QString(), false));
}

void TfrmTrigger::cmbSchemaChange()
{
    if (FLoading)
        return;
    // The table name is kept if the new schema has a relation of that name: moving from s1 to s2
    // keeps "orders" when s2 has an orders as well and empties the box otherwise. Changed then
    // applies the rules to what remains.
    if (RelationKind(cmbSchema->currentText(), cmbTableName->currentText()).isEmpty())
        cmbTableName->setCurrentText(QString());
    Changed();
}

void TfrmTrigger::cmbRefSkmChange()
{
    if (FLoading)
        return;
    if (RelationKind(cmbRefSkm->currentText(), cmbRefTblNm->currentText()).isEmpty())
        cmbRefTblNm->setCurrentText(QString());
    // SetModified is enough here, because no rule reads the referenced schema or table.
    SetModified(true);
}

void TfrmTrigger::cmbFncSkmChange()
{
    if (FLoading)
        return;
    if (triggerFunctions(cmbFncSkm->currentText(), cmbFncNm->currentText(), true).isEmpty())
        cmbFncNm->setCurrentText(QString());
    // The rules must run, as an emptied function box disables and clears the arguments.
    Changed();
}

void TfrmTrigger::btnFieldClick()
{
    QStringList names;
    // "id, name" becomes id and name. An empty box splits into a single empty piece, which is
    // removed below along with the one a trailing comma leaves, so "id," gives just id.
    for (const QString &piece : txtUpdCol->text().split(u','))
        names << piece.trimmed();
    if (!names.isEmpty() && names.last().isEmpty())
        names.removeLast();
    // The dialog starts from the present list and changes this copy in place; names stays as it
    // was for the comparison afterwards.
    QStringList chosen = names;
    try {
        TfrmFieldList::ShowWindow(OwnerForm(), cmbSchema->currentText(), cmbTableName->currentText(), chosen);
    } catch (const std::exception &e) {
        // A failure is shown to the user and the box keeps its text.
        ShowException(e);
        return;
    }
    // Compared before quoting, so confirming the dialog unchanged does not rewrite the user's own
    // spelling and spacing.
    if (chosen == names)
        return;
    QStringList quoted;
    for (const QString &name : chosen)
        quoted << QuoteCatalogName(name);
    const QString text = quoted.join(u", "_s);
    // An empty choice leaves the box as it is. SetModified is called here because setText does not
    // raise textEdited.
    if (!text.isEmpty() && text != txtUpdCol->text()) {
        txtUpdCol->setText(text);
        SetModified(true);
    }
}

// ---- DDL --------------------------------------------------------------------------------

QStringList TfrmTrigger::GetSourceCreate()
{
    // Turns the form into a TTriggerCreate, from which TriggerCreateLines writes the statement.
    // LoadDefinition uses it for the source page and BuildScript for the compile, so the text
    // shown and the text run from the definition page come from the same code.
    const rdata::WaitCursor wait;
    TTriggerCreate c;
    c.Name = PanelName(txtName);
    c.Constraint = chkConstraint->isChecked();
    c.Timing = timing();
    // INSTEAD OF only where the server knows it.
    if (c.Timing == ttInstead && rdoInstead->isHidden())
        c.Timing = ttBefore;
    c.Insert = chkInsert->isChecked();
    c.Delete = chkDelete->isChecked();
    c.Update = chkUpdate->isChecked();
    c.Truncate = chkTruncate->isChecked();
    // A list the form has disabled (INSTEAD OF, no UPDATE) is kept in the box but not sent.
    if (txtUpdCol->isEnabled())
        c.UpdateColumns = txtUpdCol->text();
    c.TablePrefix = tablePrefix();
    c.Table = PanelName(cmbTableName);
    if (!grpRef->isHidden() && !cmbRefTblNm->currentText().isEmpty()) {
        c.RefSchema = BoxExactName(cmbRefSkm);
        c.RefTable = BoxExactName(cmbRefTblNm);
    }
    if (!grpDefault->isHidden() && chkDeferrable->isChecked()) {
        c.Deferrable = true;
        // Read just for a deferrable trigger, because rdoTran may still be checked after the
        // deferral has been switched off.
        c.InitDeferred = rdoTran->isChecked();
    }
    // Transition tables belong to AFTER triggers that are no constraint triggers.
    if (c.Timing == ttAfter && !c.Constraint)
        c.Referencing = FReferencing;
    c.Row = chkRow->isChecked();
    if (txtWhen->isEnabled())
        c.When = txtWhen->text();
    c.FunctionSchema = BoxExactName(cmbFncSkm);
    c.Function = BoxExactName(cmbFncNm);
    c.Args = ParseTriggerArgs(txtParam->text());
    return TriggerCreateLines(c);
}

QStringList TfrmTrigger::GetSourceState()
{
    // A new trigger has no loaded row to carry state over from.
    if (IsNew() || FLoadedName.isEmpty())
        return {};
    // Starts from the loaded row but takes the names now on the form. These lines run after the
    // new CREATE TRIGGER, so for a trigger renamed from trg_a to trg_b they must address trg_b.
    TTriggerRow trigger = FCarried;
    trigger.Schema = PanelName(cmbSchema);
    trigger.Table = cmbTableName->currentText();
    trigger.Name = txtName->text();
    return TriggerStateLines(trigger, !tablePrefix().isEmpty());
}

QString TfrmTrigger::tablePrefix() const
{
    // A trigger's table is always named with its schema, except in a script the options
    // write without it.
    const QString schema = PanelName(cmbSchema);
    return SourceMode == smText ? CatalogPrefix(schema, DefaultSchema()) : QuoteCatalogName(schema) + u"."_s;
}

// ---- Compile ----------------------------------------------------------------------------

void TfrmTrigger::Validate()
{
    // The order of the checks decides which message the user meets first. Name and schema are
    // required on each page, the rest just for the definition page.
    if (txtName->IsNull())
        Refuse(txtName, u"名前を入力して下さい。"_s);
    if (cmbSchema->IsNull())
        Refuse(cmbSchema, u"スキーマ名を入力して下さい。"_s);
    // On the other pages the script does not come from these controls, so their contents must not
    // hold up the compile.
    if (pagObject->currentWidget() != tabDefine)
        return;
    if (cmbTableName->IsNull())
        Refuse(cmbTableName, u"テーブル名を入力して下さい。"_s);
    if (!chkInsert->isChecked() && !chkUpdate->isChecked() && !chkDelete->isChecked() && !chkTruncate->isChecked())
        Refuse(chkInsert, u"トリガーの起動イベントを指定して下さい。"_s);
    // The referenced table of a constraint trigger is optional (no FROM clause), but a
    // half-given one is refused.
    if (chkConstraint->isChecked() && (!cmbRefSkm->IsNull() || !cmbRefTblNm->IsNull())) {
        if (cmbRefSkm->IsNull())
            Refuse(cmbRefSkm, u"スキーマ名を入力して下さい。"_s);
        if (cmbRefTblNm->IsNull())
            Refuse(cmbRefTblNm, u"制約参照テーブル名を入力して下さい。"_s);
    }
    if (cmbFncSkm->IsNull())
        Refuse(cmbFncSkm, u"スキーマ名を入力して下さい。"_s);
    // The function is required because PostgreSQL has no trigger without one; the arguments may
    // stay empty.
    if (cmbFncNm->IsNull())
        Refuse(cmbFncNm, u"ファンクション名を入力して下さい。"_s);
}

QStringList TfrmTrigger::BuildScript()
{
    // The script comes from the page that is showing; a page other than the definition and the
    // source leaves it empty, and an empty list is returned.
    QStringList script;
    QWidget *page = pagObject->currentWidget();
    if (page == tabDefine)
        script = GetSourceCreate() + GetSourceState();
    else if (page == tabSource)
        script = SourcePageScript(txtSource->GetText());
    // Nothing to run must not become a bare DROP.
    if (TrimBlanks(script.join(u'\n')).isEmpty())
        return {};
    // An existing trigger is replaced: the DROP and its ";" go in front of the create lines. The
    // DROP uses the loaded names, so it finds the trigger even if the schema, table or name was
    // edited meanwhile.
    if (!IsNew())
        script = QStringList{TriggerDropStatement(FLoadedSchema, FLoadedTable, FLoadedName), u";"_s} + script;
    return script;
}

void TfrmTrigger::actDeleteExecute()
{
    if (!actDelete->isEnabled())
        return;
    bool cascade = false;
    // Each step depends on the one before: a declined question sends nothing, and ObjectDropped is
    // not reached unless RunDrop reports success. As in BuildScript, the loaded names are used and
    // not the boxes. The CASCADE choice comes back through the pointer.
    if (AskDrop(&cascade)
        && RunDrop(TriggerDropStatement(FLoadedSchema, FLoadedTable, FLoadedName)
                   + (cascade ? u" CASCADE"_s : QString())))
        ObjectDropped();
}

void TfrmTrigger::WMKtCodeAssist(TEditor *Sender, int X, int Y)
{
    Q_UNUSED(Sender);
    // Help applies to the source text, so it is left out on the definition page. It has qrySQL to
    // itself, apart from the qryAny that the rules and pick lists use.
    if (pagObject->currentWidget() != tabDefine)
        CodeAssistOn(txtSource, X, Y, qrySQL);
}
