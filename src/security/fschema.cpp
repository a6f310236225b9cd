// The schema editor's window: building, load, compile checks and script, delete, and the
// source page's re-creation that gives back the comment and default privileges.
#include "security/fschema.h"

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
#include "platform/db/dbquery.h"
#include "relations/sqlname.h"
#include "security/aclcheck.h"
#include "security/rolesql.h"
#include "sqlwork/fsql.h"

#include <QAction>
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

// The order matters here: BuildFrame is handed createDefinePage, which makes the boxes and lists,
// and fillLists needs those lists as well as qryAny. The change signals are connected last, so
// filling the lists and setting the name and owner above cannot reach changed() through them.
TfrmSchema::TfrmSchema(QObject *AOwner, const QString &ObjectName, bool Shown)
    : TfrmSecEditor(AOwner, u"SCHEMA"_s, Shown)
{
    FLoading = true;
    SetObjType(otSchema);
    mnuSchema = BuildFrame(u"SCHEMA(&O)"_s, "mnuSchema", [this] { return createDefinePage(); },
                           [this] { actDeleteExecute(); });
    qrySchema = NewQuery("qrySchema", QString());
    qryAny = NewQuery("qryAny", QString());
    BindQueries();
    fillLists();
    txtName->setText(ObjectName);
    if (OwnerForm())
        cmbOwner->setCurrentText(OwnerForm()->ConnectionParam(u"User_Name"_s));

    for (TktCheckBox *box : {chkCreate, chkUsage})
        connect(box, &QAbstractButton::clicked, this, &TfrmSchema::changed);
    // Both lists get the same handling. A double-click opens the role named on the line, as otRole
    // from chkRole and as otOwnUser from chkUser. SchemaLineName takes the role name out of the
    // line text, since a line stands for a role together with one privilege.
    for (TktCheckListBox *list : {chkRole, chkUser}) {
        FollowAclChecks(list, [this] { changed(); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this, list](QListWidgetItem *item) {
            if (auto *owner = qobject_cast<TfrmObject *>(OwnerForm()))
                owner->OpenObject(list == chkRole ? otRole : otOwnUser, QString(), SchemaLineName(item->text()),
                                  Option.OpenMode, false, 0, -1, QString());
        });
    }
    connect(cmbOwner, &QComboBox::editTextChanged, this, &TfrmSchema::changed);
    FollowActions([this] { UpdateCompileDelete(); });
}

TfrmSchema::~TfrmSchema() = default;

// Only creates the controls and sets the member pointers; no catalog data is read here. The owner
// box gets a callback instead, so its names are queried when it is dropped down.
QWidget *TfrmSchema::createDefinePage()
{
    auto *page = Named(new QWidget, "tabDefine");
    auto *pageLayout = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    cmbOwner = NewOwnerBox(page, [this] { cmbOwnerDropDown(); });
    cmbOwner->setMinimumWidth(200);
    top->addWidget(new QLabel(u"オーナー"_s, page));
    top->addWidget(cmbOwner);
    grpPublic = Named(new QGroupBox(u"public権限"_s, page), "grpPublic");
    auto *pub = new QHBoxLayout(grpPublic);
    chkCreate = Named(new TktCheckBox(u"CREATE"_s, grpPublic), "chkCreate");
    chkUsage = Named(new TktCheckBox(u"USAGE"_s, grpPublic), "chkUsage");
    pub->addWidget(chkCreate);
    pub->addWidget(chkUsage);
    top->addWidget(grpPublic);
    top->addStretch(1);
    pageLayout->addLayout(top);
    auto *panes = new QHBoxLayout;
    chkRole = Named(new TktCheckListBox(page), "chkRole");
    chkUser = Named(new TktCheckListBox(page), "chkUser");
    for (auto [title, list] : {std::pair{u"ロール / Grant Option"_s, chkRole}, std::pair{u"ユーザー / Grant Option"_s, chkUser}}) {
        auto *pane = new QVBoxLayout;
        pane->addWidget(new QLabel(title, page));
        pane->addWidget(list, 1);
        panes->addLayout(pane, 1);
    }
    pageLayout->addLayout(panes, 1);
    return page;
}

// Without an owner form both lists stay empty. Each role takes a CREATE line with its USAGE line
// directly below, an order that LoadDefinition counts on when it places the grants.
void TfrmSchema::fillLists()
{
    if (!OwnerForm())
        return;
    AddSchemaLines(chkRole, FirstColumn(qryAny, GroupRolesSQL()));
    AddSchemaLines(chkUser, FirstColumn(qryAny, LoginRolesSQL()));
}

QWidget *TfrmSchema::Create(TfrmObject *AOwner, const QString &ObjectName, TOpenMode OpenMode)
{
    return OpenByName<TfrmSchema>(AOwner, u"SCHEMA - "_s, ObjectName, OpenMode);
}

