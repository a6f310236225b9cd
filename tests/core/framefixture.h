// A fixture with a frame window on private settings: logons are recorded instead of
// shown, message boxes are answered by the test, and the frame goes at the end.
#pragma once

#include "settingsfixture.h"
#include "support/fakedbform.h"
#include "support/messagesink.h"

#include "core/fmain.h"
#include "core/ktdbform.h"

#include <QApplication>
#include <memory>

class FrameTest : public SettingsTest {
protected:
    struct Logon {
        TLogonValues Values;
        bool AutoPass;
    };

    testsupport::MessageRecorder sink;
    QList<Logon> logons;
    std::unique_ptr<TfrmMain> frame;

    void SetUp() override
    {
        SettingsTest::SetUp();
        QApplication::setQuitOnLastWindowClosed(false);
        m_previousLogon = SetLogonWindowHandler([this](const TLogonValues &v, bool autoPass) {
            logons.append({v, autoPass});
            return false;
        });
    }
    void TearDown() override
    {
        frame.reset();
        SetLogonWindowHandler(m_previousLogon);
        SettingsTest::TearDown();
    }

    TfrmMain &makeFrame(const QStringList &args = {})
    {
        frame = std::make_unique<TfrmMain>();
        frame->CommandLine = args;
        return *frame;
    }
    // Shows the frame and lets its first paint run.
    void showFrame()
    {
        frame->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    testsupport::FakeDBForm *connect(const QString &user, const QString &db,
                                     const QString &server = QStringLiteral("localhost"))
    {
        return new testsupport::FakeDBForm(frame.get(), user, db, server);
    }

private:
    TLogonWindowHandler m_previousLogon;
};
