// Registration of this folder's editors and windows with the connection window.
#include "schemaobj/schemaobj.h"

#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "core/fmainservices.h"
#include "core/fmainwindows.h"
#include "core/ktapp.h"
#include "schemaobj/fdblinklist.h"
#include "schemaobj/fmview.h"
#include "schemaobj/frule.h"
#include "schemaobj/fseq.h"
#include "schemaobj/fsynonym.h"
#include "schemaobj/fview.h"

// Hands the connection window a set of callbacks for each object type here: one opens the editor,
// one writes the object's script to a device, and types other than synonyms add a prefetcher for
// scripts. The database link list goes in as a frame window with its own opener. No window opens
// during registration; the lambdas run later and pass on just the argument fields their editor
// takes.
void RegisterSchemaObjectEditors()
{
    RegisterObjectEditor(
        otSequence,
        [](TfrmObject *o, const TObjectEditorArgs &a) {
            return TfrmSeq::Create(o, a.Schema, a.ObjectName, a.OpenMode);
        },
        [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) { TfrmSeq::GetScript(o, a.Schema, a.ObjectName, s); });
    RegisterEditorPrefetcher(otSequence, &TfrmSeq::PrefetchScripts);
    RegisterObjectEditor(
        otView,
        [](TfrmObject *o, const TObjectEditorArgs &a) {
            return TfrmView::Create(o, a.Schema, a.ObjectName, a.OpenMode, a.DefTopRecord);
        },
        [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) {
            // Both kinds of view take NewSchema and NewObjectName for their script; the callbacks
            // of the other types do not pass them on.
            TfrmView::GetScript(o, a.Schema, a.ObjectName, s, a.NewSchema, a.NewObjectName);
        });
    RegisterEditorPrefetcher(otView, &TfrmView::PrefetchScripts);
    RegisterObjectEditor(
        otMView,
        [](TfrmObject *o, const TObjectEditorArgs &a) {
            return TfrmMView::Create(o, a.Schema, a.ObjectName, a.OpenMode, a.DefTopRecord);
        },
        [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) {
            TfrmMView::GetScript(o, a.Schema, a.ObjectName, s, a.NewSchema, a.NewObjectName);
        });
    RegisterEditorPrefetcher(otMView, &TfrmMView::PrefetchScripts);
    RegisterObjectEditor(
        otRule,
        [](TfrmObject *o, const TObjectEditorArgs &a) {
            // A rule's name is unique only within its table, so TableName has to come along for
            // opening and for the script.
            return TfrmRule::Create(o, a.Schema, a.ObjectName, a.OpenMode, a.TableName);
        },
        [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) {
            TfrmRule::GetScript(o, a.Schema, a.ObjectName, s, a.TableName);
        });
    RegisterEditorPrefetcher(otRule, &TfrmRule::PrefetchScripts);
    // Synonyms exist on Advanced Server only; the connection window offers them there.
    RegisterObjectEditor(
        otSynonym,
        [](TfrmObject *o, const TObjectEditorArgs &a) {
            // The target's schema, name and kind matter for opening only; the script is found by
            // the synonym's schema and name.
            return TfrmSynonym::Create(o, a.Schema, a.ObjectName, a.OpenMode, a.TargetSchema, a.TableName,
                                       a.TargetKind);
        },
        [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) {
            TfrmSynonym::GetScript(o, a.Schema, a.ObjectName, s);
        });
    RegisterFrameWindow({TfrmDBLinkList::staticMetaObject.className(), "actAdminDBLink", "データベースリンク情報(&L)", catAdmin,
                         64, wgAdminInfo, 7, false, wbAdmin, "btnAdminDBLink", "", "", weAdvancedServer, okForm, 14200,
                         "actDBLink", TWindowId::None, 23});
    // The database links of an Advanced Server connection, from the frame's and the
    // connection window's command; a list already open comes to the front.
    RegisterWindowOpener(TfrmDBLinkList::staticMetaObject, [](const TWindowOpenArgs &Args) {
        // The cast gives null for a missing form as well as for one of another class, and the
        // request then ends without a message.
        auto *owner = qobject_cast<TfrmObject *>(Args.Form);
        if (!owner)
            return;
        // EAbort is caught ahead of the general handler so that an abandoned open stays silent,
        // while other standard exceptions are shown.
        try {
            TfrmDBLinkList::Create(owner);
        } catch (const EAbort &) {
        } catch (const std::exception &e) {
            ShowException(e);
        }
    });
}
