// The login chain against the test service, driven the way the window
// thread drives it: the sessions' reports are queued by the sink and handed
// to the chain one at a time on the test's thread.

#include "engine/login/LoginChain.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/EngineTiming.h"
#include "engine/core/EventSink.h"
#include "engine/core/Globals.h"
#include "engine/login/PortOnlyServers.h"
#include "engine/serverlist/ServerList.h"
#include "engine/session/CashSession.h"
#include "engine/session/ListSession.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/AppDatabaseSchema.h"
#include "engine/store/EngineSettings.h"
#include "service/ServiceCodes.h"
#include "service/TestService.h"
#include "platform/sync/HeldFileWait.h"
#include "support/FreePorts.h"
#include "support/HeldDatabaseFile.h"
#include "support/TempDir.h"
#include "platform/text/Cp949.h"

using namespace velodar;
using namespace velodar::testservice;

namespace {

// Posts every session report to the "window thread" (the test) in order.
class QueueSink : public IEventSink {
public:
    void OnSessionProgress(int step, int status) override {
        Post([=](CLoginChain& c) { c.OnSessionProgress(step, status); }, "progress " + std::to_string(step) + " " + std::to_string(status));
    }
    void OnSessionLost(int error, int which) override {
        Post([=](CLoginChain& c) { c.OnSessionLost(error, which); }, "lost " + std::to_string(which));
    }
    void OnServerListDone() override { Post([](CLoginChain& c) { c.OnServerListDone(); }, "listdone"); }
    void OnAccountInfo() override { Post([](CLoginChain& c) { c.OnAccountInfo(); }, "account"); }
    void OnServerNotice(int value) override {
        Post([=](CLoginChain& c) { c.OnServerNotice(value); }, "notice " + std::to_string(value));
    }

    // Hands queued reports to the chain until `done` holds (checked after
    // each one) or the bound passes.
    bool PumpUntil(CLoginChain& chain, const std::function<bool()>& done, int timeoutMs = 8000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (done())
                return true;
            std::function<void(CLoginChain&)> task;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                if (!m_wake.wait_until(lock, deadline, [&] { return !m_tasks.empty(); }))
                    return done();
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task(chain);
        }
    }
    // Hands over what arrives within `ms` (for "nothing more happens").
    void PumpFor(CLoginChain& chain, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        PumpUntil(chain, [&] { return std::chrono::steady_clock::now() >= end; }, ms + 50);
    }
    std::vector<std::string> Seen() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_seen;
    }

    void Post(std::function<void(CLoginChain&)> task, std::string name) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_tasks.push_back(std::move(task));
            m_seen.push_back(std::move(name));
        }
        m_wake.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void(CLoginChain&)>> m_tasks;
    std::vector<std::string> m_seen;
};

class RecordingHost : public ILoginHost {
public:
    void SetStatusText(int s) override { Add("status " + std::to_string(s)); status = s; }
    void SetStatusPane(const std::string& t) override { Add("pane " + t); }
    void AddLog(const std::string& t, int k) override { Add("log " + std::to_string(k) + " " + t); }
    void ShowNotifier(const std::string& t) override { Add("notifier " + t); }
    void SetWaitText(const std::string& t) override { Add("waittext " + t); }
    void ShowWaitDialog() override { Add("waitshow"); }
    void CloseWaitDialog() override { Add("waitclose"); }
    void MessageBox(const std::string& t) override { Add("msgbox " + t); }
    bool OpenSettings(int page) override {
        Add("settings " + std::to_string(page));
        if (settingsOk-- <= 0)
            return false;
        if (onSettingsOk)
            onSettingsOk();
        return true;
    }
    bool RunLoginDialog() override { Add("logindialog"); return false; }
    void OpenHomeLogin(const std::string& id, const std::string&) override { Add("home " + id); }
    void RefreshServerList() override { Add("refresh"); }
    void CheckLiveUpdate() override { Add("liveupdate"); }
    void StartReconnectTimer(int ms) override { Add("timer " + std::to_string(ms)); }
    void KillReconnectTimer() override { Add("killtimer"); }
    void EndProcess(int code) override { Add("exit " + std::to_string(code)); }
    // With `offThread` set, as the window's runner does: tried once here,
    // where a held file is not waited for; a read that met one waits on a
    // thread of its own and its end is posted to the chain's thread.
    void RunDatabaseRead(std::function<void()> read, int boundMs, std::function<void(bool)> done) override {
        if (!offThread) {
            ILoginHost::RunDatabaseRead(std::move(read), boundMs, std::move(done));
            return;
        }
        bool met = false;
        {
            CHeldFileTry held;
            read();
            met = held.Met();
        }
        if (!met) {
            done(true);
            return;
        }
        Add("dbwait");
        QueueSink* sink = offThread;
        m_readers.emplace_back([sink, read, boundMs, done] {
            const bool ok = TryBetweenHolds(read, boundMs);
            sink->Post([done, ok](CLoginChain&) { done(ok); }, "dbread");
        });
    }
    ~RecordingHost() override {
        for (auto& t : m_readers)
            t.join();
    }

