/*
 * Gives the node tests their shared steps. SetUp starts the service; StartNode launches a node
 * process pointed at the service's ports and prepares its share and download folders. The other
 * helpers drive a node by text commands and wait for its event lines. The queue helpers read the
 * bracketed rows of a "queue" answer, while RtflRows, WriteFile and Sha256 check files and the
 * resume database from outside the process. Each waiting helper reads lines from a count taken
 * before its command, so older lines never satisfy it.
 */
#include "NodeFixture.h"

#include <nettle/sha2.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace velodar::nodetest {

void NodeFixture::SetUp() { ASSERT_TRUE(service.Start()); }

std::unique_ptr<NodeProcess> NodeFixture::StartNode(const std::string& name, const std::vector<std::string>& extra) {
    auto node = std::make_unique<NodeProcess>();
    const std::string home = Home(name);
    const auto p = service.Ports();
    // A search counts the replies that come within its late window; on a
    // loaded machine (or under the sanitizers) a responder's reply may take
    // longer than the program's own second, so the window is two.
    std::vector<std::string> args = {"--home", home, "--list-host", "127.0.0.1", "--list-port", std::to_string(p.list),
                                     "--cash-port", std::to_string(p.cash), "--probe-port", std::to_string(p.probe),
                                     "--auth-port", std::to_string(p.auth), "--poll-ms", "2",
                                     "--connect-timeout-ms", "2000", "--reset-pause-ms", "5",
                                     "--transfer-pause-ms", "5", "--transfer-io-ms", "4000",
                                     "--accept-poll-ms", "20", "--responder-poll-ms", "5",
                                     "--search-late-steps", "2000"};
    // A test's own flags follow the defaults, as the core test's --search-late-steps does.
    args.insert(args.end(), extra.begin(), extra.end());
    if (!node->Start(args))
        return nullptr;
    // The folders are created only after the process has started, and before the share add command
    // names them.
    std::filesystem::create_directories(Share(name));
    std::filesystem::create_directories(Down(name));
    for (const std::string& cmd : {"set ServerName " + name, std::string("set AUTOPORT 1"),
                                   "share add s " + Share(name).string(), "set DownloadPath " + Down(name).string()}) {
        const std::string r = node->Command(cmd);
        // A share that already exists counts as success, so a node started again on the same home
        // passes.
        if (r.rfind("ok ", 0) != 0 && r != "error share add s exists") {
            ADD_FAILURE() << cmd << " -> " << r;
            return nullptr;
        }
    }
    return node;
}

void NodeFixture::LogIn(NodeProcess& node, const std::string& id, const std::string& pw) {
    // The line count is taken before connect so that only events of this log-in match.
    const size_t from = node.LineCount();
    ASSERT_EQ(node.Command("connect " + id + " " + pw), "ok connect " + id);
    // Progress step 4 with status 0 and then listdone must both arrive, each within 8 seconds,
    // before status is checked.
    ASSERT_FALSE(node.WaitFor("event progress 4 0", 8000, from).empty());
    ASSERT_FALSE(node.WaitFor("event listdone", 8000, from).empty());
    ASSERT_EQ(node.Command("status").rfind("ok status loggedin 1", 0), 0u);
}

void NodeFixture::RefreshList(NodeProcess& node) {
    const size_t from = node.LineCount();
    ASSERT_EQ(node.Command("list"), "ok list");
    ASSERT_FALSE(node.WaitFor("event listdone", 8000, from).empty());
}

void NodeFixture::Ok(NodeProcess& node, const std::string& command) {
    const std::string r = node.Command(command);
    EXPECT_EQ(r.rfind("ok ", 0), 0u) << command << " -> " << r;
}

