// The statements that take back what a source page compiled in place no longer says, and
// those of the page that the object already holds as it says them.
#include "relations/pagereset.h"

#include "core/ktsub.h"
#include "relations/ddlscript.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A statement's lines as one text, whichever line ends it was written with.
QString statementText(const QStringList &Lines)
{
    return TrimText(Lines.join(u'\n').replace(u"\r\n"_s, u"\n"_s));
}

// The statements of a script of the runner's form, as statementText gives them.
QStringList statementsOf(const QStringList &Script)
{
    QStringList statements;
    qsizetype pos = 0;
    while (pos < Script.size()) {
        const QString statement = statementText(TakeStatementLines(Script, pos, TSeparatorRule::Exact));
        if (!statement.isEmpty())
            statements << statement;
    }
    return statements;
}

// Names of what grants give, for the parts of one object: a grant by all it is, and the
// privileges the object has apart from a new object's.
QString grantName(const TCarriedGrant &Grant)
{
    return QStringList{Grant.Grantor, Grant.Grantee, Grant.Privilege, Grant.Grantable ? u"*"_s : QString(), Grant.Column}
        .join(u'\x1f');
}
const QString kPrivileges = u"\x1fprivileges"_s;

QStringList grantNames(const QList<TCarriedGrant> &Grants)
{
    QStringList names;
    for (const TCarriedGrant &grant : Grants)
        names << grantName(grant);
    return names;
}

bool meets(const QStringList &Names, const QSet<QString> &Set)
{
    return std::any_of(Names.cbegin(), Names.cend(), [&Set](const QString &Name) { return Set.contains(Name); });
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
    const QList<TCarriedGrantRun> runs = CarriedGrantRuns(Object, Carried);
    // What taking the whole list of privileges back takes: the owner's reset does it too.
    QStringList allPrivileges;
    if (!runs.isEmpty())
        allPrivileges = QStringList{kPrivileges} + grantNames(runs.first().Taken);
    const TCarriedItems forgotten = CarriedReplaceForgets(Object.Kind);
    QList<TPagePart> parts;
    for (unsigned bit = 1; bit != 0 && bit <= unsigned(Items.toInt()); bit <<= 1) {
        const TCarriedItem item = TCarriedItem(bit);
        if (!Items.testFlag(item))
            continue;
        if (item == TCarriedItem::Grants) {
            for (const TCarriedGrantRun &run : runs) {
                const bool whole = run.Grants.isEmpty();
                parts.append({run.Lines, run.Reset, whole ? QStringList{kPrivileges} : grantNames(run.Grants),
                              whole ? allPrivileges : grantNames(run.Taken), forgotten.testFlag(item)});
            }
            continue;
        }
        parts.append({CarriedLines(Object, Carried, item), CarriedResetLines(Object, Carried, item), {},
                      item == TCarriedItem::Owner ? allPrivileges : QStringList(), forgotten.testFlag(item)});
    }
    return parts;
}

TPageRun PageRunOf(const QList<TPagePart> &Parts, const QStringList &Script)
{
    const QStringList onPage = statementsOf(Script);
    const QSet<QString> held(onPage.cbegin(), onPage.cend());
    QList<bool> changed;
    for (const TPagePart &part : Parts) {
        const QStringList lines = statementsOf(part.Lines);
        changed << !std::all_of(lines.cbegin(), lines.cend(), [&held](const QString &Line) { return held.contains(Line); });
    }
    // What the resets that run take back, and for each part what the others' take.
    const auto takenBesides = [&Parts, &changed](qsizetype Part) {
        QSet<QString> taken;
        for (qsizetype i = 0; i < Parts.size(); ++i)
            if (changed.at(i) && i != Part)
                for (const QString &name : Parts.at(i).Takes)
                    taken.insert(name);
        return taken;
    };
    TPageRun run;
    QSet<QString> resetOnce;
    for (qsizetype i = 0; i < Parts.size(); ++i) {
        const TPagePart &part = Parts.at(i);
        const QSet<QString> others = takenBesides(i);
        if (!changed.at(i)) {
            // Held as the page says, and not taken back by another's reset: nothing to send.
            if (!part.Forgotten && !meets(part.Holds, others))
                run.Held << statementsOf(part.Lines);
            continue;
        }
        // What another reset takes back already needs no reset of its own, which could ask
        // for rights that one does not (another grantor's role).
        if (!part.Holds.isEmpty()
            && std::all_of(part.Holds.cbegin(), part.Holds.cend(), [&others](const QString &Name) { return others.contains(Name); }))
            continue;
        qsizetype pos = 0;
        while (pos < part.Reset.size()) {
            const QString statement = TakeScriptStatement(part.Reset, pos);
            if (TrimText(statement).isEmpty() || resetOnce.contains(statement))
                continue;
            resetOnce.insert(statement);
            run.Reset << statement.split(u"\r\n"_s) << u";"_s;
        }
    }
    return run;
}

QList<qsizetype> PageLinesToRun(const TPageRun &Run, const QStringList &Script, TSeparatorRule Rule)
{
    QStringList held = Run.Held;
    QList<qsizetype> lines;
    qsizetype pos = 0;
    while (pos < Script.size()) {
        const qsizetype first = pos;
        const qsizetype at = held.indexOf(statementText(TakeStatementLines(Script, pos, Rule)));
        if (at >= 0) {
            held.removeAt(at);
            continue;
        }
        for (qsizetype line = first; line < pos; ++line)
            lines << line;
    }
    return lines;
}

QStringList PageStatementsToRun(const TPageRun &Run, const QStringList &Script)
{
    QStringList lines;
    for (const qsizetype line : PageLinesToRun(Run, Script, TSeparatorRule::Exact))
        lines << Script.at(line);
    return lines;
}
