// The import of registered connections of earlier program versions.
#include "connection/fconnection.h"

#include "connection/connlist.h"
#include "connection/flogon.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktreg.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Columns of the import list: the version, the entry's five values, the clear password.
enum { colVersion, colUserID, colHost, colDatabase, colSchema, colPort, colPassword, colCount };

// Default widths of the columns from version to schema. LoadLayout and SaveLayout run over these
// five by index, so the port column has no stored width, and a change of the count must be made in
// both loops.
const int kDefaultWidths[] = {90, 110, 120, 110, 60};

QString layoutKey()
{
    return RegRoot + QStringLiteral("\\GUI\\CONNECTION");
}

} // namespace

// The order matters: LoadCandidates takes the last name as the current version and offers the
// others in the order given here.
const QStringList TfrmConnection::Versions = {
    QStringLiteral("KVQ"),    QStringLiteral("KVQR"),   QStringLiteral("KVQ2"),   QStringLiteral("KVQ2R"),
    QStringLiteral("KVQ3"),   QStringLiteral("KVQ3R"),  QStringLiteral("KVQ18"),  QStringLiteral("KVQ18R"),
    QStringLiteral("KVQ19"),  QStringLiteral("KVQ19R"), QStringLiteral("KVQ20"),  QStringLiteral("KVQ20R"),
    QStringLiteral("KVQ21"),  QStringLiteral("KVQ21R"), QStringLiteral("KVQ22"),  QStringLiteral("KVQ22R"),
};

int TfrmConnection::VersionNumber(const QString &Version)
{
    // Drops the three letters in front and the R, so KVQ19R gives 19. For KVQ and KVQR nothing is
    // left, the conversion fails and the number is 1.
    QString digits = Version.mid(3);
    digits.remove(QLatin1Char('R'));
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? n : 1;
}

TfrmConnection::TfrmConnection(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmConnection"));
    setWindowTitle(QStringLiteral("接続先リスト取込"));
    setWindowIcon(ObjectImage(8));
    resize(560, 320);

    actImport = new QAction(ObjectImage(28), QStringLiteral("取込(&I)"), this);
    actImport->setObjectName(QStringLiteral("actImport"));
    actExit = new QAction(ObjectImage(42), QStringLiteral("終了(&X)"), this);
    actExit->setObjectName(QStringLiteral("actExit"));
    // Both actions end in done(), which stores the layout whichever way the dialog is left.
    connect(actImport, &QAction::triggered, this, &QDialog::accept);
    connect(actExit, &QAction::triggered, this, &QDialog::reject);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tolMain"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction(actImport);
    bar->addAction(actExit);

    auto *header = new QLabel(QStringLiteral(" 異なるバージョンのTessalyに登録された接続先リストを取り込みます"), this);
    header->setObjectName(QStringLiteral("lblHeader"));

    lstUserID = new TktListView(this);
    lstUserID->setObjectName(QStringLiteral("lstUserID"));
    lstUserID->setRootIsDecorated(false);
    lstUserID->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstUserID->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstUserID->setColumnCount(colCount);
    lstUserID->setHeaderLabels({QStringLiteral("バージョン"), QStringLiteral("ユーザーID"), QStringLiteral("サーバー"),
                                QStringLiteral("データベース"), QStringLiteral("スキーマ"), QStringLiteral("ポート"),
                                QString()});
    lstUserID->setColumnHidden(colPassword, true);
    // Lets eventFilter see the list's key presses before the list handles them.
    lstUserID->installEventFilter(this);
    connect(lstUserID, &QTreeWidget::itemSelectionChanged, this,
            [this] { actImport->setEnabled(!lstUserID->selectedItems().isEmpty()); });
    // The signal comes only with a change of the selection, so the state for the empty selection
    // at the start is set by hand.
    actImport->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(header);
    layout->addWidget(lstUserID, 1);
}

