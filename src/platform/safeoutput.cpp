// Outputs written under a temporary name and renamed over their target on success.
#include "platform/safeoutput.h"

#include "platform/fileerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

// Describes the errno left by the last failed C call, so it has to be read before another library
// call overwrites it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The permissions a new file of the user gets: read and write as the umask allows.
QFileDevice::Permissions newFilePermissions()
{
    // The mask can only be read by replacing it, so the second call puts the old one back; it
    // belongs to the whole process.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this gives 0644: the owner reads and writes, group and others only read.
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions p;
    const std::pair<mode_t, QFileDevice::Permissions> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser},
        {S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {S_IRGRP, QFileDevice::ReadGroup},
        {S_IWGRP, QFileDevice::WriteGroup},
        {S_IROTH, QFileDevice::ReadOther},
        {S_IWOTH, QFileDevice::WriteOther}};
    for (const auto &[bit, flag] : bits)
        if (mode & bit)
            p |= flag;
    return p;
}

} // namespace

TSafeOutput::TSafeOutput(const QString &Target, TKind Kind)
    : FTarget(QFileInfo(Target).absoluteFilePath()), FKind(Kind)
{
    const QFileInfo target(FTarget);
    // Refused before anything is created, because a file cannot be renamed over a folder.
    if (Kind == TKind::File && target.isDir())
        throw EFileError(FTarget + QStringLiteral(" はフォルダです。"));
    // A hidden name beside the target: the user's folder shows no half-written output.
    const QString pattern = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX");
    if (Kind == TKind::Folder) {
        QTemporaryDir dir(pattern);
        if (!dir.isValid())
            throw EFileError(FTarget + QStringLiteral(" の作業フォルダを作成できません: ") + dir.errorString());
        // Without this the folder would vanish with the local object at the return; from here on
        // the destructor of TSafeOutput removes it.
        dir.setAutoRemove(false);
        FTempName = dir.path();
        return;
    }
    QTemporaryFile file(pattern);
    file.setAutoRemove(false);
    if (!file.open())
        throw EFileError(FTarget + QStringLiteral(" に書き込めません: ") + file.errorString());
    // Asked for only after open(), which is what settles the unique name.
    FTempName = file.fileName();
}

TSafeOutput::~TSafeOutput()
{
    // After a failed Commit the output stays, since the error message has told the user where to
    // find it.
    if (FCommitted || FKept || FTempName.isEmpty())
        return;
    if (FKind == TKind::Folder)
        QDir(FTempName).removeRecursively();
    else
        QFile::remove(FTempName);
}

void TSafeOutput::CopyTarget()
{
    // A target that does not exist yet is no error: the output simply starts empty.
    if (FKind != TKind::File || !QFileInfo(FTarget).isFile())
        return;
    QFile source(FTarget), copy(FTempName);
    if (!source.open(QIODevice::ReadOnly))
        throw EFileError(FTarget + QStringLiteral(" を読み込めません: ") + source.errorString());
    // Truncating drops whatever the output already holds, so seed it before writing, and append
    // afterwards.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileError(FTarget + QStringLiteral(" に書き込めません: ") + copy.errorString());
    constexpr qint64 block = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray data = source.read(block);
        // An empty read counts as a failure only when the file also reports an error.
        if (data.isEmpty() && source.error() != QFileDevice::NoError)
            throw EFileError(FTarget + QStringLiteral(" を読み込めません: ") + source.errorString());
        if (copy.write(data) != data.size())
            throw EFileError(FTarget + QStringLiteral(" に書き込めません: ") + copy.errorString());
    }
    // Buffered bytes may fail only now, as on a full disk, and the closing destructor could not
    // report it.
    if (!copy.flush())
        throw EFileError(FTarget + QStringLiteral(" に書き込めません: ") + copy.errorString());
}

void TSafeOutput::Commit()
{
    if (FCommitted)
        return;
    if (FKind == TKind::File) {
        const QFileInfo old(FTarget);
        // QTemporaryFile creates its file for the owner alone, so the permissions are set before
        // the rename makes it visible as the target.
        QFile::setPermissions(FTempName, old.isFile() ? old.permissions() : newFilePermissions());
    }
    // rename() puts the new output in place in one step; for a folder it refuses a
    // target that holds anything.
    if (std::rename(QFile::encodeName(FTempName).constData(), QFile::encodeName(FTarget).constData()) != 0) {
        FKept = true;
        throw EFileError(FTarget + QStringLiteral(" に保存できません: ") + systemError() +
                         QStringLiteral("\r\n出力は ") + FTempName + QStringLiteral(" に残っています。"));
    }
    FCommitted = true;
}
