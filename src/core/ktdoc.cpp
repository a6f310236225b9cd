// The program's XML settings documents.
#include "core/ktdoc.h"

#include <QDomDocument>
#include <QFile>

QDomElement KtDocElement(const QString &FileName, const QString &Child, double MissingVersion, QString *Reason)
{
    // The newest file format the program reads.
    constexpr double kMaxDocVersion = 2;
    auto fail = [Reason](const QString &Why) {
        if (Reason)
            *Reason = Why;
        return QDomElement();
    };
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    QDomDocument doc;
    QString message;
    int line = 0, column = 0;
    if (!doc.setContent(&file, &message, &line, &column))
        return fail(QStringLiteral("XML の誤り (%1 行 %2 列): %3").arg(line).arg(column).arg(message));
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("KTDOC"))
        return fail(QStringLiteral("KTDOC 文書ではありません。"));
    bool numeric = false;
    double version = root.attribute(QStringLiteral("KTDOC-VERSION")).toDouble(&numeric);
    if (!numeric)
        version = MissingVersion;
    if (version > kMaxDocVersion)
        return fail(QStringLiteral("KTDOC-VERSION ") + root.attribute(QStringLiteral("KTDOC-VERSION"))
                    + QStringLiteral(" の文書は読めません。"));
    const QDomElement element = root.firstChildElement(Child);
    if (element.isNull())
        return fail(Child + QStringLiteral(" 要素がありません。"));
    return element;
}
