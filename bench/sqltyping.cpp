// Typing at the end of a large script: the SQL window's editor (with its change handler,
// which asks the designer whether the text still matches its design, here a design read
// from the script's first statement) beside the same editor control alone in a window of
// the same size, both on the same 20 MB script, keys sent the same way in the same run.
// Goal: per key at most 1.2 times the editor alone, and no key above 16 ms.
// With "open": a script file of that size opened in the SQL window beside the editor's own
// load of the same file (goal at most 1.3 times), then keys typed at once, where the caret
// stands after opening and then at the end, while the colouring scan still runs (goal: no
// key above 16 ms, the first one included); then opened again, Ctrl+End pressed at once
// and keys typed there at a typist's pace, one every 120 ms (goal: the same).
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_sqltyping [MB] [keys] [open [rounds]]
//   (BENCH_SLOW_KEYS=1 lists every key above 2 ms of either; BENCH_PERF_CTL and
//   BENCH_PERF_ACK sample the first character typed after Ctrl+End)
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
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <thread>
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
    TEditorScreenStrings *rows = memo.InternalList();
    // An editor without the focus leaves its view where it was, so no paint asks the scan
    // to go down there, and the wait below ran out its two minutes: colour them at once.
    rows->ScanRows(rows->Count() - 1, false);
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

// Keys as a typist sends them, one every `intervalMs` from the moment this is called, while
// the program's event loop runs as it would (the colouring scan goes on between keys): a
// thread of its own posts a note for each key, which the event loop turns into the key,
// pressed and let go, with the editor painted; the time from the post to the painted key
// is what the typist waited, slice of a scan in progress included. The first key goes at
// once.
// With jumpFirst the first key is Ctrl+End instead of a character; queued, when given,
// receives the part of each wait before the event loop took the key.
std::vector<double> TypeAsUser(TktMemo &memo, int keys, int intervalMs, bool jumpFirst = false,
                               std::vector<double> *queued = nullptr)
{
    static const char typed[] = "select x from t where y = 1;";
    struct Note : QEvent {
        Note(int key, qint64 posted) : QEvent(QEvent::User), Key(key), Posted(posted) {}
        int Key;
        qint64 Posted;
    };
    struct Receiver : QObject {
        TktMemo *Memo = nullptr;
        QElapsedTimer *Clock = nullptr;
        std::vector<double> *Waited = nullptr;
        std::vector<double> Queued;
        QEventLoop *Loop = nullptr;
        int Keys = 0;
        bool JumpFirst = false;
        bool event(QEvent *e) override
        {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            const auto *note = static_cast<Note *>(e);
            Queued[note->Key] = (Clock->nsecsElapsed() - note->Posted) / 1e6;
            const bool jump = JumpFirst && note->Key == 0;
            const QString c = jump ? QString() : QString(QLatin1Char(typed[note->Key % (sizeof(typed) - 1)]));
            const int key = jump ? int(Qt::Key_End) : 0;
            const Qt::KeyboardModifiers mods = jump ? Qt::ControlModifier : Qt::NoModifier;
            const bool sampled = JumpFirst && note->Key == 1;
            if (sampled)
                bench::PerfSampling(true);
            QKeyEvent press(QEvent::KeyPress, key, mods, c);
            QApplication::sendEvent(Memo, &press);
            QKeyEvent release(QEvent::KeyRelease, key, mods, c);
            QApplication::sendEvent(Memo, &release);
            Memo->viewport()->repaint();
            if (sampled)
                bench::PerfSampling(false);
            (*Waited)[note->Key] = (Clock->nsecsElapsed() - note->Posted) / 1e6;
            if (note->Key == Keys - 1)
                Loop->quit();
            return true;
        }
    };
    std::vector<double> waited(keys, 0.0);
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    Receiver receiver;
    receiver.Memo = &memo;
    receiver.Clock = &clock;
    receiver.Waited = &waited;
    receiver.Loop = &loop;
    receiver.Keys = keys;
    receiver.JumpFirst = jumpFirst;
    receiver.Queued.assign(keys, 0.0);
    std::thread typist([&] {
        for (int i = 0; i < keys; ++i) {
            const qint64 due = qint64(i) * intervalMs * 1000000;
            while (clock.nsecsElapsed() < due)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            QCoreApplication::postEvent(&receiver, new Note(i, clock.nsecsElapsed()));
        }
    });
    loop.exec();
    typist.join();
    if (queued)
        *queued = receiver.Queued;
    return waited;
}

