// The group-role and login-role editors' windows: building, load, the compile's checks
// and script, delete, and the source page's re-creation that keeps what the server holds.
#include "security/frole.h"

#include "connection/catalogtext.h"
#include "connection/fobject.h"
#include "controls/ktchklst.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/sqlname.h"
#include "security/aclcheck.h"
#include "security/objpriv.h"
#include "security/rolepassword.h"
#include "sqlwork/fsql.h"

#include <QAction>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Loads a role from the catalog into check boxes and lists, keeps the loaded state as the
// baseline, and turns the difference into SQL. TfrmRole does the common work and TfrmUser adds the
// password, expiry and connection limit through overridden hooks such as LoadLoginValues,
// SaveLoginValues and FormValues. LoadDefinition fills the controls, saves them, reads the
// logged-on user's rights and then prepares the source text, in that order. BuildScript works from
// FormValues on the definition page and from the edited text on the source page. Both classes
// share qryAny for short reads, so each read closes it before the next statement is set.
const QString True = u"True"_s;

// Reads a boolean column as false when it is NULL or when the result has no such column. The
// column count is tested first, so a statement that returns three columns can be asked for column
// 5 and gives false without touching the field.
bool IsTrue(TDBQuery *Query, int Col)
{
    return Col < Query->FieldCount() && !Query->Fields(Col)->IsNull() && Query->Fields(Col)->AsBoolean();
}

// A titled pane around a list.
QWidget *Pane(const QString &Title, QWidget *Content, QWidget *Extra = nullptr)
{
    auto *pane = new QWidget;
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(Title, pane), 1);
    if (Extra)
        head->addWidget(Extra);
    // The head row has to stay the first item of the pane: createLoginControls reaches it with
    // itemAt(0) to put its button beside the title.
    layout->addLayout(head);
    layout->addWidget(Content, 1);
    return pane;
}

} // namespace

// Calls Build itself, while the constructor that takes Login leaves that to its caller. During a
// base constructor, virtual calls stop at the base class, so TfrmUser has to run Build from its
// own body for its overrides to be reached.
TfrmRole::TfrmRole(QObject *AOwner, const QString &ObjectName, bool Shown) : TfrmRole(AOwner, ObjectName, Shown, false)
{
    Build(ObjectName);
}

TfrmRole::TfrmRole(QObject *AOwner, const QString &ObjectName, bool Shown, bool Login)
    : TfrmSecEditor(AOwner, Login ? u"USER"_s : u"ROLE"_s, Shown), FLogin(Login)
{
    Q_UNUSED(ObjectName);
    // Set before any control exists; chkSuperUserClick returns at once while this flag is on.
    FLoading = true;
    SetObjType(Login ? otOwnUser : otRole);
}

TfrmRole::~TfrmRole() = default;

// The order matters. BuildFrame runs createDefinePage, which makes the controls used below, and
// qryAny has to exist before fillLists reads through it. The name goes into txtName because
// LoadDefinition takes its query parameter from there.
void TfrmRole::Build(const QString &ObjectName)
{
    mnuRole = BuildFrame(FLogin ? u"USER(&O)"_s : u"ROLE(&O)"_s, FLogin ? "mnuUser" : "mnuRole",
                         [this] { return createDefinePage(); }, [this] { actDeleteExecute(); });
    qryRole = NewQuery("qryRole", QString());
    qryAny = NewQuery("qryAny", QString());
    BindQueries();

    // Without an owner form the version counts as 0 and the EDB flag as false, so the feature
    // tests below still get defined values.
    const int ver = OwnerForm() ? OwnerForm()->DBVer : 0;
    const bool edb = OwnerForm() && OwnerForm()->g_bPostgresPlus;
    // The login-role editor lists every group role; a group role is no member of itself.
    fillLists(FLogin ? QString() : ObjectName);
    txtName->setText(ObjectName);
    chkReplication->setVisible(ServerHas(TServerFeature::ReplicationRoles, ver));
    chkCatupdate->setVisible(!ServerHas(TServerFeature::RoleCatupdateRemoved, ver));
    grpPpasPrivilege->setVisible(edb);

    // These boxes report through clicked, which Qt emits for a user's action and not for
    // setChecked, so loading a role does not mark it as changed. chkSuperUser has its own handler
    // because it also moves chkCatupdate.
    for (TktCheckBox *box : {chkCreateDB, chkCreateRole, chkSucParRole, chkCatupdate, chkReplication, chkCreateDbLink,
                             chkCreatePublicDbLink, chkDeletePublicDbLink})
        connect(box, &QAbstractButton::clicked, this, &TfrmRole::changed);
    connect(chkSuperUser, &QAbstractButton::clicked, this, &TfrmRole::chkSuperUserClick);
    for (TktCheckListBox *list : {chkRole, chkSchema}) {
        FollowAclChecks(list, [this] { changed(); });
        // The list is captured by value and the row is looked up at the double click, so one
        // handler serves both lists.
        connect(list, &QListWidget::itemDoubleClicked, this,
                [this, list](QListWidgetItem *item) { openLine(list, list->row(item)); });
    }
    FollowActions([this] { UpdateCompileDelete(); });
}

