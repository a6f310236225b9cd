// Bounded waits for tests: a loop that never ends fails the test that waits for it, with
// a message, instead of hanging the test program until ctest's limit.
#pragma once

#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace testsupport {

// Runs Work on a thread of its own and waits for it at most BoundMs, the events of the
// calling thread processed meanwhile; false when it has not ended by then (it is left to
// end alone, so it must own whatever it uses). The bound is a guard against a hang, far
// above the work's real time; speed goals are measured in bench/.
inline bool EndsWithin(std::function<void()> Work, int BoundMs)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([Work = std::move(Work), done] {
        Work();
        *done = true;
    }).detach();
    return QTest::qWaitFor([&done] { return done->load(); }, BoundMs);
}

} // namespace testsupport
