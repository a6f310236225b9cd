// The help window, the table of help contexts and their pages, and the F1 key.
#include "core/kthhelp.h"

#include "core/fmainservices.h"
#include "core/fmainwindows.h"
#include "core/fsupport.h"
#include "core/ktaccel.h"
#include "core/ktglobals.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTextBrowser>
#include <QTextDocument>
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

// Each help context and its page (a section of it where a page tells of a dialog that
// belongs to its window), and the window class whose context it is where the frame's
// window records (fmainwindows.h) do not give it. A window carries its context either
// as the property "HelpContext" or through its class, so that F1 in
// any window the program opens finds that window's page. A number may stand for a window
// and for a control of the editor options at once; the window's page tells where to read on.
struct THelpTopic {
    int Context;
    const char *Page;
    const char *Window = nullptr;
};
const THelpTopic kTopics[] = {
    {100, "main.html", "TfrmMain"},
    {200, "logon.html", "TfrmLogon"},
    {210, "logon.html#import", "TfrmConnection"},
    {10100, "connection.html", "TfrmObject"},
    {21300, "connection.html#schemas", "TfrmProject"},
    {21100, "grep.html", "TfrmGrep"},
    {13100, "sql.html"},
    {13110, "sql.html#history", "TfrmSQLLog"},
    {13120, "sql.html#memo", "TfrmMemo"},
    {51100, "designer.html#join", "TfrmSQLBldConnect"},
    {51110, "designer.html#tables", "TfrmTableList"},
    {13200, "field.html"},
    {13300, "template.html"},
    {13400, "script.html"},
    {50800, "ddlpreview.html", "TfrmDDLPreview"},
    {50700, "ddlexec.html", "TfrmDDLExec"},
    {13500, "table.html", "TfrmTable"},
    {13510, "table.html#inherit", "TfrmInheritTable"},
    {13520, "table.html#fields", "TfrmFieldList"},
    {13600, "indexeditor.html", "TfrmIndex"},
    {13700, "constraint.html", "TfrmConst"},
    {11200, "trigger.html", "TfrmTrigger"},
    {10400, "view.html", "TfrmView"},
    {11400, "mview.html", "TfrmMView"},
    {10800, "source.html", "TfrmSource"},
    {10900, "source.html"},
    {11000, "source.html"},
    {12500, "source.html"},
    {12300, "aggregate.html", "TfrmAggregate"},
    {12310, "source.html#sample", "TfrmSample"},
    {13800, "sequence.html", "TfrmSeq"},
    {13900, "rule.html", "TfrmRule"},
    {14000, "policy.html", "TfrmPolicy"},
    {14100, "synonym.html", "TfrmSynonym"},
    {14200, "dblink.html"},
    {14210, "dblink.html#editor", "TfrmDBLink"},
    {20100, "execproc.html", "TfrmExecProc"},
    {20200, "debug.html", "TfrmDebug"},
    {14300, "role.html", "TfrmRole"},
    {14310, "role.html#user", "TfrmUser"},
    {14400, "schema.html", "TfrmSchema"},
    {14500, "tablespace.html", "TfrmTBS"},
    {14600, "userlist.html"},
    {14700, "storage.html"},
    {14800, "grant.html"},
    {14900, "matrix.html"},
    {15000, "analyze.html"},
    {15100, "comment.html"},
    {15200, "session.html"},
    {15300, "lock.html"},
    {15400, "server.html"},
    {15500, "perform.html"},
    {15510, "perform.html#history", "TfrmStatList"},
    {15600, "waitevent.html"},
    {50600, "compare.html"},
    {15700, "sqlcatch.html"},
    {15800, "crud.html"},
    {15900, "indexadviser.html"},
    {30100, "loadtest.html"},
    {41400, "backup.html"},
    {41500, "restore.html"},
    {41600, "load.html"},
    {42400, "datapump.html#export"},
    {42500, "datapump.html#import"},
    {42510, "datapump.html#tables", "TfrmImpdpList"},
    {21200, "datagen.html"},
    {20300, "scriptoption.html"},
    {50300, "nametable.html", "TfrmNameTable"},
    {20400, "print.html"},
    {12100, "preview.html", "TfrmPreview"},
    {50500, "reportdef.html"},
    {21400, "xlssql.html", "TfrmXlsSQL"},
    {50100, "option.html"},
    {50200, "editoroption.html"},
    {50400, "usercmd.html"},
    {10200, "lob.html", "TfrmLob"},
    {16000, "support.html"},
    // The controls of the editor options.
    {20110, "editoroption.html#edit"},
    {20120, "editoroption.html#edit"},
    {20130, "editoroption.html#edit"},
    {20160, "editoroption.html#edit"},
    {20170, "editoroption.html#edit"},
    {20190, "editoroption.html#edit"},
    {20230, "editoroption.html#edit"},
    {30110, "editoroption.html#color"},
    {30120, "editoroption.html#color"},
    {30260, "editoroption.html#color"},
    {40120, "editoroption.html#view"},
    {40140, "editoroption.html#view"},
    {40190, "editoroption.html#view"},
    {10120, "editoroption.html#font"},
    {10140, "editoroption.html#font"},
    {60110, "editoroption.html#reserve"},
};

