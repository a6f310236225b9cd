// The logon hand-over: the registered logon dialog takes every logon request; the task-bar
// captions that tell open connections apart.
#include "settingsfixture.h"

#include "core/ktdbform.h"
#include "core/ktsub.h"

namespace {

class Logon : public SettingsTest {
};

TEST_F(Logon, TheRegisteredHandlerTakesTheRequest)
{
    QList<bool> calls;
    // The handler's return value becomes the result of ShowLogonWindow, and the list records the
    // autoPass flag of each call. The lambda holds a reference to the local list, so it must not
    // stay registered after this test.
    const TLogonWindowHandler previous = SetLogonWindowHandler([&](const TLogonValues &v, bool autoPass) {
        calls.append(autoPass);
        return v.UserID == QLatin1String("u");
    });
    EXPECT_TRUE(ShowLogonWindow({"", "", "", "", "u", ""}, true));
    EXPECT_FALSE(ShowLogonWindow({}, false));
    EXPECT_EQ(calls, QList<bool>({true, false}));
    // Without a handler the same values that succeeded above give false, and the list gets no
    // further entry.
    SetLogonWindowHandler(nullptr);
    EXPECT_FALSE(ShowLogonWindow({"", "", "", "", "u", ""}, true));
    // The handler is shared state outside the fixture, so the earlier one is put back for later
    // tests.
    SetLogonWindowHandler(previous);
}

TEST(ConnectionTaskCaptions, ShowWhatTellsTheConnectionsApart)
{
    // The order differs from MakeRecParam: schema comes last here so that it can be left out, but
    // third there.
    const auto c = [](const char *server, const char *db, const char *port, const char *user,
                      const char *schema = "public") {
        return MakeRecParam(QString::fromUtf8(server), QString::fromUtf8(db), QString::fromUtf8(schema),
                            QString::fromUtf8(port), QString::fromUtf8(user), QString());
    };
    const struct {
        const char *what;
        QList<TRecParam> connections;
        QStringList expected;
        // Only the case with 17-character names turns this off: they differ in the last character,
        // so shortening would make them look alike.
        bool standardRoom = true;   // within a task button's standard twelve characters
    } cases[] = {
        {"one connection: its database", {c("localhost", "sales", "5432", "tessaly")}, {"sales"}},
        {"two databases", {c("localhost", "sales", "5432", "tessaly"), c("localhost", "hr", "5432", "tessaly")},
         {"sales", "hr"}},
        {"one database on two servers",
         {c("db1.example.com", "sales", "5432", "tessaly"), c("db2.example.com", "sales", "5432", "tessaly")},
         {"sales@db1", "sales@db2"}},
        {"the local socket beside a server", {c("", "sales", "5432", "u"), c("10.0.0.7", "sales", "5432", "u")},
         {"sales@socket", "sa…@10.0.0.7"}},
        {"two ports", {c("h", "sales", "5432", "u"), c("h", "sales", "5433", "u")}, {"sales:5432", "sales:5433"}},
        {"two users", {c("h", "sales", "5432", "alice"), c("h", "sales", "5432", "bob")},
         {"alice/sales", "bob/sales"}},
        {"two schemas", {c("h", "sales", "5432", "u", "a"), c("h", "sales", "5432", "u", "b")}, {"sales.a", "sales.b"}},
        {"a long name gives way to the server",
         {c("alpha.example", "tessaly_demo", "5432", "u"), c("beta.example", "tessaly_demo", "5432", "u")},
         {"tessa…@alpha", "tessal…@beta"}},
        {"two databases whose names differ after the cut keep what differs",
         {c("h", "t_realinput_31503", "5432", "u"), c("h", "t_realinput_31504", "5432", "u"),
          c("h", "hr", "5432", "u")},
         {"t_realinput_31503", "t_realinput_31504", "hr"},
         false},
        {"a third connection only differs where it does",
         {c("h", "sales", "5432", "u"), c("h", "hr", "5432", "u"), c("k", "sales", "5432", "u")},
         {"sales@h", "hr", "sales@k"}},
    };
    for (const auto &t : cases) {
        const QStringList captions = ConnectionTaskCaptions(t.connections);
        EXPECT_EQ(captions, t.expected) << t.what;
        // The ellipsis is one character in this count, so "tessa…@alpha" is 6 + 6 = 12 and just
        // fits.
        for (const QString &caption : captions)
            EXPECT_TRUE(!t.standardRoom || caption.size() <= 12) << t.what;
    }
}

} // namespace
