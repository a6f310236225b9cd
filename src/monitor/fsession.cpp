// The session monitor's columns, its load and the termination of a session.
#include "monitor/fsession.h"

#include "connection/fobject.h"
#include "controls/ktcomctrls.h"
#include "core/ktapp.h"
#include "core/ktmsg.h"
#include "monitor/monitorsql.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// Lists the server sessions of a connection and ends the selected one on request. The enum numbers
// the columns; ListSQL, DatabaseParam and CellText are the overrides that supply the statement,
// the name of its database parameter and the text of each cell. A kill runs from the menu, the
// toolbar or the Delete key into actKillExecute, which asks, sends the request through readOne,
// polls in WaitUntilGone and then reloads. Request and polling share qryList, so readOne closes it
// before and after each use.
enum TSessionColumn {
    scPid, scState, scWaitEvent, scBlockedBy, scUserId, scUser, scDBId, scDB, scClient, scApp, scStart, scQuery
};

// The rows stand in the order of TSessionColumn, because CellText switches on those numbers:
// scQuery is 11 and "query" is the twelfth row. A column added or moved here needs the same change
// in the enum.
const QList<TfrmActivityMonitor::TColumn> kSessionColumns = {
    {"ﾌﾟﾛｾｽID", 70, false, "pid"},          {"状態", 80, false, "state", true},
    {"待機イベント", 100, false, "wait_event", true}, {"待機先ﾌﾟﾛｾｽID", 100, false, "blocked_by", true},
    {"ﾕｰｻﾞｰID", 70, true, "usesysid"},      {"ﾕｰｻﾞｰ名", 100, false, "usename"},
    {"ﾃﾞｰﾀﾍﾞｰｽID", 90, true, "datid"},       {"ﾃﾞｰﾀﾍﾞｰｽ名", 100, false, "datname"},
    {"ｸﾗｲｱﾝﾄIP", 120, false, "client_ip"},   {"ｱﾌﾟﾘｹｰｼｮﾝ名", 120, false, "application_name"},
    {"開始時間", 170, false, "backend_start"}, {"クエリ", 120, false, "query"},
};

} // namespace

TfrmSession::TfrmSession(TfrmObject *AOwner)
    : TfrmActivityMonitor(AOwner, Title(), u"SESSION"_s, 5, "lstSession", kSessionColumns)
{
    setObjectName(u"frmSession"_s);
    lstSession = List();
    actKill = Named(new QAction(u"切断(&D)"_s, this), "actKill");
    actKill->setToolTip(u"選択中のセッションをデータベースより切断します。"_s);
    ConnectGuarded(actKill, &QAction::triggered, this, &TfrmSession::actKillExecute);
    tolCmd->addAction(actKill);
    AddStandardActions();
    mnuSession = AddMainMenu(Named(new QMenu(u"セッション情報(&O)"_s, this), "mnuSession"));
    mnuSession->addAction(actKill);
    lstSession->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling list Qt reports the position in viewport coordinates, so the viewport does
    // the mapping; mapping from the list itself would shift the menu by the header's height.
    connect(lstSession, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &At) { mnuSession->popup(lstSession->viewport()->mapToGlobal(At)); });
    connect(lstSession, &QTreeWidget::itemSelectionChanged, this, &TfrmSession::updateActions);
    lstSession->installEventFilter(this);
    // Nothing is selected yet and no selection signal has come, so this call gives actKill its
    // first, disabled state.
    updateActions();
}

QString TfrmSession::Title()
{
    return u"セッション情報 - "_s;
}

QString TfrmSession::ListSQL(int DBVer) const
{
    return SessionListSQL(DBVer);
}

QString TfrmSession::DatabaseParam() const
{
    return u"datname"_s;
}

// The pid and query fields have names that depend on the server version, so they are looked up
// here and not by the fixed names in kSessionColumns.
QString TfrmSession::CellText(const TDBQuery &Query, int Index) const
{
    const int ver = Connection()->DBVer;
    switch (Index) {
    case scPid:
        return Query.FieldByName(ActivityPidColumn(ver))->AsString();
    case scQuery:
        // A session of this program shows the user's statement, not the marks sent with it.
        return TDBConnection::UsersQueryText(Query.FieldByName(ActivityQueryColumn(ver))->AsString());
    case scState:
        // Servers without the state columns offer a boolean "waiting" instead, which is turned
        // into one of two words. On the others the case falls out to the base class.
        if (!ServerHas(TServerFeature::ActivityStateColumns, ver))
            return Query.FieldByName(u"waiting"_s)->AsBoolean() ? u"wait"_s : u"not wait"_s;
        break;
    default:
        break;
    }
    return TfrmActivityMonitor::CellText(Query, Index);
}

bool TfrmSession::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lstSession && Event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete) {
        actKill->trigger();
        return true;
    }
    return TfrmActivityMonitor::eventFilter(Watched, Event);
}

void TfrmSession::updateActions()
{
    actKill->setEnabled(!lstSession->selectedItems().isEmpty());
}

void TfrmSession::actKillExecute()
{
    const QList<QTreeWidgetItem *> selected = lstSession->selectedItems();
    TfrmObject *conn = Connection();
    if (selected.isEmpty() || !conn)
        return;
    // Read before the question: the list may be read again while it waits for its answer.
    const int pid = RowPid(selected.first());
    if (ShowMessageBox(u"指定したセッションを切断しますか？"_s, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Ending the program's own session leaves this connection without its server.
    if (pid == conn->MYSID
        && ShowMessageBox(u"指定したセッションはこの接続のセッションです。切断すると、この接続は使用できなくなります。\n切断しますか？"_s,
                          MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)
               != IDYES)
        return;
    // Stays false when the read throws or gives no row, so both count as a failed termination.
    bool ended = false;
    try {
        // The server answers false, with a warning, for a process that is no session.
        ended = readOne(TerminateSessionSQL(pid)).compare(u"true"_s, Qt::CaseInsensitive) == 0;
    } catch (const std::exception &) {
        ended = false;
    }
    if (!ended) {
        ShowMessageBox(u"切断に失敗しました。"_s, MB_OK | MB_ICONERROR);
        // The own process ID is read again here, so that the next comparison with a selected row
        // uses the main connection's present backend.
        conn->MYSID = conn->MainConnection()->BackendPID();
    } else if (pid != conn->MYSID) {
        WaitUntilGone(pid);
    }
    Reload(this);
}

void TfrmSession::WaitUntilGone(int Pid)
{
    // The server only signals the process; it leaves the activity view a moment later, and a
    // list read at once would still show it as active.
    const QString sql = SessionListedSQL(Connection()->DBVer, Pid);
    // Returning true ends the wait. A failed read does so too, since repeating it would tell
    // nothing about the process.
    WaitUntil([&] {
        try {
            return readOne(sql).isNull();
        } catch (const std::exception &) {
            return true;
        }
    });
}

QString TfrmSession::readOne(const QString &SQL)
{
    // A null string means that no row came, and WaitUntilGone relies on that. A row whose first
    // field is NULL therefore gives an empty string that is not null.
    QString value;
    ReadPresent([&] {
        const auto closed = qScopeGuard([this] { qryList->Close(); });
        qryList->Close();
        qryList->SetSQL(SQL);
        qryList->Open();
        if (!qryList->Eof())
            value = qryList->Fields(0)->IsNull() ? u""_s : qryList->Fields(0)->AsString();
    });
    return value;
}
