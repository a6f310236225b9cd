// The frame's connection commands: log-off, and COMMIT or ROLLBACK of the user's
// transaction on the current connection window, each saying what became of the work.
#include "core/fmain.h"

#include "core/ktapp.h"
#include "core/ktdbform.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktstsbar.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>

void TfrmMain::actDBLogoffExecute()
{
    try {
        if (TktDBForm *form = CurrentForm()) {
            form->Show();
            if (form->SubWindow())
                form->SubWindow()->close();
            else
                form->close();
        }
    } catch (...) {
    }
}

void TfrmMain::actDBCommitExecute()
{
    endTransaction(true);
}

void TfrmMain::actDBRollbackExecute()
{
    endTransaction(false);
}

namespace {

// The box of a commit that did not commit: the server's refusal, or the rollback it
// answered a failed transaction with and the statement (`Culprit`) that had failed it,
// and what that took with it.
QString notCommittedText(const QString &Caption, const EDBError &Error, const QString &Culprit)
{
    QString text = Caption + QStringLiteral(" のトランザクションはコミットされていません。\n\n");
    if (Error.Message() != dbmsg::rolledBack())
        return text + Error.FullMessage() + QStringLiteral("\n\n") + UncommittedWorkLostText();
    return text + RolledBackWorkText(Error.AbortedBy().isEmpty() ? Culprit : Error.AbortedBy());
}

// The status bar's text for a connection lost with or without a transaction open.
QString connectionLostStatus(const QString &Caption, bool TransactionLost)
{
    return Caption + QStringLiteral(" との接続が切断されました。")
        + (TransactionLost ? QStringLiteral("開いていたトランザクションは取り消され、コミットしていない変更は保存されていません。")
                           : QString());
}

} // namespace

