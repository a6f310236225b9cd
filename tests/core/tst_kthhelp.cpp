// The help: every help context the windows carry finds a page of its own (and its
// section), an unknown one the contents page, F1 shows the focused control's page, and
// the support window lists its facts and copies them.
#include "framefixture.h"
#include "support/activeframe.h"

#include "core/fmainservices.h"
#include "core/fsupport.h"
#include "core/kthhelp.h"

#include <QClipboard>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextTable>

namespace {

// The resource file and the section name of a page address.
bool pageExists(const QUrl &page, QString &why)
{
    QFile file(QStringLiteral(":/help/") + page.fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        why = page.toString() + QStringLiteral(": no such page");
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    if (page.hasFragment() && !text.contains(QStringLiteral("<a name=\"%1\">").arg(page.fragment()))) {
        why = page.toString() + QStringLiteral(": no such section");
        return false;
    }
    return true;
}

// The help contexts the program's windows and controls carry, from the sources.
QList<int> contextsInSources()
{
    QList<int> found;
    // A window's or control's property, a dialog's constant, the help button row of a
    // dialog, and the table of a dialog's controls.
    static const QRegularExpression pattern(QStringLiteral(
        "(?:\"HelpContext\"\\s*,\\s*|HelpContext\\s*=\\s*|MakeDialogButtons\\(\\w+,\\s*)(\\d+)"));
    static const QRegularExpression table(QStringLiteral("kHelpContexts\\[\\]\\s*=\\s*\\{([^;]*)\\};"));
    static const QRegularExpression entry(QStringLiteral(",\\s*(\\d+)\\}"));
    QDirIterator it(QStringLiteral(TESSALY_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        QStringList numbers;
        for (auto m = pattern.globalMatch(text); m.hasNext();)
            numbers.append(m.next().captured(1));
        for (auto t = table.globalMatch(text); t.hasNext();)
            for (auto m = entry.globalMatch(t.next().captured(1)); m.hasNext();)
                numbers.append(m.next().captured(1));
        for (const QString &n : std::as_const(numbers))
            if (const int context = n.toInt(); !found.contains(context))
                found.append(context);
    }
    return found;
}

class Help : public FrameTest {};

TEST_F(Help, EveryContextInUseHasItsOwnPage)
{
    makeFrame();
    const QList<int> used = contextsInSources();
    // The frame, the dialogs and editors that carry one today.
    for (int known : {100, 10200, 10400, 50700, 50800, 50400, 50100, 50200, 20110, 60110})
        EXPECT_TRUE(used.contains(known)) << known;
    for (int context : used)
        EXPECT_TRUE(HelpContexts().contains(context)) << "no page for help context " << context;
    for (int context : HelpContexts()) {
        QString why;
        EXPECT_TRUE(pageExists(HelpPageOfContext(context), why)) << context << " " << why.toStdString();
    }
    QString why;
    EXPECT_TRUE(pageExists(HelpContentsPage(), why)) << why.toStdString();
    // Every page the contents page names is there, and so is every picture of those pages.
    QFile index(QStringLiteral(":/help/index.html"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    static const QRegularExpression link(QStringLiteral("href=\"([a-z]+\\.html)\""));
    static const QRegularExpression picture(QStringLiteral("<img src=\"([^\"]+)\""));
    for (auto m = link.globalMatch(QString::fromUtf8(index.readAll())); m.hasNext();) {
        QFile page(QStringLiteral(":/help/") + m.next().captured(1));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
        for (auto p = picture.globalMatch(QString::fromUtf8(page.readAll())); p.hasNext();) {
            const QString image = p.next().captured(1);
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/help/") + image))
                << page.fileName().toStdString() << ": " << image.toStdString();
        }
    }
}

TEST_F(Help, ContextsWithoutAPageOpenTheContents)
{
    makeFrame();
    for (int context : {0, -1, 1, 99999})
        EXPECT_EQ(HelpPageOfContext(context), HelpContentsPage()) << context;
    RegisterHelpWindows();
    const auto unregister = qScopeGuard([] {
        RegisterWindowOpener(QStringLiteral("hlpMain"), {});
        RegisterWindowOpener(QStringLiteral("TfrmSupport"), {});
    });
    OpenFrameWindow(QStringLiteral("hlpMain"), {});
    ASSERT_NE(HelpBrowser(), nullptr);
    EXPECT_EQ(HelpBrowser()->source(), HelpContentsPage());
    // A dialog's help button names its context.
    TWindowOpenArgs args;
    args.Mode = 50400;
    OpenFrameWindow(QStringLiteral("hlpMain"), args);
    EXPECT_EQ(HelpBrowser()->source(), HelpPageOfContext(50400));
    args.Mode = 12345;
    OpenFrameWindow(QStringLiteral("hlpMain"), args);
    EXPECT_EQ(HelpBrowser()->source(), HelpContentsPage());
    OpenFrameWindow(QStringLiteral("hlpMain"), {});
    EXPECT_TRUE(HelpBrowser()->toPlainText().contains(QStringLiteral("目次")));
}

// Every link of every page leads to a page (and its section), and the contents lead to
// every page, the task pages first among them.
TEST_F(Help, EveryLinkLeadsToAPageAndTheContentsToEveryPage)
{
    makeFrame();   // the help's resources come with the frame's help
    static const QRegularExpression link(QStringLiteral("href=\"([^\"#]+\\.html)(#[^\"]*)?\""));
    QStringList pages;
    for (QDirIterator it(QStringLiteral(":/help"), {QStringLiteral("*.html")}); it.hasNext();)
        pages.append(QFileInfo(it.next()).fileName());
    ASSERT_FALSE(pages.isEmpty());
    QStringList fromContents;
    for (const QString &page : std::as_const(pages)) {
        QFile file(QStringLiteral(":/help/") + page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = link.globalMatch(text); m.hasNext();) {
            const QRegularExpressionMatch hit = m.next();
            QString why;
            EXPECT_TRUE(pageExists(QUrl(hit.captured(1) + hit.captured(2)), why)) << page.toStdString() << ": "
                                                                                  << why.toStdString();
            if (page == QStringLiteral("index.html"))
                fromContents.append(hit.captured(1));
        }
    }
    for (const QString &page : std::as_const(pages)) {
        if (page != QStringLiteral("index.html")) {
            EXPECT_TRUE(fromContents.contains(page)) << page.toStdString() << " is not in the contents";
        }
    }
    const QStringList tasks = {"task_connect.html", "task_table.html", "task_rows.html", "task_export.html",
                               "task_backup.html", "task_slowquery.html", "task_compare.html"};
    EXPECT_EQ(fromContents.mid(0, tasks.size()), tasks);
}

TEST_F(Help, F1ShowsThePageOfTheFocusedControl)
{
    makeFrame();
    QWidget window;
    window.setProperty("HelpContext", 50400);
    auto *edit = new QLineEdit(&window);
    auto *keyField = new QKeySequenceEdit(&window);
    auto *own = new QLineEdit(&window);
    own->setProperty("HelpContext", 41400);
    window.show();
    const struct {
        QWidget *Control;
        QUrl Page;
    } cases[] = {
        {edit, HelpPageOfContext(50400)},
        {own, HelpPageOfContext(41400)},
    };
    for (const auto &c : cases) {
        c.Control->setFocus();
        testsupport::keyTo(c.Control, Qt::Key_F1);
        ASSERT_NE(HelpBrowser(), nullptr);
        EXPECT_EQ(HelpBrowser()->source(), c.Page);
    }
    EXPECT_EQ(HelpContextOf(edit), 50400);
    // F1 in a key field is a key to record.
    keyField->setFocus();
    HelpBrowser()->setSource(HelpContentsPage());
    testsupport::keyTo(keyField, Qt::Key_F1);
    EXPECT_EQ(HelpBrowser()->source(), HelpContentsPage());
    EXPECT_EQ(keyField->keySequence(), QKeySequence(Qt::Key_F1));
    // Switched off, F1 is an ordinary key everywhere.
    frame->hlpMain->SetActive(false);
    edit->setFocus();
    testsupport::keyTo(edit, Qt::Key_F1);
    EXPECT_EQ(HelpBrowser()->source(), HelpContentsPage());
    frame->hlpMain->SetActive(true);
}

// The help window closes with Esc, as a dialog does.
TEST_F(Help, EscClosesTheHelpWindow)
{
    makeFrame();
    QWidget window;
    window.setProperty("HelpContext", 50400);
    auto *edit = new QLineEdit(&window);
    window.show();
    edit->setFocus();
    testsupport::keyTo(edit, Qt::Key_F1);
    ASSERT_NE(HelpBrowser(), nullptr);
    QPointer<QWidget> help = HelpBrowser()->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(help.data()));
    HelpBrowser()->setFocus();
    QTest::keyClick(help->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(help.isNull() || !help->isVisible());
}

// What the pages share is written once: the help window closes each page's keys with
// the F1 row and the page with the way back to the contents, and sets the pointer to the
// editors' common page into the editors' pages, so every page shows them exactly once.
TEST_F(Help, EveryPageShowsTheSharedPartsOnce)
{
    makeFrame();
    const QString f1 = QStringLiteral("このページを開く");
    const QString back = QStringLiteral("目次へ戻る");
    const QString editors = QStringLiteral("オブジェクトエディタの共通の操作");
    const QString commonKeys = QStringLiteral("共通の操作のページを参照");
    const QString commonBar = QStringLiteral("ツールバーとページ");
    const QStringList editorPages = {"aggregate.html", "constraint.html", "indexeditor.html", "mview.html",
                                     "policy.html", "role.html", "rule.html", "schema.html", "sequence.html",
                                     "source.html", "synonym.html", "table.html", "tablespace.html",
                                     "trigger.html", "view.html"};
    for (int context : HelpContexts()) {
        const QUrl page = HelpPageOfContext(context);
        QFile file(QStringLiteral(":/help/") + page.fileName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toString().toStdString();
        const QString own = QString::fromUtf8(file.readAll());
        EXPECT_FALSE(own.contains(f1) || own.contains(back) || own.contains(commonKeys) || own.contains(commonBar))
            << page.toString().toStdString();
        ShowHelpContext(context);
        const QString shown = HelpBrowser()->toPlainText();
        EXPECT_EQ(shown.count(f1), 1) << page.toString().toStdString();
        EXPECT_EQ(shown.count(back), 1) << page.toString().toStdString();
        EXPECT_TRUE(shown.trimmed().endsWith(back)) << page.toString().toStdString();
        const int editorPage = editorPages.contains(page.fileName()) ? 1 : 0;
        EXPECT_EQ(shown.count(editors), editorPage) << page.toString().toStdString();
        EXPECT_EQ(shown.count(commonKeys), editorPage) << page.toString().toStdString();
        EXPECT_EQ(shown.count(commonBar), editorPage) << page.toString().toStdString();
        // The F1 row closes the table of keys.
        const QTextTable *keys = nullptr;
        for (QTextFrame *frame : HelpBrowser()->document()->rootFrame()->childFrames())
            if (auto *table = qobject_cast<QTextTable *>(frame))
                keys = table;
        ASSERT_NE(keys, nullptr) << page.toString().toStdString();
        EXPECT_EQ(keys->cellAt(keys->rows() - 1, 0).firstCursorPosition().block().text(), QStringLiteral("F1"))
            << page.toString().toStdString();
    }
    // The way back leads to the contents, which has none of its own.
    ShowHelpContext(13500);
    const QString html = HelpBrowser()->toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"index.html\""))) << html.toStdString();
    ShowHelpContents();
    EXPECT_FALSE(HelpBrowser()->toPlainText().contains(back));
    EXPECT_FALSE(HelpBrowser()->toPlainText().contains(f1));
}

TEST(SupportLines, PathEntriesOnLinesOfTheirOwn)
{
    const QString label = QStringLiteral("  PATH環境変数       : ");
    const QString indent(23, QLatin1Char(' '));
    const struct {
        const char *Path;
        QStringList Lines;
    } cases[] = {
        {"/usr/bin:/Bin/B", {label + "/usr/bin", indent + "/Bin/B"}},
        {"/usr/bin:", {label + "/usr/bin", indent}},
        {"/opt/データ/bin:/usr/bin", {label + QStringLiteral("/opt/データ/bin"), indent + "/usr/bin"}},
        {"", {label}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SupportPathLines(QString::fromUtf8(c.Path)), c.Lines) << c.Path;
}

TEST_F(Help, SupportWindowListsAndCopiesItsFacts)
{
    makeFrame();
    TfrmSupport window;
    const QStringList labels = {"【Tessaly情報】", "  バージョン         : ", "  プログラムのパス   : ",
                                "\r\n【PostgreSQL情報】", "  libpq.soのパス     : ", "\r\n【OS情報】",
                                "  OS                 : ", "  OSバージョン       : ", "  ユーザ権限         : ",
                                "  PATH環境変数       : "};
    ASSERT_GE(window.S.size(), labels.size());
    for (qsizetype i = 0; i < labels.size(); ++i)
        EXPECT_TRUE(window.S[i].startsWith(labels[i])) << i;
    EXPECT_TRUE(window.S[2].endsWith(QCoreApplication::applicationFilePath()));
    EXPECT_TRUE(window.S[4].contains(QStringLiteral("libpq.so"))) << window.S[4].toStdString();
    EXPECT_FALSE(window.S[8].endsWith(QStringLiteral("Unknown")));
    // Headings after the first stand after an empty line.
    EXPECT_TRUE(window.txtSupport->toPlainText().contains(QStringLiteral("\n\n【OS情報】")));

    window.mnuClipboard->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), window.txtSupport->toPlainText());
    EXPECT_EQ(sink.last().Text, QStringLiteral("クリップボードに出力しました。"));

    window.resize(500, 300);
    window.show();
    QCoreApplication::processEvents();
    const QWidget *row = window.btnOK->parentWidget();
    EXPECT_LE(std::abs(window.btnOK->x() * 2 + window.btnOK->width() - row->width()), 1);
    window.resize(800, 300);
    QCoreApplication::processEvents();
    EXPECT_LE(std::abs(window.btnOK->x() * 2 + window.btnOK->width() - row->width()), 1);
}

} // namespace
