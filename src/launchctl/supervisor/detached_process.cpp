#include "detached_process.h"

#include "service_limits.h"

#include <QByteArray>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char kReady[] = "ready";

Result<void> readReport(int fd, CallDeadline deadline)
{
    QByteArray report;
    const CallDeadline reportBy(deadline.within(servicelimits::kSupervisorReport));
    for (;;) {
        const std::chrono::milliseconds left = reportBy.left();
        if (left.count() <= 0)
            return Failure(QStringLiteral("the supervisor did not report in time"));
        pollfd watch {fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buffer[512];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        report.append(buffer, got);
    }
    if (report == kReady)
        return {};
    if (report.isEmpty())
        return Failure(QStringLiteral("the supervisor ended before it was ready"));
    return Failure(QString::fromUtf8(report));
}

} // namespace

Result<void> startDetached(const ChildCommand &command, int handed, CallDeadline deadline)
{
    // A socket rather than a pipe: a write with MSG_NOSIGNAL cannot kill the
    // supervisor with SIGPIPE if the bootstrap has gone meanwhile, and ignoring
    // SIGPIPE instead would pass on to the job.
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        return Failure(QStringLiteral("cannot create the report channel"));
    ChildSetup setup;
    setup.passed = {channel[1], handed};
    setup.grouping = ChildSetup::Grouping::Detached;
    const Result<pid_t> started = startChild(setup, command);
    ::close(channel[1]);
    if (!started.has_value()) {
        ::close(channel[0]);
        return Failure(QStringLiteral("cannot start the supervisor"));
    }
    const Result<void> report = readReport(channel[0], deadline);
    ::close(channel[0]);
    return report;
}

void reportReady(int reportFd)
{
    // When the bootstrap that waits for this is gone the job runs regardless.
    ::send(reportFd, kReady, sizeof kReady - 1, MSG_NOSIGNAL);
    ::close(reportFd);
}

void reportFailure(int reportFd, const QString &error)
{
    const QByteArray text = error.toUtf8();
    ::send(reportFd, text.constData(), static_cast<size_t>(text.size()), MSG_NOSIGNAL);
    ::close(reportFd);
}
