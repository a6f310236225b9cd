// The SQL reference window offscreen on small template files of its own: opening with a
// selected word, the version box, the find box, the delayed display, the layout kept
// under GUI\TEMPLATE, several windows, the frame's command, and a missing template file.
#include "sqlwork/ftmplate.h"

#include "controls/ktstdctl.h"
#include "core/framefixture.h"
#include "core/fmainservices.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktimages.h"
#include "core/ktreg.h"
#include "editor/edtstrings.h"
#include "editor/fountain.h"
#include "editor/ktmemo.h"
#include "support/activeframe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The rows carry the template syntax: %%% opens a group, a name in 【 】 opens an entry, and a name
// in < > pulls in another entry's text. The number 14 in the SELECT and WHERE bodies lets a test
// tell which file is loaded.
const char *const kVersion14[] = {
    "%%%Queries",
    "【 SELECT 】",
    "SELECT 14 FROM t",
    "<WHERE>",
    "【 WHERE 】",
    "WHERE { condition } -- 14",
};

// INSERT is the one entry without WHERE in it, so a search for WHERE drops exactly that entry. The
// first line stands before any group and must not turn up in the tree, while "Empty group" must
// stay although it has no entries.
const char *const kVersion15[] = {
    "SQL reference for the tests",
    "%%%Queries",
    "【 SELECT 】",
    "SELECT { list } FROM t",
    "<WHERE>",
    "【 WHERE 】",
    "WHERE { condition }",
    "【 INSERT 】",
    "INSERT INTO t VALUES (1)",
    "%%%Changes",
    "【 UPDATE 】",
    "UPDATE t SET a = 1 <WHERE>",
    "%%%Empty group",
};

// Gives each test a frame and a template folder of its own. Windows are not tracked by the
// fixture: windows() finds them among the application's top-level widgets, which also catches
// those opened through the frame's command.
class TemplateWindow : public FrameTest {
protected:
    QString folder;

    void SetUp() override
    {
        FrameTest::SetUp();
        makeFrame();
        RegisterTemplateWindow();
        // The trailing slash belongs to the value, because write() and the tests put file names
        // straight after it.
        folder = tmp.filePath(QStringLiteral("program/"));
        QDir().mkpath(folder);
        // The window looks for its files under AppDir, so this must be set before a test opens
        // one.
        AppDir = folder;
        // One name not in upper case: the box shows it so, the file keeps its name.
        write(QStringLiteral("PostgreSQL15.tpl"), kVersion15);
        write(QStringLiteral("postgresql14.tpl"), kVersion14);
    }
    void TearDown() override
    {
        // windows() returns a list of its own, so deleting its members does not disturb the loop.
        // It runs before the base class takes the rest down, because the windows are children of
        // the frame.
        for (QWidget *w : windows())
            delete w;
        // An empty opener takes the place of the registered one, so that no opener from this test
        // stays behind for the next.
        RegisterWindowOpener(QStringLiteral("TfrmTemplate"), {});
        FrameTest::TearDown();
    }

    // N is deduced from the array, so the two template texts can differ in length without a count
    // beside them. The texts go through fromUtf8 because they hold Japanese brackets.
    template <size_t N>
    void write(const QString &name, const char *const (&texts)[N])
    {
        QStringList lines;
        for (const char *text : texts)
            lines << QString::fromUtf8(text);
        SaveLinesToFile(folder + name, lines, TTextEncoding::UTF8, true);
    }
    // Hidden windows are found too, and a closed window still counts until its deferred deletion
    // has run.
    static QList<TfrmTemplate *> windows()
    {
        QList<TfrmTemplate *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<TfrmTemplate *>(w))
                out << t;
        return out;
    }
    // The tree as "+group" and "-entry" texts, children after their group.
    static QStringList tree(const TfrmTemplate &w)
    {
        QStringList out;
        // The iterator visits a parent before its children. A negative number under UserRole marks
        // a group; an entry carries zero or more.
        for (QTreeWidgetItemIterator it(w.lstTemplate); *it; ++it)
            out << ((*it)->data(0, Qt::UserRole).toInt() < 0 ? QStringLiteral("+") : QStringLiteral("-"))
                       + (*it)->text(0);
        return out;
    }
    static QString current(const TfrmTemplate &w)
    {
        // Without a current item the result is an empty text, so a comparison fails instead of
        // following a null pointer.
        return w.lstTemplate->currentItem() ? w.lstTemplate->currentItem()->text(0) : QString();
    }
    static QStringList shown(const TfrmTemplate &w)
    {
        QStringList out;
        for (int i = 0; i < w.txtSQL->Lines()->Count(); ++i)
            out << w.txtSQL->Lines()->Get(i);
        return out;
    }
    static QTreeWidgetItem *item(const TfrmTemplate &w, const QString &text)
    {
        // The recursive flag is needed because entries lie below their groups. If several nodes
        // share the text the first is taken, and with no match the caller gets null.
        const QList<QTreeWidgetItem *> found = w.lstTemplate->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
};