void TfrmMain::endTransaction(bool Commit)
{
    TktDBForm *form = CurrentForm();
    if (!form)
        return;
    const QString caption = QStringLiteral("現行データベース ") + form->TransactionCaption();
    TDBConnection *session = form->MainConnection();
    const QString culprit = session ? session->AbortingStatement() : QString();
    // What the windows show of the session can differ from the server after a rollback
    // only when the transaction had changed something; a failed one may have, and a COMMIT
    // that ends in a rollback had.
    const bool changed = Commit || (session && session->TransactionStatus() == TDBTxStatus::Failed)
        || form->TransactionHoldsWork();
    bool ended = false;
    try {
        ended = Commit ? form->CommitWork() : form->RollbackWork();
    } catch (const EDBError &e) {
        // A lost session took its transaction with it: nothing is committed, nothing is
        // left to end, and no BEGIN can follow until the user logs on again.
        if (e.IsSessionLost()) {
            if (e.TransactionLost())
                tellTransactionLost(form, caption);
            stsMain->SetPanelText(2, connectionLostStatus(caption, e.TransactionLost()));
            ShowMessageBox((Commit && e.TransactionLost()
                                ? caption + QStringLiteral(" のトランザクションはコミットされていません。\n\n")
                                : QString())
                               + ExceptionMessage(e),
                           MB_OK | MB_ICONERROR);
            return;
        }
        // A COMMIT the server refused or answered by a rollback ended the transaction
        // all the same.
        if (!Commit) {
            ShowException(e);
            return;
        }
        stsMain->SetPanelText(2, RolledBackStatusText(caption));
        ShowMessageBox(notCommittedText(caption, e, culprit), MB_OK | MB_ICONERROR);
        TellServerRollback(form, caption);
        return;
    } catch (...) {
        ShowCurrentException();
        return;
    }
    // With the transaction left to the user, the session begins the next one with the
    // user's next statement (SetManualTransactions), as the server's own client does: the
    // windows' reads after the commit stay outside it, and the user's SET TRANSACTION can
    // still come first in it.
    if (ended && !Commit && changed)
        tellRolledBack(form);
    if (!ended)
        stsMain->SetPanelText(2, caption + QStringLiteral(" に開いているトランザクションはありません。")
                                     + (Commit ? QStringLiteral("コミットする変更はありません。")
                                               : QStringLiteral("ロールバックする変更はありません。")));
    else
        stsMain->SetPanelText(2, caption + QStringLiteral(" のトランザクションを ")
                                     + (Commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"))
                                     + QStringLiteral(" しました。"));
}

QString TfrmMain::TellServerRollback(TktDBForm *Form, const QString &Caption)
{
    tellRolledBack(Form);
    // Said after the windows that read anew wrote their own messages.
    const QString told = RolledBackStatusText(Caption);
    stsMain->SetPanelText(2, told);
    return told;
}

void TfrmMain::tellRolledBack(TktDBForm *Form)
{
    // A window may close while another reads again.
    const QPointer<TktDBForm> form(Form);
    QList<QPointer<TktMDIChild>> children;
    for (TktMDIChild *child : MDIChildList())
        children.append(child);
    for (const QPointer<TktMDIChild> &child : std::as_const(children))
        if (child && form)
            child->WMKtRolledBack(form);
}

void TfrmMain::noticeLostTransactions()
{
    // A window that met the loss may still be busy with it (its error box, a wait): the
    // windows are told once it is done.
    if (InWait() || QApplication::activeModalWidget())
        return;
    for (int i = 0; i < cmbDBName->count(); ++i) {
        TktDBForm *form = ConnectionOfBoxItem(cmbDBName, i);
        TDBConnection *session = form ? form->MainConnection() : nullptr;
        if (session && session->TransactionLost() && !FLostTold.contains(form))
            tellTransactionLost(form, form->TransactionCaption());
    }
}

void TfrmMain::tellTransactionLost(TktDBForm *Form, const QString &Caption)
{
    FLostTold.removeAll(nullptr);
    if (FLostTold.contains(Form))
        return;
    FLostTold.append(Form);
    tellRolledBack(Form);
    stsMain->SetPanelText(2, connectionLostStatus(Caption, true));
}

void TfrmMain::UpdateToCommitChanged(bool OldValue)
{
    if (Option.UpdateToCommit == OldValue)
        return;
    QList<TktDBForm *> forms;
    for (int i = 0; i < cmbDBName->count(); ++i)
        if (TktDBForm *form = ConnectionOfBoxItem(cmbDBName, i))
            forms.append(form);
    if (!Option.UpdateToCommit) {
        for (TktDBForm *form : std::as_const(forms)) {
            // The next statement of the user's begins the transaction.
            if (TDBConnection *session = form->MainConnection())
                session->SetManualTransactions(true);
        }
        return;
    }
    // Auto-commit commits what each transaction holds: the user says so first, knowing
    // which connections that touches.
    QStringList holding;
    for (TktDBForm *form : std::as_const(forms)) {
        TDBConnection *session = form->MainConnection();
        if (session && session->TransactionStatus() == TDBTxStatus::Failed)
            holding.append(QStringLiteral("  ") + form->TransactionCaption()
                           + QStringLiteral("（エラーで中断されたトランザクション: コミットできず、変更は取り消されます）"));
        else if (form->TransactionHoldsWork())
            holding.append(QStringLiteral("  ") + form->TransactionCaption());
    }
    if (!holding.isEmpty()
        && ShowMessageBox(QStringLiteral("自動コミットに切り替えると、次の接続のコミットしていない変更をコミットします。\n")
                              + holding.join(QLatin1Char('\n'))
                              + QStringLiteral("\n\nコミットして切り替えますか？\n"
                                               "[いいえ] では切り替えず、変更はコミットしないまま残ります。"),
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
               != IDYES) {
        Option.UpdateToCommit = OldValue;
        return;
    }
    for (TktDBForm *form : std::as_const(forms)) {
        TDBConnection *session = form->MainConnection();
        if (session)
            session->SetManualTransactions(false);
        const QString culprit = session ? session->AbortingStatement() : QString();
        try {
            form->CommitWork();
        } catch (const EDBError &e) {
            ShowMessageBox(notCommittedText(form->TransactionCaption(), e, culprit), MB_OK | MB_ICONERROR);
        } catch (...) {
            ShowCurrentException();
        }
    }
}

void TfrmMain::actFileExitExecute()
{
    close();
}

void TfrmMain::showAbortedTransaction()
{
    // While a statement runs its wait is shown; a transaction that failed meanwhile may yet
    // go back to a savepoint.
    QString text;
    for (int i = 0; i < cmbDBName->count() && text.isEmpty(); ++i) {
        TktDBForm *form = ConnectionOfBoxItem(cmbDBName, i);
        TDBConnection *session = form ? form->MainConnection() : nullptr;
        if (!session || !session->Connected())
            continue;
        if (session->Busy())
            return;
        if (session->TransactionStatus() == TDBTxStatus::Failed)
            text = AbortedTransactionText(form->TransactionCaption());
    }
    const QString shown = stsMain->PanelText(2);
    if (!text.isEmpty() && shown != text) {
        stsMain->SetPanelText(2, text, false);
        FAbortedShown = text;
    } else if (text.isEmpty() && !FAbortedShown.isEmpty()) {
        // The transaction ended some other way than the frame's commands, which say so.
        if (shown == FAbortedShown)
            stsMain->SetPanelText(2, QString(), false);
        FAbortedShown.clear();
    }
}
