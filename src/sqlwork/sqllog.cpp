// The SQL history's files, its numbering and the SQL window's steps through it.
#include "sqlwork/sqllog.h"

#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktoptions.h"
#include "editor/editor.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/folders.h"
#include "sqlwork/fsql.h"
#include "sqlwork/fsqllog.h"

#include <QGuiApplication>
#include <QScopeGuard>

namespace {

const QString kIndexFile = QStringLiteral("SQLLOG.IDX");

} // namespace

QString SQLLogFileName(int number)
{
    return QStringLiteral("SQLLOG%1.SQL").arg(number);
}

QString SQLLogPath(const QString &name)
{
    return IncludeTrailingSlash(Option.TempDir) + name;
}

bool AddSQLHistory(const QStringList &lines)
{
    const int capacity = Option.SQLBuf;
    if (capacity <= 0)
        return false;
    // Down to SQLBuf - 1 names, even after SQLBuf was lowered below the list's length:
    // one of the numbers 1..SQLBuf is then always free, so the run's text is kept.
    QStringList list = SQLLogList;
    while (list.size() >= capacity)
        list.removeLast();
    if (!ForceFolder(Option.TempDir))
        throw EFileError(QStringLiteral("フォルダ %1 を作成できません。").arg(Option.TempDir));
    for (int number = 1; number <= capacity; ++number) {
        const QString name = SQLLogFileName(number);
        if (list.contains(name, Qt::CaseInsensitive))
            continue;
        // The entry is listed only once its file is written, so that a failed write
        // never lists a name over an older text of the same number.
        SaveLinesToFile(SQLLogPath(name), lines);
        list.insert(0, name);
        SQLLogList = list;
        SaveLinesToFile(SQLLogPath(kIndexFile), SQLLogList);
        return true;
    }
    return false;
}

QStringList ReadSQLHistory(int index)
{
    if (index < 0 || index >= SQLLogList.size())
        return {};
    try {
        return LoadLinesFromFile(SQLLogPath(SQLLogList.at(index)));
    } catch (const EFileError &) {
        return {};
    }
}

void LoadSQLHistory(TEditor *editor, int FLog)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    const QStringList lines = ReadSQLHistory(FLog);
    // Through the lines object: SetText refuses read-only editors, and the preview is one.
    editor->Lines()->Assign(lines);
    editor->EditorUndoObj()->Clear();
    editor->SetModified(false);
    editor->SetRowCol(0, 0);
}

bool SQLHistoryPrev(TEditor *editor, int &FLog)
{
    if (FLog >= SQLLogList.size() - 1)
        return false;
    LoadSQLHistory(editor, ++FLog);
    return true;
}

bool SQLHistoryNext(TEditor *editor, int &FLog)
{
    if (FLog < 0)
        return false;
    LoadSQLHistory(editor, --FLog);
    return true;
}

bool SQLHistoryChoose(TEditor *editor, int &FLog, TktForm *owner)
{
    const int index = TfrmSQLLog::ShowWindow(owner);
    if (index < 0)
        return false;
    FLog = index;
    LoadSQLHistory(editor, FLog);
    return true;
}

void InstallSQLHistoryHooks()
{
    TSQLHistoryHooks hooks;
    hooks.Write = [](const QString &Text) { AddSQLHistory(TextToLines(Text)); };
    hooks.Prev = [](TfrmSQL &Window) {
        const bool loaded = SQLHistoryPrev(Window.txtSQL, Window.FLog);
        Window.txtSQL->CloseCodeAssist();
        return loaded;
    };
    hooks.Next = [](TfrmSQL &Window) {
        const bool loaded = SQLHistoryNext(Window.txtSQL, Window.FLog);
        Window.txtSQL->CloseCodeAssist();
        return loaded;
    };
    hooks.Log = [](TfrmSQL &Window) { return SQLHistoryChoose(Window.txtSQL, Window.FLog, &Window); };
    SetSQLHistoryHooks(std::move(hooks));
}
