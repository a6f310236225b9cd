// The database link editor's window: its form, the load, the kind buttons and their
// templates, the compile's checks and script, the connection test, and drop. The
// statements live in dblinksql.
#include "schemaobj/fdblink.h"

#include "connection/fobject.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "relations/sqlname.h"
#include "schemaobj/typedcase.h"
#include "sqlwork/codeassist.h"
#include "sqlwork/fsql.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The owner and name put into the boxes here are the key LoadDefinition later reads the link by,
// so the controls have to exist before they are filled. wDbLinkKind matters for a new link; an
// existing one takes its kind from the server.
TfrmDBLink::TfrmDBLink(QObject *AOwner, const QString &Owner, const QString &ObjectName, TDbLinkKind wDbLinkKind,
                       bool bPublic, bool Shown)
    : TfrmSchemaEditor(AOwner, u"DBLINK"_s, Shown), L_bPublic(bPublic), L_bDbLinkKind(wDbLinkKind)
{
    FLoading = true;
    SetObjType(otDBLink);
    createControls();
    qryDBLink = NewQuery("qryDBLink", DBLinkDefinitionSQL());
    qrySQL = NewQuery("qrySQL", QString());
    BindQueries();
    cmbOwner->setCurrentText(Owner);
    txtName->setText(ObjectName);
    FLoading = false;
    FollowActions([this] { UpdateActions(); });
}

TfrmDBLink::~TfrmDBLink() = default;

// An existing link is first looked for among the open windows by its caption, and a new editor is
// built when none is found. The focus goes to the name box for a new link, since that is the first
// thing to type.
QWidget *TfrmDBLink::Create(TfrmObject *AOwner, const QString &Owner, const QString &ObjectName,
                            TDbLinkKind wDbLinkKind, bool bPublic, TOpenMode OpenMode)
{
    // A new link has no name yet and so no window to be found by; several new editors can be open
    // at once.
    if (!ObjectName.isEmpty())
        BringForwardOpenWindow(staticMetaObject, EditorCaption(AOwner, u"DATABASE LINK - "_s, 4, Owner, ObjectName));
    // A link that does not exist has nothing but its definition to show, so an empty name
    // overrides the caller's open mode.
    const TOpenMode mode = ObjectName.isEmpty() ? omDefine : OpenMode;
    auto *editor = static_cast<TfrmDBLink *>(ShowEditor(
        std::make_unique<TfrmDBLink>(AOwner, Owner, ObjectName, wDbLinkKind, bPublic), mode, ObjectName.isEmpty()));
    if (editor->IsNew())
        editor->txtName->setFocus();
    return editor;
}

void TfrmDBLink::GetScript(TfrmObject *AOwner, const QString &Owner, const QString &ObjectName,
                           TDbLinkKind wDbLinkKind, bool bPublic, QIODevice &Stream)
{
    // The same editor class makes the script, built with Shown false, so the DDL comes from the
    // same load and GetSourceCreate as the source page.
    WriteScript(std::make_unique<TfrmDBLink>(AOwner, Owner, ObjectName, wDbLinkKind, bPublic, false), Stream);
}

// ---- Building ---------------------------------------------------------------------------

