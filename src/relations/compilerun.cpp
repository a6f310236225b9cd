// The execution patterns of an editor's compile.
#include "relations/compilerun.h"

#include "connection/fobject.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktdbform.h"
#include "core/ktmsg.h"
#include "core/ktfiles.h"
#include "core/ktstsbar.h"
#include "core/ktsub.h"
#include "relations/ddlscript.h"
#include "relations/fddlexec.h"
#include "relations/fddlprev.h"
#include "platform/db/dbbackend.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/textcodec.h"

#include <QIODevice>

namespace {

void call(const std::function<void()> &step)
{
    if (step)
        step();
}

// One unit of work on the session: started, then committed or rolled back exactly once.
class TUnit {
public:
    TUnit(TDBConnection &Session, const TCompileSteps &Steps) : m_session(Session), m_steps(Steps) {}

    void Start()
    {
        m_depth = m_session.TransactionDepth();
        m_session.StartTransaction();
        m_open = true;
    }
    // Start, a failure shown: false when the unit could not be begun.
    bool TryStart()
    {
        try {
            Start();
            return true;
        } catch (const std::exception &e) {
            if (!dynamic_cast<const EAbort *>(&e) && m_steps.Show)
                m_steps.Show(e);
            return false;
        }
    }
    void Commit()
    {
        // A statement of the unit failed while stopping was off: the transaction is
        // aborted, and committing it would only roll it back (or, for a savepoint, fail
        // and leave it open).
        if (m_session.TransactionStatus() == TDBTxStatus::Failed)
            throw EDBError::client(dbmsg::rolledBack());
        m_session.Commit();
        m_open = false;
    }
    // Only while the unit is ours: after its commit a rollback would reach the user's own
    // transaction. A failed rollback is reported; the first error stays the one that
    // ended the compile.
    void Rollback()
    {
        if (!m_open)
            return;
        m_open = false;
        if (m_session.TransactionDepth() > m_depth) {
            try {
                m_session.Rollback();
            } catch (const std::exception &e) {
                if (m_steps.Show)
                    m_steps.Show(e);
            }
        }
        call(m_steps.RolledBack);
    }

private:
    TDBConnection &m_session;
    const TCompileSteps &m_steps;
    int m_depth = 0;
    bool m_open = false;
};

// Work after which the execution window is waited for, also when the work failed (the
// user reads the failure there before the exception travels on).
template <typename Work>
void ThenWait(const TCompileSteps &Steps, Work &&work)
{
    try {
        work();
    } catch (...) {
        call(Steps.Wait);
        throw;
    }
    call(Steps.Wait);
}

void show(const TCompileSteps &Steps, const std::exception &e)
{
    if (dynamic_cast<const EAbort *>(&e))
        return;
    if (Steps.Show)
        Steps.Show(e);
}

} // namespace

bool RunCompilePattern(TCompilePattern Pattern, TDBConnection &Session, const TCompileSteps &Steps)
{
    TUnit unit(Session, Steps);
    switch (Pattern) {
    case TCompilePattern::A:
    case TCompilePattern::C:
        if (!unit.TryStart())
            return false;
        try {
            if (Pattern == TCompilePattern::A) {
                call(Steps.Run);
                unit.Commit();
                call(Steps.Finish);
                call(Steps.Wait);
            } else {
                // The window says the run is complete as soon as its script has run: the unit
                // is committed then, not when the user closes the window, which may be much
                // later (its locks would be held as long). A run that stopped keeps the unit
                // open while the window stands, so that 継続 goes on inside it.
                ThenWait(Steps, [&] {
                    call(Steps.Run);
                    unit.Commit();
                });
                call(Steps.Finish);
            }
            return true;
        } catch (const std::exception &) {
            unit.Rollback();
            return false;
        }
    case TCompilePattern::B1:
        try {
            unit.Start();
            ThenWait(Steps, [&] {
                call(Steps.Run);
                unit.Commit();
            });
            call(Steps.Finish);
            return true;
        } catch (const std::exception &e) {
            unit.Rollback();
            show(Steps, e);
            return false;
        }
    case TCompilePattern::B2: {
        bool done = false;
        try {
            unit.Start();
        } catch (const std::exception &e) {
            call(Steps.Wait);
            show(Steps, e);
            return false;
        }
        try {
            call(Steps.Run);
            unit.Commit();
            call(Steps.Finish);
            done = true;
        } catch (const std::exception &) {
            unit.Rollback();
        }
        call(Steps.Wait);
        return done;
    }
    case TCompilePattern::D:
        try {
            ThenWait(Steps, [&] { call(Steps.Run); });
            call(Steps.Finish);
            return true;
        } catch (const std::exception &e) {
            show(Steps, e);
            return false;
        }
    case TCompilePattern::E:
        if (!unit.TryStart())
            return false;
        try {
            call(Steps.Run);
            unit.Commit();
            ShowMessageBox(QStringLiteral("コンパイルは正常に終了しました。")
                               + (Session.InTransaction() ? QStringLiteral("\n") + PendingDDLText() : QString()),
                           MB_OK | MB_ICONINFORMATION);
            call(Steps.Finish);
            return true;
        } catch (const std::exception &e) {
            unit.Rollback();
            if (!dynamic_cast<const EAbort *>(&e))
                ShowMessageBox(ExceptionMessage(e), MB_OK | MB_ICONERROR);
            return false;
        }
    }
    return false;
}

