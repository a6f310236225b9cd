// The statement readers of the data-access layer, answering for texts one by one, for the
// differential check in bench/readercheck/ that sets them beside the server's own parser.
// Reads records "<byte count>\n<UTF-8 text>" from standard input and writes one JSON line
// for each with every reader's answer. Not a benchmark: it is built with them, run by hand.
#include "platform/db/dbsqltext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdio>
#include <string>

namespace {

const char *effectName(TDBTxEffect effect)
{
    switch (effect) {
    case TDBTxEffect::Inside: return "Inside";
    case TDBTxEffect::OutsideOnly: return "OutsideOnly";
    case TDBTxEffect::Begins: return "Begins";
    case TDBTxEffect::Ends: return "Ends";
    case TDBTxEffect::MovesSavepoints: return "MovesSavepoints";
    }
    return "?";
}

const char *commandName(TDBSavepointCommand command)
{
    switch (command) {
    case TDBSavepointCommand::Set: return "SAVEPOINT";
    case TDBSavepointCommand::Release: return "RELEASE";
    case TDBSavepointCommand::RollBackTo: return "ROLLBACK_TO";
    case TDBSavepointCommand::None: break;
    }
    return "";
}

// The parts of a relation's name as the catalog's name parser reads the text it is handed:
// a quoted part as written, another with its ASCII letters lower-cased, each cut at 63 bytes.
QJsonArray relationParts(const QString &name)
{
    QJsonArray parts;
    QString part;
    bool quoted = false;
    const auto cut = [](QString s) {
        QByteArray bytes = s.toUtf8();
        if (bytes.size() <= 63)
            return s;
        qsizetype keep = 63;
        while (keep > 0 && (bytes[keep] & 0xC0) == 0x80)
            --keep;
        return QString::fromUtf8(bytes.left(keep));
    };
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i == name.size() || (!quoted && name[i] == u'.')) {
            parts.append(cut(part));
            part.clear();
            continue;
        }
        const QChar c = name[i];
        if (c == u'"') {
            if (quoted && i + 1 < name.size() && name[i + 1] == u'"') {
                part += c;
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        part += (!quoted && c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
    }
    return parts;
}

QJsonObject answer(const QString &sql)
{
    QJsonObject o;
    o[QStringLiteral("one")] = IsOneClosedStatement(sql);
    o[QStringLiteral("first")] = MustComeFirstInTransaction(sql);
    o[QStringLiteral("nosnap")] = TakesNoSnapshot(sql);
    o[QStringLiteral("effect")] = QString::fromLatin1(effectName(TransactionEffect(sql)));
    o[QStringLiteral("copy")] = CopiesThroughClient(sql);
    const TDBReadOnlySetting ro = ReadOnlySetting(sql);
    o[QStringLiteral("ro")] = ro == TDBReadOnlySetting::ReadOnly ? QStringLiteral("on") : ro == TDBReadOnlySetting::ReadWrite ? QStringLiteral("off") : QStringLiteral("");
    QJsonArray savepoints;
    for (const TDBSavepointName &n : SavepointNames(sql)) {
        QJsonObject s;
        s[QStringLiteral("cmd")] = QString::fromLatin1(commandName(n.command));
        s[QStringLiteral("name")] = n.name;
        s[QStringLiteral("known")] = n.known;
        s[QStringLiteral("unreadable")] = n.unreadable;
        s[QStringLiteral("plain")] = n.plain;
        savepoints.append(s);
    }
    o[QStringLiteral("sp")] = savepoints;
    QList<TSQLRoutineName> calls;
    const bool writes = StatementMayWrite(sql, true, &calls);
    o[QStringLiteral("write")] = writes;
    if (!writes) {
        QJsonArray routines;
        for (const TSQLRoutineName &call : calls)
            routines.append(QJsonArray{call.schema, call.name});
        o[QStringLiteral("calls")] = routines;
        QJsonArray relations;
        for (const QString &name : RelationNames(sql))
            relations.append(relationParts(name));
        o[QStringLiteral("rels")] = relations;
    }
    return o;
}

} // namespace

int main()
{
    std::string header;
    int c;
    for (;;) {
        header.clear();
        while ((c = std::getchar()) != EOF && c != '\n')
            header.push_back(char(c));
        if (c == EOF)
            return 0;
        const std::size_t size = std::stoul(header);
        std::string text(size, '\0');
        if (size > 0 && std::fread(text.data(), 1, size, stdin) != size)
            return 1;
        const QByteArray line = QJsonDocument(answer(QString::fromStdString(text))).toJson(QJsonDocument::Compact);
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}