QWidget *TfrmRole::createDefinePage()
{
    auto *page = Named(new QWidget, "tabDefine");
    auto *pageLayout = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    grpPrivilege = Named(new QGroupBox(u"ロール特権"_s, page), "grpPrivilege");
    auto *priv = new QGridLayout(grpPrivilege);
    chkSuperUser = Named(new TktCheckBox(u"スーパーユーザ"_s, grpPrivilege), "chkSuperUser");
    chkCreateDB = Named(new TktCheckBox(u"データベース作成権限"_s, grpPrivilege), "chkCreateDB");
    chkCreateRole = Named(new TktCheckBox(u"ロール作成権限"_s, grpPrivilege), "chkCreateRole");
    chkSucParRole = Named(new TktCheckBox(u"親ロール継承"_s, grpPrivilege), "chkSucParRole");
    chkCatupdate = Named(new TktCheckBox(u"システムカタログ更新権限"_s, grpPrivilege), "chkCatupdate");
    chkReplication = Named(new TktCheckBox(u"ストリーミングレプリケーション"_s, grpPrivilege), "chkReplication");
    const QList<TktCheckBox *> boxes{chkSuperUser, chkCreateDB, chkCreateRole, chkSucParRole, chkCatupdate, chkReplication};
    for (int i = 0; i < boxes.size(); ++i)
        priv->addWidget(boxes[i], i / 3, i % 3);
    top->addWidget(grpPrivilege, 1);
    grpPpasPrivilege = Named(new QGroupBox(u"EDB Postgres 機能特権"_s, page), "grpPpasPrivilege");
    auto *ppas = new QVBoxLayout(grpPpasPrivilege);
    chkCreateDbLink = Named(new TktCheckBox(u"データベースリンク作成権限"_s, grpPpasPrivilege), "chkCreateDbLink");
    chkCreatePublicDbLink =
        Named(new TktCheckBox(u"パブリックDBリンク作成権限"_s, grpPpasPrivilege), "chkCreatePublicDbLink");
    chkDeletePublicDbLink =
        Named(new TktCheckBox(u"パブリックDBリンク削除権限"_s, grpPpasPrivilege), "chkDeletePublicDbLink");
    for (TktCheckBox *b : {chkCreateDbLink, chkCreatePublicDbLink, chkDeletePublicDbLink})
        ppas->addWidget(b);
    top->addWidget(grpPpasPrivilege);
    pageLayout->addLayout(top);
    // An empty, hidden panel for the login controls. The group-role editor leaves it hidden;
    // createLoginControls fills and shows it, and casts its layout to QGridLayout, so the layout's
    // type must not change alone.
    FDefineExtras = new QWidget(page);
    FDefineExtras->setObjectName(u"pnlLogin"_s);
    new QGridLayout(FDefineExtras);
    FDefineExtras->hide();
    pageLayout->addWidget(FDefineExtras);

    auto *panes = new QHBoxLayout;
    chkRole = Named(new TktCheckListBox(page), "chkRole");
    chkSchema = Named(new TktCheckListBox(page), "chkSchema");
    fraObj = new TObjPrivPane(page, this);
    fraObj->setObjectName(u"fraObj"_s);
    // lstObj is the list owned by fraObj under a second name, so clearing or filling either one
    // changes the same rows.
    lstObj = fraObj->lstObj;
    // Name and owner are passed as functions and read at the time of use, so a name typed after
    // the page was built is the one the privilege pane gets.
    fraObj->RoleName = [this] { return txtName->text(); };
    fraObj->Owner = [this] { return qobject_cast<TfrmObject *>(OwnerForm()); };
    // The three panes share the width equally.
    panes->addWidget(Pane(u"ロール / Admin Option"_s, chkRole), 1);
    panes->addWidget(Pane(u"スキーマ / Grant Option"_s, chkSchema), 1);
    auto *objPane = Pane(u"オブジェクト権限"_s, lstObj);
    // createLoginControls finds this pane by its object name; under another name the button for
    // loading the privileges would not be placed in its title row.
    objPane->setObjectName(u"pnlObj"_s);
    panes->addWidget(objPane, 1);
    pageLayout->addLayout(panes, 1);
    return page;
}

// Fills the names of both lists without ticking anything; LoadDefinition sets the ticks later by
// looking up these lines. A role named here is left out: with "sales" and "staff" on the server,
// editing "staff" lists just "sales". Without a connection both lists stay empty.
void TfrmRole::fillLists(const QString &ObjectName)
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!owner)
        return;
    for (const QString &name : FirstColumn(qryAny, GroupRolesSQL()))
        if (name != ObjectName || ObjectName.isEmpty())
            chkRole->addItem(name);
    AddSchemaLines(chkSchema, FirstColumn(qryAny, SchemaListSQL(owner->g_bPostgresPlus, owner->DBVer)));
}

QWidget *TfrmRole::Create(TfrmObject *AOwner, const QString &ObjectName, TOpenMode OpenMode)
{
    return OpenByName<TfrmRole>(AOwner, u"ROLE - "_s, ObjectName, OpenMode);
}

// Builds an editor with Shown false and hands its ownership to WriteScript, so nothing is left for
// the caller to delete.
void TfrmRole::GetScript(TfrmObject *AOwner, const QString &ObjectName, QIODevice &Stream)
{
    WriteScript(std::make_unique<TfrmRole>(AOwner, ObjectName, false), Stream);
}

