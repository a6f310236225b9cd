// The program's surroundings: the PostgreSQL installation, the system's name, the Esc
// poll of long loops, the reload broadcast and the display settings of new controls.
#include "settingsfixture.h"
#include "support/activeframe.h"
#include "platform/db/dbtestutil.h"

#include "core/ktenv.h"
#include "core/ktglobals.h"
#include "core/ktoptions.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

class EnvTest : public SettingsTest {};

TEST_F(EnvTest, PostgreSQLLocationHoldsTheDumpProgram)
{
    PostgreSQLLocation.clear();
    FindPostgreSQLLocation();
    ASSERT_FALSE(PostgreSQLLocation.isEmpty());
    EXPECT_FALSE(PostgreSQLLocation.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(PostgreSQLLocation + QStringLiteral("/bin/pg_dump")).isExecutable());
    EXPECT_TRUE(QFileInfo(PostgreSQLLocation + QStringLiteral("/bin/pg_restore")).isExecutable());
    // Found once; a value already there stays.
    PostgreSQLLocation = QStringLiteral("/opt/pg");
    FindPostgreSQLLocation();
    EXPECT_EQ(PostgreSQLLocation, QStringLiteral("/opt/pg"));
}

TEST_F(EnvTest, SystemInformation)
{
    EXPECT_TRUE(IsWindowsVistaOrLater(true));
    EXPECT_FALSE(IsWindowsVistaOrLater(false));
    EXPECT_FALSE(GetWindowsName(QStringLiteral("Unknown")).isEmpty());
    struct {
        int kind;
        const char *pattern;
    } cases[] = {
        {0, "^(64|32)ビット$"},
        {1, "^\\d+$"},
        {2, "^\\d+$"},
        {3, "^\\d+$"},
        {4, "."},
        {5, "^Linux$"},
        {6, "^0\\.0$"},
        {9, "^\\d+\\.\\d+\\.\\d+$"},
        {10, "^dflt$"},
        {-1, "^dflt$"},
    };
    for (const auto &c : cases) {
        const QString info = GetOSInfo(c.kind, QStringLiteral("dflt"));
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.pattern)).match(info).hasMatch())
            << c.kind << ": " << info.toStdString();
    }
    EXPECT_EQ(GetOSInfo(2, QString()), QString::number(OSVersionInfo.MajorVersion));
    EXPECT_GT(OSVersionInfo.MajorVersion, 0);
}

class EscapeTest : public SettingsTest {
protected:
    // Input the user gives while the program is busy: it reaches To's window when the
    // program next handles events (the poll does), as the window system queues it.
    static void meanwhile(QWidget *To, std::function<void(QWidget *)> Input)
    {
        QTimer::singleShot(0, To, [To, Input] { Input(To); });
    }
    static void postKey(QWidget *to, Qt::Key key)
    {
        meanwhile(to, [key](QWidget *w) { testsupport::keyTo(w, key); });
    }
    // Waits out the 100 ms between two polls without handling any event.
    void nextPoll() { QThread::msleep(120); }
};

TEST_F(EscapeTest, FalseWhileNoWindowIsActive)
{
    QWidget hidden;
    postKey(&hidden, Qt::Key_Escape);
    nextPoll();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_FALSE(IsEscapePressed());
}

TEST_F(EscapeTest, SeesEscOnceAndIgnoresOtherInputMeanwhile)
{
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("実行"), &window);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    ASSERT_TRUE(testsupport::activateWindow(&window));

    nextPoll();
    EXPECT_FALSE(IsEscapePressed());   // nothing pressed
    postKey(button, Qt::Key_A);
    meanwhile(button, [](QWidget *w) { testsupport::click(w, QPoint(5, 5)); });
    postKey(button, Qt::Key_Escape);
    nextPoll();
    EXPECT_TRUE(IsEscapePressed());
    EXPECT_EQ(clicks, 0);              // the click during the loop did nothing
    nextPoll();
    EXPECT_FALSE(IsEscapePressed());   // seen once

    // Within 100 ms of a poll nothing is looked at; the next poll sees the key.
    nextPoll();
    EXPECT_FALSE(IsEscapePressed());
    postKey(button, Qt::Key_Escape);
    EXPECT_FALSE(IsEscapePressed());
    nextPoll();
    EXPECT_TRUE(IsEscapePressed());

    // Outside a poll Esc goes where it always goes.
    testsupport::keyTo(button, Qt::Key_Escape);
    nextPoll();
    EXPECT_FALSE(IsEscapePressed());
}

