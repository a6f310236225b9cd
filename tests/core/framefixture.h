// A fixture with a frame window on private settings: logons are recorded instead of
// shown, message boxes are answered by the test, and the frame goes at the end.
#pragma once

#include "settingsfixture.h"
#include "support/fakedbform.h"
#include "support/messagesink.h"

#include "core/fmain.h"
#include "core/ktdbform.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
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
        // A modal dialog that nothing answers would hold the test program until ctest's
        // limit: one still up after 30 ticks of this timer (its exec() runs the timers) is
        // rejected, and the test fails naming it. Tests answer theirs within milliseconds.
        m_watchdog.setInterval(1000);
        QObject::connect(&m_watchdog, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal != m_modal) {
                m_modal = modal;
                m_modalTicks = 0;
                return;
            }
            if (!modal || ++m_modalTicks < 30)
                return;
            ADD_FAILURE() << "a modal dialog nothing answered: " << modal->metaObject()->className() << " \""
                          << modal->windowTitle().toStdString() << "\"";
            m_modalTicks = 0;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        });
        m_watchdog.start();
    }
    void TearDown() override
    {
        m_watchdog.stop();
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
    QTimer m_watchdog;
    QPointer<QWidget> m_modal;
    int m_modalTicks = 0;
};
