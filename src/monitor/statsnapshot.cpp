// Writing, finding and reading the statistics snapshot files.
#include "monitor/statsnapshot.h"

#include "core/ktfiles.h"
#include "core/ktglobals.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// The whole name: prefix, the twelve digits of the minute, an optional counter (01 to
// 99, or 100), ".log".
QRegularExpression snapshotPattern(const QString &Database)
{
    // The name is escaped because it may hold characters with a meaning in patterns. The anchors
    // and digit counts keep similar databases apart: for "sales", a file of "sales2" has 13 digits
    // after the prefix and does not match.
    return QRegularExpression(u"^"_s + QRegularExpression::escape(SnapshotPrefix(Database))
                                  + u"(\\d{12})(\\d{2}|100)?\\.log$"_s,
                              QRegularExpression::CaseInsensitiveOption);
}

} // namespace

QString SnapshotFolder()
{
    return DataDir + ktdir::Stat;
}

QString SnapshotPrefix(const QString &Database)
{
    // Saving and finding both take the prefix from here; changing it would hide the files already
    // saved.
    return u"DBSTAT"_s + StripFileNameChars(Database);
}

bool IsSnapshotOf(const QString &FileName, const QString &Database)
{
    return snapshotPattern(Database).match(FileName).hasMatch();
}

QStringList SnapshotFiles(const QString &Database)
{
    const QRegularExpression pattern = snapshotPattern(Database);
    QStringList names;
    // The wildcard is only a first choice and also finds files of databases whose names begin
    // alike; the pattern then sorts them out.
    const QStringList candidates =
        QDir(SnapshotFolder()).entryList({SnapshotPrefix(Database) + u"*.log"_s}, QDir::Files | QDir::Hidden);
    for (const QString &name : candidates)
        if (pattern.match(name).hasMatch())
            names << name;
    // The stamp has a fixed width, so name order puts earlier minutes first. ApplyIncrements
    // expects the newest first, the reverse of this list.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

QString SaveSnapshot(const QString &Database, const QDateTime &At, const QList<TSnapshotLine> &Lines)
{
    const QString folder = SnapshotFolder();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw EFileError(u"フォルダ %1 を作成できません。"_s.arg(QDir::toNativeSeparators(folder)));
    const QString path =
        MakeUniqueFileName(folder + SnapshotPrefix(Database) + At.toString(u"yyyyMMddHHmm"_s) + u".log"_s);
    // A name that is still taken here is refused, so an existing snapshot is not overwritten.
    if (QFileInfo::exists(path))
        throw EFileError(u"%1 は既に存在するため、データベース統計を保存できません。"_s.arg(QDir::toNativeSeparators(path)));
    QString text;
    // LoadSnapshot splits at the first tab, so the first text must hold no tab, and neither may
    // hold a line break.
    for (const TSnapshotLine &line : Lines)
        text += line.first + u'\t' + line.second + u"\r\n"_s;
    SaveTextFile(path, text, TTextEncoding::Ansi, false);
    return QFileInfo(path).fileName();
}

QList<TSnapshotLine> LoadSnapshot(const QString &FileName)
{
    QList<TSnapshotLine> lines;
    // The encoding must be the one SaveSnapshot writes with.
    for (const QString &line : LoadLinesFromFile(SnapshotFolder() + FileName, TTextEncoding::Ansi)) {
        const qsizetype tab = line.indexOf(u'\t');
        // One line without a tab rejects the whole file; no partial list is returned.
        if (tab < 0)
            throw EFileError(u"%1 はデータベース統計の履歴ではありません。"_s.arg(FileName));
        lines.append({line.left(tab), line.mid(tab + 1)});
    }
    return lines;
}

QString SnapshotFileDate(const QString &FileName, const QString &Database)
{
    const QRegularExpressionMatch m = snapshotPattern(Database).match(FileName);
    if (!m.hasMatch())
        return QString();
    // The group holds the twelve digits without the counter: "202403051207" gives "24/03/05
    // 12:07", and two files of one minute show the same text.
    const QString stamp = m.captured(1);
    return stamp.mid(2, 2) + u'/' + stamp.mid(4, 2) + u'/' + stamp.mid(6, 2) + u' ' + stamp.mid(8, 2) + u':'
           + stamp.mid(10, 2);
}
