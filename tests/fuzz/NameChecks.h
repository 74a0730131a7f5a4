#pragma once
// The rule every name from a peer or a link must keep once the one path
// function accepted it: only components that can stand as a virtual name
// (no "..", ".", separator, drive or control character).

#include "engine/util/VirtualPath.h"

#include <string_view>

namespace velodar::fuzz {

// Whether SplitPeerName accepts the text in that form; when it does, every
// component it gives must be a valid name, or the run stops.
bool PeerNameHolds(std::string_view text, EPeerName form);

// The same for the visitor's path on the own file server (SplitSharePath)
// and its sub path's components; false for an invalid path.
bool SharePathHolds(std::string_view path);

} // namespace velodar::fuzz
