// The frame window: the command-line logon of the first paint, the layout record, the
// shut-down with its close questions and writes, the connection box and its enabling,
// the status texts, FindWindow, the View menu and the menu bar.
#include "framefixture.h"
#include "support/activeframe.h"
#include "support/qtprint.h"

#include "core/ktapp.h"
#include "core/fmaincmdline.h"
#include "core/ktctlbar.h"
#include "core/ktforms.h"
#include "core/ktglobals.h"
#include "core/ktimages.h"
#include "core/ktmenubar.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktstsbar.h"
#include "core/kttaskbar.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolButton>
#include <QtEndian>

#include <cerrno>
#include <cstring>

namespace {

using testsupport::FakeDBForm;

// A work window that can be modified and answers its compile as told.
class EditWindow : public TktForm {
public:
    // The window is complete once constructed: it takes its caption, makes its task button and
    // shows itself, so a test only writes `new EditWindow(db)` to add a work window to a
    // connection. The owner goes to TktForm unchanged.
    explicit EditWindow(QObject *owner, const QString &caption = QStringLiteral("edit"))
        : TktForm(owner)
    {
        setWindowTitle(caption);
        CreateTaskButton();
        Show();
    }
    // Counts each call, but clears the modified mark only when the test lets the compile succeed.
    // After a refused compile the window still counts as modified, which is how a caller can tell
    // the two outcomes apart.
    void Compile(QObject *) override
    {
        ++compiles;
        if (compileSucceeds)
            SetModified(false);
    }
    // Counts instead of writing a layout, so a test can tell whether the shut-down got as far as
    // saving the work windows.
    void SaveFormLayout() override { ++layoutSaves; }

