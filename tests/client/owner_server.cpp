// A connector stand-in for the owner check, run by whichever account the
// test chooses: it listens on a free loopback port, prints the port, and for
// each connection prints one line when it ends: "answered N" after a request
// head of N bytes (answered with the idle document), or "closed N" when the
// client left after sending N bytes.
//
// Options: "defer-accept" makes a connection wait for its first data before
// it is accepted (TCP_DEFER_ACCEPT, as nginx's "deferred"); "ipv6-only PORT"
// listens on [::]:PORT for IPv6 alone instead.
#include "document_builder.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A listening socket as the options ask; its port, or 0 when it cannot listen.
std::uint16_t listenAsAsked(int argc, char **argv, int &listener)
{
    bool deferAccept = false;
    int ipv6OnlyPort = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "defer-accept")
            deferAccept = true;
        else if (option == "ipv6-only" && i + 1 < argc)
            ipv6OnlyPort = std::atoi(argv[++i]);
        else
            return 0;
    }
    sockaddr_storage address{};
    socklen_t length = 0;
    if (ipv6OnlyPort >= 0) {
        auto &ipv6 = reinterpret_cast<sockaddr_in6 &>(address);
        ipv6.sin6_family = AF_INET6;
        ipv6.sin6_addr = in6addr_any;
        ipv6.sin6_port = htons(std::uint16_t(ipv6OnlyPort));
        length = sizeof ipv6;
    } else {
        auto &ipv4 = reinterpret_cast<sockaddr_in &>(address);
        ipv4.sin_family = AF_INET;
        ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof ipv4;
    }
    listener = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    const int deferSeconds = 30;
    if (listener < 0
        || (ipv6OnlyPort >= 0 && ::setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0)
        || (deferAccept && ::setsockopt(listener, IPPROTO_TCP, TCP_DEFER_ACCEPT, &deferSeconds, sizeof deferSeconds) != 0)
        || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(listener, 8) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(address).sin6_port
                                               : reinterpret_cast<sockaddr_in &>(address).sin_port);
}

} // namespace

int main(int argc, char **argv)
{
    int listener = -1;
    const std::uint16_t port = listenAsAsked(argc, argv, listener);
    if (port == 0)
        return 1;
    std::printf("%u\n", unsigned(port));
    std::fflush(stdout);

    const std::string body = joinLines(idleLines());
    for (;;) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        std::string received;
        char piece[4096];
        ssize_t count = 0;
        while (received.find("\r\n\r\n") == std::string::npos && (count = ::read(connection, piece, sizeof piece)) > 0)
            received.append(piece, std::size_t(count));
        if (received.find("\r\n\r\n") != std::string::npos) {
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size())
                + "\r\nConnection: close\r\n\r\n" + body;
            if (::write(connection, answer.data(), answer.size()) < 0)
                return 1;
            std::printf("answered %zu\n", received.size());
        } else {
            std::printf("closed %zu\n", received.size());
        }
        std::fflush(stdout);
        ::close(connection);
    }
}
