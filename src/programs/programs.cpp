// Registration of this folder's editors and windows with the connection window.
#include "programs/programs.h"

#include "connection/objeditors.h"
#include "programs/faggregate.h"
#include "programs/fexecprc.h"
#include "programs/fsource.h"

void RegisterProgramEditors()
{
    // Procedures, functions, packages and types share the source editor; a package body
    // is shown and compiled inside its package's window.
    for (const int code : {otProcedure, otFunction, otPackage, otType}) {
        RegisterObjectEditor(
            code,
            [code](TfrmObject *o, const TObjectEditorArgs &a) {
                return TfrmSource::Create(o, a.Schema, a.ObjectName, code, a.OpenMode, a.OID);
            },
            [code](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) {
                TfrmSource::GetScript(o, a.Schema, a.ObjectName, code, s, a.OID);
            });
    }
    RegisterEditorPrefetcher(otProcedure, &TfrmSource::PrefetchScripts);
    RegisterEditorPrefetcher(otFunction, &TfrmSource::PrefetchScripts);
    RegisterEditorPrefetcher(otType, &TfrmSource::PrefetchScripts);
    RegisterObjectEditor(
        otAggregate,
        [](TfrmObject *o, const TObjectEditorArgs &a) {
            return TfrmAggregate::Create(o, a.Schema, a.ObjectName, a.OpenMode, a.OID);
        },
        [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) {
            TfrmAggregate::GetScript(o, a.Schema, a.ObjectName, s, a.OID);
        });
    RegisterEditorPrefetcher(otAggregate, &TfrmAggregate::PrefetchScripts);
    // The execute command of the connection window and of the source editor.
    RegisterExecProcWindow();
}
