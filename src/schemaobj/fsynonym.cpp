// The synonym editor's window: its form, the load and the target lookup, the compile's
// checks and script, opening the target, and drop. The statements live in synonymsql.
#include "schemaobj/fsynonym.h"

#include "connection/fobject.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "relations/sqlname.h"
#include "schemaobj/synonymsql.h"
#include "schemaobj/typedcase.h"
#include "sqlwork/codeassist.h"
#include "sqlwork/fsql.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Runs one synonym's window: the boxes hold its name, schema and target, LoadDefinition fills them
// from two queries, and GetSourceCreate turns them back into a CREATE statement. That statement
// feeds the source page and, through BuildScript, the compile, which pairs it with a drop of the
// synonym named in the panel. The second query's kinds and OIDs stay in L_wObjType and L_wObjOID;
// they decide what the type box shows and which editors actOpenExecute opens, so opening depends
// on a load having run first.
const QString kPublic = u"public"_s;

} // namespace

TfrmSynonym::TfrmSynonym(QObject *AOwner, const QString &Schema, const QString &ObjectName, bool Shown)
    : TfrmSchemaEditor(AOwner, u"SYNONYM"_s, Shown)
{
    // Held until the boxes have their starting values, because createControls connects their
    // change signals to changed() and the fills below set them off.
    FLoading = true;
    SetObjType(otSynonym);
    createControls();
    qrySynonym = NewQuery("qrySynonym", SynonymDefinitionSQL());
    // Without an owner form the target lookup is built for version 0 and a plain server, so the
    // window can still be constructed.
    qryObj = NewQuery("qryObj",
                      SynonymTargetSQL(OwnerForm() ? OwnerForm()->DBVer : 0, OwnerForm() && OwnerForm()->g_bPostgresPlus));
    qrySQL = NewQuery("qrySQL", QString());
    BindQueries();
    cmbSchema->setCurrentText(Schema);
    txtName->setText(ObjectName);
    // The schema alone tells a public synonym from a private one. The comparison is exact, so only
    // the lower-case word ticks the box.
    chkPublic->setChecked(Schema == kPublic);
    // setChecked does not emit clicked, so chkPublicClick has not run and the schema box is locked
    // by hand here.
    cmbSchema->setEnabled(!chkPublic->isChecked());
    FLoading = false;
    FollowActions([this] { UpdateActions(); });
}

TfrmSynonym::~TfrmSynonym() = default;

QWidget *TfrmSynonym::Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                             const QString &TableSchema, const QString &TableName, const QString &ObjectType)
{
    // The caption is what identifies an open window, so the prefix here has to stay equal to
    // CaptionKind().
    if (!ObjectName.isEmpty())
        BringForwardOpenWindow(staticMetaObject, EditorCaption(AOwner, u"SYNONYM - "_s, 4, Schema, ObjectName));
    // A new synonym opens on its definition whatever mode the caller asked for.
    const TOpenMode mode = ObjectName.isEmpty() ? omDefine : OpenMode;
    auto *editor = static_cast<TfrmSynonym *>(
        ShowEditor(std::make_unique<TfrmSynonym>(AOwner, Schema, ObjectName), mode, ObjectName.isEmpty()));
    if (editor->IsNew()) {
        // The target goes in after the editor is shown: LoadDefinition blanks the target boxes for
        // a new synonym too, so an earlier fill would be lost to a load.
        editor->FLoading = true;
        editor->txtName->setText(TableName);
        editor->cmbTableOwner->setCurrentText(TableSchema);
        editor->cmbTableName->setCurrentText(TableName);
        // A kind that is not in the list gives -1 from findText, which leaves the type box without
        // a selection.
        editor->cmbType->setCurrentIndex(editor->cmbType->findText(ObjectType));
        editor->FLoading = false;
        if (!TableName.isEmpty())
            editor->SetModified(true);
        // The name is only proposed from the target, so the cursor waits there for the user to
        // change it.
        editor->txtName->setFocus();
    }
    return editor;
}

void TfrmSynonym::GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream)
{
    // The last argument keeps the window hidden; WriteScript takes over its ownership through the
    // unique_ptr.
    WriteScript(std::make_unique<TfrmSynonym>(AOwner, Schema, ObjectName, false), Stream);
}

// ---- Building ---------------------------------------------------------------------------

