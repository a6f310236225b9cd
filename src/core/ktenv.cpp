// The default reserved words and the surroundings of the program.
#include "core/ktenv.h"

#include "core/ktaccel.h"
#include "core/ktapp.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/fonts.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTableView>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const char *const kReservedWords[] = {
    "ABORT", "ABSOLUTE", "ACCESS", "ACTION", "ADD", "ADMIN", "AFTER", "AGGREGATE", "ALL",
    "ALSO", "ALTER", "ALWAYS", "ANALYSE", "ANALYZE", "AND", "ANY", "ARE", "ARRAY", "AS", "ASC",
    "ASSERTION", "ASSIGNMENT", "ASYMMETRIC", "AT", "ATTRIBUTE", "AUTHORIZATION", "BACKWARD",
    "BEFORE", "BEGIN", "BETWEEN", "BIGINT", "BINARY", "BIT", "BODY", "BOOLEAN", "BOTH", "BY",
    "CACHE", "CALLED", "CASCADE", "CASCADED", "CASE", "CAST", "CATALOG", "CHAIN", "CHAR",
    "CHARACTER", "CHARACTERISTICS", "CHECK", "CHECKPOINT", "CLASS", "CLOSE", "CLUSTER",
    "COALESCE", "COLLATE", "COLLATION", "COLUMN", "COMMENT", "COMMENTS", "COMMIT", "COMMITTED",
    "CONCURRENTLY", "CONFIGURATION", "CONNECTION", "CONSTRAINT", "CONSTRAINTS", "CONTENT",
    "CONTINUE", "CONVERSION", "COPY", "COST", "CREATE", "CROSS", "CSV", "CURRENT",
    "CURRENT_CATALOG", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_SCHEMA", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "CYCLE", "DATA", "DATABASE", "DAY",
    "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DEFAULTS", "DEFERRABLE", "DEFERRED",
    "DEFINER", "DELETE", "DELIMITER", "DELIMITERS", "DESC", "DICTIONARY", "DISABLE", "DISCARD",
    "DISTINCT", "DO", "DOCUMENT", "DOMAIN", "DOUBLE", "DROP", "EACH", "ELSE", "ENABLE",
    "ENCODING", "ENCRYPTED", "END", "ENUM", "ESCAPE", "EXCEPT", "EXCLUDE", "EXCLUDING",
    "EXCLUSIVE", "EXECUTE", "EXISTS", "EXPLAIN", "EXTENSION", "EXTERNAL", "EXTRACT", "FALSE",
    "FAMILY", "FETCH", "FIRST", "FLOAT", "FOLLOWING", "FOR", "FORCE", "FOREIGN", "FORWARD",
    "FREEZE", "FROM", "FULL", "FUNCTION", "FUNCTIONS", "GLOBAL", "GRANT", "GRANTED",
    "GREATEST", "GROUP", "HANDLER", "HAVING", "HEADER", "HOLD", "HOUR", "IDENTITY", "IF",
    "ILIKE", "IMMEDIATE", "IMMUTABLE", "IMPLICIT", "IN", "INCLUDING", "INCREMENT", "INDEX",
    "INDEXES", "INHERIT", "INHERITS", "INITIALLY", "INLINE", "INNER", "INOUT", "INPUT",
    "INSENSITIVE", "INSERT", "INSTEAD", "INT", "INTEGER", "INTERSECT", "INTERVAL", "INTO",
    "INVOKER", "IS", "ISNULL", "ISOLATION", "JOIN", "KEY", "LABEL", "LANGUAGE", "LARGE",
    "LAST", "LC_COLLATE", "LC_CTYPE", "LEADING", "LEAKPROOF", "LEAST", "LEFT", "LEVEL", "LIKE",
    "LIMIT", "LINK", "LISTEN", "LOAD", "LOCAL", "LOCALTIME", "LOCALTIMESTAMP", "LOCATION",
    "LOCK", "LOGGED", "MAPPING", "MATCH", "MAXVALUE", "MINUTE", "MINVALUE", "MODE", "MONTH",
    "MOVE", "NAME", "NAMES", "NATIONAL", "NATURAL", "NCHAR", "NEXT", "NO", "NONE", "NOT",
    "NOTHING", "NOTIFY", "NOTNULL", "NOWAIT", "NULL", "NULLIF", "NULLS", "NUMERIC", "OBJECT",
    "OF", "OFF", "OFFSET", "OIDS", "ON", "ONLY", "OPERATOR", "OPTION", "OPTIONS", "OR",
    "ORDER", "OUT", "OUTER", "OVER", "OVERLAPS", "OVERLAY", "OWNED", "OWNER", "PACKAGE",
    "PARSER", "PARTIAL", "PARTITION", "PASSING", "PASSWORD", "PLACING", "PLANS", "POSITION",
    "PRECEDING", "PRECISION", "PREPARE", "PREPARED", "PRESERVE", "PRIMARY", "PRIOR",
    "PRIVILEGES", "PROCEDURAL", "PROCEDURE", "QUOTE", "RANGE", "READ", "REAL", "REASSIGN",
    "RECHECK", "RECURSIVE", "REF", "REFERENCES", "REINDEX", "RELATIVE", "RELEASE", "RENAME",
    "REPEATABLE", "REPLACE", "REPLICA", "RESET", "RESTART", "RESTRICT", "RETURNING", "RETURNS",
    "REVOKE", "RIGHT", "ROLE", "ROLLBACK", "ROW", "ROWS", "RULE", "SAVEPOINT", "SCHEMA",
    "SCROLL", "SEARCH", "SECOND", "SECURITY", "SELECT", "SEQUENCE", "SEQUENCES",
    "SERIALIZABLE", "SERVER", "SESSION", "SESSION_USER", "SET", "SETOF", "SHARE", "SHOW",
    "SIMILAR", "SIMPLE", "SMALLINT", "SNAPSHOT", "SOME", "STABLE", "STANDALONE", "START",
    "STATEMENT", "STATISTICS", "STDIN", "STDOUT", "STORAGE", "STRICT", "STRIP", "SUBSTRING",
    "SYMMETRIC", "SYNONYM", "SYSID", "SYSTEM", "TABLE", "TABLES", "TABLESPACE", "TEMP",
    "TEMPLATE", "TEMPORARY", "TEXT", "THEN", "TIME", "TIMESTAMP", "TO", "TRAILING",
    "TRANSACTION", "TREAT", "TRIGGER", "TRIM", "TRUE", "TRUNCATE", "TRUSTED", "TYPE", "TYPES",
    "UNBOUNDED", "UNCOMMITTED", "UNENCRYPTED", "UNION", "UNIQUE", "UNKNOWN", "UNLISTEN",
    "UNLOGGED", "UNTIL", "UPDATE", "USER", "USING", "VACUUM", "VALID", "VALIDATE", "VALIDATOR",
    "VALUE", "VALUES", "VARCHAR", "VARIADIC", "VARYING", "VERBOSE", "VERSION", "VIEW",
    "VOLATILE", "WHEN", "WHERE", "WHITESPACE", "WINDOW", "WITH", "WITHOUT", "WORK", "WRAPPER",
    "WRITE", "XML", "XMLATTRIBUTES", "XMLCONCAT", "XMLELEMENT", "XMLEXISTS", "XMLFOREST",
    "XMLPARSE", "XMLPI", "XMLROOT", "XMLSERIALIZE", "YEAR", "YES", "ZONE", "MATERIALIZED",
};

} // namespace

