// Registration of the print service and the script output options with the frame window.
#include "output/output.h"

#include "core/fmainservices.h"
#include "core/fmainwindows.h"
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
    RegisterFrameWindow({TfrmScriptOption::staticMetaObject.className(), "actToolScriptOption", "スクリプト出力オプション(&S)...",
                         catTool, -1, wgToolsOptions, 3, false, wbNone, "", "ToolScriptOption", "", weAlways, okNone,
                         20300, "", TWindowId::None, 22});
    // The options alone, from the frame's tools.
    RegisterWindowOpener(TfrmScriptOption::staticMetaObject, [](const TWindowOpenArgs &) {
        TfrmScriptOption::ShowWindow();
    });
    RegisterWindowOpener(TfrmNameTable::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *owner = qobject_cast<TfrmObject *>(Args.Form))
            TfrmNameTable::ShowWindow(owner);
    });
    RegisterFrameWindow({TfrmExp::staticMetaObject.className(), "actAdminExport", "バックアップ(&B)", catAdmin, 7,
                         wgAdminTransfer, 1, false, wbNone, "", "AdminExport", "", weCurrent, okExport, 41400, "",
                         TWindowId::Export, 13});
    // Backup and restore through pg_dump and pg_restore.
    RegisterWindowOpener(TfrmExp::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *owner = qobject_cast<TfrmObject *>(Args.Form))
            TfrmExp::ShowWindow(owner, Args.Mode, Args.Schema, Args.Table);
    });
    RegisterFrameWindow({TfrmImp::staticMetaObject.className(), "actAdminImport", "リストア(&E)", catAdmin, 8,
                         wgAdminTransfer, 2, false, wbNone, "", "AdminImport", "", weCurrent, okForm, 41500, "",
                         TWindowId::None, 14});
    RegisterWindowOpener(TfrmImp::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *owner = qobject_cast<TfrmObject *>(Args.Form))
            TfrmImp::ShowWindow(owner);
    });
    RegisterFrameWindow({TfrmExpdp::staticMetaObject.className(), "", "", catObjectList, -1, wgNone, 0, false, wbNone,
                         "", "", "", weAlways, okForm, 42400, "", TWindowId::ExportDp, 33});
    // The other product's dump programs, from the frame's handlers.
    RegisterWindowOpener(TfrmExpdp::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *owner = qobject_cast<TfrmObject *>(Args.Form))
            TfrmExpdp::ShowWindow(owner, Args.Mode, Args.Text);
    });
    RegisterFrameWindow({TfrmImpdp::staticMetaObject.className(), "", "", catObjectList, -1, wgNone, 0, false, wbNone,
                         "", "", "", weAlways, okForm, 42500, "", TWindowId::ImportDp, 34});
    RegisterWindowOpener(TfrmImpdp::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *owner = qobject_cast<TfrmObject *>(Args.Form))
            TfrmImpdp::ShowWindow(owner);
    });
    RegisterFrameWindow({TfrmLoader::staticMetaObject.className(), "actAdminLoad", "ロード(&O)", catAdmin, 9,
                         wgAdminTransfer, 3, false, wbNone, "", "AdminLoad", "", weCurrent, okForm, 41600, "",
                         TWindowId::Loader, 15});
    RegisterWindowOpener(TfrmLoader::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *owner = qobject_cast<TfrmObject *>(Args.Form))
            TfrmLoader::ShowWindow(owner, Args.Schema, Args.Table);
    });
    RegisterFrameWindow({TfrmDataGenerate::staticMetaObject.className(), "", "", catObjectList, -1, wgNone, 0, false,
                         wbNone, "", "", "", weAlways, okForm, 21200, "", TWindowId::DataGenerate, 32});
    // The test-data generator of a table or view, from its editor.
    RegisterWindowOpener(TfrmDataGenerate::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *owner = qobject_cast<TfrmObject *>(Args.Form))
            TfrmDataGenerate::ShowWindow(owner, Args.Schema, Args.Table);
    });
    RegisterFrameWindow({TfrmXLSSetup::staticMetaObject.className(), "actToolReportSetup", "レポート定義の登録(&R)", catTool, -1,
                         wgToolsReport, 1, false, wbNone, "", "ToolReportSetup", "", weAlways, okNone, 50500, "",
                         TWindowId::None, 17});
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

    RegisterFrameWindow({TfrmPrint::staticMetaObject.className(), "", "", catObjectList, -1, wgNone, 0, false, wbNone,
                         "", "", "", weAlways, okNone, 20400, "", TWindowId::Print, 31});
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
