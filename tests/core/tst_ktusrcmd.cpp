// The user-command files: which names may become files, what is written and read back,
// which files are accepted, and the order the commands are listed in.
#include "settingsfixture.h"

#include "core/fmain.h"
#include "core/ktfiles.h"
#include "core/ktusrcmd.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// Fixture for the tests that touch files. writeRaw puts any content into the command folder
// without going through WriteUserCommandFile, so that the reader and the listing can meet files
// the writer would not produce. command builds the small XML document that most of those files
// hold.
class UserCommandFiles : public SettingsTest {
protected:
    // The folder is created first because opening a file does not create its directory. Truncating
    // lets a test write the same name again with shorter content. The function returns void
    // because ASSERT_TRUE needs it; a failure there leaves this helper but not the calling test.
    static void writeRaw(const QString &name, const QString &content)
    {
        QDir().mkpath(UserCommandFolder());
        QFile file(UserCommandFolder() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content.toUtf8());
    }
    // A null version leaves the attribute out. The attributes go in as they are, so a caller must
    // pass text already escaped for XML. For "2" and SEQ="3" the result holds <KTDOC
    // KTDOC-VERSION="2"><USERCMD SEQ="3"/></KTDOC>. Both values go through one arg call, so a
    // percent sign in one is not taken for a place marker.
    static QString command(const QString &version, const QString &attributes)
    {
        return QStringLiteral("<?xml version=\"1.0\"?><KTDOC%1><USERCMD %2/></KTDOC>")
            .arg(version.isNull() ? QString() : QStringLiteral(" KTDOC-VERSION=\"%1\"").arg(version), attributes);
    }
};

