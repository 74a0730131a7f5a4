/*
 * Gives each file-server test a started listener on a free loopback port, its own program folder
 * with a fresh application database, and one shared folder named Music. CTestPeer is the visiting
 * side: it connects, sends and receives framed packets through CPacketSocket, and Hello runs the
 * hello exchange. After an accepted browse hello, Hello also takes the server status that follows.
 * SetUp sets timings, VELODAR_HOME, the database, the share and the settings before StartServer.
 * TearDown destroys the listener before closing the database, then zeroes the global counters and
 * settings.
 */
#pragma once
// The own file server on loopback with a program folder, a database and a
// shared folder of its own, and a raw visiting client that speaks the peer
// protocol through the engine's framing and codec.

#include "support/WaitFor.h"
#include "engine/core/EngineTiming.h"
#include "engine/core/Globals.h"
#include "engine/fileserver/PeerListener.h"
#include "engine/fileserver/ServedTransferList.h"
#include "engine/fileserver/VisitorList.h"
#include "engine/net/PacketSocket.h"
#include "engine/peer/PeerAnswerCodec.h"
#include "engine/peer/PeerRequestCodec.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "engine/store/SettingsCopies.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velodar::test {


class CTestPeer {
public:
    // ConnectTcp returns 0 on success; the 5 s receive timeout keeps Recv from hanging when the
    // server never answers.
    explicit CTestPeer(std::uint16_t port) {
        m_ok = m_socket.ConnectTcp("127.0.0.1", port, 0) == 0;
        m_socket.SetRecvTimeoutMs(5000);
    }
    ~CTestPeer() { m_socket.Close(); }

    bool Connected() const { return m_ok; }
    CPacketSocket& Socket() { return m_socket; }

    bool Send(const CPeerMessage& m) {
        return m_socket.SendPacket(static_cast<std::uint16_t>(m.payload.size()), m.code, m.payload.data()) >= 0;
    }
    bool Send(const std::optional<CPeerMessage>& m) { return m && Send(*m); }
    bool SendRaw(std::uint16_t code, const std::vector<std::uint8_t>& payload) {
        return m_socket.SendPacket(static_cast<std::uint16_t>(payload.size()), code, payload.data()) >= 0;
    }
    // Gives nullopt on a receive error or timeout; otherwise the payload is copied out of the
    // socket into the message.
    std::optional<CPeerMessage> Recv() {
        if (m_socket.RecvPacket() < 0)
            return std::nullopt;
        CPeerMessage m;
        m.code = m_socket.RecvCode();
        m.payload.assign(m_socket.RecvPayload(), m_socket.RecvPayload() + m_socket.RecvLength());
        return m;
    }
    // The hello and its answer; the status, or -1 when none came.
    int Hello(const std::string& id, std::int8_t type, CPeerHelloAnswer* answer = nullptr) {
        // A failed send, no answer, a wrong code or an unparsable answer all give -1, which no
        // status can be confused with.
        if (!Send(BuildHello(CPeerHello{id, type})))
            return -1;
        auto m = Recv();
        CPeerHelloAnswer a;
        if (!m || m->code != PEER_HELLO_ANSWER || !ParseHelloAnswer(m->payload, &a))
            return -1;
        // Kept so tests can compare a refusal with kPeerHelloRefusalSize.
        m_lastHelloSize = m->payload.size();
        if (answer)
            *answer = a;
        // Reading the status here keeps the next Recv aligned with the reply to the test's next
        // request.
        if (a.status == PEER_OK && type == PEER_SESSION_BROWSE) {
            auto status = Recv(); // sent unasked after an accepted browse hello
            if (!status || status->code != PEER_SERVER_STATUS)
                return -1;
        }
        return a.status;
    }
    std::size_t LastHelloSize() const { return m_lastHelloSize; }
    // True when the server closed the connection (within the bound).
    bool ClosedByServer(int ms = 20000) {
        // 0 from WaitReadableMs means nothing came within ms, so the connection stands; otherwise
        // a read of 0 bytes or an error is a close, while a byte of data counts as not closed.
        if (m_socket.WaitReadableMs(ms) == 0)
            return false;
        char c;
        return m_socket.Recv(&c, 1) <= 0;
    }
    // True when nothing arrives and the connection stays for that long.
    bool Silent(int ms = 150) { return m_socket.WaitReadableMs(ms) == 0; }

private:
    CPacketSocket m_socket;
    bool m_ok = false;
    std::size_t m_lastHelloSize = 0;
};

class FileServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Timing.Reset();
        // A short accept poll makes the accept thread's passes come round quickly during tests.
        g_Timing.peerAcceptPollMs = 10;
        // The home folder is set before the database is created in it.
        setenv("VELODAR_HOME", home.Str().c_str(), 1);
        const std::string dat = (home / kAppDatabaseFile).string();
        ASSERT_EQ(CreateAppDatabaseFile(dat), 1);
        ASSERT_EQ(g_AppDatabase.Open(dat), 1);
        music = shares.Path() / "Music";
        std::filesystem::create_directories(music);
        bool exists = false;
        // Registers the folder on disk under the share name Music.
        ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "Music", music.string(), "노래"), 1);
        ResetSettings();
        StartServer(6, 6);
    }

    void TearDown() override {
        // The listener goes first so no session thread reaches the database after it is closed.
        DestroyPeerListener();
        g_AppDatabase.Close();
        g_AppDatabase.CloseTransferList();
        ResetSettings();
        // Counters are zeroed so counts left by this test never reach the next one.
        g_nVisitors = 0;
        g_nTransfersIn = 0;
        g_nTransfersOut = 0;
        g_Timing.Reset();
        unsetenv("VELODAR_HOME");
    }

    static void ResetSettings() {
        g_nQuickSend = 0;
        g_nLimitSpeed = 0;
        g_nContinueServerRecv = 0;
        g_nTransCompleteSave = 0;
        g_nBringMessage = 0;
        g_strWelcomeMessage.Set("");
    }

    void StartServer(int uploads, int downloads) {
        CPeerListener* listener = CreatePeerListener();
        // StartServer can run again within a test, as after a stop, so the listener is reset
        // before it listens anew.
        listener->Reset();
        // Port 0 lets the system choose a free port; GetPort returns it in network order, hence
        // ntohs.
        ASSERT_EQ(listener->Listen(0), 0);
        port = ntohs(listener->GetPort());
        ASSERT_NE(port, 0);
        ASSERT_EQ(listener->Start(uploads, downloads), 0);
    }

    // Every session released (the reaper has caught up).
    bool PoolEmpty() {
        // Polls InUseCount under PoolLock until no session is in use; the result is false if
        // WaitFor gives up.
        return WaitFor([] {
            std::lock_guard lock(g_pPeerListener->PoolLock());
            return g_pPeerListener->InUseCount() == 0;
        });
    }

    void Grant(const std::string& folder, const std::string& user, int perm, const std::string& desc = "") {
        bool exists = false;
        ASSERT_EQ(g_AppDatabase.AddPermission(&exists, folder, user, perm, desc), 1);
        // For a row that already exists, UpdatePermission rewrites it with the same user and the
        // new perm and desc, so Grant serves both new and existing rows.
        if (exists) {
            ASSERT_EQ(g_AppDatabase.UpdatePermission(folder, user, user, desc, perm), 1);
        }
    }

    // home holds the program folder and database, shares the shared folders; port stays 0 until
    // StartServer sets it.
    TempDir home;
    TempDir shares;
    std::filesystem::path music;
    std::uint16_t port = 0;
};

} // namespace velodar::test
