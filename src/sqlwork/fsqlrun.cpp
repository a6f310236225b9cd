// The SQL window's run: the history entry, the statements one by one on their result
// frames and pages, the rows-affected and error boxes, the elapsed time, and plan mode.
#include "sqlwork/fsql.h"

#include "connection/fobjectsql.h"
#include "controls/ktdbgrid.h"
#include "controls/ktgrid.h"
#include "controls/rdata.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktdbform.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktstsbar.h"
#include "core/ktsub.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbnotices.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "platform/errors.h"
#include "sqlwork/fsqltext.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

const TPlanFrameHooks &PlanFrameHooks();
const TSQLHistoryHooks &SQLHistoryHooks();

namespace {

// Rows a SELECT reads before the run goes on: about a screenful, so that an error the
// server raises among the first rows is the statement's error, not the grid's.
constexpr qsizetype FirstRows = 100;

// How often the elapsed time is repainted while a script runs.
constexpr qint64 StatusInterval = 100;

} // namespace

struct TfrmSQL::TRunState {
    QStringList RunLines;
    qint64 Elapsed = 0;
    bool Quiet = false;     // no further rows-affected boxes
    bool Continue = false;  // go on after an error
    TfraData *ExecFrame = nullptr;
    int LastLine() const { return int(RunLines.size()) - 1; }
};

void TfrmSQL::actExecExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (FRun.Running() || !actExecEnabled())
        return;
    // The user's statements, wherever the Run was asked for.
    const TDBConnection::TUsersWork users(OwnerForm() ? OwnerForm()->MainConnection() : nullptr);
    // A Run reads every result again: an edit not posted in them, and a statement still
    // read whose stop undoes what it wrote, are asked about first.
    if (frmMain && !frmMain->RereadConfirmed(this))
        return;
    // What the question stopped is said past the run's own texts.
    QStringList stopped;
    for (const QPointer<TfraData> &frame : std::as_const(fraDatas))
        if (frame && !frame->StoppedStatus().isEmpty() && !stopped.contains(frame->StoppedStatus()))
            stopped.append(frame->StoppedStatus());
    FRunNote = stopped.join(QLatin1Char(' '));
    QPointer<TfrmSQL> self(this);
    const TRunControl::TScope running(FRun, [this] {
        actOpen->setEnabled(true);
        cmbDBName->setEnabled(true);
        UpdateActions();
        txtSQL->CloseCodeAssist();
    });
    // While a statement waits the window keeps answering; what would pull the session
    // or the text from under the run waits for its end.
    actExec->setEnabled(false);
    actOpen->setEnabled(false);
    cmbDBName->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto cursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });

    if (txtSQL->Modified() && TRunControl::WriteHistory(txtSQL->Lines()->Text()).has_value())
        FLog = 0;
    txtSQL->SetModified(false);

    clearResults();
    FStatusPending.clear();
    const QString selected = Option.UsePartial ? txtSQL->SelText() : QString();
    const QStringList runLines = selected.isEmpty() ? txtSQL->Lines()->ToStringList() : RunLinesOfText(selected);

    if (btnExplan->isChecked()) {
        runPlan(runLines);
        return;
    }
    TRunState run;
    run.RunLines = runLines;
    FIsSelect = false;
    QList<TRunStatement> statements = SplitRunStatements(runLines);
    for (TRunStatement &statement : statements) {
        if (!RunStatement(run, statement) || !self || FRun.StopRequested())
            break;
        // Between statements the window repaints, and Esc ends the script.
        if (IsEscapePressed() || !self)
            break;
    }
    if (!self)
        return;
    // From now on a statement of another window on the session leaves the rest of a
    // large result unread, rather than take it all into memory first; the frame says so.
    // A statement that may write is read to its end instead: stopping it would undo its work
    // unasked.
    // Only rows still to come can be stopped: the catalog is asked only then.
    for (const QPointer<TfraData> &frame : std::as_const(fraDatas))
        if (frame && !frame->qryData->FetchedAll())
            frame->qryData->SetStopWhenOvertaken(!frame->qryData->MayWrite());
    // The last time a script repainted may be older than its end.
    if (!FStatusPending.isEmpty())
        setStatusText(FStatusPending);
}

