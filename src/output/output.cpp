// Registration of the print service and the script output options with the frame window.
#include "output/output.h"

#include "core/fmainservices.h"
#include "core/ktfiles.h"
#include "connection/fobject.h"
#include "output/datagen/fdatagen.h"
#include "output/fexp.h"
#include "output/fexpdp.h"
#include "output/fimp.h"
#include "output/fimpdp.h"
#include "output/floader.h"
#include "output/fnametbl.h"
#include "output/fprint.h"
#include "output/fsoption.h"
#include "output/fxlssetup.h"
#include "output/ktxls.h"
#include "output/objreport.h"
#include "output/printobjects.h"
#include "output/printobjects.h"
#include "output/printsource.h"
#include "relations/fobjeditor.h"

void RegisterOutputWindows()
{
    // The options alone, from the frame's tools.
    RegisterWindowOpener(TfrmScriptOption::staticMetaObject, [](const TWindowOpenArgs &) {
        TfrmScriptOption::ShowWindow();
    });
    RegisterWindowOpener(TfrmNameTable::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *owner = qobject_cast<TfrmObject *>(Args.Form))
            TfrmNameTable::ShowWindow(owner);
    });
    // Backup and restore through pg_dump and pg_restore.
    RegisterWindowOpener(TfrmExp::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *owner = qobject_cast<TfrmObject *>(Args.Form))
            TfrmExp::ShowWindow(owner, Args.Mode, Args.Schema, Args.Table);
    });
    RegisterWindowOpener(TfrmImp::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *owner = qobject_cast<TfrmObject *>(Args.Form))
            TfrmImp::ShowWindow(owner);
    });
    // The other product's dump programs, from the frame's handlers.
    RegisterWindowOpener(TfrmExpdp::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *owner = qobject_cast<TfrmObject *>(Args.Form))
            TfrmExpdp::ShowWindow(owner, Args.Mode, Args.Text);
    });
    RegisterWindowOpener(TfrmImpdp::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *owner = qobject_cast<TfrmObject *>(Args.Form))
            TfrmImpdp::ShowWindow(owner);
    });
    RegisterWindowOpener(TfrmLoader::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *owner = qobject_cast<TfrmObject *>(Args.Form))
            TfrmLoader::ShowWindow(owner, Args.Schema, Args.Table);
    });
    // The test-data generator of a table or view, from its editor.
    RegisterWindowOpener(TfrmDataGenerate::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *owner = qobject_cast<TfrmObject *>(Args.Form))
            TfrmDataGenerate::ShowWindow(owner, Args.Schema, Args.Table);
    });
    RegisterWindowOpener(TfrmXLSSetup::staticMetaObject, [](const TWindowOpenArgs &) { TfrmXLSSetup::ShowWindow(); });
    // The report menu gives a definition of a known type other than the object list the
    // code of its output mode; an object list and an unknown type get 0.
    SetReportItemFinder([](const QString &Type) { return FindReportItem(Type, 1) > 0; });
    SetObjectReportRunner([](TktDBForm *Form, const QString &RepName, int Code) {
        if (auto *owner = qobject_cast<TfrmObject *>(Form))
            RunObjectReport(*owner, RepName, Code);
    });
    // The table and view editors' menus offer the definition documents of their object.
    TfrmObjectEditor::ReportLister() = DefinitionReportNames;
    TfrmObjectEditor::ReportWriter() = WriteObjectDefinitionReport;
    // Every script output run asks its options first.
    SetScriptOptionDialog([](TktDBForm *Owner, QString &ScriptPath, QString &NameTable) {
        return TfrmScriptOption::ShowWindow(qobject_cast<TfrmObject *>(Owner), ScriptPath, NameTable);
    });

    // The connection window's print command: the selected objects' definitions.
    TfrmObject::ObjectPrinter() = [](TfrmObject &Owner) {
        TfrmPrint::ShowWindow(QStringLiteral("選択したオブジェクト"), [&Owner] { PrintSelectedObjects(Owner); });
    };

    // The connection window's print command: the selected objects' definitions.
    TfrmObject::ObjectPrinter() = [](TfrmObject &Owner) {
        TfrmPrint::ShowWindow(QStringLiteral("選択したオブジェクト"), [&Owner] { PrintSelectedObjects(Owner); });
    };

    // An editor's print command: the text of its source page under its object's name.
    RegisterWindowOpener(TfrmPrint::staticMetaObject, [](const TWindowOpenArgs &Args) {
        const QString title = Args.Schema;
        const QStringList lines = TextToLines(Args.Text);
        TfrmPrint::ShowWindow(title, [&] {
            BeginPrint();
            const auto end = qScopeGuard([] { EndPrint(); });
            PrintSource(title, lines, true);
        });
    });
}
