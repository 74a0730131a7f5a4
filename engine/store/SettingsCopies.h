#pragma once
// Process-wide copies of the settings that the engine reads on its paths
// (instead of the registry). LoadEngineSettings writes them at start-up and
// after the settings dialog; any thread reads them.

#include <atomic>
#include <mutex>
#include <string>

namespace velodar {

// A text read and written from several threads.
class CSharedString {
public:
    std::string Get() const {
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    void Set(std::string text) {
        std::lock_guard lock(m_mutex);
        m_text = std::move(text);
    }

private:
    mutable std::mutex m_mutex; // guards m_text
    std::string m_text;
};

extern std::atomic<int> g_nContinueRecv;         // 0 ask, 1 overwrite, 2 resume a partial download
extern std::atomic<int> g_nContinueServerRecv;   // upload into us onto an existing file: 0 resume, 1 overwrite
extern CSharedString g_szDownloadPath;           // download folder
extern std::atomic<int> g_nTempFile;             // removing an item also deletes its partial file
extern std::atomic<int> g_nExistFileTransReserve; // 0 refuse, 1 store under a free similar name
extern CSharedString g_strWelcomeMessage;        // notice text for visitors (at most 2000 wire bytes)
extern std::atomic<int> g_nBringMessage;         // show the notice to visitors
extern std::atomic<int> g_nWriteLog;             // event-log lines also go to the daily file
extern std::atomic<int> g_nQuickSend;            // power mode
extern std::atomic<int> g_nTransCompleteSave;    // log completed served downloads
extern std::atomic<int> g_nRecvMessage;          // accept notes (1 before the first load)
extern std::atomic<int> g_nPopupMsg;             // pop up on a note (1 before the first load)
extern std::atomic<int> g_nLimitSpeed;           // 0..10: served downloads sleep 2 x this ms per piece

} // namespace velodar