QString TfrmSQL::ResultCaption(const TfraData &Frame) const
{
    for (int i = 0; pagData && i < pagData->count(); ++i)
        if (pagData->widget(i)->isAncestorOf(&Frame))
            return pagData->tabText(i);
    return {};
}

bool TfrmSQL::RereadResult(TfraData &Frame)
{
    Q_UNUSED(Frame);
    // The window's statements run again, each of them: one that may write is named first.
    QList<const TDBQuery *> again;
    for (const QPointer<TfraData> &frame : std::as_const(fraDatas))
        if (frame && !frame->qryData->SQL().isEmpty() && !again.contains(frame->qryData))
            again.append(frame->qryData);
    if (frmMain && !frmMain->RunAgainConfirmed(again))
        return true;
    actExecExecute(nullptr);
    return true;
}

void TfrmSQL::clearResults()
{
    for (const QPointer<TfraData> &frame : std::as_const(fraDatas)) {
        if (!frame || frame == fraData)
            continue;
        frame->grdData1->SetDataSource(nullptr);
        frame->grdData2->SetDataSource(nullptr);
        delete frame.data();
    }
    fraDatas.clear();
    FSQLCount = 0;
    while (pagData && pagData->count() > 1) {
        QWidget *page = pagData->widget(pagData->count() - 1);
        pagData->removeTab(pagData->count() - 1);
        delete page;
    }
    FTab = 0;
}

TfraData *TfrmSQL::resultFrame()
{
    while (fraDatas.size() < FSQLCount + 1)
        fraDatas.append(nullptr);
    if (!FIsSelect) {
        fraDatas[FSQLCount] = fraData;
        return fraData;
    }
    int n = FSQLCount;
    const auto taken = [this](int number) {
        return findChild<TfraData *>(QStringLiteral("fraData") + QString::number(number)) != nullptr;
    };
    while (taken(n))
        ++n;
    auto *frame = new TfraData(FHiddenResults);
    frame->setObjectName(QStringLiteral("fraData") + QString::number(n));
    frame->SetTableName(QStringLiteral("SQL(%1)").arg(n + 1));
    frame->SetConnection(OwnerForm() ? OwnerForm()->MainConnection() : nullptr);
    if (frame->GridType() != fraData->GridType())
        frame->btnGridTypeClick();
    fraDatas[FSQLCount] = frame;
    return frame;
}

