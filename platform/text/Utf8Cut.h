#pragma once
// Texts cut to a byte bound (a field of the wire or of a store, a file
// name's limit) without splitting a UTF-8 character: the cut steps back over
// continuation bytes, so what is kept is always whole characters.

#include <cstddef>
#include <string>
#include <string_view>

namespace velodar {

// The length of the longest leading part of text, at most maxBytes, that
// ends on a character boundary.
std::size_t Utf8CutLength(std::string_view text, std::size_t maxBytes);
// That leading part.
std::string CutUtf8(std::string_view text, std::size_t maxBytes);

} // namespace velodar
