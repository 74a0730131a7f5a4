/*
 * Checks one search word against a forbidden-word file that this object opens for itself and
 * closes in its destructor. CheckSearchWord runs a LIKE query on the escaped word and copies the
 * first matching row. It then builds the refusal text from that row with Message before asking the
 * user.
 */
#include "engine/badword/BadWordCheck.h"

#include "engine/badword/BadWordDB.h"
#include "engine/util/FileUtil.h"

#include <sqlite3.h>

namespace velodar {

CBadWordCheck::CBadWordCheck() : CBadWordCheck(GetModuleFolder() + kBadWordFile) {}

CBadWordCheck::CBadWordCheck(const std::string& path) : m_db(OpenBadWordFile(path)) {}

CBadWordCheck::~CBadWordCheck() {
    if (m_db)
        sqlite3_close(m_db);
}

std::string CBadWordCheck::Message(const std::string& oneword, const std::string& req) {
    // The obscene class has its own wording; every other class names the list that asked for the
    // word.
    if (req == kObsceneClass)
        return "'" + oneword + "'는(은) 음란물을 찾기위한 검색으로 검색을 진행할수 없습니다.";
    return "'" + oneword + "'는(은) '" + req + "'에서 요청한 제한검색어 목록에서 발견되었습니다.\r\n검색을 진행할수 없습니다..";
}

int CBadWordCheck::CheckSearchWord(std::string_view word, IUserQuestions* questions) {
    if (!m_db)
        return 0;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT oneword,req FROM badword WHERE oneword like ?1 ESCAPE '\\' limit 1", -1,
                           &stmt, nullptr) != SQLITE_OK)
        return 0;
    // The word is escaped so that a "%" or "_" in it matches only itself under the ESCAPE clause,
    // not arbitrary text.
    std::string pattern = EscapeLike(word);
    sqlite3_bind_text(stmt, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
    std::string oneword, req;
    bool hit = sqlite3_step(stmt) == SQLITE_ROW;
    if (hit) {
        auto text = [stmt](int col) {
            const unsigned char* t = sqlite3_column_text(stmt, col);
            return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(stmt, col)) : std::string();
        };
        oneword = text(0);
        req = text(1);
    }
    // The statement is finalized before the question is asked, so it is not held open while the
    // user reads the message.
    sqlite3_finalize(stmt);
    if (!hit)
        return 0;
    if (questions)
        questions->Ask(Message(oneword, req), EButtons::Ok);
    return 1;
}

} // namespace velodar
