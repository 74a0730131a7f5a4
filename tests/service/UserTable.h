#pragma once
// The service's accounts: who may log in, with what password, and the
// values the account record and the cash server report. One table is shared
// by the list, cash and authentication servers, so a payment moves points
// that the next account record shows. Thread-safe (one mutex inside).

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velodar::testservice {

struct UserAccount {
    std::string id;       // at most 20 bytes on the wire
    std::string password; // at most 12 bytes on the wire
    int64_t balance = 0;
    uint32_t age = 20;            // years
    uint32_t accountValue = 0;    // passed on by the user's file server
    uint32_t warnings = 0;
    uint32_t restrictedSince = 0; // time_t, 0 when serving is not restricted
    uint8_t channel = 0;          // the list (0 or 1) this user's server is filed in
    uint32_t shareable = 1;       // takes part in file search
    int32_t ping = -1;            // none known
};

class UserTable {
public:
    // Adds or replaces the account of that ID.
    void Add(const UserAccount& account);
    bool Remove(const std::string& id);
    std::optional<UserAccount> Find(const std::string& id) const;
    bool CheckPassword(const std::string& id, const std::string& password) const;
    std::vector<std::string> Ids() const;

    bool SetBalance(const std::string& id, int64_t balance);
    std::optional<int64_t> Balance(const std::string& id) const;
    // Runs `change` on the account under the table's lock; false when absent.
    bool Update(const std::string& id, const std::function<void(UserAccount&)>& change);
    // Moves points from one account to another as one step; false (and
    // nothing changes) when either is missing or the payer has too few.
    bool Transfer(const std::string& from, const std::string& to, int64_t points);

private:
    mutable std::mutex m_mutex; // protects m_accounts
    std::map<std::string, UserAccount> m_accounts;
};

} // namespace velodar::testservice
