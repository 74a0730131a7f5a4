// The UDP probe echo and the web host.

#include "ServiceFixture.h"
#include "service/ProbeEcho.h"
#include "service/StandInPages.h"
#include "service/Wire.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velodar::testservice {
namespace {

using Bytes = std::vector<uint8_t>;

// Owns one UDP socket on 127.0.0.1. The zeroed address leaves the port at 0, so bind takes a port
// the system picks, and getsockname reads that port back for Port(). The socket is closed when the
// object goes.
class UdpSocket {
public:
    UdpSocket() {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~UdpSocket() { close(m_fd); }
    uint16_t Port() const { return m_port; }
    void SendTo(uint16_t port, const Bytes& bytes) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // One datagram within the wait, or false.
    bool Recv(Bytes* out, int timeoutMs) {
        // Waits up to timeoutMs for a datagram. Both a time-out (poll returns 0) and a poll error
        // (negative) give false.
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return false;
        // recv on a datagram socket takes one whole datagram, and a longer one is cut to these 512
        // bytes.
        uint8_t buffer[512];
        ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0)
            return false;
        out->assign(buffer, buffer + n);
        return true;
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// Lays out the magic, then the probed port, then the 16 bytes 0xA0 to 0xAF. The tests treat
// everything from offset 6 on as the part the echo copies back, and they cut or flip bytes of this
// layout to make bad probes.
Bytes Probe(uint16_t probedPort) {
    WireWriter w;
    w.U32(kProbeMagic);
    w.U16(probedPort);
    for (uint8_t i = 0; i < 16; ++i)
        w.U8(static_cast<uint8_t>(0xA0 + i));
    return w.Take();
}

class ProbeEchoTest : public ServiceFixture {};

// The answer must reach the port named inside the probe, not the port the probe came from. Its 26
// bytes are 4 of magic, 16 echoed, 4 of address and 2 of port.
TEST_F(ProbeEchoTest, AnswersTheProbedPortWithTheEchoLayout) {
    UdpSocket probed, sender;
    sender.SendTo(service.Ports().probe, Probe(probed.Port()));
    Bytes answer;
    ASSERT_TRUE(probed.Recv(&answer, 20000));
    ASSERT_EQ(answer.size(), 26u);
    WireReader r(answer);
    EXPECT_EQ(r.U32(), kProbeMagic);
    // Probe(0) differs from the sent probe only in the port field, so from offset 6 on it holds
    // the same 16 bytes that were sent.
    const Bytes probe = Probe(0);
    EXPECT_EQ(r.Bytes(16), Bytes(probe.begin() + 6, probe.end())) << "the time echoed";
    EXPECT_EQ(r.Bytes(4), (Bytes{127, 0, 0, 1})) << "the sender's address, network order";
    EXPECT_EQ(r.U16(), probed.Port());
    EXPECT_FALSE(sender.Recv(&answer, 50)) << "nothing goes back to the sending port";

    // The service keeps one record for each answered probe, naming both the probed port and the
    // sender's port.
    auto probes = service.Probe().Probes();
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].probedPort, probed.Port());
    EXPECT_EQ(probes[0].fromPort, sender.Port());
}

TEST_F(ProbeEchoTest, IgnoresOtherDatagramsAndCanBeScripted) {
    UdpSocket probed, sender;
    // A probe one byte short (21 bytes instead of 22) and one with the lowest bit of its first
    // magic byte flipped must both go unanswered.
    Bytes shortProbe = Probe(probed.Port());
    shortProbe.pop_back();
    Bytes wrongMagic = Probe(probed.Port());
    wrongMagic[0] ^= 1;
    sender.SendTo(service.Ports().probe, shortProbe);
    sender.SendTo(service.Ports().probe, wrongMagic);
    ASSERT_TRUE(service.Probe().WaitForProbes(0, 10));
    Bytes answer;
    // The 100 ms wait gives the two bad datagrams time to reach the service before the test checks
    // that no answer came.
    EXPECT_FALSE(probed.Recv(&answer, 100));

    // While silent, a good probe is still recorded (WaitForProbes sees it), but nothing is sent
    // back. IgnoredDatagrams stays at 2, counting only the two malformed ones.
    service.Probe().SetSilent(true);
    sender.SendTo(service.Ports().probe, Probe(probed.Port()));
    ASSERT_TRUE(service.Probe().WaitForProbes(1, 3000));
    EXPECT_FALSE(probed.Recv(&answer, 100));
    EXPECT_EQ(service.Probe().IgnoredDatagrams(), 2u);

    service.Probe().SetSilent(false);
    // 27 is one byte more than the normal 26-byte layout, so the length really comes from the
    // setting.
    service.Probe().SetAnswerLength(27);
    sender.SendTo(service.Ports().probe, Probe(probed.Port()));
    ASSERT_TRUE(probed.Recv(&answer, 20000));
    EXPECT_EQ(answer.size(), 27u);
}

// A bare request over one connection; returns the whole response.
std::string HttpSend(uint16_t port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    std::string response;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[4096];
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 3000) > 0) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            response.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return response;
}