// The context of a window through its class, 0 for a class without one.
int contextOfWindowClass(const QWidget *Widget)
{
    const char *name = Widget->metaObject()->className();
    if (const TWindowDef *d = FrameWindowOfClass(name))
        return d->HelpContext;
    for (const THelpTopic &t : kTopics)
        if (t.Window && qstrcmp(t.Window, name) == 0)
            return t.Context;
    return 0;
}

const QString kHelpRoot = QStringLiteral("qrc:/help/");

// What every page shares is kept here once and set into the page as the window shows it:
// the F1 row closes the page's table of keys, the way back to the contents closes the
// page, and an editor's page points to the editors' common page where it says so, with
// a row for the common keys in its table and a section for the common tool bar.
const QString kKeysHeading = QStringLiteral("<h2>キー</h2>");
const QString kF1Row = QStringLiteral("<tr><td>F1</td><td>このページを開く</td></tr>\n");
const QString kFooter = QStringLiteral("<hr><p><a href=\"index.html\">目次へ戻る</a></p>");
const QString kEditorCommonMark = QStringLiteral("<!--editor-common-->");
const QString kEditorCommonKeysRow =
    QStringLiteral("<tr><td>Ctrl+Space / F6 / Esc ほか</td><td>共通の操作のページを参照</td></tr>\n");
const QString kEditorCommon = QStringLiteral(
    "<h2><a name=\"toolbar\"></a>ツールバーとページ</h2>\n<p>ツールバー（作成(C)、戻す(R)、削除(D)、ファイル保存(S)、出力(P)、印刷(P)、終了(X)）と ソース・権限・相関 "
    "のページは、すべてのエディタで同じです。<a href=\"editor.html\">オブジェクトエディタの共通の操作</a> "
    "をご覧ください。</p>");

// The help's text browser: pages of the help come with their shared parts.
class THelpBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int Type, const QUrl &Name) override
    {
        QVariant resource = QTextBrowser::loadResource(Type, Name);
        if (Type == QTextDocument::HtmlResource && Name.scheme() == QLatin1String("qrc"))
            return HelpPageHtml(Name.fileName(), resource.typeId() == QMetaType::QString
                                                     ? resource.toString()
                                                     : QString::fromUtf8(resource.toByteArray()));
        return resource;
    }
};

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
    // A companion of the frame: the program ends when the frame closes, not when the last
    // help page is closed as well.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->setWindowTitle(ApplicationTitle + QStringLiteral(" ヘルプ"));
    // Wide enough for a picture of a window of the frame; the screen's edge has the last word.
    window->resize(1080, 760);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(window);
    bar->setObjectName(QStringLiteral("tolHelp"));
    auto *browser = new THelpBrowser(window);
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
    // Esc closes the help as it closes a dialog.
    auto *close = new QAction(window);
    close->setObjectName(QStringLiteral("actHelpClose"));
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);
    window->addAction(close);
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

QString HelpPageHtml(const QString &FileName, QString Page)
{
    const bool editor = Page.contains(kEditorCommonMark);
    Page.replace(kEditorCommonMark, kEditorCommon);
    if (const qsizetype keys = Page.indexOf(kKeysHeading); keys >= 0)
        if (const qsizetype end = Page.indexOf(QLatin1String("</table>"), keys); end >= 0)
            Page.insert(end, editor ? kEditorCommonKeysRow + kF1Row : kF1Row);
    if (FileName != HelpContentsPage().fileName()) {
        const qsizetype body = Page.lastIndexOf(QLatin1String("</body>"));
        Page.insert(body >= 0 ? body : Page.size(), kFooter);
    }
    return Page;
}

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
    for (const QWidget *w = Widget; w; w = w->parentWidget()) {
        if (const int context = w->property("HelpContext").toInt(); context != 0)
            return context;
        if (const int context = contextOfWindowClass(w); context != 0)
            return context;
    }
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
    // The help component, not a window: its opener is given the context in Mode.
    RegisterFrameWindow({"hlpMain", "actHelp", "Tessaly ヘルプ(&C)", catHelp, -1, wgHelp, 1, false, wbNone, "", "", "",
                         weAlways, okNone, 0, "", TWindowId::None, 26});
    RegisterWindowOpener(QStringLiteral("hlpMain"), [](const TWindowOpenArgs &Args) { ShowHelpContext(Args.Mode); });
    RegisterFrameWindow({TfrmSupport::staticMetaObject.className(), "actHelpSupport", "サポート情報(&S)...", catHelp, -1,
                         wgHelpSupport, 1, false, wbNone, "", "", "", weAlways, okNone, 16000, "", TWindowId::None,
                         27});
    RegisterWindowOpener(TfrmSupport::staticMetaObject, [](const TWindowOpenArgs &) { TfrmSupport::ShowWindow(); });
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
    if (InKeyField(widget))
        return false;
    if (Event->type() == QEvent::ShortcutOverride) {
        // Claimed here so that no shortcut takes it; the key press follows.
        Event->accept();
        return true;
    }
    // The key goes to the focused control first: its context, or its window's. A frame
    // window that has the key itself (its active child window has no focused control)
    // answers with that child window's page.
    if (widget == widget->window())
        if (auto *area = widget->findChild<QMdiArea *>(); area && area->activeSubWindow())
            if (QWidget *child = area->activeSubWindow()->widget())
                widget = child;
    // So does a child window's frame that has the key.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(widget); frame && frame->widget())
        widget = frame->widget();
    ShowHelpContext(HelpContextOf(widget));
    return true;
}
