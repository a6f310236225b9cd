// The connection window: the logon proper, the server's version and kind, statements
// and catalog pickers for every window, the keep-alive, activation, layout and log-off.
#include "connection/fobject.h"
#include "connection/objeditors.h"

#include "connection/fobjectsql.h"
#include "connection/objlist.h"
#include "connection/objpaste.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/fmainwindows.h"
#include "core/ktctlbar.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/looptally.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktstsbar.h"
#include "core/ktsub.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

int TfrmObject::LoginTimeout = 15;

namespace {

TfrmObject::TConnectOpener &connectOpener()
{
    static TfrmObject::TConnectOpener opener;
    return opener;
}

// The SQL-wait cursor while the server works; the cursor found is back afterwards.
class TSQLWaitCursor {
public:
    TSQLWaitCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~TSQLWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TSQLWaitCursor(const TSQLWaitCursor &) = delete;
    TSQLWaitCursor &operator=(const TSQLWaitCursor &) = delete;
};

QString programFileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

void setStatusText(const QString &text)
{
    if (frmMain)
        frmMain->stsMain->SetPanelText(2, text);
}

} // namespace

TfrmObject::TConnectOpener TfrmObject::SetConnectOpener(TConnectOpener Opener)
{
    TConnectOpener previous = std::move(connectOpener());
    connectOpener() = std::move(Opener);
    return previous;
}

// ---- Creation --------------------------------------------------------------------------

TfrmObject::TfrmObject(QObject *AOwner)
    : TktDBForm(AOwner)
{
    setObjectName(QStringLiteral("frmObject"));
    qryExec = new TDBQuery(&dbsMain, this);
    qryKeepAlive = new TDBQuery(&dbsMain, this);
    for (TDBQuery *q : {qryExec, qryKeepAlive})
        q->SetReadOnly(true);
    dbsBG.Params().Add(QStringLiteral("POOL_ExpireTimeout=90000"));
    dbsBG2.Params().Add(QStringLiteral("POOL_ExpireTimeout=90000"));
    tmrKeepAlive = new QTimer(this);
    tmrKeepAlive->setObjectName(QStringLiteral("tmrKeepAlive"));
    connect(tmrKeepAlive, &QTimer::timeout, this, &TfrmObject::tmrKeepAliveTimer);
    // Every statement of the window and its work windows keeps the program painting
    // and stops on Esc; one that keeps the user waiting says so.
    dbsMain.SetWaitHook([this] { return MainSessionWaitHook(); });
    CreateControls();
}

TfrmObject::~TfrmObject()
{
    tmrKeepAlive->stop();
}

TfrmObject *TfrmObject::Create(QObject *AOwner, const QString &Host, const QString &Port, const QString &Database,
                               const QString &Schema, const QString &UserID, const QString &Password,
                               const TDBWaitHook &Waiting)
{
    TSQLWaitCursor cursor;
    setStatusText(QStringLiteral("データベースに接続中です．．．"));
    const auto idle = qScopeGuard([] {
        if (frmMain)
            frmMain->SetDefMessage();
    });
    auto *window = new TfrmObject(AOwner);
    try {
        window->Logon(Host, Port, Database, Schema, UserID, Password, Waiting);
    } catch (...) {
        // The window never reached the frame: it goes without a trace.
        window->Release();
        throw;
    }
    window->EnterWindow();
    return window;
}