void LoadReservedWords(QStringList &List)
{
    List.reserve(List.size() + int(std::size(kReservedWords)));
    for (const char *word : kReservedWords)
        List.push_back(QString::fromLatin1(word));
}

void SortReserveList(QStringList &List)
{
    std::stable_sort(List.begin(), List.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    List.erase(std::unique(List.begin(), List.end(), [](const QString &a, const QString &b) {
                   return QString::compare(a, b, Qt::CaseInsensitive) == 0;
               }),
               List.end());
}

// ---- PostgreSQL location -------------------------------------------------------------

QString PostgreSQLLocation;

void FindPostgreSQLLocation()
{
    if (!PostgreSQLLocation.isEmpty())
        return;
    // Debian keeps each major version in /usr/lib/postgresql/<version>; take the newest.
    int best = -1;
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    for (const QString &v : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int number = v.toInt(&ok);
        if (ok && number > best && QFileInfo(versions.filePath(v + QStringLiteral("/bin/pg_dump"))).isExecutable()) {
            best = number;
            PostgreSQLLocation = versions.filePath(v);
        }
    }
    if (!PostgreSQLLocation.isEmpty())
        return;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    if (onPath.isEmpty())
        return;
    QDir bin = QFileInfo(onPath).absoluteDir();
    if (bin.dirName() == QLatin1String("bin") && bin.cdUp())
        PostgreSQLLocation = bin.absolutePath();
}

// ---- The system's name ---------------------------------------------------------------

bool IsWindowsVistaOrLater(bool OrLater)
{
    return OrLater;
}

QString GetWindowsName(const QString &Default)
{
    const QString name = QSysInfo::prettyProductName();
    return name.isEmpty() || name == QLatin1String("Unknown") ? Default : name;
}

QString GetOSInfo(int Kind, const QString &Default)
{
    const TOSVersionInfo &v = OSVersionInfo;
    switch (Kind) {
    case 0:
        return QSysInfo::currentCpuArchitecture().contains(QLatin1String("64")) ? QStringLiteral("64ビット")
                                                                               : QStringLiteral("32ビット");
    case 1: return QString::number(v.BuildNumber);
    case 2: return QString::number(v.MajorVersion);
    case 3: return QString::number(v.MinorVersion);
    case 4: return GetWindowsName(QStringLiteral("Unknown"));
    case 5: {
        QString family = QSysInfo::kernelType();
        if (family.isEmpty())
            return Default;
        family[0] = family[0].toUpper();
        return family;
    }
    case 6: return QStringLiteral("0.0");
    case 7:
    case 8: return QStringLiteral("0");
    case 9: return QStringLiteral("%1.%2.%3").arg(v.MajorVersion).arg(v.MinorVersion).arg(v.BuildNumber);
    default: return Default;
    }
}

// ---- Esc in long loops ---------------------------------------------------------------

namespace {

struct TEscapePoll {
    bool polling = false;
    bool latched = false;
    // The user (or the system) has asked for this wait to stop: the windows that close
    // because of it ask no more.
    bool stopAsked = false;
    // The modal window in front when the poll began: a later one was opened by
    // something the poll let run, and is the user's to answer.
    QPointer<QWidget> modal;
};
TEscapePoll g_escapePoll;

const char kWaitStopProperty[] = "tessalyWaitStop";
const char kWaitCloseProperty[] = "tessalyWaitClose";

// The widget an input event is for: the receiver, or for a shortcut (sent to its
// action) the focused control whose key it is.
QWidget *inputWidget(QObject *Receiver, QEvent *Event)
{
    if (Receiver->isWidgetType())
        return static_cast<QWidget *>(Receiver);
    if (Event->type() == QEvent::Shortcut)
        return QApplication::focusWidget();
    return nullptr;
}

// A modal window opened during the poll: something the poll let run asks the user.
bool inNewModal(QWidget *Widget)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == g_escapePoll.modal)
        return false;
    // Parents across windows: a drop-down list's popup belongs to its combo box.
    for (QWidget *w = Widget; w; w = w->parentWidget())
        if (w == modal)
            return true;
    return false;
}