bool TfrmConnection::ShowWindow(TktListView *AList)
{
    // The dialog lives only for this call. AList is the caller's list: it is read for entries
    // already present and receives the imported ones. The result is true only once the import has
    // run, and false when the dialog was left without accepting.
    TfrmConnection dialog(frmMain);
    dialog.LoadLayout();
    if (!dialog.LoadCandidates()) {
        ShowMessageBox(QStringLiteral("取込可能な接続情報が見つかりません。"), MB_ICONINFORMATION);
        Abort();
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.ImportSelected(AList);
    ShowMessageBox(QStringLiteral("接続情報を取り込みました。"), MB_ICONINFORMATION);
    return true;
}

bool TfrmConnection::LoadCandidates()
{
    lstUserID->clear();
    const QString current = Versions.last();
    const int currentNumber = VersionNumber(current);
    for (const QString &version : Versions) {
        // A version with the current number but another name stays in: with KVQ22R as the current
        // one, KVQ22 is still offered.
        if (VersionNumber(version) > currentNumber || version.compare(current, Qt::CaseInsensitive) == 0)
            continue;
        // A version without a connection key gives an empty list here and so adds no rows.
        for (const TConnectionEntry &e : LoadConnectionEntries(VersionConnectionListKey(version))) {
            auto *item = new QTreeWidgetItem(lstUserID);
            item->setText(colVersion, version);
            item->setText(colUserID, e.UserID);
            item->setText(colHost, e.Host);
            item->setText(colDatabase, e.Database);
            item->setText(colSchema, e.Schema);
            item->setText(colPort, e.Port);
            // The hidden column carries the clear password to ImportSelected, which reads the
            // whole entry back from the item's texts.
            item->setText(colPassword, e.Password);
        }
    }
    return lstUserID->topLevelItemCount() > 0;
}

void TfrmConnection::ImportSelected(TktListView *AList)
{
    // Collected by position, so that new keys are given out in the order of the list, and before
    // the loop below, which deselects the items as it goes.
    QList<QTreeWidgetItem *> selected;
    for (int i = 0; i < lstUserID->topLevelItemCount(); ++i)
        if (lstUserID->topLevelItem(i)->isSelected())
            selected.append(lstUserID->topLevelItem(i));
    if (selected.isEmpty())
        Abort();
    TktRegistry reg;
    reg.OpenKey(ConnectionListKey(), true);
    // Read once before the loop and extended in memory. New names go to the end, so the entries
    // already registered keep their display order.
    QStringList sort = SortLines(reg.GetString(QStringLiteral("Sort"), QString()));
    // An entry that Sort does not name yet keeps its number too.
    QStringList taken = sort + reg.GetKeyNames();
    reg.CloseKey();
    for (QTreeWidgetItem *item : selected) {
        // Key stays empty here because the name it had under the other version means nothing in
        // this list; a free one is given below.
        const TConnectionEntry entry{QString(),
                                     item->text(colUserID),
                                     item->text(colHost),
                                     item->text(colDatabase),
                                     item->text(colSchema),
                                     item->text(colPort),
                                     item->text(colPassword)};
        bool held = false;
        for (int i = 0; i < AList->topLevelItemCount() && !held; ++i) {
            // The list is read anew for each item, so a connection found under two versions is
            // added once: the second finds the row the first has added. The comparison is exact,
            // unlike EntryMatches, so hosts differing only in letter case count as two entries.
            // The password is not compared, and the registered one stays.
            const TConnectionEntry other = TfrmLogon::ItemEntry(AList->topLevelItem(i));
            held = other.UserID == entry.UserID && other.Host == entry.Host && other.Database == entry.Database
                   && other.Schema == entry.Schema && other.Port == entry.Port;
        }
        if (!held) {
            TConnectionEntry added = entry;
            added.Key = NewEntryKeyName(taken);
            // Without this the next item would get the same key and overwrite this entry. With
            // DB000 and DB001 taken, two new entries become DB002 and DB003.
            taken.append(added.Key);
            TfrmLogon::AddEntryItem(AList, added);
            // The same registry object serves one key after another, so each is closed before the
            // next is opened.
            reg.OpenKey(ConnectionListKey() + QLatin1Char('\\') + added.Key, true);
            WriteConnectionEntry(reg, added);
            reg.CloseKey();
            sort.append(added.Key);
        }
        item->setSelected(false);
    }
    // Sort is written once, after the entries it names. If the loop stops early, the entries
    // already written still show up, as OrderedEntryKeys puts subkeys missing from Sort at the
    // end.
    reg.OpenKey(ConnectionListKey(), true);
    reg.WriteString(QStringLiteral("Sort"), SortText(sort));
    reg.CloseKey();
}

void TfrmConnection::LoadLayout()
{
    TktRegistry reg;
    reg.OpenKey(layoutKey(), true);
    // A value not stored yet falls back to the present size, which is the 560 by 320 set by the
    // constructor, so this must run before the dialog is shown.
    resize(reg.GetInteger(QStringLiteral("Width"), width()), reg.GetInteger(QStringLiteral("Height"), height()));
    for (int i = 0; i < 5; ++i)
        lstUserID->setColumnWidth(i, reg.GetInteger(QStringLiteral("Col%1").arg(i), kDefaultWidths[i]));
}

void TfrmConnection::SaveLayout()
{
    TktRegistry reg;
    reg.OpenKey(layoutKey(), true);
    reg.WriteInteger(QStringLiteral("Width"), width());
    reg.WriteInteger(QStringLiteral("Height"), height());
    for (int i = 0; i < 5; ++i)
        reg.WriteInteger(QStringLiteral("Col%1").arg(i), lstUserID->columnWidth(i));
}

void TfrmConnection::done(int r)
{
    // Accepting, rejecting and closing the window all come through here, so the layout is saved in
    // this one place, while the widgets still exist.
    SaveLayout();
    QDialog::done(r);
}

bool TfrmConnection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstUserID && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The modifiers must be Ctrl alone; Ctrl+Shift+A goes on to the list as usual.
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            lstUserID->selectAll();
            lstUserID->setFocus();
            // Returning true ends the handling of the key here, so the list does not see it as
            // well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