    bool Has(const std::string& line) const {
        for (const auto& l : lines)
            if (l == line)
                return true;
        return false;
    }
    size_t Count(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& l : lines)
            n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    std::vector<std::string> lines;
    int status = -1;
    int settingsOk = 0; // how many settings dialogs end with OK
    std::function<void()> onSettingsOk; // what the user changed there
    QueueSink* offThread = nullptr;

private:
    void Add(std::string s) { lines.push_back(std::move(s)); }
    std::vector<std::thread> m_readers;
};

using velodar::test::ClosedPort;

// The ports the chain opens, and how often a reset ended the clients.
class CountingServers : public CPortOnlyServers {
public:
    void StopClients() override { ++clientStops; }
    int clientStops = 0;
};

class LoginChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<test::TempDir>();
        setenv("VELODAR_HOME", home->Str().c_str(), 1);
        const std::string dat = home->Str() + "/" + kAppDatabaseFile;
        ASSERT_TRUE(CreateAppDatabaseFile(dat));
        ASSERT_EQ(g_AppDatabase.Open(dat), 1);
        g_Timing.sessionPollMs = 2;
        g_Timing.listConnectTimeoutMs = 2000;
        g_Timing.cashConnectTimeoutMs = 2000;
        g_Timing.resetPauseMs = 5;
        g_bLoggedIn = false;
        SetEventSink(&sink);
        if (!g_pServerList)
            g_pServerList = new CServerList();
        g_pServerList->ClearAll();
        ASSERT_TRUE(service.Start());
        service.AddUser("alice", "secret12", 1000);
        CreateListSession();
        CreateCashSession();
        ASSERT_EQ(g_pListSession->SetServer("127.0.0.1", service.Ports().list), 0);
        SetCashPort(service.Ports().cash);

        g_AppDatabase.SetServerName("alice's place");
        g_AppDatabase.SetAUTOPORT(1);
        g_AppDatabase.SetDownloadPath(home->Str());
        bool exists = false;
        ASSERT_EQ(g_AppDatabase.AddShareFolder(&exists, "s", home->Str(), ""), 1);
        LoadEngineSettings(g_AppDatabase, nullptr);
    }
    void TearDown() override {
        chain.ResetConnection();
        DestroyListSession();
        DestroyCashSession();
        servers.Stop();
        service.Stop();
        SetEventSink(nullptr);
        g_bLoggedIn = false;
        g_AppDatabase.Close();
        g_AppDatabase.CloseTransferList();
        g_Timing.Reset();
        unsetenv("VELODAR_HOME");
        home.reset();
    }
    void SetCashPort(std::uint16_t port) {
        ASSERT_EQ(g_pCashSession->SetServer("127.0.0.1", port), 0);
        ASSERT_EQ(g_pCashSession->SetFallbackHost(""), 0);
    }
    // Alice's ID and password saved, for the login of the saved credentials.
    void SaveCredentials() {
        g_AppDatabase.SetUserID("alice");
        g_AppDatabase.SetSavePassword(1);
        ASSERT_EQ(g_AppDatabase.SetUserPW("secret12"), 1);
    }
    // A login with the given credentials, or with the saved ones.
    void LogInWith(bool given) {
        if (given)
            chain.DoLogin("alice", "secret12");
        else
            chain.DoLogin();
    }
    void LogIn() {
        chain.DoLogin("alice", "secret12");
        ASSERT_TRUE(sink.PumpUntil(chain, [&] { return g_bLoggedIn.load(); }));
        ASSERT_TRUE(sink.PumpUntil(chain, [&] { return host.Has("refresh"); }));
    }

    std::unique_ptr<test::TempDir> home;
    QueueSink sink;
    RecordingHost host;
    CountingServers servers;
    CLoginChain chain{host, servers};
    TestService service;
};

} // namespace