void TfrmObject::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splTree = new QSplitter(Qt::Horizontal, this);
    splTree->setObjectName(QStringLiteral("splTree"));
    splTree->setChildrenCollapsible(false);
    layout->addWidget(splTree);

    pnlTree = new TObjectTree(this, [this](QStringList &list) {
        if (FLogonSchemas) {
            list = *std::exchange(FLogonSchemas, std::nullopt);
            return;
        }
        GetSchemaInfo(list, true);
    });
    pnlTree->setObjectName(QStringLiteral("pnlTree"));
    pnlTree->setMinimumWidth(30);
    pnlObject = new TObjectList(this, pnlTree);
    pnlObject->setObjectName(QStringLiteral("pnlObject"));
    splTree->addWidget(pnlTree);
    splTree->addWidget(pnlObject);
    splTree->setStretchFactor(0, 0);
    splTree->setStretchFactor(1, 1);
    splTree->setSizes({220, 540});

    lstTree = pnlTree->lstTree;
    btnTree1 = pnlTree->btnTree1;
    btnTree2 = pnlTree->btnTree2;
    cmbTree = pnlTree->cmbTree;
    lstObject = pnlObject->lstObject;
    pnlFind = pnlObject->pnlFind;
    cmbFind = pnlObject->cmbFind;
    pnlTree->OnChange = [this] { lstTreeChange(); };
    connect(lstObject, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { lstObjectDblClick(item); });
    CreateActions();
    InstallObjectActions();
    CreateInteraction();
    resize(760, 460);
}

void TfrmObject::Logon(const QString &Host, const QString &Port, const QString &Database, const QString &Schema,
                       const QString &UserID, const QString &Password, const TDBWaitHook &Waiting)
{
    // The logon dialog's own waiting (its Cancel) while the server is reached and first
    // read; the session's own waiting comes back for the window's later statements.
    const TDBWaitHook kept = dbsMain.WaitHook();
    if (Waiting)
        dbsMain.SetWaitHook(Waiting);
    const auto restore = qScopeGuard([this, kept] { dbsMain.SetWaitHook(kept); });

    SetImageIndex(94);
    setWindowTitle(QStringLiteral("オブジェクトリスト - ")
                   + RecParamCaption(MakeRecParam(Host, Database, Schema, Port, UserID, Password), 0));

    dbsMain.SetParam(QStringLiteral("Server"), Host);
    dbsMain.SetParam(QStringLiteral("Database"), Database);
    dbsMain.SetParam(QStringLiteral("MetaDefSchema"), Schema);
    dbsMain.SetParam(QStringLiteral("Port"), Port);
    dbsMain.SetParam(QStringLiteral("User_Name"), UserID);
    dbsMain.SetParam(QStringLiteral("Password"), Password);
    dbsMain.SetParam(QStringLiteral("ApplicationName"), programFileName());
    dbsMain.SetParam(QStringLiteral("LoginTimeout"), QString::number(LoginTimeout));
    dbsMain.Params().Add(QStringLiteral("CharacterSet=") + Option.CharacterSet);
    try {
        if (connectOpener())
            connectOpener()(dbsMain);
        else
            dbsMain.Open();
    } catch (const EDBError &e) {
        if (e.Message().contains(QLatin1String("timeout")) && e.Message().contains(QLatin1String("expired"))) {
            ShowMessageBox(QStringLiteral("タイムアウト時間が過ぎました。"), MB_ICONWARNING);
            throw ELoginTimeout();
        }
        throw;
    }

    DBName = Database;
    MYSID = GetMySID();
    // Without an answer the version stays unknown (0) and the logon goes on.
    if (const std::optional<QVariant> version = TryScalar(QStringLiteral("SELECT version()")); version && !version->isNull()) {
        const QString text = version->toString();
        g_bPostgresPlus = text.contains(QLatin1String("EnterpriseDB"), Qt::CaseInsensitive);
        DBVer = ParseServerVersion(text, &g_Linux_Ver);
    }

    QString schema = Schema;
    QStringList schemas;
    GetSchemaInfo(schemas, true);
    FLogonSchemas = schemas;
    if (!schemas.isEmpty() && !schemas.contains(schema)) {
        // A schema the user named must exist; one that was left empty is the server's
        // own choice (the first of its search path), else the first of the list.
        if (!schema.isEmpty())
            throw EktError(QStringLiteral("スキーマ %1 が存在しません。").arg(schema));
        schema = ServerCurrentSchema();
        if (!schemas.contains(schema))
            schema = schemas.first();
        dbsMain.SetParam(QStringLiteral("MetaDefSchema"), schema);
    }
    QList<TDBConnection::TSessionSetting> settings;
    try {
        // The schema is one of the server's list, by its exact name (when the list can be
        // read at all).
        const QString path = QStringLiteral("set search_path to ") + QuoteCatalogName(schema);
        ExecuteSQL(path);
        settings.append({QStringLiteral("search_path"), path,
                         QStringLiteral("set local search_path to ") + QuoteCatalogName(schema)});
    } catch (const EDBError &) {
    }
    if (dbsMain.Param(QStringLiteral("User_Name")).isEmpty())
        dbsMain.SetParam(QStringLiteral("OSAuthent"), QStringLiteral("Yes"));
    if (ServerHas(TServerFeature::ApplicationNameAtLogon, DBVer)) {
        try {
            const QString name = QStringLiteral("SELECT set_config('application_name',")
                + QuoteLiteral(programFileName()) + QStringLiteral(",false)");
            ExecuteSQL(name);
            settings.append({QStringLiteral("application_name"), name,
                             QStringLiteral("SELECT set_config('application_name',") + QuoteLiteral(programFileName())
                                 + QStringLiteral(",true)")});
        } catch (const EDBError &) {
        }
    }
    // A RESET ALL or DISCARD ALL of the user's would leave the window's schema behind.
    dbsMain.SetSessionSettings(settings);
    // The settings above are the session's, made before any transaction: a rollback of the
    // user's cannot take them back. The user's transaction begins with the user's first
    // statement, as in the server's own client, so that what only the start of a
    // transaction takes (SET TRANSACTION ISOLATION LEVEL) works there.
    if (!Option.UpdateToCommit)
        dbsMain.SetManualTransactions(true);
}

