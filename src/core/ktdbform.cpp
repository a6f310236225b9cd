// The connection window's shared part and the logon hand-over.
#include "core/ktdbform.h"

#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktreg.h"
#include "platform/db/dbconnection.h"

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

void TktDBForm::RunOwnUnit(const std::function<void()> &Work)
{
    RunOwnUnit(MainConnection(), Work);
}

void TktDBForm::RunOwnUnit(TDBConnection *connection, const std::function<void()> &Work)
{
    if (!connection->InTransaction()) {
        Work();
        return;
    }
    connection->StartTransaction();
    try {
        Work();
    } catch (...) {
        connection->Rollback();
        throw;
    }
    connection->Commit();
}

void FillConnectionBox(QComboBox *Box, int Style)
{
    QSignalBlocker block(Box);
    Box->clear();
    if (!frmMain)
        return;
    const QComboBox *source = frmMain->cmbDBName;
    for (int i = 0; i < source->count(); ++i)
        if (TktDBForm *form = ConnectionOfBoxItem(source, i))
            Box->addItem(RecParamCaption(form->RecParam(), Style), QVariant::fromValue<QObject *>(form));
}

TktDBForm *ConnectionOfBoxItem(const QComboBox *Box, int Index)
{
    if (Index < 0 || Index >= Box->count())
        return nullptr;
    return qobject_cast<TktDBForm *>(Box->itemData(Index).value<QObject *>());
}

int IndexOfConnection(const QComboBox *Box, const TktDBForm *Form)
{
    if (!Form)
        return -1;
    for (int i = 0; i < Box->count(); ++i)
        if (Box->itemData(i).value<QObject *>() == Form)
            return i;
    return -1;
}

int RefillConnectionBox(QComboBox *Box, int Style, const TktDBForm *Form)
{
    FillConnectionBox(Box, Style);
    const int index = IndexOfConnection(Box, Form);
    QSignalBlocker block(Box);
    Box->setCurrentIndex(index);
    return index;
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
    // Two logons can share a key (another schema of the same database): the box must
    // show this window's own item, or commands would reach the other one.
    if (frmMain)
        frmMain->SelectConnectionForm(this);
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
    frmMain->ShowWorkSpace(nullptr);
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
    frmMain->ShowWorkSpace(this);
}

// ---- Logon -----------------------------------------------------------------------------

namespace {

TLogonWindowHandler &logonHandler()
{
    static TLogonWindowHandler handler;
    return handler;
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
    // Without a logon dialog registered there is nothing to log on with.
    return logonHandler() ? logonHandler()(Values, AutoPass) : false;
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