QStringList TfrmRole::ScriptAfter()
{
    // The plain name is the query's parameter value, while the quoted form is for the statement
    // text, where an unusual name would otherwise break the syntax.
    const QString name = txtName->text();
    return CommentLinesOf(*qryAny, RoleExtrasSQL(), u"USERNAME"_s, name, u"ROLE"_s, QuoteCatalogName(name));
}

QString TfrmRole::CaptionKind() const
{
    return FLogin ? u"USER - "_s : u"ROLE - "_s;
}

// Ticking or clearing the superuser box carries chkCatupdate with it in both directions. The
// enabled state follows just when the logged-on user holds both rights; otherwise the box stays as
// ReadRights left it.
void TfrmRole::chkSuperUserClick()
{
    if (FLoading)
        return;
    const bool super = chkSuperUser->isChecked();
    chkCatupdate->setChecked(super);
    if (G_Catupdate && G_SuperUser)
        chkCatupdate->setEnabled(super);
    changed();
}

// ---- Load -------------------------------------------------------------------------------

void TfrmRole::LoadDefinition()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    // Closes both queries on every way out, including an exception thrown from a read or from one
    // of the checks below.
    const auto done = qScopeGuard([this] {
        qryRole->Close();
        qryAny->Close();
    });
    const int ver = owner ? owner->DBVer : 0;
    const bool edb = owner && owner->g_bPostgresPlus;
    // Old ticks and grant marks are cleared first, because the same window can load again and
    // SetAclGrants is given only the grants that exist now.
    ClearAclChecks(chkRole, blAryRoleR);
    ClearAclChecks(chkSchema, blArySchemaR);
    lstObj->clear();
    if (!IsNew()) {
        qryRole->Close();
        qryRole->SetSQL(RoleAttributesSQL(FLogin, ver, edb));
        qryRole->ParamByName(u"USERNAME"_s).SetAsString(txtName->text());
        qryRole->Open();
        if (qryRole->Eof())
            DefinitionNotFound();
        chkSucParRole->setChecked(IsTrue(qryRole, racInherit));
        chkCreateRole->setChecked(IsTrue(qryRole, racCreateRole));
        chkCreateDB->setChecked(IsTrue(qryRole, racCreateDB));
        chkSuperUser->setChecked(IsTrue(qryRole, racSuper));
        // The column is read only on servers that still have this attribute, the same test that
        // decides in Build whether the box is visible.
        if (!ServerHas(TServerFeature::RoleCatupdateRemoved, ver))
            chkCatupdate->setChecked(IsTrue(qryRole, racCatupdate));
        if (ServerHas(TServerFeature::ReplicationRoles, ver))
            chkReplication->setChecked(IsTrue(qryRole, racReplication));
        if (edb) {
            // The three EDB columns are expected straight after racReplication, in the order
            // create, create public, delete public. RoleAttributesSQL and these offsets have to
            // change together.
            chkCreateDbLink->setChecked(IsTrue(qryRole, racReplication + 1));
            chkCreatePublicDbLink->setChecked(IsTrue(qryRole, racReplication + 2));
            chkDeletePublicDbLink->setChecked(IsTrue(qryRole, racReplication + 3));
        }
        // Has to run before qryRole is closed, since the login editor reads its expiry and
        // connection limit from the same row.
        LoadLoginValues(qryRole);
        qryRole->Close();

        QList<TAclGrant> grants;
        qryAny->SetSQL(RoleMembershipsSQL(FLogin));
        qryAny->ParamByName(u"USERNAME"_s).SetAsString(txtName->text());
        qryAny->Open();
        // Each row gives a group's name and its admin option. The name is stored as the grantee,
        // with object and privilege left empty, because AclLineIndex finds the line in chkRole by
        // that name.
        for (; !qryAny->Eof(); qryAny->Next())
            grants << TAclGrant{QString(), qryAny->Fields(0)->AsString(), QString(), qryAny->Fields(1)->AsBoolean()};
        qryAny->Close();
        SetAclGrants(chkRole, grants, [this](const TAclGrant &g) { return AclLineIndex(chkRole, g.Grantee); },
                     blAryRoleR);

        grants.clear();
        qryAny->SetSQL(RoleSchemaGrantsSQL(edb, ver));
        qryAny->ParamByName(u"USERNAME"_s).SetAsString(txtName->text());
        qryAny->Open();
        for (; !qryAny->Eof(); qryAny->Next())
            grants << TAclGrant{qryAny->Fields(0)->AsString(), QString(), qryAny->Fields(1)->AsString(),
                                qryAny->Fields(2)->AsBoolean()};
        qryAny->Close();
        SetAclGrants(
            chkSchema, grants,
            [this](const TAclGrant &g) {
                // Each schema has a CREATE line with its USAGE line right below it. If the CREATE
                // line of a schema is at index 4, a CREATE grant marks 4 and a USAGE grant marks
                // 5. A schema not in the list, or another privilege, gives -1. Putting a line
                // between the two in AddSchemaLines would shift the USAGE ticks.
                const int create = AclLineIndex(chkSchema, SchemaLineText(g.Object, false));
                if (create < 0)
                    return -1;
                return g.Privilege == u"CREATE"_s ? create : (g.Privilege == u"USAGE"_s ? create + 1 : -1);
            },
            blArySchemaR);
        // The privileges are not read in other modes, which spares a catalog read where the pane
        // is not needed.
        if (SourceMode == smShow)
            FillObjectPane();
    } else {
        // A new role starts as the server would make it without a clause.
        const QList<TRoleAttr> attrs = RoleAttrList();
        // Boxes and attributes are paired by position, so this order must match RoleAttrList.
        // FormValues repeats the same list and depends on the same match.
        const QList<TktCheckBox *> boxes{chkSuperUser, chkCreateDB, chkCreateRole, chkSucParRole, chkReplication};
        for (int i = 0; i < boxes.size(); ++i)
            boxes[i]->setChecked(attrs[i].Default);
    }
    // The baseline is taken after the last value is set, because FormValues compares the current
    // state with SaveValue. Saving earlier would make loaded values look like the user's edits and
    // put them in the change script.
    for (TktCheckBox *box : {chkSuperUser, chkCreateDB, chkCreateRole, chkSucParRole, chkCatupdate, chkReplication,
                             chkCreateDbLink, chkCreatePublicDbLink, chkDeletePublicDbLink})
        box->Save();
    chkRole->Save();
    chkSchema->Save();
    txtName->Save();
    SaveLoginValues();
    // Comes after the boxes are loaded: whether chkCatupdate and the expiry fields are enabled
    // depends on the ticks of chkSuperUser and chkPass.
    ReadRights();

    LoadSourceText(txtSource, tabSource, [this] {
        // A compile from the page drops the role and runs the page: what the role carries
        // beyond its CREATE follows it here, where the user reads and edits it.
        QStringList lines = RoleFullScript(FormValues());
        if (!IsNew() && SourceMode == smShow)
            lines << SourceCarried();
        return lines;
    });
}

