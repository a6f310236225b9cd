// Speed and memory of the editor against Qt's plain-text editor. The row store against
// QTextDocument: loading a 20 MB SQL text, line breaks typed and removed at the top and
// at the bottom, and the rows the lazy colouring scan touches when a block comment is
// opened on the first row. The control against QPlainTextEdit, both shown offscreen in a
// window of one size with one font: the first paint of the 20 MB text, a jump to its
// last line, 100 page-downs, the first character typed far below the coloured rows, and
// a screen of 10,000-character rows.
// Run by hand: build/bench/bench_editormodel
#include "benchsupport.h"

#include "core/ktenv.h"
#include "core/ktoptions.h"
#include "editor/editor.h"
#include "editor/editorcore.h"
#include "editor/editorprop.h"
#include "editor/editorsettings.h"
#include "editor/edtstrings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWindow>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <functional>

namespace {

long ReadStatusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(static_cast<int>(strlen(key))).trimmed().split(' ').first().toLong();
    return 0;
}

// Runs load and returns its time in ms and the peak resident memory it added in MB.
std::pair<double, double> Measure(const std::function<void()>& load)
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const long base = ReadStatusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    load();
    const double ms = timer.nsecsElapsed() / 1e6;
    return {ms, (ReadStatusKb("VmHWM:") - base) / 1024.0};
}

// Runs f count times; returns the mean and the median time of one run in microseconds.
// The first run is timed apart: it moves the store's gap to the place of the edits.
double gFirstRunUs = 0;
std::pair<double, double> TimeEach(int count, const std::function<void()>& f)
{
    std::vector<double> us;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        f();
        us.push_back(timer.nsecsElapsed() / 1e3);
    }
    gFirstRunUs = us.front();
    const double mean = std::accumulate(us.begin(), us.end(), 0.0) / count;
    std::nth_element(us.begin(), us.begin() + count / 2, us.end());
    return {mean, us[count / 2]};
}

void Row(const char* what, double ours, double peer, const char* unit, const char* peerName = "QTextDocument")
{
    std::printf("%-44s %10.2f %s   %s %10.2f %s   ratio %.2f\n", what, ours, unit, peerName, peer, unit,
                peer > 0 ? ours / peer : 0.0);
}

double TimeMs(const std::function<void()>& f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return timer.nsecsElapsed() / 1e6;
}

