// The constraint editor and the index editor opened on a table with a thousand indexes and
// constraints (50 CHECKs, a primary key, 50 UNIQUEs, a foreign key and 898 plain indexes),
// beside psql reading the same constraint's definition and key columns, or the same
// index's definition and columns. Each round opens one of the kinds in turn (window built,
// catalog read, shown) and closes it; the figures are the median of the rounds with the
// fastest and slowest beside it. The target of each: 200 ms.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_consteditor [runs]
#include "benchsupport.h"
#include "core/ktoptions.h"
#include "relations/fconst.h"
#include "relations/findex.h"
#include "relations/relations.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

QString fixture()
{
    QString sql = QStringLiteral("DROP SCHEMA IF EXISTS constbench CASCADE; CREATE SCHEMA constbench;"
                                 " CREATE TABLE constbench.p (a int PRIMARY KEY);"
                                 " CREATE TABLE constbench.wide (id int PRIMARY KEY, ref int"
                                 " CONSTRAINT wide_fk REFERENCES constbench.p (a)");
    for (int i = 0; i < 50; ++i)
        sql += QStringLiteral(", c%1 int CONSTRAINT wide_ck%1 CHECK (c%1 > 0) CONSTRAINT wide_u%1 UNIQUE").arg(i);
    sql += QStringLiteral(");");
    for (int i = 0; i < 898; ++i)
        sql += QStringLiteral(" CREATE INDEX wide_%1 ON constbench.wide (c%2, c%3);").arg(i).arg(i % 50).arg((i / 50) % 50);
    return sql;
}

// What psql reads for the same constraint: its definition and its columns.
QString peerQuery(const QString &name)
{
    return QStringLiteral("SELECT pg_get_constraintdef(c.oid), a.attname FROM pg_constraint c"
                          " JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = ANY (c.conkey)"
                          " WHERE c.conrelid = 'constbench.wide'::regclass AND c.conname = '%1'")
        .arg(name);
}

// What psql reads for the same index: its definition and its columns.
QString peerIndexQuery(const QString &name)
{
    return QStringLiteral("SELECT pg_get_indexdef(i.indexrelid), a.attname FROM pg_index i"
                          " JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey)"
                          " WHERE i.indexrelid = 'constbench.%1'::regclass")
        .arg(name);
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = std::max(argc > 1 ? std::atoi(argv[1]) : 20, 1);
    if (!bench::RawExec(fixture()))
        return 2;
    const QString names[] = {QStringLiteral("wide_pkey"), QStringLiteral("wide_ck7"), QStringLiteral("wide_u20"),
                             QStringLiteral("wide_fk")};
    const int status = bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *conn) {
        RegisterRelationEditors();
        Option.UseLowerName = false;
        std::vector<double> editor, psql, indexEditor, indexPsql;
        for (int i = 0; i < runs + 1; ++i) {
            const QString index = QStringLiteral("wide_%1").arg(i * 37 % 898);
            QElapsedTimer indexClock;
            indexClock.start();
            auto *x = qobject_cast<TfrmIndex *>(
                conn->OpenObject(otIndex, QStringLiteral("constbench"), index, omDefine, false, 0, -1, {}));
            QCoreApplication::processEvents();
            const double indexMs = indexClock.nsecsElapsed() / 1e6;
            if (!x) {
                std::fprintf(stderr, "the editor of %s did not open\n", qPrintable(index));
                return 1;
            }
            x->Release();
            QCoreApplication::processEvents();
            const double indexPeer = bench::RunPsqlTimed(peerIndexQuery(index)).statementMs;
            if (i > 0) {
                indexEditor.push_back(indexMs);
                indexPsql.push_back(indexPeer);
            }
            const QString &name = names[i % std::size(names)];
            QElapsedTimer clock;
            clock.start();
            auto *e = qobject_cast<TfrmConst *>(conn->OpenObject(otConstraint, QStringLiteral("constbench"), name,
                                                                  omDefine, false, 0, -1, QStringLiteral("wide")));
            QCoreApplication::processEvents();
            const double ms = clock.nsecsElapsed() / 1e6;
            if (!e) {
                std::fprintf(stderr, "the editor of %s did not open\n", qPrintable(name));
                return 1;
            }
            e->Release();
            QCoreApplication::processEvents();
            const double peer = bench::RunPsqlTimed(peerQuery(name)).statementMs;
            // The first round warms both sides.
            if (i == 0)
                continue;
            editor.push_back(ms);
            psql.push_back(peer);
        }
        std::printf("constraint editor on a table with 1000 indexes and constraints, %d rounds, ms: median "
                    "(fastest .. slowest)\n",
                    runs);
        std::printf("open %s (target 200)   psql definition and columns (its \\timing) %s   ratio %s\n",
                    bench::Spread(editor).constData(), bench::Spread(psql).constData(),
                    bench::RatioSpread(editor, psql).constData());
        std::printf("index editor: open %s (target 200)   psql definition and columns (its \\timing) %s   ratio %s\n",
                    bench::Spread(indexEditor).constData(), bench::Spread(indexPsql).constData(),
                    bench::RatioSpread(indexEditor, indexPsql).constData());
        return 0;
    });
    bench::RawExec(QStringLiteral("DROP SCHEMA IF EXISTS constbench CASCADE"));
    return status;
}
