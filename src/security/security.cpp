// Registration of this folder's editors and windows.
#include "security/security.h"

#include "connection/objeditors.h"
#include "security/frole.h"
#include "security/fgrant.h"
#include "security/flists.h"
#include "security/fschema.h"
#include "security/ftbs.h"

// Ties object codes to pairs of callbacks: the first opens the editor window for a named object in
// the requested mode, the second writes that object's script to a device and so takes no open
// mode. The lambdas capture nothing; what they need arrives through the owner window and the
// arguments, so a registration holds no state.
void RegisterSecurityEditors()
{
    RegisterObjectEditor(
        otRole, [](TfrmObject *o, const TObjectEditorArgs &a) { return TfrmRole::Create(o, a.ObjectName, a.OpenMode); },
        [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) { TfrmRole::GetScript(o, a.ObjectName, s); });
    // The object list shows the logged-on user with a code of its own.
    for (const int code : {otUser, otOwnUser})
        RegisterObjectEditor(
            code,
            [](TfrmObject *o, const TObjectEditorArgs &a) { return TfrmUser::Create(o, a.ObjectName, a.OpenMode); },
            [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) { TfrmUser::GetScript(o, a.ObjectName, s); });
    RegisterObjectEditor(
        otSchema,
        [](TfrmObject *o, const TObjectEditorArgs &a) { return TfrmSchema::Create(o, a.ObjectName, a.OpenMode); },
        [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) { TfrmSchema::GetScript(o, a.ObjectName, s); });
    RegisterObjectEditor(
        otTablespace,
        [](TfrmObject *o, const TObjectEditorArgs &a) { return TfrmTBS::Create(o, a.ObjectName, a.OpenMode); },
        [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) { TfrmTBS::GetScript(o, a.ObjectName, s); });
    // The grant window and the list windows bring registration functions of their own, so they are
    // not tied to an object code here.
    RegisterGrantWindow();
    RegisterSecurityLists();
}