TEST_F(LoginChainTest, AcceptedLoginRunsTheStepsInOrderWithTheRealPorts) {
    LogIn();
    const std::vector<std::string> want = {
        "status 2",
        "log 1 서버에 연결중입니다. 잠시만 기다려 주십시오",
        "waittext 서버에 접속중입니다.잠시만 기다려 주십시오.",
        "waitshow",
        "waittext 인증을 요청했습니다. 잠시만 기다려 주십시오.",
    };
    ASSERT_GE(host.lines.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(host.lines[i], want[i]) << i;
    for (const char* line : {"waitclose", "status 1", "log 1 서버 인증작업이 끝났습니다. 서버를 시작합니다.",
                             "notifier \n서비스를 시작합니다. 인증이 마무리 되었습니다.", "home alice",
                             "log 2 모든 사용자 리스트를 받았습니다."})
        EXPECT_TRUE(host.Has(line)) << line;
    EXPECT_EQ(host.status, 1);
    EXPECT_TRUE(servers.IsStarted());
    EXPECT_TRUE(service.Cash().IsLoggedIn("alice"));

    // The login record carries the ports the own servers really hold.
    const auto record = service.List().LastLoginRecord("alice");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->tcpPort, ntohs(servers.TcpPortNet()));
    EXPECT_EQ(record->udpPort, ntohs(servers.UdpPortNet()));
    EXPECT_NE(record->tcpPort, 0);
    EXPECT_EQ(record->title, "alice s place");
    {
        std::lock_guard<std::recursive_mutex> lock(g_pServerList->Mutex());
        CServerRecord* rec = nullptr;
        ASSERT_EQ(g_pServerList->Lookup("alice", &rec), 1);
        EXPECT_EQ(ntohs(rec->tcpPort), record->tcpPort);
    }

    // The user's stop: logouts reach both servers, everything is closed.
    chain.Disconnect();
    EXPECT_FALSE(g_bLoggedIn.load());
    EXPECT_TRUE(host.Has("log 1 사용자에 의해 서버가 종료되었습니다."));
    EXPECT_TRUE(service.List().WaitForOffline("alice", 20000));
    EXPECT_EQ(service.List().Received(code::kLogout).size(), 1u);
    // The cash server may read the logout a moment after the session closed.
    EXPECT_TRUE(service.Cash().WaitForPackets(code::kLogout, 1, 20000));
    EXPECT_EQ(service.Cash().Received(code::kLogout).size(), 1u);
    EXPECT_FALSE(servers.IsStarted());
    EXPECT_EQ(servers.TcpPortNet(), 0);
    sink.PumpFor(chain, 100);
    EXPECT_EQ(host.Count("timer"), 0u) << "a stop is no lost session";
}

