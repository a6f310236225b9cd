// The registries of the windows, the formatter and the report kinds the frame reaches
// in later folders.
#include "core/fmainservices.h"

#include "core/fmainwindows.h"
#include "core/ktdbform.h"
#include "core/ktmsg.h"
#include "platform/db/dbconnection.h"

#include <QHash>
#include <QMetaObject>

namespace {

// Keeps the handlers that other folders install and routes the frame's calls to them. Each holder
// is a function-local static, created on first use, so a registration does not depend on the
// initialization order of other files. The installing functions return the previous handler, which
// lets a caller put it back later. When a handler is missing, calls fall back to a message, to
// unchanged text or to false.
QHash<QString, TWindowOpener> &openers()
{
    static QHash<QString, TWindowOpener> registry;
    return registry;
}

TFormatSQLHandler &formatter()
{
    static TFormatSQLHandler handler;
    return handler;
}

TReportItemFinder &reportFinder()
{
    static TReportItemFinder finder;
    return finder;
}

TObjectReportRunner &objectReportRunner()
{
    static TObjectReportRunner runner;
    return runner;
}

TScriptOptionDialog &scriptOptionDialog()
{
    static TScriptOptionDialog dialog;
    return dialog;
}

} // namespace

TWindowOpener RegisterWindowOpener(const QString &Name, TWindowOpener Opener)
{
    // take() removes the old entry and returns it, or an empty function if there was none. An
    // empty Opener is not inserted, so HasWindowOpener can rely on the key alone.
    TWindowOpener previous = openers().take(Name);
    if (Opener)
        openers().insert(Name, std::move(Opener));
    return previous;
}

TWindowOpener RegisterWindowOpener(const QMetaObject &Class, TWindowOpener Opener)
{
    return RegisterWindowOpener(QString::fromLatin1(Class.className()), std::move(Opener));
}

bool HasWindowOpener(const QString &Name)
{
    return openers().contains(Name);
}

void OpenFrameWindow(const QString &Name, const TWindowOpenArgs &Args)
{
    // A copy: the opener may register or remove openers while it runs.
    const TWindowOpener opener = openers().value(Name);
    if (opener) {
        // What a window reads as it opens is the program's own: it never begins or uses the
        // user's transaction. What the user then runs in it is the user's
        // (TDBConnection::TUsersWork).
        const TDBConnection::TOwnReads own(Args.Form ? Args.Form->MainConnection() : nullptr);
        // The guard above lasts until the opener returns or throws, so it covers everything the
        // opener does before that.
        opener(Args);
    }
    else
        ShowMessageBox(WindowNotAvailableText(), MB_ICONINFORMATION);
}

bool HasWindowOpener(TWindowId Id)
{
    const QString window = FrameWindowClass(Id);
    // An id without a window class has an empty name and counts as having no opener.
    return !window.isEmpty() && HasWindowOpener(window);
}

void OpenFrameWindow(TWindowId Id, const TWindowOpenArgs &Args)
{
    OpenFrameWindow(FrameWindowClass(Id), Args);
}

QString WindowNotAvailableText()
{
    return QStringLiteral("この機能はまだ用意されていません。");
}

TFormatSQLHandler SetFormatSQLHandler(TFormatSQLHandler Formatter)
{
    return std::exchange(formatter(), std::move(Formatter));
}

bool HasFormatSQLHandler()
{
    return bool(formatter());
}

QString FormatSQL(const QString &SQLText)
{
    // The unchanged text does not tell a caller that no formatter is installed;
    // HasFormatSQLHandler does.
    return formatter() ? formatter()(SQLText) : SQLText;
}

TReportItemFinder SetReportItemFinder(TReportItemFinder Finder)
{
    return std::exchange(reportFinder(), std::move(Finder));
}

bool FindReportItem(const QString &Type)
{
    // The first test matters because calling an empty std::function throws. The finder must be
    // installed before SetReportList runs, since items built without one keep tag 0 until the list
    // is rebuilt.
    return reportFinder() && reportFinder()(Type);
}

TObjectReportRunner SetObjectReportRunner(TObjectReportRunner Runner)
{
    return std::exchange(objectReportRunner(), std::move(Runner));
}

void RunObjectReport(TktDBForm *Form, const QString &RepName, int Code)
{
    if (!objectReportRunner()) {
        ShowMessageBox(WindowNotAvailableText(), MB_ICONINFORMATION);
        return;
    }
    objectReportRunner()(Form, RepName, Code);
}

TScriptOptionDialog SetScriptOptionDialog(TScriptOptionDialog Dialog)
{
    return std::exchange(scriptOptionDialog(), std::move(Dialog));
}

bool ShowScriptOptionDialog(TktDBForm *Owner, QString &ScriptPath, QString &NameTable)
{
    // A missing dialog looks like a cancelled one to the caller: the result is false, and
    // ScriptPath and NameTable are left as they were.
    if (!scriptOptionDialog()) {
        ShowMessageBox(WindowNotAvailableText(), MB_ICONINFORMATION);
        return false;
    }
    return scriptOptionDialog()(Owner, ScriptPath, NameTable);
}
