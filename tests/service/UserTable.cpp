/*
 * Keeps accounts in a map keyed by ID. Each method holds the one mutex for its whole body, and
 * lookups return copies, so a value a caller holds can go stale once the lock is released.
 */
#include "service/UserTable.h"

namespace velodar::testservice {

void UserTable::Add(const UserAccount& account) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces every field of an existing account, not only the password or balance.
    m_accounts[account.id] = account;
}

bool UserTable::Remove(const std::string& id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accounts.erase(id) > 0;
}

std::optional<UserAccount> UserTable::Find(const std::string& id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_accounts.find(id);
    if (it == m_accounts.end())
        return std::nullopt;
    return it->second;
}

bool UserTable::CheckPassword(const std::string& id, const std::string& password) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_accounts.find(id);
    return it != m_accounts.end() && it->second.password == password;
}

std::vector<std::string> UserTable::Ids() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> ids;
    // The map keeps IDs sorted, so they come out in byte order.
    for (const auto& [id, account] : m_accounts)
        ids.push_back(id);
    return ids;
}

bool UserTable::SetBalance(const std::string& id, int64_t balance) {
    return Update(id, [balance](UserAccount& a) { a.balance = balance; });
}

std::optional<int64_t> UserTable::Balance(const std::string& id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_accounts.find(id);
    if (it == m_accounts.end())
        return std::nullopt;
    return it->second.balance;
}

bool UserTable::Update(const std::string& id, const std::function<void(UserAccount&)>& change) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_accounts.find(id);
    if (it == m_accounts.end())
        return false;
    // change runs while m_mutex is held, so it must not call back into this table, or the
    // non-recursive mutex deadlocks.
    change(it->second);
    return true;
}

bool UserTable::Transfer(const std::string& from, const std::string& to, int64_t points) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto payer = m_accounts.find(from);
    auto payee = m_accounts.find(to);
    // The payer may spend exactly its balance: with 100 points, a transfer of 100 leaves 0 and one
    // of 101 fails. Negative amounts are refused. When from and to are the same ID, the
    // subtraction and addition cancel.
    if (payer == m_accounts.end() || payee == m_accounts.end() || points < 0 || payer->second.balance < points)
        return false;
    payer->second.balance -= points;
    payee->second.balance += points;
    return true;
}

} // namespace velodar::testservice