// An empty error text means that the name is accepted. Dots are refused by position: "a..b"
// passes, while "..", "." and a leading dot do not.
TEST(UserCommandNames, OnlyNamesThatStayInTheFolder)
{
    const struct {
        const char *Name;
        bool Accepted;
    } cases[] = {
        {"grants", true},
        {"権限の一覧", true},
        {"a..b", true},
        {"with blank", true},
        {"", false},
        {"   ", false},
        {"..", false},
        {".", false},
        {".hidden", false},
        {"../escape", false},
        {"a/b", false},
        {"a\\b", false},
        {"c:x", false},
        {"what?", false},
        {"star*", false},
        {"<tag>", false},
        {"pipe|", false},
        {"quote\"", false},
        {"tab\there", false},
        {"line\nbreak", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UserCommandNameError(QString::fromUtf8(c.Name)).isEmpty(), c.Accepted) << c.Name;
}

TEST_F(UserCommandFiles, WrittenFileReadsBackWithItsLineEnds)
{
    // SQLWindow and Error keep their initial values, which the pattern below expects to be written
    // as 0.
    TUserCommand written;
    written.Seq = 10;
    written.Name = QStringLiteral("grants");
    // Ctrl+G is stored as 0x4000 + 0x47, that is 16384 + 71 = 16455, the number looked for in the
    // file and after reading.
    written.ShortCut = ShortCutValueFromKey(QKeySequence(Qt::CTRL | Qt::Key_G));
    written.Dialog = true;
    // The text has the characters XML must escape and a final line end. An XML parser turns a bare
    // line break in an attribute into a blank, so the SQL comes back equal only if the writer
    // encodes its line ends.
    written.SQL = QStringLiteral("SELECT '<&>\"' FROM t\r\n  WHERE x = 1\r\n");
    WriteUserCommandFile(QStringLiteral("grants"), written);

    const QString raw = QString::fromUtf8(LoadBinaryFile(UserCommandFolder() + QStringLiteral("grants.cmd")));
    // Fixes the order of the attributes as well as their values. The SQL part allows no quote
    // before the closing one, so a quote written without escaping would make the match fail.
    static const QRegularExpression order(
        QStringLiteral("<KTDOC KTDOC-VERSION=\"2\">\\s*<USERCMD SEQ=\"10\" NAME=\"grants\" SHORTCUT=\"16455\" "
                       "DIALOG=\"1\" SQLWINDOW=\"0\" ERROR=\"0\" SQL=\"[^\"]*\"/>"));
    EXPECT_TRUE(order.match(raw).hasMatch()) << raw.toStdString();

    TUserCommand read;
    QString reason;
    // The file names its own version, so 99.9 must not matter here. The assertion stops the test
    // on a failed read, since the fields below would then say nothing.
    ASSERT_EQ(ReadUserCommandFile(UserCommandFileName(QStringLiteral("grants")), 99.9, read, reason),
              TUserCommandRead::Ok)
        << reason.toStdString();
    EXPECT_EQ(read.Seq, 10);
    EXPECT_EQ(read.ShortCut, 16455);
    EXPECT_TRUE(read.Dialog);
    EXPECT_FALSE(read.SQLWindow);
    EXPECT_FALSE(read.Error);
    EXPECT_EQ(read.SQL, written.SQL);

    // A name that would leave the folder is refused before anything is written.
    EXPECT_THROW(WriteUserCommandFile(QStringLiteral("../grants"), written), EFileError);
    // The exception alone would not show that no file was left behind, so the folder outside is
    // looked at too.
    EXPECT_FALSE(QFile::exists(DataDir + QStringLiteral("grants.cmd")));
}

TEST_F(UserCommandFiles, AcceptanceByVersionAndContent)
{
    // One complete set of attributes for the version cases, so that nothing but the version
    // differs between them.
    const QString flags = QStringLiteral("SEQ=\"4\" SHORTCUT=\"0\" DIALOG=\"1\" SQLWINDOW=\"0\" ERROR=\"0\" SQL=\"x\"");
    const struct {
        const char *What;
        QString Content;
        // The version to assume for a file that names none. With 0 such a file is read, with 99.9
        // it is refused; a file with version 2.5 is refused even when 0 is passed.
        double MissingVersion;
        TUserCommandRead Expected;
        // The number expected in the command after the call, also when the file is not accepted: a
        // refused file with SEQ 4 gives 0, but one with a bad flag still gives its 3.
        int Seq;
    } cases[] = {
        {"version 2", command("2", flags), 99.9, TUserCommandRead::Ok, 4},
        {"version 1", command("1", flags), 99.9, TUserCommandRead::Ok, 4},
        {"version 2.5", command("2.5", flags), 0, TUserCommandRead::Refused, 0},
        {"no version, editor and run", command(QString(), flags), 99.9, TUserCommandRead::Refused, 0},
        {"no version, menu", command(QString(), flags), 0, TUserCommandRead::Ok, 4},
        {"a version that is no number", command("two", flags), 99.9, TUserCommandRead::Refused, 0},
        {"not XML", "<KTDOC KTDOC-VERSION=\"2\"><USERCMD SQL=", 0, TUserCommandRead::Unrecognised, 0},
        {"another root", "<OTHER KTDOC-VERSION=\"2\"><USERCMD SEQ=\"1\"/></OTHER>", 0, TUserCommandRead::Unrecognised, 0},
        {"no command element", command("2", "").replace("<USERCMD />", "<OTHER/>"), 0,
         TUserCommandRead::Unrecognised, 0},
        {"missing numbers and flags read as 0", command("2", "SQL=\"x\""), 99.9, TUserCommandRead::Ok, 0},
        {"a number that is none reads as 0", command("2", "SEQ=\"x1\" SQL=\"x\""), 99.9, TUserCommandRead::Ok, 0},
        {"True and False of earlier versions", command("2", "SEQ=\"2\" DIALOG=\"True\" ERROR=\"false\""), 99.9,
         TUserCommandRead::Ok, 2},
        {"a flag that is no Boolean", command("2", "SEQ=\"3\" DIALOG=\"maybe\""), 99.9, TUserCommandRead::Damaged, 3},
    };
    // Every case overwrites the same file and starts with a new command and reason, so no value
    // from the case before can satisfy a check. A reason is expected for each result other than
    // Ok.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        writeRaw(QStringLiteral("c.cmd"), c.Content);
        TUserCommand read;
        QString reason;
        EXPECT_EQ(ReadUserCommandFile(UserCommandFileName(QStringLiteral("c")), c.MissingVersion, read, reason),
                  c.Expected);
        EXPECT_EQ(read.Seq, c.Seq);
        EXPECT_EQ(reason.isEmpty(), c.Expected == TUserCommandRead::Ok) << reason.toStdString();
    }
    EXPECT_EQ(UserCommandReadMessage(TUserCommandRead::Refused),
              QStringLiteral("このバージョンのファイルには対応していません。"));
    EXPECT_EQ(UserCommandReadMessage(TUserCommandRead::Unrecognised),
              QStringLiteral("指定されたファイルの形式を認識できません。"));
}