void TfrmSynonym::createControls()
{
    actCompile->setToolTip(u"現在の設定値を元にオブジェクトを作成・修正します。"_s);
    actDelete->setToolTip(u"オブジェクトを削除します。"_s);
    actRefresh->setToolTip(u"表示中の情報を変更前の状態に戻します。"_s);
    actExit->setToolTip(u"画面を閉じます。"_s);
    actOpen = Named(new QAction(u"参照(&O)"_s, this), "actOpen");
    actOpen->setToolTip(u"シノニムの実態を表示します。"_s);
    connect(actOpen, &QAction::triggered, this, &TfrmSynonym::actOpenExecute);
    connect(actDelete, &QAction::triggered, this, &TfrmSynonym::actDeleteExecute);
    mnuSynonym = AddObjectMenu("mnuSynonym", u"SYNONYM(&O)"_s, {actCompile, actOpen, actDelete});
    AddCommandBar({actCompile, actOpen, actDelete, actRefresh, actExit});
    tolCmd->addSeparator();
    pnlName = AddNamePanel(tolCmd, cmbSchema, txtName, [this] { FillSchemas(cmbSchema, true); });
    chkPublic = Named(new TktCheckBox(u"パブリック"_s, pnlName), "chkPublic");
    pnlName->layout()->addWidget(chkPublic);

    tabDefine = Named(new QWidget, "tabDefine");
    auto *grid = new QGridLayout(tabDefine);
    cmbTableOwner = Named(new TktComboBox(tabDefine), "cmbTableOwner");
    cmbType = Named(new TktComboBox(tabDefine), "cmbType");
    cmbTableName = Named(new TktComboBox(tabDefine), "cmbTableName");
    cmbDBLink = Named(new TktComboBox(tabDefine), "cmbDBLink");
    for (TktComboBox *box : {cmbTableOwner, cmbType, cmbTableName, cmbDBLink})
        box->setEditable(true);
    cmbType->addItems(SynonymTargetKinds());
    // Qt selects the first entry when items are added to an empty combo box. This undoes it, so no
    // kind is claimed before one is loaded or picked.
    cmbType->setCurrentIndex(-1);
    const std::pair<const char *, TktComboBox *> rows[] = {
        {"スキーマ", cmbTableOwner}, {"タイプ", cmbType}, {"オブジェクト", cmbTableName}, {"ＤＢリンク", cmbDBLink}};
    int row = 0;
    for (const auto &[label, box] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), tabDefine), row, 0);
        grid->addWidget(box, row++, 1);
    }
    grid->setColumnStretch(1, 1);
    // After the loop row is 4, one past the last box, so the spare height goes to an empty row and
    // the boxes stay together at the top.
    grid->setRowStretch(row, 1);
    pagObject->addTab(tabDefine, u"定義情報"_s);
    tabSource = AddSourcePage(txtSource);

    // Names are typed in upper case unless the user keeps names as typed.
    if (!UseLowerName()) {
        ForceTypedCase(txtName, ecUpperCase);
        for (TktComboBox *box : {cmbSchema, cmbTableOwner, cmbType, cmbTableName, cmbDBLink})
            ForceTypedCase(box->lineEdit(), ecUpperCase);
    }
    cmbTableOwner->OnDropDown = [this](QObject *) { FillSchemas(cmbTableOwner, true); };
    cmbTableName->OnDropDown = [this](QObject *) { cmbTableNameDropDown(); };
    // The links are read each time the box drops down, so the list is as current as the last
    // opening of it.
    cmbDBLink->OnDropDown = [this](QObject *) {
        if (auto *owner = qobject_cast<TfrmObject *>(OwnerForm())) {
            QStringList list;
            owner->GetDBLink(list);
            FillKeepingText(cmbDBLink, list);
        }
    };
    // textEdited fires for typing only, so setText on the name from code is no change. The combo
    // boxes below use currentTextChanged, which fires for code as well.
    connect(txtName, &QLineEdit::textEdited, this, &TfrmSynonym::changed);
    for (TktComboBox *box : {cmbSchema, cmbTableOwner, cmbType, cmbTableName, cmbDBLink})
        connect(box, &QComboBox::currentTextChanged, this, &TfrmSynonym::changed);
    connect(chkPublic, &QAbstractButton::clicked, this, &TfrmSynonym::chkPublicClick);
    txtSource->OnChange = [this](TEditorCore *) { changed(); };
    ConnectPages();
}

// ---- State ------------------------------------------------------------------------------