void TfrmObject::EnterWindow()
{
    EnterFrame();

    pnlTree->Prepare();
    try {
        ShowTree();
    } catch (...) {
        // The window stays open on its connection; the tree can be read again.
        ShowCurrentException();
    }
    // Only the first tree may take it: any later one reads the server afresh.
    FLogonSchemas.reset();

    LoadLayout();

    if (frmMain)
        frmMain->ApplyObjectListStyle(this);
    pnlObject->PrepareAtLogon();

    SetCommandList();
    SetReportList();
    SetShortCut();

    if (Option.KeepAliveInterval > 0) {
        // The first tick comes after as many milliseconds, the later ones after seconds.
        tmrKeepAlive->setInterval(Option.KeepAliveInterval);
        tmrKeepAlive->start();
    }
}

// ---- Statements -------------------------------------------------------------------------

void TfrmObject::PrepareExec(const QString &SQLText, const QStringList &ParamData, bool WithParams)
{
    qryExec->Close();
    qryExec->SetParamCreate(WithParams);
    qryExec->SetSQL(SQLText);
    if (!WithParams)
        return;
    // One value per parameter in order of appearance; values beyond them are ignored.
    for (int i = 0; i < qryExec->ParamCount() && i < ParamData.size(); ++i)
        qryExec->Params(i).SetAsString(ParamData.at(i));
}

void TfrmObject::RunStatement(const QString &SQLText, const QStringList &ParamData, bool WithParams)
{
    TSQLWaitCursor cursor;
    const auto close = qScopeGuard([this] { qryExec->Close(); });
    PrepareExec(SQLText, ParamData, WithParams);
    // Rows of a statement that returns some are read and dropped.
    if (qryExec->CommandKind() == skSelect)
        qryExec->Open();
    else
        qryExec->ExecSQL();
}

void TfrmObject::ExecuteSQL(const QString &SQLText)
{
    RunStatement(SQLText, {}, false);
}

void TfrmObject::ExecuteSQL(const QString &SQLText, const QStringList &ParamData)
{
    RunStatement(SQLText, ParamData, true);
}

