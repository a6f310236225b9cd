// The privilege frame: its controls, the load of roles and ACL, the check list over the
// selected rows and the statements of the changes.
#include "relations/fragrant.h"

#include "connection/fobject.h"
#include "controls/ktchklst.h"
#include "controls/ktcomctrls.h"
#include "controls/rdatautil.h"
#include "core/fmain.h"
#include "core/ktforms.h"
#include "core/ktimages.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

// Keeps one list of rows, FRows, as the source for the list view, the check list and the generated
// SQL. ShowData fills it from the users and roles, lets the ACL mark what each holds, and
// BuildRows makes one list item per row with its index in RowRole. Selecting items merges their
// rows into the check list; clicking a check writes the checks back into the selected rows and
// redraws them. GetSource and GetSourceReregist read the same rows, so ShowData has to run before
// them, and any change to the size of FRows needs BuildRows afterwards.
const QString InertDataType = QStringLiteral("p");   // pseudo-types hold no privileges

} // namespace

TfraGrant::TfraGrant(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fraGrant"));

    rdoShowMode = new QGroupBox(QStringLiteral(" 表示対象 "), this);
    rdoShowMode->setObjectName(QStringLiteral("rdoShowMode"));
    rdoShowModeItems = new QButtonGroup(rdoShowMode);
    auto *modeLayout = new QHBoxLayout(rdoShowMode);
    const QString modes[] = {QStringLiteral("権限付与済みのユーザーのみ表示"), QStringLiteral("全てのユーザーを表示")};
    for (int i = 0; i < 2; ++i) {
        auto *button = new QRadioButton(modes[i], rdoShowMode);
        button->setObjectName(QStringLiteral("rdoShowMode%1").arg(i));
        rdoShowModeItems->addButton(button, i);
        modeLayout->addWidget(button);
    }
    modeLayout->addStretch();
    rdoShowModeItems->button(0)->setChecked(true);
    // idClicked fires on a user's click and not on setChecked, so SetShowMode can move the button
    // back without starting another reload.
    connect(rdoShowModeItems, &QButtonGroup::idClicked, this, [this] { rdoShowModeClick(); });

    lstGrant = new TktListView(this);
    lstGrant->setObjectName(QStringLiteral("lstGrant"));
    lstGrant->setRootIsDecorated(false);
    lstGrant->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstGrant->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstGrant->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstGrant->setAllColumnsShowFocus(true);
    // The state mark stands before the role's image.
    lstGrant->setIconSize(QSize(32, 16));
    // The order counts: the first call enables the list and loads its checks, the second then
    // decides whether the right-hand checks may be used.
    connect(lstGrant, &QTreeWidget::itemSelectionChanged, this, [this] {
        lstGrantSelectItem();
        lstGrantClick();
    });
    connect(lstGrant, &QTreeWidget::itemClicked, this, [this] { lstGrantClick(); });

    grpGrant = new QGroupBox(QStringLiteral(" 選択したユーザーの権限 / GRANT OPTION "), this);
    grpGrant->setObjectName(QStringLiteral("grpGrant"));
    chkGrant = new TktCheckListBox(grpGrant);
    chkGrant->setObjectName(QStringLiteral("chkGrant"));
    chkGrant->setEnabled(false);
    chkGrant->OnClickCheckL = [this](QObject *) { chkGrantClick(); };
    chkGrant->OnClickCheckR = [this](QObject *) { chkGrantClick(); };
    auto *grpLayout = new QVBoxLayout(grpGrant);
    grpLayout->addWidget(chkGrant);

    lblComment = new QLabel(QStringLiteral("　* : 権限付与済　G : GRANT OPTION　"), this);
    lblComment->setObjectName(QStringLiteral("lblComment"));

    qryGrant = new TDBQuery(this);
    qryGrant->setObjectName(QStringLiteral("qryGrant"));

    auto *middle = new QHBoxLayout;
    middle->addWidget(lstGrant, 1);
    middle->addWidget(grpGrant);
    grpGrant->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("REFERENCES(制約作成権)")) + 4 * chkGrant->CheckCellWidth()
                            + 40);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(rdoShowMode);
    layout->addLayout(middle, 1);
    layout->addWidget(lblComment);
}

int TfraGrant::ShowMode() const
{
    // checkedId is -1 while no button is checked; that counts as mode 0.
    return qMax(0, rdoShowModeItems->checkedId());
}

void TfraGrant::SetShowMode(int Mode)
{
    if (QAbstractButton *button = rdoShowModeItems->button(Mode))
        button->setChecked(true);
    // The mode is read back from the buttons, so an unknown Mode leaves both the checked button
    // and FShownMode on the old choice.
    FShownMode = ShowMode();
}

TktForm *TfraGrant::Owner() const
{
    return WorkFormOf(parentWidget());
}

