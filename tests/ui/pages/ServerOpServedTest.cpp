// The page over the real own file server on loopback: a visitor's download
// shows as a completed "UP" row with its size, and is logged in the
// completed list only while the page's check box is on; the page's stop
// ends a running download, which then shows as failed.

#include "ui/pages/ServerOpPage.h"

#include <QApplication>
#include <QCheckBox>

#include <gtest/gtest.h>

#include <thread>

#include "PagesTestHost.h"
#include "controls/report/ListCtrlEx.h"
#include "engine/fileserver/CompleteListDB.h"
#include "engine/fileserver/FileServerFixture.h"

using namespace velodar;

namespace {

// Builds on the file server fixture's home folder, music folder and port; each test gets a fresh
// page and a completed-list database opened in that home.
class ServerOpServedTest : public test::FileServerTest {
protected:
    void SetUp() override {
        test::FileServerTest::SetUp();
        // The database is opened before the page is made, and the ASSERT ends SetUp on failure, so
        // no page exists when there is nowhere for a logged download to go.
        ASSERT_TRUE(g_CompleteListDB.Open((home / CCompleteListDB::kFileName).string()));
        page = std::make_unique<CTransferTabDlg>(host, &ui);
    }
    void TearDown() override {
        // The page goes first, then the server, and only then the global database and served list;
        // both globals outlive a test, so clearing them keeps the next test's row 0 from being
        // this test's entry.
        page.reset();
        test::FileServerTest::TearDown();
        g_CompleteListDB.Close();
        // Under the list's lock, entries are removed from the back so the indexes still to visit
        // never shift, and each entry's session pointer is cleared before it is removed.
        CServedTransferList::CLock lock(g_ServedTransferList);
        for (std::size_t i = g_ServedTransferList.Count(); i > 0; --i) {
            g_ServedTransferList.At(i - 1)->session = nullptr;
            g_ServedTransferList.RemoveEntry(g_ServedTransferList.At(i - 1));
        }
    }
    // A whole download by that user; the bytes that came.
    std::size_t Download(const std::string& user, const std::string& path) {
        // Opens a peer on the fixture's port as a download session, sends one request and needs an
        // OK status back; any failure on the way returns 0, which a test's size check then reports
        // as a mismatch.
        test::CTestPeer peer(port);
        if (peer.Hello(user, PEER_SESSION_DOWNLOAD) != PEER_OK)
            return 0;
        CPeerDownloadRequest request;
        request.path = path;
        if (!peer.Send(BuildDownloadRequest(request)))
            return 0;
        auto answer = peer.Recv();
        std::uint8_t status = 1;
        if (!answer || !ParseStatusOnly(answer->payload, &status) || status != PEER_OK)
            return 0;
        std::size_t got = 0;
        char buf[65536];
        // Raw bytes are counted until the server closes the socket (0) or the read fails
        // (negative), so a stopped download returns fewer bytes than the file holds.
        for (;;) {
            const int n = peer.Socket().Recv(buf, sizeof buf);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }
    // Waits on the window thread until the page shows that row state.
    bool RowShows(int row, const QString& state) {
        // Each poll pumps Qt events and has the page refill its list from the served entries; the
        // row must exist and its state column must equal the text, or false once the wait gives
        // up.
        return test::WaitFor([&] {
            QApplication::processEvents();
            page->RefillTransferList();
            return page->Model().rowCount() > row &&
                   page->Model().index(row, SERVED_COL_STATE).data().toString() == state;
        });
    }
    // Reads the model as it stands, without a refill, so callers wait with RowShows first.
    QString Cell(int row, int column) const { return page->Model().index(row, column).data().toString(); }

    test::RecordingHost host;
    test::RecordingOpUi ui;
    std::unique_ptr<CTransferTabDlg> page;
};

} // namespace

TEST_F(ServerOpServedTest, AServedDownloadShowsCompleteAndIsLoggedOnlyWithTheCheckBox) {
    test::WriteFile(music / "a.bin", std::string(12345, 'a'));
    test::WriteFile(music / "b.bin", std::string(777, 'b'));
    ASSERT_FALSE(page->SaveCheck()->isChecked());
    ASSERT_EQ(Download("B", "\\Music\\a.bin"), 12345u);
    // Sizes show thousands separators: 12345 bytes become "12,345", and amount equal to size gives
    // 100 %.
    ASSERT_TRUE(RowShows(0, QStringLiteral("전송완료")));
    EXPECT_EQ(Cell(0, SERVED_COL_DIRECTION), QStringLiteral("UP"));
    EXPECT_EQ(Cell(0, SERVED_COL_PEER), QStringLiteral("B"));
    EXPECT_EQ(Cell(0, SERVED_COL_NAME), QStringLiteral("a.bin"));
    EXPECT_EQ(Cell(0, SERVED_COL_SIZE), QStringLiteral("12,345"));
    EXPECT_EQ(Cell(0, SERVED_COL_AMOUNT), QStringLiteral("12,345"));
    EXPECT_EQ(Cell(0, SERVED_COL_PROGRESS), QStringLiteral("100 %"));
    std::vector<CCompleteRecord> rows;
    ASSERT_TRUE(g_CompleteListDB.ReadAll(&rows));
    EXPECT_TRUE(rows.empty()) << "the check box is off";

    // Clicked through the button, as a user would, rather than set directly.
    page->SaveCheck()->click();
    ASSERT_TRUE(page->SaveCheck()->isChecked());
    ASSERT_EQ(Download("B", "\\Music\\b.bin"), 777u);
    // The first row stays, so the second download lands at row 1.
    ASSERT_TRUE(RowShows(1, QStringLiteral("전송완료")));
    // Polled because the record may be written after the row shows complete; exactly one record
    // also shows the first download was never logged later.
    ASSERT_TRUE(test::WaitFor([&] { return g_CompleteListDB.ReadAll(&rows) && rows.size() == 1; }));
    EXPECT_EQ(rows[0].op, "UP");
    EXPECT_EQ(rows[0].userId, "B");
    EXPECT_EQ(rows[0].fileName, "b.bin");
    EXPECT_EQ(rows[0].fileSize, "777");
}

TEST_F(ServerOpServedTest, StopFromThePageEndsARunningDownload) {
    test::WriteFile(music / "big.bin", std::string(8 << 20, 'x'));
    page->SpeedSlider()->setValue(10); // 20 ms a piece: long enough to stop
    ASSERT_EQ(g_nLimitSpeed.load(), 10);
    std::size_t got = 0;
    // Download blocks until the socket closes, so it runs on its own thread while this thread
    // pumps the page's events and sends the stop.
    std::thread visitor([&] { got = Download("B", "\\Music\\big.bin"); });
    const bool running = RowShows(0, QStringLiteral("전송중"));
    // Without a running row no stop is sent, but the thread is still joined before the ASSERT,
    // since a joinable std::thread destroyed at test end would terminate the program.
    if (running) {
        page->TransferList()->selectionModel()->select(page->Model().index(0, 0),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        page->RunServedCommand(CMD_SERVED_STOP);
    }
    visitor.join();
    ASSERT_TRUE(running);
    // Fewer than all 8,388,608 bytes shows the stop cut the transfer short.
    EXPECT_LT(got, std::size_t(8) << 20);
    EXPECT_TRUE(RowShows(0, QStringLiteral("전송실패")));
}