bool isStopControl(QWidget *Widget)
{
    for (QWidget *w = Widget; w; w = w->parentWidget())
        if (w->property(kWaitStopProperty).toBool())
            return true;
    return false;
}

// The frame around a child window that a maximized child puts its caption buttons on:
// they sit in the corner of the frame window's menu bar, away from the child.
QMdiSubWindow *maximizedChildOfCorner(QWidget *Widget)
{
    auto *bar = qobject_cast<QMenuBar *>(Widget->parentWidget());
    if (!bar || bar->cornerWidget(Qt::TopRightCorner) != Widget)
        return nullptr;
    const auto *area = bar->window()->findChild<QMdiArea *>();
    QMdiSubWindow *child = area ? area->activeSubWindow() : nullptr;
    return child && child->isMaximized() ? child : nullptr;
}

// The frame Qt draws around a child window of the frame (its title bar and buttons, not
// the window inside), when the window closes during a wait; for a maximized child, its
// buttons in the menu bar's corner.
bool isClosingFrame(QWidget *Widget)
{
    auto *frame = qobject_cast<QMdiSubWindow *>(Widget);
    if (!frame)
        frame = maximizedChildOfCorner(Widget);
    return frame && frame->widget() && frame->widget()->property(kWaitCloseProperty).toBool();
}

} // namespace

void AllowDuringWait(QWidget *Control)
{
    Control->setProperty(kWaitStopProperty, true);
}

void AllowCloseDuringWait(QWidget *Window)
{
    Window->setProperty(kWaitCloseProperty, true);
}