// The hidden file and the one with another extension carry number 0, so they would show up near
// the front if the listing took them in. The broken file does stay in the list, with number 0.
TEST_F(UserCommandFiles, ListedByNumberThenName)
{
    writeRaw(QStringLiteral("alpha.cmd"), command("2", "SEQ=\"3\""));
    writeRaw(QStringLiteral("Beta.cmd"), command("2", "SEQ=\"1\" SHORTCUT=\"16455\""));
    writeRaw(QStringLiteral("gamma.cmd"), command("2", "SEQ=\"2\""));
    writeRaw(QStringLiteral("broken.cmd"), QStringLiteral("<KTDOC"));
    writeRaw(QStringLiteral("noversion.cmd"), command(QString(), "SEQ=\"5\""));
    writeRaw(QStringLiteral(".hidden.cmd"), command("2", "SEQ=\"0\""));
    writeRaw(QStringLiteral("other.txt"), command("2", "SEQ=\"0\""));

    // Joins name and number, so that one comparison covers the entries, their numbers and their
    // order.
    auto names = [](const QList<TUserCommandEntry> &entries) {
        QStringList out;
        for (const TUserCommandEntry &e : entries)
            out.append(QStringLiteral("%1=%2").arg(e.Name).arg(e.Seq));
        return out;
    };
    // The editor lists a file without a version with number 0, the menu with its own.
    EXPECT_EQ(names(ListUserCommands(99.9)),
              QStringList({"broken=0", "noversion=0", "Beta=1", "gamma=2", "alpha=3"}));
    // With 0 as the assumed version the file without one is read, and its number 5 moves it from
    // second place to the last.
    const QList<TUserCommandEntry> menu = ListUserCommands(0);
    EXPECT_EQ(names(menu), QStringList({"broken=0", "Beta=1", "gamma=2", "alpha=3", "noversion=5"}));
    EXPECT_EQ(menu[1].ShortCut, 16455);
}

// A stored value is a key code plus 0x2000 for Shift, 0x4000 for Ctrl and 0x8000 for Alt.
// Alt+Ctrl+Delete is thus 0x8000 + 0x4000 + 0x2E = 0xC02E. The key codes are not Qt's own, as F5
// with 0x74 shows.
TEST(UserCommandShortcuts, StoredValuesOfKeys)
{
    const struct {
        QKeySequence Key;
        int Value;
    } cases[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_G), 0x4000 + 'G'},
        {QKeySequence(Qt::SHIFT | Qt::Key_F5), 0x2000 + 0x74},
        {QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_Delete), 0x8000 + 0x4000 + 0x2E},
        {QKeySequence(Qt::Key_7), '7'},
        {QKeySequence(), 0},
    };
    // Both directions are checked, so a stored shortcut must give back the same key; no key and 0
    // belong together.
    for (const auto &c : cases) {
        EXPECT_EQ(ShortCutValueFromKey(c.Key), c.Value) << c.Key.toString().toStdString();
        EXPECT_EQ(KeyFromShortCutValue(c.Value), c.Key) << c.Value;
    }
}

} // namespace
