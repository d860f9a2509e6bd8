// A connector stand-in for the owner check, run by whichever account the
// test chooses: it listens on a free loopback port, prints the port, and for
// each connection prints one line when it ends: "answered N" after a request
// head of N bytes (answered with the idle document), or "closed N" when the
// client left after sending N bytes.
#include "document_builder.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 8) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 1;
    std::printf("%u\n", unsigned(ntohs(address.sin_port)));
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
