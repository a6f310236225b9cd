// The rule editor's window: its form, the load from the catalogs, the event rules, the
// compile's checks and script, and drop. The statements live in rulesql.
#include "schemaobj/frule.h"

#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "relations/compilerun.h"
#include "relations/fracross.h"
#include "relations/scriptcache.h"
#include "relations/sqlname.h"
#include "schemaobj/rulesql.h"
#include "schemaobj/typedcase.h"
#include "sqlwork/codeassist.h"
#include "sqlwork/fsql.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The condition box while SELECT locks it, and otherwise.
constexpr TColor kLockedColor = 0x00C8C8C8;
// SetColor gets one of these two in EventClick together with setEnabled, so the colour and the
// lock change as a pair.
constexpr TColor kOpenColor = 0x00FFFFFF;

// What the script of one rule reads, read ahead for a run.
struct TRuleAhead {
    // Kept as the catalog gives it. Both readers turn it into a keyword with RuleEventWord, where
    // an empty word means an event that has no button.
    QString EvType;
    bool Instead = false;
    QString Definition;
    QString Comment;
    // 'O' is also what ruleAt falls back to when the column comes back empty, so both defaults
    // have to stay the same.
    char Enabled = 'O';
};

// The row of RuleDefinitionSQL (or RulesAheadSQL) Query stands on.
TRuleAhead ruleAt(const TDBQuery &Query)
{
    // Reads the current row without moving the query, so the caller must have checked Eof first.
    // The same rdc column numbers serve both statements, and a column moved in one has to move in
    // the other.
    const QString enabled = Query.Fields(rdcEnabled)->AsString();
    // The braces fill TRuleAhead in the order its fields are declared. EvType, Definition and
    // Comment are all strings, so swapping two of them there would still compile and mix up their
    // values here.
    return {Query.Fields(rdcEvType)->AsString(), Query.Fields(rdcIsInstead)->AsBoolean(),
            Query.Fields(rdcDefinition)->AsString(),
            Query.Fields(rdcComment)->IsNull() ? QString() : Query.Fields(rdcComment)->AsString(),
            enabled.isEmpty() ? 'O' : enabled.at(0).toLatin1()};
}

} // namespace

TfrmRule::TfrmRule(QObject *AOwner, const QString &Schema, const QString &ObjectName, const QString &TableName,
                   bool Shown)
    : TfrmSchemaEditor(AOwner, u"RULE"_s, Shown)
{
    // createControls connects the signals before the boxes are filled, and setCurrentText on
    // cmbTable already fires changed(). The flag is up for that whole stretch.
    FLoading = true;
    SetObjType(otRule);
    createControls();
    qryRule = NewQuery("qryRule", RuleDefinitionSQL());
    // Has no statement of its own; it is the query handed to code assist in WMKtCodeAssist.
    qrySQL = NewQuery("qrySQL", QString());
    BindQueries();
    cmbSchema->setCurrentText(Schema);
    cmbTable->setCurrentText(TableName);
    txtName->setText(ObjectName);
    FLoading = false;
    FollowActions([this] { UpdateActions(); });
}

TfrmRule::~TfrmRule() = default;

QWidget *TfrmRule::Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                          const QString &TableName)
{
    // An empty name stands for a new rule, which has no window to look for. The caption includes
    // the table because PostgreSQL keeps rule names unique only within one table: views a and b
    // can each have a "_RETURN".
    if (!ObjectName.isEmpty())
        BringForwardOpenWindow(staticMetaObject,
                               EditorCaption(AOwner, u"RULE - "_s, 6, Schema, ObjectName, TableName));
    // A new rule has nothing in the catalog to show, so it starts in define mode whatever mode was
    // asked for.
    const TOpenMode mode = ObjectName.isEmpty() ? omDefine : OpenMode;
    // The cast relies on ShowEditor returning the very editor it was given.
    auto *editor = static_cast<TfrmRule *>(
        ShowEditor(std::make_unique<TfrmRule>(AOwner, Schema, ObjectName, TableName), mode, ObjectName.isEmpty()));
    if (editor->IsNew())
        editor->cmbTable->setFocus();
    return editor;
}

