#pragma once
// Standard output of the headless node: one line per call, written whole and
// flushed at once, from any thread. Line breaks inside a text are written
// as the two characters "\n" so a text never spans lines.

#include <string>

namespace velodar::node {

void PrintLine(const std::string& line);
// The text with "\r" and "\n" escaped.
std::string OneLine(const std::string& text);

} // namespace velodar::node
