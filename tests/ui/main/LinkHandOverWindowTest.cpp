// The main window offscreen on a real application core, logged in at the
// test service, with bob a velodar-node that serves files: links handed
// over while one link's replace question is up each get their own turn
// and their own question, 취소 answering its link only; links handed over
// while the login dialog is up and while the login is under way are all
// opened, in order, once the login's server list has come.

#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/EngineTiming.h"
#include "engine/core/Globals.h"
#include "engine/core/TransferState.h"
#include "engine/serverlist/ServerList.h"
#include "engine/serverlist/ServerListCopy.h"
#include "engine/transfer/TransferManager.h"
#include "nodetest/NodeProcess.h"
#include "support/qt/LiveCore.h"

using namespace velodar;
namespace fs = std::filesystem;

namespace {

constexpr int kSize = 6000;

std::string FileLink(const std::string& name) {
    return "vel://|file|bob|\\s|" + name + "|" + std::to_string(kSize) + "|/";
}

// The bytes bob serves as `name`.
std::string BytesOf(const std::string& name) {
    std::string data(kSize, '\0');
    for (int i = 0; i < kSize; ++i)
        data[i] = static_cast<char>(name[2] * 31 + i * 7);
    return data;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Login dialogs that run a step of the test while they are "open" (inside
// the window's modal call) and while the login's wait is shown.
class HookedLogin : public test::ScriptedLogin {
public:
    CLoginAnswer RunLogin(QWidget* parent) override {
        if (whileOpen)
            whileOpen();
        return ScriptedLogin::RunLogin(parent);
    }
    void ShowWait(QWidget* parent) override {
        ScriptedLogin::ShowWait(parent);
        if (whileWaiting) {
            auto step = std::move(whileWaiting);
            whileWaiting = nullptr;
            step();
        }
    }
    std::function<void()> whileOpen;
    std::function<void()> whileWaiting;
};

// Answers the program's message boxes as they come, one answer each from
// the script (a button, or Escape), and runs a step while the first is up.
class BoxAnswers {
public:
    enum EAnswerBy { Yes, No, Cancel, Escape };

    explicit BoxAnswers(std::vector<EAnswerBy> script) : m_script(std::move(script)) {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible() || m_seen.contains(box))
                    continue;
                m_seen.push_back(box);
                texts.push_back(box->text().toStdString());
                if (texts.size() == 1 && whileFirstUp)
                    whileFirstUp();
                const EAnswerBy by = texts.size() <= m_script.size() ? m_script[texts.size() - 1] : Cancel;
                if (by == Escape) {
                    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(box, &escape);
                } else if (QAbstractButton* button = box->button(by == Yes   ? QMessageBox::Yes
                                                                 : by == No ? QMessageBox::No
                                                                            : QMessageBox::Cancel)) {
                    button->click();
                } else {
                    box->done(0);
                }
            }
        });
        m_poll.start(10);
    }

    std::vector<std::string> texts;
    std::function<void()> whileFirstUp;

private:
    std::vector<EAnswerBy> m_script;
    QTimer m_poll;
    QList<QPointer<QMessageBox>> m_seen;
};

class LinkHandOverWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::LiveCoreOptions options;
        options.users.push_back({"bob", "pw2", 500});
        options.programFolder = "alice";
        options.serverName = "alice";
        live.StartService(options);
        ASSERT_FALSE(HasFatalFailure());
        g_Timing.transferConnectPauseMs = 5;
        g_Timing.transferBalancePauseMs = 5;
        bobHome = fs::path(live.TempPath()) / "bob";
        fs::create_directories(bobHome / "share");
        fs::create_directories(bobHome / "down");
        const auto p = service.Ports();
        ASSERT_TRUE(bob.Start(test::NodeArgs(bobHome.string(), p,
                                             {"--poll-ms", "2", "--accept-poll-ms", "20", "--transfer-pause-ms", "5"})));
        for (const std::string& cmd :
             {std::string("set ServerName bob"), std::string("set AUTOPORT 1"),
              "share add s " + (bobHome / "share").string(), "set DownloadPath " + (bobHome / "down").string()})
            ASSERT_EQ(bob.Command(cmd).rfind("ok", 0), 0u) << cmd;
        ASSERT_EQ(bob.Command("connect bob pw2"), "ok connect bob");
        ASSERT_FALSE(bob.WaitFor("event listdone", 10000).empty());

        live.StartCore();
        ASSERT_FALSE(HasFatalFailure());
        live.core.LoadSettings();
        live.OpenWindow(dialogs);
        down = fs::path(live.Home()) / "down";
    }
    void TearDown() override {
        live.StopCore();
        g_TransferManager.Clear();
        bob.Quit();
        live.Stop();
    }

    void Serve(const std::string& name) { std::ofstream(bobHome / "share" / name, std::ios::binary) << BytesOf(name); }
    void HandOver(const std::string& name) { window->OnLinkHandedOver(0, QByteArray::fromStdString(FileLink(name))); }
    bool BobListed() { return g_pServerList && FindServerAddress(*g_pServerList, "bob").has_value(); }

    // Bob's queue as the transfer list holds it: names in queue order.
    std::vector<std::string> BobsQueue() {
        std::vector<std::string> names;
        for (const auto& queue : g_TransferManager.Snapshot())
            if (queue.peerId == "bob")
                for (const auto& item : queue.items)
                    names.push_back(item.name);
        return names;
    }
    std::optional<int> State(const std::string& name) {
        for (const auto& queue : g_TransferManager.Snapshot())
            if (queue.peerId == "bob")
                for (const auto& item : queue.items)
                    if (item.name == name)
                        return item.state;
        return std::nullopt;
    }
    bool Settled(const std::string& name) {
        const std::optional<int> state = State(name);
        return state && (*state & (TRANSFER_FAILED | TRANSFER_CANCELLED | TRANSFER_DONE));
    }
    bool Arrived(const std::string& name) { return ReadFile(down / name) == BytesOf(name); }

    test::LiveCore live;
    testservice::TestService& service = live.service;
    nodetest::NodeProcess bob;
    HookedLogin dialogs;
    std::unique_ptr<CMainDlg>& window = live.window;
    fs::path bobHome, down;
};

} // namespace

// Four of bob's names are in the list already (their downloads failed: bob
// had not the files then). Their links are handed over again, three of
// them and a new name while the first one's question is up: each of the
// four asks its own question, in the order they came, and each answer acts
// on its own link only; 취소 on the first ends only that link's command.
TEST_F(LinkHandOverWindowTest, EachLinkHandedOverDuringAQuestionGetsItsOwnTurnAndItsOwnAnswer) {
    live.LogIn(dialogs, 15000);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(test::Spin([&] { return BobListed(); }, 10000)) << "bob is not on the list";
    const std::vector<std::string> old = {"b_1.bin", "b_2.bin", "b_3.bin", "b_4.bin"};
    for (const std::string& name : old)
        HandOver(name);
    ASSERT_EQ(BobsQueue(), old);
    ASSERT_TRUE(test::Spin([&] {
        for (const std::string& name : old)
            if (!Settled(name))
                return false;
        return true;
    }, 20000)) << "the first downloads did not end";
    for (const char* name : {"b_1.bin", "b_2.bin", "b_3.bin", "b_4.bin", "b_5.bin"})
        Serve(name);

    // 취소 on b_1, 예 on b_2, Escape on b_3, 아니요 on b_4.
    BoxAnswers boxes({BoxAnswers::Cancel, BoxAnswers::Yes, BoxAnswers::Escape, BoxAnswers::No});
    std::vector<std::size_t> waitingAtFirst;
    boxes.whileFirstUp = [&] {
        for (const char* name : {"b_2.bin", "b_3.bin", "b_4.bin", "b_5.bin"})
            HandOver(name);
        waitingAtFirst.push_back(window->PendingLinks().size());
    };
    bool returned = false;
    QTimer::singleShot(0, [&] {
        HandOver("b_1.bin");
        returned = true;
    });
    ASSERT_TRUE(test::Spin([&] { return returned; }, 20000)) << "the hand-over did not come back";
    // Every question is asked within the hand-over's own turn on this
    // thread: with it back, there are no more.
    EXPECT_EQ(waitingAtFirst, std::vector<std::size_t>{4u}) << "the links handed over during the box did not wait";
    ASSERT_EQ(boxes.texts.size(), 4u) << "one question for each name already in the list";
    for (const std::string& text : boxes.texts)
        EXPECT_NE(text.find("동일한 이름의 파일이 목록에 존재합니다."), std::string::npos) << text;
    EXPECT_TRUE(window->PendingLinks().empty());

    // b_5 is queued and comes; b_2 (예) is fetched again and comes; b_1
    // (취소), b_3 (Escape) and b_4 (아니요) stay as they were.
    EXPECT_TRUE(test::Spin([&] { return Arrived("b_5.bin") && Arrived("b_2.bin"); }, 20000))
        << "b_5.bin or b_2.bin did not come";
    const std::vector<std::string> queue = BobsQueue();
    EXPECT_EQ(std::count(queue.begin(), queue.end(), "b_5.bin"), 1) << "b_5.bin queued once";
    EXPECT_EQ(queue.size(), 5u);
    for (const char* name : {"b_1.bin", "b_3.bin", "b_4.bin"}) {
        EXPECT_FALSE(fs::exists(down / name)) << name;
        EXPECT_TRUE(State(name).has_value()) << name;
    }
}