// Reads the rules of a run piece by piece and stores them under the keys GetScript takes them by.
// The result is a shared_ptr<void> because TRuleAhead is known only inside this source file.
std::shared_ptr<void> TfrmRule::PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects)
{
    TDBConnection *connection = AOwner ? AOwner->MainConnection() : nullptr;
    if (!connection)
        return {};
    auto prefetch = TScriptCache<TRuleAhead>::Start(connection);
    // One query object serves all pieces; it is closed before each new set of parameters is bound.
    TDBQuery rules(connection);
    rules.SetReadOnly(true);
    rules.SetSQL(RulesAheadSQL());
    ForEachAheadPiece(Objects, AheadChunk, [&](const QString &Schema, const QString &Tables, const QString &Names) {
        rules.Close();
        rules.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
        rules.ParamByName(u"TABLES"_s).SetAsString(Tables);
        rules.ParamByName(u"NAMES"_s).SetAsString(Names);
        rules.Open();
        // The key uses the table and name of the row itself, since one piece can bring rules of
        // several tables. Two rules named "_RETURN" on views a and b so get separate entries.
        for (; !rules.Eof(); rules.Next())
            prefetch->Insert(ScriptCacheKey(Schema, rules.Fields(rdcTable)->AsString(), rules.Fields(rdcName)->AsString()),
                             ruleAt(rules));
    });
    return prefetch;
}

void TfrmRule::GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream,
                         const QString &p_strTableName)
{
    // The text the hidden window's source page would hold, read without building the window.
    TDBConnection *connection = AOwner ? AOwner->MainConnection() : nullptr;
    if (!connection)
        Abort();
    // The key needs the same parts in the same order as in PrefetchScripts: schema, table, rule.
    // With any other order nothing would be found and each rule would be read singly.
    std::optional<TRuleAhead> ahead =
        TScriptCache<TRuleAhead>::Take(connection, ScriptCacheKey(Schema, p_strTableName, ObjectName));
    // Not read ahead, so this one rule is read now. If the catalog has no such row the method
    // aborts before anything is written to Stream.
    if (!ahead) {
        TDBQuery rule(connection);
        rule.SetReadOnly(true);
        rule.SetSQL(RuleDefinitionSQL());
        rule.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
        rule.ParamByName(u"TABLE"_s).SetAsString(p_strTableName);
        rule.ParamByName(u"RULE"_s).SetAsString(ObjectName);
        rule.Open();
        if (rule.Eof())
            Abort();
        ahead = ruleAt(rule);
    }
    // Kept apart from f.Event, which replaces an empty word with INSERT; the SELECT test for the
    // split below needs the word as it was found.
    const QString word = RuleEventWord(ahead->EvType);
    TRuleForm f;
    f.Name = ObjectName;
    f.Schema = Schema;
    f.TablePrefix =
        CatalogSchemaPrefix(smText, ScriptOption.Owner, Schema, AOwner->ConnectionParam(u"MetaDefSchema"_s));
    f.Table = p_strTableName;
    // An event the form has no button for stays at its first one.
    f.Event = word.isEmpty() ? u"INSERT"_s : word;
    f.Instead = ahead->Instead;
    // The catalog holds the rule as one text, while the form wants condition and action
    // separately.
    const TRuleParts parts = SplitRuleDefinition(ahead->Definition, f.Instead, word == u"SELECT"_s);
    f.Where = TextToLines(parts.Where);
    f.Action = TextToLines(parts.Action);
    f.Comment = ahead->Comment;
    f.Enabled = ahead->Enabled;
    // The condition and action can span lines inside one entry; joining and splitting again leaves
    // one entry per line.
    PutEditorScript(TextToLines(LinesToText(RuleCreateLines(f))), Stream, IsMemoryStream(Stream));
}

// ---- Building ---------------------------------------------------------------------------