void TfrmObject::ExecuteSQL(const QStringList &SQLText, bool IgnoreError)
{
    TSQLWaitCursor cursor;
    for (const QString &statement : SplitSQLScript(SQLText)) {
        try {
            ExecuteSQL(statement);
        } catch (const EDBError &) {
            if (!IgnoreError)
                throw;
        }
    }
}

void TfrmObject::RunOnChosen(const TChosenObject &Object, const QString &Statement, TChosenEffect Effect,
                             const QString &NewName)
{
    const TChosenChecks checks = ChosenChecks(Object, Effect, DBVer, NewName);
    if (checks.Before.isEmpty()) {
        RunOwnUnit([&] { ExecuteSQL(Statement); });
        return;
    }
    const auto afterLook = [&] { RunAloneOnChosen(Object, [&] { RunOwnUnit([&] { ExecuteSQL(Statement); }); }); };
    if (!dbsMain.TakesChecks(Statement)) {
        afterLook();
        return;
    }
    // Where the user commits by hand, the session makes each statement a unit of its own
    // already (a mark before it and one after it in its exchange, and back to the first when
    // it fails): a savepoint of the program's around the program's own statement would cost
    // two more exchanges. A user's command keeps the program's unit.
    const bool ownUnit =
        !(dbsMain.ManualTransactions() && dbsMain.TransactionDepth() == 0 && Effect != TChosenEffect::Unknown);
    const auto run = [&](const TChosenChecks &Checks) {
        TSQLWaitCursor cursor;
        qryExec->Close();
        const auto checked = [&] { dbsMain.ExecSQLChecked(Checks.Before, Statement, Checks.After); };
        if (ownUnit)
            RunOwnUnit(checked);
        else
            checked();
    };
    try {
        try {
            run(checks);
        } catch (const EDBError &e) {
            if (!checks.LocksTable || !e.IsFailedCheck() || !RefusesTableLock(e))
                throw;
            run(ChosenChecks(Object, Effect, DBVer, NewName, false));
        }
    } catch (const EDBError &e) {
        if (MetNotAsChosen(Object, e))
            throw NotAsChosenError(Object);
        // A statement the server runs only outside a transaction block (a user's VACUUM)
        // has not run.
        if (!e.IsFailedCheck() && e.SQLState() == QLatin1String("25001") && !dbsMain.InTransaction()) {
            afterLook();
            return;
        }
        throw;
    }
}

bool TfrmObject::MetNotAsChosen(const TChosenObject &Object, const EDBError &Error)
{
    if (EndsLoop(Error) || !ShowsNotAsChosen(Error))
        return false;
    // A check's refusal says so itself; a statement that found nothing under the name met the
    // object moved or gone after its check, which a look now tells.
    return Error.IsFailedCheck() || !NotAsChosen({Object}).isEmpty();
}

void TfrmObject::RunAloneOnChosen(const TChosenObject &Object, const std::function<void()> &Run)
{
    if (!NotAsChosen({Object}).isEmpty())
        throw NotAsChosenError(Object);
    try {
        Run();
    } catch (const EDBError &e) {
        // Nothing holds the name between the look and the statement.
        if (MetNotAsChosen(Object, e))
            throw NotAsChosenError(Object);
        throw;
    }
}