void TfrmRole::FillObjectPane()
{
    fraObj->Fill();
}

// Reads the rights of the logged-on user, not of the role being edited, and enables the boxes to
// match. The G_ flags set here are used again by chkSuperUserClick and EnableLoginControls.
void TfrmRole::ReadRights()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!owner)
        return;
    const QString user = owner->ConnectionParam(u"User_Name"_s);
    qryAny->Close();
    qryAny->SetSQL(LoginRightsSQL(FLogin, owner->DBVer));
    qryAny->ParamByName(u"USERNAME"_s).SetAsString(user);
    qryAny->Open();
    // With no row the rights are unknown, so the load ends here through Abort, before the source
    // page is prepared. The message appears in smShow mode alone.
    if (qryAny->Eof()) {
        if (SourceMode == smShow)
            ShowMessageBox(u"ログインユーザーの権限を読み込めませんでした。"_s, MB_OK | MB_ICONERROR);
        Abort();
    }
    // LoginRightsSQL returns a different column layout for each editor: the login form uses the
    // rac positions, the group form has the three flags in columns 0 to 2.
    if (FLogin) {
        G_CreateRole = IsTrue(qryAny, racCreateRole);
        G_SuperUser = IsTrue(qryAny, racSuper);
        G_Catupdate = IsTrue(qryAny, racCatupdate);
    } else {
        G_CreateRole = IsTrue(qryAny, 0);
        G_SuperUser = IsTrue(qryAny, 1);
        G_Catupdate = IsTrue(qryAny, 2);
    }
    qryAny->Close();
    // Superuser and replication need a superuser; the next three boxes are also open to a user who
    // may create roles.
    chkSuperUser->setEnabled(G_SuperUser);
    chkReplication->setEnabled(G_SuperUser);
    for (TktCheckBox *box : {chkCreateDB, chkCreateRole, chkSucParRole})
        box->setEnabled(G_CreateRole || G_SuperUser);
    chkCatupdate->setEnabled(G_Catupdate && G_SuperUser && chkSuperUser->isChecked());
    EnableLoginControls(!IsNew() && txtName->text() == user);
}

// ---- Script -----------------------------------------------------------------------------

TRoleForm TfrmRole::FormValues() const
{
    TRoleForm f;
    f.Login = FLogin;
    f.Name = PanelName(txtName);
    f.DBVer = OwnerForm() ? OwnerForm()->DBVer : 0;
    f.Edb = OwnerForm() && OwnerForm()->g_bPostgresPlus;
    f.Attrs = RoleAttrList();
    // Same positional pairing with RoleAttrList as in LoadDefinition. Index 4 is the replication
    // attribute, which is why Attrs[4] is the one whose Shown depends on the server version.
    // chkCatupdate is carried in its own pair of fields.
    const QList<TktCheckBox *> boxes{chkSuperUser, chkCreateDB, chkCreateRole, chkSucParRole, chkReplication};
    for (int i = 0; i < boxes.size(); ++i) {
        f.Attrs[i].Checked = boxes[i]->isChecked();
        f.Attrs[i].Saved = boxes[i]->SaveValue == Qt::Checked;
    }
    f.Attrs[4].Shown = ServerHas(TServerFeature::ReplicationRoles, f.DBVer);
    f.Catupdate = chkCatupdate->isChecked();
    f.CatupdateSaved = chkCatupdate->SaveValue == Qt::Checked;
    // These entries carry no keyword, so their position alone tells the script which link
    // privilege is meant. The order is the one in which LoadDefinition reads them.
    for (TktCheckBox *box : {chkCreateDbLink, chkCreatePublicDbLink, chkDeletePublicDbLink})
        f.Links << TRoleAttr{QString(), QString(), box->isChecked(), box->SaveValue == Qt::Checked};
    f.Roles = AclLinesOf(chkRole, blAryRoleR, TAclListKind::Names);
    f.Schemas = AclLinesOf(chkSchema, blArySchemaR, TAclListKind::Schema);
    // When the list as a whole is unchanged, the change mark is taken off each of its lines, so
    // RoleChangeScript sees no changed membership. The schema list is treated the same way below.
    if (!chkRole->IsChanged())
        for (TAclLine &l : f.Roles)
            l.Changed = false;
    if (!chkSchema->IsChanged())
        for (TAclLine &l : f.Schemas)
            l.Changed = false;
    return f;
}