void TfrmRule::createControls()
{
    actCompile->setToolTip(u"現在の設定値を元にオブジェクトを作成・修正します。"_s);
    actDelete->setToolTip(u"オブジェクトを削除します。"_s);
    actRefresh->setToolTip(u"表示中の情報を変更前の状態に戻します。"_s);
    actExit->setToolTip(u"画面を閉じます。"_s);
    connect(actDelete, &QAction::triggered, this, &TfrmRule::actDeleteExecute);
    mnuRule = AddObjectMenu("mnuRule", u"RULE(&O)"_s, {actCompile, actDelete});
    AddCommandBar({actCompile, actDelete, actRefresh, actExit});
    ToolBar1 = Named(new QToolBar(this), "ToolBar1");
    pnlName = AddNamePanel(ToolBar1, cmbSchema, txtName, [this] { FillSchemas(cmbSchema); });
    cmbTable = AddPanelTableBox(pnlName, "cmbTable");
    // Index 1 makes the name panel's bar the second item of the window's vertical layout.
    if (auto *box = qobject_cast<QVBoxLayout *>(layout()))
        box->insertWidget(1, ToolBar1);

    tabDefine = createDefinePage();
    pagObject->addTab(tabDefine, u"定義情報"_s);
    tabSource = AddSourcePage(txtSource);
    tabCross = AddCrossPage(fraCross);

    if (!UseLowerName()) {
        for (TktComboBox *box : {cmbSchema, cmbTable})
            ForceTypedCase(box->lineEdit(), ecLowerCase);
        ForceTypedCase(txtName, ecLowerCase);
    }
    // The list is fetched when the box drops down, so it follows the schema typed at that moment.
    // Views are listed after tables because a rule can belong to either, and FillKeepingText
    // leaves what was typed in place.
    cmbTable->OnDropDown = [this](QObject *) {
        auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
        if (!owner)
            return;
        QStringList list;
        for (const QString &kind : {u"TABLE"_s, u"VIEW"_s}) {
            QStringList part;
            owner->GetObject(part, cmbSchema->currentText(), kind);
            list << part;
        }
        FillKeepingText(cmbTable, list);
    };
    // A change of the schema alone does not make the rule another one.
    connect(cmbTable, &QComboBox::currentTextChanged, this, &TfrmRule::changed);
    // textEdited fires only for the user's typing. A name set by code, such as "_RETURN" in
    // EventClick, does not reach changed() this way.
    connect(txtName, &QLineEdit::textEdited, this, &TfrmRule::changed);
    // clicked does not fire on setChecked, so loading a rule does not pass through here.
    // EventClick runs first so that changed() finds the other controls already settled.
    for (TktRadioButton *b : {rdoInsert, rdoUpdate, rdoDelete, rdoSelect})
        connect(b, &QAbstractButton::clicked, this, [this, b] {
            EventClick(b);
            changed();
        });
    for (TktRadioButton *b : {rdoAlso, rdoInstead})
        connect(b, &QAbstractButton::clicked, this, &TfrmRule::changed);
    for (TktMemo *memo : {txtWhere, txtAction, txtSource})
        memo->OnChange = [this](TEditorCore *) { changed(); };
    ConnectPages();
}

QWidget *TfrmRule::createDefinePage()
{
    auto *page = Named(new QWidget, "tabDefine");
    auto *layout = new QVBoxLayout(page);
    auto *groups = new QHBoxLayout;
    // Qt makes radio buttons exclusive among those with the same parent. The two group boxes
    // therefore keep the event and the ALSO or INSTEAD choice independent.
    grpEvent = Named(new QGroupBox(u"動作イベント"_s, page), "grpEvent");
    auto *eventLayout = new QHBoxLayout(grpEvent);
    rdoInsert = Named(new TktRadioButton(u"INSERT"_s, grpEvent), "rdoInsert");
    rdoUpdate = Named(new TktRadioButton(u"UPDATE"_s, grpEvent), "rdoUpdate");
    rdoDelete = Named(new TktRadioButton(u"DELETE"_s, grpEvent), "rdoDelete");
    rdoSelect = Named(new TktRadioButton(u"SELECT"_s, grpEvent), "rdoSelect");
    for (TktRadioButton *b : {rdoInsert, rdoUpdate, rdoDelete, rdoSelect})
        eventLayout->addWidget(b);
    rdoInsert->setChecked(true);
    grpRuleKind = Named(new QGroupBox(u"動作種別"_s, page), "grpRuleKind");
    auto *kindLayout = new QHBoxLayout(grpRuleKind);
    rdoAlso = Named(new TktRadioButton(u"ALSO"_s, grpRuleKind), "rdoAlso");
    rdoInstead = Named(new TktRadioButton(u"INSTEAD"_s, grpRuleKind), "rdoInstead");
    kindLayout->addWidget(rdoAlso);
    kindLayout->addWidget(rdoInstead);
    rdoAlso->setChecked(true);
    groups->addWidget(grpEvent, 2);
    groups->addWidget(grpRuleKind, 1);
    layout->addLayout(groups);
    txtWhere = Named(new TktMemo(page), "txtWhere");
    txtAction = Named(new TktMemo(page), "txtAction");
    layout->addWidget(new QLabel(u"SQL条件式"_s, page));
    layout->addWidget(txtWhere, 1);
    layout->addWidget(new QLabel(u"アクションSQL"_s, page));
    layout->addWidget(txtAction, 2);
    return page;
}

