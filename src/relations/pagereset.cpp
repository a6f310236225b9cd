// The statements that take back what a source page compiled in place no longer says.
#include "relations/pagereset.h"

#include "core/ktsub.h"
#include "relations/ddlscript.h"

#include <QSet>

#include <algorithm>

namespace {

// The statements of a script of the runner's form, as their text without the blanks round it.
QStringList statementsOf(const QStringList &Script)
{
    QStringList statements;
    qsizetype pos = 0;
    while (pos < Script.size()) {
        const QString statement = TrimText(TakeScriptStatement(Script, pos));
        if (!statement.isEmpty())
            statements << statement;
    }
    return statements;
}

} // namespace

QStringList PagePartLines(const QList<TPagePart> &Parts)
{
    QStringList lines;
    for (const TPagePart &part : Parts)
        lines << part.Lines;
    return lines;
}

QList<TPagePart> CarriedPageParts(const TCarriedObject &Object, const TCarried &Carried, TCarriedItems Items)
{
    QList<TPagePart> parts;
    for (unsigned bit = 1; bit != 0 && bit <= unsigned(Items.toInt()); bit <<= 1) {
        const TCarriedItem item = TCarriedItem(bit);
        if (Items.testFlag(item))
            parts.append({CarriedLines(Object, Carried, item), CarriedResetLines(Object, Carried, item)});
    }
    return parts;
}

QStringList PageResetLines(const QList<TPagePart> &Parts, const QStringList &Script)
{
    const QStringList onPage = statementsOf(Script);
    const QSet<QString> held(onPage.cbegin(), onPage.cend());
    QStringList reset;
    QSet<QString> taken;
    for (const TPagePart &part : Parts) {
        const QStringList lines = statementsOf(part.Lines);
        if (std::all_of(lines.cbegin(), lines.cend(), [&held](const QString &Line) { return held.contains(Line); }))
            continue;
        qsizetype pos = 0;
        while (pos < part.Reset.size()) {
            const QString statement = TakeScriptStatement(part.Reset, pos);
            if (TrimText(statement).isEmpty() || taken.contains(statement))
                continue;
            taken.insert(statement);
            reset << statement.split(QStringLiteral("\r\n")) << QStringLiteral(";");
        }
    }
    return reset;
}