std::string HttpGet(uint16_t port, const std::string& path) {
    // Connection: close makes the server end the stream after answering, so HttpSend stops at recv
    // returning 0 instead of waiting out its 3 s.
    return HttpSend(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

std::string HttpPost(uint16_t port, const std::string& path, const std::string& body) {
    return HttpSend(port, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body);
}

// The host must serve regular files under its folder and give 404 to each of four cases: a missing
// name, a link pointing outside, a path climbing out with "..", and a directory.
TEST(HttpHost, ServesTheFolderAndNothingElse) {
    test::TempDir web;
    test::TempDir outside;
    std::filesystem::create_directories(web / "patchdata");
    test::WriteFile(web / "update.ini", "[update]\r\nVERSION=3\r\n");
    test::WriteFile(web / "patchdata" / "p.bin", std::string("\0\1\2", 3));
    test::WriteFile(outside / "secret.txt", "secret");
    std::filesystem::create_symlink(outside / "secret.txt", web / "link.txt");

    HttpHost host;
    ASSERT_TRUE(host.Start(web.Path()));
    std::string ini = HttpGet(host.Port(), "/update.ini");
    // rfind with position 0 only matches at the start, so this checks the status line.
    EXPECT_EQ(ini.rfind("HTTP/1.1 200", 0), 0u) << ini;
    EXPECT_NE(ini.find("VERSION=3"), std::string::npos);
    std::string bin = HttpGet(host.Port(), "/patchdata/p.bin");
    // The last three bytes of the response must be the file's bytes, zero byte included, so binary
    // content passes through unchanged.
    EXPECT_EQ(bin.substr(bin.size() - 3), std::string("\0\1\2", 3));

    for (const char* path : {"/missing", "/link.txt", "/../secret.txt", "/patchdata"})
        EXPECT_EQ(HttpGet(host.Port(), path).rfind("HTTP/1.1 404", 0), 0u) << path;

    test::WriteFile(web / "update.ini", "changed");
    EXPECT_NE(HttpGet(host.Port(), "/update.ini").find("changed"), std::string::npos) << "read at each request";
    test::WriteFile(web / "new.txt", "new");
    // The folder now holds the regular files update.ini, patchdata/p.bin and new.txt beside the
    // link, and the test expects Rescan to report 3 before new.txt is served.
    EXPECT_EQ(host.Rescan(), 3u);
    EXPECT_NE(HttpGet(host.Port(), "/new.txt").find("new"), std::string::npos);
    host.Stop();
}

// The stand-in's own pages: a Korean home page where the program starts and
// a login result for the form's post, while the folder's own files keep
// their place.
TEST(StandInPages, TheHomeAndTheLoginResultAreKoreanPagesOfTheirOwn) {
    test::TempDir web;
    test::WriteFile(web / "loginProc.php", "the folder's own");
    HttpHost host;
    ASSERT_TRUE(host.Start(web.Path()));
    AddStandInPages(host, web.Path());
    struct Case {
        std::string response;
        const char* holds;
    };
    const Case cases[] = {
        {HttpGet(host.Port(), "/"), "벨로다에 오신 것을 환영합니다"},
        {HttpGet(host.Port(), "/home.php?f=member01"), "벨로다에 오신 것을 환영합니다"},
        {HttpPost(host.Port(), "/loginProc.php", "userid=a&userpw=b"), "the folder's own"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.response.rfind("HTTP/1.1 200", 0), 0u) << c.response;
        EXPECT_NE(c.response.find(c.holds), std::string::npos) << c.response;
    }
    EXPECT_NE(cases[0].response.find("text/html; charset=utf-8"), std::string::npos);
    host.Stop();

    test::TempDir empty;
    HttpHost bare;
    ASSERT_TRUE(bare.Start(empty.Path()));
    AddStandInPages(bare, empty.Path());
    const std::string login = HttpPost(bare.Port(), "/loginProc.php", "userid=a&userpw=b");
    EXPECT_NE(login.find("로그인되었습니다"), std::string::npos) << login;
    // A plain visit of the login's address is no login.
    EXPECT_EQ(HttpGet(bare.Port(), "/loginProc.php").find("로그인되었습니다"), std::string::npos);
    // Nothing else appears: other paths stay unknown.
    EXPECT_EQ(HttpGet(bare.Port(), "/help/menual1.php").rfind("HTTP/1.1 404", 0), 0u);
    bare.Stop();
}

TEST(TestService, StartsEveryServerOnItsOwnPort) {
    test::TempDir web;
    test::WriteFile(web / "index.html", "home");
    TestService service;
    // Empty ports ask for system-chosen ones, so each must come back nonzero.
    ASSERT_TRUE(service.Start({}, web.Path()));
    ServicePorts p = service.Ports();
    EXPECT_NE(p.list, 0);
    EXPECT_NE(p.cash, 0);
    EXPECT_NE(p.auth, 0);
    EXPECT_NE(p.probe, 0);
    EXPECT_NE(p.http, 0);
    EXPECT_NE(HttpGet(p.http, "/index.html").find("home"), std::string::npos);

    // A port in use makes the whole start fail and leaves nothing running.
    TestService clash;
    // Only cash is set, to the port the running service already holds. That single clash must make
    // Start return false.
    ServicePorts taken;
    taken.cash = p.cash;
    EXPECT_FALSE(clash.Start(taken));
    service.Stop();
}

} // namespace
} // namespace velodar::testservice