TEST_F(LoginChainTest, RefusedLoginShowsItsTextsAndBarsTheReconnect) {
    struct Case {
        int status;
        const char* log;
        const char* notifier;
    } cases[] = {
        {-1, "서버에 연결하지 못했습니다. 서비스 장애", "\n\n서버에 연결하지 못했습니다. 서비스 장애"},
        {-2, "서버에 연결하지 못했습니다. 잘못된 인증정보", "\n\n인증 실패:아이디와 패스워드를 확인하세요!"},
        {-3, "서버에 연결하지 못했습니다. 이미 로그인중", "\n\n인증 실패:이미 해당 로그인중입니다!"},
        {-4, "서버에 연결하지 못했습니다. 잘못된 버젼", "\n\n인증 실패:잘못된 버젼!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        host.lines.clear();
        service.List().RefuseLogin(static_cast<std::int8_t>(c.status), "alice", 1);
        chain.DoLogin("alice", "secret12");
        ASSERT_TRUE(sink.PumpUntil(chain, [&] { return host.Has(std::string("log 1 ") + c.log); }));
        EXPECT_TRUE(host.Has(std::string("notifier ") + c.notifier));
        EXPECT_TRUE(host.Has("waitclose"));
        EXPECT_EQ(host.status, 0);
        EXPECT_TRUE(chain.ReconnectBarred());
        EXPECT_EQ(host.Has("liveupdate"), c.status == -4);
        sink.PumpFor(chain, 100);
        EXPECT_EQ(host.Count("timer"), 0u);
        EXPECT_EQ(host.Count("log 4"), 0u);
        EXPECT_FALSE(g_bLoggedIn.load());
        EXPECT_FALSE(g_pListSession->IsRunning());
    }
}

TEST_F(LoginChainTest, UnreachableListServerFailsOnceWithoutReconnect) {
    ASSERT_EQ(g_pListSession->SetServer("127.0.0.1", ClosedPort()), 0);
    chain.DoLogin("alice", "secret12");
    const std::string text =
        "세션 서버에 연결이 실패 하였습니다. 서버 점검중이거나 네트웤 상태가 좋지 않을 경우 발생 할수 있습니다.";
    ASSERT_TRUE(sink.PumpUntil(chain, [&] { return host.Has("log 1 " + text); }));
    EXPECT_TRUE(host.Has("notifier " + text));
    sink.PumpFor(chain, 100);
    EXPECT_EQ(host.Count("log 1 세션"), 1u);
    EXPECT_EQ(host.Count("timer"), 0u);
    EXPECT_FALSE(chain.ReconnectBarred());
}

TEST_F(LoginChainTest, UnreachableCashServerEndsTheListLoginToo) {
    SetCashPort(ClosedPort());
    chain.DoLogin("alice", "secret12");
    ASSERT_TRUE(sink.PumpUntil(chain, [&] { return host.Has("notifier \n\n인증 실패:결재 서버에 연결하지 못했습니다."); }));
    EXPECT_TRUE(chain.ReconnectBarred());
    EXPECT_FALSE(g_bLoggedIn.load());
    EXPECT_EQ(host.status, 0);
    // The list server does not keep listing a user whose server never started.
    EXPECT_TRUE(service.List().WaitForOffline("alice", 20000));
    EXPECT_FALSE(servers.IsStarted());
}

TEST_F(LoginChainTest, SettingsChecksStopTheLoginWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* message;
    } cases[] = {
        {"no server name", [] { g_AppDatabase.SetServerName(""); },
         "서버설명란이 비어 있습니다. [환경설정]->[필수설정]의 기본설정중 [서버설명]을 입력하세요"},
        {"no share", [] { g_AppDatabase.DeleteShareFolder("s"); },
         "옵션에 [필수설정] 설정되어 있지 않습니다. \r\n공유 폴더가 하나 이상 세팅되어 있어야합니다."},
        {"download folder missing", [this] { g_AppDatabase.SetDownloadPath(home->Str() + "/none"); },
         "다운로드 폴더가 잘못되어 있습니다. 환경설정의 [필수설정]에서 다운로드 폴더를 지정하셔야합니다."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.lines.clear();
        c.spoil();
        chain.DoLogin("alice", "secret12");
        EXPECT_TRUE(host.Has(std::string("msgbox ") + c.message));
        EXPECT_TRUE(host.Has("settings 0"));
        EXPECT_FALSE(g_pListSession->IsRunning());
        // Repair for the next case.
        g_AppDatabase.SetServerName("alice's place");
        bool exists = false;
        g_AppDatabase.AddShareFolder(&exists, "s", home->Str(), "");
        g_AppDatabase.SetDownloadPath(home->Str());
    }
    // The settings dialog's OK starts the login again, now with good settings.
    g_AppDatabase.SetServerName("");
    host.settingsOk = 1;
    host.onSettingsOk = [] { g_AppDatabase.SetServerName("fixed"); };
    chain.DoLogin("alice", "secret12");
    EXPECT_TRUE(host.Has("waitshow"));
    EXPECT_TRUE(g_pListSession->IsRunning());
}

TEST_F(LoginChainTest, SavedCredentialsNeedSavePassword) {
    g_AppDatabase.SetUserID("alice");
    g_AppDatabase.SetSavePassword(0);
    chain.DoLogin();
    EXPECT_TRUE(host.Has("msgbox 아이디와 패스워드저장 옵션이 꺼져 있습니다. 자동로그인 옵션은 해당 옵션이 "
                         "선택되어져 있어야합니다."));
    EXPECT_TRUE(host.Has("logindialog"));
    EXPECT_FALSE(g_pListSession->IsRunning());

    host.lines.clear();
    g_AppDatabase.SetSavePassword(1);
    ASSERT_EQ(g_AppDatabase.SetUserPW("secret12"), 1);
    chain.DoLogin();
    ASSERT_TRUE(sink.PumpUntil(chain, [&] { return g_bLoggedIn.load(); }));
    EXPECT_EQ(chain.UserId(), "alice");
}

TEST_F(LoginChainTest, LostListSessionStartsTheReconnectTimerWhichLogsInAgain) {
    LogIn();
    ASSERT_TRUE(service.List().DropUser("alice"));
    ASSERT_TRUE(sink.PumpUntil(chain, [&] { return host.Count("timer") == 1; }));
    EXPECT_TRUE(host.Has("timer 40000"));
    EXPECT_EQ(host.Count("log 4 세션서버로 부터 접속이 끊어졌습니다. 서버를 중지합니다. ("), 1u);
    EXPECT_FALSE(g_bLoggedIn.load());
    EXPECT_TRUE(chain.ReconnectPending());

    chain.OnReconnectTimer();
    ASSERT_TRUE(sink.PumpUntil(chain, [&] { return g_bLoggedIn.load(); }));
    EXPECT_FALSE(chain.ReconnectPending());
    EXPECT_TRUE(service.List().WaitForLogin("alice", 20000));
    EXPECT_EQ(service.Cash().LoginCount("alice"), 2u);
}

// A lost session's log line names what really ended it, read where it
// happened: a service that closes the connection is not a stale system
// error left over from an earlier call.
TEST_F(LoginChainTest, ALostSessionsLogLineNamesWhatEndedIt) {
    struct Case {
        const char* name;
        std::function<bool(TestService&)> end;
        const char* line;
    };
    const Case cases[] = {
        {"list server closes", [](TestService& s) { return s.List().DropUser("alice"); },
         "log 4 세션서버로 부터 접속이 끊어졌습니다. 서버를 중지합니다. (서버가 연결을 끊었습니다)"},
        // A header announcing more than any packet may hold.
        {"list server sends no packet",
         [](TestService& s) { return s.List().SendRawToUser("alice", {0xff, 0xff, 0x00, 0x00}); },
         "log 4 세션서버로 부터 접속이 끊어졌습니다. 서버를 중지합니다. (서버로부터 잘못된 데이터를 받았습니다)"},
        // The cash session reconnects once by itself; the service refuses
        // that one too.
        {"cash server closes",
         [](TestService& s) {
             s.Cash().Faults().DropAfterPackets(0);
             return s.Cash().DropUser("alice");
         },
         "log 4 캐쉬서버로 부터 접속이 끊어졌습니다. 서버를 중지합니다. (서버가 연결을 끊었습니다)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.Cash().Faults().Clear();
        LogIn();
        host.lines.clear();
        ASSERT_TRUE(c.end(service));
        ASSERT_TRUE(sink.PumpUntil(chain, [&] { return host.Count("log 4 ") > 0; }));
        EXPECT_TRUE(host.Has(c.line)) << (host.lines.empty() ? "" : host.lines.front());
        EXPECT_EQ(host.Count("log 4 "), 1u);
        EXPECT_FALSE(g_bLoggedIn.load());
    }
}

// The list link drops after its login answer while the cash server's
// answer is still on its way: the attempt ends as a loss (reconnect
// armed), and the late cash answer never makes it a login.
TEST_F(LoginChainTest, ListLinkLostBeforeTheCashAnswerEndsAsALossNeverLoggedIn) {
    service.Cash().Faults().DelayAnswer(code::kLoginAnswer, 800, 1);
    chain.DoLogin("alice", "secret12");
    ASSERT_TRUE(sink.PumpUntil(chain, [&] {
        const auto seen = sink.Seen();
        return std::find(seen.begin(), seen.end(), "progress 3 0") != seen.end();
    }));
    ASSERT_TRUE(service.List().DropUser("alice"));
    ASSERT_TRUE(sink.PumpUntil(chain, [&] { return host.Count("timer") == 1; }));
    // Long enough for the held cash answer to arrive and be handed over.
    sink.PumpFor(chain, 1500);
    EXPECT_FALSE(g_bLoggedIn.load());
    EXPECT_FALSE(host.Has("status 1"));
    EXPECT_FALSE(host.Has("log 1 서버 인증작업이 끝났습니다. 서버를 시작합니다."));
    EXPECT_TRUE(chain.ReconnectPending());
    EXPECT_TRUE(host.Has("timer 40000"));
    EXPECT_FALSE(g_pCashSession->IsRunning()) << "the attempt's sessions end with it";

    // The reconnect logs in again.
    chain.OnReconnectTimer();
    ASSERT_TRUE(sink.PumpUntil(chain, [&] { return g_bLoggedIn.load(); }));
    EXPECT_FALSE(chain.ReconnectPending());
    EXPECT_TRUE(service.List().WaitForLogin("alice", 20000));
}

// A server that takes the login record and never answers: the window
// ticks end the wait once the bound has passed, through the failure of the
// step that sent the record, and nothing of the attempt keeps running.
TEST_F(LoginChainTest, ALoginAnswerThatNeverComesEndsTheWaitOnceTheBoundHasPassed) {
    struct Case {
        bool cash;
        const char* log;
        const char* notifier;
    } cases[] = {
        {false, "네트워크 오류:인증 요청에 실패 했습니다.", "네트워크 오류:인증 요청에 실패 했습니다."},
        {true, "서버에 연결하지 못했습니다. 로그인요청에 실패 했습니다.",
         "결재 서버에 연결 실패하였습니다. 서버 점검 시간이거나 회선에 문제가 발생했습니다."},
    };
    g_Timing.loginAnswerTimeoutMs = 600;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cash ? "cash server" : "list server");
        host.lines.clear();
        (c.cash ? service.Cash().Faults() : service.List().Faults()).WithholdAnswer(code::kLoginAnswer, 1);
        // The report after which the record is out.
        const std::string sent = c.cash ? "progress 3 0" : "progress 1 0";
        const auto reports = [&] {
            const auto seen = sink.Seen();
            return std::count(seen.begin(), seen.end(), sent);
        };
        const auto before = reports();
        chain.DoLogin("alice", "secret12");
        ASSERT_TRUE(sink.PumpUntil(chain, [&] { return reports() > before; }));
        const auto sentAt = std::chrono::steady_clock::now();
        // Ticks within the bound change nothing.
        chain.RequestPointsTick();
        sink.PumpFor(chain, 100);
        chain.RequestPointsTick();
        EXPECT_FALSE(host.Has(std::string("log 1 ") + c.log));
        EXPECT_FALSE(host.Has("waitclose"));
        // The window's ticks, a little apart.
        for (int i = 0; i < 100 && !host.Has(std::string("log 1 ") + c.log); ++i) {
            chain.RequestPointsTick();
            sink.PumpFor(chain, 50);
        }
        ASSERT_TRUE(host.Has(std::string("log 1 ") + c.log));
        EXPECT_GE(std::chrono::steady_clock::now() - sentAt, std::chrono::milliseconds(500));
        EXPECT_TRUE(host.Has(std::string("notifier ") + c.notifier));
        EXPECT_TRUE(host.Has("waitclose"));
        EXPECT_EQ(host.status, 0);
        EXPECT_FALSE(g_bLoggedIn.load());
        EXPECT_FALSE(g_pListSession->IsRunning());
        EXPECT_FALSE(g_pCashSession->IsRunning());
        EXPECT_FALSE(servers.IsStarted());
        sink.PumpFor(chain, 200);
        chain.RequestPointsTick();
        EXPECT_EQ(host.Count(std::string("log 1 ") + c.log), 1u);
        EXPECT_FALSE(host.Has("status 1"));
    }
    // The next login, answered, is not cut short by the earlier bound.
    host.lines.clear();
    chain.DoLogin("alice", "secret12");
    ASSERT_TRUE(sink.PumpUntil(chain, [&] {
        chain.RequestPointsTick();
        return g_bLoggedIn.load();
    }));
}

