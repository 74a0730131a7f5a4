// The receiving end over a real local socket: what it takes, what it drops,
// and that a client who says nothing blocks nobody.

#include "ui/instance/HandOverMessage.h"
#include "ui/instance/HandOverServer.h"
#include "ui/instance/InstanceTestEnv.h"

#include <gtest/gtest.h>

#include <memory>

#include <QFile>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace velodar {
namespace {

using test::PumpUntil;
using test::RuntimeDir;

// A plain client socket, so nothing of the sender's own code is trusted here.
class RawClient {
public:
    // Connects with plain POSIX calls and only then switches to non-blocking mode, so the connect
    // itself completes first. After that, send and recv return EAGAIN instead of stalling the one
    // thread that also runs the server's event loop. addr is zeroed first, so the copied path
    // stays terminated as long as it is shorter than sun_path.
    explicit RawClient(const std::string& path) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.data(), path.size());
        // The result is recorded rather than asserted, so each test checks Connected() where it
        // matters; the descriptor is closed by the destructor either way.
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    ~RawClient() { ::close(m_fd); }
    bool Connected() const { return m_connected; }
    void Send(const QByteArray& bytes) {
        qsizetype at = 0;
        while (at < bytes.size()) {
            // MSG_NOSIGNAL makes a send to a server that has already closed return an error
            // instead of raising SIGPIPE, which would end the test process.
            const ssize_t n = ::send(m_fd, bytes.constData() + at, static_cast<size_t>(bytes.size() - at), MSG_NOSIGNAL);
            if (n > 0)
                at += n;
            else if (n < 0 && errno == EAGAIN)
                PumpUntil([] { return true; }, 10);
            else
                return; // the server closed on us, which some cases expect
        }
    }
    // Half-closes the connection: the server sees end of input while this side can still read an
    // answer.
    void EndSending() { ::shutdown(m_fd, SHUT_WR); }
    // Reads what has come; true once the server has closed its end.
    bool Closed() {
        char buf[64];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n > 0) {
                m_answer.append(buf, n);
                continue;
            }
            return n == 0 || (errno != EAGAIN && errno != EINTR);
        }
    }
    const QByteArray& Answer() const { return m_answer; }

private:
    int m_fd = -1;
    bool m_connected = false;
    // Every byte the server sent back, gathered across Closed() calls.
    QByteArray m_answer;
};

// The same header layout as the one built by the message tests.
QByteArray Raw(quint32 dataNumber, quint32 length, const QByteArray& body) {
    char header[8];
    qToLittleEndian<quint32>(dataNumber, header);
    qToLittleEndian<quint32>(length, header + 4);
    return QByteArray(header, 8) + body;
}

class HandOverServerTest : public ::testing::Test {
protected:
    // Each MessageReceived emission is appended to received, so the tests can check both the count
    // and the order of what the server passed on.
    void SetUp() override {
        path = dir.SocketPath();
        QObject::connect(&server, &CHandOverServer::MessageReceived,
                         [this](quint32 n, const QByteArray& text) { received.emplace_back(n, text); });
    }
    // The socket path goes back to a QString through QFile::decodeName, the inverse of how file
    // names are encoded.
    bool Listen() { return server.Listen(QFile::decodeName(QByteArray::fromStdString(path))); }

    // Members are destroyed in reverse order, so the server is gone before the RuntimeDir removes
    // its folder.
    RuntimeDir dir;
    std::string path;
    CHandOverServer server;
    std::vector<std::pair<quint32, QByteArray>> received;
};

TEST_F(HandOverServerTest, TakesAMessageAnswersAndReportsTheExactBytes) {
    ASSERT_TRUE(Listen());
    const QByteArray link = "vel://|server|user1|/";
    RawClient c(path);
    ASSERT_TRUE(c.Connected());
    c.Send(EncodeHandOver(link));
    // Waits for both the close and the signal, since the test checks the answer and the report
    // together.
    ASSERT_TRUE(PumpUntil([&] { return c.Closed() && !received.empty(); }));
    // The only answer is one acknowledgement byte, and the server closes the connection after it.
    EXPECT_EQ(c.Answer(), QByteArray(1, kHandOverAck));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, 0u);
    EXPECT_EQ(received[0].second, link);
}