std::string NodeFixture::WaitQueue(NodeProcess& node, const std::function<bool(const std::string&)>& done,
                                   int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string last;
    for (;;) {
        // The count is taken before each query, so the wait below looks only at lines that came
        // after it.
        const size_t from = node.LineCount();
        last = node.Command("queue");
        if (done(last))
            return last;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // Past the deadline the last answer is returned even though done rejected it, so the
        // caller's own assertion shows it.
        if (left <= 0)
            return last;
        // Any transfer report may change the answer; the bound is short so a
        // byte counter that moved without a report is seen too.
        node.WaitFor("event clienttransfers", static_cast<int>(std::min<long long>(left, 200)), from + 1);
    }
}

// Finds the bracketed row whose name matches exactly. The name is all text after the six fields up
// to " | ", so names with spaces work; the result is empty when no row matches or a bracket is
// left unclosed.
std::string NodeFixture::QueueEntry(const std::string& queue, const std::string& name) {
    size_t at = 0;
    while ((at = queue.find('[', at)) != std::string::npos) {
        const size_t end = queue.find(']', at);
        if (end == std::string::npos)
            break;
        const std::string entry = queue.substr(at + 1, end - at - 1);
        // [PEER MODE STATE SIZE DONE FOLDER NAME | STATUS]
        std::istringstream in(entry);
        std::string peer, mode, state, size, doneBytes, folder;
        in >> peer >> mode >> state >> size >> doneBytes >> folder;
        std::string rest;
        std::getline(in, rest);
        const size_t bar = rest.find(" | ");
        std::string itemName = rest.substr(0, bar);
        // Drops the single space that getline leaves after the folder field.
        if (!itemName.empty() && itemName[0] == ' ')
            itemName.erase(0, 1);
        if (itemName == name)
            return entry;
        at = end + 1;
    }
    return {};
}

// Returns the third field as a number, or -1 when the row is missing.
int NodeFixture::QueueState(const std::string& queue, const std::string& name) {
    const std::string e = QueueEntry(queue, name);
    if (e.empty())
        return -1;
    std::istringstream in(e);
    std::string peer;
    int mode = 0, state = -1;
    in >> peer >> mode >> state;
    return state;
}

// Returns the fifth field, the bytes done, or -1 when the row is missing; for "[bob 0 1 8388608
// 4096 \s big.bin]" it returns 4096.
long long NodeFixture::QueueDone(const std::string& queue, const std::string& name) {
    const std::string e = QueueEntry(queue, name);
    if (e.empty())
        return -1;
    std::istringstream in(e);
    std::string peer;
    int mode = 0, state = 0;
    long long size = 0, done = -1;
    in >> peer >> mode >> state >> size >> done;
    return done;
}

// Counts RTFL rows read-only, waiting up to two seconds on a lock; returns -1 when open, prepare
// or step fails. The where text is pasted into the SQL as given.
int NodeFixture::RtflRows(const std::string& home, const std::string& where) {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2((home + "/rtfl.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = "SELECT COUNT(*) FROM RTFL WHERE " + where;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

void NodeFixture::WriteFile(const std::filesystem::path& path, size_t size, unsigned seed) {
    std::filesystem::create_directories(path.parent_path());
    // The same seed always gives the same bytes, so the content can be rebuilt or compared; each
    // byte is the low eight bits of one 32-bit draw.
    std::mt19937 gen(seed);
    std::string data(size, '\0');
    for (auto& c : data)
        c = static_cast<char>(gen());
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Returns the lowercase hex digest of 64 characters, or an empty string when the file cannot be
// opened.
std::string NodeFixture::Sha256(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    sha256_ctx ctx;
    sha256_init(&ctx);
    char buf[65536];
    // The last read may fill only part of buf; gcount covers that, and a zero count adds nothing.
    while (in) {
        in.read(buf, sizeof buf);
        sha256_update(&ctx, static_cast<size_t>(in.gcount()), reinterpret_cast<const uint8_t*>(buf));
    }
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    std::string hex;
    char two[3];
    for (uint8_t b : digest) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

} // namespace velodar::nodetest
