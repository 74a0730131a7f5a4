#pragma once
// Texts cut to a byte bound (a field of the wire or of a store, a file
// name's limit) without splitting a UTF-8 character: the cut steps back over
// continuation bytes, so what is kept is always whole characters.
//
// Two measures of the bound: the text's own UTF-8 bytes (a file name's
// limit, a store's column), or the bytes it takes on the wire, where the
// length limits of the peers and the stores they share count CP949 bytes (a
// status text's 50, a name's 260): ASCII one byte, every other character
// with a CP949 form two, and a character without one its UTF-8 bytes (so
// such a text is never given more room than its UTF-8 form takes).

#include <cstddef>
#include <string>
#include <string_view>

namespace velodar {

// The length of the longest leading part of text, at most maxBytes, that
// ends on a character boundary.
std::size_t Utf8CutLength(std::string_view text, std::size_t maxBytes);
// That leading part.
std::string CutUtf8(std::string_view text, std::size_t maxBytes);

// The length (in UTF-8 bytes) of the longest leading part of text whose
// wire length is at most maxBytes, ending on a character boundary. A text
// that fits is kept whole.
std::size_t WireCutLength(std::string_view text, std::size_t maxBytes);
// That leading part.
std::string CutWireText(std::string_view text, std::size_t maxBytes);

} // namespace velodar
