// The frame's connection commands: log-off, and COMMIT or ROLLBACK on the current
// connection window, with the session put back into a transaction when the options ask.
#include "core/fmain.h"

#include "core/ktapp.h"
#include "core/ktdbform.h"
#include "core/ktoptions.h"
#include "core/ktstsbar.h"

#include <QComboBox>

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
    endTransaction(QStringLiteral("COMMIT"));
}

void TfrmMain::actDBRollbackExecute()
{
    endTransaction(QStringLiteral("ROLLBACK"));
}

void TfrmMain::endTransaction(const QString &Command)
{
    TktDBForm *form = CurrentForm();
    if (!form)
        return;
    const auto begin = [form] {
        if (!Option.UpdateToCommit)
            form->ExecuteSQL(QStringLiteral("BEGIN"));
    };
    try {
        try {
            form->ExecuteSQL(Command);
        } catch (...) {
            // A COMMIT can fail (a deferred constraint) and end the transaction all the
            // same: the user's next changes must still wait for a commit of their own.
            try {
                begin();
            } catch (...) {
            }
            throw;
        }
        stsMain->SetPanelText(2, QStringLiteral("現行データベース [ ") + form->ConnectionParam(QStringLiteral("User_Name"))
                                     + QStringLiteral(" @ ") + form->ConnectionParam(QStringLiteral("Database"))
                                     + QStringLiteral(" ] のトランザクションを ") + Command + QStringLiteral(" しました。"));
        begin();
    } catch (...) {
        ShowCurrentException();
    }
}

void TfrmMain::UpdateToCommitChanged(bool OldValue)
{
    if (Option.UpdateToCommit == OldValue)
        return;
    const QString command = Option.UpdateToCommit ? QStringLiteral("COMMIT") : QStringLiteral("BEGIN");
    for (int i = 0; i < cmbDBName->count(); ++i) {
        auto *form = qobject_cast<TktDBForm *>(cmbDBName->itemData(i).value<QObject *>());
        if (!form)
            continue;
        try {
            form->ExecuteSQL(command);
        } catch (...) {
            ShowCurrentException();
        }
    }
}

void TfrmMain::actFileExitExecute()
{
    close();
}
