#pragma once
// Builds and reads the messages a file server sends to its visitors. Same
// rules as the request codec: builders give no message when a text has no
// CP949 form or is over its limit, parsers read only the payload given and
// fixed messages must have exactly their size. No state; any thread.

#include "engine/peer/PeerDecodeResult.h"
#include "engine/peer/PeerMessages.h"
#include "engine/peer/PeerProtocol.h"
#include "engine/peer/PeerRequestCodec.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace velodar {

// The welcome travels only when its CP949 form is 1 to 1999 bytes long;
// an empty one, a longer one or one with no CP949 form is left out (n = 0),
// the hello is still accepted.
CPeerMessage BuildHelloAccepted(std::uint32_t accountValue, std::string_view welcome);
// Always 2007 bytes: the status (PEER_DENIED, PEER_LIMIT_REACHED or
// PEER_BAD_TYPE), then zeros.
CPeerMessage BuildHelloRefused(std::uint8_t status);
// The root header is exactly 7 bytes: kind 1, length 1, "\", three zeros.
CPeerMessage BuildListHeaderRoot();
std::optional<CPeerMessage> BuildListHeaderFolder(std::string_view path);
// No message when the record would not fit in one packet.
std::optional<CPeerMessage> BuildSharedFolder(const CPeerSharedFolder& folder);
std::optional<CPeerMessage> BuildFolderEntry(const CPeerFolderEntry& entry);
CPeerMessage BuildServerStatus(const CPeerServerStatus& status);
// 1 byte for 255 and 254, else 13; size and rights go out only with status 0.
CPeerMessage BuildFileInfo(const CPeerFileInfo& info);
CPeerMessage BuildDownloadAnswer(std::uint8_t status);
CPeerMessage BuildUploadAnswer(const CPeerOffsetAnswer& answer);
CPeerMessage BuildUploadStartAnswer(const CPeerOffsetAnswer& answer);
CPeerMessage BuildListingFailure(std::uint8_t status);
std::optional<CPeerMessage> BuildFolderSummary(const CPeerFolderSummary& summary);
// A refusal: the counts say "none" (files all bits set, the rest zero).
std::optional<CPeerMessage> BuildFolderSummaryRefusal(std::uint8_t status, std::string_view path);
std::optional<CPeerMessage> BuildFolderFile(const CPeerFolderFile& file);

CPeerDecodeResult ParseHelloAnswer(PeerPayload payload, CPeerHelloAnswer* out);
CPeerDecodeResult ParseListHeader(PeerPayload payload, CPeerListHeader* out);
CPeerDecodeResult ParseSharedFolder(PeerPayload payload, CPeerSharedFolder* out);
CPeerDecodeResult ParseFolderEntry(PeerPayload payload, CPeerFolderEntry* out);
CPeerDecodeResult ParseServerStatus(PeerPayload payload, CPeerServerStatus* out);
CPeerDecodeResult ParseFileInfo(PeerPayload payload, CPeerFileInfo* out);
// The download answer (2007) and the listing failure (4000): one status byte.
CPeerDecodeResult ParseStatusOnly(PeerPayload payload, std::uint8_t* status);
// The upload answer (3003) and the upload start answer (3007).
CPeerDecodeResult ParseOffsetAnswer(PeerPayload payload, CPeerOffsetAnswer* out);
CPeerDecodeResult ParseFolderSummary(PeerPayload payload, CPeerFolderSummary* out);
CPeerDecodeResult ParseFolderFile(PeerPayload payload, CPeerFolderFile* out);

} // namespace velodar
