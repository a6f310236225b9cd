// The files of the object list's script output.
#include "connection/objscript.h"

#include "core/ktfiles.h"
#include "platform/safeoutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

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

struct TScriptFiles::TRunFile {
    TSafeOutput Output;
    QFile File;
    // The name it was last asked for by.
    QString Asked;
    explicit TRunFile(const QString &Name) : Output(Name), File(Output.TempName()) {}
    void close()
    {
        if (!File.isOpen())
            return;
        const bool written = File.flush();
        File.close();
        if (!written)
            throw EFileError(QStringLiteral("ファイル ") + Output.Target() + QStringLiteral(" に書き込めません。")
                             + File.errorString());
    }
};

TScriptFiles::TScriptFiles(bool SameName) : FSameName(SameName) {}

TScriptFiles::~TScriptFiles() = default;

QIODevice &TScriptFiles::Open(const QString &Name)
{
    // A run into one file asks for it twice per object, by the same name.
    if (!FOpen.empty() && FOpen.front()->Asked == Name)
        return FOpen.front()->File;
    const QString target = QFileInfo(Name).absoluteFilePath();
    for (auto open = FOpen.begin(); open != FOpen.end(); ++open)
        if ((*open)->Output.Target() == target) {
            std::rotate(FOpen.begin(), open, open + 1);
            FOpen.front()->Asked = Name;
            return FOpen.front()->File;
        }
    TRunFile *file = nullptr;
    for (const std::unique_ptr<TRunFile> &f : FFiles)
        if (f->Output.Target() == target)
            file = f.get();
    if (!file) {
        const QString folder = QFileInfo(Name).absolutePath();
        if (!FFolders.contains(folder)) {
            QDir().mkpath(folder);
            FFolders.insert(folder);
        }
        FFiles.push_back(std::make_unique<TRunFile>(Name));
        file = FFiles.back().get();
        if (!FSameName)
            file->Output.CopyTarget();
    }
    if (!file->File.open(QIODevice::ReadWrite))
        throw EFileError(QStringLiteral("ファイル ") + Name + QStringLiteral(" を開けません。")
                         + file->File.errorString());
    file->File.seek(file->File.size());
    file->Asked = Name;
    constexpr std::size_t kKeptOpen = 2;
    FOpen.insert(FOpen.begin(), file);
    if (FOpen.size() > kKeptOpen) {
        TRunFile *oldest = FOpen.back();
        FOpen.pop_back();
        oldest->close();
    }
    return file->File;
}

void TScriptFiles::Close()
{
    FOpen.clear();
    for (const std::unique_ptr<TRunFile> &file : FFiles)
        file->close();
    for (const std::unique_ptr<TRunFile> &file : FFiles)
        file->Output.Commit();
    FFiles.clear();
}

namespace {

QHash<const TDBConnection *, TScriptTail *> &openTails()
{
    static QHash<const TDBConnection *, TScriptTail *> tails;
    return tails;
}

} // namespace

TScriptTail::TScriptTail(const TDBConnection *Connection) : FConnection(Connection)
{
    openTails().insert(FConnection, this);
}

TScriptTail::~TScriptTail()
{
    openTails().remove(FConnection);
}

bool TScriptTail::Collecting(const TDBConnection *Connection)
{
    return openTails().contains(Connection);
}

void TScriptTail::Add(const TDBConnection *Connection, const TEntry &Entry)
{
    if (TScriptTail *tail = openTails().value(Connection))
        tail->FEntries << Entry;
}
