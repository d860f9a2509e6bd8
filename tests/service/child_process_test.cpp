#include "child_process.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Only 3 and 4, where the child's passed descriptors go, are free for the
// pipe that reports a failed exec; 0 when the failure is still seen.
int startUnrunnableWithPipeInTheWay()
{
    ::close_range(STDERR_FILENO + 1, UINT_MAX, 0);
    const int null = ::open("/dev/null", O_RDWR);
    const int passed = ::fcntl(null, F_DUPFD, ChildSetup::kPassedDescriptor + ChildSetup::kMostPassed);
    ::close(null);
    ChildSetup setup;
    setup.passed = {passed, passed};
    const ChildCommand command(QStringLiteral("/nonexistent/program"), {});
    return startChild(setup, command).has_value() ? 1 : 0;
}

// Run in a child process of its own, whose descriptors it may rearrange.
TEST(ChildProcessTest, AFailedExecIsSeenWhateverDescriptorsItsReportGets)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(startUnrunnableWithPipeInTheWay()), testing::ExitedWithCode(0), "");
}

} // namespace
