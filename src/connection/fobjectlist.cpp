// The object list of the connection window: the objects of the selected tree node.
// For now it stays empty.
#include "connection/fobject.h"

#include "controls/ktcomctrls.h"
#include "core/fmain.h"

void TfrmObject::ShowObject(bool IsGrep)
{
    Q_UNUSED(IsGrep);
    lstObject->clear();
    if (frmMain)
        frmMain->SetDefMessage();
}

void TfrmObject::SetObjectListStyle(bool Report)
{
    Q_UNUSED(Report);
}
