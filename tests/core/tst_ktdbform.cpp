// The logon hand-over: the registered logon dialog takes every logon request.
#include "settingsfixture.h"

#include "core/ktdbform.h"

namespace {

class Logon : public SettingsTest {
};

TEST_F(Logon, TheRegisteredHandlerTakesTheRequest)
{
    QList<bool> calls;
    const TLogonWindowHandler previous = SetLogonWindowHandler([&](const TLogonValues &v, bool autoPass) {
        calls.append(autoPass);
        return v.UserID == QLatin1String("u");
    });
    EXPECT_TRUE(ShowLogonWindow({"", "", "", "", "u", ""}, true));
    EXPECT_FALSE(ShowLogonWindow({}, false));
    EXPECT_EQ(calls, QList<bool>({true, false}));
    SetLogonWindowHandler(nullptr);
    EXPECT_FALSE(ShowLogonWindow({"", "", "", "", "u", ""}, true));
    SetLogonWindowHandler(previous);
}

} // namespace