void TfrmDBLink::createControls()
{
    actCompile->setToolTip(u"現在の設定値を元にオブジェクトを作成・修正します。"_s);
    actDelete->setToolTip(u"オブジェクトを削除します。"_s);
    actRefresh->setToolTip(u"表示中の情報を変更前の状態に戻します。"_s);
    actExit->setToolTip(u"画面を閉じます。"_s);
    actOpen = Named(new QAction(u"接続(&O)"_s, this), "actOpen");
    actOpen->setToolTip(u"データベースリンクの接続チェックを行います。"_s);
    connect(actOpen, &QAction::triggered, this, &TfrmDBLink::actOpenExecute);
    connect(actDelete, &QAction::triggered, this, &TfrmDBLink::actDeleteExecute);
    mnuDBLink = AddObjectMenu("mnuDBLink", u"DATABASE LINK(&O)"_s, {actCompile, actOpen, actDelete});
    AddCommandBar({actCompile, actOpen, actDelete, actRefresh, actExit});
    tolCmd->addSeparator();
    pnlName = Named(new QWidget(tolCmd), "pnlName");
    auto *nameLayout = new QHBoxLayout(pnlName);
    nameLayout->setContentsMargins(4, 0, 4, 0);
    cmbOwner = Named(new TktComboBox(pnlName), "cmbOwner");
    cmbOwner->setEditable(true);
    // The owner is shown but not editable by the user; its value comes from the constructor.
    cmbOwner->setEnabled(false);
    cmbOwner->setMinimumWidth(140);
    txtName = Named(new TktStrEdit(pnlName), "txtName");
    txtName->setMinimumWidth(220);
    nameLayout->addWidget(new QLabel(u"所有者"_s, pnlName));
    nameLayout->addWidget(cmbOwner);
    nameLayout->addWidget(new QLabel(u"名前"_s, pnlName));
    nameLayout->addWidget(txtName, 1);
    tolCmd->addWidget(pnlName);

    tabDefine = Named(new QWidget, "tabDefine");
    auto *grid = new QGridLayout(tabDefine);
    chkPublic = Named(new TktCheckBox(u"パブリック"_s, tabDefine), "chkPublic");
    rdoOci = Named(new TktRadioButton(u"OCI DBリンク"_s, tabDefine), "rdoOci");
    rdoLibpq = Named(new TktRadioButton(u"libpq DBリンク"_s, tabDefine), "rdoLibpq");
    // Qt refuses to uncheck the checked button of an auto-exclusive group from code. With that
    // turned off, LoadDefinition and KindClick can set each button directly, and KindClick has to
    // keep the two exclusive itself.
    rdoOci->setAutoExclusive(false);
    rdoLibpq->setAutoExclusive(false);
    rdoOci->setChecked(true);
    txtUser = Named(new TktStrEdit(tabDefine), "txtUser");
    txtPassword = Named(new TktStrEdit(tabDefine), "txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    txtUsing = Named(new TktStrEdit(tabDefine), "txtUsing");
    grid->addWidget(chkPublic, 0, 1);
    grid->addWidget(new QLabel(u"接続方法"_s, tabDefine), 1, 0);
    auto *kinds = new QHBoxLayout;
    kinds->addWidget(rdoOci);
    kinds->addWidget(rdoLibpq);
    kinds->addStretch(1);
    grid->addLayout(kinds, 1, 1);
    grid->addWidget(new QLabel(u"接続先ユーザーID"_s, tabDefine), 2, 0);
    grid->addWidget(txtUser, 2, 1);
    grid->addWidget(new QLabel(u"接続先パスワード"_s, tabDefine), 3, 0);
    grid->addWidget(txtPassword, 3, 1);
    grid->addWidget(new QLabel(u"接続情報"_s, tabDefine), 4, 0);
    grid->addWidget(txtUsing, 4, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
    pagObject->addTab(tabDefine, u"定義情報"_s);
    tabSource = AddSourcePage(txtSource);

    // Names and connection values are typed in upper case unless the user keeps names as
    // typed.
    if (!UseLowerName())
        for (QLineEdit *edit : {static_cast<QLineEdit *>(txtName), cmbOwner->lineEdit(),
                                static_cast<QLineEdit *>(txtUser), static_cast<QLineEdit *>(txtPassword),
                                static_cast<QLineEdit *>(txtUsing)})
            ForceTypedCase(edit, ecUpperCase);
    // textEdited reports the user's typing and not setText, so filling the boxes in LoadDefinition
    // or putting in a template does not by itself count as a change.
    for (TktStrEdit *edit : {txtName, txtUser, txtPassword, txtUsing})
        connect(edit, &QLineEdit::textEdited, this, &TfrmDBLink::changed);
    // For the same reason clicked is used rather than toggled: setChecked does not emit it.
    connect(chkPublic, &QAbstractButton::clicked, this, &TfrmDBLink::changed);
    // KindClick comes before changed so that whatever reacts to the change already sees the new
    // kind and connection string.
    for (TktRadioButton *b : {rdoOci, rdoLibpq})
        connect(b, &QAbstractButton::clicked, this, [this, b] {
            KindClick(b);
            changed();
        });
    txtSource->OnChange = [this](TEditorCore *) { changed(); };
    ConnectPages();
}

// ---- State ------------------------------------------------------------------------------

QString TfrmDBLink::CompileSchema() const
{
    return cmbOwner->currentText();
}

QString TfrmDBLink::CompileName() const
{
    return txtName->text();
}

void TfrmDBLink::NewObjectChanged()
{
    ShowNewOrExisting(pnlName, {tabSource}, txtName);
    UpdateActions();
}

void TfrmDBLink::UpdateActions()
{
    // The source page allows a compile without a change, so the shown text can be run as it
    // stands.
    actCompile->setEnabled(Modified() || pagObject->currentWidget() == tabSource);
    // The test goes through the link stored on the server. It is therefore offered for an existing
    // link without pending edits, when the form and the server agree.
    actOpen->setEnabled(!Modified() && !IsNew());
    actDelete->setEnabled(!IsNew());
}

TDbLinkKind TfrmDBLink::kind() const
{
    // The libpq button alone decides; with neither button checked the kind is OCI.
    return rdoLibpq->isChecked() ? ptLibpq : ptOci;
}

void TfrmDBLink::KindClick(TktRadioButton *Button)
{
    // Without auto-exclusion a click on the button already checked turns it off, so it is checked
    // again here before the other one is cleared.
    Button->setChecked(true);
    (Button == rdoOci ? rdoLibpq : rdoOci)->setChecked(false);
    // The connection string of an existing link is its real one and stays as it is when the kind
    // changes.
    if (!IsNew())
        return;
    const TDbLinkKind chosen = Button == rdoLibpq ? ptLibpq : ptOci;
    const QString other = DBLinkTemplate(chosen == ptOci ? ptLibpq : ptOci);
    // A template is replaced, the user's own text is not. With the OCI template in the box, a
    // click on libpq finds it equal to the other kind's template and puts in "host=..."; after an
    // edit of even one character the text stays.
    if (txtUsing->text().isEmpty() || txtUsing->text() == other)
        txtUsing->setText(DBLinkTemplate(chosen));
}

// ---- Load -------------------------------------------------------------------------------

void TfrmDBLink::LoadDefinition()
{
    // The guard closes the query on each way out, including an exception from the read or from a
    // link that is not found.
    const auto done = qScopeGuard([this] { qryDBLink->Close(); });
    if (IsNew()) {
        // Besides checking the button this fills the empty connection box with the template of the
        // kind the window was opened for.
        KindClick(L_bDbLinkKind == ptLibpq ? rdoLibpq : rdoOci);
    } else {
        qryDBLink->Close();
        qryDBLink->ParamByName(u"OWNER"_s).SetAsString(cmbOwner->currentText());
        qryDBLink->ParamByName(u"NAME"_s).SetAsString(txtName->text());
        // The flag the window follows is used, not the check box: the user may have changed the
        // box since the load, and the link on the server still has the old flag.
        qryDBLink->ParamByName(u"PUBLIC"_s).SetAsBoolean(L_bPublic);
        qryDBLink->Open();
        if (qryDBLink->Eof())
            DefinitionNotFound();
        chkPublic->setChecked(qryDBLink->Fields(0)->AsBoolean());
        // The server's type 1 is libpq, the same coding as in DBLinkKindListSQL; any other value
        // is shown as OCI.
        const bool libpq = qryDBLink->Fields(1)->AsInteger() == 1;
        rdoOci->setChecked(!libpq);
        rdoLibpq->setChecked(libpq);
        txtUser->setText(qryDBLink->Fields(2)->AsString());
        // The stored password is not shown.
        txtPassword->setText(DBLinkHiddenPassword);
        txtUsing->setText(qryDBLink->Fields(3)->AsString());
        qryDBLink->Close();
    }
    // The loaded values become the saved state after the last of them is set. GetSourceCreate
    // relies on this when it asks whether txtUser has changed.
    chkPublic->Save();
    rdoOci->Save();
    rdoLibpq->Save();
    for (TktStrEdit *edit : {txtUser, txtPassword, txtUsing})
        edit->Save();
    // The text is made here when it is in view or the editor works in text mode. The undo buffer
    // is emptied so that undo cannot bring back the text from before the load.
    if (pagObject->currentWidget() == tabSource || SourceMode == smText) {
        txtSource->SetText(LinesToText(GetSourceCreate()));
        txtSource->EmptyUndoBuffer();
        txtSource->SetRowCol(0, 0);
    }
}

// ---- DDL --------------------------------------------------------------------------------

QStringList TfrmDBLink::GetSourceCreate()
{
    TDBLinkForm f;
    f.Public = chkPublic->isChecked();
    f.Name = PanelName(txtName);
    // The second argument is true for a remote user that was loaded from the server and not
    // touched since. A new link or an edited box passes false, as the name is then what the user
    // typed.
    f.User = ExactName(txtUser->text(), !IsNew() && !txtUser->IsChanged());
    // The box is passed on as it is; the blanks of a loaded link become the commented placeholder
    // in DBLinkCreateLines.
    f.Password = txtPassword->text();
    f.Kind = kind();
    f.Using = txtUsing->text();
    return DBLinkCreateLines(f);
}

// Ownership comes first, then the boxes in the order of the form, and last the text of the source
// page. The boxes are checked on the source page too, except for the password, which is then in
// the text.
void TfrmDBLink::Validate()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    const QString me = owner ? owner->ConnectionParam(u"User_Name"_s) : QString();
    // An empty owner is let through here so that the next check can answer it with its own message
    // and the box at fault.
    if (!cmbOwner->currentText().isEmpty() && cmbOwner->currentText().trimmed() != me)
        Refuse(nullptr, u"他ユーザー所有のデータベースリンクは変更できません。"_s);
    if (cmbOwner->IsNull())
        Refuse(cmbOwner, u"所有者を入力して下さい。"_s);
    if (txtName->IsNull())
        Refuse(txtName, u"名前を入力して下さい。"_s);
    if (txtUser->IsNull())
        Refuse(txtUser, u"接続先ユーザーIDを入力して下さい。"_s);
    const bool source = pagObject->currentWidget() == tabSource;
    if (txtPassword->IsNull() && !source)
        Refuse(txtPassword, u"接続先パスワードを入力して下さい。"_s);
    if (txtUsing->IsNull())
        Refuse(txtUsing, u"接続情報を入力して下さい。"_s);
    if (!source)
        return;
    // A text without any IDENTIFIED BY line passes, since DBLinkLacksPassword is false for a line
    // that does not hold the clause. The first line lacking its password ends the compile.
    for (const QString &line : TextToLines(txtSource->GetText()))
        if (DBLinkLacksPassword(line)) {
            ShowMessageBox(u"パスワード（IDENTIFIED BY句）を入力してください。"_s, MB_OK | MB_ICONWARNING);
            pagObjectChange();
            Abort();
        }
}

QStringList TfrmDBLink::BuildScript()
{
    // The DROP has to name the link as it is on the server, so it takes L_bPublic while the CREATE
    // takes the check box. A private link made public gives DROP DATABASE LINK and then CREATE
    // PUBLIC DATABASE LINK.
    return ReplacingScript(PageBody(tabSource, txtSource, [this] { return GetSourceCreate(); }),
                           DBLinkDropStatement(txtName->text(), L_bPublic));
}

void TfrmDBLink::Compile(QObject *Sender)
{
    Q_UNUSED(Sender);
    ExitActiveControl();
    TCompileRequest request = MakeCompileRequest();
    // The capture copies the request's own Finish before the assignment replaces it, so the new
    // one can call the old. L_bPublic is set first, and the old Finish then already works with the
    // flag the link now has; a compile that does not finish leaves it alone.
    request.Finish = [this, finish = request.Finish] {
        L_bPublic = chkPublic->isChecked();
        finish();
    };
    RunCompile(request);
}

// ---- Actions ----------------------------------------------------------------------------

void TfrmDBLink::actOpenExecute()
{
    // The method is public and can be called without the action, so the enabled state is checked
    // again.
    if (!actOpen->isEnabled())
        return;
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    try {
        // Opening the query without an exception is the whole test; its rows are not read, and it
        // is closed at once.
        owner->OpenSQL(DBLinkTestSQL(txtName->text(), kind()))->Close();
    } catch (const std::exception &e) {
        ShowMessageBox(u"下記エラーにより接続に失敗しました。\n\n"_s + ExceptionMessage(e), MB_OK | MB_ICONWARNING);
        return;
    }
    ShowMessageBox(u"接続可能です。"_s, MB_OK | MB_ICONINFORMATION);
}

void TfrmDBLink::actDeleteExecute()
{
    // Neither the object lists nor the link list are read again.
    if (actDelete->isEnabled() && AskDrop() && RunDrop(DBLinkDropStatement(txtName->text(), L_bPublic)))
        DroppedKeepingLists();
}

void TfrmDBLink::WMKtCodeAssist(TEditor *Sender, int X, int Y)
{
    Q_UNUSED(Sender);
    // Code assist has a text to work on just on the source page, and it gets a query of its own so
    // that it does not disturb qryDBLink.
    if (pagObject->currentWidget() == tabSource)
        CodeAssistOn(txtSource, X, Y, qrySQL);
}