void TfrmRole::Validate()
{
    if (txtName->IsNull())
        Refuse(txtName, u"名前を入力して下さい。"_s);
}

// Reads what a DROP would lose and returns the statements that restore it: the members, the
// comment and the settings. The password is passed as empty here because this text is shown on the
// source page; ConfirmRecreate gives it back separately.
QStringList TfrmRole::SourceCarried()
{
    const QString name = txtName->text();
    QList<TRoleMember> members;
    qryAny->Close();
    qryAny->SetSQL(RoleMembersSQL());
    qryAny->ParamByName(u"USERNAME"_s).SetAsString(name);
    qryAny->Open();
    for (; !qryAny->Eof(); qryAny->Next())
        members << TRoleMember{qryAny->Fields(0)->AsString(), qryAny->Fields(1)->AsBoolean()};
    qryAny->Close();
    qryAny->SetSQL(RoleExtrasSQL());
    qryAny->ParamByName(u"USERNAME"_s).SetAsString(name);
    qryAny->Open();
    // Kept apart from the comment text, because a NULL comment and an empty one both read as an
    // empty string.
    const bool hasComment = !qryAny->Eof() && !qryAny->Fields(0)->IsNull();
    const QString comment = qryAny->Eof() ? QString() : qryAny->Fields(0)->AsString();
    // The settings arrive as one text with a line for each: "a=1\nb=2" becomes two entries, and
    // empty lines are skipped. No row, or an empty field, gives no settings.
    const QStringList settings =
        qryAny->Eof() ? QStringList() : qryAny->Fields(1)->AsString().split(u'\n', Qt::SkipEmptyParts);
    qryAny->Close();
    return RoleReplayScript(name, members, comment, hasComment, settings, QString());
}

// Decides what happens to the password and asks the user before the role is dropped. Replay
// receives the password statements and is meant to run after the CREATE. Returns false without a
// connection or when the answer is not yes, and BuildScript then aborts.
bool TfrmRole::ConfirmRecreate(QStringList &Replay)
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!owner)
        return false;
    const QString name = txtName->text();
    // Only a superuser reads stored passwords; a source that sets one itself needs none. The
    // stored one is given back unseen: the page shows no password's hash.
    QString hash;
    bool passwordKept = true;
    // The text is searched in any letter case. When the word occurs, no hash is read, Replay gets
    // no password, and the message has no line about it.
    const bool sourceSetsPassword = txtSource->GetText().contains(u"PASSWORD"_s, Qt::CaseInsensitive);
    if (!sourceSetsPassword) {
        // Asked first, so that a refused read never fails a transaction the user holds open.
        qryAny->Close();
        qryAny->SetSQL(u"SELECT has_table_privilege('pg_catalog.pg_authid', 'SELECT')"_s);
        qryAny->Open();
        const bool readable = IsTrue(qryAny, 0);
        qryAny->Close();
        if (readable) {
            qryAny->SetSQL(RolePasswordSQL());
            qryAny->ParamByName(u"USERNAME"_s).SetAsString(name);
            qryAny->Open();
            hash = qryAny->Eof() ? QString() : qryAny->Fields(0)->AsString();
            qryAny->Close();
        } else {
            // An unreadable password is worth a warning for a login role only; for a group role
            // the flag stays true and the message says nothing.
            passwordKept = !FLogin;
        }
    }
    // Members, comment and settings are left empty because SourceCarried has already put them in
    // the page's text, where the user may have edited them. Giving them here too would run them
    // twice and undo such edits.
    Replay = RoleReplayScript(name, {}, QString(), false, {}, hash);
    QString text = u"ロールを削除して作成し直します。"_s;
    if (!Replay.isEmpty())
        text += u"\r\nパスワードは作成後に元に戻します。"_s;
    if (!passwordKept)
        text += u"\r\nパスワードは読み取れないため、作成後は設定されていません。"_s;
    text += u"\r\nよろしいですか？"_s;
    // The default button is the second, so pressing Enter at once does not drop the role.
    return ShowMessageBox(text, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// Replaces the PASSWORD clauses in the source editor with hashed ones, so that the script built
// from the editor afterwards holds no password in plain form.
void TfrmRole::HashSourcePasswords()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    const QString text = txtSource->GetText();
    // Tells the parser how to read backslashes in ordinary string literals: with the setting off,
    // PostgreSQL treats them as escapes. Without a connection, or with any reported value but
    // "off", the standard reading is used.
    const bool scs = !owner || owner->dbsMain.ParameterStatus(u"standard_conforming_strings"_s) != u"off"_s;
    const QString hashed = HashPasswordClauses(text, scs, [owner](const QString &Password, const QString &Role) {
        // Throws instead of returning the password as typed, so a clause that cannot be hashed
        // does not pass into the text unnoticed.
        if (!owner)
            throw EPasswordClause(u"接続がないため、パスワードをハッシュ値にできません。"_s);
        // The hash is made for the role named in the clause, since an md5 hash in PostgreSQL is
        // salted with the role name and fits no other role.
        return owner->dbsMain.EncryptPassword(Password, Role);
    });
    // The editor shows what goes to the server, as the preview does.
    if (hashed != text)
        txtSource->SetText(hashed);
}

