// The program's parts registered with the core: see program.h.
#include "app/program.h"

#include "connection/flogon.h"
#include "connection/foption.h"
#include "connection/fusrcmd.h"
#include "controls/flob.h"
#include "controls/fmemo.h"
#include "controls/rdata.h"
#include "core/fmainservices.h"
#include "core/ktglobals.h"
#include "core/kthhelp.h"
#include "editor/ktmemo.h"
#include "monitor/monitor.h"
#include "output/output.h"
#include "programs/programs.h"
#include "relations/relations.h"
#include "schemaobj/schemaobj.h"
#include "security/security.h"
#include "sqlwork/codeassist.h"
#include "sqlwork/fexecscr.h"
#include "sqlwork/ffield.h"
#include "sqlwork/fsql.h"
#include "sqlwork/ftmplate.h"
#include "sqlwork/rexplan.h"
#include "sqlwork/sqlformat.h"
#include "sqlwork/sqllog.h"

void RegisterProgramParts()
{
    SetLogonWindowHandler(&TfrmLogon::ShowLogon);
    // ツール → ユーザー定義コマンドの登録 edits the command files.
    RegisterUserCommandWindow();
    // ヘルプ → Tessaly ヘルプ and サポート情報.
    RegisterHelpWindows();
    // The frame window's shared editor properties and the settings of every SQL editor.
    RegisterSqlEditorControl();
    InstallSQLHistoryHooks();
    // The result frame's value dialogs; the long-text dialog always offers its NULL box.
    TValueDialogs dialogs;
    dialogs.ShowMemo = [](TfraData &frame, QString &text, bool &isNull, bool readOnly) {
        return TfrmMemo::ShowWindow(text, isNull, true, readOnly, &frame) == 1;
    };
    // The large-value dialog; OK without a change writes nothing.
    dialogs.ShowLob = [](TfraData &frame, TDBField &field, QByteArray &value, bool readOnly) {
        return ShowLobChanges(&frame, field, value, readOnly);
    };
    SetValueDialogs(dialogs);
    // The SQL window's plan page shows the execution-plan frame.
    InstallPlanFrame();
    SetFormatSQLHandler(&FormatSQLByOptions);
    // The frame's SQL command opens SQL windows; their editors complete names.
    RegisterSqlWindow();
    InstallCodeAssist();
    // The frame's 表・列 command opens the table and column browser.
    RegisterFieldWindow();
    // 表示 → SQLリファレンス opens reference windows on the templates beside the program.
    RegisterTemplateWindow();
    // The frame's script command opens script-file windows.
    RegisterExecScriptWindow();
    // Object editors by type code, and the execution window of generated scripts.
    RegisterRelationEditors();
    // Views, sequences, rules, synonyms and database links.
    RegisterSchemaObjectEditors();
    // Source, aggregate and sample windows of stored programs.
    RegisterProgramEditors();
    // Roles, users, schemas and tablespaces, and their list and grant windows.
    RegisterSecurityEditors();
    // Sessions, locks and the other monitors of the server.
    RegisterMonitorWindows();
    // Printing with preview, the script output options.
    RegisterOutputWindows();
    // The options and editor options dialogs of the Tools menu.
    RegisterOptionWindows();
}

void StartProgramParts()
{
    // Later changes of the desktop's regional settings do not reach the running program.
    InitializeCoreGlobals();
    RegisterProgramParts();
}
