// A message sink for tests: while it lives, every message box and input dialog of the
// program is recorded instead of shown, and answered from a queue.
#pragma once

#include "core/ktmsg.h"

#include <QList>

#include <functional>
#include <utility>

namespace testsupport {

class MessageRecorder {
public:
    struct Answer {
        int result = IDOK;
        QString value;           // input dialog: the entered text
        QList<bool> checks;      // the final check states; empty keeps them as shown
    };

    MessageRecorder()
    {
        m_previous = SetMessageSink([this](TMessageRequest &request) { return answer(request); });
    }
    ~MessageRecorder() { SetMessageSink(std::move(m_previous)); }
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    // Queues the answer to the next box: its button, and for the input dialog its text.
    void answerWith(int result, const QString &value = QString(), const QList<bool> &checks = {})
    {
        m_answers.append({result, value, checks});
    }

    // Work to run while the next box waits for its answer, before it is answered: what a
    // timer or another window may do while a real question waits for the user.
    void whileNextBoxWaits(std::function<void()> Work) { m_whileWaiting = std::move(Work); }

    // What was asked, in order.
    const QList<TMessageRequest> &requests() const { return m_requests; }
    const TMessageRequest &last() const { return m_requests.last(); }

private:
    // Without a queued answer a box is answered with its default button and an input
    // dialog is cancelled.
    int answer(TMessageRequest &request)
    {
        m_requests.append(request);
        if (const std::function<void()> work = std::exchange(m_whileWaiting, {}))
            work();
        if (m_answers.isEmpty())
            return request.Kind == TMessageKind::Input ? IDCANCEL : request.defaultButton();
        const Answer next = m_answers.takeFirst();
        if (request.Kind == TMessageKind::Input)
            request.Value = next.value;
        if (!next.checks.isEmpty())
            request.Checks = next.checks;
        return next.result;
    }

    TMessageSink m_previous;
    QList<TMessageRequest> m_requests;
    QList<Answer> m_answers;
    std::function<void()> m_whileWaiting;
};

} // namespace testsupport