// ---- State ------------------------------------------------------------------------------

QString TfrmRule::SourceTable() const
{
    return cmbTable->currentText();
}

void TfrmRule::NewObjectChanged()
{
    ShowNewOrExisting(pnlName, {tabSource, tabCross}, cmbTable);
    UpdateActions();
}

void TfrmRule::UpdateActions()
{
    UpdateCompileDelete();
}

// Takes no argument and so does not override Qt's event(QEvent *). With no button checked it
// answers INSERT, the same fallback GetScript uses.
QString TfrmRule::event() const
{
    const std::pair<const TktRadioButton *, const char *> buttons[] = {
        {rdoSelect, "SELECT"}, {rdoUpdate, "UPDATE"}, {rdoDelete, "DELETE"}, {rdoInsert, "INSERT"}};
    for (const auto &[button, word] : buttons)
        if (button->isChecked())
            return QString::fromLatin1(word);
    return u"INSERT"_s;
}

// Runs for a user's click and for a load. PostgreSQL accepts a SELECT rule only as an
// unconditional INSTEAD rule named "_RETURN", so choosing SELECT sets INSTEAD, empties and locks
// the condition and disables ALSO. Another event unlocks them but does not bring the cleared
// condition back.
void TfrmRule::EventClick(TktRadioButton *Button)
{
    Button->setChecked(true);
    const bool select = Button == rdoSelect;
    if (select) {
        // Only a new rule is given the name; an existing one keeps the name it was loaded by.
        if (IsNew())
            txtName->setText(u"_RETURN"_s);
        rdoInstead->setChecked(true);
        txtWhere->SetText(QString());
    }
    txtWhere->setEnabled(!select);
    txtWhere->SetColor(select ? kLockedColor : kOpenColor);
    rdoAlso->setEnabled(!select);
}

// ---- Load -------------------------------------------------------------------------------

void TfrmRule::LoadDefinition()
{
    // Closes the query however the function is left, including when no row is found.
    const auto done = qScopeGuard([this] { qryRule->Close(); });
    if (!IsNew()) {
        qryRule->Close();
        qryRule->ParamByName(u"SCHEMA"_s).SetAsString(cmbSchema->currentText());
        qryRule->ParamByName(u"TABLE"_s).SetAsString(cmbTable->currentText());
        qryRule->ParamByName(u"RULE"_s).SetAsString(txtName->text());
        qryRule->Open();
        if (qryRule->Eof())
            DefinitionNotFound();
        // The row is copied out, so the query can be closed before the controls are filled.
        const TRuleAhead rule = ruleAt(*qryRule);
        const QString word = RuleEventWord(rule.EvType);
        const bool instead = rule.Instead;
        const TRuleParts parts = SplitRuleDefinition(rule.Definition, instead, word == u"SELECT"_s);
        // Neither value has a control on the define page. They are kept here so that
        // GetSourceCreate can write them back when the rule is made again.
        FComment = rule.Comment;
        FEnabled = rule.Enabled;
        qryRule->Close();
        // The drop statements use these names, not the boxes, which the user may have changed
        // since the load.
        FLoadedSchema = cmbSchema->currentText();
        FLoadedTable = cmbTable->currentText();
        FLoadedName = txtName->text();
        // An event without a button matches nothing here, and the button checked before stays
        // checked.
        for (TktRadioButton *b : {rdoInsert, rdoUpdate, rdoDelete, rdoSelect})
            if (b->text() == word)
                EventClick(b);
        // Has to follow EventClick, which for SELECT sets INSTEAD and empties the condition; done
        // earlier, the loaded values would be overwritten.
        rdoInstead->setChecked(instead);
        rdoAlso->setChecked(!instead);
        txtWhere->SetText(parts.Where);
        txtAction->SetText(parts.Action);
    }
    // Outside the IsNew test, so the starting choices of a new rule are saved as well.
    for (TktRadioButton *b : {rdoInsert, rdoUpdate, rdoDelete, rdoSelect, rdoAlso, rdoInstead})
        b->Save();
    QWidget *active = pagObject->currentWidget();
    // GetSourceCreate reads the controls, so the text can only be built once they are filled. It
    // is built only when it is on view or the editor was opened for its text.
    if (active == tabSource || SourceMode == smText) {
        txtSource->SetText(LinesToText(GetSourceCreate()));
        // Without this an undo could bring back the text from before the load.
        txtSource->EmptyUndoBuffer();
        txtSource->SetRowCol(0, 0);
    }
    if (active == tabCross)
        fraCross->ShowData(cmbSchema->currentText(), txtName->text(), cmbTable->currentText(), QString());
}

