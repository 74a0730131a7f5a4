#pragma once
// Nodes of the peer tests: velodar-node processes against one test service,
// each in its own program folder below a temporary folder, with the
// engine's waits shortened through the node's options, a shared folder "s"
// and a download folder "down".

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NodeProcess.h"
#include "service/TestService.h"
#include "support/TempDir.h"

namespace velodar::nodetest {

class NodeFixture : public ::testing::Test {
protected:
    void SetUp() override;

    std::string Home(const std::string& name) const { return dir.Str() + "/" + name; }
    std::filesystem::path Share(const std::string& name) const { return std::filesystem::path(Home(name)) / "share"; }
    std::filesystem::path Down(const std::string& name) const { return std::filesystem::path(Home(name)) / "down"; }

    // Starts the node of that name (again, after a quit: same folder) and
    // gives it its server name, shared folder and download folder.
    std::unique_ptr<NodeProcess> StartNode(const std::string& name, const std::vector<std::string>& extra = {});
    // Logs in and waits for the first server list.
    void LogIn(NodeProcess& node, const std::string& id, const std::string& pw);
    // Asks for the server list again and waits for its end.
    void RefreshList(NodeProcess& node);
    // Runs the command, expecting "ok ...".
    void Ok(NodeProcess& node, const std::string& command);

    // Runs "queue" until the output satisfies `done`, waiting for the next
    // transfer report between two tries; the last output.
    std::string WaitQueue(NodeProcess& node, const std::function<bool(const std::string&)>& done,
                          int timeoutMs = 15000);
    // The [..] entry of the queue output whose name is `name` ("" if none).
    static std::string QueueEntry(const std::string& queue, const std::string& name);
    // The state of that entry, -1 when absent.
    static int QueueState(const std::string& queue, const std::string& name);
    // Bytes done of that entry, -1 when absent.
    static long long QueueDone(const std::string& queue, const std::string& name);

    // Rows of "rtfl.db" in a program folder that match the WHERE clause.
    static int RtflRows(const std::string& home, const std::string& where = "1");

public:
    // File helpers that tests without a node fixture use too.
    // A file of `size` pseudo-random bytes (its folders made first).
    static void WriteFile(const std::filesystem::path& path, size_t size, unsigned seed);
    // Hex SHA-256 of a file ("" when it cannot be read).
    static std::string Sha256(const std::filesystem::path& path);

protected:
    test::TempDir dir;
    testservice::TestService service;
};

} // namespace velodar::nodetest
