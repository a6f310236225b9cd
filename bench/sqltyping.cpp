// Typing at the end of a large script: the SQL window's editor (with its change handler,
// which asks the designer whether the text still matches its design, here a design read
// from the script's first statement) beside the same editor control alone in a window of
// the same size, both on the same 20 MB script, keys sent the same way in the same run.
// Goal: per key at most 1.2 times the editor alone, and no key above 16 ms.
// With "open": a script file of that size opened in the SQL window beside the editor's own
// load of the same file (goal at most 1.3 times), then the caret to the end and keys typed
// at once, while the colouring scan still runs (goal: no key above 16 ms, the first one
// included).
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_sqltyping [MB] [keys] [open [rounds]]
//   (BENCH_SLOW_KEYS=1 lists every key above 2 ms of either)
#include "benchsupport.h"

#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "editor/rowstore.h"
#include "sqlwork/fsql.h"
#include "sqlwork/ktsqlbld.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace {

struct Keys {
    std::vector<double> ms;

    double mean() const { return std::accumulate(ms.begin(), ms.end(), 0.0) / double(std::max<size_t>(ms.size(), 1)); }
    double median() const { return bench::Median(ms); }
    double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// The caret to the end, and the colouring scan, which catches up with a loaded text
// while the program is idle, given the time to finish first.
void ToEnd(TktMemo &memo)
{
    memo.SetRowCol(memo.Lines()->Count() - 1, 0);
    QElapsedTimer waited;
    waited.start();
    const TEditorScreenStrings *rows = memo.InternalList();
    while (rows->ScannedCount() < rows->Count() && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Types one character into the editor, pressed and let go, handles the events it posted
// and paints the editor at once (a window inside the frame would otherwise paint later
// than one on its own); the time it took in ms.
double TypeKey(TktMemo &memo, QChar c)
{
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&memo, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&memo, &release);
    QCoreApplication::processEvents();
    memo.viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

// Ctrl+End, handled and painted as TypeKey does; the time it took in ms.
double CtrlEnd(TktMemo &memo)
{
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(&memo, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(&memo, &release);
    QCoreApplication::processEvents();
    memo.viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

// Opening a file of `megabytes` in the SQL window and in the editor alone, in turn, then
// keys at the end of each at once: Ctrl+End and `keys` characters.
int OpenBench(TfrmObject *conn, qsizetype megabytes, int keys, int rounds)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("script.sql"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bench::SqlScript(megabytes * 1024 * 1024)) < 0)
            return 2;
    }
    std::vector<double> ours, peer, oursKeys, peerKeys, oursFirst, peerFirst;
    static const char typed[] = "select x from t where y = 1;";
    const auto typeAll = [&](TktMemo &memo, std::vector<double> &all, std::vector<double> &first) {
        double worst = CtrlEnd(memo);
        first.push_back(worst);
        for (int i = 0; i < keys; ++i)
            worst = std::max(worst, TypeKey(memo, QLatin1Char(typed[i % (sizeof(typed) - 1)])));
        all.push_back(worst);
    };
    for (int round = 0; round < rounds; ++round) {
        TfrmSQL *window = TfrmSQL::Create(conn);
        window->SubWindow()->showMaximized();
        QCoreApplication::processEvents();
        const QSize size = window->txtSQL->size();
        QElapsedTimer clock;
        clock.start();
        window->LoadFiles({file});
        window->txtSQL->viewport()->repaint();
        ours.push_back(clock.nsecsElapsed() / 1e6);
        window->txtSQL->setFocus();
        typeAll(*window->txtSQL, oursKeys, oursFirst);
        window->txtSQL->SetModified(false);
        window->Release();
        QCoreApplication::processEvents();

        auto alone = std::make_unique<TktMemo>();
        ApplyMemoSettings(*alone);
        alone->resize(size);
        alone->show();
        QCoreApplication::processEvents();
        clock.restart();
        alone->Lines()->LoadFromFile(file);
        alone->viewport()->repaint();
        peer.push_back(clock.nsecsElapsed() / 1e6);
        typeAll(*alone, peerKeys, peerFirst);
        alone.reset();
        QCoreApplication::processEvents();
    }
    std::printf("opening a %lld MB script, %d rounds: median (fastest .. slowest)\n", static_cast<long long>(megabytes),
                rounds);
    std::printf("open, SQL window %s ms   editor alone %s ms   ratio %s (goal <= 1.3)\n", bench::Spread(ours).constData(),
                bench::Spread(peer).constData(), bench::RatioSpread(ours, peer).constData());
    std::printf("right after opening, Ctrl+End: SQL window %s ms   editor alone %s ms\n",
                bench::Spread(oursFirst).constData(), bench::Spread(peerFirst).constData());
    std::printf("right after opening, worst of Ctrl+End and %d keys: SQL window %s ms   editor alone %s ms (goal <= 16 ms)\n",
                keys, bench::Spread(oursKeys).constData(), bench::Spread(peerKeys).constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const qsizetype megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int keys = argc > 2 ? std::max(10, std::atoi(argv[2])) : 300;
    if (!bench::RawExec(QStringLiteral("DROP TABLE IF EXISTS bench_customer; CREATE TABLE bench_customer (id int, name text)")))
        return 2;
    if (argc > 3 && std::strcmp(argv[3], "open") == 0) {
        const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
        return bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *conn) {
            return OpenBench(conn, megabytes, std::min(keys, 20), rounds);
        });
    }
    return bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *conn) {
        // The designer writes back the whole text and refuses a second statement, so the
        // script after its statement stands as notes: the same text to the editor.
        QString notes = QString::fromUtf8(bench::SqlScript(megabytes * 1024 * 1024));
        notes.replace(QStringLiteral("\n"), QStringLiteral("\n-- "));
        const QString script = QStringLiteral("select c.id, c.name from bench_customer c\r\n;\r\n-- ") + notes;

        TfrmSQL *window = TfrmSQL::Create(conn);
        window->SubWindow()->showMaximized();
        window->txtSQL->SetText(script);
        window->SQLDesign->SQLToDesign();
        if (window->SQLDesign->Tables().size() != 1)
            std::fprintf(stderr, "the designer did not read the first statement\n");
        QCoreApplication::processEvents();
        const QSize size = window->txtSQL->size();

        TktMemo alone;
        ApplyMemoSettings(alone);
        alone.resize(size);
        alone.show();
        alone.SetText(script);
        QCoreApplication::processEvents();

        // The keys go to both in turn, so that whatever else the machine does falls on
        // both alike; the focus stays in the SQL window, as it would for its user. The
        // first key of each, not counted, moves the store's gap to the end: the editor's
        // own cost of jumping there, not of typing.
        ToEnd(*window->txtSQL);
        ToEnd(alone);
        window->txtSQL->setFocus();
        static const char typed[] = "select x from t where y = 1;";
        TypeKey(*window->txtSQL, QLatin1Char('-'));
        TypeKey(alone, QLatin1Char('-'));
        const qint64 comparedBefore = window->SQLDesign->StaleCheckChars();
        Keys ours, peer;
        for (int i = 0; i < keys; ++i) {
            const QChar c = QLatin1Char(typed[i % (sizeof(typed) - 1)]);
            ours.ms.push_back(TypeKey(*window->txtSQL, c));
            peer.ms.push_back(TypeKey(alone, c));
        }
        const qint64 compared = window->SQLDesign->StaleCheckChars() - comparedBefore;

        std::printf("typing at the end of a %lld MB script, %d keys\n", static_cast<long long>(megabytes), keys);
        std::printf("%-34s %8.2f ms   editor alone %8.2f ms   ratio %.2f (goal <= 1.2)\n", "per key (mean), SQL window",
                    ours.mean(), peer.mean(), peer.mean() > 0 ? ours.mean() / peer.mean() : 0.0);
        std::printf("%-34s %8.2f ms   editor alone %8.2f ms   ratio %.2f\n", "per key (median), SQL window",
                    ours.median(), peer.median(), peer.median() > 0 ? ours.median() / peer.median() : 0.0);
        std::printf("%-34s %8.2f ms   editor alone %8.2f ms   (goal <= 16 ms)\n", "worst key, SQL window",
                    ours.worst(), peer.worst());
        if (qEnvironmentVariableIsSet("BENCH_SLOW_KEYS"))
            for (int i = 0; i < keys; ++i)
                if (ours.ms[i] > 2 || peer.ms[i] > 2)
                    std::printf("key %d: %.2f ms   alone %.2f ms\n", i, ours.ms[i], peer.ms[i]);
        std::printf("%-34s %lld characters compared for %d keys\n", "designer's stale check",
                    static_cast<long long>(compared), keys);
        window->Release();
        QCoreApplication::processEvents();
        return 0;
    });
}