// ---- DDL --------------------------------------------------------------------------------

QStringList TfrmRule::GetSourceCreate()
{
    TRuleForm f;
    f.Name = PanelName(txtName);
    f.Schema = PanelName(cmbSchema);
    f.TablePrefix = CatalogPrefix(PanelName(cmbSchema), DefaultSchema());
    f.Table = PanelName(cmbTable);
    f.Event = event();
    f.Instead = rdoInstead->isChecked();
    f.Where = TextToLines(txtWhere->GetText());
    f.Action = TextToLines(txtAction->GetText());
    // The rule is dropped and made again: what it carried is written back, in the text the
    // source page shows, so that the user sees it and may change it.
    if (!IsNew()) {
        // A new rule skips this and keeps the defaults of TRuleForm.
        f.Comment = FComment;
        f.Enabled = FEnabled;
    }
    return RuleCreateLines(f);
}

// Checks only the three names; the condition and the action are not looked at here.
void TfrmRule::Validate()
{
    if (cmbSchema->IsNull())
        Refuse(cmbSchema, u"スキーマ名を入力して下さい。"_s);
    if (cmbTable->IsNull())
        Refuse(cmbTable, u"テーブル名を入力して下さい。"_s);
    if (txtName->IsNull())
        Refuse(txtName, u"名前を入力して下さい。"_s);
}

// The body takes the current names and the drop takes the loaded ones: a rule loaded as r1 and
// renamed r2 is dropped as r1 and created as r2. Cascade is fixed to false here; only
// actDeleteExecute passes on a choice by the user.
QStringList TfrmRule::BuildScript()
{
    // The rule is always dropped and created again, in one unit.
    return ReplacingScript(PageBody(tabSource, txtSource, [this] { return GetSourceCreate(); }),
                           RuleDropStatement(FLoadedSchema, FLoadedTable, FLoadedName, false));
}

void TfrmRule::actDeleteExecute()
{
    // Qt does not trigger a disabled action, so this check matters when the method is called
    // directly.
    if (!actDelete->isEnabled())
        return;
    bool cascade = false;
    // The order of the && matters: AskDrop fills cascade before the statement is built, and a
    // refused question runs nothing. ObjectDropped follows only a drop that RunDrop reports as
    // done.
    if (AskDrop(&cascade) && RunDrop(RuleDropStatement(FLoadedSchema, FLoadedTable, FLoadedName, cascade)))
        ObjectDropped();
}

void TfrmRule::WMKtCodeAssist(TEditor *Sender, int X, int Y)
{
    Q_UNUSED(Sender);
    // Stays null when the source page is not shown and neither define-page memo has the focus, and
    // is passed on like that.
    TktMemo *editor = nullptr;
    if (pagObject->currentWidget() == tabSource)
        editor = txtSource;
    else if (txtWhere->hasFocus())
        editor = txtWhere;
    else if (txtAction->hasFocus())
        editor = txtAction;
    CodeAssistOn(editor, X, Y, qrySQL);
}
