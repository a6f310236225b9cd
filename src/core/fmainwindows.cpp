// The records of the windows the frame's commands open (fmainwindows.h).
#include "core/fmainwindows.h"

#include "core/ktdbform.h"
#include "platform/db/serverfeature.h"

#include <QAnyStringView>

#include <algorithm>
#include <iterator>

namespace {

const char *const kCategories[] = {"ファイル", "編集", "表示", "管理", "ツール", "ウィンドウ", "ヘルプ",
                                   "オブジェクトリスト"};

// In the order of the stored shortcut values; those without one follow.
const TWindowDef kWindows[] = {
    // Window, Action, Caption, Category, Image, Menu, MenuOrder, EditorMenu, Bar, Button,
    // KeyName, Key, Enabling, Open, HelpContext, ObjectAction, Id
    {"TfrmSQL", "actViewSQL", "SQL実行(&S)", catView, 10, wgView, 1, false, wbTool, "", "ViewSQL", "Ctrl+S",
     weItems, okSQL, 13100, "", TWindowId::SQL},
    {"TfrmExecScript", "actViewScript", "スクリプト実行", catView, 11, wgView, 2, false, wbTool, "", "ViewScript", "",
     weItems, okForm, 13400, "", TWindowId::None},
    {"TfrmField", "actViewField", "表・列", catView, 12, wgView, 3, true, wbTool, "", "ViewField", "Ctrl+T", weItems,
     okField, 13200, "", TWindowId::None},
    // Enabled with the connection box's items, yet the reference window belongs to no
    // connection: it opens with none selected.
    {"TfrmTemplate", "actViewTemplate", "SQLリファレンス", catView, -1, wgView, 4, true, wbNone, "", "ViewTemplate",
     "Ctrl+J", weItems, okTemplate, 13300, "", TWindowId::None},
    {"TfrmSQLCatch", "actViewSQLCatch", "SQLキャッチ(&T)", catView, 105, wgTools, 3, false, wbTool2, "",
     "ViewSQLCatch", "", weItems, okForm, 15700, "", TWindowId::None},
    {"TfrmSQLCRUD", "actViewSQLCRUD", "テーブルアクセス表(&A)", catView, 106, wgTools, 4, false, wbTool2, "",
     "ViewSQLCRUD", "", weItems, okForm, 15800, "", TWindowId::None},
    {"TfrmUserList", "actAdminUser", "ユーザー情報(&U)", catAdmin, 3, wgAdminInfo, 1, false, wbAdmin, "", "AdminUser",
     "", weCurrent, okForm, 14600, "actUser", TWindowId::None},
    {"TfrmStorage", "actAdminStorage", "テーブルスペース情報(&T)", catAdmin, 69, wgAdminInfo, 2, false, wbAdmin, "",
     "AdminStorage", "", weCurrent, okForm, 14700, "actStorage", TWindowId::None},
    {"TfrmSession", "actAdminSession", "セッション情報(&S)", catAdmin, 5, wgAdminInfo, 3, false, wbAdmin, "",
     "AdminSession", "", weCurrent, okForm, 15200, "actSession", TWindowId::None},
    {"TfrmLock", "actAdminLock", "ロック情報(&L)", catAdmin, 6, wgAdminInfo, 4, false, wbAdmin, "", "AdminLock", "",
     weCurrent, okForm, 15300, "actLock", TWindowId::None},
    {"TfrmDB", "actAdminDatabase", "サーバ情報(&D)", catAdmin, 1, wgAdminInfo, 5, false, wbAdmin, "", "AdminDatabase",
     "", weCurrent, okForm, 15400, "actDatabase", TWindowId::None},
    {"TfrmPerform", "actAdminPerform", "パフォーマンス情報(&Q)", catAdmin, 107, wgAdminInfo, 6, false, wbAdmin, "",
     "AdminPerform", "", weCurrent, okForm, 15500, "actPerform", TWindowId::None},
    {"TfrmExp", "actAdminExport", "バックアップ(&B)", catAdmin, 7, wgAdminTransfer, 1, false, wbNone, "",
     "AdminExport", "", weCurrent, okExport, 41400, "", TWindowId::Export},
    {"TfrmImp", "actAdminImport", "リストア(&E)", catAdmin, 8, wgAdminTransfer, 2, false, wbNone, "", "AdminImport",
     "", weCurrent, okForm, 41500, "", TWindowId::None},
    {"TfrmLoader", "actAdminLoad", "ロード(&O)", catAdmin, 9, wgAdminTransfer, 3, false, wbNone, "", "AdminLoad", "",
     weCurrent, okForm, 41600, "", TWindowId::Loader},
    // The user-command menu's items come and go; its setup stays within reach.
    {"TfrmUserCommand", "actToolCommandSetup", "ユーザー定義コマンドの登録(&M)", catTool, -1, wgToolsCommand, 1, false,
     wbNone, "", "ToolCommandSetup", "", weAlwaysOnChange, okNone, 50400, "", TWindowId::None},
    {"TfrmXLSSetup", "actToolReportSetup", "レポート定義の登録(&R)", catTool, -1, wgToolsReport, 1, false, wbNone, "",
     "ToolReportSetup", "", weAlways, okNone, 50500, "", TWindowId::None},
    {"TfrmOption", "actToolOption", "オプション(&P)...", catTool, -1, wgToolsOptions, 1, false, wbNone, "",
     "ToolOption", "", weAlways, okOption, 50100, "", TWindowId::None},
    {"TfrmComp", "actViewComp", "オブジェクト比較(&C)", catView, 119, wgTools, 1, false, wbTool2, "", "ViewComp", "",
     weItems, okForm, 50600, "", TWindowId::None},
    {"TfrmIndexAdviser", "actToolIndexAdviser", "インデックスアドバイザ(&I)", catTool, 120, wgTools, 2, false,
     wbTool2, "", "ToolIndexAdviser", "", weItems, okForm, 15900, "", TWindowId::None},
    {"TfrmEditorOption", "actToolEditorOption", "エディタオプション(&E)...", catTool, -1, wgToolsOptions, 2, false,
     wbNone, "", "ToolEditorOption", "", weAlways, okNone, 50200, "", TWindowId::None},
    {"TfrmScriptOption", "actToolScriptOption", "スクリプト出力オプション(&S)...", catTool, -1, wgToolsOptions, 3,
     false, wbNone, "", "ToolScriptOption", "", weAlways, okNone, 20300, "", TWindowId::None},
    {"TfrmDBLinkList", "actAdminDBLink", "データベースリンク情報(&L)", catAdmin, 64, wgAdminInfo, 7, false, wbAdmin,
     "btnAdminDBLink", "", "", weAdvancedServer, okForm, 14200, "actDBLink", TWindowId::None},
    {"TfrmEventList", "actAdminEventList", "待機イベント情報(&W)", catAdmin, 130, wgAdminInfo, 8, false, wbAdmin,
     "btnAdminEventList", "", "", weAdvancedServer11, okForm, 15600, "", TWindowId::None},
    {"TfrmDBTest", "actToolDBTest", "DB負荷テスト(&D)", catTool, -1, wgTools, 5, false, wbNone, "", "", "", weItems,
     okForm, 30100, "", TWindowId::None},
    // The help component, not a window: its opener is given the context in Mode.
    {"hlpMain", "actHelp", "Tessaly ヘルプ(&C)", catHelp, -1, wgHelp, 1, false, wbNone, "", "", "", weAlways, okNone,
     0, "", TWindowId::None},
    {"TfrmSupport", "actHelpSupport", "サポート情報(&S)...", catHelp, -1, wgHelpSupport, 1, false, wbNone, "", "", "",
     weAlways, okNone, 16000, "", TWindowId::None},
    // Opened from the connection window's commands only.
    {"TfrmGrant", "", "", catObjectList, -1, wgNone, 0, false, wbNone, "", "", "", weAlways, okForm, 14800, "actGrant", TWindowId::None},
    {"TfrmComment", "", "", catObjectList, -1, wgNone, 0, false, wbNone, "", "", "", weAlways, okForm, 15100,
     "actComment", TWindowId::None},
    {"TfrmAnalyze", "", "", catObjectList, -1, wgNone, 0, false, wbNone, "", "", "", weAlways, okForm, 15000, "",
     TWindowId::Analyze},
    // Opened from the editors, the support window and the frame's handlers.
    {"TfrmPrint", "", "", catObjectList, -1, wgNone, 0, false, wbNone, "", "", "", weAlways, okNone, 20400, "",
     TWindowId::Print},
    {"TfrmDataGenerate", "", "", catObjectList, -1, wgNone, 0, false, wbNone, "", "", "", weAlways, okForm, 21200, "",
     TWindowId::DataGenerate},
    {"TfrmExpdp", "", "", catObjectList, -1, wgNone, 0, false, wbNone, "", "", "", weAlways, okForm, 42400, "",
     TWindowId::ExportDp},
    {"TfrmImpdp", "", "", catObjectList, -1, wgNone, 0, false, wbNone, "", "", "", weAlways, okForm, 42500, "",
     TWindowId::ImportDp},
    {"TfrmMatrix", "", "", catObjectList, -1, wgNone, 0, false, wbNone, "", "", "", weAlways, okForm, 14900,
     "actMatrix", TWindowId::None},
};

template <class Key>
QList<const TWindowDef *> windowsOf(Key TWindowDef::*Field, Key Value)
{
    QList<const TWindowDef *> list;
    for (const TWindowDef &d : kWindows)
        if (d.*Field == Value)
            list.append(&d);
    std::stable_sort(list.begin(), list.end(),
                     [](const TWindowDef *a, const TWindowDef *b) { return a->MenuOrder < b->MenuOrder; });
    return list;
}

// The record whose name field Field is Name; an empty name is no record's.
const TWindowDef *windowNamed(const char *TWindowDef::*Field, QAnyStringView Name)
{
    if (Name.isEmpty())
        return nullptr;
    for (const TWindowDef &d : kWindows)
        if (QAnyStringView::compare(QLatin1String(d.*Field), Name) == 0)
            return &d;
    return nullptr;
}

} // namespace