    bool compileSucceeds = true;
    int compiles = 0;
    int layoutSaves = 0;
};

// The key that holds the frame's layout record. Besides reading and writing values under it, the
// tests take its mere existence as the sign that a layout was saved.
QString mainKey()
{
    return RegRoot + QStringLiteral("\\GUI\\MAIN");
}

// Builds a stored rectangle: left, top, right and bottom as four 32-bit little-endian numbers.
// Right and bottom are exclusive edges, not sizes: 500, 30, 572, 54 stands for a band at (500, 30)
// that is 72 wide and 24 high.
QByteArray rectBytes(int left, int top, int right, int bottom)
{
    QByteArray bytes(16, '\0');
    const qint32 v[] = {left, top, right, bottom};
    // Number i goes to bytes 4*i to 4*i+3, so a left of 500 (0x1F4) fills the first four bytes as
    // F4 01 00 00 whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i)
        qToLittleEndian<qint32>(v[i], bytes.data() + 4 * i);
    return bytes;
}

// ---- Command line ------------------------------------------------------------------

TEST(CommandLine, PrefixRules)
{
    // The expected values stand in the order User, Password, Database, Host, Port, Schema, as the
    // row with all six prefixes shows. The equals sign belongs to the prefix: it keeps /PS= apart
    // from /P=, and it is why /USER=w does not count as a user.
    struct {
        const char *what;
        QStringList args;
        TCommandLineLogon expected;
    } cases[] = {
        {"a lower-case prefix sets the user and the value keeps its case", {"/u=Scott"}, {"Scott", "", "", "", "", ""}},
        {"a later argument replaces an earlier one", {"/U=first", "/U=second"}, {"second", "", "", "", "", ""}},
        {"/PS= sets the password and leaves the port empty", {"/PS=secret"}, {"", "secret", "", "", "", ""}},
        {"/P= sets the port only", {"/P=5433"}, {"", "", "", "", "5433", ""}},
        {"all six prefixes", {"/U=u", "/PS=pw", "/D=db", "/H=host", "/P=1", "/S=sc"}, {"u", "pw", "db", "host", "1", "sc"}},
        {"a leading dash or an unknown prefix is ignored", {"-U=x", "/X=y", "U=z", "/USER=w"}, {"", "", "", "", "", ""}},
        {"the value is taken as it stands", {"/d= My DB "}, {"", "", " My DB ", "", "", ""}},
    };
    // The fields are compared one at a time with EXPECT, so one failing row reports every field
    // that is wrong, and the later rows still run.
    for (const auto &c : cases) {
        const TCommandLineLogon got = ParseCommandLine(c.args);
        EXPECT_EQ(got.User, c.expected.User) << c.what;
        EXPECT_EQ(got.Password, c.expected.Password) << c.what;
        EXPECT_EQ(got.Database, c.expected.Database) << c.what;
        EXPECT_EQ(got.Host, c.expected.Host) << c.what;
        EXPECT_EQ(got.Port, c.expected.Port) << c.what;
        EXPECT_EQ(got.Schema, c.expected.Schema) << c.what;
    }
}

class FirstPaint : public FrameTest {};

TEST_F(FirstPaint, LogsOnFromTheCommandLineOrOpensTheLogonDialog)
{
    // The values of a row follow the order Host, Port, DBName, Schema, UserID, Password, which
    // differs from the order used in the command-line test above. A row with {} expects every
    // field to be empty, even where the arguments did name a database or a host.
    struct {
        const char *what;
        QStringList args;
        bool autoPass;
        TLogonValues values;
    } cases[] = {
        {"no arguments: the dialog with the last-used values", {}, false, {}},
        {"an empty user counts as none", {"/U=", "/D=db", "/H=h"}, false, {}},
        {"a database without a user: the dialog as without arguments", {"/D=db"}, false, {}},
        {"a user: logon at once with every value", {"/H=h", "/P=5433", "/D=db", "/S=sc", "/U=u", "/PS=pw"}, true,
         {"h", "5433", "db", "sc", "u", "pw"}},
    };
    for (const auto &c : cases) {
        // The fixture's record of logons is emptied for each row, or the check for exactly one
        // logon below would also count those of the rows before.
        logons.clear();
        makeFrame(c.args);
        showFrame();
        ASSERT_EQ(logons.size(), 1) << c.what;
        EXPECT_EQ(logons[0].AutoPass, c.autoPass) << c.what;
        const TLogonValues &v = logons[0].Values;
        EXPECT_EQ(v.Host, c.values.Host) << c.what;
        EXPECT_EQ(v.Port, c.values.Port) << c.what;
        EXPECT_EQ(v.DBName, c.values.DBName) << c.what;
        EXPECT_EQ(v.Schema, c.values.Schema) << c.what;
        EXPECT_EQ(v.UserID, c.values.UserID) << c.what;
        EXPECT_EQ(v.Password, c.values.Password) << c.what;
        // The paint handler runs once only.
        frame->FormPaint();
        // Still one after a second, direct call of the paint handler: a later repaint must not
        // start another logon.
        EXPECT_EQ(logons.size(), 1) << c.what;
    }
}

// The start's logon does not ask the clipboard (on X11 the first asking loads every
// image-format plugin); Paste still follows it from the moment the user can reach it:
// once the event loop runs after the start, and at the first key of a user who is
// quicker than that, the Ctrl+V itself.
TEST_F(FirstPaint, PasteFollowsTheClipboardFromTheFirstLookAndTheFirstKey)
{
    struct {
        const char *what;
        QString clipboard;
        bool pastes;
    } cases[] = {
        {"text on the clipboard", QStringLiteral("select 1"), true},
        {"an empty clipboard", QString(), false},
    };
    for (const auto &c : cases) {
        // The clipboard is shared by the whole process, so what an earlier row or test left there
        // has to go before this row sets up its own state.
        QGuiApplication::clipboard()->clear();
        // Starts as true so that the test also fails when the handler is never called; only a
        // logon that really ran with the look still deferred can turn it to false.
        bool askedDuringLogon = true;
        SetLogonWindowHandler([&](const TLogonValues &, bool) {
            askedDuringLogon = !frame->ClipboardDeferred();
            return false;
        });
        makeFrame({"/U=u"});
        QAction *paste = frame->Action(QStringLiteral("actEditPaste"));
        int pasted = 0;
        QObject::connect(paste, &QAction::triggered, [&pasted] { ++pasted; });
        // The text is placed before the frame is shown. The frame therefore has to find it by its
        // own first look, not through a later change that it might be told of.
        if (!c.clipboard.isEmpty())
            QGuiApplication::clipboard()->setText(c.clipboard);
        showFrame();
        ASSERT_TRUE(testsupport::activateWindow(frame.get())) << c.what;
        EXPECT_FALSE(askedDuringLogon) << c.what;
        // The event loop has run after the start: the state the Edit menu and the tool bar
        // show.
        EXPECT_EQ(paste->isEnabled(), c.pastes) << c.what;

        // Under a deferral the clipboard turns the other way, and the key comes before any
        // idle moment: it meets the clipboard as it now stands.
        frame->DeferClipboardLook();
        // The clipboard is turned to the opposite of the row. The row that began with text is
        // emptied, so the key must paste nothing (0); the row that began empty gets "other", so
        // the key must paste once (1). A frame that went by its earlier look would get both rows
        // wrong.
        if (c.pastes)
            QGuiApplication::clipboard()->clear();
        else
            QGuiApplication::clipboard()->setText(QStringLiteral("other"));
        // The key goes to the native window handle rather than to a widget, so it takes the same
        // way through Qt as a real key press, shortcut handling included.
        QTest::keyClick(frame->windowHandle(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(pasted, c.pastes ? 0 : 1) << c.what;
        EXPECT_EQ(paste->isEnabled(), !c.pastes) << c.what;
        EXPECT_FALSE(frame->ClipboardDeferred()) << c.what;
        frame.reset();
    }
    // Leaves the clipboard empty for the tests that follow, since the last row put text on it.
    QGuiApplication::clipboard()->clear();
}

TEST_F(FirstPaint, AnErrorOfTheLogonReachesTheErrorBoxAndTheFrameStays)
{
    // The return type is written out because a lambda whose body only throws would be deduced as
    // void and would not fit a handler that answers with a bool.
    SetLogonWindowHandler([](const TLogonValues &, bool) -> bool { throw std::runtime_error("logon broke"); });
    makeFrame({"/U=u"});
    showFrame();
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("logon broke"));
    // The mask keeps only the icon bits of the flags, so the check does not depend on which
    // buttons the box offers.
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONERROR);
    EXPECT_TRUE(frame->isVisible());
}

// ---- Creation ----------------------------------------------------------------------

class Creation : public FrameTest {};

TEST_F(Creation, ADamagedSettingsFileIsReportedAtStart)
{
    // QFile does not create missing folders, so the settings folder has to exist before the file
    // can be opened for writing.
    QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
    QFile file(settingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file breaks off inside a section header, right after its opening bracket and first
    // letter, so it cannot be read as complete settings.
    file.write("TESSALY-SETTINGS 1\n[K");
    file.close();
    // The reset comes after the file is written and before the frame is made, so that the start
    // works from this file and not from settings already held in memory.
    SettingsHive::resetUser();
    // What is written to stderr while the frame is made is caught and thrown away. It is not part
    // of the check; the message box is.
    testing::internal::CaptureStderr();
    makeFrame();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONWARNING);
    // The box must name the copy, and the copy must really exist on disk, so that the user can
    // find the damaged settings from the text alone.
    EXPECT_TRUE(sink.last().Text.contains(SettingsHive::user().damagedCopy()));
    EXPECT_TRUE(QFileInfo::exists(SettingsHive::user().damagedCopy()));
}

// Values of the wrong type or out of their range read as their defaults, and the user
// hears which at the start, and that a save writes those defaults.
TEST_F(Creation, ValuesThatCannotBeReadAreNamedAtStart)
{
    QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
    QFile file(settingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The numbers are hexadecimal: TabSize 00000063 is 99 and SQLBuf 00000010 is 16. The other
    // entries have the wrong kind of value: a word where a switch or a colour belongs, a number
    // where a key name belongs.
    file.write("TESSALY-SETTINGS 1\n"
               "[Software\\Tannerfield\\KVQ22R]\n\"UpdateToCommit\"=\"no\"\n\"SQLBuf\"=dword:00000010\n"
               "[Software\\Tannerfield\\KVQ22R\\EDITOR]\n\"TabSize\"=dword:00000063\n"
               "\"CRColor\"=\"red\"\n\"CommentBkColor\"=\"\"\n"
               "[Software\\Tannerfield\\KVQ22R\\SHORTCUT]\n\"EditCut\"=dword:00000005\n"
               "; end\n");
    file.close();
    SettingsHive::resetUser();
    makeFrame();
    EXPECT_TRUE(Option.UpdateToCommit);
    EXPECT_EQ(Option.SQLBuf, 16);   // read as stored
    ASSERT_EQ(sink.requests().size(), 1);
    const TMessageRequest &box = sink.last();
    EXPECT_EQ(box.Flags, MB_OK | MB_ICONWARNING);
    // Each entry is expected as its path below the settings root, the value found and the default
    // used instead. Numbers are shown in decimal, so the stored 63 appears as 99, and the last
    // part tells the user that the defaults will overwrite what is stored.
    for (const QString &part : {QStringLiteral("UpdateToCommit = \"no\" （既定値 1 = オン）"),
                                QStringLiteral("EDITOR\\TabSize = 99 （既定値 8）"),
                                QStringLiteral("EDITOR\\CRColor = \"red\" （既定値 $00808000）"),
                                QStringLiteral("EDITOR\\CommentBkColor = \"\" （既定値 $1FFFFFFF = 色なし）"),
                                QStringLiteral("SHORTCUT\\EditCut = 5 （既定値 \"Ctrl+X\"）"),
                                QStringLiteral("この既定値で上書きされます")})
        EXPECT_TRUE(box.Text.contains(part)) << box.Text.toStdString();
    // SQLBuf was accepted as stored, so it must not be listed: the box is about values that were
    // replaced, not about everything in the file.
    EXPECT_FALSE(box.Text.contains(QStringLiteral("SQLBuf")));
}

// A settings file that cannot be written is told at the start, with the reason, once:
// the logon of the command line, which stores what it did, says nothing more.
TEST_F(Creation, ASettingsFileThatCannotBeWrittenIsToldAtStart)
{
    // Only the parent of the settings folder is created. A plain file then takes the folder's own
    // name, so creating the folder fails with "not a directory" for every user, whatever the
    // permissions.
    const QString folder = QFileInfo(settingsFile()).absolutePath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsHive::resetUser();
    makeFrame({QStringLiteral("/U=u"), QStringLiteral("/D=db")});
    showFrame();
    // Lets anything still waiting in the event queue run first, so that a second box raised a
    // little later would be counted below.
    QCoreApplication::processEvents();
    EXPECT_EQ(logons.size(), 1);
    ASSERT_EQ(sink.requests().size(), 1) << sink.last().Text.toStdString();
    const TMessageRequest &box = sink.last();
    EXPECT_EQ(box.Flags, MB_OK | MB_ICONWARNING);
    // The reason is built with strerror in the local encoding, so the expected text agrees with
    // the system's wording in whatever language the test runs.
    EXPECT_TRUE(box.Text.contains(QStringLiteral("設定フォルダ %1 を作成できません: %2")
                                      .arg(folder, QString::fromLocal8Bit(std::strerror(ENOTDIR)))))
        << box.Text.toStdString();
    EXPECT_TRUE(box.Text.contains(QStringLiteral("設定を変更しても保存されません。")));
}

TEST_F(Creation, FirstStartWritesTheSettingsFileOnce)
{
    // The count may already stand above zero from the set-up, so the test compares the difference:
    // making the frame on an empty store costs exactly one write and raises no box.
    const int before = SettingsHive::user().writeCount();
    makeFrame();
    EXPECT_EQ(SettingsHive::user().writeCount() - before, 1);
    EXPECT_TRUE(sink.requests().isEmpty());
}

TEST_F(Creation, MissingHistoryIndexGivesAnEmptyHistory)
{
    // The global list is given an entry first. Finding it empty afterwards proves that the start
    // replaced the list, not merely that nobody had filled it.
    SQLLogList = QStringList{"stale"};
    makeFrame();
    EXPECT_TRUE(SQLLogList.isEmpty());
}

TEST_F(Creation, MenusFollowTheActionList)
{
    TfrmMain &f = makeFrame();
    QStringList captions;
    for (QAction *a : f.mnuMain->actions())
        captions.append(a->text());
    EXPECT_EQ(captions, QStringList({"ファイル(&F)", "編集(&E)", "表示(&V)", "管理(&A)", "ツール(&T)",
                                     "ウィンドウ(&W)", "ヘルプ(&H)"}));
    QStringList file;
    // Entries are compared by object name, with "-" for a separator, so the test fixes their order
    // and grouping without depending on the captions.
    for (QAction *a : f.findChild<QMenu *>("mnuFile")->actions())
        file.append(a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(file, QStringList({"actDBCommit", "actDBRollback", "actDBLogon", "actDBLogoff", "-", "actFileExit"}));
    EXPECT_EQ(f.Action("actDBLogon")->text(), QStringLiteral("データベース接続(&L)"));
    EXPECT_EQ(f.Action("actDelete")->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(f.Action("actDelete")->property("Category").toString(), QStringLiteral("オブジェクトリスト"));
    // The object-list actions only hold keys; the frame does not answer them.
    EXPECT_FALSE(f.actions().contains(f.Action("actDelete")));
    EXPECT_EQ(f.findChild<QAction *>("mnuMacroExec")->shortcut(), QKeySequence("Ctrl+M"));
    EXPECT_EQ(f.findChild<QAction *>("mnuReload")->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_TRUE(f.mnuHelpHomePage->actions().isEmpty());
    // Without a page to open the submenu is greyed and says why, rather than opening empty.
    EXPECT_FALSE(f.mnuHelpHomePage->menuAction()->isEnabled());
    EXPECT_FALSE(f.mnuHelpHomePage->menuAction()->toolTip().isEmpty());
}

// ---- Layout record -----------------------------------------------------------------

class Layout : public FrameTest {
protected:
    // Writes layout values the way an earlier session would have left them; call it before
    // makeFrame and showFrame so that the frame finds them. The ASSERT leaves only this helper: if
    // the key cannot be opened, the failure is recorded but the calling test runs on.
    void store(const std::function<void(TktRegistry &)> &write)
    {
        ASSERT_TRUE(Registry.OpenKey(mainKey(), true));
        write(Registry);
        Registry.CloseKey();
    }
};

TEST_F(Layout, WindowStateAndBounds)
{
    // The stored states are 0 for normal, 1 for minimized and 2 for maximized. A stored 1 comes
    // back as normal, so the frame does not start out of sight.
    struct {
        const char *what;
        int state;
        bool maximized;
        QRect bounds;   // expected in the normal state
    } cases[] = {
        {"normal: the stored bounds", 0, false, QRect(40, 30, 700, 500)},
        {"minimized starts normal with the stored bounds", 1, false, QRect(40, 30, 700, 500)},
        {"maximized: the stored bounds are not read", 2, true, QRect()},
    };
    for (const auto &c : cases) {
        store([&](TktRegistry &r) {
            r.WriteInteger("WindowState", c.state);
            r.WriteInteger("Left", 40);
            r.WriteInteger("Top", 30);
            r.WriteInteger("Width", 700);   // inside the test screen: bounds past its edge are
            r.WriteInteger("Height", 500);  // brought in (tst_ktplace)
        });
        TfrmMain &f = makeFrame();
        showFrame();
        EXPECT_EQ(f.isMaximized(), c.maximized) << c.what;
        EXPECT_FALSE(f.isMinimized()) << c.what;
        // A maximized frame takes its size from the screen, so its bounds are not compared; the
        // empty rectangle in that row only fills the field.
        if (!c.maximized) {
            EXPECT_EQ(f.pos(), c.bounds.topLeft()) << c.what;
            EXPECT_EQ(f.size(), c.bounds.size()) << c.what;
        }
    }
}

TEST_F(Layout, MaximizedFrameKeepsStoredNormalBounds)
{
    // Left 7 and Width 777 stand for the normal bounds of an earlier session. They must still be
    // there after a save in the maximized state; writing the current geometry would replace them
    // with the size of the screen and the frame would lose its way back.
    store([](TktRegistry &r) {
        r.WriteInteger("WindowState", 2);
        r.WriteInteger("Left", 7);
        r.WriteInteger("Width", 777);
    });
    makeFrame();
    showFrame();
    frame->SaveFormLayout();
    ASSERT_TRUE(Registry.OpenKey(mainKey(), false));
    // The default of -1 matches none of the expected values, so a value that is missing from the
    // record fails the check as well.
    EXPECT_EQ(Registry.GetInteger("WindowState", -1), 2);
    EXPECT_EQ(Registry.GetInteger("Left", -1), 7);
    EXPECT_EQ(Registry.GetInteger("Width", -1), 777);
    Registry.CloseKey();
}

TEST_F(Layout, WorkSpaceSizeIsCutToTheLimits)
{
    // Align values 1 and 2 make the stored size a height, 3 and 4 a width. The limit of half the
    // client area can only be known once the frame is up, so the table holds the markers -1 and -2
    // in its place.
    struct {
        const char *what;
        int align;
        int stored;
        int expected;   // -1: half the client height, -2: half the client width
    } cases[] = {
        {"zero gives one pixel", 2, 0, 1},
        {"a negative size gives one pixel", 1, -40, 1},
        {"a fitting height is kept", 2, 120, 120},
        {"a height over half the client area is cut to half", 2, 5000, -1},
        {"a width over half the client area is cut to half", 3, 5000, -2},
        {"a fitting width is kept", 4, 150, 150},
    };
    for (const auto &c : cases) {
        store([&](TktRegistry &r) {
            r.WriteInteger("WindowState", 0);
            r.WriteInteger("Width", 900);
            r.WriteInteger("Height", 700);
            r.WriteBool("WorkSpace", true);
            r.WriteInteger("WorkSpaceAlign", c.align);
            r.WriteInteger("WorkSpaceSize", c.stored);
        });
        TfrmMain &f = makeFrame();
        showFrame();
        const bool vertical = c.align <= 2;
        // Resolves the markers against the live frame. For align 2 with 5000 stored, -1 becomes
        // ClientHeight() / 2 and is compared with the list's height; for align 3 with 5000, -2
        // becomes ClientWidth() / 2 and is compared with its width.
        const int expected = c.expected == -1 ? f.ClientHeight() / 2 : c.expected == -2 ? f.ClientWidth() / 2 : c.expected;
        EXPECT_EQ(f.WorkSpaceAlign(), c.align) << c.what;
        EXPECT_EQ(vertical ? f.lstWorkSpace->height() : f.lstWorkSpace->width(), expected) << c.what;
    }
}

TEST_F(Layout, BarsAndListsComeBackAsSaved)
{
    TfrmMain &f = makeFrame();
    showFrame();
    f.ctlTop->SetBandVisible(f.pnlEdit, false);
    f.ctlTop->FloatBand(f.pnlTool2, QPoint(300, 200));
    f.ctlTop->SetBandBounds(f.pnlTool, QRect(400, 30, 72, 24));
    f.scrTask->setVisible(false);
    f.stsMain->setVisible(false);
    // Setting the mark from code emits toggled but not triggered, as a click would, so the menu
    // handler is called by hand on the next line.
    f.findChild<QAction *>("mnuWorkSpace")->setChecked(false);
    f.mnuWorkSpaceClick();
    f.SetWorkSpaceStyle(3);
    // The bounds are read back from the bar instead of repeating those asked for above, so the
    // comparison holds wherever the bar finally placed the band.
    const QRect tool = f.ctlTop->BandBounds(f.pnlTool);
    f.SaveFormLayout();
    // The first frame is gone before the second is made, so whatever the second one shows can only
    // have come from the saved record.
    frame.reset();

    TfrmMain &g = makeFrame();
    showFrame();
    EXPECT_FALSE(g.ctlTop->BandVisible(g.pnlEdit));
    EXPECT_TRUE(g.ctlTop->IsFloating(g.pnlTool2));
    EXPECT_EQ(g.ctlTop->BandBounds(g.pnlTool2).topLeft(), QPoint(300, 200));
    EXPECT_EQ(g.ctlTop->BandBounds(g.pnlTool), tool);
    EXPECT_TRUE(g.scrTask->isHidden());
    EXPECT_TRUE(g.stsMain->isHidden());
    EXPECT_TRUE(g.lstWorkSpace->isHidden());
    EXPECT_EQ(g.WorkSpaceStyle(), 3);
    // The View menu's marks follow what was restored.
    EXPECT_FALSE(g.findChild<QAction *>("mnuToolEdit")->isChecked());
    EXPECT_TRUE(g.findChild<QAction *>("mnuToolDB")->isChecked());
    EXPECT_FALSE(g.findChild<QAction *>("mnuTaskBar")->isChecked());
    EXPECT_FALSE(g.findChild<QAction *>("mnuStsbar")->isChecked());
    EXPECT_FALSE(g.findChild<QAction *>("mnuWorkSpace")->isChecked());
}

TEST_F(Layout, StoredRectanglesAreSixteenLittleEndianBytes)
{
    // The band must come up at (500, 30) with 572 - 500 = 72 pixels of width and 54 - 30 = 24 of
    // height. An edge taken for a size, or one read as inclusive, would show at once.
    store([](TktRegistry &r) { r.WriteBinaryData("pnlToolRect", rectBytes(500, 30, 572, 54)); });
    TfrmMain &f = makeFrame();
    showFrame();
    EXPECT_EQ(f.ctlTop->BandBounds(f.pnlTool), QRect(500, 30, 72, 24));
    f.SaveFormLayout();
    ASSERT_TRUE(Registry.OpenKey(mainKey(), false));
    // Saving the untouched band has to give back the same sixteen bytes. A rounding or an
    // off-by-one edge in either direction would make the band creep with each session.
    EXPECT_EQ(Registry.ReadBinaryData("pnlToolRect"), rectBytes(500, 30, 572, 54));
    Registry.CloseKey();
}

TEST_F(Layout, WithoutTheKeyNothingChanges)
{
    TfrmMain &f = makeFrame();
    f.resize(640, 480);   // well inside the test screen, which a first start keeps to
    // Size and band bounds are noted before the frame is shown, because showing it is where a
    // stored layout would take effect.
    const QSize size = f.size();
    const QRect db = f.ctlTop->BandBounds(f.pnlDB);
    showFrame();
    EXPECT_EQ(f.size(), size);
    EXPECT_EQ(f.ctlTop->BandBounds(f.pnlDB), db);
    // Looking for a layout must not create its key, since other tests here read the existence of
    // the key as proof that a save took place.
    EXPECT_FALSE(Registry.KeyExists(mainKey()));
}

// ---- Shut-down ---------------------------------------------------------------------

class ShutDown : public FrameTest {
protected:
    // Built from Option.TempDir at each call, so it follows a test that moves the folder after the
    // frame was made.
    QString indexFile() const { return Option.TempDir + QStringLiteral("SQLLOG.IDX"); }
};

TEST_F(ShutDown, ClosingWritesLayoutSettingsAndHistoryIndex)
{
    TfrmMain &f = makeFrame();
    showFrame();
    // Two folder levels that do not exist yet, so the close has to create the whole path before it
    // can write the index.
    Option.TempDir = tmp.filePath("work/deeper/") ;
    ASSERT_FALSE(QDir(Option.TempDir).exists());
    // The names are deliberately out of sequence: the index must keep the order of the list, one
    // name per line with a line feed after each, and must not sort it.
    SQLLogList = QStringList{"SQL0003.sql", "SQL0001.sql"};
    Option.CodeAssist = !Option.CodeAssist;
    // The option was just flipped from whatever it was, and the check below passes the opposite as
    // its default. The test therefore fails if the value was not written as well as if the old one
    // was.
    const bool codeAssist = Option.CodeAssist;
    FakeDBForm *db = connect("u", "db");
    QPointer<FakeDBForm> guard(db);

    EXPECT_TRUE(f.close());
    QFile idx(indexFile());
    ASSERT_TRUE(idx.open(QIODevice::ReadOnly));
    EXPECT_EQ(idx.readAll(), QByteArray("SQL0003.sql\nSQL0001.sql\n"));
    EXPECT_TRUE(Registry.KeyExists(mainKey()));
    ASSERT_TRUE(Registry.OpenKey(RegRoot, false));
    EXPECT_EQ(Registry.GetBool("CodeAssist", !codeAssist), codeAssist);
    Registry.CloseKey();
    // The connection window was closed on the way.
    EXPECT_EQ(db->closes, 1);
    EXPECT_EQ(f.cmbDBName->count(), 0);
}

TEST_F(ShutDown, ACancelledCloseQuestionKeepsEverythingOpenAndUnwritten)
{
    TfrmMain &f = makeFrame();
    showFrame();
    FakeDBForm *db = connect("u", "db");
    auto *edit = new EditWindow(db);
    edit->SetModified(true);
    // The answer is set before the close because close() asks its question and waits for the reply
    // within the same call.
    sink.answerWith(IDCANCEL);

    // close() returning false means that the frame refused the close. The question comes ahead of
    // every lasting step: the checks below find no window closed and neither the index, the layout
    // key nor a work window's layout written.
    EXPECT_FALSE(f.close());
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("情報が変更されています。コンパイルしますか？"));
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(db->closes, 0);
    EXPECT_EQ(f.cmbDBName->count(), 1);
    // Two children: the connection window and the modified work window.
    EXPECT_EQ(f.MDIChildCount(), 2);
    EXPECT_FALSE(QFile::exists(indexFile()));
    EXPECT_FALSE(Registry.KeyExists(mainKey()));
    EXPECT_EQ(edit->layoutSaves, 0);
}

TEST_F(ShutDown, EachWorkWindowIsAskedOnce)
{
    TfrmMain &f = makeFrame();
    showFrame();
    FakeDBForm *db = connect("u", "db");
    auto *edit = new EditWindow(db);
    edit->SetModified(true);
    // With No the window is not compiled and so keeps its modified mark. A second pass over the
    // windows during the same close would find the mark and ask again, which the count of one
    // rules out.
    sink.answerWith(IDNO);
    EXPECT_TRUE(f.close());
    EXPECT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(edit->compiles, 0);
}

// A settings folder that no user can write, root included (a file stands where it
// should be): the close goes through every step, and the user hears once what was not
// saved and why.
TEST_F(ShutDown, AFailingSettingsWriteLosesNeitherTheHistoryIndexNorTheExitAndIsToldOnce)
{
    TfrmMain &f = makeFrame();
    showFrame();
    SQLLogList = QStringList{"SQL0009.sql"};
    FakeDBForm *db = connect("u", "db");
    // The settings folder becomes a plain file: every write of the settings fails.
    const QString folder = QFileInfo(settingsFile()).absolutePath();
    // The real folder has to go first, or the plain file could not take its name. The frame is
    // already up by then, so the box checked below belongs to the close and not to the start.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_TRUE(f.close());
    EXPECT_EQ(db->closes, 1);
    QFile idx(indexFile());
    ASSERT_TRUE(idx.open(QIODevice::ReadOnly));
    EXPECT_EQ(idx.readAll(), QByteArray("SQL0009.sql\n"));
    ASSERT_EQ(sink.requests().size(), 1);
    const TMessageRequest &box = sink.last();
    EXPECT_EQ(box.Flags, MB_OK | MB_ICONWARNING);
    // The box opens with what was lost, the settings, and then gives the reason. The connection
    // window is closed and the history index is written all the same, so one failing step does not
    // cut off the others.
    EXPECT_TRUE(box.Text.startsWith(QStringLiteral("設定を保存できませんでした。\n"))) << box.Text.toStdString();
    EXPECT_TRUE(box.Text.contains(QStringLiteral("設定フォルダ %1 を作成できません: %2")
                                      .arg(folder, QString::fromLocal8Bit(std::strerror(ENOTDIR)))))
        << box.Text.toStdString();
}

// ---- Connection box ----------------------------------------------------------------

class ConnectionBox : public FrameTest {};

TEST_F(ConnectionBox, ConnectionWindowsComeAndGo)
{
    TfrmMain &f = makeFrame();
    FakeDBForm *a = connect("u", "db1");
    FakeDBForm *b = connect("v", "db2", "srv");
    ASSERT_EQ(f.cmbDBName->count(), 2);
    // An item reads user @ database/host:port. Two windows for the same login therefore carry the
    // same text, which is why the next test looks at how such a tie is settled.
    EXPECT_EQ(f.cmbDBName->itemText(1), QStringLiteral("v @ db2/srv:5432"));
    EXPECT_EQ(f.CurrentForm(), b);
    EXPECT_EQ(f.tolTask->Buttons().size(), 2);
    EXPECT_TRUE(b->TaskButton()->isChecked());

    // Activating a window selects its item without the change handler.
    f.ActivateMDIChild(a);
    EXPECT_EQ(f.CurrentForm(), a);
    EXPECT_TRUE(a->TaskButton()->isChecked());
    EXPECT_FALSE(b->TaskButton()->isChecked());

    // Closing the selected connection moves the selection to the one that is left. After the last
    // one there is no current form, and commands that need a connection, such as commit, are
    // greyed.
    a->SubWindow()->close();
    EXPECT_EQ(f.cmbDBName->count(), 1);
    EXPECT_EQ(f.CurrentForm(), b);
    b->SubWindow()->close();
    EXPECT_EQ(f.cmbDBName->count(), 0);
    EXPECT_EQ(f.CurrentForm(), nullptr);
    EXPECT_FALSE(f.Action("actDBCommit")->isEnabled());
}

TEST_F(ConnectionBox, GetDBFormPrefersTheCurrentWindowThenTheHighestIndex)
{
    TfrmMain &f = makeFrame();
    showFrame();
    FakeDBForm *first = connect("u", "db");
    FakeDBForm *second = connect("u", "db");
    FakeDBForm *other = connect("x", "other");
    // first and second share this text, so it alone cannot tell them apart; it takes the box's
    // current item, or failing that the order of the children, to choose.
    const QString key = QStringLiteral("u @ db/localhost:5432");

    f.SelectConnectionItem(second->ConnectionKey());
    // The items stand in the order in which the connections were made: index 0 is first, 1 is
    // second and 2 is other.
    f.cmbDBName->setCurrentIndex(1);
    EXPECT_EQ(f.GetDBForm(key), second);
    f.cmbDBName->setCurrentIndex(0);
    EXPECT_EQ(f.GetDBForm(key), first);

    // The current window does not match: the MDI children from the last index.
    f.cmbDBName->setCurrentIndex(2);
    f.ActivateMDIChild(second);
    f.ActivateMDIChild(other);
    f.SelectConnectionItem(other->ConnectionKey());
    const QList<TktMDIChild *> children = f.MDIChildList();
    // Activating windows may change the order of the children, so the expected window is worked
    // out from the list as it stands: of the two that match, the one with the higher index.
    TktMDIChild *expected = children.indexOf(first) > children.indexOf(second) ? first : second;
    EXPECT_EQ(f.GetDBForm(key), expected);
    // The key is compared with its case: a capital U finds nothing, although a login for u is
    // open.
    EXPECT_EQ(f.GetDBForm(QStringLiteral("U @ db/localhost:5432")), nullptr);
}

TEST_F(ConnectionBox, NewObjectButtonsGoToTheCurrentConnection)
{
    TfrmMain &f = makeFrame();
    FakeDBForm *a = connect("u", "db");
    QToolButton *table = f.NewObjectButtons().first();
    table->click();
    // The connection window is handed the button itself, so it can tell from the sender which kind
    // of object to create.
    ASSERT_EQ(a->newSenders.size(), 1);
    EXPECT_EQ(a->newSenders[0], table);
}

TEST_F(ConnectionBox, ListStyleAndReloadReachTheConnectionWindows)
{
    TfrmMain &f = makeFrame();
    showFrame();
    FakeDBForm *a = connect("u", "db");
    EXPECT_TRUE(a->reportStyle);
    f.findChild<QAction *>("mnuDispList")->trigger();
    EXPECT_FALSE(a->reportStyle);
    // A connection opened after the change starts in the list style already, so the choice belongs
    // to the frame and is handed to new windows too.
    FakeDBForm *b = connect("u", "db2");
    EXPECT_FALSE(b->reportStyle);

    f.mnuDisplayClick();
    EXPECT_TRUE(f.findChild<QAction *>("mnuReload")->isEnabled());
    // F5 reaches the window that holds the focus.
    auto *edit = new QLineEdit(b);
    edit->show();
    // Makes the frame active for Qt at once, without waiting for the window system. Without an
    // active window setFocus would not take effect yet and focusWidget() would not return the
    // edit.
    QApplication::setActiveWindow(&f);
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    f.mnuReloadClick();
    // Both connections are open, and only the one around the focused edit may reload.
    EXPECT_EQ(b->reloads, 1);
    EXPECT_EQ(a->reloads, 0);
}

// F5 as the user presses it after a logon, the View menu never opened: it reloads the
// window that holds the focus (the session monitor's and every window's help promise it).
TEST_F(ConnectionBox, F5ReloadsTheFocusedWindowWithoutTheViewMenuOpened)
{
    TfrmMain &f = makeFrame();
    showFrame();
    FakeDBForm *a = connect("u", "db");
    ASSERT_TRUE(testsupport::activateWindow(&f));
    auto *edit = new QLineEdit(a);
    edit->show();
    edit->setFocus();
    // Activation and focus can arrive late from the window system, so the test waits for the
    // focus, up to five seconds, before it sends the key.
    ASSERT_TRUE(QTest::qWaitFor([edit] { return QApplication::focusWidget() == edit; }, 5000));
    QTest::keyClick(f.windowHandle(), Qt::Key_F5);
    EXPECT_EQ(a->reloads, 1);
}

// ---- Status texts ------------------------------------------------------------------

class StatusTexts : public FrameTest {};

TEST_F(StatusTexts, LoopMessages)
{
    TfrmMain &f = makeFrame();
    // A total of zero or less counts as unknown and gives the "so many done" wording; a known
    // total gives "5 / 20". With nothing done and no total there is no number at all, and only the
    // key hint with its leading space remains.
    struct {
        int now, max;
        QString text;
    } cases[] = {
        {0, 0, " [ESC]キーを押すと処理を中断"},
        {5, 0, "5件処理中... [ESC]キーを押すと処理を中断"},
        {5, -1, "5件処理中... [ESC]キーを押すと処理を中断"},
        {5, 20, "5 / 20 [ESC]キーを押すと処理を中断"},
        {0, 20, "0 / 20 [ESC]キーを押すと処理を中断"},
    };
    for (const auto &c : cases) {
        f.SetLoopMessage(c.now, c.max);
        EXPECT_EQ(f.stsMain->PanelText(2), c.text) << c.now << "/" << c.max;
        // The message belongs to the third panel; the first two must stay empty throughout.
        EXPECT_TRUE(f.stsMain->PanelText(0).isEmpty());
        EXPECT_TRUE(f.stsMain->PanelText(1).isEmpty());
    }
}

// A loop over thousands of items paints its progress at most every 100 ms, not per item:
// each such paint also paints the rest of the window waiting to be painted.
TEST_F(StatusTexts, LoopMessagesArePaintedAtMostEveryTenthOfASecond)
{
    TfrmMain &f = makeFrame();
    showFrame();
    QLabel *panel = f.stsMain->Panel(2);
    ASSERT_NE(panel, nullptr);
    // A hidden label gets no paint events, and the count below would then be zero for the wrong
    // reason.
    ASSERT_TRUE(panel->isVisible());
    // Counts the paint events on their way to the label. Returning false lets each of them
    // through, so the label is still painted as usual.
    struct PaintCounter : QObject {
        int Paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            Paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    panel->installEventFilter(&counter);
    // The loop never goes back to the event loop, so the paints that are counted are those that
    // SetLoopMessage brings about itself.
    for (int i = 1; i <= 5000; ++i)
        f.SetLoopMessage(i, 5000);
    panel->removeEventFilter(&counter);
    // Far fewer paints than messages: the loop would have to run for 10 s to reach a tenth
    // of them at one paint every 100 ms.
    EXPECT_GE(counter.Paints, 1);
    EXPECT_LT(counter.Paints, 500);
    // The limit holds back painting, not the text: after the last call the panel must carry the
    // final count even if that message was not painted.
    EXPECT_EQ(f.stsMain->PanelText(2), QStringLiteral("5000 / 5000 [ESC]キーを押すと処理を中断"));
}

TEST_F(StatusTexts, DefaultMessageCountsTheObjects)
{
    TfrmMain &f = makeFrame();
    // A text put there beforehand shows that the call without a connection leaves the panel alone,
    // neither clearing it nor writing a count of zero.
    f.stsMain->SetPanelText(2, QStringLiteral("before"));
    f.SetDefMessage();
    EXPECT_EQ(f.stsMain->PanelText(2), QStringLiteral("before"));
    FakeDBForm *a = connect("u", "db");
    a->objectCount = 3;
    f.SetDefMessage();
    EXPECT_EQ(f.stsMain->PanelText(2), QStringLiteral("3個のオブジェクトがあります。"));
    // With a selection the text changes its form: 3 objects, 2 of them selected. Without one it
    // gives the total only.
    a->selectedCount = 2;
    f.SetDefMessage();
    EXPECT_EQ(f.stsMain->PanelText(2), QStringLiteral("3個中 2個のオブジェクトを選択中。"));
}

TEST_F(StatusTexts, HintsNeverReachTheStatusBar)
{
    TfrmMain &f = makeFrame();
    showFrame();
    // Qt sends the hint of a menu item or button as this event, and by default a main window shows
    // it in its status bar. It is sent to a tool bar to take the same way up to the frame.
    QStatusTipEvent tip(QStringLiteral("a hint"));
    QApplication::sendEvent(f.pnlTool, &tip);
    for (int i = 0; i < f.stsMain->PanelCount(); ++i)
        EXPECT_TRUE(f.stsMain->PanelText(i).isEmpty());
    EXPECT_TRUE(f.stsMain->currentMessage().isEmpty());
    EXPECT_EQ(f.stsMain->Panel(0)->width(), 100);
    EXPECT_EQ(f.stsMain->Panel(1)->width(), 20);
    // The bar must also decline an action offered to it directly.
    EXPECT_FALSE(f.stsMain->ExecuteAction(f.Action("actDBLogon")));
}

// ---- Finding windows ---------------------------------------------------------------

class OneObjectWindow : public EditWindow {
    Q_OBJECT
public:
    using EditWindow::EditWindow;

    // Shows an open window for the caption instead of opening a second one.
    static OneObjectWindow *Create(QObject *owner, const QString &caption)
    {
        // The second argument also brings the window that was found to the front. Abort then
        // throws EAbort, so the line below is not reached and no second window is made; a caller
        // has to expect that exception for a caption that is already open.
        if (frmMain->FindWindow<OneObjectWindow>(caption, true))
            Abort();
        return new OneObjectWindow(owner, caption);
    }
};

class Windows : public FrameTest {};

TEST_F(Windows, FindWindowMatchesClassAndExactCaption)
{
    TfrmMain &f = makeFrame();
    FakeDBForm *db = connect("u", "db");
    OneObjectWindow *one = OneObjectWindow::Create(db, QStringLiteral("Table: T1"));
    new EditWindow(db, QStringLiteral("Table: T2"));

    EXPECT_EQ(f.FindWindow<OneObjectWindow>(QStringLiteral("Table: T1"), false), one);
    // A window also matches when the class asked for is one of its base classes, so T1 is found as
    // EditWindow and as TktForm. It does not work the other way: T2 is a plain EditWindow and is
    // not found as OneObjectWindow.
    EXPECT_EQ(f.FindWindow<EditWindow>(QStringLiteral("Table: T1"), false), one);
    EXPECT_EQ(f.FindWindow<TktForm>(QStringLiteral("Table: T1"), false), one);
    EXPECT_EQ(f.FindWindow<OneObjectWindow>(QStringLiteral("table: t1"), false), nullptr);
    EXPECT_EQ(f.FindWindow<OneObjectWindow>(QStringLiteral("Table: T2"), false), nullptr);
    EXPECT_NE(f.FindWindow<EditWindow>(QStringLiteral("Table: T2"), false), nullptr);
}

TEST_F(Windows, OneWindowPerObject)
{
    TfrmMain &f = makeFrame();
    showFrame();
    FakeDBForm *db = connect("u", "db");
    OneObjectWindow *one = OneObjectWindow::Create(db, QStringLiteral("T1"));
    OneObjectWindow::Create(db, QStringLiteral("T2"));
    // T2 is in front at this point, so T1 being active after the refused creation can only come
    // from the search that found it.
    EXPECT_EQ(f.ActiveMDIChild()->windowTitle(), QStringLiteral("T2"));
    EXPECT_THROW(OneObjectWindow::Create(db, QStringLiteral("T1")), EAbort);
    EXPECT_EQ(f.ActiveMDIChild(), one);
    // The connection window, T1 and T2: the refused creation left nothing behind.
    EXPECT_EQ(f.MDIChildCount(), 3);
}

TEST_F(Windows, WindowMenuListsAndTilesTheChildren)
{
    TfrmMain &f = makeFrame();
    f.resize(1000, 700);
    showFrame();
    FakeDBForm *db = connect("u", "db");
    new EditWindow(db, QStringLiteral("second"));
    // The window entries are brought up to date when the menu is about to open. Emitting the
    // signal does that without a popup, which would wait for input.
    emit f.mnuWindow->aboutToShow();
    QStringList items;
    // The designed commands have object names and the entries for open windows have none, which is
    // how they are told apart here.
    for (QAction *a : f.mnuWindow->actions())
        if (!a->isSeparator() && a->objectName().isEmpty())
            items.append(a->text());
    EXPECT_EQ(items, QStringList({"&1 u @ db/localhost:5432", "&2 second"}));

    f.Action("actWindowTileV")->trigger();
    const QList<QMdiSubWindow *> subs = f.mdiArea->subWindowList();
    ASSERT_EQ(subs.size(), 2);
    // Vertical tiling puts the windows side by side, with the same height and different left
    // edges. Horizontal tiling, checked below, stacks them with the same width and different top
    // edges.
    EXPECT_EQ(subs[0]->height(), subs[1]->height());
    EXPECT_NE(subs[0]->x(), subs[1]->x());
    f.Action("actWindowTileH")->trigger();
    EXPECT_EQ(subs[0]->width(), subs[1]->width());
    EXPECT_NE(subs[0]->y(), subs[1]->y());
    f.Action("actWindowMinimizeAll")->trigger();
    EXPECT_TRUE(subs[0]->isMinimized() && subs[1]->isMinimized());
}

// ---- Task bar ---------------------------------------------------------------------

class TaskBar : public FrameTest {};

// Buttons wider than the frame: arrows at both ends reach every one of them.
TEST_F(TaskBar, ArrowsAppearOnceTheButtonsOverflowAndReachEveryButton)
{
    const struct {
        const char *name;
        int windows;
        bool arrows;
    } cases[] = {
        {"a few windows", 3, false},
        {"more than the frame holds", 20, true},
    };
    for (const auto &c : cases) {
        TfrmMain &f = makeFrame();
        f.resize(800, 600);
        showFrame();
        FakeDBForm *db = connect("u", "db");
        // Starts at 1 because the connection window has a task button of its own: with 20 windows
        // asked for, 19 are made here and the bar holds 20 buttons.
        for (int i = 1; i < c.windows; ++i)
            new EditWindow(db, QStringLiteral("window %1").arg(i));
        QCoreApplication::processEvents();
        auto *left = f.scrTask->findChild<QToolButton *>("btnScrollLeft");
        auto *right = f.scrTask->findChild<QToolButton *>("btnScrollRight");
        ASSERT_TRUE(left && right) << c.name;
        EXPECT_EQ(f.tolTask->Buttons().size(), c.windows) << c.name;
        EXPECT_EQ(left->isVisible(), c.arrows) << c.name;
        EXPECT_EQ(right->isVisible(), c.arrows) << c.name;
        if (c.arrows) {
            // Showing the first window brings its button into view, then the right
            // arrow walks on to the last one.
            f.tolTask->Buttons().first()->click();
            // At the start of the bar there is nothing further to the left, so that arrow is
            // greyed; after the walk to the right it must be usable again.
            EXPECT_FALSE(left->isEnabled()) << c.name;
            QToolButton *last = f.tolTask->Buttons().last();
            const QRect viewport = f.scrTask->viewport()->rect();
            EXPECT_FALSE(viewport.contains(QRect(last->mapTo(f.scrTask->viewport(), QPoint()), last->size())));
            // Each click moves on by a step, and the arrow greys at the end. The count of windows
            // is an upper bound as well, so an arrow that never greyed would fail the test instead
            // of hanging it.
            for (int click = 0; click < c.windows && right->isEnabled(); ++click)
                right->click();
            EXPECT_TRUE(viewport.contains(QRect(last->mapTo(f.scrTask->viewport(), QPoint()), last->size())))
                << c.name;
            EXPECT_TRUE(left->isEnabled()) << c.name;
            // Nothing of the bar hides under the arrows.
            EXPECT_GE(f.scrTask->viewport()->x(), right->width()) << c.name;
        }
        frame.reset();
    }
}

TEST_F(TaskBar, TheActiveWindowsButtonIsScrolledIntoView)
{
    TfrmMain &f = makeFrame();
    f.resize(800, 600);
    showFrame();
    FakeDBForm *db = connect("u", "db");
    QList<EditWindow *> windows;
    for (int i = 0; i < 20; ++i)
        windows.append(new EditWindow(db, QStringLiteral("window %1").arg(i)));
    QCoreApplication::processEvents();
    const QRect viewport = f.scrTask->viewport()->rect();
    // The window made last is active at first, so this order scrolls all the way back, then to the
    // middle, then to the end, and covers both directions.
    for (EditWindow *w : {windows.first(), windows[10], windows.last()}) {
        w->Show();
        QToolButton *button = w->TaskButton();
        EXPECT_TRUE(button->isChecked());
        EXPECT_TRUE(viewport.contains(QRect(button->mapTo(f.scrTask->viewport(), QPoint()), button->size())))
            << qPrintable(w->windowTitle());
    }
}

// The frame's caption is the title alone; no application display name is appended to
// it or to any dialog's caption.
class Captions : public FrameTest {};

TEST_F(Captions, CarryNoAppendedApplicationName)
{
    TfrmMain &f = makeFrame();
    showFrame();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Tessaly for Postgres"));
    // When no display name was set, Qt returns the application name for it. A different text here
    // would mean that some code had set one, which Qt then adds to window captions.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

// ---- View menu ---------------------------------------------------------------------

class ViewMenu : public FrameTest {};

TEST_F(ViewMenu, ToolBarItemsShowAndHideBarsAndResetAsksFirst)
{
    TfrmMain &f = makeFrame();
    showFrame();
    QAction *tool = f.findChild<QAction *>("mnuToolTool");
    // Called as if the menu were opening, which brings the marks in line with the bars before the
    // item is triggered.
    f.mnuDisplayClick();
    EXPECT_TRUE(tool->isChecked());
    tool->trigger();
    EXPECT_FALSE(f.ctlTop->BandVisible(f.pnlTool));

    QAction *reset = f.findChild<QAction *>("mnuToolReset");
    // The refusal comes first, while a bar is hidden, so it can be seen that No leaves the bars as
    // they are. Afterwards the item must not stay marked, since it is a command and not a switch.
    sink.answerWith(IDNO);
    reset->trigger();
    EXPECT_EQ(sink.last().Text, QStringLiteral("ツールバーの位置を初期化します。よろしいですか？"));
    EXPECT_EQ(sink.last().Flags, MB_YESNO | MB_ICONINFORMATION);
    EXPECT_FALSE(f.ctlTop->BandVisible(f.pnlTool));
    EXPECT_FALSE(reset->isChecked());

    // With one bar hidden and another floating, the reset has to undo both kinds of change.
    f.ctlTop->FloatBand(f.pnlDB, QPoint(100, 100));
    sink.answerWith(IDYES);
    reset->trigger();
    EXPECT_TRUE(f.ctlTop->BandVisible(f.pnlTool));
    EXPECT_FALSE(f.ctlTop->IsFloating(f.pnlDB));
    // The designed width is 440, but a bar whose content needs more gets that width, which may
    // differ with the fonts of the machine.
    EXPECT_EQ(f.ctlTop->BandBounds(f.pnlDB), QRect(11, 2, std::max(440, f.pnlDB->ContentWidth()), 24));
    EXPECT_EQ(f.ctlTop->BandBounds(f.pnlNewObj).topLeft(), QPoint(11, 58));
    EXPECT_FALSE(reset->isChecked());
}

TEST_F(ViewMenu, ResetToolBarsGivesTheDesignedWidthsOfTheConnection)
{
    const struct {
        const char *name;
        bool connection;
        bool advancedServer;
        int admin, newObj;
    } cases[] = {
        {"no connection", false, false, 146, 266},
        {"PostgreSQL", true, false, 146, 266},
        {"Advanced Server", true, true, 170, 362},
    };
    for (const auto &c : cases) {
        TfrmMain &f = makeFrame();
        showFrame();
        // The server kind is set on the fake connection before the reset, which goes by it when
        // choosing the widths: 170 and 362 for Advanced Server, otherwise 146 and 266, the same as
        // without a connection.
        if (c.connection)
            connect("u", "db")->g_bPostgresPlus = c.advancedServer;
        f.ResetToolBars();
        EXPECT_EQ(f.ctlTop->BandBounds(f.pnlAdmin), QRect(96, 30, c.admin, 24)) << c.name;
        EXPECT_EQ(f.ctlTop->BandBounds(f.pnlNewObj), QRect(11, 58, c.newObj, 24)) << c.name;
        frame.reset();
    }
}

TEST_F(ViewMenu, TaskBarStatusBarAndWorkSpaceItems)
{
    TfrmMain &f = makeFrame();
    showFrame();
    QAction *sts = f.findChild<QAction *>("mnuStsbar");
    QAction *task = f.findChild<QAction *>("mnuTaskBar");
    f.mnuDisplayClick();
    sts->trigger();
    EXPECT_TRUE(f.stsMain->isHidden());
    // Without the status bar the task bar stands at the bottom edge.
    QCoreApplication::processEvents();
    // The point lies just below the last row of the task bar, given in the frame's coordinates, so
    // it equals the frame's height when nothing is left beneath. With the status bar shown, the
    // same point must equal the top of that bar.
    EXPECT_EQ(f.scrTask->mapTo(&f, QPoint(0, f.scrTask->height())).y(), f.height());
    task->trigger();
    EXPECT_TRUE(f.scrTask->isHidden());
    task->trigger();
    sts->trigger();
    EXPECT_FALSE(f.stsMain->isHidden());
    // Showing or hiding a bar only queues the new arrangement, so the events have to run before
    // positions are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.scrTask->mapTo(&f, QPoint(0, f.scrTask->height())).y(), f.stsMain->y());

    QAction *ws = f.findChild<QAction *>("mnuWorkSpace");
    ws->trigger();
    EXPECT_TRUE(f.lstWorkSpace->isHidden());
    EXPECT_TRUE(f.splWorkSpace->isHidden());
    ws->trigger();
    EXPECT_FALSE(f.lstWorkSpace->isHidden());
    // Left is align 3. The list then stands at the left edge, and the splitter follows directly
    // where the list ends.
    f.mnuWorkSpaceLeftClick();
    EXPECT_EQ(f.WorkSpaceAlign(), 3);
    EXPECT_EQ(f.lstWorkSpace->x(), 0);
    EXPECT_EQ(f.splWorkSpace->x(), f.lstWorkSpace->width());
}

TEST_F(ViewMenu, ListStyleItemsNeedAConnection)
{
    TfrmMain &f = makeFrame();
    // Refreshes the items as opening the menu would. No connection exists, so there is no window
    // whose list could change its style or be reloaded.
    f.mnuDisplayClick();
    for (const char *name : {"mnuDispList", "mnuDispReport", "mnuReload"})
        EXPECT_FALSE(f.findChild<QAction *>(name)->isEnabled()) << name;
}

// ---- Menu bar and application hook -------------------------------------------------

TEST_F(ViewMenu, MenuBarFillRunsOnBehindTheHelpMenuOnly)
{
    TfrmMain &f = makeFrame();
    f.resize(1000, 700);
    showFrame();
    QAction *help = f.mnuMain->actions().last();
    const QRect item = f.mnuMain->actionGeometry(help);
    // The fill starts at the left edge of the last item, takes the full height of the bar and ends
    // 5 pixels short of its right edge.
    EXPECT_EQ(f.mnuMain->ExtendedFill(), QRect(item.left(), 0, f.mnuMain->width() - 5 - item.left(), f.mnuMain->height()));
    EXPECT_EQ(f.mnuMain->ItemColor(), QColor(0xDE, 0xE9, 0xF3));
    // The same item in the same place but with another caption gets no fill, so the fill hangs on
    // the Help caption and not on being the last entry.
    help->setText(QStringLiteral("Help"));
    EXPECT_TRUE(f.mnuMain->ExtendedFill().isNull());
}

TEST_F(ViewMenu, ShortcutsAreHeldBackWhileAModelessDialogIsUp)
{
    TfrmMain &f = makeFrame();
    showFrame();
    int cascades = 0;
    QAction *cascade = f.Action("actWindowCascade");
    // The test gives the command a key of its own, so the count does not depend on the shortcuts
    // in the action list.
    cascade->setShortcut(QKeySequence("Ctrl+Q"));
    QObject::connect(cascade, &QAction::triggered, [&] { ++cascades; });
    QWidget dialog(&f, Qt::Dialog);
    dialog.show();
    // Showing the dialog is not enough by itself: shortcuts are held back for the dialog named
    // here, until the call with nullptr below releases them.
    SetApplicationDialogHandle(&dialog);
    // The keys reach the frame, whose shortcut map holds the command.
    ASSERT_TRUE(testsupport::activateWindow(&f));
    testsupport::pressKeys(&f, QKeySequence("Ctrl+Q"));
    EXPECT_EQ(cascades, 0);
    // The dialog is still visible here. That the same key now works shows that the handle decides
    // and not the open window; it also leaves no pointer to a dialog that ends with this test.
    SetApplicationDialogHandle(nullptr);
    testsupport::pressKeys(&f, QKeySequence("Ctrl+Q"));
    EXPECT_EQ(cascades, 1);
}

} // namespace

#include "tst_fmain.moc"