TEST_F(TemplateWindow, OpensOnTheLastVersionWithTheSelectedWord)
{
    // The word comes in lower case with a blank before and a tab after it, as a loose selection
    // might. The find box below must hold it trimmed and in upper case.
    TfrmTemplate *w = TfrmTemplate::ShowWindow(QStringLiteral(" where\t"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("SQL リファレンス"));
    EXPECT_EQ(w->objectName(), QStringLiteral("frmTemplate"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->parentWidget(), frame.get());

    EXPECT_FALSE(w->cmbVersion->isEditable());
    EXPECT_EQ(w->cmbVersion->maxVisibleItems(), 20);
    EXPECT_EQ(w->cmbVersion->count(), 2);
    EXPECT_EQ(w->cmbVersion->itemText(0), QStringLiteral("POSTGRESQL14"));
    // With two files in the folder the last one in the list is current, here 15 after 14.
    EXPECT_EQ(w->cmbVersion->currentText(), QStringLiteral("POSTGRESQL15"));

    // Upper case in the find box; only the entries whose text (with its includes) holds
    // it; groups stay; the first node named with it is selected and shown.
    EXPECT_EQ(w->txtFind->text(), QStringLiteral("WHERE"));
    EXPECT_EQ(tree(*w), QStringList({"+Queries", "-SELECT", "-WHERE", "+Changes", "-UPDATE", "+Empty group"}));
    // SELECT stands earlier in the tree and also holds WHERE, so this shows that a node with the
    // word as its name wins over a node that merely contains it.
    EXPECT_EQ(current(*w), QStringLiteral("WHERE"));
    EXPECT_EQ(shown(*w), QStringList({"【 WHERE 】", "WHERE { condition }"}));
    EXPECT_EQ(w->txtSQL->Row(), 0);

    // Groups and entries carry their images; every group is open.
    QTreeWidgetItem *group = item(*w, QStringLiteral("Queries"));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isExpanded());
    EXPECT_TRUE(item(*w, QStringLiteral("Changes"))->isExpanded());
    // Equal cache keys mean that both icons share the same data, so the node's icon is the one of
    // the frame's image list.
    EXPECT_EQ(group->icon(0).cacheKey(), frame->imgMain->Icon(72).cacheKey());
    EXPECT_EQ(item(*w, QStringLiteral("SELECT"))->icon(0).cacheKey(), frame->imgMain->Icon(93).cacheKey());
    // Two null icons would have equal keys as well; this rules out that the comparisons above
    // passed for that reason.
    EXPECT_FALSE(frame->imgMain->Icon(72).isNull());

    // A read-only editor whose first bracket pair marks the placeholders.
    EXPECT_TRUE(w->txtSQL->ReadOnly());
    const TEditorBracketCollection *brackets = w->txtSQL->View()->Brackets();
    ASSERT_GE(brackets->Count(), 1);
    // The blank is part of each bracket, so a brace without a blank inside it is not this pair.
    EXPECT_EQ(brackets->BracketItems(0)->LeftBracket, QStringLiteral("{ "));
    EXPECT_EQ(brackets->BracketItems(0)->RightBracket, QStringLiteral(" }"));
}

TEST_F(TemplateWindow, WithoutAWordEverythingShowsAndTheFirstNodeIsSelected)
{
    TfrmTemplate *w = TfrmTemplate::ShowWindow(QString());
    EXPECT_EQ(w->txtFind->text(), QString());
    EXPECT_EQ(tree(*w), QStringList({"+Queries", "-SELECT", "-WHERE", "-INSERT", "+Changes", "-UPDATE",
                                     "+Empty group"}));
    EXPECT_EQ(current(*w), QStringLiteral("Queries"));
    EXPECT_EQ(shown(*w), QStringList()) << "a group shows nothing";
}

TEST_F(TemplateWindow, ASelectedEntryShowsFiftyMillisecondsLaterWithItsIncludes)
{
    TfrmTemplate *w = TfrmTemplate::ShowWindow(QString());
    EXPECT_TRUE(w->tmrChange->isSingleShot());
    EXPECT_EQ(w->tmrChange->interval(), 50);
    // Selecting an entry only starts the timer. The text follows when the timer fires, which is
    // why the editor is still empty two lines below.
    w->lstTemplate->setCurrentItem(item(*w, QStringLiteral("UPDATE")));
    EXPECT_TRUE(w->tmrChange->isActive());
    EXPECT_EQ(shown(*w), QStringList()) << "not yet";
    // Moving on within the delay shows only where the selection ends.
    w->lstTemplate->setCurrentItem(item(*w, QStringLiteral("SELECT")));
    // Waits for the timer to stop instead of sleeping for a fixed time; the 2000 ms are only the
    // limit on a slow machine, against a delay of 50 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->tmrChange->isActive(); }, 2000));
    // The included entry is added after the text that names it, and the line <WHERE> itself stays.
    EXPECT_EQ(shown(*w), QStringList({"【 SELECT 】", "SELECT { list } FROM t", "<WHERE>", "【 WHERE 】",
                                      "WHERE { condition }"}));
    w->lstTemplate->setCurrentItem(item(*w, QStringLiteral("Changes")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->tmrChange->isActive(); }, 2000));
    EXPECT_EQ(shown(*w), QStringList());
}

