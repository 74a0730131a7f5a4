#pragma once
// The check of one search word before a search: opens "badword.db" anew (so
// a search reads the list as it is now), looks the word up with letter case
// ignored and, on a hit, tells the user why the word is refused.
//
// Threads: the user-interface thread; one object per word, no lock. The
// question interface blocks until the user has read the message.

#include "engine/core/IUserQuestions.h"

#include <string>
#include <string_view>

struct sqlite3;

namespace velodar {

class CBadWordCheck {
public:
    // Opens kBadWordFile in the program folder.
    CBadWordCheck();
    explicit CBadWordCheck(const std::string& path);
    ~CBadWordCheck();
    CBadWordCheck(const CBadWordCheck&) = delete;
    CBadWordCheck& operator=(const CBadWordCheck&) = delete;

    bool IsOpen() const { return m_db != nullptr; }

    // 1 when the word is forbidden; the message naming the listed word goes
    // to `questions` (when given) with an OK button. 0 otherwise and when the
    // list is not open.
    int CheckSearchWord(std::string_view word, IUserQuestions* questions);

    // The message shown for a hit on `oneword` listed by `req`.
    static std::string Message(const std::string& oneword, const std::string& req);

private:
    sqlite3* m_db = nullptr;
};

} // namespace velodar
