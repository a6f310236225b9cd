// The logon hand-over: which values the logon form starts with, AutoPass, and what a
// failing or silently aborted connection does to the logon.
#include "settingsfixture.h"
#include "support/messagesink.h"
#include "support/qtprint.h"

#include "core/ktapp.h"
#include "core/ktdbform.h"
#include "core/ktreg.h"

namespace {

struct LogonScript {
    // What the form shows each time, and what it answers.
    QList<TLogonValues> shown;
    QList<bool> formAnswers;
    // What each connection attempt does: "" succeeds, "abort" aborts, else the error.
    QStringList attempts;
    QList<TLogonValues> connected;

    TLogonFlow flow()
    {
        TLogonFlow f;
        f.ShowForm = [this](TLogonValues &v) {
            shown.append(v);
            return formAnswers.isEmpty() ? false : formAnswers.takeFirst();
        };
        f.CreateConnection = [this](const TLogonValues &v) {
            connected.append(v);
            const QString what = attempts.isEmpty() ? QString() : attempts.takeFirst();
            if (what == QLatin1String("abort"))
                Abort();
            if (!what.isEmpty())
                throw std::runtime_error(what.toStdString());
        };
        return f;
    }
};

bool same(const TLogonValues &a, const TLogonValues &b)
{
    return a.Host == b.Host && a.Port == b.Port && a.DBName == b.DBName && a.Schema == b.Schema
        && a.UserID == b.UserID && a.Password == b.Password;
}

class Logon : public SettingsTest {
protected:
    testsupport::MessageRecorder sink;
};

TEST_F(Logon, ValuesComeFromTheCallerTrimmedOrFromTheLastLogon)
{
    ASSERT_TRUE(Registry.OpenKey(RegRoot + QStringLiteral("\\DATABASE"), true));
    Registry.WriteString("UserID", "last");
    Registry.WriteString("Database", "lastdb");
    Registry.WriteString("Host", "lasthost");
    Registry.WriteString("Port", "5433");
    Registry.WriteString("Schema", "s");
    Registry.CloseKey();

    LogonScript a;
    RunLogon({" h ", " 1 ", " d ", " s ", " u ", " p "}, false, a.flow());
    ASSERT_EQ(a.shown.size(), 1);
    EXPECT_TRUE(same(a.shown[0], {"h", "1", "d", "s", "u", "p"}));

    LogonScript b;
    RunLogon({"ignored", "", "ignored", "", "", "pw"}, false, b.flow());
    ASSERT_EQ(b.shown.size(), 1);
    EXPECT_TRUE(same(b.shown[0], {"lasthost", "5433", "lastdb", "s", "last", ""}));
}

TEST_F(Logon, Outcomes)
{
    struct {
        const char *what;
        bool autoPass;
        QList<bool> formAnswers;
        QStringList attempts;
        bool result;
        int formsShown;
        int attemptsMade;
        QStringList errors;
    } cases[] = {
        {"AutoPass connects without the form", true, {}, {""}, true, 0, 1, {}},
        {"the form's Cancel ends the logon", false, {false}, {}, false, 1, 0, {}},
        {"the form's OK connects", false, {true}, {""}, true, 1, 1, {}},
        {"a silent abort ends the logon without a word", true, {}, {"abort"}, false, 0, 1, {}},
        {"an error is shown, then the form comes back", true, {false}, {"ERROR: no such database"}, false, 1, 1,
         {"ERROR: no such database"}},
        {"after an error the user can try again", true, {true}, {"timeout", ""}, true, 1, 2, {"timeout"}},
    };
    for (const auto &c : cases) {
        LogonScript s;
        s.formAnswers = c.formAnswers;
        s.attempts = c.attempts;
        const qsizetype before = sink.requests().size();
        const TLogonValues values{"h", "5432", "db", "", "u", "pw"};
        EXPECT_EQ(RunLogon(values, c.autoPass, s.flow()), c.result) << c.what;
        EXPECT_EQ(s.shown.size(), c.formsShown) << c.what;
        EXPECT_EQ(s.connected.size(), c.attemptsMade) << c.what;
        QStringList errors;
        for (qsizetype i = before; i < sink.requests().size(); ++i) {
            errors.append(sink.requests()[i].Text);
            EXPECT_EQ(sink.requests()[i].Flags & 0xF0, MB_ICONERROR) << c.what;
        }
        EXPECT_EQ(errors, c.errors) << c.what;
        // The form after an error holds the values of the failed attempt.
        for (const TLogonValues &shown : s.shown)
            EXPECT_TRUE(same(shown, values)) << c.what;
    }
}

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
    SetLogonWindowHandler(previous);
}

} // namespace
