// The program's XML settings documents.
#include "core/ktdoc.h"

#include <QDomDocument>
#include <QCollator>
#include <QDir>
#include <QFile>

// Each check has its own failure kind, assigned to kind just before the check runs, so the stage
// that fails is the one reported.
QDomElement KtDocElement(const QString &FileName, const QString &Child, double MissingVersion, QString *Reason,
                         TKtDocFailure *Failure)
{
    // The newest file format the program reads.
    constexpr double kMaxDocVersion = 2;
    TKtDocFailure kind = TKtDocFailure::Unreadable;
    // Captures kind by reference, so Failure gets the value current at the call; the null element
    // it returns lets each check fail in one statement.
    auto fail = [Reason, Failure, &kind](const QString &Why) {
        if (Reason)
            *Reason = Why;
        if (Failure)
            *Failure = kind;
        return QDomElement();
    };
    // Cleared first, so a success leaves None here; Reason is written only on failure.
    if (Failure)
        *Failure = TKtDocFailure::None;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    kind = TKtDocFailure::NotXml;
    QDomDocument doc;
    QString message;
    int line = 0, column = 0;
    if (!doc.setContent(&file, &message, &line, &column))
        return fail(QStringLiteral("XML の誤り (%1 行 %2 列): %3").arg(line).arg(column).arg(message));
    const QDomElement root = doc.documentElement();
    kind = TKtDocFailure::NotKtDoc;
    if (root.tagName() != QLatin1String("KTDOC"))
        return fail(QStringLiteral("KTDOC 文書ではありません。"));
    bool numeric = false;
    double version = root.attribute(QStringLiteral("KTDOC-VERSION")).toDouble(&numeric);
    if (!numeric)
        version = MissingVersion;
    kind = TKtDocFailure::Version;
    if (version > kMaxDocVersion)
        return fail(QStringLiteral("KTDOC-VERSION ") + root.attribute(QStringLiteral("KTDOC-VERSION"))
                    + QStringLiteral(" の文書は読めません。"));
    kind = TKtDocFailure::NoElement;
    const QDomElement element = root.firstChildElement(Child);
    if (element.isNull())
        return fail(Child + QStringLiteral(" 要素がありません。"));
    return element;
}

QStringList KtDocFileNames(const QString &Folder, const QString &Ext)
{
    QStringList names;
    const QFileInfoList files =
        QDir(Folder).entryInfoList({QStringLiteral("*.") + Ext}, QDir::Files | QDir::NoDotAndDotDot);
    // completeBaseName cuts only the last suffix: "a.b.xml" gives "a.b".
    for (const QFileInfo &info : files)
        names.append(info.completeBaseName());
    // The collator itself is the comparison; names differing only in case count as equal, so their
    // relative order is not fixed.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), collator);
    return names;
}