TEST_F(HandOverServerTest, AMessageInPiecesIsPutTogether) {
    ASSERT_TRUE(Listen());
    const QByteArray wire = EncodeHandOver("C:/songs/a.mp3");
    RawClient c(path);
    // One byte per send, with a 5 ms pump after each. The server sees many small reads and has to
    // keep the partial message across them.
    for (qsizetype i = 0; i < wire.size(); ++i) {
        c.Send(wire.mid(i, 1));
        PumpUntil([] { return false; }, 5);
    }
    ASSERT_TRUE(PumpUntil([&] { return c.Closed() && !received.empty(); }));
    EXPECT_EQ(c.Answer(), QByteArray(1, kHandOverAck));
    EXPECT_EQ(received.at(0).first, 1u);
    EXPECT_EQ(received.at(0).second, QByteArray("C:/songs/a.mp3"));
}

TEST_F(HandOverServerTest, BadMessagesAreDroppedWithoutAnswerAndTheNextOneStillCounts) {
    // A 300 ms deadline, so the rows that go silent are closed quickly instead of holding the
    // test.
    server.SetReadDeadline(300);
    ASSERT_TRUE(Listen());
    // Every row must end with the server closing the connection, sending no answer and emitting no
    // signal. Rows without closeAfter leave the client's side open, so the server has to end them
    // on its own.
    const struct {
        const char* name;
        QByteArray bytes;
        bool closeAfter; // the client ends its side after sending
    } cases[] = {
        {"nothing, then close", {}, true},
        {"truncated header, then close", Raw(0, 7, {}).left(5), true},
        {"truncated header, then silence", Raw(0, 7, {}).left(5), false},
        {"text cut short, then silence", Raw(0, 30, "vel://"), false},
        {"no terminator", Raw(0, 6, "vel://"), false},
        {"zero inside", Raw(0, 4, QByteArray("a\0b\0", 4)), false},
        {"bytes after the message", Raw(0, 7, QByteArray("vel://\0xyz", 10)), false},
        {"over the cap", Raw(1, 9000, QByteArray(9000, 'a')), false},
        {"header over the cap only", Raw(1, 0x7FFFFFFF, {}), false},
        {"invalid UTF-8", Raw(1, 3, QByteArray("\xC3\x28\0", 3)), false},
        {"wrong data number", Raw(1, 7, QByteArray("vel://\0", 7)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(path);
        ASSERT_TRUE(client.Connected());
        client.Send(c.bytes);
        if (c.closeAfter)
            client.EndSending();
        EXPECT_TRUE(PumpUntil([&] { return client.Closed(); }));
        EXPECT_TRUE(client.Answer().isEmpty());
    }
    // 50 ms more of the event loop, so a signal that came late would still be caught by the check
    // below.
    PumpUntil([] { return false; }, 50); // anything queued would arrive now
    EXPECT_TRUE(received.empty());

    // A good message after all the dropped ones still gets an acknowledgement and is reported, so
    // the bad clients did not spoil the server for later ones.
    RawClient good(path);
    good.Send(EncodeHandOver("vel://ok"));
    ASSERT_TRUE(PumpUntil([&] { return good.Closed() && !received.empty(); }));
    EXPECT_EQ(good.Answer(), QByteArray(1, kHandOverAck));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].second, QByteArray("vel://ok"));
}

TEST_F(HandOverServerTest, ASilentClientBlocksNothingAndIsDroppedAtItsDeadline) {
    // A 60 s deadline, far beyond the test's running time, so the silent and partial clients stay
    // open throughout.
    server.SetReadDeadline(60000);
    ASSERT_TRUE(Listen());
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(5);

    RawClient silent(path);
    RawClient partial(path);
    // The header promises 100 bytes, but only 6 follow and the client never sends more.
    partial.Send(Raw(0, 100, "vel://"));
    // Far inside the silent ones' deadline, others get through and the loop runs.
    for (const QByteArray& text : {QByteArray("vel://a"), QByteArray("vel://b")}) {
        RawClient c(path);
        c.Send(EncodeHandOver(text));
        ASSERT_TRUE(PumpUntil([&] { return c.Closed(); }));
        EXPECT_EQ(c.Answer(), QByteArray(1, kHandOverAck));
    }
    ASSERT_TRUE(PumpUntil([&] { return received.size() == 2; }));
    // The 5 ms timer keeps firing while two clients sit unfinished, so no read waits on the event
    // loop's thread.
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }));
    EXPECT_FALSE(silent.Closed());
    EXPECT_FALSE(partial.Closed());

    // A short deadline for the next ones: dropped, while the timer goes on.
    server.SetReadDeadline(200);
    RawClient late(path);
    const int before = ticks;
    ASSERT_TRUE(PumpUntil([&] { return late.Closed(); }));
    EXPECT_TRUE(late.Answer().isEmpty());
    EXPECT_GT(ticks, before);
    EXPECT_EQ(received.size(), 2u);
}

