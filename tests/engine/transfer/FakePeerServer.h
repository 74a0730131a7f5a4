#pragma once
// A scripted file server of a peer on 127.0.0.1 for the worker's tests: it
// accepts conversations one after the other on its own thread, answers the
// hello, the file information, the download and the upload as told, and
// records what the client asked for.

#include "engine/net/PacketSocket.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velodar::test {

struct FakePeerScript {
    std::uint8_t helloStatus = 0;
    std::uint8_t fileInfoStatus = 0;
    std::uint32_t permissions = 3;
    std::uint8_t downloadStatus = 0;
    std::string fileBytes;       // the served file
    std::int64_t announcedSize = -1; // -1: the file's own size
    std::int64_t cutAfter = -1;  // close the stream after this many bytes of a run
    bool stallAfterHello = false; // answer nothing after the hello
    std::uint64_t uploadHave = 0; // offset answered to an upload
    int fileInfoRepeats = 1;      // file-information answers sent per request
    bool holdData = false;        // the file's bytes wait for Release() after the download answer
};

struct FakePeerLog {
    std::vector<std::string> paths;     // paths of file-info and upload requests
    std::vector<std::uint64_t> offsets; // download request offsets
    std::vector<std::uint64_t> tickets;
    std::uint64_t uploadSize = 0;       // the upload start's size field
    std::string uploadPath;
    std::string uploaded;               // bytes received by an upload
    int hellos = 0;
    int helloType = 0;
};

class FakePeerServer {
public:
    explicit FakePeerServer(FakePeerScript script);
    ~FakePeerServer();
    // Network order, as the server list holds them.
    std::uint32_t Address() const;
    std::uint16_t Port() const;
    FakePeerLog Log();
    void SetScript(const FakePeerScript& script);
    // Lets the held bytes of a download go.
    void Release();

private:
    void Run();
    void Serve(CPacketSocket& client);

    CTcpSocket m_listener;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex; // guards m_script, m_log and m_released
    std::condition_variable m_release;
    bool m_released = false;
    FakePeerScript m_script;
    FakePeerLog m_log;
};

} // namespace velodar::test
