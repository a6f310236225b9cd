// Trigger timing and events from pg_get_triggerdef: read where they stand in the
// definition, so that names holding such words do not count.
#include "connection/objlisttrigger.h"

#include <QStringList>

namespace {

// The words of a trigger definition as the server writes it: quoted names kept whole.
QStringList DefinitionWords(const QString &definition)
{
    QStringList words;
    QString word;
    bool quoted = false;
    for (qsizetype i = 0; i < definition.size(); ++i) {
        const QChar c = definition[i];
        if (c == u'"') {
            if (quoted && i + 1 < definition.size() && definition[i + 1] == u'"') {
                word += c;
                word += c;
                ++i;
                continue;
            }
            quoted = !quoted;
            word += c;
        } else if (c.isSpace() && !quoted) {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

bool IsWord(const QStringList &words, qsizetype i, const char *keyword)
{
    return i < words.size() && words[i].compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

// CREATE [CONSTRAINT] TRIGGER name timing event [OR event ...] ON ...: the timing and
// the events read where they stand, so that names holding such words do not count.
// False when the text has another shape.
bool ParseTriggerDefinition(const QString &definition, QString &timing, QStringList &events)
{
    const QStringList words = DefinitionWords(definition);
    qsizetype i = 0;
    if (!IsWord(words, i++, "CREATE"))
        return false;
    if (IsWord(words, i, "CONSTRAINT"))
        ++i;
    if (!IsWord(words, i++, "TRIGGER"))
        return false;
    ++i;   // the trigger's name
    if (IsWord(words, i, "BEFORE") || IsWord(words, i, "AFTER")) {
        timing = words[i++].toUpper();
    } else if (IsWord(words, i, "INSTEAD") && IsWord(words, i + 1, "OF")) {
        timing = QStringLiteral("INSTEAD");
        i += 2;
    } else {
        return false;
    }
    bool expectEvent = true;
    for (; i < words.size() && !IsWord(words, i, "ON"); ++i) {
        if (expectEvent)
            events << words[i].toUpper();
        expectEvent = IsWord(words, i, "OR");
    }
    return i < words.size();
}

const char *const TriggerEventWords[] = {"INSERT", "UPDATE", "DELETE", "TRUNCATE"};

} // namespace

QString TriggerTiming(const QString &Definition)
{
    QString timing;
    QStringList events;
    if (ParseTriggerDefinition(Definition, timing, events))
        return timing;
    const QString upper = Definition.toUpper();
    if (upper.contains(QLatin1String("BEFORE")))
        return QStringLiteral("BEFORE");
    if (upper.contains(QLatin1String("AFTER")))
        return QStringLiteral("AFTER");
    if (upper.contains(QLatin1String("INSTEAD OF")))
        return QStringLiteral("INSTEAD");
    return QString();
}

QString TriggerEvents(const QString &Definition)
{
    QString timing;
    QStringList events;
    const bool parsed = ParseTriggerDefinition(Definition, timing, events);
    const QString upper = Definition.toUpper();
    QStringList found;
    for (const char *event : TriggerEventWords) {
        const QLatin1String word(event);
        if (parsed ? events.contains(word) : upper.contains(word))
            found << word;
    }
    return found.join(QStringLiteral(", "));
}
