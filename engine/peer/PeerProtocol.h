#pragma once
// The conversation between two copies of the program: the browse client and
// the transfer worker of one user against the own file server of another.
// Every message is one framed packet (payload length, code, payload); the
// codes, status bytes and limits below are what both sides must agree on.
// Offsets and layouts live with the codec (PeerRequestCodec, PeerAnswerCodec).

#include <cstddef>
#include <cstdint>

namespace velodar {

// Message codes. C = the visiting client, S = the serving side.
enum EPeerCode : std::uint16_t {
    PEER_HELLO = 1,                  // C: user ID and session type
    PEER_HELLO_ANSWER = 2,           // S: accepted (welcome text) or refused
    PEER_BYE = 5,                    // C: the conversation ends
    PEER_LIST_REQUEST = 1001,        // C: list a virtual path
    PEER_LIST_HEADER = 1003,         // S: first answer to a list request
    PEER_SHARED_FOLDER = 1005,       // S: one shared folder of the root list
    PEER_FOLDER_ENTRY = 1007,        // S: one sub-folder or file of a folder
    PEER_STATUS_REQUEST = 1009,      // C: ask for the server status
    PEER_SERVER_STATUS = 1010,       // S: download sessions and upload speed
    PEER_FILE_INFO_REQUEST = 2001,   // C: size and rights of one file
    PEER_FILE_INFO = 2003,           // S
    PEER_DOWNLOAD_REQUEST = 2005,    // C: ticket, offset and file
    PEER_DOWNLOAD_ANSWER = 2007,     // S: status; the raw file stream follows 0
    PEER_UPLOAD_REQUEST = 3001,      // C: how much of this file is there?
    PEER_UPLOAD_ANSWER = 3003,       // S
    PEER_UPLOAD_START = 3005,        // C: size and target of the upload
    PEER_UPLOAD_START_ANSWER = 3007, // S: status; the client's raw stream follows 0
    PEER_LISTING_FAILURE = 4000,     // S: the root list could not be made
    PEER_SUMMARY_REQUEST = 5001,     // C: counts and total size below a folder
    PEER_FOLDER_SUMMARY = 5003,      // S: also the refusal of a folder listing
    PEER_FOLDER_LISTING_REQUEST = 5005, // C: every file below a folder
    PEER_FOLDER_FILE = 5009,         // S: one file of that listing
};

// Status byte of the answers. The clients read it as a signed byte, so every
// refusal is negative. Some values mean something else in the folder
// summary (5003); that meaning is given second.
enum EPeerStatus : std::uint8_t {
    PEER_OK = 0,
    PEER_BAD_PATH = 255,          // -1 path invalid or shared folder unknown; 5003: cannot be counted
    PEER_NO_FILE = 254,           // -2 file missing or cannot be opened; 5003: the root has no summary
    PEER_NO_DOWNLOAD_RIGHT = 253, // -3 5003: shared folder unknown
    PEER_NO_UPLOAD_RIGHT = 252,   // -4 5003: no browse right
    PEER_BAD_TYPE = 251,          // -5 unknown session type; 4000: folder or rights unreadable
    PEER_CANNOT_WRITE = 250,      // -6 the upload target cannot be opened for writing
    PEER_DENIED = 249,            // -7 the visitor is on this server's deny list
    PEER_LIMIT_REACHED = 248,     // -8 no more sessions of that type
    PEER_TICKET_REFUSED = 247,    // -9 the cash server did not confirm the ticket
};

// Session type byte of the hello.
enum EPeerSessionType : std::int8_t {
    PEER_SESSION_BROWSE = 1,   // listings, summaries, status
    PEER_SESSION_DOWNLOAD = 2, // the client fetches files from this server
    PEER_SESSION_UPLOAD = 4,   // the client sends files to this server
};

// Type byte of a folder entry (1007).
enum EPeerEntryType : std::uint8_t {
    PEER_ENTRY_FOLDER = 1, // also the leading ".." entry
    PEER_ENTRY_FILE = 3,
};

// A user ID field: 20 bytes, zero-filled behind a shorter ID; an ID of
// exactly 20 bytes has no terminator.
inline constexpr std::size_t kPeerUserIdSize = 20;
// Longest virtual path between peers, in CP949 bytes; the folder-listing
// request's local folder name and both texts of a folder file share it
// (the browse side keeps them in buffers of that size).
inline constexpr std::size_t kPeerMaxPath = 260;
// A refused hello is always this long, whatever the status: status byte,
// the rest zero. No accepted answer reaches this size (the welcome is
// shorter than kPeerMaxWelcome).
inline constexpr std::size_t kPeerHelloRefusalSize = 2007;
// The welcome text travels only when 0 < its length < this.
inline constexpr std::size_t kPeerMaxWelcome = 2000;
// The framing's largest payload; nothing longer can be sent in one packet.
inline constexpr std::size_t kPeerMaxPayload = 16380;
// The unframed file streams after a positive download or upload answer move
// in pieces of at most this many bytes; the speed limit pauses per piece.
inline constexpr std::size_t kPeerStreamPiece = 16384;
// Folder summary refusal: the file count has all bits set.
inline constexpr std::uint32_t kPeerSummaryRefusedCount = 0xFFFFFFFFu;

} // namespace velodar