bool TfrmSQL::RunStatement(TRunState &Run, TRunStatement &Statement)
{
    // The editor line the statement's text starts on, once its remark lines are gone.
    int firstLine = Statement.StartLine;
    for (const QString &line : std::as_const(Statement.Lines)) {
        if (!IsRemarkLine(line))
            break;
        ++firstLine;
    }
    StripRemarkLines(Statement.Lines);
    const QString text = StatementText(Statement.Lines);
    if (TrimText(text).isEmpty())
        return true;
    if (!OwnerForm())
        return false;

    bool goOn = true;
    TDBCommandKind kind = skUnknown;
    // What the server said beside a statement it ran (a ROLLBACK with no transaction open
    // warns), shown with its result.
    QStringList notices;
    QString sent;
    QElapsedTimer started;
    try {
        // Sent as it is, the server would refuse it and leave the transaction failed.
        if (HoldsSeveralStatements(text))
            throw EktError(SeveralStatementsText());
        // A statement that returns no rows after the run's first SELECT is never shown:
        // one hidden frame serves all of them.
        TfraData *frame = nullptr;
        if (FIsSelect && !ReturnsRows(ClassifyStatement(text))) {
            while (fraDatas.size() < FSQLCount + 1)
                fraDatas.append(nullptr);
            if (!Run.ExecFrame)
                Run.ExecFrame = resultFrame();
            frame = Run.ExecFrame;
            fraDatas[FSQLCount] = frame;
        } else {
            frame = resultFrame();
        }
        TDBQuery *query = frame->qryData;
        query->Close();
        query->SetParamCreate(CreatesParams(text));
        query->SetSQL(text);
        if (!BindParameters(query))
            throw EAbort();

        started.start();
        kind = query->CommandKind();
        sent = TextWithoutFinalSemicolon(query->SQL(), kind);
        if (sent != query->SQL())
            query->SetSQL(sent); // parameters keep their values by name

        if (ReturnsRows(kind)) {
            if (FTab > 0) {
                auto *page = new QWidget(pagData);
                page->setObjectName(QStringLiteral("tabData") + QString::number(FTab + 1));
                auto *layout = new QVBoxLayout(page);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(frame);
                frame->show();
                pagData->addTab(page, QStringLiteral("結果") + QString::number(FTab + 1));
            }
            ++FTab;
            frame->SetSQL(sent);
            const bool readOnly = !frame->btnUpdate->isChecked();
            query->SetReadOnly(readOnly);
            frame->SetGridsReadOnly(readOnly);
            // Esc stops a long read; the rows read so far stay. The run's own later
            // statements take the rest of the rows first, as the script asked for them all.
            query->SetFetchProgress([](qsizetype) { return !IsEscapePressed(); });
            query->SetStopWhenOvertaken(false);
            // Whether a stop of it undoes work rests on what its views call, too.
            query->SetLearnWrites(true);
            // The first rows are painted before the rest of a small result is read.
            query->SetReadSmallResultAhead(false);
            query->Open();
            // A statement that locks rows holds them all, as it would when executed; it
            // is read to its end so that the server runs it to its end.
            if (kind == skSelectForLock)
                query->FetchAll();
            else
                query->FetchTo(FirstRows);
        } else {
            frame->SetSQL(QString());
            const TDBConnection *session = OwnerForm()->MainConnection();
            const quint64 serial = session ? session->TransactionSerial() : 0;
            {
                std::optional<TDBNoticeCollector> collector;
                if (TDBConnection *main = OwnerForm()->MainConnection())
                    collector.emplace(*main);
                query->ExecSQL();
                if (collector)
                    notices = collector->Lines();
            }
            for (int i = 0; i < query->ParamCount() && i + 1 < grdParam->RowCount(); ++i)
                grdParam->SetCells(1, i + 1, query->Params(i).AsString());
            // The user's own ROLLBACK ended the transaction: what the windows show of it is
            // read again, as after File > Rollback.
            if (session && session->TransactionSerial() != serial && AsksForRollback(TransactionEffect(sent), sent)
                && frmMain)
                frmMain->TellRolledBack(OwnerForm());
        }
        Run.Elapsed += started.elapsed();
        showElapsed(Run.Elapsed, false);
        // A result still waiting for its key lookup is decided by the frame once shown.
        if (!query->CanModify() && !query->KeyLookupPending())
            frame->btnUpdate->setChecked(false);

        if (!ReturnsRows(kind) && !Run.Quiet) {
            TCheckList checks;
            if (Statement.EndLine < Run.LastLine())
                checks.append({QStringLiteral("以降の結果ダイアログを表示しない"), &Run.Quiet});
            const QString result = RowsAffectedText(query->RowsAffected());
            ShowCheckMessageBox(notices.isEmpty() ? result : result + QLatin1Char('\n') + notices.join(QLatin1Char('\n')),
                                MB_OK | MB_ICONINFORMATION, checks);
        }
    } catch (const EAbort &) {
        goOn = false;
    } catch (const std::exception &e) {
        // A COMMIT the server answered with a rollback ended the transaction and its work:
        // every window hears of it, and the status bar keeps saying it after the time.
        if (const auto *db = dynamic_cast<const EDBError *>(&e);
            db && db->TxOutcome() == TDBTxOutcome::RolledBack && frmMain && OwnerForm()) {
            const QString told = frmMain->TellServerRollback(OwnerForm(), OwnerForm()->TransactionCaption());
            FRunNote = FRunNote.isEmpty() ? told : FRunNote + QLatin1Char(' ') + told;
            if (!started.isValid())
                setStatusText(ElapsedTimeText(Run.Elapsed));
        }
        // A statement stopped or refused took its time all the same: a lock wait ended
        // by Esc is most of a run's time.
        if (started.isValid()) {
            Run.Elapsed += started.elapsed();
            showElapsed(Run.Elapsed, true);
        }
        // With what the session did about the user's transaction (the data layer has settled
        // it: the session is usable again while the box is shown).
        const QString message = ExceptionMessage(e);
        txtSQL->setFocus();
        // Where the server says the statement went wrong, as an offset in the editor's
        // text (lines counted with their CR LF); -1 when it does not say.
        int errorAt = -1;
        if (const auto *db = dynamic_cast<const EDBError *>(&e); db && db->Position() > 0 && !sent.isEmpty()) {
            const qsizetype lead = text.indexOf(sent);
            if (lead >= 0 && db->Position() <= sent.size() + 1) {
                errorAt = int(lead) + db->Position() - 1;
                for (int line = 0; line < firstLine && line < Run.RunLines.size(); ++line)
                    errorAt += int(Run.RunLines.at(line).size()) + 2;
            }
        }
        LocateError(message, Statement.EndLine, Statement.StartLine, Run.RunLines, errorAt);
        TCheckList checks;
        if (Statement.EndLine < Run.LastLine())
            checks.append({QStringLiteral("処理を続行する"), &Run.Continue});
        ShowCheckMessageBox(message, MB_OK | MB_ICONWARNING, checks);
        goOn = Run.Continue;
    }
    Statement.Lines.clear();
    if (ReturnsRows(kind))
        FIsSelect = true;
    ++FSQLCount;
    return goOn;
}