TEST_F(LoginChainTest, ShowingTheLoginDialogCancelsAPendingReconnect) {
    LogIn();
    ASSERT_TRUE(service.List().DropUser("alice"));
    ASSERT_TRUE(sink.PumpUntil(chain, [&] { return chain.ReconnectPending(); }));
    chain.Connect();
    EXPECT_TRUE(host.Has("logindialog"));
    chain.OnReconnectTimer();
    EXPECT_FALSE(g_pListSession->IsRunning());
}

TEST_F(LoginChainTest, NoticeLoggedInElsewhereResets) {
    LogIn();
    ASSERT_TRUE(service.List().PushNotice("alice", 0xFFFFFFFFu));
    ASSERT_TRUE(sink.PumpUntil(chain, [&] { return !g_bLoggedIn.load(); }));
    EXPECT_TRUE(host.Has("log 4 다른곳에서 동일한 아이디로 로그인 하였습니다. 접속을 해제합니다."));
    EXPECT_EQ(host.status, 0);
    EXPECT_TRUE(service.List().WaitForOffline("alice", 20000));
}

TEST_F(LoginChainTest, NoticeLoggedInElsewhereThenALostSessionArmsNoReconnect) {
    LogIn();
    // The service tells the old connection, then drops it at once: the loss
    // is queued behind the notice before the chain saw either.
    ASSERT_TRUE(service.List().PushNotice("alice", 0xFFFFFFFFu));
    ASSERT_TRUE(service.List().DropUser("alice"));
    ASSERT_TRUE(sink.PumpUntil(chain, [&] {
        const auto seen = sink.Seen();
        return std::find(seen.begin(), seen.end(), "lost 0") != seen.end();
    }));
    sink.PumpFor(chain, 200);
    EXPECT_TRUE(host.Has("log 4 다른곳에서 동일한 아이디로 로그인 하였습니다. 접속을 해제합니다."));
    EXPECT_EQ(host.Count("timer"), 0u);
    EXPECT_FALSE(chain.ReconnectPending());
    EXPECT_TRUE(chain.ReconnectBarred());
    EXPECT_FALSE(g_bLoggedIn.load());
    EXPECT_TRUE(service.List().WaitForOffline("alice", 20000));
    EXPECT_FALSE(service.List().IsOnline("alice"));

    // The user's own login lifts the bar.
    LogIn();
    EXPECT_FALSE(chain.ReconnectBarred());
}

