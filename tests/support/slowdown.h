// How many times slower than a plain build this test program runs: time limits in tests
// that guard against hangs and quadratic work are multiplied by it, since sanitizers
// slow every memory access down several times.
#pragma once

#include <QtGlobal>

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSlowdown = 5;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr int kSlowdown = 5;
#else
constexpr int kSlowdown = 1;
#endif
#else
constexpr int kSlowdown = 1;
#endif

// A speed goal as a test's ceiling. Tests share the machine with the build and with each
// other (CI may have two cores), so a goal is checked with room: the goal times kSlowdown
// times TESSALY_TEST_TIME_FACTOR (3 unless set; 1 on an idle machine checks the goal
// itself). The benchmarks in bench/ measure the goals on their own.
inline qint64 timeLimit(qint64 goalMs)
{
    bool ok = false;
    const double factor = qEnvironmentVariable("TESSALY_TEST_TIME_FACTOR").toDouble(&ok);
    return qint64(double(goalMs * kSlowdown) * (ok && factor > 0 ? factor : 3.0));
}

} // namespace testsupport
