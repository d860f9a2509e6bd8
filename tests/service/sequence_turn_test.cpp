#include "eventually.h"
#include "file_lock.h"
#include "installer.h"
#include "platform_texts.h"
#include "temp_install.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace std::chrono_literals;

namespace {

const QString kBootstrapText = bootstrapFailureText(kTextPlatform, QStringLiteral("dev.zorva.test-connector"));
const QString kLogOutText = QStringLiteral("无法停止后台服务，请注销后再试。");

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
    EXPECT_EQ(installing.get(), std::nullopt);
    EXPECT_EQ(removing.get(), std::nullopt);
    const QString target = serviceTarget(install.facts);
    EXPECT_EQ(install.calls(), QStringList({QStringLiteral("bootout ") + target,
                                            QStringLiteral("bootstrap gui/501 ") + install.agentPath(),
                                            QStringLiteral("bootout ") + target}));
    EXPECT_FALSE(QFile::exists(install.agentPath()));
}

// A holder that keeps the turn past the longest sequence it could be running
// is not waited for any longer: the sequence fails, having changed nothing.
TEST(SequenceTurnTest, ATurnNotGivenInTimeFailsWithoutACall)
{
    TempInstall install;
    install.facts.serviceControlLimit = 100ms;
    const FileLock holder(lockPath(install), 0ms);
    ASSERT_TRUE(holder.held());

    EXPECT_EQ(installService(install.facts), kBootstrapText);
    EXPECT_FALSE(QFile::exists(install.agentPath()));
    EXPECT_EQ(removeService(install.facts), kLogOutText);
    EXPECT_TRUE(install.calls().isEmpty());
}

} // namespace