qsizetype TfrmObject::RunOnChosenRun(const QList<TChosenObject> &Objects, const QStringList &Statements,
                                     TChosenEffect Effect, std::exception_ptr &Failure)
{
    Failure = nullptr;
    const auto oneByOne = [&](qsizetype From) {
        for (qsizetype i = From; i < Objects.size(); ++i)
            try {
                RunOnChosen(Objects.at(i), Statements.at(i), Effect);
            } catch (...) {
                Failure = std::current_exception();
                return i;
            }
        return Objects.size();
    };
    if (Objects.size() < 2 || !dbsMain.TakesCheckedRun())
        return oneByOne(0);
    QList<TDBConnection::TChecked> run;
    for (qsizetype i = 0; i < Objects.size(); ++i) {
        if (!dbsMain.TakesChecks(Statements.at(i)))
            return oneByOne(0);
        const TChosenChecks checks = ChosenChecks(Objects.at(i), Effect, DBVer);
        run.append({checks.Before, Statements.at(i), checks.After});
    }
    try {
        TSQLWaitCursor cursor;
        qryExec->Close();
        return dbsMain.ExecSQLCheckedRun(run);
    } catch (const EDBError &e) {
        const int done = e.UnitsDone();
        // The one that failed when the server read the text whole, and its checks said why.
        if (e.FailedUnit() == done) {
            if (MetNotAsChosen(Objects.at(done), e)) {
                Failure = std::make_exception_ptr(NotAsChosenError(Objects.at(done)));
                return done;
            }
            if (!e.IsFailedCheck() || EndsLoop(e)) {
                Failure = std::current_exception();
                return done;
            }
        }
        // A check the server refused otherwise (a table lock it does not grant), or a text it
        // could not read: what RunOnChosen does about it, for the rest one by one.
        return oneByOne(done);
    }
}

TDBQuery *TfrmObject::OpenSQL(const QString &SQLText)
{
    PrepareExec(SQLText, {}, false);
    qryExec->Open();
    return qryExec;
}

TDBQuery *TfrmObject::OpenSQL(const QString &SQLText, const QStringList &ParamData)
{
    PrepareExec(SQLText, ParamData, true);
    qryExec->Open();
    return qryExec;
}

QString TfrmObject::VerStr(int Version, const QString &S1, const QString &S2) const
{
    return DBVer < Version ? S2 : S1;
}

std::optional<QVariant> TfrmObject::TryScalar(const QString &SQLText)
{
    const TDBConnection::TOwnReads own(&dbsMain);
    const auto close = qScopeGuard([this] { qryExec->Close(); });
    try {
        // The road of the program's own reads: a question that fails leaves nothing in the
        // user's open transaction either.
        TDBQuery *q = OpenSQL(SQLText);
        return q->Eof() ? QVariant() : q->Fields(0)->Value();
    } catch (const EDBError &) {
        return std::nullopt;
    }
}

QString TfrmObject::ServerCurrentSchema()
{
    return TryScalar(QStringLiteral("SELECT current_schema()")).value_or(QVariant()).toString();
}

int TfrmObject::GetMySID()
{
    const std::optional<QVariant> pid = TryScalar(QStringLiteral("SELECT pg_backend_pid()"));
    return pid ? pid->toInt() : -1;
}

// ---- Catalog pickers ------------------------------------------------------------------------

void TfrmObject::FillList(QStringList &ListData, const QString &SQLText, const QStringList &ParamData)
{
    TSQLWaitCursor cursor;
    ListData.clear();
    if (SQLText.isEmpty())
        throw EDBError::client(QStringLiteral("SQL文が指定されていません。"));
    // The lists of the editors' boxes are the program's own reads.
    ReadCatalog([&] {
        TDBQuery *q = ParamData.isEmpty() ? OpenSQL(SQLText) : OpenSQL(SQLText, ParamData);
        for (; !q->Eof(); q->Next())
            ListData.append(q->Fields(0)->AsString());
    });
}

void TfrmObject::ReadCatalog(const std::function<void()> &Read)
{
    const TDBConnection::TOwnReads own(&dbsMain);
    qryExec->SetCatalogRead(true);
    const auto close = qScopeGuard([this] {
        qryExec->Close();
        qryExec->SetCatalogRead(false);
    });
    Read();
}

void TfrmObject::GetUser(QStringList &ListData, bool AddPublic)
{
    FillList(ListData, UserListSQL);
    if (AddPublic)
        ListData.append(QStringLiteral("public"));
}

void TfrmObject::GetRole(QStringList &ListData)
{
    FillList(ListData, RoleListSQL);
}

