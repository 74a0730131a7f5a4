#pragma once
// Small text formatters for messages and the list pages. No state; any
// thread. C-buffer forms copy at most bufferSize - 1 bytes, never cut a UTF-8
// character in half, and always terminate (nothing is written when
// bufferSize is 0).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velodar {

// Copies text into a C buffer as above; returns the bytes copied.
size_t CopyToBuffer(std::string_view text, char* buffer, size_t bufferSize);

// The system's message for a network error: a positive code is an errno
// value, a negative one a getaddrinfo result (EAI_*). The text is copied up
// to its first CR or LF. 1 when there is a text; 0 leaves the buffer as it
// was (an unknown code).
int FormatNetError(int code, char* buffer, size_t bufferSize);
std::string FormatNetError(int code);

// "hh:mm:ss"; past 99 hours "<days>일 hh:mm:ss" with the hours of the last
// day (400000 s is "4일 15:06:40"). A negative duration counts as 0.
void FormatDuration(int64_t seconds, char* buffer, size_t bufferSize);
std::string FormatDuration(int64_t seconds);

// A count in decimal, grouped by three with ',' whatever the locale:
// 1234567 is "1,234,567", -1000 is "-1,000".
std::string FormatNumber(int64_t value);

} // namespace velodar