bool EscapePollFilter(QObject *Receiver, QEvent *Event)
{
    if (!g_escapePoll.polling)
        return false;
    switch (Event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::InputMethod:
        break;
    default:
        return false;
    }
    // The window system hands every key and click to the top-level window, which passes
    // it on to its control: the control's turn decides, a question's buttons included.
    if (Receiver->isWindowType())
        return false;
    QWidget *widget = inputWidget(Receiver, Event);
    if (widget && inNewModal(widget))
        return false;
    // A stop control's caption letter (中止(&A)) presses it as a click on it does: both
    // the key's offer as a shortcut and its press go on to the accelerator's filter.
    const bool key = Event->type() == QEvent::KeyPress || Event->type() == QEvent::ShortcutOverride;
    if (key && widget)
        if (QAbstractButton *button = CaptionAccelerator(widget, static_cast<QKeyEvent *>(Event)->keyCombination());
            button && isStopControl(button))
            return false;
    // A key is first offered as a shortcut; one the shortcut map takes never comes as a
    // key press.
    if (key && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape) {
        if (QApplication::activeWindow())
            g_escapePoll.latched = true;
        return true;
    }
    return !(widget && (isStopControl(widget) || isClosingFrame(widget)));
}

namespace {

// Lets pending events through with input dropped and Esc latched, unless the last
// poll was less than `intervalMs` ago; true when Esc was pressed in the active window.
bool pollEscape(int intervalMs)
{
    static QElapsedTimer sincePoll;
    if (sincePoll.isValid() && sincePoll.elapsed() < intervalMs)
        return false;
    sincePoll.start();
    InstallApplicationFilter();
    // Polls nest when an event let through waits itself (a timer's statement): the
    // inner one takes the Esc pressed meanwhile, the outer one keeps dropping input.
    const TEscapePoll outer =
        std::exchange(g_escapePoll, TEscapePoll{true, false, false, QApplication::activeModalWidget()});
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const bool pressed = g_escapePoll.latched;
    g_escapePoll = outer;
    return pressed;
}

} // namespace

namespace {

// An Esc that cancelled a statement's wait, kept for the loop that sent the statement
// until the event loop next waits for input: a loop spends most of its time in such waits,
// and the Esc is the user's stop of the loop as well.
bool g_waitEscape = false;

void keepUntilIdle(bool &Flag)
{
    if (std::exchange(Flag, true))
        return;
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [&Flag] { Flag = false; },
                         Qt::SingleShotConnection);
}

} // namespace

bool InWait()
{
    return g_escapePoll.polling;
}

void StopWait()
{
    if (g_escapePoll.polling) {
        g_escapePoll.latched = true;
        g_escapePoll.stopAsked = true;
    }
    keepUntilIdle(g_waitEscape);
}