bool CompileObject(TfrmObject *Owner, const TCompileRequest &Request)
{
    call(Request.Validate);
    QStringList script = Request.BuildScript ? Request.BuildScript() : QStringList();
    if (TrimText(script.join(u'\n')).isEmpty()) {
        ShowMessageBox(QStringLiteral("変更箇所が見つかりませんでした。"), MB_OK | MB_ICONWARNING);
        call(Request.NothingChanged);
        return false;
    }
    if (Request.Preview && !TfrmDDLPreview::ShowWindow(script, Request.Schema, Request.ObjName))
        return false;
    std::unique_ptr<TOutsideTransaction> outside;
    if (Request.OutsideTransaction)
        outside = std::make_unique<TOutsideTransaction>(Owner);
    if (!Request.IsNew)
        call(Request.SaveBefore);
    TDBConnection *side = outside ? outside->Side() : nullptr;
    TCompileSteps steps;
    if (Request.Pattern == TCompilePattern::E && Request.RunScript)
        steps.Run = [&Request, &script] { Request.RunScript(script); };
    else if (Request.Pattern == TCompilePattern::E)
        steps.Run = [Owner, &script] { Owner->ExecuteSQL(script, false); };
    else
        steps.Run = [Owner, &script, side] { TfrmDDLExec::ShowWindow(Owner, script, side); };
    steps.Wait = [] { TfrmDDLExec::WaitProc(); };
    steps.Finish = Request.Finish;
    steps.Show = [](const std::exception &e) { ShowException(e); };
    steps.RolledBack = [] { TfrmDDLExec::UnitRolledBack(); };
    TDBConnection &session = side ? *side : Owner->dbsMain;
    const bool done = RunCompilePattern(Request.Pattern, session, steps);
    // Said last, after the lists the editor's finish refreshed.
    if (done && Request.Pattern != TCompilePattern::E && session.Connected() && session.InTransaction() && frmMain)
        frmMain->stsMain->SetPanelText(2, Owner->TransactionCaption() + QStringLiteral(" ") + PendingDDLText());
    return done;
}

TOutsideTransaction::TOutsideTransaction(TfrmObject *Owner) : m_owner(Owner)
{
    if (!Owner->dbsMain.InTransaction() && !Owner->dbsMain.ManualTransactions())
        return;
    m_side = std::make_unique<TDBConnection>();
    m_side->SetParams(Owner->dbsMain.Params());
    m_side->SetWaitHook(Owner->dbsMain.WaitHook());
    m_side->Open();
}

TOutsideTransaction::~TOutsideTransaction() = default;

TDBConnection &TOutsideTransaction::Session() const
{
    return m_side ? *m_side : m_owner->dbsMain;
}

void TOutsideTransaction::ExecuteSQL(const QString &Statement)
{
    if (m_side)
        m_side->ExecSQL(Statement);
    else
        m_owner->ExecuteSQL(Statement);
}

void PutEditorScript(QStringList Lines, QIODevice &Stream, bool MemoryStream)
{
    RemoveEmptyLines(Lines);
    const QString text = LinesToText(Lines, QStringLiteral("\r\n"));
    Stream.write(EncodeText(text, MemoryStream ? TTextEncoding::UTF16LE : GetFileEncoding()));
}

void WriteEditorScript(QStringList Lines, QIODevice &Stream, bool MemoryStream)
{
    PutEditorScript(std::move(Lines), Stream, MemoryStream);
    Abort();
}
