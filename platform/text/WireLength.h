#pragma once
// The lengths the typing limits of text fields count: CP949 bytes, as the
// wire and the stores do.

#include <string>

namespace velodar {

// The bytes a text takes on the wire: its CP949 length, or its UTF-8 length
// when it has no CP949 form.
int WireBytes(const std::string& utf8);
// The longest leading part of the text within maxBytes as WireBytes counts
// them, cut at a character boundary (the typing limit of the fields).
std::string LimitWireBytes(const std::string& utf8, int maxBytes);

} // namespace velodar
