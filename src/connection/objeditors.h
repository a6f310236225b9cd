// Which editor window belongs to which object-type code. The editors live in later
// folders and register their opener and their DDL writer here; the connection window
// opens objects and writes their DDL through this table, and runs generated scripts
// in the execution window through the runner registered beside it.
#pragma once

#include "core/ktconst.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;
class QWidget;
class TfrmObject;

// What identifies the object an editor opens or writes.
struct TObjectEditorArgs {
    int ObjectType = 0;
    QString Schema;
    // Empty asks for a new object.
    QString ObjectName;
    TOpenMode OpenMode = omDefine;
    int DefTopRecord = 0;
    // Routines and aggregates (names are not unique); -1 otherwise.
    qint64 OID = -1;
    // The table a trigger, constraint, rule or policy belongs to.
    QString TableName;
    // The DDL under another schema or name (tables, views, materialized views).
    QString NewSchema;
    QString NewObjectName;
    // What a new synonym points at: the object's schema and its kind word ("TABLE", ...),
    // the object's name in TableName.
    QString TargetSchema;
    QString TargetKind;
};

// Builds and shows the editor; the window, or null. May throw: the dispatcher absorbs it.
using TEditorOpener = std::function<QWidget *(TfrmObject *AOwner, const TObjectEditorArgs &Args)>;
// Appends the object's DDL to Stream; may throw (the editor's closing silent abort
// included): the dispatcher absorbs it.
using TEditorScripter = std::function<void(TfrmObject *AOwner, const TObjectEditorArgs &Args, QIODevice &Stream)>;

// Registers the editor of one type code; either part may be empty (a kind whose
// editor opens but writes nothing, or the other way round).
void RegisterObjectEditor(int ObjectType, TEditorOpener Opener, TEditorScripter Scripter);
bool HasObjectEditor(int ObjectType);
// The editor registered for the code, after the codes that share another kind's
// editor (a table partition opens as its table ...). Empty when there is none.
TEditorOpener ObjectEditorOpener(int ObjectType);
TEditorScripter ObjectEditorScripter(int ObjectType);

// Reads ahead, for a run over many objects of one type code (script output, text
// search), what that code's scripter would read object by object, in a few statements for
// all of them. What it returns is held while the run lasts; the scripter consults it and
// reads for itself what is not there. May throw: the run then goes without it.
using TEditorPrefetcher =
    std::function<std::shared_ptr<void>(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects)>;
void RegisterEditorPrefetcher(int ObjectType, TEditorPrefetcher Prefetcher);

// The read-ahead of every kind among Objects that has a prefetcher, held until the end
// of the scope (the run).
class TScriptPrefetch {
public:
    TScriptPrefetch(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects);

private:
    QList<std::shared_ptr<void>> FHeld;
};

// Whether Stream receives editor DDL as in memory (UTF-16 little-endian): exactly a
// QBuffer, not a class derived from it, which counts as a file.
bool IsMemoryStream(const QIODevice &Stream);

// The execution window for scripts run outside an editor's transaction (index rebuild,
// paste, adviser, loader): registered by the window's own folder.
using TScriptWindowRun = std::function<void(TfrmObject *AOwner, const QStringList &Script)>;
// RolledBack tells the open window that the unit its script ran in was rolled back.
void RegisterScriptWindow(TScriptWindowRun Run, std::function<void()> Wait,
                          std::function<void()> RolledBack = {});
// Runs Script in the execution window without a transaction and returns once the
// window has been closed (also after a failed statement, whose silent abort then
// travels on).
void RunScriptWindow(TfrmObject *AOwner, const QStringList &Script);
// The same as one unit of the main session (inside the user's open transaction a
// savepoint): committed when every statement ran, rolled back when the window stopped
// at a failure or was closed, before the user may continue there; so a script leaves
// all or nothing behind. The window's silent abort travels on after it has closed.
void RunScriptWindowUnit(TfrmObject *AOwner, const QStringList &Script);

// The DDL preview of a generated script (shown when the option ShowDDL asks for it; the
// user may edit the script there): registered by the window's own folder. True when the
// script is to run; without a preview registered, true at once.
using TDDLPreview = std::function<bool(QStringList &Script, const QString &Schema, const QString &ObjName)>;
void RegisterDDLPreview(TDDLPreview Preview);
bool ShowDDLPreview(QStringList &Script, const QString &Schema, const QString &ObjName);

// The run window of a stored program (a procedure, a function, a package and its
// members), registered by the stored-program folder. Oid is the pg_proc row, -1 for a
// package; PLpgSQL enables the debug run.
struct TProgramRunArgs {
    QString Schema;
    QString Name;
    int ObjectType = 0;
    qint64 Oid = -1;
    bool PLpgSQL = true;
};
using TProgramRunner = std::function<void(TfrmObject *AOwner, const TProgramRunArgs &Args)>;
void RegisterProgramRunner(TProgramRunner Runner);
bool HasProgramRunner();
// Opens the run window (or shows the one already open for the program).
void RunProgram(TfrmObject *AOwner, const TProgramRunArgs &Args);

// A source copy's file: Folder + "/" + Base + ".SQL", or with Renumber the first of
// Base + "_00.SQL" … "_99.SQL" that does not exist ("_100.SQL" when all do).
QString SourceCopyFileName(const QString &Folder, const QString &Base, bool Renumber);

// The message of a window this program does not have yet: What + " はまだ用意されていません。".
void ShowNotAvailable(const QString &What);
// The same for the editor of a type code ("TABLE の編集画面はまだ用意されていません。"): the
// user's own open and new commands say it; OpenObject itself stays silent.
void ShowEditorNotAvailable(int ObjectType);
