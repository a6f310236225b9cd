// The editor table by type code, and the connection window's services over it:
// opening an object, writing its DDL, the source copies before and after a change.
#include "connection/objeditors.h"

#include "connection/catalogtext.h"
#include "connection/fobject.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktctlbar.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "platform/db/dbquery.h"
#include "platform/safeoutput.h"

#include <QAction>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMap>

namespace {

// One registration fills both halves together; an empty half is how a lookup reports that the kind
// cannot be opened or cannot be written.
struct TEditorEntry {
    TEditorOpener Opener;
    TEditorScripter Scripter;
};

QHash<int, TEditorEntry> &editors()
{
    // Built on the first call, so an editor may register itself while statics of other units are
    // still being initialised, whatever their order.
    static QHash<int, TEditorEntry> table;
    return table;
}

QHash<int, TEditorPrefetcher> &prefetchers()
{
    static QHash<int, TEditorPrefetcher> table;
    return table;
}

// Empty until RegisterScriptWindow is called. Both run functions refuse to start without the
// runner, while the two callbacks below are optional and tested before use.
TScriptWindowRun g_scriptRun;
std::function<void()> g_scriptWait;
std::function<void()> g_scriptRolledBack;

// Codes that open through another kind's editor; they write no DDL of their own.
int openedAs(int ObjectType)
{
    // A code that comes back unchanged is a kind of its own; ObjectEditorScripter relies on that
    // comparison to recognise the borrowed ones.
    switch (ObjectType) {
    case otTablePartition:
        return otTable;
    case otIndexPartition:
        return otIndex;
    case otLoginSchema:
        return otSchema;
    default:
        return ObjectType;
    }
}

TObjectEditorArgs editorArgs(int ObjectType, const QString &Schema, const QString &ObjectName, qint64 OID,
                             const QString &TableName)
{
    // Fields not set here keep their defaults (omDefine, no top record, no new name); OpenObject
    // and OutputScript fill in what they need on top.
    TObjectEditorArgs args;
    args.ObjectType = ObjectType;
    args.Schema = Schema;
    args.ObjectName = ObjectName;
    args.OID = OID;
    args.TableName = TableName;
    return args;
}

QString upToFirstDot(const QString &Name)
{
    // "ORDERS.P1" has its dot at 6 and gives "ORDERS"; a name without a dot comes back whole.
    const qsizetype dot = Name.indexOf(u'.');
    return dot < 0 ? Name : Name.left(dot);
}

// The base name the script-name table gives the object, or Name.
QString scriptBaseName(TfrmObject &Owner, const QString &Schema, const QString &Name, int ObjectType)
{
    const QString table = NameTableOf(ScriptOption, Owner.ConnectionParam(QStringLiteral("Database")));
    // Without a script-name table configured, no query is made at all.
    if (table.trimmed().isEmpty())
        return Name;
    // The table name has to stand in the text, so it is quoted as an identifier; the values are
    // bound, listed in the order of their placeholders.
    const QStringList sql = {QStringLiteral("SELECT SCRIPT_NAME"),
                             QStringLiteral("FROM   ") + QuoteQualifiedName(table, false, QStringLiteral(".")),
                             QStringLiteral("WHERE  OWNER         = :OWNER"),
                             QStringLiteral("AND    OBJECT_NAME   = :OBJECT_NAME"),
                             QStringLiteral("AND    OBJECT_TYPE   = :OBJECT_TYPE")};
    TDBQuery *query = Owner.OpenSQL(sql.join(u' '), {Schema, Name, GetObjTypeName(ObjectType)});
    QString base = Name;
    // No row leaves Name in place; of several rows the first one counts.
    if (!query->Eof())
        base = query->Fields(0)->AsString();
    query->Close();
    return base;
}

// Filled by position in SaveBeforeSource and SaveAfterSource, so the order of the fields must
// match both lists. The two char pointers hold UTF-8 and are decoded with fromUtf8 where they are
// used.
struct TSourceCopyOptions {
    bool On;
    bool Dialog;
    bool Renum;
    bool Head;
    QString Dir;
    const char *Title;
    const char *HeadWord;
};

void saveSourceCopy(TfrmObject &Owner, const TSourceCopyOptions &Options, const QString &Schema,
                    const QString &ObjectName, int ObjectType, qint64 OID, const QString &TableName)
{
    if (!Options.On)
        return;
    QString dir = Options.Dir;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    // With the directory "/src", schema "app" and a table this is "/src/app/TABLE".
    const QString folder = dir + Schema + u'/' + GetObjTypeName(ObjectType);
    // Makes missing parents too and accepts a folder that is already there. It runs before the
    // dialog, so the proposed folder exists by then, and stays behind if the user cancels.
    QDir().mkpath(folder);
    const QString base = scriptBaseName(Owner, Schema, ObjectName, ObjectType);
    QString fileName = SourceCopyFileName(folder, base, Options.Renum);
    if (Options.Dialog) {
        fileName = AskOutputFileName(&Owner, fileName,
                                     QStringLiteral("SQLファイル(*.sql)|*.sql|テキストファイル(*.txt)|*.txt|"
                                                    "すべてのファイル(*.*)|*.*"),
                                     QString::fromUtf8(Options.Title));
        // An empty name means the dialog was cancelled: no copy is made and no error is raised.
        if (fileName.isEmpty())
            return;
    }
    // A copy the editor could not finish never replaces an earlier file of that name.
    TSafeOutput output(fileName);
    QFile file(output.TempName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileError(QStringLiteral("%1 を作成できません。%2").arg(fileName, file.errorString()));
    if (Options.Head) {
        const QString head = QStringLiteral("-- ")
                             + QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)
                             + QString::fromUtf8(Options.HeadWord) + QStringLiteral("\r\n");
        // Encoded by hand because the file is opened as bytes, without text mode; the line goes in
        // before OutputScript appends the DDL behind it.
        file.write(EncodeText(head, GetFileEncoding()));
    }
    // False covers a kind without a scripter as well as a writer that failed. Either way the
    // function leaves before Commit and says nothing.
    if (!Owner.OutputScript(ObjectType, Schema, ObjectName, file, QString(), QString(), OID, TableName))
        return;
    // QFile buffers its writes, so a full disk may show only here; the check has to come before
    // Commit, since close returns no result.
    if (!file.flush())
        throw EFileError(QStringLiteral("%1 を作成できません。%2").arg(fileName, file.errorString()));
    // Closed first, so the temporary file is no longer held open when Commit takes it over.
    file.close();
    output.Commit();
}

} // namespace

