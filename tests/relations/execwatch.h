// A guard for tests that wait for the execution window (TfrmDDLExec::WaitProc): a window
// that has stopped and that nothing closes would keep the wait going until ctest's limit.
// One standing idle for 30 ticks of a one-second timer (the wait runs the timers) is
// closed, its question answered Yes, and the test fails with its log.
#pragma once

#include "support/messagesink.h"

#include "editor/ktmemo.h"
#include "relations/fddlexec.h"

#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

class ExecWindowWatch {
public:
    explicit ExecWindowWatch(testsupport::MessageRecorder &Sink)
    {
        m_timer.setInterval(1000);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &Sink] {
            TfrmDDLExec *w = TfrmDDLExec::Current();
            if (w != m_watched || !w || w->Running()) {
                m_watched = w;
                m_idleTicks = 0;
                return;
            }
            if (++m_idleTicks < 30)
                return;
            ADD_FAILURE() << "an execution window stood waiting for the user: " << w->txtLog->GetText().toStdString();
            m_idleTicks = 0;
            Sink.answerWith(IDYES);
            w->close();
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
    QPointer<TfrmDDLExec> m_watched;
    int m_idleTicks = 0;
};