void TfrmSynonym::NewObjectChanged()
{
    // Public or private can be chosen only while the synonym is new; for an existing one the box
    // just shows which it is.
    chkPublic->setEnabled(IsNew());
    ShowNewOrExisting(pnlName, {tabSource}, txtName);
    UpdateActions();
}

void TfrmSynonym::UpdateActions()
{
    // The source page can be compiled without an edit, so the action stays on there.
    actCompile->setEnabled(Modified() || pagObject->currentWidget() == tabSource);
    // Opening uses the kinds and OIDs of the last load. Once the form is modified the boxes may
    // name another target, so the action goes off.
    actOpen->setEnabled(!Modified() && !IsNew());
    actDelete->setEnabled(!IsNew());
}

void TfrmSynonym::chkPublicClick()
{
    cmbSchema->setEnabled(!chkPublic->isChecked());
    // Unticking goes to the default schema, not back to the one that stood in the box before the
    // tick.
    cmbSchema->setCurrentText(chkPublic->isChecked() ? kPublic : DefaultSchema());
    changed();
}

// ---- Load -------------------------------------------------------------------------------

void TfrmSynonym::LoadDefinition()
{
    // Closes both queries on every way out, also when a read throws halfway.
    const auto done = qScopeGuard([this] {
        qrySynonym->Close();
        qryObj->Close();
    });
    // Emptied before the reads, so a new synonym or a failed load does not keep the former
    // target's entries for actOpenExecute to open.
    L_wObjType.clear();
    L_wObjOID.clear();
    for (TktComboBox *box : {cmbTableOwner, cmbTableName, cmbDBLink})
        box->setCurrentText(QString());
    cmbType->setCurrentIndex(-1);
    // The text can be one that no list entry has, such as the note on several targets set below,
    // so it is emptied along with the index.
    cmbType->setEditText(QString());
    if (!IsNew()) {
        qrySynonym->Close();
        qrySynonym->ParamByName(u"AOWNER"_s).SetAsString(cmbSchema->currentText());
        qrySynonym->ParamByName(u"ANAME"_s).SetAsString(txtName->text());
        qrySynonym->Open();
        if (qrySynonym->Eof())
            DefinitionNotFound();
        // Read by position: target schema, target name, database link. A change to the column
        // order in SynonymDefinitionSQL must be made here too.
        cmbTableOwner->setCurrentText(qrySynonym->Fields(0)->AsString());
        cmbTableName->setCurrentText(qrySynonym->Fields(1)->AsString());
        cmbDBLink->setCurrentText(qrySynonym->Fields(2)->AsString());
        qrySynonym->Close();

        // A target over a database link is looked up here all the same.
        qryObj->Close();
        // The lookup takes its names from the boxes just filled, so it has to come after them.
        qryObj->ParamByName(u"SCHEMA"_s).SetAsString(cmbTableOwner->currentText());
        qryObj->ParamByName(u"TBLNAME"_s).SetAsString(cmbTableName->currentText());
        qryObj->Open();
        // One name can denote several objects, such as overloaded functions. Each adds one entry
        // to both lists, which must stay parallel because actOpenExecute reads them by the same
        // index.
        for (; !qryObj->Eof(); qryObj->Next()) {
            L_wObjType << qryObj->Fields(0)->AsString();
            L_wObjOID << qryObj->Fields(1)->AsString();
        }
        qryObj->Close();
        // The target as loaded is the server's name until the user changes it.
        for (TktComboBox *box : {cmbTableOwner, cmbTableName, cmbDBLink})
            box->Save();
        // One row of a listed kind selects that kind, and two or more rows show a note instead,
        // even if both are functions. No row, or a single kind the list lacks, leaves the box
        // blank.
        if (L_wObjType.size() == 1 && cmbType->findText(L_wObjType.first()) >= 0)
            cmbType->setCurrentIndex(cmbType->findText(L_wObjType.first()));
        else if (L_wObjType.size() > 1)
            cmbType->setEditText(u"(複数の参照先があります)"_s);
    }
    // In smText mode the text is needed whatever page is current; otherwise it is built only while
    // the source page is in front.
    if (pagObject->currentWidget() == tabSource || SourceMode == smText) {
        txtSource->SetText(LinesToText(GetSourceCreate()));
        // Without this, undo could bring back the text from before the load.
        txtSource->EmptyUndoBuffer();
        txtSource->SetRowCol(0, 0);
    }
}

