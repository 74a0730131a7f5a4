#pragma once
// Line breaks of texts that readers on the wire and in the stores take as
// CR LF (notes, the notice for visitors), and of the edit fields, which hold
// LF alone.

#include <string>
#include <string_view>

namespace velodar {

// Every LF not already after a CR gets one; a CR LF stays as it is.
std::string CrLfLineBreaks(std::string_view text);
// Every CR LF becomes LF alone.
std::string LfLineBreaks(std::string_view text);

} // namespace velodar