TEST_F(LoginChainTest, TenHangulCharactersReachTheLoginRecordWhole) {
    // Ten Hangul characters are 20 wire bytes (the ID's limit) but 30 UTF-8
    // bytes; a twelve-character password of two-byte characters would not
    // fit, six do.
    const std::string id = "가나다라마바사아자차";
    const std::string pw = "비밀번호좋아";
    std::string wireId;
    std::string wirePw;
    ASSERT_TRUE(Utf8ToCp949(id, &wireId));
    ASSERT_TRUE(Utf8ToCp949(pw, &wirePw));
    ASSERT_EQ(wireId.size(), 20u);
    service.AddUser(wireId, wirePw, 10);
    chain.DoLogin(id + "카", pw + "x");
    ASSERT_TRUE(sink.PumpUntil(chain, [&] { return g_bLoggedIn.load(); })) << testing::PrintToString(host.lines);
    EXPECT_EQ(chain.UserId(), id);
    const auto record = service.List().LastLoginRecord(wireId);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->userId, wireId);
    EXPECT_EQ(record->password, wirePw);
}

TEST_F(LoginChainTest, ResetZeroesTheThreeCountersAndStopsTheClients) {
    LogIn();
    g_nVisitors = 3;
    g_nTransfersIn = 2;
    g_nTransfersOut = 1;
    chain.Disconnect();
    EXPECT_EQ(g_nVisitors.load(), 0);
    EXPECT_EQ(g_nTransfersIn.load(), 0);
    EXPECT_EQ(g_nTransfersOut.load(), 0);
    EXPECT_EQ(servers.clientStops, 1);
}