void TfrmSchema::GetScript(TfrmObject *AOwner, const QString &ObjectName, QIODevice &Stream)
{
    WriteScript(std::make_unique<TfrmSchema>(AOwner, ObjectName, false), Stream);
}

void TfrmSchema::cmbOwnerDropDown()
{
    FillPickList(cmbOwner, qryAny, AllRolesSQL());
}

// Works in three steps: put every control back to its default, overwrite the defaults from the
// catalog if the schema exists, then save the result as the state that later changes are measured
// against. Skipping the reset would leave checks from an earlier load standing.
void TfrmSchema::LoadDefinition()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    // Closes the query however the function is left, also when an exception cuts the load short.
    const auto done = qScopeGuard([this] { qrySchema->Close(); });
    ClearAclChecks(chkRole, blAryRoleR);
    ClearAclChecks(chkUser, blAryUserR);
    // The logged-in user is the default owner. It stays for a new schema and is replaced below by
    // the stored owner of an existing one.
    if (owner)
        cmbOwner->setCurrentText(owner->ConnectionParam(u"User_Name"_s));
    chkCreate->setChecked(false);
    chkUsage->setChecked(false);
    if (!IsNew() && owner) {
        qrySchema->Close();
        qrySchema->SetSQL(SchemaOwnerSQL(owner->g_bPostgresPlus, owner->DBVer));
        qrySchema->ParamByName(u"SCHEMA"_s).SetAsString(txtName->text());
        qrySchema->Open();
        // Fields(0) needs a row, so an empty result has to be turned away before the owner is
        // read.
        if (qrySchema->Eof())
            DefinitionNotFound();
        cmbOwner->setCurrentText(qrySchema->Fields(0)->AsString());
        qrySchema->Close();
        qrySchema->SetSQL(SchemaGrantsSQL());
        qrySchema->ParamByName(u"SCHEMA"_s).SetAsString(txtName->text());
        qrySchema->Open();
        QList<TAclGrant> grants;
        for (; !qrySchema->Eof(); qrySchema->Next()) {
            // The columns are read by position: grantee, privilege, then a boolean. A change to
            // the column order in SchemaGrantsSQL must be followed here.
            const TAclGrant g{QString(), qrySchema->Fields(0)->AsString(), qrySchema->Fields(1)->AsString(),
                              qrySchema->Fields(2)->AsBoolean()};
            // Grants to public are shown by the two check boxes and not by a list line. They still
            // enter grants, and the loop that splits the grantees passes over them.
            if (g.Grantee == u"public"_s) {
                if (g.Privilege == u"CREATE"_s)
                    chkCreate->setChecked(true);
                if (g.Privilege == u"USAGE"_s)
                    chkUsage->setChecked(true);
            }
            grants << g;
        }
        qrySchema->Close();
        // A grantee is looked for among the group roles first, then the login roles.
        const auto lineIn = [](TktCheckListBox *List, const TAclGrant &g) {
            const int create = AclLineIndex(List, SchemaLineText(g.Grantee, false));
            if (create < 0)
                return -1;
            // If a role's CREATE line is at index 4, a CREATE grant gives 4 and a USAGE grant
            // gives 5. Another privilege gives -1, as does a grantee that has no line in the list.
            return g.Privilege == u"CREATE"_s ? create : (g.Privilege == u"USAGE"_s ? create + 1 : -1);
        };
        QList<TAclGrant> roleGrants, userGrants;
        for (const TAclGrant &g : grants) {
            if (g.Grantee == u"public"_s)
                continue;
            // The CREATE line alone decides whether a role is in the list. A grantee found in
            // neither list also lands in userGrants, where lineIn answers -1 for it.
            if (AclLineIndex(chkRole, SchemaLineText(g.Grantee, false)) >= 0)
                roleGrants << g;
            else
                userGrants << g;
        }
        SetAclGrants(chkRole, roleGrants, [&](const TAclGrant &g) { return lineIn(chkRole, g); }, blAryRoleR);
        SetAclGrants(chkUser, userGrants, [&](const TAclGrant &g) { return lineIn(chkUser, g); }, blAryUserR);
    }
    // Saving must follow the last assignment, because FormValues hands out SaveValue next to the
    // current value. A USAGE box loaded as checked and then cleared gives PublicUsage false and
    // PublicUsageSaved true, which shows a right to be taken away.
    cmbOwner->Save();
    chkCreate->Save();
    chkUsage->Save();
    chkRole->Save();
    chkUser->Save();
    txtName->Save();
    // Comes after the controls are filled and saved, since the script is made from FormValues.
    LoadSourceText(txtSource, tabSource, [this] {
        // A compile from the page drops the schema and runs the page: what the schema
        // carries beyond its CREATE follows it here, where the user reads and edits it.
        QStringList lines = SchemaFullScript(FormValues());
        // A new schema has nothing in the catalog to carry over, so its page holds the plain
        // script alone.
        if (!IsNew() && SourceMode == smShow)
            lines << SourceCarried();
        return lines;
    });
}

