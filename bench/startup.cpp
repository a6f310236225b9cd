// Start-up, from the program's start to its logged-on window, stage by stage, beside its
// peer measured in the same round: a bare QApplication with a QMainWindow (a list as
// its centre) painted, then a raw libpq logon and one catalog query. Every run is a
// process of its own started afresh (dynamic loading, fonts and the platform plugin
// included), on settings of its own; each figure is the median of the runs, with the
// lowest and highest beside it.
//
//   scripts/pgtestserver.sh --demo -- xvfb-run -a build/bench/bench_startup [runs]
//   (under Xvfb the X11 platform is measured, as the user meets it; QT_QPA_PLATFORM=offscreen
//   measures without a display. "once" runs one start of the program in this process and
//   prints its stages, e.g. under a profiler.)
#include "benchsupport.h"
#include "app/program.h"

#include "connection/fobject.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "core/fmain.h"
#include "core/ktapp.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <libpq-fe.h>
#include <map>
#include <vector>

namespace {

using bench::env;

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The moment the parent started this process; 0 in a run of its own.
double startMs()
{
    return qEnvironmentVariable("BENCH_T0_MS").toDouble();
}

double g_t0 = 0;

void stage(const char *name)
{
    std::printf("%s %.1f\n", name, nowMs() - g_t0);
    std::fflush(stdout);
}

QString database()
{
    return env("BENCH_DATABASE", "tessaly_demo");
}

// Watches the paints until Done holds, then runs Then at once: quitting the event loop
// would close every window first, which is no part of the start.
class TWatch : public QObject {
public:
    TWatch(std::function<bool(QObject *)> Done, std::function<void()> Then)
        : FDone(std::move(Done)), FThen(std::move(Then))
    {
    }
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (!FFinished && Event->type() == QEvent::Paint && FDone(Watched)) {
            FFinished = true;
            QTimer::singleShot(0, qApp, FThen);
        }
        return false;
    }

private:
    bool FFinished = false;
    std::function<bool(QObject *)> FDone;
    std::function<void()> FThen;
};

bool within(QObject *Object, const QWidget *Ancestor)
{
    auto *w = qobject_cast<QWidget *>(Object);
    return w && Ancestor && (w == Ancestor || Ancestor->isAncestorOf(w));
}

// The program as app/main.cpp starts it, logged on from the command line.
int runOurs(int argc, char **argv)
{
    stage("main");
    TktApplication app(argc, argv);
    stage("application");
    StartProgramParts();
    stage("parts");
    TfrmMain frame;
    frame.CommandLine = {QStringLiteral("/U=") + env("TESSALY_TEST_PGUSER", "postgres"),
                         QStringLiteral("/PS=") + env("TESSALY_TEST_PGPASSWORD", ""),
                         QStringLiteral("/H=") + env("TESSALY_TEST_PGHOST", "127.0.0.1"),
                         QStringLiteral("/P=") + env("TESSALY_TEST_PGPORT", "5432"), QStringLiteral("/D=") + database()};
    stage("frame-built");
    bool framePainted = false, connected = false;
    TWatch watch([&](QObject *Watched) {
        if (!framePainted && within(Watched, &frame)) {
            framePainted = true;
            stage("frame-painted");
        }
        auto *conn = qobject_cast<TfrmObject *>(frame.CurrentForm());
        if (!conn)
            return false;
        if (!connected) {
            connected = true;
            stage("connection-window");
        }
        // Logged on: the connection window's tree painted with the database's nodes.
        QTreeWidget *tree = conn->pnlTree->lstTree;
        return within(Watched, tree) && tree->topLevelItemCount() > 0 && tree->isVisible();
    }, [] {
        stage("logged-on");
        // The close (settings written, sessions ended) is no part of the start.
        _exit(0);
    });
    app.installEventFilter(&watch);
    frame.show();
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    app.exec();
    return 2;
}

void logOn();

