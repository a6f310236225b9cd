// The statement statistics window's search panel and its list.
#include "monitor/fsqlcatch.h"

#include "connection/fobject.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "core/fmainservices.h"
#include "monitor/findexadviser.h"
#include "monitor/statstatements.h"
#include "platform/db/dbquery.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Lists the recorded statements of the connection's database with their calls, time and rows,
// narrowed by a search text and a user. The find action and the Enter key in the panel's fields
// both trigger actRefresh, and LoadData passes the two texts on to LoadStatementList, which
// refills the list through qryStat. A selected statement can be handed to the index adviser. The
// enum gives the column positions, so its order must match kCatchColumns.
enum { colUser, colDatabase, colCalls, colTime, colRows, colSQL };

const QList<QPair<QString, int>> kCatchColumns = {
    {u"ﾕｰｻﾞｰ"_s, 100},        {u"ﾃﾞｰﾀﾍﾞｰｽ"_s, 100},       {u"実行回数"_s, 100},
    {u"処理時間(秒)"_s, 100}, {u"影響を受けた行"_s, 120}, {u"SQL"_s, 392},
};

} // namespace

TfrmSQLCatch::TfrmSQLCatch(TfrmObject *AOwner)
    : TfrmStatWindow(AOwner, Title(), u"SQLCATCH"_s, 105, "lstTrace", kCatchColumns, colSQL, u"SQLキャッチ(&O)"_s,
                     u"SQLCATCH"_s)
{
    setObjectName(u"frmSQLCatch"_s);
    lstTrace = List();
    qryStat = Named(new TDBQuery(this), "qryStat");
    BindQueries();
    for (int column : {colCalls, colTime, colRows})
        lstTrace->SetColumnAlignment(column, Qt::AlignRight);
    // The entry is found by position, so the main menu must already hold at least two actions
    // here. A changed menu order in the base class would rename a different entry.
    mnuMain->actions().at(1)->setText(u"クリア(&C)"_s);
    actFind = Named(new QAction(u"検索"_s, this), "actFind");
    actIndexAdviser = Named(new QAction(u"インデックスアドバイザ(&I)"_s, this), "actIndexAdviser");
    connect(actFind, &QAction::triggered, actRefresh, &QAction::trigger);
    // Handle takes a pointer to a member of TfrmStatWindow, hence the cast. It is valid because
    // the object it is called on is a TfrmSQLCatch.
    Handle(actIndexAdviser, static_cast<void (TfrmStatWindow::*)()>(&TfrmSQLCatch::actIndexAdviserExecute));
    popList->addAction(actIndexAdviser);
    connect(lstTrace, &QTreeWidget::itemSelectionChanged, this,
            [this] { actIndexAdviser->setEnabled(!lstTrace->selectedItems().isEmpty()); });
    // The selection signal has not fired yet, so the action has to be disabled by hand at the
    // start.
    actIndexAdviser->setEnabled(false);

    pnlFind = Named(new QWidget(this), "pnlFind");
    auto *find = new QHBoxLayout(pnlFind);
    find->setContentsMargins(2, 2, 2, 2);
    txtFind = Named(new TktStrEdit(pnlFind), "txtFind");
    btnFind = Named(new QToolButton(pnlFind), "btnFind");
    btnFind->setDefaultAction(actFind);
    lblUser = new QLabel(u"ユーザー"_s, pnlFind);
    cmbUser = Named(new TktComboBox(pnlFind), "cmbUser");
    cmbUser->setEditable(true);
    cmbUser->setMaxVisibleItems(20);
    find->addWidget(txtFind, 1);
    find->addWidget(btnFind);
    find->addSpacing(4);
    find->addWidget(lblUser);
    find->addSpacing(2);
    find->addWidget(cmbUser);
    Body()->insertWidget(1, pnlFind);
    txtFind->installEventFilter(this);
    cmbUser->installEventFilter(this);

    LoadStatUserList(cmbUser, AOwner, AOwner->ConnectionParam(u"User_Name"_s));
}

QString TfrmSQLCatch::Title()
{
    return u"SQLキャッチ - "_s;
}

// The check comes first, so that no window is created if it leaves by an exception.
TfrmSQLCatch *TfrmSQLCatch::ShowWindow(TfrmObject *AOwner)
{
    CheckStatStatements(AOwner);
    return TfrmToolForm::Create<TfrmSQLCatch>(AOwner);
}

// Enter on the main keys and on the keypad both start the search. The key is consumed by returning
// true, so the field does not handle it as well.
bool TfrmSQLCatch::eventFilter(QObject *Watched, QEvent *Event)
{
    if ((Watched == txtFind || Watched == cmbUser) && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            actRefresh->trigger();
            return true;
        }
    }
    return TfrmStatWindow::eventFilter(Watched, Event);
}

void TfrmSQLCatch::LoadData()
{
    LoadStatementList(txtFind->text().trimmed(), cmbUser->currentText().trimmed());
}

void TfrmSQLCatch::LoadStatementList(const QString &FindText, const QString &UserName)
{
    TfrmObject *conn = Connection();
    TDBQuery &query = *qryStat;
    lstTrace->setUpdatesEnabled(false);
    // Runs however the method is left, so a failed query cannot leave the list with its painting
    // switched off or the query open.
    const auto shown = qScopeGuard([&] {
        query.Close();
        lstTrace->setUpdatesEnabled(true);
        UpdateActions();
    });
    // The old rows go before the query runs; if it fails, the list is empty and does not show
    // results of an earlier search.
    lstTrace->clear();
    query.SetSQL(StatementListSQL(conn->DBVer));
    query.ParamByName(u"datname"_s).SetAsString(conn->ConnectionParam(u"Database"_s));
    query.ParamByName(u"kensaku"_s).SetAsString(u'%' + FindText + u'%');
    // A user name matches in part: "app" is sent as "%app%". The entry for all users sends "%%",
    // the same value that an empty name gives.
    query.ParamByName(u"rolname"_s)
        .SetAsString(UserName != u"(全て)"_s ? u'%' + UserName + u'%' : u"%%"_s);
    query.Open();
    // The name of the time field depends on the server version and is the same for all rows, so it
    // is fetched once. A value of 1500 in that field reaches StatementTimeText as 1.5.
    const QString time = StatementTimeColumn(conn->DBVer);
    for (; !query.Eof(); query.Next()) {
        auto *item = new QTreeWidgetItem(lstTrace);
        item->setText(colUser, query.FieldByName(u"rolname"_s)->AsString());
        item->setText(colDatabase, query.FieldByName(u"datname"_s)->AsString());
        item->setText(colCalls, query.FieldByName(u"calls"_s)->AsString());
        // The server counts milliseconds; the column shows seconds.
        item->setText(colTime, StatementTimeText(query.FieldByName(time)->AsFloat() / 1000));
        item->setText(colRows, query.FieldByName(u"rows"_s)->AsString());
        item->setText(colSQL, query.FieldByName(u"query"_s)->AsString());
        for (int column : {colCalls, colTime, colRows})
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void TfrmSQLCatch::actIndexAdviserExecute()
{
    // The method is public and can be called without the action, so it checks the selection itself
    // and does not rely on the action being disabled.
    if (lstTrace->selectedItems().isEmpty() || !Connection())
        return;
    TWindowOpenArgs args;
    args.Form = Connection();
    args.Text = SelectedStatement();
    args.Mode = 1;
    // The window is opened by its class name, taken from the meta object so that the name follows
    // a renamed class.
    OpenFrameWindow(QString::fromLatin1(TfrmIndexAdviser::staticMetaObject.className()), args);
}