void RegisterObjectEditor(int ObjectType, TEditorOpener Opener, TEditorScripter Scripter)
{
    // A second registration of the same code replaces the whole entry, so both parts have to be
    // passed again.
    editors().insert(ObjectType, {std::move(Opener), std::move(Scripter)});
}

bool HasObjectEditor(int ObjectType)
{
    return bool(ObjectEditorOpener(ObjectType));
}

TEditorOpener ObjectEditorOpener(int ObjectType)
{
    // An unknown code yields a default entry, whose opener is empty. The result is a copy and
    // stays valid if the table changes later.
    return editors().value(openedAs(ObjectType)).Opener;
}

TEditorScripter ObjectEditorScripter(int ObjectType)
{
    // A partition therefore gets no scripter, rather than having its whole table written under the
    // partition's name.
    if (openedAs(ObjectType) != ObjectType)
        return {};
    return editors().value(ObjectType).Scripter;
}

void RegisterEditorPrefetcher(int ObjectType, TEditorPrefetcher Prefetcher)
{
    prefetchers().insert(ObjectType, std::move(Prefetcher));
}

TScriptPrefetch::TScriptPrefetch(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects)
{
    // The run reads the catalog's texts qualified from its read-ahead to its last object,
    // with the session's search path narrowed once.
    FHeld << std::make_shared<TQualifiedCatalogTexts>(AOwner ? &AOwner->dbsMain : nullptr);
    // Gathers the objects so that each prefetcher is called once: three tables and two views make
    // two calls, with three and two objects. The code is taken as given, not through openedAs.
    QMap<int, QList<TObjectEditorArgs>> byKind;
    for (const TObjectEditorArgs &object : Objects)
        if (prefetchers().contains(object.ObjectType))
            byKind[object.ObjectType] << object;
    for (auto kind = byKind.cbegin(); kind != byKind.cend(); ++kind) {
        // The try stands inside the loop, so a kind whose read-ahead fails does not cost the
        // remaining kinds theirs.
        try {
            if (std::shared_ptr<void> held = prefetchers().value(kind.key())(AOwner, kind.value()))
                FHeld << std::move(held);
        } catch (...) {
            // Only a shortcut: each scripter then reads for itself and reports what fails.
        }
    }
}

bool IsMemoryStream(const QIODevice &Stream)
{
    // Compares the identity of the meta-object; a qobject_cast would let derived classes through
    // as well.
    return Stream.metaObject() == &QBuffer::staticMetaObject;
}

namespace {
TProgramRunner g_programRunner;
}

void RegisterProgramRunner(TProgramRunner Runner)
{
    g_programRunner = std::move(Runner);
}

