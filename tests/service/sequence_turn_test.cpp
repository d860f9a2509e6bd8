#include "eventually.h"
#include "file_lock.h"
#include "installer.h"
#include "result_print.h"
#include "temp_install.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

const QString kBusyText = QStringLiteral("另一次启动或停止本账号后台服务的操作仍未结束，请稍后再试。");

bool held(const Result<std::optional<FileLock>> &lock)
{
    return lock.has_value() && lock.value().has_value();
}

QString lockPath(const TempInstall &install)
{
    return install.facts.home + QStringLiteral("/.local/state/zorva-connector/service.lock");
}

// A removal asked for while a start waits in its boot-out runs only after the
// start's bootstrap: the two never interleave.
TEST(SequenceTurnTest, InstallAndRemoveOfOneAccountTakeTurns)
{
    TempInstall install;
    install.hold();
    auto installing = std::async(std::launch::async, [&] { return installService(install.facts); });
    ASSERT_TRUE(eventually([&] { return !install.calls().isEmpty(); }));
    auto removing = std::async(std::launch::async, [&] { return removeService(install.facts); });
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(install.calls().size(), 1);

    install.release();
    EXPECT_EQ(installing.get(), Result<void>());
    EXPECT_EQ(removing.get(), Result<void>());
    const QString target = serviceTarget(install.facts);
    EXPECT_EQ(install.calls(), QStringList({QStringLiteral("bootout ") + target,
                                            QStringLiteral("bootstrap gui/501 ") + install.agentPath(),
                                            QStringLiteral("bootout ") + target}));
    EXPECT_FALSE(QFile::exists(install.agentPath()));
}

// A holder that keeps the turn past the longest sequence it could be running
// (a stopped one, say) is not waited for any longer: the sequence fails,
// having changed nothing, and says that the other one is still running.
TEST(SequenceTurnTest, ATurnNotGivenInTimeFailsWithoutACall)
{
    TempInstall install;
    install.facts.serviceControlLimit = 100ms;
    install.facts.serviceControlEndWait = 100ms;
    const Result<std::optional<FileLock>> holder = takeFileLock(lockPath(install), 0ms);
    ASSERT_TRUE(held(holder));

    EXPECT_EQ(installService(install.facts), Failure(kBusyText));
    EXPECT_FALSE(QFile::exists(install.agentPath()));
    EXPECT_EQ(removeService(install.facts), Failure(kBusyText));
    EXPECT_TRUE(install.calls().isEmpty());
}

// A waiter takes the turn when the holder lets go, and one that gave up
// before that leaves nothing taken behind it.
TEST(SequenceTurnTest, TheTurnPassesOnWhenItsHolderLetsGo)
{
    TempInstall install;
    auto holder = std::make_unique<Result<std::optional<FileLock>>>(takeFileLock(lockPath(install), 0ms));
    ASSERT_TRUE(held(*holder));
    auto waiting = std::async(std::launch::async, [&] { return held(takeFileLock(lockPath(install), 60s)); });
    EXPECT_FALSE(held(takeFileLock(lockPath(install), 100ms)));
    std::this_thread::sleep_for(200ms);

    holder.reset();
    EXPECT_TRUE(waiting.get());
    EXPECT_TRUE(held(takeFileLock(lockPath(install), 60s)));
}

} // namespace
