#pragma once
// A page of the main window and what a page may ask of the window. Pages
// depend only on this host interface, so their presenters are tested
// headless with a recording host.

#include <QKeyEvent>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/badword/BadWordDB.h"
#include "engine/core/EventSink.h"
#include "engine/transfer/TransferManager.h"

namespace velodar {

class CAppCore;

// Reports of the engine that reach the pages (no values: a page copies out
// what it shows).
enum EPageReport : int {
    PAGE_VISITORS_CHANGED = 1,  // the visitor list of the own file server
    PAGE_SERVED_CHANGED = 2,    // the own file server's transfers
    PAGE_CLIENT_CHANGED = 3,    // this user's queues and their workers
};

class IPageHost {
public:
    virtual ~IPageHost() = default;
    virtual CAppCore& Core() = 0;
    // Browse a user's server from its root (needs the login; shows page 3).
    virtual void ExplorePeer(std::uint32_t address, std::uint16_t port, const std::string& userId) = 0;
    // The same from a folder of that server (a virtual path, "\" the root).
    // A host whose explorer cannot start below the root opens the root.
    virtual void ExplorePeerAt(std::uint32_t address, std::uint16_t port, const std::string& userId,
                               const std::string& startPath) {
        (void)startPath;
        ExplorePeer(address, port, userId);
    }
    virtual void SelectPage(int page) = 0;
    virtual void AddLog(const std::string& text, int kind) = 0;
    virtual void ShowLoginDialog() = 0;
    // A web page of the service (a path below the web host) in a window of its own.
    virtual void OpenWebPage(const std::string& title, const std::string& webPath) = 0;
    // The same in the size of a mode: 0 a help page's, any other a user board's.
    virtual void OpenWebPage(const std::string& title, const std::string& webPath, int mode) {
        (void)mode;
        OpenWebPage(title, webPath);
    }
    // The note dialog: mode 0 new, 1 answer, 2 show.
    virtual void OpenNoteDialog(int mode, const std::string& userId, const std::string& text) = 0;
    // The friend manager on its friends (0) or deny (1) tab, with an ID filled in.
    virtual void OpenFriendManager(int tab, const std::string& presetId) = 0;
    // A local file or folder through the desktop.
    virtual void OpenLocalPath(const std::string& path) = 0;
    // The database failed: a box with the text, then the process ends with -1.
    virtual void FatalDatabaseError(const std::string& text) = 0;

    // Transfer requests of every page go through the window's one funnel: a
    // request made while another is asking the user waits for its turn.
    // Addresses and ports in network order, as the server list holds them.
    // A download, downloads or an upload that queued something shows page 4
    // (my transfers) once it has; one that queued nothing (refused, or 아니요
    // or 취소 at its question) leaves the page where it is. A folder download
    // leaves it in any case.
    // false when the user ended the command at the request's question (취소):
    // a page that requests many files one by one requests no more. A request
    // that waits for its turn returns true.
    virtual bool QueueDownload(const std::string& peerId, const std::string& remoteFolder, const std::string& name,
                               std::int64_t size, std::uint32_t address, std::uint16_t port) = 0;
    virtual void QueueFolderDownload(const std::string& peerId, const std::vector<CFolderDownloadFile>& files,
                                     std::uint32_t address, std::uint16_t port) = 0;
    // Several files of one peer (the explorer's selection) in one request,
    // in their order, up to the first whose name holds a bad word: its
    // harmful-file line goes to the log and the files after it are dropped.
    // A host that queues one by one may keep this form.
    virtual void QueueDownloads(const std::string& peerId, const std::vector<CFolderDownloadFile>& files,
                                std::uint32_t address, std::uint16_t port) {
        for (const CFolderDownloadFile& file : files) {
            if (NameHasBadWord(g_pBadWordDB, file.name)) {
                AddLog(HarmfulNameLog(file.name), LOG_WARNING);
                return;
            }
            if (!QueueDownload(peerId, file.remoteFolder, file.name, file.size, address, port))
                return;
        }
    }
    virtual void QueueUpload(const std::string& peerId, const std::string& remoteFolder,
                             const std::string& localPath, std::int64_t size, std::uint32_t address,
                             std::uint16_t port) = 0;
    // The desktop's file and folder pickers; nullopt when cancelled.
    virtual std::optional<std::string> ChooseFile(const std::string& title, const std::string& startFolder) = 0;
    virtual std::optional<std::string> ChooseFolder(const std::string& title, const std::string& startFolder) = 0;
};

class CPage : public QWidget {
public:
    using QWidget::QWidget;
    // Timer 1 reaches only the visible page (and a page that was just shown).
    virtual void OnTick() {}
    // Every tick, whichever page is visible (the speed graphs).
    virtual void OnSpeedStep() {}
    virtual void OnPageReport(int report) { (void)report; }

protected:
    // Enter and Escape do nothing on a page: it is no dialog to close or
    // confirm (an edit that takes Enter handles it before it gets here).
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
            e->accept();
            return;
        }
        QWidget::keyPressEvent(e);
    }
};

} // namespace velodar
