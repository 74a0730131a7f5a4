#pragma once
// A bad-word list of one word in a file of its own, installed as the
// program's list for the life of the object; the list before it comes back
// when the object goes, also when a test stops early.

#include <sqlite3.h>

#include <string>

#include "engine/badword/BadWordDB.h"
#include "support/TempDir.h"

namespace velodar::test {

class CScopedBadWords {
public:
    explicit CScopedBadWords(const std::string& word) : m_words(Write(m_dir, word)), m_saved(g_pBadWordDB) {
        g_pBadWordDB = &m_words;
    }
    ~CScopedBadWords() { g_pBadWordDB = m_saved; }
    CScopedBadWords(const CScopedBadWords&) = delete;
    CScopedBadWords& operator=(const CScopedBadWords&) = delete;

    bool IsOpen() const { return m_words.IsOpen(); }

private:
    static std::string Write(const TempDir& dir, const std::string& word) {
        const std::string file = dir.Str() + "/badword.db";
        sqlite3* db = nullptr;
        if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
            sqlite3_stmt* insert = nullptr;
            sqlite3_exec(db, "CREATE TABLE badword(oneword TEXT, req TEXT);", nullptr, nullptr, nullptr);
            if (sqlite3_prepare_v2(db, "INSERT INTO badword VALUES(?, '협회');", -1, &insert, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(insert, 1, word.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(insert);
            }
            sqlite3_finalize(insert);
        }
        sqlite3_close(db);
        return file;
    }

    TempDir m_dir;
    CBadWordDB m_words;
    CBadWordDB* m_saved;
};

} // namespace velodar::test
