// pg_dump of the test server's databases for the round-trip tests.
#include "support/pgdump.h"

#include "support/testdb.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace testdb {

// Runs pg_dump as a child process with the test server's parameters and returns its output without
// the lines that differ between runs.
QString SchemaDump(const QString &Database, const QStringList &Args)
{
    ServerParams s;
    if (!serverParams(s)) {
        ADD_FAILURE() << "no test server";
        return QString();
    }
    QProcess dump;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // pg_dump has no option that takes a password, so it goes through the child's environment.
    e.insert(QStringLiteral("PGPASSWORD"), s.password);
    dump.setProcessEnvironment(e);
    const QString bin = qEnvironmentVariable("TESSALY_TEST_PGBIN", QStringLiteral("/usr/lib/postgresql/15/bin"));
    dump.start(bin + QStringLiteral("/pg_dump"),
               QStringList{QStringLiteral("-h"), s.host, QStringLiteral("-p"), QString::number(s.port),
                           QStringLiteral("-U"), s.user, QStringLiteral("-d"), Database, QStringLiteral("--schema-only")}
                   + Args);
    // -1 means no time limit: the caller blocks until the dump ends.
    dump.waitForFinished(-1);
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
        ADD_FAILURE() << "pg_dump: " << dump.readAllStandardError().toStdString();
        return QString();
    }
    QStringList kept;
    // Splitting "a\n" gives "a" and an empty last part, so joining the kept lines restores the
    // final line break.
    for (const QString &line : QString::fromUtf8(dump.readAllStandardOutput()).split(u'\n'))
        if (!line.startsWith(QLatin1String("\\restrict ")) && !line.startsWith(QLatin1String("\\unrestrict ")))
            kept << line;
    return kept.join(u'\n');
}

} // namespace testdb
