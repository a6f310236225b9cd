// What the frame window's commands call in the folders after the core: the windows its
// menus open and the SQL formatter. The core cannot name those classes, so each later
// folder registers its part here from its registration function, which main() calls
// once before the frame exists.
//
// Window openers are keyed by the class name of the window they open. The frame's
// commands hand them what the window's record asks for (TWindowOpenKind, fmainwindows.h).
// A folder below a window's own names it by its TWindowId, which the window's record
// carries; those callers hand:
//
//   SQL                 with Mode 1, Form and Text: a user command run in a new window
//   Field               not opened by id: the connection window's object menu shows the
//                       frame's command of the table and column browser
//   Analyze             Form, Schema and Table of the one selected object (both empty for
//                       several); from the connection window's statistics command
//   Export              Mode 0 the database, 1 the schema in Schema (several: one a line),
//                       2 the objects in Schema and Table (comma lists)
//   Loader              Form, Schema and Table: the objects to load into
//   Print               Schema the title, Text the lines to print
//   DataGenerate        Form, Schema and Table: the table or view to fill
//   ExportDp            Form, Mode 1, Text (the connection's User_Name): the other
//                       product's dump export; ImportDp Form: its import
//
// Other callers by name:
//
//   "hlpMain"           Mode: a help context (a dialog's "HelpContext"), 0 for the contents page
//
// A command whose window has no opener yet shows WindowNotAvailableText() in an
// information box instead of doing nothing. An opener's exception reaches the standard
// error box; the frame stays usable.
#pragma once

#include <QString>

#include <functional>

class TktDBForm;
struct QMetaObject;

struct TWindowOpenArgs {
    TktDBForm *Form = nullptr;   // the current connection window
    QString Schema;
    QString Table;
    QString Text;
    int Mode = 0;
};

using TWindowOpener = std::function<void(const TWindowOpenArgs &Args)>;

// The windows a folder below the window's own opens: the caller cannot name the class,
// so it names the id, and the window's record (fmainwindows.h) ties the id to the class.
enum class TWindowId { None, SQL, Field, Export, Loader, Analyze, Print, DataGenerate, ExportDp, ImportDp };

// Installs the opener of the window named Name (an empty opener removes it) and returns
// the one before it.
TWindowOpener RegisterWindowOpener(const QString &Name, TWindowOpener Opener);
// The same for a window class: its class name is the key.
TWindowOpener RegisterWindowOpener(const QMetaObject &Class, TWindowOpener Opener);
bool HasWindowOpener(const QString &Name);
// Runs the opener of Name; without one, says that the window is not available yet.
void OpenFrameWindow(const QString &Name, const TWindowOpenArgs &Args);
// The same for the window whose record carries Id.
bool HasWindowOpener(TWindowId Id);
void OpenFrameWindow(TWindowId Id, const TWindowOpenArgs &Args);
// "この機能はまだ用意されていません。"
QString WindowNotAvailableText();

// The SQL formatter of the frame's format command: the formatted text of a statement
// text. Installs Formatter and returns the one before it; without one the command says
// that formatting is not available yet.
using TFormatSQLHandler = std::function<QString(const QString &SQLText)>;
TFormatSQLHandler SetFormatSQLHandler(TFormatSQLHandler Formatter);
bool HasFormatSQLHandler();
QString FormatSQL(const QString &SQLText);

// The report of a connection window's report menu: the definition's name and the output
// code of its menu item (0 object list, 1 a workbook per object, 2 a sheet per object).
// Without a runner the report says that it is not available yet.
using TObjectReportRunner = std::function<void(TktDBForm *Form, const QString &RepName, int Code)>;
TObjectReportRunner SetObjectReportRunner(TObjectReportRunner Runner);
void RunObjectReport(TktDBForm *Form, const QString &RepName, int Code);

// Whether a report kind named by a report-definition file is one the program knows
// (the report menu tags only those); without a finder no kind is known.
using TReportItemFinder = std::function<bool(const QString &Type)>;
TReportItemFinder SetReportItemFinder(TReportItemFinder Finder);
bool FindReportItem(const QString &Type);

// The script output dialog of a run over a connection window's objects: on start it
// stores the chosen options in ScriptOption and returns true with the output path (the
// one file, or a folder ending with "/") and the script-name table (empty for none);
// false when cancelled. Installs Dialog and returns the one before it; without one a
// run says that the dialog is not available yet and does nothing.
using TScriptOptionDialog = std::function<bool(TktDBForm *Owner, QString &ScriptPath, QString &NameTable)>;
TScriptOptionDialog SetScriptOptionDialog(TScriptOptionDialog Dialog);
bool ShowScriptOptionDialog(TktDBForm *Owner, QString &ScriptPath, QString &NameTable);
