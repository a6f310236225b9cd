// Folder lookups for start-up.
#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

// Looks up the folders the program starts from, each lookup falling back to a second source when
// the first gives no name and ending in IncludeTrailingSlash, so a file name can be appended
// directly.
QString IncludeTrailingSlash(const QString &Dir)
{
    if (Dir.isEmpty() || Dir.endsWith(QLatin1Char('/')))
        return Dir;
    return Dir + QLatin1Char('/');
}

QString ProgramFolder()
{
    // applicationDirPath needs an application object; before one exists the current directory is
    // used.
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (dir.isEmpty())
        dir = QDir::currentPath();
    return IncludeTrailingSlash(dir);
}

QString DocumentsFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return IncludeTrailingSlash(dir);
}

QString SharedDataFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty()) {
        const QString home = QDir::homePath();
        if (home.isEmpty())
            return QString();
        base = home + QStringLiteral("/.local/share");
    }
    return IncludeTrailingSlash(QDir::cleanPath(base)) + QStringLiteral("KVQ22R/");
}

bool ForceFolder(const QString &Dir)
{
    // mkpath also succeeds for a folder that already exists; an empty name is refused first.
    return !Dir.isEmpty() && QDir().mkpath(Dir);
}