bool HasProgramRunner()
{
    return bool(g_programRunner);
}

void RunProgram(TfrmObject *AOwner, const TProgramRunArgs &Args)
{
    // Does nothing without a runner, unlike the script window, which throws; a caller that must
    // tell the user asks HasProgramRunner first.
    if (g_programRunner)
        g_programRunner(AOwner, Args);
}

void RegisterScriptWindow(TScriptWindowRun Run, std::function<void()> Wait, std::function<void()> RolledBack)
{
    // All three are replaced together; leaving out RolledBack clears an earlier one.
    g_scriptRun = std::move(Run);
    g_scriptWait = std::move(Wait);
    g_scriptRolledBack = std::move(RolledBack);
}

void RunScriptWindow(TfrmObject *AOwner, const QStringList &Script)
{
    // Thrown rather than ignored, so that a caller cannot take the script as run.
    if (!g_scriptRun)
        throw EktError(QStringLiteral("スクリプト実行画面がありません。"));
    try {
        g_scriptRun(AOwner, Script);
    } catch (...) {
        // Waits before rethrowing, so the caller sees the failure only once the wait has returned.
        if (g_scriptWait)
            g_scriptWait();
        throw;
    }
    // Stands outside the try, so an exception from the wait itself does not start a second wait.
    if (g_scriptWait)
        g_scriptWait();
}

namespace {
TDDLPreview &ddlPreview()
{
    static TDDLPreview preview;
    return preview;
}
} // namespace

void RegisterDDLPreview(TDDLPreview Preview)
{
    ddlPreview() = std::move(Preview);
}

bool ShowDDLPreview(QStringList &Script, const QString &Schema, const QString &ObjName)
{
    // The preview gets the caller's own list, so edits made there are in Script when this returns.
    return !ddlPreview() || ddlPreview()(Script, Schema, ObjName);
}

void RunScriptWindowUnit(TfrmObject *AOwner, const QStringList &Script)
{
    // Tested before StartTransaction, so a missing window leaves no transaction open.
    if (!g_scriptRun)
        throw EktError(QStringLiteral("スクリプト実行画面がありません。"));
    TDBConnection &session = AOwner->dbsMain;
    session.StartTransaction();
    try {
        g_scriptRun(AOwner, Script);
        // Inside the try on purpose: a commit that fails goes through the same rollback and notice
        // as a failed statement.
        session.Commit();
    } catch (...) {
        try {
            session.Rollback();
        } catch (...) {
            // A session that is gone has nothing left to roll back.
        }
        // The order is rollback, notice, wait: the window learns of the rollback while it is still
        // open, and the transaction is over before the user can go on there.
        if (g_scriptRolledBack)
            g_scriptRolledBack();
        if (g_scriptWait)
            g_scriptWait();
        // The inner handler has ended by now, so this rethrows the script's or the commit's
        // exception, not one from Rollback.
        throw;
    }
    // Reached after the commit, so no transaction of this unit stays open while the window is
    // being read.
    if (g_scriptWait)
        g_scriptWait();
}

QString SourceCopyFileName(const QString &Folder, const QString &Base, bool Renumber)
{
    const QString stem = Folder + u'/' + Base;
    if (!Renumber)
        return stem + QStringLiteral(".SQL");
    // The number is padded to two digits: with "_00" and "_01" present, n = 2 gives "_02.SQL".
    for (int n = 0; n < 100; ++n) {
        const QString name = stem + QStringLiteral("_%1.SQL").arg(n, 2, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(name))
            return name;
    }
    // From here on each further copy gets this same name.
    return stem + QStringLiteral("_100.SQL");
}

void ShowNotAvailable(const QString &What)
{
    ShowMessageBox(What + QStringLiteral(" はまだ用意されていません。"), MB_ICONINFORMATION);
}

void ShowEditorNotAvailable(int ObjectType)
{
    const QString kind = GetObjTypeName(ObjectType);
    // A code without a type name is spoken of in general words.
    ShowMessageBox((kind.isEmpty() ? QStringLiteral("このオブジェクト") : kind)
                       + QStringLiteral(" の編集画面はまだ用意されていません。"),
                   MB_ICONINFORMATION);
}

// ---- The connection window's services --------------------------------------------------