void TfraGrant::BuildColumns(bool Words)
{
    const TGrantKind &kind = GrantKindOf(FObjType);
    QStringList titles{QStringLiteral("ユーザー名")};
    // Column 0 is the role, so privilege i stands in column i + 1 here and in ShowRow. ShowData
    // calls this with the letters before the read and with the words after it.
    for (int i = 0; i < kind.Count(); ++i)
        titles << (Words ? kind.Words.at(i) : QString(kind.Letters.at(i)));
    lstGrant->setColumnCount(int(titles.size()));
    lstGrant->setHeaderLabels(titles);
    lstGrant->setColumnWidth(0, 200);
    for (int i = 1; i < titles.size(); ++i) {
        lstGrant->setColumnWidth(i, 90);
        lstGrant->SetColumnAlignment(i, Qt::AlignHCenter);
        lstGrant->headerItem()->setTextAlignment(i, Qt::AlignHCenter);
    }
}

void TfraGrant::ShowData(const QString &Schema, const QString &ObjName, qint64 pintOid, const QString &pstrTypLst,
                         const QString &pstrDataType)
{
    TktForm *owner = Owner();
    auto *connection = owner ? qobject_cast<TfrmObject *>(owner->OwnerForm()) : nullptr;
    // Without a connection window nothing has been changed yet, so the rows of an earlier load
    // stay usable.
    if (!connection)
        return;
    L_intOID = pintOid;
    L_strTypLst = pstrTypLst;
    FOwnerForm = connection;
    FSchema = Schema;
    FObjName = ObjName;
    // The items hold indexes into FRows, so they go before the rows are replaced.
    lstGrant->clear();
    chkGrant->clear();
    chkGrant->setEnabled(false);
    FObjType = owner->ObjType();

    const TGrantKind &kind = GrantKindOf(FObjType);
    BuildColumns(false);
    chkGrant->addItems(kind.Items);
    if (FObjType == otType)
        L_strDataType = pstrDataType;

    QStringList users;
    QStringList roles;
    connection->GetUser(users, true);
    connection->GetRole(roles);
    // The rows are made from users and roles before the ACL is read; this is how mode 1 can list a
    // role that holds nothing.
    FRows = GrantRows(users, roles, connection->ConnectionParam(QStringLiteral("User_Name")), kind.Count());

    const QString sql = GrantQuerySQL(FObjType, connection->DBVer);
    // A kind without a query skips the read and keeps the rows as GrantRows made them.
    if (!sql.isEmpty()) {
        rdata::WaitCursor wait;
        lstGrant->setUpdatesEnabled(false);
        const auto updating = qScopeGuard([this] { lstGrant->setUpdatesEnabled(true); });
        qryGrant->Close();
        qryGrant->SetConnection(connection->MainConnection());
        qryGrant->SetSQL(sql);
        // Overloaded routines share a schema and a name, so a kind looked up by oid binds that
        // alone. The other kinds bind the schema first and the name second, by position.
        if (GrantQueryByOid(FObjType)) {
            qryGrant->Params(0).SetAsLargeInt(L_intOID);
        } else {
            qryGrant->Params(0).SetAsString(FSchema);
            qryGrant->Params(1).SetAsString(FObjName);
        }
        qryGrant->Open();
        // Declared after the guard above, so it runs first: the query closes before the list
        // paints again, also when reading the ACL throws.
        const auto closing = qScopeGuard([this] { qryGrant->Close(); });
        if (!qryGrant->IsEmpty())
            ReadGrantAcl(FRows, FObjType, qryGrant->Fields(0)->AsString(), qryGrant->Fields(1)->AsString(),
                         qryGrant->Fields(2)->Value());
    }
    BuildColumns(true);
    // Holds is settled only once the ACL is in, and BuildRows stores indexes, so the removal has
    // to stand between the two.
    if (ShowMode() == 0)
        FRows.removeIf([](const TGrantRow &row) { return !row.Holds; });
    BuildRows();
}

void TfraGrant::BuildRows()
{
    lstGrant->clear();
    for (int i = 0; i < FRows.size(); ++i) {
        auto *item = new QTreeWidgetItem(lstGrant);
        // The index is kept in the item and not taken from its position, so a row is still found
        // when the list order differs from FRows.
        item->setData(0, RowRole, i);
        item->setData(0, StateIndexRole, FRows.at(i).Holds ? 1 : 0);
        ShowRow(item);
    }
}