TEST_F(LoginChainTest, BalanceIsAskedOnTheFirstTickThenEvery180) {
    LogIn();
    auto asked = [&] { return service.Cash().Received(code::kBalanceRequest).size(); };
    chain.RequestPointsTick();
    ASSERT_TRUE(service.Cash().WaitForPackets(code::kBalanceRequest, 1, 20000));
    for (int i = 0; i < 179; ++i)
        chain.RequestPointsTick();
    EXPECT_EQ(chain.BalanceTicks(), 180);
    chain.RequestPointsTick();
    ASSERT_TRUE(service.Cash().WaitForPackets(code::kBalanceRequest, 2, 20000));
    EXPECT_EQ(asked(), 2u);
}

TEST_F(LoginChainTest, BusyFixedPortFailsWithTheTcpText) {
    // Something else holds the LISTENPORT.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    g_AppDatabase.SetAUTOPORT(0);
    g_AppDatabase.SetLISTENPORT(ntohs(a.sin_port));
    chain.DoLogin("alice", "secret12");
    ASSERT_TRUE(sink.PumpUntil(chain, [&] { return host.Has("log 1 서버에 연결하지 못했습니다. TCP포트를 열수 없습니다."); }));
    EXPECT_TRUE(host.Has("notifier \n서버에 연결하지 못 했습니다. TCP포트를 열수 없습니다."));
    EXPECT_FALSE(g_pListSession->IsRunning());
    ::close(fd);
}

