// The stored shortcut values with every window of the program registered: the frame's
// own and the windows' values in the order the settings hold them, their design-time
// keys, and the texts stored, missing, removed or unusable.
#include "core/settingsfixture.h"

#include "app/program.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"

namespace {

class ShortcutTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        RegisterProgramParts();
    }
};

TEST_F(ShortcutTest, TableHoldsTheSixtySevenValuesWithTheirDesignTimeKeys)
{
    ASSERT_EQ(ShortcutTable().size(), 67);
    EXPECT_STREQ(ShortcutTable().first().Name, "DBCommit");
    EXPECT_STREQ(ShortcutTable().last().Name, "ToolScriptOption");
    LoadSettings();
    struct {
        const char *name;
        const char *text;
    } defaults[] = {
        {"ViewSQL", "Ctrl+S"}, {"ViewField", "Ctrl+T"}, {"ViewTemplate", "Ctrl+J"}, {"EditUndo", "Ctrl+Z"},
        {"EditRedo", "Ctrl+Y"}, {"EditCut", "Ctrl+X"}, {"EditCopy", "Ctrl+C"}, {"EditPaste", "Ctrl+V"},
        {"EditSelectAll", "Ctrl+A"}, {"EditFind", "Ctrl+F"}, {"EditFindNext", "F3"}, {"EditFindPrev", "Shift+F3"},
        {"EditReplace", "Ctrl+R"}, {"EditJump", "Ctrl+G"}, {"ObjectDelete", "Del"}, {"EditComment", "Ctrl+-"},
        {"DBCommit", ""}, {"ObjectOpen", ""}, {"ToolScriptOption", ""},
    };
    for (const auto &d : defaults)
        EXPECT_EQ(ShortcutText(QString::fromLatin1(d.name)), QString::fromLatin1(d.text)) << d.name;
    EXPECT_EQ(ShortcutKey(QStringLiteral("EditComment")), QKeySequence(Qt::CTRL | Qt::Key_Minus));
    EXPECT_EQ(ShortcutKey(QStringLiteral("ObjectDelete")), QKeySequence(Qt::Key_Delete));
    int withKey = 0;
    for (const TShortcutDef &d : ShortcutTable()) {
        EXPECT_TRUE(QString::fromLatin1(d.Action).startsWith(QLatin1String("act"))) << d.Name;
        withKey += *d.Default ? 1 : 0;
    }
    EXPECT_EQ(withKey, 17);
}

TEST_F(ShortcutTest, StoredMissingRemovedAndUnknownTexts)
{
    ASSERT_TRUE(Registry.OpenKey(key(QStringLiteral("SHORTCUT")), true));
    Registry.WriteString(QStringLiteral("DBCommit"), QStringLiteral("Ctrl+Shift+C"));   // stored
    Registry.WriteString(QStringLiteral("ViewSQL"), QString());                         // removed by the user
    Registry.WriteString(QStringLiteral("EditFind"), QStringLiteral("Ctrl+Nonsense"));  // names no key
    Registry.WriteString(QStringLiteral("EditJump"), QStringLiteral("Frobnicate"));     // names no key
    Registry.WriteInteger(QStringLiteral("EditCut"), 5);                                // wrong type: default
    Registry.CloseKey();
    LoadSettings();
    struct {
        const char *what;
        const char *name;
        const char *text;
    } cases[] = {
        {"stored", "DBCommit", "Ctrl+Shift+C"},
        {"removed stays removed", "ViewSQL", ""},
        {"unknown text gives no shortcut", "EditFind", ""},
        {"a word that is no key", "EditJump", ""},
        {"wrong type gives the default", "EditCut", "Ctrl+X"},
        {"missing gives the default", "EditPaste", "Ctrl+V"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShortcutText(QString::fromLatin1(c.name)), QString::fromLatin1(c.text)) << c.what;

    // A shortcut removed now is saved so that the next start keeps it removed.
    SetShortcutText(QStringLiteral("EditUndo"), QString());
    SaveSettings();
    ResetShortcutTexts();
    LoadSettings();
    EXPECT_EQ(ShortcutText(QStringLiteral("EditUndo")), QString());
    EXPECT_EQ(ShortcutText(QStringLiteral("ViewSQL")), QString());
    EXPECT_EQ(ShortcutText(QStringLiteral("DBCommit")), QStringLiteral("Ctrl+Shift+C"));
}

} // namespace