void TfraGrant::ShowRow(QTreeWidgetItem *Item)
{
    const TGrantRow &row = FRows.at(Item->data(0, RowRole).toInt());
    Item->setText(0, row.Role);
    for (int i = 0; i < row.Shown.size(); ++i)
        Item->setText(i + 1, row.Shown.at(i));
    // The picture is 32 by 16: the left half takes the check glyph when the role holds something,
    // the right half the role's image. Either half stays transparent when it has nothing to show.
    QPixmap picture(lstGrant->iconSize());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    if (row.Holds)
        DrawCheckGlyph(&painter, lstGrant, QRect(0, 0, 16, 16), Qt::Checked, true);
    if (frmMain && frmMain->imgMain)
        painter.drawPixmap(16, 0, frmMain->imgMain->Pixmap(row.Image));
    // The painter must let go of the pixmap before the icon copies it.
    painter.end();
    Item->setIcon(0, QIcon(picture));
}

QList<const TGrantRow *> TfraGrant::ListRows() const
{
    QList<const TGrantRow *> rows;
    for (int i = 0; i < lstGrant->topLevelItemCount(); ++i)
        rows << &FRows.at(lstGrant->topLevelItem(i)->data(0, RowRole).toInt());
    return rows;
}

QList<TGrantRow *> TfraGrant::SelectedRows()
{
    // Pointers into FRows, in list order and not in the order of selection. They hold until FRows
    // is reassigned or changes size, so callers use them at once and do not store them.
    QList<TGrantRow *> rows;
    for (int i = 0; i < lstGrant->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstGrant->topLevelItem(i);
        if (item->isSelected())
            rows << &FRows[item->data(0, RowRole).toInt()];
    }
    return rows;
}

void TfraGrant::lstGrantSelectItem()
{
    // For an inert type this returns before enabling anything, so the check list stays disabled as
    // ShowData left it.
    if (L_strDataType == InertDataType)
        return;
    const QList<TGrantRow *> selected = SelectedRows();
    chkGrant->setEnabled(!selected.isEmpty());
    if (selected.isEmpty())
        return;
    const TGrantChecks checks = GrantChecksOf({selected.begin(), selected.end()}, chkGrant->count());
    for (int i = 0; i < chkGrant->count(); ++i) {
        chkGrant->SetStateL(i, checks.Left.at(i));
        chkGrant->SetStateR(i, checks.Right.at(i));
    }
}

void TfraGrant::lstGrantClick()
{
    if (L_strDataType == InertDataType)
        return;
    // PUBLIC selected alone disables the right-hand checks. Selected together with another role it
    // leaves them enabled, and ApplyGrantChecks then gets the PUBLIC row with the same checks as
    // the others.
    const QList<TGrantRow *> selected = SelectedRows();
    if (selected.isEmpty())
        return;
    // PUBLIC never receives a grant option.
    const bool onlyPublic = selected.size() == 1 && selected.first()->Role == GrantPublic;
    for (int i = 0; i < chkGrant->count(); ++i)
        chkGrant->SetItemEnabledR(i, !onlyPublic);
}

void TfraGrant::chkGrantClick()
{
    if (TktForm *owner = Owner())
        owner->SetModified(true);
    // The handler is not told which check was clicked, so it reads the state of the whole list and
    // applies that to each selected row.
    TGrantChecks checks;
    for (int i = 0; i < chkGrant->count(); ++i) {
        checks.Left << chkGrant->StateL(i);
        checks.Right << chkGrant->StateR(i);
    }
    for (int i = 0; i < lstGrant->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstGrant->topLevelItem(i);
        if (!item->isSelected())
            continue;
        ApplyGrantChecks(FRows[item->data(0, RowRole).toInt()], checks);
        ShowRow(item);
    }
}

void TfraGrant::rdoShowModeClick()
{
    // The clicked button is already checked here, so the mode to return to must come from
    // FShownMode. Going from 0 to 1 and answering No leaves the editor modified, and
    // SetShowMode(0) restores both the button and the field.
    const int previous = FShownMode;
    FShownMode = ShowMode();
    if (TktForm *owner = Owner()) {
        owner->WMKtReload();
        // Kept edits (the revert question answered No) keep the rows they belong to.
        if (owner->Modified())
            SetShowMode(previous);
    }
    // A reload rebuilds the items and with them the selection, so the enabled state is worked out
    // again.
    chkGrant->setEnabled(!lstGrant->selectedItems().isEmpty() && L_strDataType != InertDataType);
}

void TfraGrant::GetSource(QStringList &S) const
{
    // Works on the rows in the list only; in mode 0 the roles that held nothing at load time are
    // not among them.
    S << GrantSource(ListRows(), GrantKindOf(FObjType), GrantTarget(FObjType, FSchema, FObjName, L_strTypLst));
}

void TfraGrant::GetSourceReregist(QStringList &S) const
{
    // The target is a type whatever FObjType says, and a type has no argument list, hence the
    // empty string.
    S << GrantSourceReregist(ListRows(), GrantKindOf(FObjType), GrantTarget(otType, FSchema, FObjName, QString()));
}