// Fills every open place with idle clients, then sends a good link. The server drops the oldest
// idle one, takes the link and leaves the other idle clients untouched.
TEST_F(HandOverServerTest, AStartsLinkGetsThroughWhileTheMostConnectionsStall) {
    server.SetReadDeadline(60000);
    ASSERT_TRUE(Listen());
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < CHandOverServer::kMaxOpenConnections; ++i) {
        idle.push_back(std::make_unique<RawClient>(path));
        // One at a time, so the server sees them in this order.
        ASSERT_TRUE(PumpUntil([&] { return server.OpenConnections() == i + 1; }));
    }
    // A second start while every place is taken by a connection that says
    // nothing: the oldest of them goes, the link is taken.
    RawClient good(path);
    good.Send(EncodeHandOver("vel://room"));
    ASSERT_TRUE(PumpUntil([&] { return good.Closed() && !received.empty(); }));
    EXPECT_EQ(good.Answer(), QByteArray(1, kHandOverAck));
    EXPECT_EQ(received.back().second, QByteArray("vel://room"));
    // Only idle.front(), the first one accepted, is closed; the check below shows every later idle
    // client is still open.
    ASSERT_TRUE(PumpUntil([&] { return idle.front()->Closed(); }));
    EXPECT_TRUE(idle.front()->Answer().isEmpty());
    for (size_t i = 1; i < idle.size(); ++i)
        EXPECT_FALSE(idle[i]->Closed()) << i;
    EXPECT_LE(server.OpenConnections(), CHandOverServer::kMaxOpenConnections);

    // Connections that keep coming never hold more than the bound open.
    std::vector<std::unique_ptr<RawClient>> more;
    // Three times the bound of clients connect at once. After 200 ms of the event loop the open
    // count is still within the bound, and a final good message still gets through.
    for (int i = 0; i < 3 * CHandOverServer::kMaxOpenConnections; ++i)
        more.push_back(std::make_unique<RawClient>(path));
    ASSERT_TRUE(PumpUntil([&] { return more.back()->Connected() && server.OpenConnections() > 0; }));
    PumpUntil([] { return false; }, 200);
    EXPECT_LE(server.OpenConnections(), CHandOverServer::kMaxOpenConnections);
    RawClient last(path);
    last.Send(EncodeHandOver("vel://last"));
    ASSERT_TRUE(PumpUntil([&] { return last.Closed() && received.back().second == QByteArray("vel://last"); }));
    EXPECT_EQ(last.Answer(), QByteArray(1, kHandOverAck));
}

// bind creates the socket file and close leaves it in place, so a file stays that nobody listens
// on; lstat confirms it exists. Listen must still succeed on that path and serve a client.
TEST_F(HandOverServerTest, AStaleSocketFileIsReplaced) {
    // What a killed run leaves behind: a socket file nobody listens on.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.data(), path.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    ASSERT_TRUE(Listen());
    RawClient c(path);
    c.Send(EncodeHandOver("vel://x"));
    ASSERT_TRUE(PumpUntil([&] { return c.Closed() && !received.empty(); }));
    EXPECT_EQ(c.Answer(), QByteArray(1, kHandOverAck));
}

TEST_F(HandOverServerTest, OnlyAFullPathIsListenedOn) {
    // A bare name with no folder is refused, and the server does not listen afterwards.
    EXPECT_FALSE(server.Listen(QStringLiteral("velodar-bare-name")));
    EXPECT_FALSE(server.IsListening());
}

} // namespace
} // namespace velodar