TEST_F(TemplateWindow, ChangingTheVersionLoadsItsFileUnderTheFindText)
{
    TfrmTemplate *w = TfrmTemplate::ShowWindow(QStringLiteral("where"));
    w->cmbVersion->setCurrentIndex(0);
    // The lines count from 0, so index 2 is the third line of the file, the body of SELECT with
    // its 14.
    EXPECT_EQ(w->TplData().Lines().value(2), QStringLiteral("SELECT 14 FROM t"));
    EXPECT_EQ(tree(*w), QStringList({"+Queries", "-SELECT", "-WHERE"}));
    EXPECT_EQ(current(*w), QStringLiteral("WHERE"));
    // Read without waiting for the timer: a change of version shows the selected entry at once.
    EXPECT_EQ(shown(*w), QStringList({"【 WHERE 】", "WHERE { condition } -- 14"}));

    // A version whose file has gone: the error box, and the window stays on what it shows.
    w->cmbVersion->setCurrentIndex(1);
    // The file goes while the box still offers its version, so the failure comes on loading and
    // not when the list is filled.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("postgresql14.tpl")));
    w->cmbVersion->setCurrentIndex(0);
    // Exactly one message: setting the box back to the former version must not raise a second one.
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("postgresql14.tpl"))) << sink.last().Text.toStdString();
    EXPECT_EQ(w->cmbVersion->currentText(), QStringLiteral("POSTGRESQL15"));
    EXPECT_EQ(tree(*w), QStringList({"+Queries", "-SELECT", "-WHERE", "+Changes", "-UPDATE", "+Empty group"}));
}

TEST_F(TemplateWindow, TheFindBoxFiltersWhenLeftWithAChangedText)
{
    TfrmTemplate *w = TfrmTemplate::ShowWindow(QString());
    // Typed keys and the change of focus need an active window, so the test stops here if it
    // cannot get one.
    ASSERT_TRUE(testsupport::activateWindow(w));
    testsupport::click(w->txtFind);
    testsupport::typeTextTo(w, QStringLiteral("insert"));
    EXPECT_EQ(w->txtFind->text(), QStringLiteral("INSERT")) << "typed letters become upper case";
    EXPECT_EQ(tree(*w).size(), 7) << "nothing happens while typing";
    testsupport::keyTo(w, Qt::Key_Return);
    EXPECT_EQ(tree(*w), QStringList({"+Queries", "-INSERT", "+Changes", "+Empty group"}));
    EXPECT_EQ(current(*w), QStringLiteral("INSERT"));
    EXPECT_EQ(shown(*w), QStringList({"【 INSERT 】", "INSERT INTO t VALUES (1)"}));

    // Entered and left without a change: the tree stays as the user left it.
    w->lstTemplate->setCurrentItem(item(*w, QStringLiteral("Changes")));
    w->txtFind->setFocus();
    w->lstTemplate->setFocus();
    EXPECT_EQ(current(*w), QStringLiteral("Changes"));

    // A find text nothing holds: the groups alone, the first one selected, nothing shown.
    w->txtFind->setFocus();
    w->txtFind->setText(QStringLiteral("NOTHING"));
    // Moving the focus to the tree is what applies the text; setText alone leaves the tree as it
    // is.
    w->lstTemplate->setFocus();
    EXPECT_EQ(tree(*w), QStringList({"+Queries", "+Changes", "+Empty group"}));
    EXPECT_EQ(current(*w), QStringLiteral("Queries"));
    EXPECT_EQ(shown(*w), QStringList());
}