// The peer: what any Qt program of this kind pays to show a window, then what a libpq
// program pays to log on and read the catalog once.
int runPeer(int argc, char **argv)
{
    stage("main");
    QApplication app(argc, argv);
    stage("application");
    QMainWindow window;
    auto *list = new QTreeWidget;
    list->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("スキーマ")});
    for (int i = 0; i < 100; ++i)
        new QTreeWidgetItem(list, {QStringLiteral("table_%1").arg(i), QStringLiteral("public")});
    window.setCentralWidget(list);
    window.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    window.resize(1024, 720);
    stage("frame-built");
    TWatch watch([&](QObject *Watched) { return within(Watched, list); }, [] {
        stage("frame-painted");
        logOn();
    });
    app.installEventFilter(&watch);
    window.show();
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    app.exec();
    return 2;
}

void logOn()
{
    const QByteArray info = QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
                                .arg(env("TESSALY_TEST_PGHOST", "127.0.0.1"), env("TESSALY_TEST_PGPORT", "5432"),
                                     env("TESSALY_TEST_PGUSER", "postgres"), env("TESSALY_TEST_PGPASSWORD", ""),
                                     database())
                                .toUtf8();
    PGconn *conn = PQconnectdb(info.constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "peer: %s\n", PQerrorMessage(conn));
        _exit(2);
    }
    PGresult *r = PQexec(conn, "SELECT c.relname, n.nspname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                               " WHERE c.relkind IN ('r', 'p') AND n.nspname NOT LIKE 'pg\\_%' ORDER BY 1");
    PQclear(r);
    PQfinish(conn);
    stage("logged-on");
    _exit(0);
}

using TStages = std::map<std::string, std::vector<double>>;

// One start of Kind in a process of its own; its stages appended to Into.
bool runChild(const QString &Kind, const QString &Settings, TStages &Into)
{
    QProcess child;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("TESSALY_CONFIG_HOME"), Settings);
    e.insert(QStringLiteral("BENCH_T0_MS"), QString::number(nowMs(), 'f', 3));
    child.setProcessEnvironment(e);
    child.start(QCoreApplication::applicationFilePath(), {Kind});
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%s: the start failed: %s\n", qPrintable(Kind), child.readAllStandardError().constData());
        return false;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2)
            Into[parts[0].toStdString()].push_back(parts[1].toDouble());
    }
    return true;
}

void printRow(const char *label, const TStages &Ours, const TStages &Peer, const char *stage)
{
    const auto median = [](std::vector<double> v, double &low, double &high) {
        if (v.empty())
            return -1.0;
        std::sort(v.begin(), v.end());
        low = v.front();
        high = v.back();
        return v[v.size() / 2];
    };
    double ol = 0, oh = 0, pl = 0, ph = 0;
    const auto o = Ours.find(stage), p = Peer.find(stage);
    const double ours = o == Ours.end() ? -1 : median(o->second, ol, oh);
    const double peer = p == Peer.end() ? -1 : median(p->second, pl, ph);
    std::printf("%-34s %8.1f (%6.1f-%6.1f)", label, ours, ol, oh);
    if (peer >= 0)
        std::printf("  %8.1f (%6.1f-%6.1f)  x%.2f", peer, pl, ph, peer > 0 ? ours / peer : 0.0);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    g_t0 = startMs() > 0 ? startMs() : nowMs();
    if (mode == QLatin1String("ours") || mode == QLatin1String("once"))
        return runOurs(argc, argv);
    if (mode == QLatin1String("peer"))
        return runPeer(argc, argv);

    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;
    QCoreApplication app(argc, argv);
    TStages ours, peer;
    for (int r = 0; r < runs; ++r) {
        // Every start on settings of its own: the first start of a new user, each time.
        QTemporaryDir settings;
        if (!runChild(QStringLiteral("peer"), settings.path(), peer) || !runChild(QStringLiteral("ours"), settings.path(), ours))
            return 2;
    }
    std::printf("start-up on %s, database %s, %d runs: ms since the process was started, median (lowest-highest)\n",
                qPrintable(env("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "default")),
                qPrintable(database()), runs);
    std::printf("%-34s %26s  %26s\n", "", "Tessaly", "peer (Qt window, libpq)");
    printRow("main() entered", ours, peer, "main");
    printRow("application object", ours, peer, "application");
    printRow("program parts registered", ours, peer, "parts");
    printRow("frame window built", ours, peer, "frame-built");
    printRow("frame window painted", ours, peer, "frame-painted");
    printRow("connection window built", ours, peer, "connection-window");
    printRow("logged on: tree painted / queried", ours, peer, "logged-on");
    return 0;
}
