/*
 * Binds a socket of the given type to port 0, reads the port the system chose, and closes the
 * socket again. Any failure gives 0. A TCP port closed this way never listened, and the UDP port
 * is checked on every address.
 */
#include "support/FreePorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velodar::test {
namespace {

std::uint16_t PortOnceBound(int type, std::uint32_t address) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    socklen_t len = sizeof a;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

} // namespace

std::uint16_t ClosedPort() { return PortOnceBound(SOCK_STREAM, INADDR_LOOPBACK); }

std::uint16_t FreeUdpPort() { return PortOnceBound(SOCK_DGRAM, INADDR_ANY); }

} // namespace velodar::test