void TfrmSynonym::cmbTableNameDropDown()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    const QString kind = cmbType->currentText();
    // Needs a kind from the list. With a blank box or a word the list lacks, nothing is read and
    // the object list stays as it was.
    if (!owner || cmbType->findText(kind) < 0)
        return;
    QString schema = TrimBlanks(cmbTableOwner->currentText());
    // The default schema stands in for a blank one in this lookup only; the box itself stays
    // blank.
    if (schema.isEmpty())
        schema = DefaultSchema();
    QStringList list;
    owner->GetObject(list, schema, kind);
    FillKeepingText(cmbTableName, list);
}

// ---- DDL --------------------------------------------------------------------------------

QStringList TfrmSynonym::GetSourceCreate()
{
    TSynonymForm f;
    f.Public = chkPublic->isChecked();
    f.Name = PanelName(txtName);
    const QString schema = PanelName(cmbSchema);
    // The synonym's prefix is worked out against the default schema, the target's below against
    // the synonym's own schema. The two bases are not interchangeable.
    f.Prefix = CatalogPrefix(schema, DefaultSchema());
    f.Target = BoxExactName(cmbTableName);
    f.TargetPrefix = CatalogPrefix(BoxExactName(cmbTableOwner), schema);
    // A link box holding only blanks counts as no link.
    f.DBLink = cmbDBLink->currentText().trimmed().isEmpty() ? QString() : BoxExactName(cmbDBLink);
    return SynonymCreateLines(f);
}

void TfrmSynonym::Validate()
{
    if (txtName->IsNull())
        Refuse(txtName, u"名前を入力して下さい。"_s);
    if (cmbSchema->IsNull())
        Refuse(cmbSchema, u"スキーマ名を入力して下さい。"_s);
    // The object is required only on the definition page; on the source page the statement is the
    // typed text, whatever the box holds.
    if (pagObject->currentWidget() == tabDefine && cmbTableName->IsNull())
        Refuse(cmbTableName, u"オブジェクト名を入力して下さい。"_s);
}

QStringList TfrmSynonym::BuildScript()
{
    // The builder is passed as a function, so the form's statement is made only if PageBody asks
    // for it.
    return ReplacingScript(PageBody(tabSource, txtSource, [this] { return GetSourceCreate(); }),
                           SynonymDropStatement(cmbSchema->currentText(), txtName->text()));
}

// ---- Actions ----------------------------------------------------------------------------

void TfrmSynonym::actOpenExecute()
{
    if (!actOpen->isEnabled())
        return;
    // LoadDefinition looks the target up in this database even when a link is set, so without this
    // stop a local object of the same name would open in place of the remote one.
    if (!cmbDBLink->currentText().trimmed().isEmpty()) {
        ShowMessageBox(u"データベースリンクを使用したシノニムについては、\n参照オブジェクトを開くことは出来ません。"_s,
                       MB_OK | MB_ICONWARNING);
        return;
    }
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    // One editor opens for each object found, so a name shared by several objects opens several.
    for (qsizetype i = 0; i < L_wObjType.size(); ++i) {
        const TObjType code = ObjTypeFromName(L_wObjType.at(i));
        // Overloaded routines share schema and name, so only the OID tells them apart: two
        // functions f with OIDs 16400 and 16412 are opened by those numbers. Other kinds are known
        // by name and pass -1.
        const qint64 oid = code == otProcedure || code == otFunction ? L_wObjOID.at(i).toLongLong() : -1;
        owner->OpenObject(code, cmbTableOwner->currentText(), cmbTableName->currentText(),
                          Option.OpenMode, false, 0, oid, QString());
    }
}

// The order of the conditions matters: a disabled action asks nothing, a refused question drops
// nothing, and the window reacts only to a drop that ran.
void TfrmSynonym::actDeleteExecute()
{
    // The object lists are not read again.
    if (actDelete->isEnabled() && AskDrop()
        && RunDrop(SynonymDropStatement(cmbSchema->currentText(), txtName->text())))
        DroppedKeepingLists();
}

void TfrmSynonym::WMKtCodeAssist(TEditor *Sender, int X, int Y)
{
    Q_UNUSED(Sender);
    // Only the source page has an editor to assist in, so the sender is not needed. qrySQL is
    // created without a statement and lent to the assistant.
    if (pagObject->currentWidget() == tabSource)
        CodeAssistOn(txtSource, X, Y, qrySQL);
}