void Show(QWidget* w)
{
    w->show();
    QApplication::setActiveWindow(w);
    w->setFocus();
    QElapsedTimer waited;
    waited.start();
    while (!(w->windowHandle() && w->windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct TScreenTimes {
    double FirstPaint = 0;
    double Jump = 0;
    double PageDowns = 0;
};

// The control as the SQL window will set it up: the stored editor settings with the
// reserved words, line numbers and ruler.
std::unique_ptr<TEditor> SqlEditor(QSize size)
{
    QStringList words;
    LoadReservedWords(words);
    TEditorProp prop;
    ApplyEditorSettings(EditorSettings, words, prop);
    auto editor = std::make_unique<TEditor>();
    prop.AssignTo(*editor);
    editor->Leftbar()->SetVisible(true);
    editor->Ruler()->SetVisible(true);
    editor->resize(size);
    return editor;
}

std::unique_ptr<QPlainTextEdit> PeerEditor(QSize size, const QFont& font)
{
    auto peer = std::make_unique<QPlainTextEdit>();
    peer->setFont(font);
    peer->setLineWrapMode(QPlainTextEdit::NoWrap);
    peer->resize(size);
    return peer;
}

constexpr int kPageDowns = 100;

TScreenTimes TimeControl(const QString& text, QSize size, QFont& font)
{
    TScreenTimes t;
    auto editor = SqlEditor(size);
    font = editor->RenderFont();
    editor->Lines()->SetText(text);
    t.FirstPaint = TimeMs([&] {
        Show(editor.get());
        editor->viewport()->repaint();
    });
    t.Jump = TimeMs([&] {
        editor->SetRowCol(editor->ListCount() - 1, 0);
        editor->viewport()->repaint();
    });

    editor->SetRowCol(0, 0);
    editor->viewport()->repaint();
    // What Page Down does: the view and the caret move by half a screen times the page range.
    const int step = (editor->RowCount() - 1) / 2 * editor->Speed()->PageVerticalRange;
    t.PageDowns = TimeMs([&] {
        for (int i = 0; i < kPageDowns; ++i) {
            editor->ScrollRows(step);
            editor->viewport()->repaint();
        }
    });
    return t;
}

TScreenTimes TimePeer(const QString& text, QSize size, const QFont& font)
{
    TScreenTimes t;
    auto peer = PeerEditor(size, font);
    peer->setPlainText(text);
    t.FirstPaint = TimeMs([&] {
        Show(peer.get());
        peer->viewport()->repaint();
    });
    t.Jump = TimeMs([&] {
        peer->moveCursor(QTextCursor::End);
        peer->viewport()->repaint();
    });
    peer->moveCursor(QTextCursor::Start);
    peer->viewport()->repaint();
    t.PageDowns = TimeMs([&] {
        for (int i = 0; i < kPageDowns; ++i) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QApplication::sendEvent(peer.get(), &key);
            peer->viewport()->repaint();
        }
    });
    return t;
}

// A screen of 10,000-character rows: the first paint and a paint scrolled to the middle.
std::pair<double, double> TimeLongRowsControl(const QString& text, QSize size)
{
    auto editor = SqlEditor(size);
    editor->Lines()->SetText(text);
    const double first = TimeMs([&] {
        Show(editor.get());
        editor->viewport()->repaint();
    });
    const double middle = TimeMs([&] {
        editor->SetTopCol(5000);
        editor->viewport()->repaint();
    });
    return {first, middle};
}

std::pair<double, double> TimeLongRowsPeer(const QString& text, QSize size, const QFont& font)
{
    auto peer = PeerEditor(size, font);
    peer->setPlainText(text);
    const double first = TimeMs([&] {
        Show(peer.get());
        peer->viewport()->repaint();
    });
    const double middle = TimeMs([&] {
        QScrollBar* bar = peer->horizontalScrollBar();
        bar->setValue(bar->maximum() / 2);
        peer->viewport()->repaint();
    });
    return {first, middle};
}

// The first character typed far below the coloured rows: the jump there is painted from
// provisional states, and the edit comes before the idle scan has caught up.
struct TFarEditTimes {
    double Edit = 0;
    double IdleColouring = 0;
    double ScanDown = 0;
    int Row = 0;
};

void TypeX(QWidget* w)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(w, &key);
}

TFarEditTimes TimeFarEditControl(const QString& text, QSize size)
{
    TFarEditTimes t;
    auto editor = SqlEditor(size);
    editor->Lines()->SetText(text);
    Show(editor.get());
    editor->viewport()->repaint();
    TEditorScreenStrings* list = editor->InternalList();
    t.Row = list->Count() - 100;
    editor->SetRowCol(t.Row, 4);
    editor->viewport()->repaint();
    t.Edit = TimeMs([&] {
        TypeX(editor.get());
        editor->viewport()->repaint();
    });
    t.IdleColouring = TimeMs([&] {
        while (list->ScannedCount() <= t.Row)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    });
    // What the edit waited for before it left the colouring to idle time: every row from
    // the coloured ones down to the edit, scanned at once.
    TEditorCore fresh;
    fresh.Lines()->SetText(text);
    t.ScanDown = TimeMs([&] { fresh.InternalList()->ScanRows(t.Row, false); });
    return t;
}

double TimeFarEditPeer(const QString& text, QSize size, const QFont& font, int row)
{
    auto peer = PeerEditor(size, font);
    peer->setPlainText(text);
    Show(peer.get());
    peer->viewport()->repaint();
    QTextCursor cursor(peer->document()->findBlockByNumber(row));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 4);
    peer->setTextCursor(cursor);
    peer->viewport()->repaint();
    return TimeMs([&] {
        TypeX(peer.get());
        peer->viewport()->repaint();
    });
}