bool AskStopWait()
{
    if (!g_escapePoll.stopAsked
        && ShowMessageBox(QStringLiteral("処理を中断しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return false;
    StopWait();
    return true;
}

namespace {

// The windows a close after a wait is on its way to, each with the depth of the loop it
// comes in and who asked for it: one close each, however often it is asked for.
struct TPendingClose {
    QPointer<QWidget> Window;
    std::shared_ptr<int> Level;
    std::shared_ptr<TCloseAsker> By;
};
QList<TPendingClose> g_pendingCloses;

const TPendingClose *pendingClose(const QWidget *Window)
{
    g_pendingCloses.removeIf([](const TPendingClose &p) { return p.Window.isNull(); });
    for (const TPendingClose &p : std::as_const(g_pendingCloses))
        if (p.Window == Window)
            return &p;
    return nullptr;
}

// What a close after a wait leaves for the user who asked for it: a message box, which
// says how the stopped work ended.
bool leftToRead(const QWidget *Modal, TCloseAsker By)
{
    return By == TCloseAsker::User && qobject_cast<const TktMessageDialog *>(Modal);
}

} // namespace

bool CloseAfterWaitPending(const QWidget *Window)
{
    return pendingClose(Window) != nullptr;
}

void CloseAfterWait(QWidget *Window, int Level, TCloseAsker By)
{
    auto *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !Window)
        return;
    const int level = Level >= 0 ? Level : QThread::currentThread()->loopLevel();
    // Asked again before it came (a second signal, the close box once more): the one
    // close comes, in the outer of the two loops, and waits for the user only when
    // nobody else asked.
    if (const TPendingClose *pending = pendingClose(Window)) {
        *pending->Level = std::min(*pending->Level, level);
        if (By == TCloseAsker::System)
            *pending->By = By;
        return;
    }
    const auto target = std::make_shared<int>(level);
    const auto asker = std::make_shared<TCloseAsker>(By);
    g_pendingCloses.append({Window, target, asker});
    auto seen = std::make_shared<QMetaObject::Connection>();
    *seen = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, Window, [seen, target, asker, Window] {
        // Deeper loops belong to what the wait's callers opened after the stop: the
        // script's window that shows why it ended, an error box. They end, so that the
        // callers return; a message box waits for the user who asked for the close.
        if (QThread::currentThread()->loopLevel() > *target) {
            if (leftToRead(QApplication::activeModalWidget(), *asker))
                return;
            QTimer::singleShot(0, Window, [Window, asker] {
                if (QWidget *modal = QApplication::activeModalWidget()) {
                    if (!leftToRead(modal, *asker))
                        modal->close();
                    return;
                }
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w != Window && w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
                        w->close();
            });
            return;
        }
        if (InWait() || InWindowWait())
            return;
        QObject::disconnect(*seen);
        QTimer::singleShot(0, Window, [Window] {
            // From here on the close runs: what asks for one now (a signal while its
            // question is up) asks for the next.
            g_pendingCloses.removeIf([Window](const TPendingClose &p) { return p.Window == Window; });
            Window->close();
        });
    });
}

namespace {

struct TWindowWaitEntry {
    const TWindowWait *Wait;
    int Level;   // the depth of the loop that started the wait
    std::function<bool(bool)> End;
};
QList<TWindowWaitEntry> g_windowWaits;

} // namespace

TWindowWait::TWindowWait(std::function<bool(bool Ask)> End)
{
    g_windowWaits.append({this, QThread::currentThread()->loopLevel(), std::move(End)});
}

TWindowWait::~TWindowWait()
{
    g_windowWaits.removeIf([this](const TWindowWaitEntry &Entry) { return Entry.Wait == this; });
}

bool InWindowWait()
{
    return !g_windowWaits.isEmpty();
}

bool EndWindowWaits(bool Ask)
{
    // Copied: a window's close may end its wait, and the entry with it.
    const QList<TWindowWaitEntry> waits = g_windowWaits;
    for (qsizetype i = waits.size() - 1; i >= 0; --i)
        if (!waits.at(i).End(Ask))
            return false;
    return true;
}

bool DeferCloseDuringWait(QWidget &Window)
{
    const bool polling = InWait();
    if (!polling && !InWindowWait())
        return false;
    if (polling && !AskStopWait())
        return true;
    // The window a wait looks at is closed first (after the poll's question, without one of
    // its own); the close comes again in the loop the outermost wait started from, once
    // every caller has returned.
    const int level = g_windowWaits.isEmpty() ? -1 : g_windowWaits.first().Level;
    if (EndWindowWaits(!polling))
        CloseAfterWait(&Window, level);
    return true;
}

bool IsEscapePressed()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || !QApplication::activeWindow())
        return false;
    if (std::exchange(g_waitEscape, false))
        return true;
    return pollEscape(100);
}

bool ScreenWaitHook()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    // The session asks every 50 ms; the thread has nothing else to do meanwhile, so
    // each ask may paint, which also keeps an Esc's way to the cancel short.
    if (!pollEscape(40))
        return false;
    keepUntilIdle(g_waitEscape);
    return true;
}

// ---- Reload of the connection windows ------------------------------------------------

namespace {
std::function<void()> &refreshHandler()
{
    static std::function<void()> handler;
    return handler;
}
QList<TControlSettingsRule> &controlRules()
{
    static QList<TControlSettingsRule> rules;
    return rules;
}
} // namespace

void RefreshObjectWindows()
{
    if (refreshHandler())
        refreshHandler()();
}

void SetRefreshObjectWindowsHandler(std::function<void()> Handler)
{
    refreshHandler() = std::move(Handler);
}

// ---- Display settings of new controls ------------------------------------------------

void AddControlSettingsRule(TControlSettingsRule Rule)
{
    controlRules().push_back(std::move(Rule));
}

void AddControlSettingsRule(std::function<bool(QWidget *Control)> Rule)
{
    AddControlSettingsRule([Rule = std::move(Rule)](QWidget *Control, const TControlSetup &) { return Rule(Control); });
}

void ApplyControlSettings(QWidget *Control, const TControlSetup &Setup)
{
    if (!Control)
        return;
    for (const auto &rule : controlRules())
        if (rule(Control, Setup))
            return;
    if (qobject_cast<QPlainTextEdit *>(Control) || qobject_cast<QTextEdit *>(Control)) {
        Control->setFont(MakeFont(EditorSettings.FontName, EditorSettings.FontSize, true));
        return;
    }
    if (qobject_cast<QTableView *>(Control))
        Control->setFont(MakeFont(Option.DataFontName, Option.DataFontSize, true));
}
