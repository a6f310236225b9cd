// Registration of this folder's editors and windows with the connection window.
#include "schemaobj/schemaobj.h"

#include "connection/objeditors.h"
#include "schemaobj/fseq.h"

void RegisterSchemaObjectEditors()
{
    RegisterObjectEditor(
        otSequence,
        [](TfrmObject *o, const TObjectEditorArgs &a) {
            return TfrmSeq::Create(o, a.Schema, a.ObjectName, a.OpenMode);
        },
        [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) { TfrmSeq::GetScript(o, a.Schema, a.ObjectName, s); });
}
