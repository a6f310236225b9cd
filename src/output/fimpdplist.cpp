// The list window of the users and tables a dump holds.
#include "output/fimpdplist.h"

#include "output/datapump.h"
#include "output/fimpdp.h"

#include "controls/ktradiogroup.h"
#include "core/ktapp.h"
#include "core/ktmsg.h"
#include "core/ktreg.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QListWidget>
#include <QScopeGuard>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Offers the users or tables that the last read of the dump found and carries the picked ones into
// the import window's own lists. ShowWindow runs the dialog modally, and once it is accepted
// ApplyChoice rewrites those lists from the selected rows. The rows come from the owner's
// FUserList or FTableList, so a refresh has the owner read the dump again before the list is
// refilled. This key is the one under which the window's layout is stored and restored.
const QString ImpdpListLayoutKey = RegRoot + u"\\GUI\\IMPDPLIST"_s;

} // namespace

TfrmImpdpList::TfrmImpdpList(TfrmImpdp *AOwner) : QDialog(AOwner), FOwner(AOwner)
{
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(u"インポート可能オブジェクト一覧"_s);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowIcon(AOwner->windowIcon());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = Named(new QToolBar(this), "tolCmd");
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnSelect = Named(new QAction(u"選択(&S)"_s, this), "btnSelect");
    btnRefresh = Named(new QAction(u"最新(&R)"_s, this), "btnRefresh");
    btnExit = Named(new QAction(u"終了(&X)"_s, this), "btnExit");
    bar->addActions({btnSelect, btnRefresh, btnExit});
    layout->addWidget(bar);
    lstObject = Named(new QListWidget(this), "lstObject");
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(lstObject, 1);
    connect(btnSelect, &QAction::triggered, this, &QDialog::accept);
    connect(lstObject, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(btnExit, &QAction::triggered, this, &QDialog::reject);
    ConnectGuarded(btnRefresh, &QAction::triggered, this, &TfrmImpdpList::btnRefreshClick);
    resize(360, 420);
    // Beside the import window's client area, below its caption.
    const QPoint origin = AOwner->mapToGlobal(QPoint(0, 0));
    move(origin.x() + style()->pixelMetric(QStyle::PM_TitleBarHeight), origin.y());
    loadSize();
}

TfrmImpdpList::~TfrmImpdpList() = default;

void TfrmImpdpList::ShowWindow(TfrmImpdp *AOwner)
{
    const int mode = AOwner->rdoMode->ItemIndex();
    TfrmImpdpList list(AOwner);
    // Declared after list, so it runs before list is destroyed, on every way out of the method,
    // the early return included.
    const auto save = qScopeGuard([&list] { list.saveSize(); });
    if (mode != 1 && mode != 2)
        return;
    list.fill();
    if (list.exec() == QDialog::Accepted)
        ApplyChoice(AOwner, mode, list.SelectedEntries());
}

// Mode 1 takes the entries as users and leaves the table list alone. Otherwise an entry is split
// at its first dot: "SCOTT.EMP" adds table EMP and user SCOTT, and a following "HR.EMP" adds only
// user HR, as EMP is listed already. The user list is replaced in both modes, so accepting with
// nothing selected empties it.
void TfrmImpdpList::ApplyChoice(TfrmImpdp *Owner, int Mode, const QStringList &Chosen)
{
    QStringList users;
    if (Mode == 1) {
        users = Chosen;
    } else {
        Owner->lstTable->clear();
        for (const QString &entry : Chosen) {
            const qsizetype dot = entry.indexOf(u'.');
            // Without a dot indexOf gives -1, so mid(0) takes the whole entry as the table and no
            // owner is added.
            const QString table = entry.mid(dot + 1).trimmed();
            if (Owner->lstTable->findItems(table, Qt::MatchExactly).isEmpty())
                Owner->lstTable->addItem(table);
            const QString owner = dot < 0 ? QString() : entry.left(dot).trimmed();
            if (!owner.isEmpty() && !users.contains(owner))
                users << owner;
        }
    }
    Owner->lstUser->clear();
    for (const QString &u : std::as_const(users))
        Owner->lstUser->addItem(ImpdpUserEntry(u, u));
}

QStringList TfrmImpdpList::SelectedEntries() const
{
    QStringList chosen;
    for (int i = 0; i < lstObject->count(); ++i)
        if (lstObject->item(i)->isSelected())
            chosen << lstObject->item(i)->text();
    return chosen;
}

void TfrmImpdpList::fill()
{
    lstObject->clear();
    lstObject->addItems(FOwner->rdoMode->ItemIndex() == 1 ? FOwner->FUserList : FOwner->FTableList);
}

void TfrmImpdpList::btnRefreshClick()
{
    if (TfrmImpdp::AskReadDump())
        WMReload();
}

// ReadData must come first, since fill copies the owner's lists as they stand. The selection made
// before is lost with the old rows.
void TfrmImpdpList::WMReload()
{
    FOwner->ReadData();
    fill();
}

void TfrmImpdpList::loadSize()
{
    RestoreWindowSize(ImpdpListLayoutKey, *this);
}

void TfrmImpdpList::saveSize()
{
    StoreWindowSize(ImpdpListLayoutKey, *this);
}