void TfrmObject::GetTBS(QStringList &ListData)
{
    FillList(ListData, TablespaceListSQL);
}

void TfrmObject::GetDBLink(QStringList &ListData)
{
    FillList(ListData, DBLinkListSQL);
}

void TfrmObject::GetObject(QStringList &ListData, const QString &Schema, const QString &ObjectType)
{
    const QString schema = Schema.trimmed().isEmpty() ? QStringLiteral("%") : Schema;
    const QString kind = ObjectType.trimmed().isEmpty() ? QStringLiteral("%") : ObjectType;
    FillList(ListData, ObjectNamesSQL(kind, g_bPostgresPlus, DBVer), {schema});
}

void TfrmObject::GetDataType(QStringList &ListData, int ObjType)
{
    Q_UNUSED(ObjType);
    FillList(ListData, DataTypeSQL());
    QStringList shown;
    for (const QString &name : std::as_const(ListData)) {
        const QString display = DataTypeDisplayName(name);
        if (!display.isEmpty())
            shown.append(display);
    }
    ListData = shown;
}

void TfrmObject::GetSchemaInfo(QStringList &ListData, bool ObjList)
{
    FillList(ListData, SchemaInfoSQL(ObjList, g_bPostgresPlus, DBVer));
}

// ---- Objects ----------------------------------------------------------------------------

void TfrmObject::lstObjectDblClick(QTreeWidgetItem *Item)
{
    if (Item)
        Action(QStringLiteral("actOpen"))->trigger();
}

int TfrmObject::ObjectCount() const
{
    return lstObject->topLevelItemCount();
}

int TfrmObject::SelectedObjectCount() const
{
    // Counted over the selection's row runs: the list's own selectedItems() makes an index
    // of every selected cell, and the frame asks for the count every 100 ms, also while a
    // statement runs; at 20,000 selected objects each count cost more than the waits it
    // filled. A row counts once, however many ranges hold it, and a hidden one not at all,
    // as there.
    QList<std::pair<int, int>> runs;
    for (const QItemSelectionRange &range : lstObject->selectionModel()->selection())
        if (!range.parent().isValid())
            runs.append({range.top(), range.bottom()});
    std::sort(runs.begin(), runs.end());
    int count = 0, next = 0;
    for (const auto &[top, bottom] : std::as_const(runs)) {
        for (int row = std::max(top, next); row <= bottom; ++row)
            count += lstObject->isRowHidden(row, QModelIndex()) ? 0 : 1;
        next = std::max(next, bottom + 1);
    }
    return count;
}

bool TfrmObject::ObjectListStopped() const
{
    return pnlObject->Stopped();
}

bool TfrmObject::ObjectListSettled() const
{
    return !pnlTree->ChangePending() && !pnlObject->BuildPending();
}

void TfrmObject::ShowTree()
{
    const TDBConnection::TOwnReads own(&dbsMain);
    pnlTree->ShowTree();
}

void TfrmObject::ShowObject(bool IsGrep)
{
    const TDBConnection::TOwnReads own(&dbsMain);
    pnlObject->ShowObject(IsGrep);
}

void TfrmObject::SetObjectListStyle(bool Report)
{
    pnlObject->SetListStyle(Report);
}

void TfrmObject::lstTreeChange()
{
    FRSelected = lstTree->currentItem();
    mnuObjectClick(lstTree);
    try {
        ShowObject(false);
    } catch (...) {
        ShowCurrentException();
    }
}

void TfrmObject::WMKtReload()
{
    const TDBConnection::TOwnReads own(&dbsMain);
    // Schemas made or dropped since the tree was built (by this program or another
    // session) show in it as well as in the list.
    try {
        pnlTree->RefreshSchemas();
    } catch (...) {
        ShowCurrentException();
    }
    ShowObject(false);
}

void TfrmObject::WMKtRolledBack(TktDBForm *Form)
{
    if (Form == this && dbsMain.Connected())
        WMKtReload();
}