QString ActionCategoryText(TActionCategory Category)
{
    return QString::fromUtf8(kCategories[Category]);
}

const QList<TWindowDef> &FrameWindows()
{
    static const QList<TWindowDef> list(std::begin(kWindows), std::end(kWindows));
    return list;
}

const TWindowDef *FrameWindowOfAction(const QString &Action)
{
    return windowNamed(&TWindowDef::Action, Action);
}

const TWindowDef *FrameWindowOfClass(const char *ClassName)
{
    return windowNamed(&TWindowDef::Window, QLatin1String(ClassName));
}

const TWindowDef *FrameWindowOfObjectAction(const QString &Action)
{
    return windowNamed(&TWindowDef::ObjectAction, Action);
}

const TWindowDef *FrameWindowOfId(TWindowId Id)
{
    if (Id == TWindowId::None)
        return nullptr;
    for (const TWindowDef &d : kWindows)
        if (d.Id == Id)
            return &d;
    return nullptr;
}

QString FrameWindowClass(TWindowId Id)
{
    const TWindowDef *d = FrameWindowOfId(Id);
    return d ? QString::fromLatin1(d->Window) : QString();
}

QList<const TWindowDef *> FrameWindowsOf(TWindowGroup Group)
{
    return Group == wgNone ? QList<const TWindowDef *>() : windowsOf(&TWindowDef::Menu, Group);
}

QList<const TWindowDef *> FrameWindowsOf(TWindowBar Bar)
{
    return Bar == wbNone ? QList<const TWindowDef *>() : windowsOf(&TWindowDef::Bar, Bar);
}

bool WindowCommandEnabled(TWindowEnabling Enabling, bool HasItems, const TktDBForm *Current)
{
    const bool as = Current && Current->g_bPostgresPlus;
    switch (Enabling) {
    case weItems:
        return HasItems;
    case weCurrent:
        return Current != nullptr;
    case weAdvancedServer:
        return as;
    case weAdvancedServer11:
        return as && ServerHas(TServerFeature::WaitStates, Current->DBVer, true);
    default:
        return true;
    }
}

bool OpenerNeedsConnection(TWindowOpenKind Kind)
{
    return Kind != okNone && Kind != okTemplate && Kind != okOption;
}
