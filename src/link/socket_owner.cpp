#include "socket_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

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

// Whether a listener bound to this address takes connections to 127.0.0.1.
bool takesLoopback(const inet_diag_msg &record)
{
    const quint32 *address = record.id.idiag_src;
    if (record.idiag_family == AF_INET)
        return address[0] == htonl(INADDR_ANY) || address[0] == htonl(INADDR_LOOPBACK);
    // The IPv6 wildcard takes IPv4 connections too, as does an IPv4-mapped 127.0.0.1.
    return address[0] == 0 && address[1] == 0
        && ((address[2] == 0 && address[3] == 0)
            || (address[2] == htonl(0xffff) && address[3] == htonl(INADDR_LOOPBACK)));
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
                record(*static_cast<const inet_diag_msg *>(NLMSG_DATA(message)));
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
    ask(request, [&owner](const inet_diag_msg &record) { owner = record.idiag_uid; });
    return owner;
}

std::optional<uid_t> SocketOwners::foreignListener(quint16 port)
{
    std::optional<uid_t> foreign;
    const auto check = [&foreign, port](const inet_diag_msg &record) {
        if (ntohs(record.id.idiag_sport) == port && takesLoopback(record) && record.idiag_uid != ::geteuid())
            foreign = record.idiag_uid;
    };
    for (const quint8 family : {quint8(AF_INET), quint8(AF_INET6)})
        ask(diagRequest(family, 1U << TCP_LISTEN, NLM_F_DUMP), check);
    return foreign;
}
