// The files of the object list's script output.
#include "connection/objscript.h"

#include "core/ktfiles.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

QString ScriptPathPart(const QString &Name)
{
    const QString part = StripFileNameChars(Name);
    // "." and ".." would leave the folder, and any leading dot would hide the file.
    if (part.isEmpty() || part.startsWith(QLatin1Char('.')))
        return QLatin1Char('_') + part;
    return part;
}

QString ScriptFileOf(const TScriptLayout &Layout, const QString &Schema, const QString &Kind, const QString &FileName)
{
    if (Layout.OneScript)
        return Layout.Path;
    const QString file = ScriptPathPart(FileName);
    if (!Layout.SubDir)
        return Layout.Path + file;
    const QString s = ScriptPathPart(Schema), k = ScriptPathPart(Kind);
    return Layout.Path + (Layout.SchemaFirst ? s + QLatin1Char('/') + k : k + QLatin1Char('/') + s) + QLatin1Char('/')
           + file;
}

QString GrantFileOf(const TScriptLayout &Layout, const QString &Schema, const QString &Kind, const QString &FileName)
{
    if (Layout.OneScript || Layout.GrantMode == 0)
        return ScriptFileOf(Layout, Schema, Kind, FileName);
    const QString s = ScriptPathPart(Schema), k = ScriptPathPart(Kind);
    if (Layout.GrantMode == 1)
        return Layout.Path
               + (Layout.SchemaFirst ? s + QStringLiteral("/GRANT/") : QStringLiteral("GRANT/") + s + QLatin1Char('/'))
               + ScriptPathPart(FileName);
    if (!Layout.SubDir)
        return Layout.Path + QStringLiteral("_GRANT.SQL");
    return Layout.Path + (Layout.SchemaFirst ? s : k) + QStringLiteral("/_GRANT.SQL");
}

namespace {

void closeWritten(std::unique_ptr<QFile> File)
{
    if (!File->flush())
        throw EFileError(QStringLiteral("ファイル ") + File->fileName() + QStringLiteral(" に書き込めません。")
                         + File->errorString());
}

} // namespace

QFile &TScriptFiles::Open(const QString &Name)
{
    for (auto open = FOpen.begin(); open != FOpen.end(); ++open)
        if ((*open)->fileName() == Name) {
            std::rotate(FOpen.begin(), open, open + 1);
            return *FOpen.front();
        }
    const QString folder = QFileInfo(Name).absolutePath();
    if (!FFolders.contains(folder)) {
        QDir().mkpath(folder);
        FFolders.insert(folder);
    }
    auto file = std::make_unique<QFile>(Name);
    QIODevice::OpenMode mode = QIODevice::ReadWrite;
    if (FSameName && !FWritten.contains(Name))
        mode |= QIODevice::Truncate;
    if (!file->open(mode))
        throw EFileError(QStringLiteral("ファイル ") + Name + QStringLiteral(" を開けません。") + file->errorString());
    file->seek(file->size());
    FWritten.insert(Name);
    constexpr std::size_t kKeptOpen = 2;
    FOpen.insert(FOpen.begin(), std::move(file));
    if (FOpen.size() > kKeptOpen) {
        std::unique_ptr<QFile> oldest = std::move(FOpen.back());
        FOpen.pop_back();
        closeWritten(std::move(oldest));
    }
    return *FOpen.front();
}

void TScriptFiles::Close()
{
    std::vector<std::unique_ptr<QFile>> open = std::move(FOpen);
    FOpen.clear();
    for (std::unique_ptr<QFile> &file : open)
        closeWritten(std::move(file));
}
