// The row-policy page: the security switch, the policy list and its detail panel. What it
// reads and writes is in policysql.
#include "relations/frapolicy.h"

#include "controls/ktdialog.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/fmain.h"
#include "core/ktconst.h"
#include "core/ktdbform.h"
#include "core/ktforms.h"
#include "core/ktimages.h"
#include "editor/edtres.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/policysql.h"

#include <QHeaderView>
#include <QLabel>
#include <QScopeGuard>
#include <QSplitter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// What a policy item carries for the detail panel.
constexpr int RoleNamesRole = Qt::UserRole + 1;
constexpr int QualRole = Qt::UserRole + 2;
constexpr int WithCheckRole = Qt::UserRole + 3;

// These numbers follow the header labels set in createControls. The four command columns run from
// 1 to 4, so RolesColumn has to stay at FirstCommandColumn plus four.
constexpr int NameColumn = 0;
constexpr int FirstCommandColumn = 1;
constexpr int RolesColumn = 5;
constexpr int QualColumn = 6;
constexpr int WithCheckColumn = 7;

// Without the main form or its image list the result is an empty icon, so an item is still added,
// just without a picture.
QIcon imageIcon(int Image)
{
    return frmMain && frmMain->imgMain ? frmMain->imgMain->Icon(Image) : QIcon();
}

// A captioned panel of the detail area.
QWidget *captionedPanel(QWidget *Parent, const char *Name, const QString &Caption, QWidget *&Body, QWidget *Content)
{
    auto *panel = Named(new QWidget(Parent), Name);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(new QLabel(Caption, panel));
    // The callers hand Content over without a parent; from here the panel owns it and deletes it.
    // The stretch of 1 below gives it all the height the caption leaves.
    Content->setParent(panel);
    layout->addWidget(Content, 1);
    Body = Content;
    return panel;
}

// The editor comes back without a parent, so the caller has to place it at once; captionedPanel
// does that.
TktMemo *readOnlyEditor(const char *Name)
{
    auto *editor = Named(new TktMemo, Name);
    editor->SetReadOnly(true);
    editor->Leftbar()->SetVisible(false);
    editor->SetColor(clBtnFace);
    return editor;
}

} // namespace

TfraPolicy::TfraPolicy(TktForm *AOwner, QWidget *Parent) : QWidget(Parent), FOwner(AOwner)
{
    setObjectName(u"fraPolicy"_s);
    createControls();
}

bool TfraPolicy::Available(int DBVer, bool IsNew)
{
    return ServerHas(TServerFeature::RowSecurity, DBVer) && !IsNew;
}

void TfraPolicy::createControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    chkPolicyEnable = Named(new TktCheckBox(u"行ポリシーを有効にする"_s, this), "chkPolicyEnable");
    // clicked comes from the user's action only, not from setChecked, so LoadPolicies can set the
    // switch without marking the editor modified. The owner is looked up at the click, as it may
    // be found only once the page has been placed.
    connect(chkPolicyEnable, &QCheckBox::clicked, this, [this] {
        if (TktForm *owner = Owner())
            owner->SetModified(true);
    });
    layout->addWidget(chkPolicyEnable);

    splPolicy = Named(new QSplitter(Qt::Vertical, this), "splPolicy");
    splPolicy->setChildrenCollapsible(false);
    lstPolicy = Named(new TktListView(splPolicy), "lstPolicy");
    lstPolicy->setRootIsDecorated(false);
    // lstPolicySelectItem looks at the first selected item alone, which holds as long as no more
    // than one can be selected.
    lstPolicy->setSelectionMode(QAbstractItemView::SingleSelection);
    lstPolicy->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstPolicy->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstPolicy->setHeaderLabels({u"ポリシー名"_s, u"SELECT"_s, u"INSERT"_s, u"UPDATE"_s, u"DELETE"_s, u"ロール"_s,
                                u"セキュリティバリア制約"_s, u"WITH CHECK制約"_s});
    // Seven widths for eight columns: the last one, WITH CHECK, takes what is left through the
    // stretched last section.
    const int widths[] = {150, 60, 60, 60, 60, 150, 200};
    for (int i = 0; i < int(std::size(widths)); ++i)
        lstPolicy->setColumnWidth(i, widths[i]);
    lstPolicy->header()->setStretchLastSection(true);
    // Columns 1 to 4, centred like the marks LoadPolicies puts under them.
    for (int i = FirstCommandColumn; i < RolesColumn; ++i)
        lstPolicy->headerItem()->setTextAlignment(i, Qt::AlignCenter);
    connect(lstPolicy, &QTreeWidget::itemSelectionChanged, this, &TfraPolicy::lstPolicySelectItem);
    splPolicy->addWidget(lstPolicy);

    pnlDetail = Named(new QWidget(splPolicy), "pnlDetail");
    auto *detail = new QHBoxLayout(pnlDetail);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(3);
    lstRole = Named(new TktListView, "lstRole");
    lstRole->setColumnCount(2);
    lstRole->setHeaderLabels({u"アイコン"_s, u"ロール名"_s});
    lstRole->setHeaderHidden(true);
    lstRole->setRootIsDecorated(false);
    lstRole->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstRole->setColumnWidth(0, 24);
    QWidget *body = nullptr;
    pnlRole = captionedPanel(pnlDetail, "pnlRole", u"ロール"_s, body, lstRole);
    txtSecurity = readOnlyEditor("txtSecurity");
    pnlSecurity = captionedPanel(pnlDetail, "pnlSecurity", u"セキュリティバリア制約"_s, body, txtSecurity);
    txtWithCheck = readOnlyEditor("txtWithCheck");
    pnlWithCheck = captionedPanel(pnlDetail, "pnlWithCheck", u"WITH CHECK制約"_s, body, txtWithCheck);
    // A third each for the roles and the USING expression, the rest for WITH CHECK.
    for (QWidget *panel : {pnlRole, pnlSecurity, pnlWithCheck}) {
        // Ignored drops the width hints, so the equal stretch factors alone decide and a long
        // caption or wide editor can't push the others aside.
        panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        detail->addWidget(panel, 1);
    }
    splPolicy->addWidget(pnlDetail);
    layout->addWidget(splPolicy, 1);
}

