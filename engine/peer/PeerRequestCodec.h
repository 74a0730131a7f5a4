#pragma once
// Builds and reads the messages a visiting client sends to a file server.
// Builders return no message when a text has no CP949 form or is longer
// than its limit. Parsers take the payload of a packet whose code the caller
// has already matched; they read only the bytes given, and a message of a
// fixed size must have exactly that size. Variable messages may carry bytes
// behind their last field (the upload start's terminator, for one); those
// are not read. No state; any thread.

#include "engine/peer/PeerDecodeResult.h"
#include "engine/peer/PeerMessages.h"
#include "engine/peer/PeerProtocol.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velodar {

using PeerPayload = std::span<const std::uint8_t>;

std::optional<CPeerMessage> BuildHello(const CPeerHello& hello);
CPeerMessage BuildBye();
CPeerMessage BuildStatusRequest();
// code: PEER_LIST_REQUEST, PEER_FILE_INFO_REQUEST, PEER_UPLOAD_REQUEST or
// PEER_SUMMARY_REQUEST (any other gives no message).
std::optional<CPeerMessage> BuildPathRequest(EPeerCode code, std::string_view path);
std::optional<CPeerMessage> BuildDownloadRequest(const CPeerDownloadRequest& request);
std::optional<CPeerMessage> BuildUploadStart(const CPeerUploadStart& request);
std::optional<CPeerMessage> BuildFolderListingRequest(const CPeerFolderListingRequest& request);

CPeerDecodeResult ParseHello(PeerPayload payload, CPeerHello* out);
// Bye and status request carry nothing.
CPeerDecodeResult ParseEmpty(PeerPayload payload);
// TooLong when the declared length is over 260, Truncated when it reaches
// beyond the payload: the server answers neither (IsOverBound()).
CPeerDecodeResult ParsePathRequest(PeerPayload payload, CPeerPathRequest* out);
CPeerDecodeResult ParseDownloadRequest(PeerPayload payload, CPeerDownloadRequest* out);
CPeerDecodeResult ParseUploadStart(PeerPayload payload, CPeerUploadStart* out);
CPeerDecodeResult ParseFolderListingRequest(PeerPayload payload, CPeerFolderListingRequest* out);

} // namespace velodar
