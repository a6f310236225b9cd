// The registry of the frame's window records: the folders register in any order and the
// records keep theirs (the order of the stored shortcut values), a second registration
// of a window replaces its record, and the frame places every registered command where
// its record says. The program's own records are checked in tests/app.
#include "framefixture.h"
#include "support/framerecords.h"

#include "core/fmainservices.h"
#include "core/fmainwindows.h"
#include "core/ktoptions.h"

#include <QAction>
#include <QComboBox>

namespace {

class WindowRecords : public FrameTest {
protected:
    // Windows of no folder, registered out of their order.
    testsupport::ScopedFrameWindows standIns{
        {"TfrmStandInC", "actStandInC", "控えC(&C)", catTool, -1, wgTools, 2, false, wbTool2, "", "StandInC", "",
         weItems, okForm, 0, "", TWindowId::None, 903},
        {"TfrmStandInA", "actStandInA", "控えA(&A)", catView, 10, wgView, 1, true, wbTool, "", "StandInA",
         "Ctrl+Shift+F11", weItems, okSQL, 0, "", TWindowId::SQL, 901},
        {"TfrmStandInD", "actStandInD", "控えD", catTool, -1, wgTools, 1, false, wbTool2, "", "", "", weAlways, okNone, 0,
         "", TWindowId::None, 904},
        {"TfrmStandInB", "actStandInB", "控えB(&B)", catAdmin, 5, wgAdminInfo, 1, false, wbAdmin, "btnStandInB",
         "StandInB", "", weCurrent, okForm, 0, "actStandInObject", TWindowId::None, 902},
    };

    static QStringList windows()
    {
        QStringList names;
        for (const TWindowDef &d : FrameWindows())
            names.append(QString::fromLatin1(d.Window));
        return names;
    }
    static QStringList storedTail(qsizetype count)
    {
        QStringList names;
        for (const TShortcutDef &d : ShortcutTable())
            names.append(QString::fromLatin1(d.Name));
        return names.mid(names.size() - count);
    }
};

TEST_F(WindowRecords, KeepTheirOrderWhateverOrderTheyAreRegisteredIn)
{
    EXPECT_EQ(windows(), QStringList({"TfrmStandInA", "TfrmStandInB", "TfrmStandInC", "TfrmStandInD"}));
    EXPECT_EQ(storedTail(3), QStringList({"StandInA", "StandInB", "StandInC"}));
    EXPECT_EQ(ShortcutText(QStringLiteral("StandInA")), QStringLiteral("Ctrl+Shift+F11"));
    EXPECT_EQ(FrameWindowClass(TWindowId::SQL), QStringLiteral("TfrmStandInA"));
    EXPECT_STREQ(FrameWindowOfObjectAction(QStringLiteral("actStandInObject"))->Window, "TfrmStandInB");
    EXPECT_STREQ(FrameWindowOfAction(QStringLiteral("actStandInC"))->Window, "TfrmStandInC");
    EXPECT_STREQ(FrameWindowOfClass("TfrmStandInD")->Action, "actStandInD");
    QStringList tools;
    for (const TWindowDef *d : FrameWindowsOf(wgTools))
        tools.append(QString::fromLatin1(d->Action));
    EXPECT_EQ(tools, QStringList({"actStandInD", "actStandInC"}));

    // A window registered again keeps one record, the new one.
    TWindowDef again = *FrameWindowOfClass("TfrmStandInA");
    again.Caption = "控えA2";
    RegisterFrameWindow(again);
    EXPECT_EQ(windows(), QStringList({"TfrmStandInA", "TfrmStandInB", "TfrmStandInC", "TfrmStandInD"}));
    EXPECT_STREQ(FrameWindowOfClass("TfrmStandInA")->Caption, "控えA2");

    // A removed window takes its stored value along.
    UnregisterFrameWindow("TfrmStandInB");
    EXPECT_EQ(windows(), QStringList({"TfrmStandInA", "TfrmStandInC", "TfrmStandInD"}));
    EXPECT_EQ(storedTail(2), QStringList({"StandInA", "StandInC"}));
    EXPECT_EQ(FrameWindowOfObjectAction(QStringLiteral("actStandInObject")), nullptr);
}

TEST_F(WindowRecords, TheFramePlacesEachCommandAsItsRecordSays)
{
    TfrmMain &f = makeFrame();
    testsupport::expectFramePlacesEveryRecord(f);
    // Enabled as their records say.
    f.cmbDBNameChange();
    EXPECT_FALSE(f.Action(QStringLiteral("actStandInA"))->isEnabled());
    EXPECT_FALSE(f.Action(QStringLiteral("actStandInB"))->isEnabled());
    EXPECT_TRUE(f.Action(QStringLiteral("actStandInD"))->isEnabled());
    connect("u", "db1");
    f.cmbDBNameChange();
    EXPECT_TRUE(f.Action(QStringLiteral("actStandInA"))->isEnabled());
    EXPECT_TRUE(f.Action(QStringLiteral("actStandInB"))->isEnabled());
}

} // namespace