// FOwner is a QPointer and turns null when the form is destroyed; the lookup through the parent
// then takes over. It runs anew on each call, so nothing here depends on when the page gets its
// parent.
TktForm *TfraPolicy::Owner() const
{
    return FOwner ? FOwner.data() : WorkFormOf(parentWidget());
}

// Null without an owner or when the owner has no connection window; callers test for it before
// reading.
TktDBForm *TfraPolicy::Connection() const
{
    TktForm *owner = Owner();
    return owner ? owner->OwnerForm() : nullptr;
}

void TfraPolicy::clearDetail()
{
    lstRole->clear();
    txtSecurity->Lines()->SetText(QString());
    txtWithCheck->Lines()->SetText(QString());
}

void TfraPolicy::LoadPolicies(const QString &Schema, const QString &Table)
{
    // Kept before the early return, because GetSource names its table from these two fields.
    FSchema = Schema;
    FTable = Table;
    TktDBForm *connection = Connection();
    if (!connection || !connection->MainConnection() || !ServerHas(TServerFeature::RowSecurity, connection->DBVer))
        return;

    const rdata::WaitCursor wait;
    // The starting state for a read that returns no row: the switch then stays off.
    chkPolicyEnable->setChecked(false);
    {
        // Clearing the list would otherwise report a selection change and run lstPolicySelectItem
        // in the middle of the reload; the panel is emptied directly instead.
        const QSignalBlocker blocker(lstPolicy);
        lstPolicy->clear();
    }
    clearDetail();
    lstPolicy->setUpdatesEnabled(false);
    // Runs however the function is left from here on. Saving the switch makes the state just read
    // the one IsChanged compares with; without it a table with row security on would look changed
    // right after loading.
    const auto done = qScopeGuard([this] {
        lstPolicy->setUpdatesEnabled(true);
        chkPolicyEnable->Save();
    });

    TDBQuery query(connection->MainConnection());
    query.SetReadOnly(true);
    // A second query, since the role names are read while the policy rows of the first are still
    // being walked.
    TDBQuery roles(connection->MainConnection());
    roles.SetReadOnly(true);
    // The program's own reads: they begin no transaction of the user's and leave nothing in
    // one, a failed read neither.
    {
        const TDBConnection::TOwnReads own(connection->MainConnection());
        query.SetSQL(PolicyListSQL());
        query.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
        query.ParamByName(u"TBLNAME"_s).SetAsString(Table);
        query.Open();
        // Declared after own and so destroyed before it: the policy query is closed while the
        // own-reads unit still stands.
        const auto close = qScopeGuard([&query] { query.Close(); });
        for (; !query.Eof(); query.Next()) {
            // The switch's state comes with the policy rows and is taken before the name test, so
            // a row without a policy still sets it but adds no item.
            chkPolicyEnable->setChecked(query.Fields(plcRowSecurity)->Value().toBool());
            if (query.Fields(plcName)->IsNull())
                continue;
            const QList<quint32> oids = PolicyRoleOids(query.Fields(plcRoleOids)->AsString());
            QStringList names;
            // With no SQL for these oids nothing is asked, and the roles column stays empty.
            if (const QString sql = PolicyRoleNamesSQL(oids); !sql.isEmpty()) {
                roles.Open(sql);
                for (; !roles.Eof(); roles.Next())
                    names << roles.Fields(0)->AsString();
                roles.Close();
            }
            auto *item = new QTreeWidgetItem(lstPolicy);
            item->setText(NameColumn, query.Fields(plcName)->AsString());
            const std::array<QString, 4> marks = PolicyCommandMarks(query.Fields(plcCommand)->AsString());
            // Mark i belongs to column 1 + i: the third, i = 2, lands in column 3 under UPDATE.
            for (int i = 0; i < int(marks.size()); ++i) {
                item->setText(FirstCommandColumn + i, marks[size_t(i)]);
                item->setTextAlignment(FirstCommandColumn + i, Qt::AlignCenter);
            }
            item->setText(RolesColumn, names.join(u", "_s));
            const QString qual = query.Fields(plcQual)->AsString();
            const QString withCheck = query.Fields(plcWithCheck)->AsString();
            item->setText(QualColumn, qual);
            item->setText(WithCheckColumn, withCheck);
            // The detail panel asks for the roles by these names, never by splitting the
            // column's text: a role name may itself hold ", ".
            item->setData(NameColumn, RoleNamesRole, names);
            item->setData(NameColumn, QualRole, qual);
            item->setData(NameColumn, WithCheckRole, withCheck);
        }
    }
}

