/*
 * Runs one command of the tool: parses the arguments, checks that the domain is this user's, and
 * hands over to the function for that kind of command. Unparsable arguments end with status 64, a
 * foreign domain with 1. The file mask and the standard streams are settled first, because files
 * created or opened later depend on them.
 */
#include "command_line.h"
#include "job_control.h"
#include "supervised_job.h"
#include "user_facts.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kUsageStatus = 64;

// With a standard stream closed, the next file opened would take its number and
// receive whatever is written to that stream.
void keepStandardStreamsOpen()
{
    // open returns the lowest free number. With only stream 1 closed, the first pass fills 1 and
    // the second gets a number above 2, which is closed again and ends the loop.
    for (;;) {
        const int fd = ::open("/dev/null", O_RDWR);
        if (fd < 0 || fd > STDERR_FILENO) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    ::umask(077);
    keepStandardStreamsOpen();

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const std::optional<Command> command = parseCommand(arguments);
    if (!command) {
        std::fprintf(stderr, "%s\n", kUsageLine);
        return kUsageStatus;
    }
    // Taken once, so that the steps of a command share one time limit.
    const CallDeadline deadline = CallDeadline::fromNow();
    const UserFacts facts = currentUserFacts();
    if (!domainBelongsTo(*command, facts.uid)) {
        complain(QStringLiteral("gui/%1 is not the domain of this user").arg(command->domainUid));
        return 1;
    }
    switch (command->kind) {
    case Command::Kind::Print:
        return printJob(*command, facts, deadline);
    case Command::Kind::Bootout:
        return bootoutJob(*command, facts, deadline);
    case Command::Kind::Bootstrap:
        return bootstrapJob(*command, facts, deadline);
    case Command::Kind::Supervise:
        superviseAgent(facts, command->label, command->plistPath);
    }
    return 1;
}