// Turns the controls into plain values, so the statement builders need no widgets. The blAry lists
// must be the ones filled by the same load as the check lists, as they are matched to them by
// line.
TSchemaForm TfrmSchema::FormValues() const
{
    TSchemaForm f;
    f.Name = PanelName(txtName);
    f.Owner = BoxExactName(cmbOwner);
    f.OwnerSaved = cmbOwner->SaveValue;
    f.PublicCreate = chkCreate->isChecked();
    f.PublicCreateSaved = chkCreate->SaveValue == Qt::Checked;
    f.PublicUsage = chkUsage->isChecked();
    f.PublicUsageSaved = chkUsage->SaveValue == Qt::Checked;
    f.Roles = AclLinesOf(chkRole, blAryRoleR, TAclListKind::Schema);
    f.Users = AclLinesOf(chkUser, blAryUserR, TAclListKind::Schema);
    return f;
}

// The name is needed on every page, as the drop before a re-creation uses it too. The owner is
// asked for only on the definition page, because the source page is compiled from its own text.
void TfrmSchema::Validate()
{
    if (txtName->IsNull())
        Refuse(txtName, u"名前を入力して下さい。"_s);
    if (pagObject->currentWidget() == tabDefine && cmbOwner->IsNull())
        Refuse(cmbOwner, u"オーナーを入力して下さい。"_s);
}

// The plain name goes to the catalog query as its SCHEMA parameter, while the quoted one is meant
// for the statement text.
QStringList TfrmSchema::ScriptAfter()
{
    const QString name = txtName->text();
    return CommentLinesOf(*qryAny, SchemaCommentSQL(), u"SCHEMA"_s, name, u"SCHEMA"_s, QuoteCatalogName(name));
}

// Reads the comment and then the default privileges through qryAny, which the owner box and
// ScriptAfter use as well. Each result is therefore copied out and closed before the query gets
// its next text.
QStringList TfrmSchema::SourceCarried()
{
    const QString name = txtName->text();
    qryAny->Close();
    qryAny->SetSQL(SchemaCommentSQL());
    qryAny->ParamByName(u"SCHEMA"_s).SetAsString(name);
    qryAny->Open();
    // No row and a null both count as no comment. The flag is passed on separately because the
    // text is an empty QString in that case.
    const bool hasComment = !qryAny->Eof() && !qryAny->Fields(0)->IsNull();
    const QString comment = hasComment ? qryAny->Fields(0)->AsString() : QString();
    qryAny->Close();
    QList<TDefaultPrivilege> defaults;
    qryAny->SetSQL(SchemaDefaultPrivilegesSQL());
    qryAny->ParamByName(u"SCHEMA"_s).SetAsString(name);
    qryAny->Open();
    for (; !qryAny->Eof(); qryAny->Next())
        defaults << TDefaultPrivilege{qryAny->Fields(0)->AsString(), qryAny->Fields(1)->AsString(),
                                      qryAny->Fields(2)->AsString(), qryAny->Fields(3)->AsString(),
                                      qryAny->Fields(4)->AsBoolean()};
    qryAny->Close();
    return SchemaReplayScript(name, comment, hasComment, defaults);
}

// Takes one of three ways: the source page is run as a re-creation, a new schema gets its full
// script, and an existing one gets only the statements for what differs from the saved values.
QStringList TfrmSchema::BuildScript()
{
    if (pagObject->currentWidget() == tabSource)
        // A schema that still holds objects cannot be dropped (the unit then rolls back);
        // an empty one is made again from the page, which shows what it carried.
        return RecreatingScript(ScriptLines(), [this](const QStringList &Body) {
            // No is the default button, and any answer other than Yes aborts before a script is
            // returned.
            if (ShowMessageBox(u"スキーマを削除して作成し直します。\r\nよろしいですか？"_s,
                               MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)
                != IDYES)
                Abort();
            // The drop has to stand ahead of the page's statements, or their CREATE would meet the
            // schema that still exists.
            return SchemaDropScript(txtName->text()) + Body;
        });
    return IsNew() ? SchemaFullScript(FormValues()) : SchemaChangeScript(FormValues());
}

void TfrmSchema::actDeleteExecute()
{
    // The action's enabled state is checked again because the frame calls this through a callback.
    if (!actDelete->isEnabled())
        return;
    bool cascade = false;
    // The conditions run in order: nothing is dropped unless AskDrop agrees, and ObjectDropped
    // follows only a successful RunDrop. AskDrop also sets cascade, which adds CASCADE to the end
    // of the first drop statement.
    if (AskDrop(&cascade)
        && RunDrop(SchemaDropScript(txtName->text()).first() + (cascade ? u" CASCADE"_s : QString())))
        ObjectDropped();
}