// Emptied first, so nothing of the policy selected before remains. The expressions come from the
// item's data as loaded; only the roles are read from the server again, at each selection.
void TfraPolicy::lstPolicySelectItem()
{
    clearDetail();
    const QList<QTreeWidgetItem *> selected = lstPolicy->selectedItems();
    if (selected.isEmpty())
        return;
    const QTreeWidgetItem *item = selected.first();
    const QStringList names = item->data(NameColumn, RoleNamesRole).toStringList();
    TktDBForm *connection = Connection();
    // Missing SQL or a missing connection leaves only the role list empty; both expressions below
    // are shown all the same.
    if (const QString sql = PolicyRoleDetailSQL(names); !sql.isEmpty() && connection && connection->MainConnection()) {
        const rdata::WaitCursor wait;
        const QString user = connection->ConnectionParam(u"User_Name"_s);
        TDBQuery query(connection->MainConnection());
        query.SetReadOnly(true);
        {
            const TDBConnection::TOwnReads own(connection->MainConnection());
            query.Open(sql);
            // Relies on the column order of PolicyRoleDetailSQL: field 0 goes to PolicyRoleImage,
            // field 1 is the role's name.
            for (; !query.Eof(); query.Next()) {
                const QString name = query.Fields(1)->AsString();
                const int image = PolicyRoleImage(query.Fields(0)->AsString(), name, user);
                auto *role = new QTreeWidgetItem(lstRole);
                role->setIcon(0, imageIcon(image));
                role->setData(0, Qt::UserRole, image);
                role->setText(1, name);
            }
            query.Close();
        }
    }
    // Through the lines: the editors are read-only for the user, not for the page.
    txtSecurity->Lines()->SetText(item->data(NameColumn, QualRole).toString());
    txtWithCheck->Lines()->SetText(item->data(NameColumn, WithCheckRole).toString());
}

// Compares with the state last saved, by LoadPolicies or Save. Switching on and off again
// therefore counts as unchanged, though the click has already marked the owner modified.
bool TfraPolicy::IsChanged() const
{
    return chkPolicyEnable->IsChanged();
}

// Leaves the saved state alone, so each call appends the statement again until Save is called.
void TfraPolicy::GetSource(QStringList &Source) const
{
    if (IsChanged())
        Source << RowSecurityAlterLines(FSchema, FTable, chkPolicyEnable->isChecked());
}

void TfraPolicy::Save()
{
    // After this GetSource adds nothing until the switch is changed again, so the call belongs
    // after the script has taken effect.
    chkPolicyEnable->Save();
}

// Taken from the list's first column, so it is empty before a load; the names are plain text, with
// no quoting added here.
QStringList TfraPolicy::PolicyNames() const
{
    QStringList names;
    for (int i = 0; i < lstPolicy->topLevelItemCount(); ++i)
        names << lstPolicy->topLevelItem(i)->text(NameColumn);
    return names;
}
