// Outputs that replace their target only once complete: a file or a folder commits in
// one step, keeps the replaced file's permissions, and leaves nothing behind when it is
// never committed; a commit that cannot happen keeps the finished output.
#include "platform/safeoutput.h"

#include "platform/fileerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace {

// Empty bytes stand for an empty file as well as for one that cannot be opened, so the tests
// compare against contents that are not empty.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Hidden entries count, so a temporary file or folder left under a dot name makes the list longer
// than expected.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(SafeOutput, AFileReplacesItsTargetOnlyWhenCommitted)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.dat"));
    writeFile(target, "earlier");
    // Mode 0640: the group's read bit is there to show that the mode comes from the replaced file
    // and not from a private temporary one.
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(target, mode));
    struct {
        const char *what;
        bool commit;
        QByteArray expected;
    } cases[] = {{"dropped", false, "earlier"}, {"committed", true, "new"}};
    // The order of the rows matters: both expect "earlier" in the target while the new text is
    // being written, and the second one replaces it for good.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            TSafeOutput output(target);
            // Being in the same folder puts both names on one file system, where a rename can swap
            // the file in a single step.
            EXPECT_EQ(QFileInfo(output.TempName()).absolutePath(), dir.path()) << "beside the target";
            EXPECT_NE(output.TempName(), target);
            writeFile(output.TempName(), "new");
            EXPECT_EQ(bytesOf(target), QByteArray("earlier")) << "untouched while written";
            if (c.commit)
                output.Commit();
        }
        EXPECT_EQ(bytesOf(target), c.expected);
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.dat")});
    }
    EXPECT_EQ(QFileInfo(target).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), mode);
}

TEST(SafeOutput, AFileAddedToStartsFromTheTargetsText)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("log.sql"));
    writeFile(target, "first\n");
    TSafeOutput output(target);
    output.CopyTarget();
    QFile f(output.TempName());
    // Append mode is needed, since opening with WriteOnly alone would empty the copy that
    // CopyTarget() has just made.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write("second\n");
    // QFile buffers its writes, so the file is closed before the commit; otherwise the last text
    // could miss the renamed file.
    f.close();
    output.Commit();
    EXPECT_EQ(bytesOf(target), QByteArray("first\nsecond\n"));
}

TEST(SafeOutput, AFolderAppearsWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("archive"));
    {
        TSafeOutput output(target, TSafeOutput::TKind::Folder);
        ASSERT_TRUE(QFileInfo(output.TempName()).isDir());
        EXPECT_TRUE(entries(output.TempName()).isEmpty()) << "an empty folder, as pg_dump accepts";
        // The folder is not empty when the output is dropped, so cleaning up has to remove its
        // contents as well.
        writeFile(output.TempName() + QStringLiteral("/toc.dat"), "x");
    }
    EXPECT_TRUE(entries(dir.path()).isEmpty());
    {
        TSafeOutput output(target, TSafeOutput::TKind::Folder);
        writeFile(output.TempName() + QStringLiteral("/toc.dat"), "x");
        output.Commit();
    }
    EXPECT_EQ(bytesOf(target + QStringLiteral("/toc.dat")), QByteArray("x"));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("archive")});
}

TEST(SafeOutput, ACommitThatCannotHappenKeepsTheFinishedOutput)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("taken"));
    // A folder with something in it cannot be replaced by a rename, which makes the commit below
    // fail.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inside")));
    QString kept;
    {
        TSafeOutput output(target, TSafeOutput::TKind::Folder);
        writeFile(output.TempName() + QStringLiteral("/toc.dat"), "done");
        // The name is saved for the checks after the block, when the output object is gone: its
        // destructor removes uncommitted work, but must spare a finished output whose commit
        // failed.
        kept = output.TempName();
        try {
            output.Commit();
            ADD_FAILURE() << "a folder holding files was replaced";
        } catch (const EFileError &e) {
            EXPECT_TRUE(e.message().contains(kept)) << e.message().toStdString();
        }
    }
    EXPECT_EQ(bytesOf(kept + QStringLiteral("/toc.dat")), QByteArray("done"));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/inside")).isDir());
}

TEST(SafeOutput, AMissingFolderOrAFolderTargetIsRefused)
{
    QTemporaryDir dir;
    EXPECT_THROW(TSafeOutput(dir.filePath(QStringLiteral("no/such/file.dat"))), EFileError);
    // No kind is given, so the output is taken for a file, and an existing folder cannot be its
    // target. Both refusals come from the constructor, before anything is created.
    EXPECT_THROW(TSafeOutput(dir.path()), EFileError);
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

} // namespace
