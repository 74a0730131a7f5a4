#pragma once
// A page host and a page's boxes that record what the pages ask of them.

#include "app/AppCore.h"
#include "ui/main/Page.h"
#include "ui/pages/ServerOpPresenter.h"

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

    std::vector<std::string> calls;

private:
    CAppCore* m_core;
    CAppCore m_own;
};

class RecordingOpUi : public IServerOpUi {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    void CopyText(const std::string& text) override { copied.push_back(text); }

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::string> copied;
    bool answer = false;
};

} // namespace velodar::test
