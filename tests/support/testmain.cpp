// GoogleTest entry for every test program: a QApplication exists for the whole run,
// so widgets and event loops work (the tests set QT_QPA_PLATFORM=offscreen).
#include "support/appsetup.h"
#include "support/eventerror.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <utility>

namespace {

std::exception_ptr keptError;
bool errorLeftUntaken = false;

class TestApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *Receiver, QEvent *Event) override
    {
        try {
            return QApplication::notify(Receiver, Event);
        } catch (...) {
            keptError = std::current_exception();
        }
        return false;
    }
};

// An exception kept after a test that never took it is a failure of that test's program.
class UntakenErrors final : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &Test) override
    {
        if (!keptError)
            return;
        keptError = nullptr;
        errorLeftUntaken = true;
        std::fprintf(stderr, "%s.%s: an event handler raised an exception that the test never took\n",
                     Test.test_suite_name(), Test.name());
    }
};

} // namespace

void testsupport::RaiseEventError()
{
    if (std::exception_ptr error = std::exchange(keptError, nullptr))
        std::rethrow_exception(error);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    testsupport::PrepareApplication();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new UntakenErrors);
    const int failed = RUN_ALL_TESTS();
    return failed != 0 || errorLeftUntaken ? 1 : 0;
}
