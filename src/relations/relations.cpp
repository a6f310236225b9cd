// Registration of this folder's editors and windows with the connection window.
#include "relations/relations.h"

#include "connection/objeditors.h"
#include "relations/fddlexec.h"

void RegisterRelationEditors()
{
    RegisterScriptWindow([](TfrmObject *AOwner, const QStringList &Script) { TfrmDDLExec::ShowWindow(AOwner, Script); },
                         [] { TfrmDDLExec::WaitProc(); });
}