// A session on a fresh database of the test server whose waits go through the hook.
class ScreenWaitTest : public EscapeTest {
protected:
    static void SetUpTestSuite() { s_fresh = new testdb::FreshDatabase(QStringLiteral("ktenv_wait")); }
    static void TearDownTestSuite()
    {
        delete s_fresh;
        s_fresh = nullptr;
    }
    void SetUp() override
    {
        EscapeTest::SetUp();
        ASSERT_TRUE(dbtest::open(db, *s_fresh));
        db.SetWaitHook(&ScreenWaitHook);
        // The program's timers stand in for its painting (the longest gap between paints
        // while a statement waits is bench_waits' figure).
        QObject::connect(&ticker, &QTimer::timeout, [this] { ++ticks; });
        ticker.start(10);
    }
    void TearDown() override
    {
        ticker.stop();
        EscapeTest::TearDown();
    }

    static inline testdb::FreshDatabase *s_fresh = nullptr;
    TDBConnection db;
    QTimer ticker;
    int ticks = 0;
};

TEST_F(ScreenWaitTest, EscCancelsTheStatementWhileTheProgramPaintsAndIgnoresOtherInput)
{
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("実行"), &window);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    ASSERT_TRUE(testsupport::activateWindow(&window));

    // The click and the Esc come from the program's fifth tick of the wait: only a wait that
    // lets the program's timers run (its painting) reaches them.
    bool pressed = false;
    int pressAt = -1;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (ticks != pressAt)
            return;
        testsupport::click(button);
        pressed = true;
        testsupport::keyTo(button, Qt::Key_Escape);
    });
    // The sleep would end without an error after 30 s: the error is the cancel's.
    const int waitStart = ticks;
    pressAt = waitStart + 5;
    try {
        db.ExecSQL(QStringLiteral("SELECT pg_sleep(30)"));
        ADD_FAILURE() << "not cancelled";
    } catch (const EDBError &e) {
        EXPECT_TRUE(e.IsCancelled()) << e.what();
    }
    ASSERT_TRUE(pressed);
    EXPECT_EQ(db.CancelsSent(), 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_GE(ticks - waitStart, 5);

    // The session goes on, and the Esc is spent: the next statement runs to its end.
    EXPECT_EQ(db.ExecSQLScalar(QStringLiteral("SELECT pg_sleep(0.3)::text || 'done'")).toString(),
              QStringLiteral("done"));
}

TEST_F(ScreenWaitTest, TheProgramPaintsAlsoWhileNoWindowOfItIsActive)
{
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    // The program's second tick of the wait stops the sleep: only a wait that lets its timers
    // run gets there before the 30 s are over.
    const int stopAt = ticks + 2;
    QObject::connect(&ticker, &QTimer::timeout, [this, stopAt] {
        if (ticks == stopAt)
            db.Cancel();
    });
    try {
        db.ExecSQL(QStringLiteral("SELECT pg_sleep(30)"));
        ADD_FAILURE() << "the timers did not run while the statement waited";
    } catch (const EDBError &e) {
        EXPECT_TRUE(e.IsCancelled()) << e.what();
    }
    EXPECT_GE(ticks, 2);
}

TEST_F(EnvTest, RefreshObjectWindowsReachesTheInstalledHandler)
{
    SetRefreshObjectWindowsHandler({});
    EXPECT_NO_THROW(RefreshObjectWindows());
    int calls = 0;
    SetRefreshObjectWindowsHandler([&] { ++calls; });
    RefreshObjectWindows();
    RefreshObjectWindows();
    EXPECT_EQ(calls, 2);
    SetRefreshObjectWindowsHandler({});
}

TEST_F(EnvTest, ApplyControlSettings)
{
    EditorSettings.FontName = QStringLiteral("ＭＳ ゴシック");
    EditorSettings.FontSize = 14;
    Option.DataFontName = QStringLiteral("ＭＳ ゴシック");
    Option.DataFontSize = 11;
    QPlainTextEdit memo;
    QTableWidget grid;
    QLabel label;
    const QFont labelFont = label.font();
    ApplyControlSettings(&memo);
    ApplyControlSettings(&grid);
    ApplyControlSettings(&label);
    ApplyControlSettings(nullptr);
    EXPECT_EQ(memo.font().family(), QStringLiteral("Noto Sans Mono CJK JP"));
    EXPECT_EQ(memo.font().pointSize(), 14);
    EXPECT_EQ(grid.font().family(), QStringLiteral("Noto Sans Mono CJK JP"));
    EXPECT_EQ(grid.font().pointSize(), 11);
    EXPECT_TRUE(grid.font().fixedPitch());
    EXPECT_EQ(label.font(), labelFont);

    // A rule of a later control wins over the plain ones.
    AddControlSettingsRule([](QWidget *w) {
        if (w->objectName() != QLatin1String("txtSQL"))
            return false;
        w->setFont(QFont(QStringLiteral("Special"), 20));
        return true;
    });
    QPlainTextEdit sql;
    sql.setObjectName(QStringLiteral("txtSQL"));
    ApplyControlSettings(&sql);
    EXPECT_EQ(sql.font().pointSize(), 20);
}

} // namespace