void TfrmObject::ReloadObjectRow(TObjType Kind, const QString &Schema, const QString &Name)
{
    pnlObject->RefreshRow(Kind, Schema, Name);
}

void RefreshObjectRows(TObjType Kind, const QString &Schema, const QString &Name)
{
    if (!frmMain)
        return;
    for (TktMDIChild *child : frmMain->MDIChildList())
        if (auto *w = qobject_cast<TfrmObject *>(child))
            w->ReloadObjectRow(Kind, Schema, Name);
}

// ---- Keep-alive -------------------------------------------------------------------------

bool TfrmObject::MainSessionWaitHook()
{
    // Most statements answer at once; a text for them would only flicker.
    constexpr qint64 kShownAfterMs = 1000;
    const bool stop = ScreenWaitHook();
    if (!stop && frmMain && frmMain->stsMain && dbsMain.StatementWaitMs() >= kShownAfterMs)
        frmMain->SetWaitMessage(dbsMain.StatementWaitMs());
    return stop;
}

void TfrmObject::tmrKeepAliveTimer()
{
    if (!dbsMain.Connected())
        return;
    tmrKeepAlive->setInterval(Option.KeepAliveInterval * 1000);
    // A running statement keeps the session alive itself, and a second one cannot be
    // sent while it runs (the tick comes from the wait's painting).
    if (dbsMain.Busy())
        return;
    try {
        // Outside a transaction the program's own read, which begins none of the user's;
        // inside one (also a failed one) a touch of the session that leaves the transaction
        // as it is.
        if (dbsMain.TransactionStatus() == TDBTxStatus::Idle) {
            const TDBConnection::TOwnReads own(&dbsMain);
            const auto close = qScopeGuard([this] { qryKeepAlive->Close(); });
            qryKeepAlive->Close();
            qryKeepAlive->SetSQL(QStringLiteral("SELECT 1 "));
            qryKeepAlive->Open();
        } else {
            dbsMain.KeepAlive();
        }
        FKeepAliveError.clear();
    } catch (const EDBError &e) {
        // A lost connection (or a session stuck in an error) would fail at every tick:
        // the user hears of it once.
        if (e.Message() == FKeepAliveError)
            return;
        FKeepAliveError = e.Message();
        const bool lost = !dbsMain.Connected();
        if (lost)
            tmrKeepAlive->stop();
        ShowException(e);
    }
}

// ---- Activation, layout, log-off ---------------------------------------------------------

void TfrmObject::Activated()
{
    TktDBForm::Activated();
    // The message panel shows the list's count again.
    if (frmMain)
        frmMain->SetDefMessage();
    mnuObjectClick(this);
    ApplyFrameToolBars();
}