TEST_F(TemplateWindow, WithoutATemplateFileAnErrorAndNoWindow)
{
    QFile::remove(folder + QStringLiteral("PostgreSQL15.tpl"));
    QFile::remove(folder + QStringLiteral("postgresql14.tpl"));
    // Called directly, the missing file reaches the caller as an exception. The frame's command
    // below turns the same case into a message box.
    EXPECT_THROW(TfrmTemplate::ShowWindow(QStringLiteral("select")), EFileError);
    EXPECT_TRUE(windows().isEmpty());

    // Through the frame's command: the error box names what is missing and where.
    connect(QStringLiteral("u"), QStringLiteral("db"));
    frame->UpdateActions();
    frame->Action(QStringLiteral("actViewTemplate"))->trigger();
    EXPECT_TRUE(windows().isEmpty());
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("*.tpl"))) << sink.last().Text.toStdString();
    EXPECT_TRUE(sink.last().Text.contains(QDir::toNativeSeparators(folder))) << sink.last().Text.toStdString();
    // The mask keeps the bits that choose the icon and drops those for the buttons and the rest.
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONERROR);
}

TEST_F(TemplateWindow, TheFramesCommandOpensAWindowPerUseWithTheEditorsSelection)
{
    connect(QStringLiteral("u"), QStringLiteral("db"));
    auto *host = new QWidget(frame->centralWidget());
    auto *layout = new QVBoxLayout(host);
    auto *memo = new TktMemo(host);
    layout->addWidget(memo);
    showFrame();
    host->show();
    memo->Lines()->SetText(QStringLiteral("update t set a = 1 where b = 2"));
    // Counted from 0, "update t set a = 1 " fills positions 0 to 18, so "where" starts at 19 and
    // is 5 long. The assertion below guards this count against a change of the text.
    memo->SetSelStart(19);
    memo->SetSelLength(5);
    ASSERT_EQ(memo->SelText(), QStringLiteral("where"));
    QApplication::setActiveWindow(frame.get());
    // The command takes its word from the focused editor, so the memo must have the focus before
    // the action runs.
    memo->setFocus();
    ASSERT_EQ(frame->focusWidget(), memo);

    frame->UpdateActions();
    frame->Action(QStringLiteral("actViewTemplate"))->trigger();
    frame->Action(QStringLiteral("actViewTemplate"))->trigger();
    const QList<TfrmTemplate *> open = windows();
    ASSERT_EQ(open.size(), 2) << "every use opens a window of its own";
    for (TfrmTemplate *w : open) {
        EXPECT_EQ(w->txtFind->text(), QStringLiteral("WHERE"));
        EXPECT_EQ(current(*w), QStringLiteral("WHERE"));
    }
    EXPECT_TRUE(sink.requests().isEmpty());
}

TEST_F(TemplateWindow, PlaceAndSizeAreKeptUnderGuiTemplate)
{
    const QString key = RegRoot + QStringLiteral("\\GUI\\TEMPLATE");
    TfrmTemplate *w = TfrmTemplate::ShowWindow(QString());
    w->move(40, 50);
    w->resize(640, 420);
    w->close();
    // The closed window is freed by a deferred deletion, and no event loop runs here to carry it
    // out, so the pending ones are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windows().isEmpty()) << "a closed window frees itself";
    {
        TktRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key, false));
        // The default -1 is none of the expected values, so a value that was not written fails the
        // check.
        EXPECT_EQ(reg.GetInteger(QStringLiteral("WindowState"), -1), 0);
        EXPECT_EQ(reg.GetInteger(QStringLiteral("Left"), -1), 40);
        EXPECT_EQ(reg.GetInteger(QStringLiteral("Top"), -1), 50);
        EXPECT_EQ(reg.GetInteger(QStringLiteral("Width"), -1), 640);
        EXPECT_EQ(reg.GetInteger(QStringLiteral("Height"), -1), 420);
    }
    w = TfrmTemplate::ShowWindow(QString());
    EXPECT_EQ(w->pos(), QPoint(40, 50));
    EXPECT_EQ(w->size(), QSize(640, 420));
    delete w;

    const struct {
        const char *Name;
        int Stored;
        bool Maximized;
    } cases[] = {
        {"a stored minimized window opens normal", 1, false},
        {"a stored maximized window opens maximized", 2, true},
    };
    for (const auto &c : cases) {
        {
            TktRegistry reg;
            ASSERT_TRUE(reg.OpenKey(key, true));
            // Writes the state into the key by hand, because the window reads it when it opens.
            // The block ends first, so the registry object is gone by then.
            reg.WriteInteger(QStringLiteral("WindowState"), c.Stored);
        }
        w = TfrmTemplate::ShowWindow(QString());
        EXPECT_FALSE(w->isMinimized()) << c.Name;
        EXPECT_EQ(w->isMaximized(), c.Maximized) << c.Name;
        delete w;
    }
    TktRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, false));
    EXPECT_EQ(reg.GetInteger(QStringLiteral("WindowState"), -1), 2) << "written at destruction";
}

} // namespace
