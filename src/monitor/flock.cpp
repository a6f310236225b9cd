// The lock monitor's columns and colours.
#include "monitor/flock.h"

#include "connection/fobject.h"
#include "controls/ktcomctrls.h"
#include "monitor/monitorsql.h"
#include "platform/db/dbquery.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Supplies the base activity monitor with what is particular to locks: the columns, the statement,
// the name of its database parameter, and the cell texts and row colours. CellText turns the
// granted flag into a held or waiting text, and RowColor later reads that text back from the list
// item, so the two must agree on kWaiting. The enumerators are column positions and must stay in
// step with kColumns.
enum TLockColumn { lcPid, lcType, lcUser, lcDB, lcTable, lcMode, lcGranted, lcBlockedBy, lcDuration, lcQuery };

// The entries stand in the order of TLockColumn; a column inserted here without its enumerator
// would shift the cells that CellText and RowColor address.
const QList<TfrmActivityMonitor::TColumn> kColumns = {
    {"ﾌﾟﾛｾｽID", 70, false, "pid"},   {"ﾛｯｸ種別", 100, false, "locktype"}, {"ﾕｰｻﾞｰ名", 90, false, "usename"},
    {"ﾃﾞｰﾀﾍﾞｰｽ名", 120, false, "datname"}, {"ﾃｰﾌﾞﾙ名", 120, false, "relname"}, {"ﾓｰﾄﾞ", 160, false, "mode"},
    {"ﾛｯｸ保持", 80, false, "granted"}, {"待機先ﾌﾟﾛｾｽID", 100, false, "blocked_by", true},
    {"経過時間", 110, false, "duration"}, {"ｸｴﾘ", 140, false, "query"},
};

const QString kWaiting = u"待ち"_s;

QToolButton *button(QWidget *Parent, const char *Name, const QString &Caption, const QString &Hint)
{
    auto *b = Named(new QToolButton(Parent), Name);
    b->setText(Caption);
    b->setToolTip(Hint);
    return b;
}

} // namespace

TfrmLock::TfrmLock(TfrmObject *AOwner)
    : TfrmActivityMonitor(AOwner, Title(), u"LOCK"_s, 6, "lstLock", kColumns)
{
    setObjectName(u"frmLock"_s);
    lstLock = List();
    btnRollback = button(tolCmd, "btnRollback", u"最新(&R)"_s, u"リストの内容を最新の状態に変更します。"_s);
    btnExit = button(tolCmd, "btnExit", u"終了(&X)"_s, u"画面を閉じます。"_s);
    connect(btnRollback, &QToolButton::clicked, actRefresh, &QAction::trigger);
    connect(btnExit, &QToolButton::clicked, this, &TfrmLock::actExitExecute);
    tolCmd->addWidget(btnRollback);
    tolCmd->addWidget(btnExit);
    AddBarPanel(pnlName);
}

QString TfrmLock::Title()
{
    return u"ロック情報 - "_s;
}

QColor TfrmLock::WaitingColor()
{
    return QColor(255, 0, 0);
}

QString TfrmLock::ListSQL(int DBVer) const
{
    return LockListSQL(DBVer);
}

QString TfrmLock::DatabaseParam() const
{
    return u"db_name"_s;
}

QString TfrmLock::CellText(const TDBQuery &Query, int Index) const
{
    switch (Index) {
    case lcGranted:
        return Query.FieldByName(u"granted"_s)->AsBoolean() ? u"保持"_s : kWaiting;
    // The statement's column for the query text has a name that depends on the server version, so
    // the name in kColumns is not used here.
    case lcQuery:
        return Query.FieldByName(ActivityQueryColumn(Connection()->DBVer))->AsString();
    default:
        return TfrmActivityMonitor::CellText(Query, Index);
    }
}

QColor TfrmLock::RowColor(const QTreeWidgetItem *Item) const
{
    // Waiting is tested first, so a waiting lock is red even where the base class would give the
    // row another colour.
    if (Item->text(lcGranted) == kWaiting)
        return WaitingColor();
    return TfrmActivityMonitor::RowColor(Item);
}