void TfrmObject::ApplyFrameToolBars()
{
    if (!frmMain)
        return;
    frmMain->setUpdatesEnabled(false);
    const auto unlock = qScopeGuard([] { frmMain->setUpdatesEnabled(true); });
    const struct {
        QToolButton *Button;
        bool Visible;
    } newButtons[] = {
        {frmMain->btnNewMView, ServerHas(TServerFeature::MaterializedViews, DBVer)},
        {frmMain->btnNewAgrg, ServerHas(TServerFeature::AggregateObjects, DBVer)},
        {frmMain->btnNewProc, ServerHas(TServerFeature::Procedures, DBVer, g_bPostgresPlus)},
        {frmMain->btnNewPack, g_bPostgresPlus},
        {frmMain->btnNewSynonym, g_bPostgresPlus},
    };
    int width = 220;
    for (const auto &b : newButtons) {
        b.Button->setVisible(b.Visible);
        if (b.Visible)
            width += TktToolBar::ButtonWidth;
    }
    auto setWidth = [](TktToolBar *bar, int w) {
        if (frmMain->ctlTop->IsFloating(bar))
            return;
        QRect r = frmMain->ctlTop->BandBounds(bar);
        r.setWidth(std::max(w, bar->ContentWidth()));
        frmMain->ctlTop->SetBandBounds(bar, r);
    };
    setWidth(frmMain->pnlNewObj, width);
    // The Advanced Server commands follow this connection as it becomes active.
    for (const TWindowDef &d : FrameWindows()) {
        if (d.Enabling != weAdvancedServer && d.Enabling != weAdvancedServer11)
            continue;
        const bool on = WindowCommandEnabled(d.Enabling, true, this);
        QAction *a = frmMain->Action(QString::fromLatin1(d.Action));
        auto *button = *d.Button ? frmMain->ctlTop->findChild<QToolButton *>(QString::fromLatin1(d.Button)) : nullptr;
        if (d.Enabling == weAdvancedServer) {
            if (button)
                button->setVisible(on);
            if (a)
                a->setVisible(on);
        }
        if (button)
            button->setEnabled(on);
        if (a)
            a->setEnabled(on);
    }
    setWidth(frmMain->pnlAdmin, 169 + (g_bPostgresPlus ? TktToolBar::ButtonWidth : 0));
}

void TfrmObject::changeEvent(QEvent *e)
{
    TktDBForm::changeEvent(e);
    // A caption set after the logon reaches the task button whole.
    if (e->type() == QEvent::WindowTitleChange && TaskButton())
        TaskButton()->setText(windowTitle());
}

void TfrmObject::LoadLayout()
{
    TktRegistry reg;
    reg.OpenKey(ObjectLayoutKey(), true);
    QMdiSubWindow *sub = SubWindow();
    int state = 0;
    if (frmMain && frmMain->MDIChildCount() == 1) {
        state = reg.GetInteger(QStringLiteral("WindowState"), 0);
        if (state == 1)
            state = 0;
    }
    if (sub) {
        if (state == 2) {
            sub->showMaximized();
        } else {
            // Without a stored size the window fits into the frame's visible area.
            QSize size = sub->size();
            if (frmMain && frmMain->mdiArea->isVisible())
                size = size.boundedTo(frmMain->mdiArea->viewport()->size());
            sub->resize(reg.GetInteger(QStringLiteral("Width"), size.width()),
                        reg.GetInteger(QStringLiteral("Height"), size.height()));
        }
    }
    const int treeWidth = std::max(reg.GetInteger(QStringLiteral("TreeWidth"), pnlTree->width()), pnlTree->minimumWidth());
    QList<int> sizes = splTree->sizes();
    if (sizes.size() == 2) {
        const int total = sizes.at(0) + sizes.at(1);
        splTree->setSizes({treeWidth, std::max(total - treeWidth, 1)});
    }
}

void TfrmObject::SaveLayout()
{
    TktRegistry reg;
    reg.OpenKey(ObjectLayoutKey(), true);
    reg.WriteInteger(QStringLiteral("WindowState"), StoredWindowState(FrameWindow()));
    WriteWindowSize(reg, FrameWindow());
    reg.WriteInteger(QStringLiteral("TreeWidth"), splTree->sizes().value(0, pnlTree->width()));
}

void TfrmObject::FormClose(TCloseAction &Action)
{
    tmrKeepAlive->stop();
    setStatusText(QString());
    try {
        SaveLayout();
        pnlObject->SaveColumnWidths();
        pnlTree->SaveDisp();
    } catch (const EktError &) {
        // A settings file that cannot be written does not keep the connection open.
    }
    if (!Option.UpdateToCommit) {
        try {
            dbsMain.ExecSQL(QStringLiteral("ROLLBACK"));
        } catch (const EDBError &) {
        }
    }
    // A log-off ends every copy: the copied objects name this connection's objects.
    CopyList().clear();
    dbsMain.Close();
    dbsBG.Close();
    dbsTrace.Close();
    LeaveFrame();
    TktDBForm::FormClose(Action);
}
