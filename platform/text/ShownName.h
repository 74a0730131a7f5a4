#pragma once
// How every window shows a text that a peer, the service or a file system
// controls in one line (a file or folder name, a path, a user ID, a search
// word): characters that would hide themselves or turn the text around on
// the screen are shown as U+FFFD ("�"), one for each. Those are the control
// characters (C0, DEL, C1), the line and paragraph separators, and the
// direction marks, embeddings, overrides and isolates (U+061C, U+200E,
// U+200F, U+202A..U+202E, U+2066..U+2069) with the deprecated format
// characters U+206A..U+206F. So "\u202Etxt.exe" cannot pass for "exe.txt",
// a BEL or an ESC is seen where it is, and two names that differ only in
// such a character look different.
//
// Only for what is shown: a name's identity (what is sent, opened, compared
// or stored) is the text as it came, kept beside the shown form.

#include <string>
#include <string_view>

namespace velodar {

// The mark shown in place of such a character, U+FFFD in UTF-8.
inline constexpr const char* kShownNameMark = "\xEF\xBF\xBD";

// Whether a code point is shown as the mark. With keepLineBreaks (a text
// of several lines: a note, a tooltip), line feed, carriage return and tab
// stay.
bool IsMarkedInShownName(char32_t c, bool keepLineBreaks = false);

// The UTF-8 text as shown: each such character replaced by the mark; bytes
// that are not UTF-8 are marked too, one mark for each.
std::string ShownName(std::string_view utf8, bool keepLineBreaks = false);

} // namespace velodar