// Opening a file of `megabytes` in the SQL window and in the editor alone, in turn, then
// `keys` characters typed at a typist's pace from the moment the opening returns, where it
// leaves the caret (the top); then the caret put at the end (not timed) and `keys` more
// there, while the colouring scan still runs below. Every key counts, the first included.
int OpenBench(TfrmObject *conn, qsizetype megabytes, int keys, int rounds)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("script.sql"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bench::SqlScript(megabytes * 1024 * 1024)) < 0)
            return 2;
    }
    struct Side {
        std::vector<double> open, firstTop, worstTop, firstEnd, worstEnd;
        std::vector<double> jump, firstJumped, worstJumped;
        std::vector<int> scannedAfter, scannedAfterJump;
    } ours, peer;
    // Opened again, Ctrl+End at once and keys at a typist's pace (one every 120 ms) from
    // there: the first edits far below the rows coloured so far.
    const auto jumpAndType = [&](TktMemo &memo, Side &side, int round) {
        std::vector<double> queued;
        const std::vector<double> waited = TypeAsUser(memo, keys + 1, 120, true, &queued);
        side.jump.push_back(waited.front());
        side.firstJumped.push_back(waited[1]);
        side.worstJumped.push_back(*std::max_element(waited.begin() + 1, waited.end()));
        side.scannedAfterJump.push_back(memo.InternalList()->ScannedCount());
        if (qEnvironmentVariableIsSet("BENCH_SLOW_KEYS"))
            for (int i = 0; i <= keys; ++i)
                if (waited[i] > 4)
                    std::printf("round %d %s after Ctrl+End key %d: %.2f ms (%.2f ms of it before it was taken)\n",
                                round, &side == &ours ? "SQL window" : "alone", i, waited[i], queued[i]);
    };
    const auto typeAll = [&](TktMemo &memo, Side &side, int round) {
        const auto typeRun = [&](std::vector<double> &first, std::vector<double> &worst, const char *where) {
            const std::vector<double> waited = TypeAsUser(memo, keys, 40);
            first.push_back(waited.front());
            worst.push_back(*std::max_element(waited.begin(), waited.end()));
            if (qEnvironmentVariableIsSet("BENCH_SLOW_KEYS"))
                for (int i = 0; i < keys; ++i)
                    if (waited[i] > 4)
                        std::printf("round %d %s %s key %d: %.2f ms\n", round,
                                    &side == &ours ? "SQL window" : "alone", where, i, waited[i]);
        };
        typeRun(side.firstTop, side.worstTop, "top");
        memo.SetRowCol(memo.Lines()->Count() - 1, 0);
        typeRun(side.firstEnd, side.worstEnd, "end");
        side.scannedAfter.push_back(memo.InternalList()->ScannedCount());
    };
    int rows = 0;
    for (int round = 0; round < rounds; ++round) {
        TfrmSQL *window = TfrmSQL::Create(conn);
        window->SubWindow()->showMaximized();
        QCoreApplication::processEvents();
        const QSize size = window->txtSQL->size();
        QElapsedTimer clock;
        clock.start();
        window->LoadFiles({file});
        window->txtSQL->viewport()->repaint();
        ours.open.push_back(clock.nsecsElapsed() / 1e6);
        window->txtSQL->setFocus();
        typeAll(*window->txtSQL, ours, round);
        rows = window->txtSQL->InternalList()->Count();
        window->txtSQL->SetModified(false);
        window->Release();
        QCoreApplication::processEvents();

        window = TfrmSQL::Create(conn);
        window->SubWindow()->showMaximized();
        QCoreApplication::processEvents();
        window->LoadFiles({file});
        window->txtSQL->viewport()->repaint();
        window->txtSQL->setFocus();
        jumpAndType(*window->txtSQL, ours, round);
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
        peer.open.push_back(clock.nsecsElapsed() / 1e6);
        typeAll(*alone, peer, round);
        alone.reset();
        QCoreApplication::processEvents();

        alone = std::make_unique<TktMemo>();
        ApplyMemoSettings(*alone);
        alone->resize(size);
        alone->show();
        QCoreApplication::processEvents();
        alone->Lines()->LoadFromFile(file);
        alone->viewport()->repaint();
        jumpAndType(*alone, peer, round);
        alone.reset();
        QCoreApplication::processEvents();
    }
    std::printf("opening a %lld MB script (%d rows), %d rounds: median (fastest .. slowest)\n",
                static_cast<long long>(megabytes), rows, rounds);
    std::printf("open, SQL window %s ms   editor alone %s ms   ratio %s (goal <= 1.3)\n", bench::Spread(ours.open).constData(),
                bench::Spread(peer.open).constData(), bench::RatioSpread(ours.open, peer.open).constData());
    const auto line = [&](const char *what, const std::vector<double> &a, const std::vector<double> &b) {
        std::printf("%-44s SQL window %s ms   editor alone %s ms (goal <= 16 ms)\n", what, bench::Spread(a).constData(),
                    bench::Spread(b).constData());
    };
    line("right after opening, first key at the top:", ours.firstTop, peer.firstTop);
    line("worst of the keys at the top:", ours.worstTop, peer.worstTop);
    line("then at the end, first key:", ours.firstEnd, peer.firstEnd);
    line("worst of the keys at the end:", ours.worstEnd, peer.worstEnd);
    line("opened again, Ctrl+End at once:", ours.jump, peer.jump);
    line("then a key every 120 ms, first key:", ours.firstJumped, peer.firstJumped);
    line("worst of those keys:", ours.worstJumped, peer.worstJumped);
    std::printf("load average (1, 5, 15 min): %s\n", bench::LoadAverage().constData());
    std::printf("rows coloured when the keys were done: SQL window %d   editor alone %d of %d\n", ours.scannedAfter.back(),
                peer.scannedAfter.back(), rows);
    std::printf("the same after the keys that followed Ctrl+End: SQL window %d   editor alone %d of %d\n",
                ours.scannedAfterJump.back(), peer.scannedAfterJump.back(), rows);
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