// The active page decides the source of the script. The definition page gives a full script for a
// new role and the differences from the saved state for an existing one. The source page hashes
// its passwords first, because ScriptLines is read afterwards and must see the replaced text.
QStringList TfrmRole::BuildScript()
{
    if (pagObject->currentWidget() == tabSource) {
        // A PASSWORD clause the user typed goes to the server as its hash, whoever's role
        // it names.
        HashSourcePasswords();
        // A role has members, a password, settings and a comment that its source does not
        // carry: after its DROP and CREATE they are given back, and the user is asked first.
        return RecreatingScript(ScriptLines(), [this](const QStringList &Body) {
            QStringList replay;
            if (!ConfirmRecreate(replay))
                Abort();
            // The order is fixed: drop the old role, run the page's own text, then restore the
            // password, which needs the role to exist again.
            return RoleDropScript(FLogin, txtName->text()) + Body + replay;
        });
    }
    return IsNew() ? RoleFullScript(FormValues()) : RoleChangeScript(FormValues());
}

void TfrmRole::actDeleteExecute()
{
    if (!actDelete->isEnabled())
        return;
    const bool yes = FLogin ? ShowCheckMessageBox(u"オブジェクトを削除しますか？"_s,
                                                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {}) == IDYES
                            : AskDrop();
    // The drop runs only after a yes, and the window is updated only when RunDrop reports success,
    // so a refused or failed drop leaves the editor as it was.
    if (yes && RunDrop(RoleDropScript(FLogin, txtName->text()).first()))
        DroppedKeepingLists();
}

void TfrmRole::openLine(TktCheckListBox *List, int Index)
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!owner || Index < 0)
        return;
    // A line of chkRole is the role's name as it stands. A schema line holds more than the name,
    // so SchemaLineName takes the name out of it.
    const QString text = List->item(Index)->text();
    if (List == chkRole)
        owner->OpenObject(otRole, QString(), text, Option.OpenMode, false, 0, -1, QString());
    else
        owner->OpenObject(otSchema, QString(), SchemaLineName(text), Option.OpenMode, false, 0, -1, QString());
}

// ---- Login roles ------------------------------------------------------------------------

namespace {

// Used both for display and for parsing the catalog's text, so it must match what the role query
// returns. FormValues writes the date in its own form but takes TimeFormat for the time, so
// changing that one also changes the generated SQL.
const char *const DateFormat = "yyyy/MM/dd";
const char *const TimeFormat = "HH:mm:ss";

} // namespace

// Build comes first: the login controls go into FDefineExtras and into the title row of the
// privilege pane, both made by createDefinePage.
TfrmUser::TfrmUser(QObject *AOwner, const QString &ObjectName, bool Shown) : TfrmRole(AOwner, ObjectName, Shown, true)
{
    Build(ObjectName);
    createLoginControls();
}

// Serves as the text shown in the privilege list and as the mark that the list is unread;
// CanRevoke compares against it, so both uses must take it from here.
QString TfrmUser::NotLoadedLine()
{
    return u"(データが読み込まれていません)"_s;
}