void TfrmSQL::runPlan(const QStringList &RunLines)
{
    const TPlanFrameHooks &hooks = PlanFrameHooks();
    if (!fraExplan || !hooks.ShowData || !hooks.PlanQuery)
        return;
    QStringList lines;
    for (const QString &line : RunLines) {
        if (IsStatementSeparator(line))
            break;
        lines.append(line);
    }
    StripRemarkLines(lines);
    const QString text = StatementText(lines);
    QElapsedTimer started;
    try {
        TDBQuery *query = hooks.PlanQuery(fraExplan);
        query->Close();
        query->SetSQL(text);
        if (!BindParameters(query))
            return;
        started.start();
        hooks.ShowData(fraExplan, text);
        showElapsed(started.elapsed(), true);
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        if (started.isValid())
            showElapsed(started.elapsed(), true);
        txtSQL->setFocus();
        LocateError(ExceptionMessage(e), txtSQL->Lines()->Count() - 1, 0, txtSQL->Lines()->ToStringList());
        ShowMessageBox(ExceptionMessage(e), MB_OK | MB_ICONERROR);
    }
}

void TfrmSQL::showElapsed(qint64 Milliseconds, bool Now)
{
    if (!frmMain || !frmMain->stsMain)
        return;
    const QString text = ElapsedTimeText(Milliseconds);
    // A script of many short statements repaints the time a few times a second only.
    if (Now || !FStatusShown.isValid() || FStatusShown.elapsed() >= StatusInterval) {
        setStatusText(text);
        FStatusShown.start();
    } else {
        FStatusPending = text;
    }
}

void TfrmSQL::setStatusText(const QString &Text)
{
    const QString text = FRunNote.isEmpty() ? Text : Text + QLatin1Char(' ') + FRunNote; // Text may be the pending text
    FStatusPending.clear();
    if (frmMain && frmMain->stsMain)
        frmMain->stsMain->SetPanelText(2, text);
}
