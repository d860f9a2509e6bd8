#pragma once

#include <QtGlobal>

#include <optional>
#include <sys/types.h>

// Which account owns a socket on this computer, as the kernel's socket
// diagnostics tell (the same answer `ss -e` gives). Any account may ask.
class SocketOwners {
public:
    SocketOwners();
    ~SocketOwners();
    SocketOwners(const SocketOwners &) = delete;
    SocketOwners &operator=(const SocketOwners &) = delete;

    // The owner of the far end of fd, a TCP connection to 127.0.0.1:port:
    // its socket's, or its listener's while the kernel has no full socket
    // for it. Nothing when the kernel cannot be asked or does not know it.
    std::optional<uid_t> peerOwner(int fd, quint16 port);

    // The owner of the listening socket that takes connections to
    // 127.0.0.1:port (another account than this process's, should listeners
    // of several take them); nothing when there is none or the kernel cannot
    // be asked.
    std::optional<uid_t> listenerOwner(quint16 port);

private:
    // Sends one request of the socket diagnostics; each socket record of the
    // answer goes to record. Nothing reaches record when the kernel cannot
    // be asked or knows no such socket.
    template <typename Request, typename Record>
    void ask(const Request &request, Record record);

    // Opened at the first question and kept: two system calls a question.
    int netlink = -1;
    quint32 sequence = 0;
};
