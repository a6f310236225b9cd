// The connection window's shared part and the logon hand-over.
#include "core/ktdbform.h"

#include "core/fmain.h"
#include "core/fstandin.h"
#include "core/ktapp.h"
#include "core/ktreg.h"

#include <QComboBox>

TktDBForm::TktDBForm(QObject *AOwner)
    : TktMDIChild(AOwner, true)
{
}

TktDBForm::~TktDBForm()
{
    LeaveFrame();
}

TRecParam TktDBForm::RecParam() const
{
    return MakeRecParam(ConnectionParam(QStringLiteral("Server")), ConnectionParam(QStringLiteral("Database")),
                        ConnectionParam(QStringLiteral("MetaDefSchema")), ConnectionParam(QStringLiteral("Port")),
                        ConnectionParam(QStringLiteral("User_Name")), ConnectionParam(QStringLiteral("Password")));
}

QString TktDBForm::ConnectionKey() const
{
    return RecParamCaption(RecParam(), 0);
}

bool TktDBForm::CloseQuery()
{
    for (TktMDIChild *w : OwnedWindows())
        if (!(frmMain ? frmMain->AskCloseQuery(w) : w->CloseQuery()))
            return false;
    return true;
}

void TktDBForm::Activated()
{
    if (frmMain)
        frmMain->SelectConnectionItem(ConnectionKey());
    TktMDIChild::Activated();
}

void TktDBForm::EnterFrame()
{
    if (FEntered || !frmMain)
        return;
    FEntered = true;
    QComboBox *box = frmMain->cmbDBName;
    box->addItem(ConnectionKey(), QVariant::fromValue<QObject *>(this));
    box->setCurrentIndex(box->count() - 1);
    frmMain->cmbDBNameChange();
    frmMain->BroadcastDBChange();
    frmMain->ApplyObjectListStyle(this);
    CreateTaskButton();
    frmMain->ScrollTaskBarToEnd();
}

void TktDBForm::LeaveFrame()
{
    if (!FEntered || !frmMain)
        return;
    FEntered = false;
    QComboBox *box = frmMain->cmbDBName;
    const int index = box->findData(QVariant::fromValue<QObject *>(this));
    if (index >= 0)
        box->removeItem(index);
    box->setCurrentIndex(box->count() - 1);
    frmMain->cmbDBNameChange();
    frmMain->BroadcastDBChange();
}

// ---- Logon -----------------------------------------------------------------------------

namespace {

TLogonWindowHandler &logonHandler()
{
    static TLogonWindowHandler handler;
    return handler;
}

TLogonValues trimmed(const TLogonValues &v)
{
    return {v.Host.trimmed(), v.Port.trimmed(), v.DBName.trimmed(), v.Schema.trimmed(),
            v.UserID.trimmed(), v.Password.trimmed()};
}

} // namespace

TLogonWindowHandler SetLogonWindowHandler(TLogonWindowHandler Handler)
{
    TLogonWindowHandler previous = std::move(logonHandler());
    logonHandler() = std::move(Handler);
    return previous;
}

bool ShowLogonWindow(const TLogonValues &Values, bool AutoPass)
{
    if (logonHandler())
        return logonHandler()(Values, AutoPass);
    return ShowLogonRequest(Values, AutoPass);
}

TLogonValues LastLogonValues()
{
    TktRegistry reg;
    TLogonValues v;
    if (reg.OpenKeyReadOnly(RegRoot + QStringLiteral("\\DATABASE"))) {
        v.UserID = reg.GetString(QStringLiteral("UserID"), QString());
        v.DBName = reg.GetString(QStringLiteral("Database"), QString());
        v.Host = reg.GetString(QStringLiteral("Host"), QString());
        v.Port = reg.GetString(QStringLiteral("Port"), QString());
        v.Schema = reg.GetString(QStringLiteral("Schema"), QString());
        reg.CloseKey();
    }
    return v;
}

bool RunLogon(const TLogonValues &Values, bool AutoPass, const TLogonFlow &Flow)
{
    TLogonValues values = Values.UserID.isEmpty() ? LastLogonValues() : trimmed(Values);
    bool autoPass = AutoPass;
    for (;;) {
        if (!autoPass && !Flow.ShowForm(values))
            return false;
        try {
            Flow.CreateConnection(values);
            return true;
        } catch (const EAbort &) {
            return false;
        } catch (...) {
            ShowCurrentException();
        }
        autoPass = false;
    }
}
