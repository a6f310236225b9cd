// The execution thread of a debug run.
#include "programs/trdexec.h"

#include "core/ktapp.h"
#include "core/ktsub.h"
#include "platform/db/dbnotices.h"
#include "platform/db/dbquery.h"
#include "programs/debugsql.h"
#include "programs/fexecprc.h"

TDBConnectionParams BackgroundSessionParams(const TDBConnection &Main)
{
    TDBConnectionParams params;
    for (const char *name : {"Server", "Database", "MetaDefSchema", "Port", "User_Name", "Password", "ApplicationName",
                             "LoginTimeout", "CharacterSet", "OSAuthent"}) {
        const QString key = QLatin1String(name);
        if (Main.Params().Has(key))
            params.SetValue(key, Main.Param(key));
    }
    return params;
}

TtrdExec::TtrdExec(TDBConnection *Session, const TDBConnectionParams &Params, TDBQuery *Query, TDBQuery *QueryExec,
                   qint64 Oid, const QString &SearchPath)
    : FSession(Session), FParams(Params), FQuery(Query), FQueryExec(QueryExec), FOid(Oid), FSearchPath(SearchPath)
{
    setObjectName(QStringLiteral("trdExec"));
}

TtrdExec::~TtrdExec()
{
    wait();
}

void TtrdExec::CancelCall()
{
    FSession->Cancel();
}

void TtrdExec::run()
{
    try {
        execute();
    } catch (const std::exception &e) {
        report(TfrmExecProc::esError, ExceptionMessage(e));
    }
}

void TtrdExec::execute()
{
    // The session becomes this thread's own: opened here, closed by the window only after
    // the thread has ended.
    FSession->Close();
    FSession->SetParams(FParams);
    // The debugger learns where to attach from the call's own notice, so it can only ever
    // attach to this call, never to another session's.
    FSession->SetNoticeReceiver([this](const TDBNotice &Notice) {
        const int id = debugsql::ParseBreakNotice(Notice.message);
        if (id == 0)
            FNotices << NoticeLine(Notice);
        else if (FBreakId.exchange(id) == 0)
            emit TargetWaiting(id);
    });
    FSession->SetWaitHook({});
    try {
        FSession->Open();
    } catch (const EDBError &) {
        // Told as the debugger's failure to attach: there is no call to attach to.
    }
    if (!FSession->Connected()) {
        report(TfrmExecProc::esError);
        return;
    }
    FQuery->SetConnection(FSession);
    FQueryExec->SetConnection(FSession);
    FSession->ExecSQL(QStringLiteral("SET statement_timeout TO 86400000"));

    FQuery->SetParamCreate(true);
    FQuery->SetSQL(QString::fromUtf16(debugsql::RegisterTarget));
    FQuery->ParamByName(QStringLiteral("OID")).SetAsLargeInt(FOid);
    try {
        FQuery->Open();
        FQuery->Close();
    } catch (const EDBError &e) {
        report(TfrmExecProc::esError, debugsql::RegistrationErrorText(e.Message()));
        FQuery->Close();
        return;
    }
    if (FSearchPath.isEmpty())
        FSession->ExecSQL(QStringLiteral("set search_path to ") +
                          QuoteCatalogName(FSession->Param(QStringLiteral("MetaDefSchema"))));
    else
        FSession->ExecSQLScalar(QStringLiteral("SELECT pg_catalog.set_config('search_path', :PATH, false)"),
                                {FSearchPath});

    report(TfrmExecProc::esRunning);
    try {
        if (FQueryExec->SQL().left(4).toUpper() == QLatin1String("DO $")) {
            FQueryExec->ExecSQL();
        } else {
            FQueryExec->Open();
            FQueryExec->FetchAll();
        }
        FCallEnded = true;
        report(TfrmExecProc::esComplete);
    } catch (const EDBError &e) {
        FCallEnded = true;
        if (debugsql::IsUserCancel(e))
            report(TfrmExecProc::esCancel);
        else
            report(TfrmExecProc::esError, ExceptionMessage(e));
    }

    // The debugger may still wait in a step for a call that has ended: its statement is
    // cancelled. Only the debugger session of this run is named; none before it has connected.
    if (const int pid = FDebuggerPid; pid > 0) {
        try {
            FQuery->SetSQL(QString::fromUtf16(debugsql::CancelDebugger));
            FQuery->ParamByName(QStringLiteral("PID")).SetAsInteger(pid);
            FQuery->Open();
        } catch (const EDBError &) {
        }
        FQuery->Close();
    }
}