void TfrmUser::createLoginControls()
{
    auto *grid = static_cast<QGridLayout *>(FDefineExtras->layout());
    txtPassword1 = Named(new TktStrEdit(FDefineExtras), "txtPassword1");
    txtPassword2 = Named(new TktStrEdit(FDefineExtras), "txtPassword2");
    for (TktStrEdit *e : {txtPassword1, txtPassword2})
        e->setEchoMode(QLineEdit::Password);
    chkPass = Named(new TktCheckBox(u"パスワード有効期限"_s, FDefineExtras), "chkPass");
    dtpLapseDate = Named(new QDateEdit(FDefineExtras), "dtpLapseDate");
    dtpLapseTime = Named(new QTimeEdit(FDefineExtras), "dtpLapseTime");
    dtpLapseDate->setDisplayFormat(QString::fromLatin1(DateFormat));
    dtpLapseTime->setDisplayFormat(QString::fromLatin1(TimeFormat));
    dtpLapseDate->setCalendarPopup(true);
    dtpLapseDate->setMaximumDate(QDate(9999, 12, 31));
    txtConRest = Named(new TktNumEdit(FDefineExtras), "txtConRest");
    // Minus has to be allowed because -1 is how PostgreSQL writes "no connection limit".
    txtConRest->SetAllowMinus(true);
    grid->addWidget(new QLabel(u"パスワード"_s, FDefineExtras), 0, 0);
    grid->addWidget(txtPassword1, 0, 1);
    grid->addWidget(new QLabel(u"(確認入力)"_s, FDefineExtras), 0, 2);
    grid->addWidget(txtPassword2, 0, 3);
    grid->addWidget(chkPass, 1, 0);
    grid->addWidget(new QLabel(u"アカウント失効"_s, FDefineExtras), 1, 1);
    grid->addWidget(dtpLapseDate, 1, 2);
    grid->addWidget(dtpLapseTime, 1, 3);
    grid->addWidget(new QLabel(u"接続制限数"_s, FDefineExtras), 2, 0);
    grid->addWidget(txtConRest, 2, 1);
    FDefineExtras->show();

    actShowObj = Named(new QAction(u"オブジェクト権限を表示"_s, this), "actShowObj");
    btnShowObj = Named(new QToolButton(this), "btnShowObj");
    btnShowObj->setDefaultAction(actShowObj);
    if (auto *pane = findChild<QWidget *>(u"pnlObj"_s))
        if (auto *head = qobject_cast<QHBoxLayout *>(pane->layout()->itemAt(0)->layout()))
            head->addWidget(btnShowObj);
    connect(actShowObj, &QAction::triggered, this, &TfrmUser::actShowObjExecute);
    // Revoking is refused while the single row is the placeholder, which names no object. As soon
    // as the real rows have been read, the test lets it through.
    fraObj->CanRevoke = [this] {
        return !(lstObj->count() == 1 && lstObj->item(0)->text() == NotLoadedLine());
    };

    // A new login starts with the current time in disabled expiry fields and no connection limit.
    // These values are set before the signals are connected, so setting them does not count as an
    // edit.
    const QDateTime now = QDateTime::currentDateTime();
    dtpLapseDate->setDate(now.date());
    dtpLapseTime->setTime(now.time());
    txtConRest->setText(u"-1"_s);
    dtpLapseDate->setEnabled(false);
    dtpLapseTime->setEnabled(false);
    connect(chkPass, &QAbstractButton::clicked, this, [this] {
        dtpLapseDate->setEnabled(chkPass->isChecked());
        dtpLapseTime->setEnabled(chkPass->isChecked());
        changed();
    });
    for (TktStrEdit *e : {txtPassword1, txtPassword2, static_cast<TktStrEdit *>(txtConRest)})
        connect(e, &QLineEdit::textEdited, this, &TfrmUser::changed);
    // Unlike clicked and textEdited, these two signals also fire when the program sets a different
    // value, so LoadLoginValues reaches changed() through them as well.
    connect(dtpLapseDate, &QDateEdit::dateChanged, this, &TfrmUser::changed);
    connect(dtpLapseTime, &QTimeEdit::timeChanged, this, &TfrmUser::changed);
}

QWidget *TfrmUser::Create(TfrmObject *AOwner, const QString &ObjectName, TOpenMode OpenMode)
{
    return OpenByName<TfrmUser>(AOwner, u"USER - "_s, ObjectName, OpenMode);
}

void TfrmUser::GetScript(TfrmObject *AOwner, const QString &ObjectName, QIODevice &Stream)
{
    WriteScript(std::make_unique<TfrmUser>(AOwner, ObjectName, false), Stream);
}

void TfrmUser::NewObjectChanged()
{
    TfrmRole::NewObjectChanged();
    // Covers a call made before createLoginControls has created the action and its button. A new
    // role has no granted privileges to show, so the button is hidden for it.
    if (actShowObj)
        btnShowObj->setVisible(!IsNew());
}

// Takes its values from the row that LoadDefinition still holds open. The expiry fields get the
// current time first, so a role without an expiry offers a sensible start when the user ticks the
// box.
void TfrmUser::LoadLoginValues(TDBQuery *Query)
{
    // The stored password is never shown: the boxes hold blanks that stand for it.
    txtPassword1->setText(QString(10, u' '));
    txtPassword2->setText(QString(10, u' '));
    const QDateTime now = QDateTime::currentDateTime();
    dtpLapseDate->setDate(now.date());
    dtpLapseTime->setTime(now.time());
    txtConRest->setText(Query->Fields(racConnLimit)->AsString());
    const QString date = Query->Fields(racValidDate)->AsString();
    const QString time = Query->Fields(racValidTime)->AsString();
    // An empty date and the end value both count as no expiry: "9999/12/31" with "23:59:59" leaves
    // chkPass clear, while "9999/12/31" with "12:00:00" ticks it and loads both fields.
    const bool expires = !date.isEmpty() && !(date == u"9999/12/31"_s && time == u"23:59:59"_s);
    chkPass->setChecked(expires);
    dtpLapseDate->setEnabled(expires);
    dtpLapseTime->setEnabled(expires);
    if (expires) {
        dtpLapseDate->setDate(QDate::fromString(date, QString::fromLatin1(DateFormat)));
        dtpLapseTime->setTime(QTime::fromString(time, QString::fromLatin1(TimeFormat)));
    }
}

// Takes the baseline of the login controls. A new role's password boxes are emptied first, so the
// blanks that stand for a stored password cannot pass as one the user entered.
void TfrmUser::SaveLoginValues()
{
    if (IsNew()) {
        txtPassword1->clear();
        txtPassword2->clear();
    }
    txtPassword1->Save();
    txtPassword2->Save();
    chkPass->Save();
    txtConRest->Save();
    // The date and time are kept in members for FormValues to compare, since these Qt controls
    // have no saved value of their own.
    dtLapseDate = dtpLapseDate->date();
    tiLapseTime = dtpLapseTime->time();
}

