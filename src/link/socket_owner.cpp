#include "socket_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The timer only a TIME_WAIT mini socket reports, whatever its state (a
// FIN_WAIT2 that went on without its owner's socket reports that too).
constexpr quint8 kTimeWaitTimer = 3;

// One socket of an answer: the kernel's record of it, and whether it takes
// IPv6 connections alone.
struct DiagSocket {
    const inet_diag_msg &record;
    bool v6only;
};

struct DiagRequest {
    nlmsghdr header;
    inet_diag_req_v2 body;
};

DiagRequest diagRequest(quint8 family, quint32 states, quint16 flags)
{
    DiagRequest request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST | flags;
    request.body.sdiag_family = family;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = states;
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return request;
}

// Whether the kernel keeps only a mini socket for the connection, which
// names no owner (uid 0 whoever it belongs to): one its listener has not
// made a full socket of yet (SYN_RECV, as under TCP_DEFER_ACCEPT until data
// comes), or one already closed (TIME_WAIT).
bool miniSocket(const inet_diag_msg &record)
{
    return record.idiag_state == TCP_SYN_RECV || record.idiag_state == TCP_TIME_WAIT
        || record.idiag_timer == kTimeWaitTimer;
}

// Whether a listener bound to this address takes connections to 127.0.0.1.
bool takesLoopback(const DiagSocket &socket)
{
    const quint32 *address = socket.record.id.idiag_src;
    if (socket.record.idiag_family == AF_INET)
        return address[0] == htonl(INADDR_ANY) || address[0] == htonl(INADDR_LOOPBACK);
    // The IPv6 wildcard takes IPv4 connections too, as does an IPv4-mapped
    // 127.0.0.1, unless the socket is for IPv6 alone.
    return !socket.v6only && address[0] == 0 && address[1] == 0
        && ((address[2] == 0 && address[3] == 0)
            || (address[2] == htonl(0xffff) && address[3] == htonl(INADDR_LOOPBACK)));
}

// Whether an IPv6 socket's record says it takes IPv6 connections alone.
bool v6only(const nlmsghdr &message)
{
    const std::size_t used = NLMSG_LENGTH(NLMSG_ALIGN(sizeof(inet_diag_msg)));
    if (message.nlmsg_len < used)
        return false;
    int left = int(message.nlmsg_len - used);
    const auto *base = reinterpret_cast<const char *>(&message) + used;
    for (auto *attribute = reinterpret_cast<const rtattr *>(base); RTA_OK(attribute, left);
         attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type == INET_DIAG_SKV6ONLY && RTA_PAYLOAD(attribute) >= 1)
            return *static_cast<const quint8 *>(RTA_DATA(attribute)) != 0;
    }
    return false;
}

} // namespace

SocketOwners::SocketOwners() = default;

SocketOwners::~SocketOwners()
{
    if (netlink >= 0)
        ::close(netlink);
}

template <typename Request, typename Record>
void SocketOwners::ask(const Request &request, Record record)
{
    if (netlink < 0)
        netlink = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (netlink < 0)
        return;
    Request sent = request;
    sent.header.nlmsg_seq = ++sequence;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink, &sent, sizeof sent, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0)
        return;
    // The kernel answers while the request is sent (a dump's later parts
    // while they are read), so these reads never wait for anybody.
    alignas(nlmsghdr) char buffer[16 * 1024];
    for (;;) {
        const ssize_t received = ::recv(netlink, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return;
        int left = int(received);
        for (auto *message = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_seq != sent.header.nlmsg_seq)
                continue;
            if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR)
                return;
            if (message->nlmsg_type == SOCK_DIAG_BY_FAMILY
                && message->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg)))
                record(DiagSocket{*static_cast<const inet_diag_msg *>(NLMSG_DATA(message)), v6only(*message)});
            // An exact lookup answers with its one record and nothing after it.
            if (!(sent.header.nlmsg_flags & NLM_F_DUMP))
                return;
        }
    }
}

std::optional<uid_t> SocketOwners::peerOwner(int fd, quint16 port)
{
    sockaddr_in local{};
    socklen_t localLength = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0 || local.sin_family != AF_INET)
        return std::nullopt;
    // The far end's socket: its own address and port are the ones we
    // connected to, its peer is us.
    DiagRequest request = diagRequest(AF_INET, ~0U, 0);
    request.body.id.idiag_sport = htons(port);
    request.body.id.idiag_dport = local.sin_port;
    request.body.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
    request.body.id.idiag_dst[0] = local.sin_addr.s_addr;
    std::optional<uid_t> owner;
    bool mini = false;
    ask(request, [&owner, &mini](const DiagSocket &socket) {
        owner = socket.record.idiag_uid;
        mini = miniSocket(socket.record);
    });
    // A mini socket's connection is its listener's: only one account can
    // listen where 127.0.0.1:port goes.
    if (owner && mini)
        return listenerOwner(port);
    return owner;
}

std::optional<uid_t> SocketOwners::listenerOwner(quint16 port)
{
    std::optional<uid_t> owner;
    const auto check = [&owner, port](const DiagSocket &socket) {
        if (ntohs(socket.record.id.idiag_sport) != port || !takesLoopback(socket))
            return;
        // Should there be listeners of several accounts, another's is named.
        if (!owner || *owner == ::geteuid())
            owner = socket.record.idiag_uid;
    };
    for (const quint8 family : {quint8(AF_INET), quint8(AF_INET6)})
        ask(diagRequest(family, 1U << TCP_LISTEN, NLM_F_DUMP), check);
    return owner;
}
