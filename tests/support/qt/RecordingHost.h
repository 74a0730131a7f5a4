#pragma once
// A page host that records what a page asks of the main window. Shared by
// the window test programs; pages depend only on the host interface.

#include "app/AppCore.h"
#include "engine/transfer/TransferManager.h"
#include "ui/main/Page.h"

#include <optional>
#include <string>
#include <vector>

namespace velodar::test {

class RecordingHost : public IPageHost {
public:
    explicit RecordingHost(CAppCore* core = nullptr) : m_core(core) {}
    CAppCore& Core() override { return m_core ? *m_core : m_own; }
    void ExplorePeer(std::uint32_t address, std::uint16_t port, const std::string& userId) override {
        calls.push_back("explore " + std::to_string(address) + " " + std::to_string(port) + " " + userId);
    }
    void SelectPage(int page) override { calls.push_back("page " + std::to_string(page)); }
    void AddLog(const std::string& text, int kind) override {
        calls.push_back("log " + std::to_string(kind) + " " + text);
    }
    void ShowLoginDialog() override { calls.push_back("login"); }
    void OpenWebPage(const std::string& title, const std::string& webPath) override {
        calls.push_back("web " + title + " " + webPath);
    }
    void OpenNoteDialog(int mode, const std::string& userId, const std::string&) override {
        calls.push_back("note " + std::to_string(mode) + " " + userId);
    }
    void OpenFriendManager(int tab, const std::string& presetId) override {
        calls.push_back("friend " + std::to_string(tab) + " " + presetId);
    }
    void OpenLocalPath(const std::string& path) override { calls.push_back("open " + path); }
    void FatalDatabaseError(const std::string& text) override { calls.push_back("fatal " + text); }
    // Transfer requests are recorded; with forwardTransfers they reach the
    // real queues as the window's funnel would pass them.
    bool QueueDownload(const std::string& peerId, const std::string& remoteFolder, const std::string& name,
                       std::int64_t size, std::uint32_t address, std::uint16_t port) override {
        calls.push_back("download " + peerId + " " + remoteFolder + " " + name + " " + std::to_string(size));
        if (downloadsRequested++ == endCommandAtDownload)
            return false; // as the user's 취소 at this request's question: nothing queued
        if (!forwardTransfers) {
            SelectPage(4);
            return true;
        }
        std::size_t queued = 0;
        const ERequestEnd end = g_TransferManager.RequestDownload(peerId, remoteFolder, name, size, address, port,
                                                                  &queued);
        // As the window shows my transfers: once something was queued.
        if (queued > 0)
            SelectPage(4);
        return end != ERequestEnd::EndedByUser;
    }
    void QueueFolderDownload(const std::string& peerId, const std::vector<CFolderDownloadFile>& files,
                             std::uint32_t address, std::uint16_t port) override {
        calls.push_back("folder " + peerId + " " + std::to_string(files.size()));
        if (forwardTransfers)
            g_TransferManager.RequestFolderDownload(peerId, files, address, port);
    }
    void QueueUpload(const std::string& peerId, const std::string& remoteFolder, const std::string& localPath,
                     std::int64_t size, std::uint32_t address, std::uint16_t port) override {
        calls.push_back("upload " + peerId + " " + remoteFolder + " " + localPath + " " + std::to_string(size));
        std::size_t queued = 1;
        if (forwardTransfers)
            g_TransferManager.RequestUpload(peerId, remoteFolder, localPath, size, address, port, &queued);
        if (queued > 0)
            SelectPage(4);
    }
    std::optional<std::string> ChooseFile(const std::string& title, const std::string&) override {
        calls.push_back("choose-file " + title);
        return chosenFile;
    }
    std::optional<std::string> ChooseFolder(const std::string& title, const std::string&) override {
        calls.push_back("choose-folder " + title);
        return chosenFolder;
    }

    bool forwardTransfers = false;
    // The download request (counted from 0) at whose question the user
    // ends the command; -1 for none.
    int endCommandAtDownload = -1;
    int downloadsRequested = 0;
    std::optional<std::string> chosenFile;
    std::optional<std::string> chosenFolder;

    std::vector<std::string> calls;

private:
    CAppCore* m_core;
    CAppCore m_own;
};

} // namespace velodar::test
