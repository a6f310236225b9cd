// The core library's own logon and connection window.
#include "core/fstandin.h"

#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktstsbar.h"
#include "core/ktsub.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Collects the six logon values in a dialog and opens a window that holds the database session
// made from them. ShowLogonRequest hands RunLogon two callbacks, one that runs the form and one
// that builds and shows the window. The window connects inside its constructor, so a refused logon
// leaves as an exception and the window is not shown. The option UpdateToCommit shapes the
// session: when it is off, the constructor begins a transaction and FormClose rolls back whatever
// is still uncommitted before it closes the connection.
TktLogonRequest::TktLogonRequest(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLogon"));
    setWindowTitle(QStringLiteral("データベース接続"));
    auto *form = new QFormLayout(this);
    // Takes the member pointer by reference, so each call both fills that member and adds its row;
    // the order of the calls is the order of the rows.
    auto field = [&](QLineEdit *&edit, const char *name, const char *label) {
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        form->addRow(QString::fromUtf8(label), edit);
    };
    field(txtUserID, "txtUserID", "ユーザーID");
    field(txtPassword, "txtPassword", "パスワード");
    field(txtDBName, "txtDBName", "データベース");
    field(txtHost, "txtHost", "ホスト");
    field(txtPort, "txtPort", "ポート");
    field(txtSchema, "txtSchema", "スキーマ");
    txtPassword->setEchoMode(QLineEdit::Password);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void TktLogonRequest::SetValues(const TLogonValues &v)
{
    txtHost->setText(v.Host);
    txtPort->setText(v.Port);
    txtDBName->setText(v.DBName);
    txtSchema->setText(v.Schema);
    txtUserID->setText(v.UserID);
    txtPassword->setText(v.Password);
}

TLogonValues TktLogonRequest::Values() const
{
    // The values are positional: this order must match the fields of TLogonValues, or, for
    // example, the schema would land in the database name without a compile error.
    return {txtHost->text(), txtPort->text(), txtDBName->text(), txtSchema->text(), txtUserID->text(),
            txtPassword->text()};
}

bool ShowLogonRequest(const TLogonValues &Values, bool AutoPass)
{
    TLogonFlow flow;
    // The form starts with the values passed in and writes them back only on OK, so a cancelled
    // form leaves the caller's values as they were.
    flow.ShowForm = [](TLogonValues &values) {
        TktLogonRequest dialog(frmMain);
        dialog.SetValues(values);
        const bool ok = dialog.exec() == QDialog::Accepted;
        if (ok)
            values = dialog.Values();
        return ok;
    };
    flow.CreateConnection = [](const TLogonValues &values) {
        // The constructor connects and throws on failure, in which case Show() is not reached.
        auto *window = new TktSessionWindow(frmMain, values);
        window->Show();
    };
    return RunLogon(Values, AutoPass, flow);
}

// ---- TktSessionWindow ----------------------------------------------------------------

namespace {

// The server's version as major * 10000 + minor * 100 + patch (15.4 is 150400).
int versionNumber(int serverVersion)
{
    // From version 10 on the server reports major * 10000 + minor.
    return serverVersion >= 100000 ? serverVersion / 10000 * 10000 + serverVersion % 10000 * 100
                                   : serverVersion;
}

} // namespace

TktSessionWindow::TktSessionWindow(QObject *AOwner, const TLogonValues &Values)
    : TktDBForm(AOwner), txtInfo(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("frmObject"));
    dbsMain.SetParam(QStringLiteral("Server"), Values.Host);
    // An empty port means PostgreSQL's usual 5432; other text is passed on as typed.
    dbsMain.SetParam(QStringLiteral("Port"), Values.Port.isEmpty() ? QStringLiteral("5432") : Values.Port);
    dbsMain.SetParam(QStringLiteral("Database"), Values.DBName);
    dbsMain.SetParam(QStringLiteral("User_Name"), Values.UserID);
    dbsMain.SetParam(QStringLiteral("Password"), Values.Password);
    dbsMain.SetParam(QStringLiteral("MetaDefSchema"), Values.Schema);
    dbsMain.SetParam(QStringLiteral("LoginTimeout"), QStringLiteral("15"));
    dbsMain.SetParam(QStringLiteral("CharacterSet"), Option.CharacterSet);
    dbsMain.SetParam(QStringLiteral("ApplicationName"), ApplicationTitle);
    {
        // The inner block limits the wait cursor to the connecting work; the guard restores it on
        // success and on an exception alike.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        try {
            dbsMain.Open();
            const QString version = dbsMain.ExecSQLScalar(QStringLiteral("SELECT version()")).toString();
            // A reported 150004 becomes 150400 here, while 90603, from before version 10, stays as
            // it is.
            DBVer = versionNumber(dbsMain.ServerVersion());
            g_bPostgresPlus = version.contains(QLatin1String("EnterpriseDB"));
            MYSID = dbsMain.BackendPID();
            DBName = Values.DBName;
            // A blank schema leaves the server's own search_path in force. The setting is made
            // before BEGIN because PostgreSQL undoes a SET when the transaction around it is
            // rolled back.
            if (!Values.Schema.trimmed().isEmpty())
                dbsMain.ExecSQL(QStringLiteral("set search_path to ") + QuoteIdent(Values.Schema.trimmed()));
            if (!Option.UpdateToCommit)
                dbsMain.ExecSQL(QStringLiteral("BEGIN"));
            // The two-argument arg() fills %1 and %2 in one pass, so a "%2" inside the caption is
            // not taken for a place marker.
            txtInfo->setPlainText(QStringLiteral("接続先: %1\nサーバー: %2\nプロセスID: %3")
                                      .arg(RecParamCaption(RecParam(), 0), version)
                                      .arg(MYSID));
        } catch (...) {
            // The window never existed for the user: it goes without a trace.
            SubWindow()->deleteLater();
            throw;
        }
    }
    setWindowTitle(ConnectionKey());
    txtInfo->setObjectName(QStringLiteral("txtInfo"));
    txtInfo->setReadOnly(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(txtInfo);
    SetImageIndex(1);
    // Reached only once the connection stands; FormClose makes the matching LeaveFrame call.
    EnterFrame();
    SetTaskCaption(ConnectionKey());
}

QString TktSessionWindow::ConnectionParam(const QString &Name) const
{
    return dbsMain.Param(Name);
}

void TktSessionWindow::ExecuteSQL(const QString &SQLText)
{
    // An error from the statement goes on to the caller, and the guard still restores the cursor.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    dbsMain.ExecSQL(SQLText);
}

void TktSessionWindow::FormClose(TCloseAction &Action)
{
    if (frmMain)
        frmMain->stsMain->SetPanelText(2, QString());
    // The rollback has to come before Close, while the session still exists. Its errors are
    // swallowed so that a lost connection cannot keep the window from closing.
    if (!Option.UpdateToCommit) {
        try {
            dbsMain.ExecSQL(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
    }
    dbsMain.Close();
    LeaveFrame();
    TktDBForm::FormClose(Action);
}
