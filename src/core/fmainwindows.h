// The windows the frame's commands open, one record each: what the frame shows for a
// window (its command's caption, picture, place in a menu and on a tool bar, its stored
// shortcut value), when the command is enabled, what its opener is given and the window's
// help context. The window's own folder registers its record next to its opener
// (RegisterWindowOpener) before the frame is built; the frame's action list, menus, tool
// bars and enabling, the shortcut table of the settings, the options dialog's key list
// and the help read the registered records, so the core names no window of a later folder.
#pragma once

#include "core/fmainservices.h"

#include <QList>
#include <QString>

class TktDBForm;

// The category an action of the frame belongs to (its "Category" property).
enum TActionCategory { catFile, catEdit, catView, catAdmin, catTool, catWindow, catHelp, catObjectList };
// "ファイル", "編集", … for a category.
QString ActionCategoryText(TActionCategory Category);

// The groups the frame lays its menus out in (fmainactions.cpp): a window's command is
// placed in its group, after the commands of lower MenuOrder.
enum TWindowGroup {
    wgNone,            // in no menu of the frame
    wgView,            // 表示: the work windows
    wgAdminInfo,       // 管理: the server's information
    wgAdminTransfer,   // 管理, after the separator: backup, restore, load
    wgToolsCommand,    // ツール → ユーザー定義コマンド, below its generated items
    wgToolsReport,     // ツール → レポート出力, below its generated items
    wgTools,           // ツール: the tool windows
    wgToolsOptions,    // ツール, after the separator: the option dialogs
    wgHelp,            // ヘルプ, first
    wgHelpSupport,     // ヘルプ, last
};

// The tool bar a window's command has a button on, in its group's order.
enum TWindowBar { wbNone, wbTool, wbAdmin, wbTool2 };

// When the frame enables the command, each time the connection box changes.
enum TWindowEnabling {
    weAlways,           // left enabled
    weAlwaysOnChange,   // enabled again on every change
    weItems,            // while the connection box has items
    weCurrent,          // while a connection window is selected
    weAdvancedServer,   // while the selected connection is to Advanced Server; shown only then
    weAdvancedServer11, // enabled the same way from version 11 on; always shown
};

// What the frame hands the window's opener (TWindowOpenArgs).
enum TWindowOpenKind {
    okForm,       // the current connection window
    okNone,       // nothing, and no connection needed
    okSQL,        // the connection window, after the focus moved to the control bar
    okField,      // the connection window, the schema and table the user points at
    okTemplate,   // the focused editor's selected text; no connection needed
    okExport,     // the connection window, mode 1, its default schema
    okOption,     // nothing; UpdateToCommit is compared afterwards
};

struct TWindowDef {
    const char *Window;         // the window's class name: the key of its opener
    const char *Action;         // the frame's command; "" for none
    const char *Caption;
    TActionCategory Category;
    int Image;                  // in the frame's image list; -1 for none
    TWindowGroup Menu;
    int MenuOrder;
    bool EditorMenu;            // also at the end of the editors' pop-up menu
    TWindowBar Bar;
    const char *Button;         // the tool button's own name where the frame reaches it; "" for none
    const char *KeyName;        // the value in SHORTCUT; "" for a command without a stored key
    const char *Key;            // the design-time key
    TWindowEnabling Enabling;
    TWindowOpenKind Open;
    int HelpContext;            // 0: the window has its own "HelpContext"
    const char *ObjectAction;   // the connection window's command that opens it too; "" for none
    TWindowId Id;               // how a folder below the window's own names it; None for none
    // The record's place among all records: the order of the stored shortcut values and of
    // the frame's commands, whatever order the folders register in. Unique.
    int Order;
};

// Registers a window's record; a record of the same window registered before is replaced.
void RegisterFrameWindow(const TWindowDef &Def);
// Removes the record of the window Window (for a test that registered its own).
void UnregisterFrameWindow(const char *Window);
// Counts the registrations, so that a table built from the records knows to build again.
int FrameWindowsRevision();

// Every registered record, in their Order.
const QList<TWindowDef> &FrameWindows();
// The record of a frame command or of a window class; null for none.
const TWindowDef *FrameWindowOfAction(const QString &Action);
const TWindowDef *FrameWindowOfClass(const char *ClassName);
const TWindowDef *FrameWindowOfObjectAction(const QString &Action);
const TWindowDef *FrameWindowOfId(TWindowId Id);
// The class name of the window whose record carries Id; empty for none.
QString FrameWindowClass(TWindowId Id);
// The records of a menu group or a tool bar in their order.
QList<const TWindowDef *> FrameWindowsOf(TWindowGroup Group);
QList<const TWindowDef *> FrameWindowsOf(TWindowBar Bar);
// Whether a command enabled so is on, HasItems telling whether the connection box has
// items and Current being the selected connection window (null for none).
bool WindowCommandEnabled(TWindowEnabling Enabling, bool HasItems, const TktDBForm *Current);
// Why a command of the server's other edition is greyed, for its tool tip; empty when it
// is not greyed or is greyed for want of a connection alone.
QString WindowCommandDisabledReason(TWindowEnabling Enabling, bool HasItems, const TktDBForm *Current);
// Whether the opener of a window of this kind needs the current connection window.
bool OpenerNeedsConnection(TWindowOpenKind Kind);
