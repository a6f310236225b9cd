// The source editor with a function of 10,000 lines: opening its window to the first
// paint of the text, beside the same definition read with raw libpq into a plain
// QPlainTextEdit and painted; and compiling it (CREATE OR REPLACE in a transaction),
// beside psql -f of the same CREATE. The two run in turn in every round; each figure is
// the median of the rounds with the fastest and slowest beside it, and the ratio is taken
// round by round. Targets: the opening under 150 ms, the compile at most 1.2 times psql.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_sourceeditor [runs]
#include "benchsupport.h"
#include "connection/objeditors.h"
#include "core/ktmsg.h"
#include "core/ktsub.h"
#include "programs/fsource.h"
#include "programs/programs.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTemporaryFile>

#include <cstdio>
#include <libpq-fe.h>

namespace {

constexpr int Lines = 10000;

// The CREATE of the function: a PL/pgSQL body of Lines lines with Japanese comments.
QString createStatement()
{
    QString sql = QStringLiteral("CREATE OR REPLACE FUNCTION srcbench.big(a integer) RETURNS integer"
                                 " LANGUAGE plpgsql AS $body$\nDECLARE\n  x integer := a;\nBEGIN\n");
    for (int i = 0; i < Lines - 6; ++i)
        sql += QStringLiteral("  x := x + %1; -- 行 %1 の 'quoted' コメント\n").arg(i);
    sql += QStringLiteral("  RETURN x;\nEND\n$body$;\n");
    return sql;
}

QString rawScalar(const QString &sql)
{
    PGconn *conn = PQconnectdb(bench::rawConnInfo().constData());
    PGresult *r = PQexec(conn, sql.toUtf8().constData());
    QString value;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
        value = QString::fromUtf8(PQgetvalue(r, 0, 0));
    else if (PQresultStatus(r) != PGRES_COMMAND_OK)
        std::fprintf(stderr, "setup: %s\n", PQerrorMessage(conn));
    PQclear(r);
    PQfinish(conn);
    return value;
}

// Waits until Widget has been painted once; the milliseconds since Clock started.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Paint)
            m_painted = true;
        return QObject::eventFilter(Watched, Event);
    }
    double Wait(QWidget *Widget, const QElapsedTimer &Clock)
    {
        m_painted = false;
        Widget->installEventFilter(this);
        while (!m_painted && Clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Widget->removeEventFilter(this);
        return Clock.nsecsElapsed() / 1e6;
    }

private:
    bool m_painted = false;
};

struct Figures {
    double open[16];
    double peerOpen[16];
    double compile[16];
    double psql[16];
    int runs;
};

} // namespace

int main(int argc, char **argv)
{
    const int runs = std::clamp(argc > 1 ? std::atoi(argv[1]) : 5, 1, 16);
    rawScalar(QStringLiteral("DROP SCHEMA IF EXISTS srcbench CASCADE; CREATE SCHEMA srcbench;"));
    const QString create = createStatement();
    rawScalar(create);
    QTemporaryFile file;
    if (!file.open())
        return 2;
    file.write(create.toUtf8());
    file.flush();
    const int oid = rawScalar(QStringLiteral("SELECT 'srcbench.big(integer)'::regprocedure::oid")).toInt();

    const Figures f = bench::InChild<Figures>([&] {
        return bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *conn) {
            Figures r{};
            r.runs = runs;
            RegisterProgramEditors();
            QString said;
            SetMessageSink([&said](TMessageRequest &Request) {
                said = Request.Text;
                return Request.defaultButton();
            });
            FirstPaint probe;
            for (int i = 0; i < runs; ++i) {
                QElapsedTimer clock;
                clock.start();
                auto *editor = qobject_cast<TfrmSource *>(
                    conn->OpenObject(otFunction, QStringLiteral("srcbench"), QStringLiteral("big"), omSource, false,
                                     0, oid, {}));
                if (!editor)
                    throw std::runtime_error("the function did not open");
                r.open[i] = probe.Wait(editor->txtSource->viewport(), clock);

                clock.restart();
                editor->Compile(nullptr);
                r.compile[i] = clock.nsecsElapsed() / 1e6;
                if (said != QStringLiteral("コンパイルは正常に終了しました。"))
                    throw std::runtime_error("the compile failed: " + said.toStdString());
                editor->SetModified(false);
                editor->Release();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

                clock.restart();
                const QString definition = rawScalar(QStringLiteral("SELECT pg_get_functiondef(%1)").arg(oid));
                QPlainTextEdit plain;
                plain.resize(1000, 700);
                plain.setPlainText(definition);
                plain.show();
                r.peerOpen[i] = probe.Wait(plain.viewport(), clock);

                r.psql[i] = bench::RunPsql({QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                            QStringLiteral("-1"), QStringLiteral("-f"), file.fileName()},
                                           QString());
            }
            return r;
        });
    });
    const auto figures = [&f](const double *v) { return std::vector<double>(v, v + f.runs); };
    std::printf("function of %d lines, %d rounds (median, fastest .. slowest)\n", Lines, f.runs);
    std::printf("open to first paint:  source editor %s ms, libpq + QPlainTextEdit %s ms, ratio %s (target < 150 ms)\n",
                bench::Spread(figures(f.open)).constData(), bench::Spread(figures(f.peerOpen)).constData(),
                bench::RatioSpread(figures(f.open), figures(f.peerOpen)).constData());
    std::printf("compile:              source editor %s ms, psql -1 -f %s ms, ratio %s (target <= 1.2)\n",
                bench::Spread(figures(f.compile)).constData(), bench::Spread(figures(f.psql)).constData(),
                bench::RatioSpread(figures(f.compile), figures(f.psql)).constData());
    rawScalar(QStringLiteral("DROP SCHEMA IF EXISTS srcbench CASCADE"));
    return 0;
}
