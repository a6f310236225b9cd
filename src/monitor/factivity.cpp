// The activity list, its statement pane and its load.
#include "monitor/factivity.h"

#include "connection/fobject.h"
#include "controls/ktcomctrls.h"
#include "core/fmain.h"
#include "core/ktenv.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "relations/fobjeditor.h"

#include <QBrush>
#include <QLayout>
#include <QScopeGuard>
#include <QSplitter>

#include <algorithm>

using namespace Qt::StringLiterals;

TfrmActivityMonitor::TfrmActivityMonitor(TfrmObject *AOwner, const QString &Title, const QString &LayoutKey,
                                         int Image, const char *ListName, const QList<TColumn> &Columns)
    : TfrmToolForm(AOwner, Title, LayoutKey, Image),
      FColumns(Columns)
{
    qryList = Named(new TDBQuery(this), "qryList");
    BindQueries();
    splitter = Named(new QSplitter(Qt::Vertical, this), "splitter");
    layout()->addWidget(splitter);
    QList<QPair<QString, int>> columns;
    for (const TColumn &c : FColumns)
        columns.append({QString::fromUtf8(c.Caption), c.Width});
    FList = NewReportList(splitter, ListName, columns);
    for (int i = 0; i < int(FColumns.size()); ++i)
        if (FColumns[i].Right)
            FList->SetColumnAlignment(i, Qt::AlignRight);
    txtQuery = Named(new TktMemo(splitter), "txtQuery");
    txtQuery->SetReadOnly(true);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    connect(FList, &QTreeWidget::itemSelectionChanged, this, &TfrmActivityMonitor::selectionChanged);
}

QColor TfrmActivityMonitor::OwnSessionColor()
{
    return QColor(0, 0, 255);
}

int TfrmActivityMonitor::RowPid(const QTreeWidgetItem *Item)
{
    bool ok = false;
    const int pid = Item->text(0).trimmed().toInt(&ok);
    return ok ? pid : 0;
}

QString TfrmActivityMonitor::CellText(const TDBQuery &Query, int Index) const
{
    return Query.FieldByName(QString::fromLatin1(FColumns[Index].Field))->AsString();
}

QColor TfrmActivityMonitor::RowColor(const QTreeWidgetItem *Item) const
{
    const TfrmObject *conn = Connection();
    return conn && RowPid(Item) == conn->MYSID ? OwnSessionColor() : QColor();
}

void TfrmActivityMonitor::selectionChanged()
{
    const QList<QTreeWidgetItem *> selected = FList->selectedItems();
    // The pane is read only for the user; the window itself fills it.
    txtQuery->SetReadOnly(false);
    txtQuery->SetText(selected.isEmpty() ? QString() : selected.first()->text(QueryColumn()));
    txtQuery->SetReadOnly(true);
}

void TfrmActivityMonitor::LoadData()
{
    TfrmObject *conn = Connection();
    // Asked of the client library: a statement would fail in the user's failed transaction.
    conn->MYSID = conn->MainConnection()->BackendPID();
    // The session that reads for the window while the user's transaction is open is
    // the program's own helper, not one of the user's.
    TDBConnection *main = conn->MainConnection();
    const int reader = main->OwnReadsElsewhere() ? main->OwnReadsSession().BackendPID() : 0;
    FList->setUpdatesEnabled(false);
    const auto shown = qScopeGuard([this] {
        qryList->Close();
        FList->setUpdatesEnabled(true);
    });
    FList->clear();
    qryList->Close();
    qryList->SetSQL(ListSQL(conn->DBVer));
    qryList->ParamByName(DatabaseParam()).SetAsString(conn->DBName);
    qryList->Open();
    const int columns = int(FColumns.size());
    for (; !qryList->Eof(); qryList->Next()) {
        auto *item = new QTreeWidgetItem(FList);
        for (int i = 0; i < columns; ++i)
            item->setText(i, CellText(*qryList, i));
        if (reader != 0 && RowPid(item) == reader) {
            delete item;
            continue;
        }
        for (int i = 0; i < columns; ++i)
            if (FColumns[i].Right)
                item->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
        if (const QColor color = RowColor(item); color.isValid())
            for (int i = 0; i < columns; ++i)
                item->setForeground(i, QBrush(color));
    }
    // A column whose texts are short words is as wide as the longest of them, so that
    // "idle in transaction (aborted)" is read whole whatever the window's width.
    for (int i = 0; i < columns; ++i)
        if (FColumns[i].Fit) {
            FList->resizeColumnToContents(i);
            FList->setColumnWidth(i, std::max(FColumns[i].Width, FList->columnWidth(i)));
        }
    FList->Sort();
}
