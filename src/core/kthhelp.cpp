// The help window, the table of help contexts and their pages, and the F1 key.
#include "core/kthhelp.h"

#include "core/fmainservices.h"
#include "core/fsupport.h"
#include "core/ktglobals.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QPointer>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

// Outside any namespace, as the resource system asks.
static void initHelpResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(tessalyhelp);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// Each help context and its page, with the section of the page where one page tells of
// several windows. A number may stand for a window and for a control of the editor
// options at once; the window's page tells where to read on.
struct THelpTopic {
    int Context;
    const char *Page;
};
const THelpTopic kTopics[] = {
    {100, "main.html"},
    {200, "connection.html#logon"},
    {10100, "connection.html#window"},
    {21100, "connection.html#list"},
    {21300, "connection.html#tree"},
    {10200, "data.html#lob"},
    {10400, "objects.html#view"},
    {11400, "objects.html#mview"},
    {11200, "objects.html#trigger"},
    {10800, "programs.html#source"},
    {12300, "programs.html#aggregate"},
    {20100, "programs.html#exec"},
    {20200, "programs.html#debug"},
    {50800, "ddl.html#preview"},
    {50700, "ddl.html#exec"},
    {51100, "sql.html#designer"},
    {50100, "options.html#option"},
    {50200, "options.html#editor"},
    {50400, "usercmd.html"},
    {50600, "monitor.html#compare"},
    {30100, "monitor.html#loadtest"},
    {20300, "output.html#scriptoption"},
    {50300, "output.html#nametable"},
    {20400, "output.html#print"},
    {12100, "output.html#preview"},
    {50500, "output.html#report"},
    {21400, "output.html#xls"},
    {21200, "output.html#datagen"},
    {41400, "backup.html#backup"},
    {41500, "backup.html#restore"},
    {41600, "backup.html#load"},
    {42400, "backup.html#dumpexport"},
    {42500, "backup.html#dumpimport"},
    // The controls of the editor options.
    {20110, "options.html#editor-edit"},
    {20120, "options.html#editor-edit"},
    {20130, "options.html#editor-edit"},
    {20160, "options.html#editor-edit"},
    {20170, "options.html#editor-edit"},
    {20190, "options.html#editor-edit"},
    {20230, "options.html#editor-edit"},
    {30110, "options.html#editor-color"},
    {30120, "options.html#editor-color"},
    {30260, "options.html#editor-color"},
    {40120, "options.html#editor-view"},
    {40140, "options.html#editor-view"},
    {40190, "options.html#editor-view"},
    {10120, "options.html#editor-font"},
    {10140, "options.html#editor-font"},
    {60110, "options.html#editor-reserve"},
};

const QString kHelpRoot = QStringLiteral("qrc:/help/");

QPointer<QWidget> g_helpWindow;
QPointer<QTextBrowser> g_helpBrowser;

// The help window: one for the program, a tool bar with back, forward and contents.
QWidget *helpWindow()
{
    initHelpResources();
    // A modal dialog blocks every other window: the help opened from it belongs to it.
    QWidget *modal = QApplication::activeModalWidget();
    if (g_helpWindow && g_helpWindow->parentWidget() != modal) {
        g_helpWindow->setParent(modal, Qt::Window);
    }
    if (g_helpWindow)
        return g_helpWindow;
    auto *window = new QWidget(modal, Qt::Window);
    window->setObjectName(QStringLiteral("frmHelp"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(ApplicationTitle + QStringLiteral(" ヘルプ"));
    window->resize(760, 600);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(window);
    bar->setObjectName(QStringLiteral("tolHelp"));
    auto *browser = new QTextBrowser(window);
    browser->setObjectName(QStringLiteral("txtHelp"));
    browser->setOpenExternalLinks(true);
    QAction *back = bar->addAction(QStringLiteral("戻る(&B)"), browser, &QTextBrowser::backward);
    back->setObjectName(QStringLiteral("actHelpBack"));
    QAction *forward = bar->addAction(QStringLiteral("進む(&F)"), browser, &QTextBrowser::forward);
    forward->setObjectName(QStringLiteral("actHelpForward"));
    QAction *contents =
        bar->addAction(QStringLiteral("目次(&C)"), browser, [browser] { browser->setSource(HelpContentsPage()); });
    contents->setObjectName(QStringLiteral("actHelpContents"));
    QObject::connect(browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    QObject::connect(browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    back->setEnabled(false);
    forward->setEnabled(false);
    layout->addWidget(bar);
    layout->addWidget(browser, 1);
    g_helpWindow = window;
    g_helpBrowser = browser;
    return window;
}

QWidget *showPage(const QUrl &Page)
{
    QWidget *window = helpWindow();
    g_helpBrowser->setSource(Page);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace

QUrl HelpContentsPage()
{
    return QUrl(kHelpRoot + QStringLiteral("index.html"));
}

QUrl HelpPageOfContext(int Context)
{
    for (const THelpTopic &t : kTopics)
        if (t.Context == Context)
            return QUrl(kHelpRoot + QLatin1String(t.Page));
    return HelpContentsPage();
}

QList<int> HelpContexts()
{
    QList<int> contexts;
    for (const THelpTopic &t : kTopics)
        contexts.append(t.Context);
    return contexts;
}

int HelpContextOf(const QWidget *Widget)
{
    for (const QWidget *w = Widget; w; w = w->parentWidget())
        if (const int context = w->property("HelpContext").toInt(); context != 0)
            return context;
    return 0;
}

QWidget *ShowHelpContext(int Context)
{
    return showPage(HelpPageOfContext(Context));
}

QWidget *ShowHelpContents()
{
    return showPage(HelpContentsPage());
}

QTextBrowser *HelpBrowser()
{
    return g_helpBrowser;
}

// ---- The frame's help component ----------------------------------------------------------

THTMLHelp::THTMLHelp(QObject *AOwner) : QObject(AOwner)
{
    setObjectName(QStringLiteral("hlpMain"));
    initHelpResources();
    qApp->installEventFilter(this);
}

THTMLHelp::~THTMLHelp()
{
    delete g_helpWindow;
}

void RegisterHelpWindows()
{
    RegisterWindowOpener(QStringLiteral("hlpMain"), [](const TWindowOpenArgs &Args) { ShowHelpContext(Args.Mode); });
    RegisterWindowOpener(QStringLiteral("TfrmSupport"), [](const TWindowOpenArgs &) { TfrmSupport::ShowWindow(); });
}

bool THTMLHelp::eventFilter(QObject *Watched, QEvent *Event)
{
    if (!FActive || (Event->type() != QEvent::KeyPress && Event->type() != QEvent::ShortcutOverride))
        return false;
    auto *key = static_cast<QKeyEvent *>(Event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
        return false;
    auto *widget = qobject_cast<QWidget *>(Watched);
    if (!widget)
        return false;
    // A key field records F1 as a key.
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (qobject_cast<QKeySequenceEdit *>(w))
            return false;
    if (Event->type() == QEvent::ShortcutOverride) {
        // Claimed here so that no shortcut takes it; the key press follows.
        Event->accept();
        return true;
    }
    // The key goes to the focused control first: its context, or its window's.
    ShowHelpContext(HelpContextOf(widget));
    return true;
}
