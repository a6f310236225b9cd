// The statement readers of the data-access layer, answering for texts one by one, for the
// differential check in bench/readercheck/ that sets them beside the server's own parser.
// Reads records "<byte count>\n<UTF-8 text>" from standard input and writes one JSON line
// for each with every reader's answer. Not a benchmark: it is built with them, run by hand,
// beside the test server (scripts/pgtestserver.sh), which reads the relation names.
#include "benchsupport.h"

#include "platform/db/dbsqltext.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringDecoder>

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

// The parts of a relation's name as the server's name parser reads the text the layer hands
// it (to_regclass): asked of the test server itself, as parse_ident() reads it and a name
// keeps it (cut at its length); null where the server reads no name. Asked once a name.
class ServerNames {
public:
    ServerNames() : m_conn(PQconnectdb(bench::rawConnInfo().constData())) {}
    ~ServerNames() { PQfinish(m_conn); }
    bool ok() const { return PQstatus(m_conn) == CONNECTION_OK; }

    QJsonValue parts(const QString &name)
    {
        if (const auto it = m_known.constFind(name); it != m_known.cend())
            return *it;
        const QByteArray text = name.toUtf8();
        const char *values[] = {text.constData()};
        PGresult *r = PQexecParams(m_conn,
                                   "SELECT p.n FROM pg_catalog.unnest(pg_catalog.parse_ident($1)::pg_catalog.name[])"
                                   " WITH ORDINALITY AS p(n, i) ORDER BY p.i",
                                   1, nullptr, values, nullptr, nullptr, 0);
        QJsonValue read;
        if (PQresultStatus(r) == PGRES_TUPLES_OK) {
            QJsonArray parts;
            for (int row = 0; row < PQntuples(r); ++row)
                parts.append(QString(m_decode(QByteArrayView(PQgetvalue(r, row, 0), PQgetlength(r, row, 0)))));
            read = parts;
        }
        PQclear(r);
        m_known.insert(name, read);
        return read;
    }

private:
    PGconn *m_conn;
    // A name may be a byte-order mark and nothing else.
    QStringDecoder m_decode{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
    QHash<QString, QJsonValue> m_known;
};

QJsonObject answer(const QString &sql, ServerNames &server)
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
            relations.append(server.parts(name));
        o[QStringLiteral("rels")] = relations;
    }
    return o;
}

} // namespace

int main()
{
    ServerNames server;
    // A byte-order mark at the start is a character of the text, as the layer sends it.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    if (!server.ok()) {
        std::fprintf(stderr, "readercheck: no test server (run it under scripts/pgtestserver.sh)\n");
        return 2;
    }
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
        const QByteArray line = QJsonDocument(answer(decode(QByteArrayView(text.data(), qsizetype(text.size()))), server)).toJson(QJsonDocument::Compact);
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}
