// The statement list, its pane, its actions and outputs.
#include "monitor/fstatwindow.h"

#include "connection/fobject.h"
#include "controls/ktcomctrls.h"
#include "core/ktapp.h"
#include "editor/ktmemo.h"
#include "monitor/gridoutput.h"
#include "monitor/statstatements.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLayout>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

TfrmStatWindow::TfrmStatWindow(TfrmObject *AOwner, const QString &Title, const QString &LayoutKey, int Image,
                               const char *ListName, const QList<QPair<QString, int>> &Columns,
                               int StatementColumn, const QString &MenuCaption, const QString &OutputName)
    : TfrmToolForm(AOwner, Title, LayoutKey, Image),
      FStatementColumn(StatementColumn),
      FOutputName(OutputName)
{
    actRefresh->setText(u"表示(&V)"_s);
    actSQLClear = Named(new QAction(u"クリア(&D)"_s, this), "actSQLClear");
    actOutput = Named(new QAction(u"出力(&P)"_s, this), "actOutput");
    actExcel = Named(new QAction(u"Excel出力"_s, this), "actExcel");
    actCopy = Named(new QAction(u"クリップボード出力"_s, this), "actCopy");
    actExplan = Named(new QAction(u"実行計画(&P)"_s, this), "actExplan");
    actSQLCopy = Named(new QAction(u"SQL文をコピー(&C)"_s, this), "actSQLCopy");
    Handle(actSQLClear, &TfrmStatWindow::actSQLClearExecute);
    Handle(actExcel, &TfrmStatWindow::actExcelExecute);
    Handle(actCopy, &TfrmStatWindow::actCopyExecute);
    Handle(actExplan, &TfrmStatWindow::actExplanExecute);
    Handle(actSQLCopy, &TfrmStatWindow::actSQLCopyExecute);

    tolCmd->addAction(actRefresh);
    tolCmd->addAction(actSQLClear);
    tolCmd->widgetForAction(actSQLClear)->setObjectName(u"ToolButton1"_s);
    btnOutput = AddOutputButton(actOutput, popOutput, {actExcel, actCopy});
    AddExitButton();
    AddBarPanel(pnlName);

    mnuMain = AddMainMenu(Named(new QMenu(MenuCaption, this), "mnuMain"));
    mnuMain->addActions({actRefresh, actSQLClear});
    mnuMain->addSeparator();
    mnuMain->addActions({actExcel, actCopy});
    popList = Named(new QMenu(this), "popList");
    popList->addActions({actExplan, actSQLCopy});

    splitter = Named(new QSplitter(Qt::Vertical, this), "splitter");
    layout()->addWidget(splitter);
    FList = NewReportList(splitter, ListName, Columns);
    FList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &At) { popList->popup(FList->viewport()->mapToGlobal(At)); });
    connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] { actExplan->trigger(); });
    pnlQuery = Named(new QWidget(splitter), "pnlQuery");
    auto *queryLayout = new QVBoxLayout(pnlQuery);
    queryLayout->setContentsMargins(0, 0, 0, 0);
    txtQuery = Named(new TktMemo(pnlQuery), "txtQuery");
    txtQuery->SetReadOnly(true);
    queryLayout->addWidget(txtQuery);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    connect(FList, &QTreeWidget::itemSelectionChanged, this, [this] {
        txtQuery->SetReadOnly(false);
        txtQuery->SetText(SelectedStatement());
        txtQuery->SetReadOnly(true);
        UpdateActions();
    });
    UpdateActions();
}

QVBoxLayout *TfrmStatWindow::Body() const
{
    return static_cast<QVBoxLayout *>(layout());
}

void TfrmStatWindow::Handle(QAction *Action, void (TfrmStatWindow::*Handler)())
{
    connect(Action, &QAction::triggered, this, [this, Handler] {
        RunGuarded([this, Handler] { (this->*Handler)(); });
        UpdateActions();
    });
}

void TfrmStatWindow::UpdateActions()
{
    const bool selected = !FList->selectedItems().isEmpty();
    const bool any = FList->topLevelItemCount() > 0;
    actExplan->setEnabled(selected);
    actSQLCopy->setEnabled(selected);
    actOutput->setEnabled(any);
    actExcel->setEnabled(any);
    actCopy->setEnabled(any);
}

QString TfrmStatWindow::SelectedStatement() const
{
    const QList<QTreeWidgetItem *> selected = FList->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(FStatementColumn);
}

void TfrmStatWindow::actSQLClearExecute()
{
    if (Connection() && ResetStatStatements(Connection()))
        Reload(this);
}

void TfrmStatWindow::actSQLCopyExecute()
{
    if (!FList->selectedItems().isEmpty())
        QApplication::clipboard()->setText(SelectedStatement());
}

void TfrmStatWindow::actExplanExecute()
{
    if (!FList->selectedItems().isEmpty() && Connection())
        ShowStatementPlan(Connection(), SelectedStatement());
}

void TfrmStatWindow::actExcelExecute()
{
    if (FList->topLevelItemCount() > 0)
        OutputTableToExcel(this, FOutputName, ListViewTable(*FList), false);
}

void TfrmStatWindow::actCopyExecute()
{
    if (FList->topLevelItemCount() > 0)
        OutputTableToClipboard(ListViewTable(*FList), true);
}
