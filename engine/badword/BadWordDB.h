#pragma once
// The forbidden-word list "badword.db" of the program folder, shared by the
// whole run: the download checks and the masking of search results ask it
// whether a word is listed; the illegal-share scan asks it with a pattern.
//
// The file is an SQLite 3 database with the table badword(oneword, req),
// opened read-only and never written. A missing file lets every check pass.
// A file that is not a readable SQLite 3 database (the old list format, a
// broken download) is closed at once, never queried, and the log file says
// that the list could not be read.
//
// Words reach SQL only as bound parameters; in the pattern check a "%" or
// "_" of the word matches only itself.
//
// Threads: any; one lock serialises every query (it is innermost: no other
// lock is taken while it is held). Each call blocks briefly on the file.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace velodar {

// The file name in the program folder.
inline constexpr const char* kBadWordFile = "badword.db";
// The class of words that only mask result names.
inline constexpr const char* kObsceneClass = "음란물";
// Written to the log file when the list exists but cannot be read.
inline constexpr const char* kBadWordUnreadable =
    "금지어 목록(badword.db)을 읽을수 없습니다. 금지어 검사를 할수 없습니다.";

// Receives the rows that FindLike reports (the illegal-share scan's list).
class IBadWordMatchSink {
public:
    virtual ~IBadWordMatchSink() = default;
    virtual void AddMatch(const std::string& oneword, const std::string& req) = 0;
};

// Opens the file read-only: a handle only when the file exists and is a
// readable SQLite 3 database; otherwise nullptr, logging the unreadable case.
sqlite3* OpenBadWordFile(const std::string& path);

// The word as LIKE pattern content whose "%", "_" and "\" match themselves
// under ESCAPE '\'.
std::string EscapeLike(std::string_view word);

class CBadWordDB {
public:
    // Opens kBadWordFile in the program folder.
    CBadWordDB();
    explicit CBadWordDB(const std::string& path);
    ~CBadWordDB();
    CBadWordDB(const CBadWordDB&) = delete;
    CBadWordDB& operator=(const CBadWordDB&) = delete;

    bool IsOpen() const { return m_opened; }

    // 1 when the whole word equals a listed word exactly (letter case
    // included); with excludeObscene non-zero, words of the class "음란물"
    // do not count. 0 otherwise and when the list is not open.
    int IsBadWord(std::string_view word, int excludeObscene);

    // 1 when the word equals a listed word with ASCII letter case ignored;
    // the row found goes to the sink (when given). 0 otherwise.
    int FindLike(std::string_view word, IBadWordMatchSink* sink);

private:
    std::mutex m_lock; // guards m_db and every query on it
    sqlite3* m_db = nullptr;
    bool m_opened = false;
};

// Created by the start-up code and kept for the whole run.
extern CBadWordDB* g_pBadWordDB;

// The parts of a file name between the characters a name is tested at,
// "(). [],-_"; empty parts are left out.
std::vector<std::string> BadWordNameParts(std::string_view name);
// Whether a part of the name is a forbidden word of `words` (the class
// "음란물" does not count); false without a list.
bool NameHasBadWord(CBadWordDB* words, std::string_view name);
// The log line of a file that is not downloaded for its name.
std::string HarmfulNameLog(const std::string& name);

} // namespace velodar
