#pragma once
// A page's boxes and entry dialogs that record what they were asked and
// answer from a script.

#include "engine/serverlist/ServerList.h"
#include "engine/store/AppDatabase.h"
#include "ui/friends/UserListPresenter.h"

#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velodar::test {

class ScriptedUserListUi : public IUserListUi {
public:
    void ShowMessage(const std::string& text) override {
        messages.push_back(text);
        probes.push_back(ProbeLocks());
    }
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        probes.push_back(ProbeLocks());
        return answer;
    }
    // While a box or the question is open, another thread must get the
    // database's and the server list's locks; a probe tries with a bound.
    static bool ProbeLocks() {
        auto taken = std::async(std::launch::async, [] {
            auto db = g_AppDatabase.Lock();
            CServerList list;
            std::lock_guard servers(g_pServerList ? g_pServerList->Mutex() : list.Mutex());
            return true;
        });
        return taken.wait_for(std::chrono::seconds(5)) == std::future_status::ready && taken.get();
    }
    std::optional<CUserListRow> AskAdd(const CUserListRow& preset) override {
        adds.push_back(preset.description.empty() ? preset.userId : preset.userId + "|" + preset.description);
        return Next();
    }
    std::optional<CUserListRow> AskChange(const CUserListRow& entry) override {
        changes.push_back(entry.userId + "|" + entry.description);
        return Next();
    }

    // The answers of the entry dialogs in turn; nullopt is Cancel.
    std::deque<std::optional<CUserListRow>> entries;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::string> adds;
    std::vector<std::string> changes;
    std::vector<bool> probes;
    bool answer = false;

private:
    std::optional<CUserListRow> Next() {
        if (entries.empty())
            return std::nullopt;
        std::optional<CUserListRow> e = entries.front();
        entries.pop_front();
        return e;
    }
};

} // namespace velodar::test
