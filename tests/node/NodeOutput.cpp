/*
 * Serializes all standard-output writes through one mutex and escapes carriage returns and line
 * feeds, so that each printed text stays on a single line.
 */
#include "node/NodeOutput.h"

#include <cstdio>
#include <mutex>

namespace velodar::node {
namespace {
std::mutex g_outputLock; // one line at a time on stdout
}

std::string OneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Backslashes are copied unchanged; for example, "a\nb" with a real line break comes out as a,
    // backslash, n, b.
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

void PrintLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_outputLock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // The flush happens under the lock, so a reader of the pipe sees each whole line at once and
    // lines from different threads never interleave.
    std::fflush(stdout);
}

} // namespace velodar::node
