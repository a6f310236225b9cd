// The connection window on a scripted Advanced Server with every window of the program
// registered: the frame's tool bars and commands follow the server kind.
#include "programframe.h"

#include "connection/advancedserver.h"

#include <QAction>
#include <QToolButton>

namespace {

class ProgramAdvancedServer : public AdvancedServer {
protected:
    void SetUp() override
    {
        RegisterProgramParts();
        AdvancedServer::SetUp();
    }
};

TEST_F(ProgramAdvancedServer, TheFrameShowsTheServersButtons)
{
    const struct {
        const char *what;
        QString text;
        int dbVer;
        bool mview, agrg, proc, pack, synonym, dbLink, events;
    } cases[] = {
        {"Advanced Server 14", kEdb14, 140500, true, true, true, true, true, true, true},
        {"Advanced Server 9.1", kEdb91, 90102, false, false, true, true, true, true, false},
    };
    for (const auto &c : cases) {
        server = std::make_shared<TDBFakeServer>();
        script(c.text, c.dbVer);
        TfrmObject *w = logon();
        w->Activated();
        // Visibility of a button on a hidden frame: its own flag.
        EXPECT_EQ(!frame->btnNewMView->isHidden(), c.mview) << c.what;
        EXPECT_EQ(!frame->btnNewAgrg->isHidden(), c.agrg) << c.what;
        EXPECT_EQ(!frame->btnNewProc->isHidden(), c.proc) << c.what;
        EXPECT_EQ(!frame->btnNewPack->isHidden(), c.pack) << c.what;
        EXPECT_EQ(!frame->btnNewSynonym->isHidden(), c.synonym) << c.what;
        EXPECT_EQ(!frame->findChild<QToolButton *>("btnAdminDBLink")->isHidden(), c.dbLink) << c.what;
        EXPECT_EQ(frame->Action("actAdminDBLink")->isEnabled(), c.dbLink) << c.what;
        EXPECT_EQ(frame->Action("actAdminEventList")->isEnabled(), c.events) << c.what;
        w->Release();
    }
}

} // namespace
