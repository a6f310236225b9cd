// The connection window on the test server with every window of the program
// registered: its activation sets the frame's buttons and commands of the server.
#include "programframe.h"

#include "connection/connfixture.h"

#include <QAction>
#include <QToolButton>

namespace {

class ProgramConnectionWindow : public ConnectionTest {
protected:
    void SetUp() override
    {
        RegisterProgramParts();
        ConnectionTest::SetUp();
    }
};

TEST_F(ProgramConnectionWindow, ActivationShowsTheServersNewObjectButtons)
{
    logon();
    // The first paint asks for a logon: no thanks.
    whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
    showFrame();
    EXPECT_TRUE(frame->btnNewMView->isVisible());
    EXPECT_TRUE(frame->btnNewAgrg->isVisible());
    EXPECT_TRUE(frame->btnNewProc->isVisible());
    EXPECT_FALSE(frame->btnNewPack->isVisible());
    EXPECT_FALSE(frame->btnNewSynonym->isVisible());
    EXPECT_FALSE(frame->findChild<QToolButton *>("btnAdminDBLink")->isVisible());
    EXPECT_FALSE(frame->Action("actAdminEventList")->isEnabled());
}

} // namespace
