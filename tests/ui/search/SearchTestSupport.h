#pragma once
// What the search page's tests share: a page host that also records the
// start folder of a browse, the page's boxes recorded, a forbidden-word
// list written as the program reads it, and answers made by hand.

#include "support/qt/RecordingHost.h"
#include "ui/search/SearchPresenter.h"

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

namespace velodar::test {

class SearchHost : public RecordingHost {
public:
    using RecordingHost::RecordingHost;
    void ExplorePeerAt(std::uint32_t address, std::uint16_t port, const std::string& userId,
                       const std::string& startPath) override {
        calls.push_back("explore " + std::to_string(address) + " " + std::to_string(port) + " " + userId + " " +
                        startPath);
    }
};

class RecordingSearchUi : public ISearchUi {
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

// "badword.db" with these (word, class) rows.
inline bool WriteBadWords(const std::string& path, const std::vector<std::pair<std::string, std::string>>& rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS badword(oneword TEXT, req TEXT)", nullptr, nullptr,
                           nullptr) == SQLITE_OK;
    for (const auto& [word, req] : rows) {
        sqlite3_stmt* stmt = nullptr;
        ok = ok && sqlite3_prepare_v2(db, "INSERT INTO badword VALUES(?1, ?2)", -1, &stmt, nullptr) == SQLITE_OK;
        if (stmt) {
            sqlite3_bind_text(stmt, 1, word.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, req.c_str(), -1, SQLITE_TRANSIENT);
            ok = ok && sqlite3_step(stmt) == SQLITE_DONE;
            sqlite3_finalize(stmt);
        }
    }
    sqlite3_close(db);
    return ok;
}

// An answer sent at 12:30:10.000 (UTC) of a day.
inline CSearchHit Hit(const std::string& user, const std::string& name, const std::string& path,
                      std::uint64_t size, std::uint32_t type = 0) {
    CSearchHit h;
    h.userId = user;
    h.name = name;
    const size_t dot = name.rfind('.');
    h.ext = type == 0 && dot != std::string::npos ? name.substr(dot + 1) : std::string();
    h.path = path;
    h.size = size;
    h.type = type;
    const std::uint16_t t[8] = {2026, 12, 3, 16, 12, 30, 10, 0};
    std::copy(std::begin(t), std::end(t), h.sendTime);
    return h;
}

// Arrival that many ms after the hand-made answers' send time.
inline CSearchTime ArrivedAfter(int ms) {
    return {2026, 12, 3, 16, 12, 30, static_cast<std::uint16_t>(10 + ms / 1000), static_cast<std::uint16_t>(ms % 1000)};
}

} // namespace velodar::test
