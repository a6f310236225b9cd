// The frame window's generated user-command and report menus and the stored shortcut
// values' keys. The action list, the menus and the openers of the program's windows are
// checked in tests/app, where every window's record is registered.
#include "framefixture.h"
#include "support/framerecords.h"

#include "core/fmainservices.h"
#include "core/fmainwindows.h"
#include "core/ktctlbar.h"
#include "core/kteditcommands.h"
#include "core/ktglobals.h"
#include "core/ktoptions.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTreeWidget>

namespace {

using testsupport::FakeDBForm;

// Fixture for the menus built from files. A test writes its files below DataDir first and then
// calls makeFrame(), because the frame fills both menus while it is being made. A file changed
// after that needs a rebuild such as SetCommandList() to show.
class GeneratedMenus : public FrameTest {
protected:
    // The setup commands below the generated items stand for the windows' records.
    testsupport::ScopedFrameWindows standIns{
        {"TfrmStandInCommands", "actStandInCommands", "控え", catTool, -1, wgToolsCommand, 1, false, wbNone, "", "", "",
         weAlwaysOnChange, okNone, 0, "", TWindowId::None, 901},
        {"TfrmStandInReports", "actStandInReports", "控え", catTool, -1, wgToolsReport, 1, false, wbNone, "", "", "",
         weAlways, okNone, 0, "", TWindowId::None, 902},
    };
    // The three parts are joined without a separator, so a folder constant has to end with one.
    // mkpath also brings back a folder that a test has removed. A failed ASSERT leaves this helper
    // but not the test that called it.
    void write(const QString &folder, const QString &file, const QByteArray &content)
    {
        QDir().mkpath(DataDir + folder);
        QFile f(DataDir + folder + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A null version leaves the attribute out, which is another case than a wrong version. The
    // shortcut is stored as a decimal number: 0x4000 | 'K' is 16384 + 75, written as 16459.
    static QByteArray command(const char *version, int seq, int shortcut)
    {
        QByteArray text = "<?xml version=\"1.0\"?><KTDOC";
        if (version)
            text += QByteArray(" KTDOC-VERSION=\"") + version + "\"";
        return text + "><USERCMD SEQ=\"" + QByteArray::number(seq) + "\" SHORTCUT=\"" + QByteArray::number(shortcut)
               + "\" NAME=\"x\"/></KTDOC>";
    }
    // Reads from the top of the menu down to the action with the separator's object name, so the
    // registered commands below it stay out. If no action has that name, the whole menu is
    // returned. An entry joins text and Tag, as in "b:2".
    QStringList generated(QMenu *menu, const QString &separator)
    {
        QStringList names;
        for (QAction *a : menu->actions()) {
            if (a->objectName() == separator)
                break;
            names.append(a->text() + QLatin1Char(':') + a->property("Tag").toString());
        }
        return names;
    }
};

// ---- Generated menus ------------------------------------------------------------------

TEST_F(GeneratedMenus, UserCommandsInSequenceOrderAboveTheSeparator)
{
    // In the second row a, b and c have 2, 2 and 1. Exchanging a with c brings c to the front and
    // leaves a behind b, hence c, b, a: equal numbers need not keep the order of their names.
    const struct {
        const char *Name;
        std::initializer_list<std::pair<const char *, int>> Files;
        const char *Expected;
    } cases[] = {
        {"names sorted first, then SEQ", {{"b", 2}, {"a", 5}, {"c", 2}}, "b:2,c:2,a:5"},
        {"equal SEQ may leave name order", {{"a", 2}, {"b", 2}, {"c", 1}}, "c:1,b:2,a:2"},
    };
    for (const auto &c : cases) {
        // Clears what the round before wrote, so that a row sees just its own files.
        QDir(DataDir + ktdir::UserCmd).removeRecursively();
        for (const auto &[name, seq] : c.Files)
            write(ktdir::UserCmd, QString::fromLatin1(name) + QStringLiteral(".cmd"), command("2", seq, 0));
        TfrmMain &f = makeFrame();
        EXPECT_EQ(generated(f.mnuCommandMenu, QStringLiteral("mnuTB1")).join(QLatin1Char(',')),
                  QString::fromLatin1(c.Expected))
            << c.Name;
        frame.reset();
    }
}

// A file that cannot be used still gets an item, with tag 0, and so comes before the usable ones:
// broken, foreign and newer by name, then 3 and 5. The SEQ 4 in foreign.cmd and the SEQ 1 in
// newer.cmd are not taken over. A missing version is accepted here, unlike in a report definition.
TEST_F(GeneratedMenus, UserCommandFilesOfEveryKindGetAnItem)
{
    write(ktdir::UserCmd, QStringLiteral("noversion.cmd"), command(nullptr, 3, 0x4000 | 'K'));
    write(ktdir::UserCmd, QStringLiteral("newer.cmd"), command("3", 1, 0x4000 | 'N'));
    write(ktdir::UserCmd, QStringLiteral("foreign.cmd"), "<?xml version=\"1.0\"?><OTHER><USERCMD SEQ=\"4\"/></OTHER>");
    write(ktdir::UserCmd, QStringLiteral("broken.cmd"), "not xml");
    // 0x2000 is Shift, 0x4000 is Ctrl and the low byte 0x71 is the virtual key of F2.
    write(ktdir::UserCmd, QStringLiteral("keyed.cmd"), command("2", 5, 0x2000 | 0x4000 | 0x71));
    // By content this file and the next would be valid commands; the leading dot and the other
    // extension keep them out.
    write(ktdir::UserCmd, QStringLiteral(".hidden.cmd"), command("2", 1, 0));
    write(ktdir::UserCmd, QStringLiteral("other.txt"), command("2", 1, 0));
    TfrmMain &f = makeFrame();
    EXPECT_EQ(generated(f.mnuCommandMenu, QStringLiteral("mnuTB1")),
              QStringList({"broken:0", "foreign:0", "newer:0", "noversion:3", "keyed:5"}));
    // The cast on the null return gives both returns the type QAction *, which the lambda needs
    // for its return type to be deduced.
    auto item = [&](const QString &text) {
        for (QAction *a : f.mnuCommandMenu->actions())
            if (a->text() == text)
                return a;
        return static_cast<QAction *>(nullptr);
    };
    EXPECT_EQ(item("noversion")->shortcut(), QKeySequence("Ctrl+K"));
    EXPECT_EQ(item("keyed")->shortcut(), QKeySequence("Ctrl+Shift+F2"));
    EXPECT_TRUE(item("newer")->shortcut().isEmpty());

    // A rebuild replaces the generated items only.
    QFile::remove(DataDir + ktdir::UserCmd + QStringLiteral("broken.cmd"));
    f.SetCommandList();
    EXPECT_EQ(generated(f.mnuCommandMenu, QStringLiteral("mnuTB1")),
              QStringList({"foreign:0", "newer:0", "noversion:3", "keyed:5"}));
    EXPECT_EQ(f.mnuCommandMenu->actions().size(), 6);
}

// The tag is 0 for a definition that cannot be used and otherwise OUTPUTTYPE plus one: Known has 1
// and gets 2, known0 has none and gets 1. The highest int has no successor, so damaged gets 0. The
// order ignores case, as Known stands between damaged and known0.
TEST_F(GeneratedMenus, ReportsTaggedByTheirKnownKind)
{
    // The finder outlives this test, so the one it replaces is kept and put back once the frame
    // has worked out its tags.
    const TReportItemFinder previous =
        SetReportItemFinder([](const QString &type) { return type == QLatin1String("TABLELIST"); });
    auto def = [](const char *version, const char *type, const char *output) {
        QByteArray text = "<?xml version=\"1.0\"?><KTDOC";
        if (version)
            text += QByteArray(" KTDOC-VERSION=\"") + version + "\"";
        text += "><XLSDEF TYPE=\"" + QByteArray(type) + "\"";
        if (output)
            text += QByteArray(" OUTPUTTYPE=\"") + output + "\"";
        return text + "/></KTDOC>";
    };
    write(ktdir::XlsDef, QStringLiteral("Known.def"), def("2", "TABLELIST", "1"));
    write(ktdir::XlsDef, QStringLiteral("known0.def"), def("2", "TABLELIST", nullptr));
    write(ktdir::XlsDef, QStringLiteral("unknown.def"), def("2", "OTHER", "1"));
    write(ktdir::XlsDef, QStringLiteral("noversion.def"), def(nullptr, "TABLELIST", "1"));
    // 2.5 lies above the accepted 2 by a fraction; a version cut down to a whole number would let
    // this file through.
    write(ktdir::XlsDef, QStringLiteral("newer.def"), def("2.5", "TABLELIST", "1"));
    // A damaged file's number that no kind follows.
    write(ktdir::XlsDef, QStringLiteral("damaged.def"), def("2", "TABLELIST", "2147483647"));
    TfrmMain &f = makeFrame();
    SetReportItemFinder(previous);
    EXPECT_EQ(generated(f.mnuReportMenu, QStringLiteral("mnuTB2")),
              QStringList({"damaged:0", "Known:2", "known0:1", "newer:0", "noversion:0", "unknown:0"}));
}

class CommandWindow : public FakeDBForm {
public:
    using FakeDBForm::FakeDBForm;
    void UserCommandClick(QObject *sender) override { clicked.append(qobject_cast<QAction *>(sender)->text()); }
    // The click is recorded before the throw, so the test sees that the call arrived and that the
    // exception ended inside the frame without a message.
    void ReportClick(QObject *sender) override
    {
        clicked.append(qobject_cast<QAction *>(sender)->text());
        throw std::runtime_error("swallowed");
    }
    void SetCommandList() override { ++commandLists; }
    void SetReportList() override { ++reportLists; }
    void SetShortCut() override { ++shortcuts; }
    QStringList clicked;
    int commandLists = 0, reportLists = 0, shortcuts = 0;
};

TEST_F(GeneratedMenus, ItemsRunOnTheCurrentConnectionWhichCopiesTheMenus)
{
    write(ktdir::UserCmd, QStringLiteral("cmd.cmd"), command("2", 1, 0));
    write(ktdir::XlsDef, QStringLiteral("rep.def"), "<KTDOC KTDOC-VERSION=\"2\"><XLSDEF TYPE=\"X\"/></KTDOC>");
    TfrmMain &f = makeFrame();
    // Without a connection nothing runs and nothing is said.
    f.mnuCommandMenu->actions().first()->trigger();
    // cmbDBNameChange() makes the new window the current one and has to run before the next
    // trigger. The click made without a connection was dropped, not kept for later: "cmd" is
    // recorded once.
    auto *c = new CommandWindow(&f, "u", "db1");
    f.cmbDBNameChange();
    f.mnuCommandMenu->actions().first()->trigger();
    f.mnuReportMenu->actions().first()->trigger();
    EXPECT_EQ(c->clicked, QStringList({"cmd", "rep"}));
    EXPECT_TRUE(sink.requests().isEmpty());

    // One call per method is expected, so opening the window and cmbDBNameChange() must not have
    // made these calls already.
    f.SetCommandList();
    f.SetReportList();
    f.SetShortCut();
    EXPECT_EQ(c->commandLists, 1);
    EXPECT_EQ(c->reportLists, 1);
    EXPECT_EQ(c->shortcuts, 1);
}

TEST(ShortCutValues, VirtualKeysAndModifiers)
{
    // The low byte is a Windows virtual key, and the bits above it are modifiers: 0x2000 Shift,
    // 0x4000 Ctrl, 0x8000 Alt. Hence 0x61 is the 1 of the number pad and not a letter, 0xBD is the
    // minus key, and 0xFF gives an empty sequence just as 0 does.
    const struct {
        int Value;
        const char *Key;
    } rows[] = {
        {0, ""},        {0x4000 | 'A', "Ctrl+A"}, {0x2000 | 0x70, "Shift+F1"}, {0x8000 | '5', "Alt+5"},
        {0x2E, "Del"},  {0x4000 | 0xBD, "Ctrl+-"}, {0x61, "1"},             {0xFF, ""},
    };
    for (const auto &r : rows)
        EXPECT_EQ(KeyFromShortCutValue(r.Value), QKeySequence(QString::fromLatin1(r.Key))) << r.Value;
}

} // namespace
