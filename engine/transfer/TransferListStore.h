#pragma once
// The transfer list "rtfl.db": one row per queued item, so the queues
// survive a restart. The connection is g_AppDatabase's (TransferListHandle);
// every call takes g_AppDatabase.Lock() (after the manager's and a queue's
// locks), binds every value and reports nothing: a failed statement changes
// nothing in memory, where the queues live. Each returns 1.
//
// A row is identified by (UserID, FileName, VirDirName, Mode); the address
// is the 4 bytes as held in network order read as a little-endian u32, the
// port the 16 bits as held in network order, both written in decimal.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace velodar {

struct CTransferRow {
    std::string userId;
    std::string fileName;
    std::string remoteFolder;
    std::int64_t size = 0;
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    int mode = 0;
    int state = 0;
    std::string statusText;
};

int InsertTransfer(const std::string& userId, const std::string& fileName,
                   const std::string& remoteFolder, std::int64_t size, std::uint32_t address,
                   std::uint16_t port, int mode, int state, const std::string& statusText);
int DeleteTransfer(const std::string& userId, const std::string& fileName,
                   const std::string& remoteFolder, int mode);
// One row's identity below its user ID.
struct CTransferKey {
    std::string fileName;
    std::string remoteFolder;
    int mode = 0;
};
// DeleteTransfer for each of the user's keys, in one pass over the table
// (thousands of keys read the table once, not once a key).
int DeleteTransfers(const std::string& userId, const std::vector<CTransferKey>& keys);
int UpdateTransferState(const std::string& userId, const std::string& fileName,
                        const std::string& remoteFolder, int mode, int state,
                        const std::string& statusText);
// A new State and ErrorMessage for one of the user's rows.
struct CTransferStateChange {
    CTransferKey key;
    int state = 0;
    std::string statusText;
};
// UpdateTransferState for each change, in one pass over the table (a stop
// of thousands of items reads the table once, not once an item). A key
// given twice takes its last change.
int UpdateTransferStates(const std::string& userId, const std::vector<CTransferStateChange>& changes);

// Every row in table order, read a few hundred at a time under the database
// lock, which is let go between them and while onRow runs: a long list
// never keeps the settings' readers (the windows among them) waiting.
// Values are cut to their sizes (ID 20 bytes of its CP949 form, names 260
// and status 50 bytes as the wire counts them, as an item cuts them); text
// that is not a number reads as 0. Returns 1 when the whole table was read,
// 0 when no transfer list is open, -1 when the read failed (the rows before
// the failure were given).
int ForEachTransferRow(const std::function<void(const CTransferRow&)>& onRow);

// Groups the writes of a folder download into one transaction: holds the
// database lock from construction to destruction, begins on construction and
// commits on destruction.
class CTransferListBatch {
public:
    CTransferListBatch();
    ~CTransferListBatch();
    CTransferListBatch(const CTransferListBatch&) = delete;
    CTransferListBatch& operator=(const CTransferListBatch&) = delete;

private:
    std::unique_lock<std::recursive_mutex> m_lock;
    bool m_open = false;
};

} // namespace velodar