void BenchControl(const QByteArray& sql)
{
    const QSize size(1000, 700);
    const QString text = QString::fromUtf8(sql);
    QFont font;
    const TScreenTimes ours = TimeControl(text, size, font);
    const TScreenTimes peer = TimePeer(text, size, font);
    Row("control, 20 MB: first paint", ours.FirstPaint, peer.FirstPaint, "ms", "QPlainTextEdit");
    Row("control, 20 MB: jump to the last line", ours.Jump, peer.Jump, "ms", "QPlainTextEdit");
    Row("control, 20 MB: 100 page-downs", ours.PageDowns, peer.PageDowns, "ms", "QPlainTextEdit");
    const TFarEditTimes far = TimeFarEditControl(text, size);
    const double farPeer = TimeFarEditPeer(text, size, font, far.Row);
    Row("control, 20 MB: first edit far below colours", far.Edit, farPeer, "ms", "QPlainTextEdit");
    std::printf("  row %d: colouring finished when idle after %.1f ms; scanning down to it at once takes %.1f ms\n",
                far.Row, far.IdleColouring, far.ScanDown);

    QString row;
    for (int i = 0; row.size() < 10000; ++i)
        row += QStringLiteral("select c%1, '文字列' from t%1 /* 注釈 */ where x = %1; ").arg(i);
    row.truncate(10000);
    QStringList rows;
    for (int i = 0; i < 200; ++i)
        rows << row;
    const QString longText = rows.join("\r\n");
    const auto [oursFirst, oursMiddle] = TimeLongRowsControl(longText, size);
    const auto [peerFirst, peerMiddle] = TimeLongRowsPeer(longText, size, font);
    Row("control, 10,000-char rows: first paint", oursFirst, peerFirst, "ms", "QPlainTextEdit");
    Row("control, 10,000-char rows: paint at col 5000", oursMiddle, peerMiddle, "ms", "QPlainTextEdit");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray sql = bench::SqlScript(20 * 1024 * 1024);
    std::printf("text: %.1f MB, %lld lines\n", sql.size() / 1048576.0, static_cast<long long>(sql.count('\n')));

    constexpr int kEdits = 1000;
    std::pair<double, double> oursTop, oursBottom, peerTop, peerBottom;
    int lines = 0;
    int touched = 0;
    int bound = 0;
    int scannedAfter = 0;

    std::unique_ptr<TEditorCore> editor;
    const auto [oursLoadMs, oursLoadMb] = Measure([&] {
        editor = std::make_unique<TEditorCore>();
        editor->Lines()->SetText(QString::fromUtf8(sql));
    });
    {
        lines = editor->Lines()->Count();
        TEditorScreenStrings* list = editor->InternalList();
        // A line break typed in the middle of a row and removed again, as the editing
        // commands do it: the row is replaced by its halves, then the two rows by one.
        auto breakAndJoin = [&](int row) {
            const QString text = list->Get(row);
            const QString end = list->Rows(row) == raCrlf ? QStringLiteral("\r\n") : QString();
            list->ReplaceRows(row, 1, text.left(10) + "\r\n" + text.mid(10) + end);
            list->ReplaceRows(row, 2, text + end);
        };
        oursTop = TimeEach(kEdits, [&] { breakAndJoin(0); });
        std::printf("row store: first break+join at the top %.0f us\n", gFirstRunUs);
        oursBottom = TimeEach(kEdits, [&] { breakAndJoin(list->Count() - 2); });
        std::printf("row store: first break+join at the bottom %.0f us\n", gFirstRunUs);

        editor->OnChange = [&](TEditorCore* e) { touched = e->InternalList()->DrawInfo().Invalid; };
        bound = 2 * (editor->ScreenHeight() / std::max(editor->RowHeight(), 1));
        TFountainBracketItem* comment = editor->View()->Brackets()->Add();
        comment->LeftBracket = QStringLiteral("/*");
        comment->RightBracket = QStringLiteral("*/");
        list->ReplaceRows(0, 1, "/* " + list->Get(0) + "\r\n");
        for (int row = 0; row < list->Count(); ++row)
            scannedAfter += list->Scanned(row);
    }
    editor.reset();

    std::unique_ptr<QTextDocument> doc;
    const auto [peerLoadMs, peerLoadMb] = Measure([&] {
        doc = std::make_unique<QTextDocument>();
        doc->setDocumentLayout(new QPlainTextDocumentLayout(doc.get()));
        doc->setPlainText(QString::fromUtf8(sql));
    });
    {
        auto breakAndJoin = [&](int block) {
            QTextCursor cursor(doc->findBlockByNumber(block));
            cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 10);
            cursor.insertBlock();
            cursor.deletePreviousChar();
        };
        peerTop = TimeEach(kEdits, [&] { breakAndJoin(0); });
        peerBottom = TimeEach(kEdits, [&] { breakAndJoin(doc->blockCount() - 3); });
    }
    doc.reset();

    std::printf("lines in the row store: %d\n", lines);
    Row("load: time", oursLoadMs, peerLoadMs, "ms");
    Row("load: peak memory added", oursLoadMb, peerLoadMb, "MB");
    // One edit here is a line break typed and removed again: two changes.
    Row("break+join at the top: mean", oursTop.first, peerTop.first, "us");
    Row("break+join at the top: median", oursTop.second, peerTop.second, "us");
    Row("break+join at the bottom: mean", oursBottom.first, peerBottom.first, "us");
    Row("break+join at the bottom: median", oursBottom.second, peerBottom.second, "us");
    std::printf("%-44s %10.2f (mean)  %.2f (median)\n", "row store: top edit / bottom edit",
                oursTop.first / oursBottom.first, oursTop.second / oursBottom.second);
    std::printf("'/*' opened on row 0: %d rows rescanned, %d rows scanned in all (bound: two screens = %d rows)\n",
                touched, scannedAfter, bound);
    BenchControl(sql);
    return 0;
}
