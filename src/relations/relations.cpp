// Registration of this folder's editors and windows with the connection window.
#include "relations/relations.h"

#include "connection/objeditors.h"
#include "core/ktoptions.h"
#include "relations/fconst.h"
#include "relations/fddlexec.h"
#include "relations/fddlprev.h"
#include "relations/findex.h"
#include "relations/fpolicy.h"
#include "relations/ftable.h"
#include "relations/ftrigger.h"

// Fills the connection window's tables with callbacks, keyed by object type code, so that window
// can open, script and prefetch objects without knowing the form classes. An opener returns what
// the form's Create gives, a script writer puts its text into the QIODevice it is handed, and a
// prefetcher reads ahead for a whole run. The lambdas capture nothing and just pick the arguments
// their form needs from TObjectEditorArgs.
void RegisterRelationEditors()
{
    RegisterScriptWindow([](TfrmObject *AOwner, const QStringList &Script) { TfrmDDLExec::ShowWindow(AOwner, Script); },
                         [] { TfrmDDLExec::WaitProc(); }, [] { TfrmDDLExec::UnitRolledBack(); });
    // Script is passed on by non-const reference, so changes the preview makes to it reach the
    // caller, along with ShowWindow's result.
    RegisterDDLPreview([](QStringList &Script, const QString &Schema, const QString &ObjName) {
        return TfrmDDLPreview::ShowWindow(Script, Schema, ObjName);
    });
    RegisterObjectEditor(
        otIndex,
        [](TfrmObject *o, const TObjectEditorArgs &a) {
            return TfrmIndex::Create(o, a.Schema, a.ObjectName, a.OpenMode, a.TableName);
        },
        [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) { TfrmIndex::GetScript(o, a.Schema, a.ObjectName, s); });
    RegisterEditorPrefetcher(otIndex, &TfrmIndex::PrefetchScripts);
    RegisterObjectEditor(
        otConstraint,
        [](TfrmObject *o, const TObjectEditorArgs &a) {
            // Unlike the other openers here, this one passes no OpenMode on.
            return TfrmConst::Create(o, a.Schema, a.ObjectName, a.TableName);
        },
        [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) {
            TfrmConst::GetScript(o, a.Schema, a.ObjectName, s, a.TableName);
        });
    RegisterEditorPrefetcher(otConstraint, &TfrmConst::PrefetchScripts);
    RegisterObjectEditor(
        otTrigger,
        [](TfrmObject *o, const TObjectEditorArgs &a) {
            return TfrmTrigger::Create(o, a.Schema, a.ObjectName, a.OpenMode, a.TableName);
        },
        [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) {
            TfrmTrigger::GetScript(o, a.Schema, a.ObjectName, s, a.TableName);
        });
    RegisterEditorPrefetcher(otTrigger, &TfrmTrigger::PrefetchScripts);
    // Policies are only written, never opened.
    RegisterObjectEditor(otPolicy, nullptr, [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) {
        // No prefetcher is registered for this type, so nothing here reads policies ahead for a
        // run.
        TfrmPolicy::GetScript(o, a.Schema, a.ObjectName, s, a.TableName);
    });
    RegisterObjectEditor(
        otTable,
        [](TfrmObject *o, const TObjectEditorArgs &a) {
            return TfrmTable::Create(o, a.Schema, a.ObjectName, a.OpenMode, a.DefTopRecord);
        },
        [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) {
            // ScriptOption.Index is read when the script is written, not at registration, so a
            // later change of the option takes effect. NewSchema and NewObjectName are passed on
            // for tables alone.
            TfrmTable::GetScript(o, a.Schema, a.ObjectName, s, a.NewSchema, a.NewObjectName, ScriptOption.Index);
        });
    RegisterEditorPrefetcher(otTable, &TfrmTable::PrefetchScripts);
}