// Users without role rights may still change their own password, but not the expiry or the
// connection limit. SelfEdit is true when an existing role has the same name as the logged-on
// user.
void TfrmUser::EnableLoginControls(bool SelfEdit)
{
    const bool rights = G_CreateRole || G_SuperUser;
    txtPassword1->setEnabled(rights || SelfEdit);
    txtPassword2->setEnabled(rights || SelfEdit);
    chkPass->setEnabled(rights);
    txtConRest->setEnabled(rights);
    dtpLapseDate->setEnabled(rights && chkPass->isChecked());
    dtpLapseTime->setEnabled(rights && chkPass->isChecked());
}

void TfrmUser::FillObjectPane()
{
    // Read only on request: a role with many privileges would slow every load.
    lstObj->clear();
    lstObj->addItem(NotLoadedLine());
}

void TfrmUser::actShowObjExecute()
{
    try {
        fraObj->Fill();
    } catch (const std::exception &e) {
        ShowException(e);
        // Leaves before the count is looked at, so a failed read is not reported as a role without
        // privileges.
        return;
    }
    if (lstObj->count() == 0)
        ShowMessageBox(u"付与済みのオブジェクト権限はありません。"_s, MB_OK | MB_ICONINFORMATION);
}

// Extends the base values but does not fill PasswordHash; BuildScript does that, so the source
// page's text is built without a hash.
TRoleForm TfrmUser::FormValues() const
{
    TRoleForm f = TfrmRole::FormValues();
    // Looking at the first box is enough, because Validate refuses an edit that leaves the two
    // boxes different.
    f.PasswordChanged = txtPassword1->IsChanged();
    f.Expires = chkPass->isChecked();
    f.ExpiresSaved = chkPass->SaveValue == Qt::Checked;
    f.ValidUntilChanged = dtpLapseDate->date() != dtLapseDate || dtpLapseTime->time() != tiLapseTime;
    // Written with dashes whatever the display format: 2030/01/31 12:00:00 on the page becomes
    // "2030-01-31 12:00:00".
    f.ValidUntil = dtpLapseDate->date().toString(u"yyyy-MM-dd"_s) + u" "_s
        + dtpLapseTime->time().toString(QString::fromLatin1(TimeFormat));
    f.ConnLimit = txtConRest->text();
    f.ConnLimitSaved = txtConRest->SaveValue;
    return f;
}

void TfrmUser::Validate()
{
    TfrmRole::Validate();
    // The checks below concern controls of the definition page; a script from the source page does
    // not use them.
    if (pagObject->currentWidget() != tabDefine)
        return;
    // Shows the message and leaves through Abort, so the first failing check ends the validation.
    // Focus is set only on an enabled control, as the password boxes can be disabled for lack of
    // rights.
    const auto refuse = [](QWidget *Control, const QString &Message) {
        ShowMessageBox(Message, MB_OK | MB_ICONWARNING);
        if (Control && Control->isEnabled())
            Control->setFocus();
        Abort();
    };
    // An existing role whose boxes were not touched passes. Emptying a box counts as a change and
    // is refused, so a password cannot be removed this way.
    if (txtPassword1->IsNull() && (IsNew() || txtPassword1->IsChanged()))
        refuse(txtPassword1, u"パスワードを入力して下さい。"_s);
    if (txtPassword2->IsNull() && (IsNew() || txtPassword2->IsChanged()))
        refuse(txtPassword2, u"パスワードを入力して下さい。"_s);
    // With an existing role, typing "abc" in the first box alone leaves ten blanks in the second;
    // the texts differ and the second box is refused. Untouched boxes hold the same blanks and are
    // equal.
    if (txtPassword1->text() != txtPassword2->text()
        && (IsNew() || txtPassword1->IsChanged() || txtPassword2->IsChanged()))
        refuse(txtPassword2, u"パスワードが一致しません。"_s);
    // A minus without digits is what remains when the user clears the 1 of "-1", and it is taken
    // as no limit.
    if (txtConRest->text().trimmed() == u"-"_s)
        txtConRest->setText(u"-1"_s);
    if (txtConRest->text().contains(u'.'))
        refuse(txtConRest, u"接続制限数は整数を入力して下さい。"_s);
}

QStringList TfrmUser::BuildScript()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (pagObject->currentWidget() == tabSource) {
        const QString text = txtSource->GetText();
        for (const QString &line : TextToLines(text)) {
            if (!line.contains(u"PASSWORD"_s))
                continue;
            // Looks for a clause left without its value: a line such as "  PASSWORD  " is blank
            // once the word is removed, while one with a literal after it still has text and
            // passes.
            if (TrimBlanks(QString(line).remove(u"PASSWORD"_s)).isEmpty()) {
                ShowMessageBox(u"パスワード（PASSWORD句）を入力してください。"_s, MB_OK | MB_ICONWARNING);
                SetIsNew(false);
                pagObjectChange();
                Abort();
            }
        }
        return TfrmRole::BuildScript();
    }
    TRoleForm f = FormValues();
    // Only a password the user entered is hashed: for an existing role the blanks that stand for
    // the stored one are unchanged and are skipped. The name comes from PanelName, as f.Name does,
    // so the hash is made for the role the script names.
    if (owner && !txtPassword1->IsNull() && (IsNew() || f.PasswordChanged))
        f.PasswordHash = owner->dbsMain.EncryptPassword(txtPassword1->text(), PanelName(txtName));
    return IsNew() ? RoleFullScript(f) : RoleChangeScript(f);
}