// Bob's files are handed over while logged out: the first opens the login
// dialog, two more come while it is up and one while the login is under
// way. One dialog only, and the login's server list opens all four, in the
// order they came, once each.
TEST_F(LinkHandOverWindowTest, LinksHandedOverDuringTheLoginDialogAndTheLoginAreAllOpenedAfterIt) {
    for (const char* name : {"c_1.bin", "c_2.bin", "c_3.bin", "c_4.bin"})
        Serve(name);
    // The start's own dialog, cancelled: logged out, no dialog open.
    window->Initialise();
    ASSERT_TRUE(test::Spin([&] { return dialogs.logins == 1; }, 10000)) << "the start showed no login dialog";
    ASSERT_FALSE(g_bLoggedIn.load());

    dialogs.whileOpen = [&] {
        EXPECT_TRUE(window->Chain().LoginDialogOpen());
        HandOver("c_2.bin");
        HandOver("c_3.bin");
        dialogs.answer = {true, "alice", "secret12", ""};
    };
    dialogs.whileWaiting = [&] {
        EXPECT_TRUE(window->Chain().Attempting());
        HandOver("c_4.bin");
    };
    HandOver("c_1.bin");
    ASSERT_TRUE(test::Spin([&] { return BobsQueue().size() == 4; }, 20000))
        << "the links were not all opened after the login";
    EXPECT_EQ(BobsQueue(), (std::vector<std::string>{"c_1.bin", "c_2.bin", "c_3.bin", "c_4.bin"}));
    EXPECT_EQ(dialogs.logins, 2) << "one login dialog for the hand-overs";
    for (const char* name : {"c_1.bin", "c_2.bin", "c_3.bin", "c_4.bin"})
        EXPECT_TRUE(test::Spin([&] { return Arrived(name); }, 20000)) << name;
    EXPECT_TRUE(window->PendingLinks().empty());
    // The next server list opens none again.
    window->OnEngineServerListDone();
    EXPECT_EQ(BobsQueue().size(), 4u);
    EXPECT_EQ(dialogs.logins, 2);
}

// The login dialog closed without a login drops what waited for it (and
// the links handed over while it was up); no second dialog follows from
// them, and a later link opens the dialog again.
TEST_F(LinkHandOverWindowTest, ALoginDialogClosedWithoutALoginDropsTheLinksThatWaitedForIt) {
    window->Initialise();
    ASSERT_TRUE(test::Spin([&] { return dialogs.logins == 1; }, 10000));
    dialogs.whileOpen = [&] { HandOver("d_2.bin"); };
    HandOver("d_1.bin");
    ASSERT_TRUE(test::Spin([&] { return !window->Chain().LoginDialogOpen() && window->Queue().Waiting() == 0 &&
                                        !window->Queue().Busy(); }, 10000));
    EXPECT_EQ(dialogs.logins, 2);
    EXPECT_TRUE(window->PendingLinks().empty());
    dialogs.whileOpen = nullptr;
    HandOver("d_3.bin");
    EXPECT_TRUE(test::Spin([&] { return dialogs.logins == 3; }, 10000)) << "a later link showed no dialog";
}
