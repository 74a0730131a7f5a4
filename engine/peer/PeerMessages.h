#pragma once
// The decoded form of every peer message. Texts are UTF-8 here; the codec
// converts them to and from CP949 at the wire, and its length limits count
// CP949 bytes.

#include "engine/peer/PeerSystemTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velodar {

// One message ready for the framing: its code and payload.
struct CPeerMessage {
    std::uint16_t code = 0;
    std::vector<std::uint8_t> payload;
};

// --- client to server

// 1: the first message of every conversation.
struct CPeerHello {
    std::string userId;    // at most 20 CP949 bytes
    std::int8_t type = 0;  // EPeerSessionType; any other value is refused by the server
};

// 1001 list, 2001 file info, 3001 upload, 5001 folder summary.
struct CPeerPathRequest {
    std::string path; // virtual path, at most 260 CP949 bytes
};

// 2005
struct CPeerDownloadRequest {
    // Payment ticket from the authentication server; 0 without one. On the
    // wire its low half comes first, then its high half.
    std::uint64_t ticket = 0;
    std::uint32_t ticketValue = 0; // the value that came with the ticket
    std::uint64_t offset = 0;      // first byte wanted (resume)
    std::string path;
};

// 3005
struct CPeerUploadStart {
    std::string path;       // target file
    std::uint64_t size = 0; // whole size of the file the client is about to send
};

// 5005
struct CPeerFolderListingRequest {
    std::string path;      // folder to list, at most 260 bytes
    std::string localName; // folder the client creates for it, at most 260 bytes
};

// --- server to client

// 2: status 0 carries the account value and the welcome text; a refusal
// carries only its status.
struct CPeerHelloAnswer {
    std::uint8_t status = 0;
    std::uint32_t accountValue = 0; // the server owner's account value
    std::string welcome;            // shown to browse visitors
};

// 1003: the root list (shared-folder records follow) or a folder (entries follow).
struct CPeerListHeader {
    bool root = false;
    std::string path; // the listed path; "\" for the root
};

// 1005
struct CPeerSharedFolder {
    std::string name;        // virtual name of the shared folder
    std::string description;
    std::uint8_t permissions = 0; // the visitor's rights bits for it (browse 1, download 2, upload 4, adult 8)
};

// 1007
struct CPeerFolderEntry {
    std::string name;
    std::uint64_t size = 0;  // 0 for folders and ".."
    CPeerSystemTime time;    // last write time (UTC); zero for ".."
    std::uint8_t type = 0;   // EPeerEntryType
};

// 1010
struct CPeerServerStatus {
    std::uint32_t downloadSessions = 0; // download sessions open now
    std::uint32_t downloadLimit = 0;    // how many may be open at once
    std::uint32_t uploadSpeedKBps = 0;  // the server's sending speed, whole KB/s
};

// 2003
struct CPeerFileInfo {
    std::uint8_t status = 0;
    std::uint64_t size = 0;        // 0 unless status 0
    std::uint32_t permissions = 0; // rights bits of the file's folder; 0 unless status 0
};

// 3003 upload answer and 3007 upload start answer.
struct CPeerOffsetAnswer {
    std::uint8_t status = 0;
    std::uint64_t offset = 0; // where the upload resumes; 0 on refusal
};

// 5003
struct CPeerFolderSummary {
    std::uint8_t status = 0;
    std::uint32_t files = 0;      // files below the folder, all levels; all bits set on refusal
    std::uint32_t folders = 0;    // sub-folders, all levels
    std::uint64_t totalSize = 0;  // bytes of those files
    std::string path;             // the requested path, copied back
};

// 5009
struct CPeerFolderFile {
    std::uint64_t size = 0;
    std::string localFolder; // local target folder: the request's local name, "\" and each sub-folder
    std::string path;        // virtual path of the file, fit for 2001 and 2005
};

} // namespace velodar