// Another process holds "velodar.dat" (a backup, a database viewer) as the
// login asks for the shared-folder count: busy, not broken. The chain's
// thread never waits for it; the wait dialog says what the login waits for
// and it goes on when the file is let go, with the given credentials and
// with the saved ones alike.
TEST_F(LoginChainTest, ALoginDuringAHeldDatabaseWaitsOffTheChainsThreadAndCompletesAfterIt) {
    SaveCredentials();
    host.offThread = &sink;
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "given" : "saved");
        host.lines.clear();
        auto hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/" + kAppDatabaseFile);
        ASSERT_TRUE(hold->ok);
        const auto asked = std::chrono::steady_clock::now();
        LogInWith(given);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, test::kHeldFileAtOnce) << "the chain's thread waited";
        EXPECT_TRUE(host.Has("dbwait"));
        EXPECT_TRUE(chain.WaitingForDatabase());
        EXPECT_TRUE(host.Has(std::string("waittext ") + kLoginDatabaseWaitText));
        EXPECT_TRUE(host.Has("waitshow"));
        EXPECT_FALSE(g_pListSession->IsRunning());
        // Longer than a statement's own wait for the file: the chain's thread
        // goes on meanwhile, and nothing gives up or ends.
        sink.PumpFor(chain, CSqlDatabase::kBusyWaitMs + 1000);
        EXPECT_TRUE(chain.WaitingForDatabase());
        EXPECT_EQ(host.Count("exit"), 0u);
        EXPECT_EQ(host.Count("msgbox"), 0u);
        hold.reset();
        ASSERT_TRUE(sink.PumpUntil(chain, [&] { return g_bLoggedIn.load(); }, 20000)) << "no login after the hold";
        EXPECT_FALSE(chain.WaitingForDatabase());
        EXPECT_EQ(chain.UserId(), "alice");
        EXPECT_EQ(host.Count("exit"), 0u);
        EXPECT_EQ(host.status, 1);
        ASSERT_TRUE(service.List().WaitForLogin("alice", 20000));
        chain.ResetConnection();
        ASSERT_TRUE(sink.PumpUntil(chain, [&] { return !service.List().IsOnline("alice"); }, 10000));
    }
}

// Held for longer than the database's bound: the login is given up in the
// program's words (a box and the log), nothing ends, and the next login
// works once the file was let go. The same with the default host, which
// waits on the chain's own thread.
TEST_F(LoginChainTest, AHoldPastTheBoundGivesTheLoginUpInWordsAndTheNextLoginWorks) {
    g_Timing.databaseStepBoundMs = 1500;
    for (const bool offThread : {true, false}) {
        SCOPED_TRACE(offThread ? "off the chain's thread" : "on it");
        host.offThread = offThread ? &sink : nullptr;
        host.lines.clear();
        auto hold = std::make_unique<test::CHeldDatabaseFile>(home->Str() + "/" + kAppDatabaseFile);
        ASSERT_TRUE(hold->ok);
        chain.DoLogin("alice", "secret12");
        const std::string box = std::string("msgbox ") + kLoginDatabaseHeldText;
        ASSERT_TRUE(sink.PumpUntil(chain, [&] { return host.Has(box); }, 20000)) << "no word past the bound";
        EXPECT_TRUE(host.Has(std::string("log 4 ") + kLoginDatabaseHeldText));
        EXPECT_EQ(host.Count("exit"), 0u);
        EXPECT_EQ(host.status, 0);
        EXPECT_FALSE(chain.WaitingForDatabase());
        EXPECT_FALSE(chain.Attempting());
        EXPECT_FALSE(g_bLoggedIn.load());
        EXPECT_FALSE(g_pListSession->IsRunning());
        // The wait dialog (shown while the read waited off the thread) went
        // before the box.
        if (offThread) {
            EXPECT_EQ(host.Count("waitshow"), host.Count("waitclose"));
        }
        hold.reset();
        LogIn();
        EXPECT_EQ(host.Count("exit"), 0u);
        chain.ResetConnection();
        ASSERT_TRUE(sink.PumpUntil(chain, [&] { return !service.List().IsOnline("alice"); }, 10000));
    }
}

// A damaged "velodar.dat" is not a busy one: the count fails at once and is
// the database failure (its box, then the end), on either path.
TEST_F(LoginChainTest, ADamagedDatabaseIsStillTheFailureNotAHeldOne) {
    {
        // Another program writes over the file's head.
        std::fstream file(home->Str() + "/" + kAppDatabaseFile, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.is_open());
        const std::string garbage(4096, '\x5a');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    SaveCredentials();
    host.offThread = &sink;
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "given" : "saved");
        host.lines.clear();
        const auto asked = std::chrono::steady_clock::now();
        LogInWith(given);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, test::kHeldFileAtOnce);
        EXPECT_FALSE(host.Has("dbwait")) << "a damaged file was taken for a held one";
        const std::vector<std::string> want = {
            "status 2",
            given ? "msgbox 어플리케이션의 구성 요소가 파괴되었습니다" : "msgbox 치명적인 오류!공유폴더의 전체수를 읽지 못했습니다.",
            "exit -1",
        };
        EXPECT_EQ(host.lines, want);
        EXPECT_FALSE(g_pListSession->IsRunning());
    }
}