QWidget *TfrmObject::OpenObject(int ObjectType, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                                bool ShowRefObject, int DefTopRecord, qint64 p_intOID, const QString &p_strTblNm)
{
    Q_UNUSED(ShowRefObject);
    if (frmMain && frmMain->ctlTop)
        frmMain->ctlTop->setFocus();
    const TEditorOpener opener = ObjectEditorOpener(ObjectType);
    // Null without a message; commands that should say something test HasObjectEditor beforehand,
    // as actNewExecute does.
    if (!opener)
        return nullptr;
    TObjectEditorArgs args = editorArgs(ObjectType, Schema, ObjectName, p_intOID, p_strTblNm);
    args.OpenMode = OpenMode;
    args.DefTopRecord = DefTopRecord;
    // The opener was already found through openedAs, but it also reads the arguments, so these
    // must name the parent: partition "ORDERS.P1" becomes table "ORDERS". A login schema keeps its
    // own code.
    switch (ObjectType) {
    case otTablePartition:
        args.ObjectType = otTable;
        args.ObjectName = upToFirstDot(ObjectName);
        args.DefTopRecord = 0;
        break;
    case otIndexPartition:
        args.ObjectType = otIndex;
        args.ObjectName = upToFirstDot(ObjectName);
        break;
    default:
        break;
    }
    // A named index is found by its own name; a new one needs the table it goes on.
    if (args.ObjectType == otIndex && !args.ObjectName.isEmpty())
        args.TableName.clear();
    try {
        // What an editor reads as it opens is the program's own; the rows of a data page it
        // opens on are the user's (TDBConnection::TUsersWork).
        const TDBConnection::TOwnReads own(&dbsMain);
        return opener(this, args);
    } catch (const EBroughtForward &e) {
        // The exception carries a window, which is returned as if it had just been opened. This
        // handler must stay ahead of the catch-all.
        return e.Window();
    } catch (...) {
        // The editor has said why it could not open; nothing else is reported here.
        return nullptr;
    }
}

bool TfrmObject::OutputScript(int ObjectType, const QString &Schema, const QString &ObjectName, QIODevice &Stream,
                              const QString &NewSchema, const QString &NewObjectName, qint64 p_intOID,
                              const QString &p_strTblNm)
{
    const TEditorScripter scripter = ObjectEditorScripter(ObjectType);
    // Partitions end here too, since their codes have no scripter.
    if (!scripter)
        return false;
    TObjectEditorArgs args = editorArgs(ObjectType, Schema, ObjectName, p_intOID, p_strTblNm);
    args.NewSchema = NewSchema;
    args.NewObjectName = NewObjectName;
    const TQualifiedCatalogTexts qualified(&dbsMain);
    try {
        scripter(this, args, Stream);
    } catch (const EAbort &) {
        // Every editor ends its script with the silent abort.
        return true;
    } catch (...) {
        // A failing writer leaves the stream as far as it got and the caller goes on.
        return false;
    }
    return true;
}

void TfrmObject::SaveBeforeSource(const QString &Schema, const QString &ObjectName, int ObjectType, qint64 p_intOID,
                                  const QString &p_strTblNm)
{
    saveSourceCopy(*this,
                   {Option.SaveBeforeSrc, Option.SaveBeforeSrcDialog, Option.SaveBeforeSrcRenum,
                    Option.SaveBeforeSrcHead, Option.SaveBeforeSrcDir, "変更前ソースの保存", " 変更前ソース"},
                   Schema, ObjectName, ObjectType, p_intOID, p_strTblNm);
}

void TfrmObject::SaveAfterSource(const QString &Schema, const QString &ObjectName, int ObjectType, qint64 p_intOID,
                                 const QString &p_strTblNm)
{
    // The file name bears no mark of before or after, so when both sets of options share a folder,
    // renumbering or the dialog is what keeps the two copies apart.
    saveSourceCopy(*this,
                   {Option.SaveAfterSrc, Option.SaveAfterSrcDialog, Option.SaveAfterSrcRenum,
                    Option.SaveAfterSrcHead, Option.SaveAfterSrcDir, "変更後ソースの保存", " 変更後ソース"},
                   Schema, ObjectName, ObjectType, p_intOID, p_strTblNm);
}

void TfrmObject::actNewExecute(QObject *Sender)
{
    // The action's image index doubles as the type code; a missing sender or property gives 0.
    const int code = Sender ? Sender->property("ImageIndex").toInt() : 0;
    if (!HasObjectEditor(code)) {
        ShowEditorNotAvailable(code);
        return;
    }
    // The user who chose a schema in the tree makes the object there, whichever of the
    // window's panes has the focus; elsewhere it goes to the login schema.
    const QString chosen = TreeNodeSchema();
    // The empty object name is what asks the editor for a new object, and -1 says there is no OID.
    OpenObject(code, chosen.isEmpty() ? ConnectionParam(QStringLiteral("MetaDefSchema")) : chosen, QString(), omDefine,
               false, 0, -1, QString());
}
