#pragma once
// Texts are UTF-8 everywhere inside the program. The wire, the peers and the
// servers speak CP949 (the Korean double-byte code page), so every boundary
// converts here. A CP949 character is one byte (ASCII) or two bytes (a lead
// byte 0x81..0xFE and a trail byte); fixed wire fields and length limits
// count those bytes, and a double-byte character is never cut in half.
//
// All functions are safe to call from any thread at the same time (each thread
// keeps its own converters) and never block.

#include <cstddef>
#include <string>
#include <string_view>

namespace velodar {

// False when the input is not valid UTF-8 or some character has no CP949
// form; *out is then left empty.
bool Utf8ToCp949(std::string_view utf8, std::string* out);

// False when the input holds bytes that are not CP949 (also a lead byte
// without its trail byte at the end); *out is then left empty.
bool Cp949ToUtf8(std::string_view cp949, std::string* out);

// As Cp949ToUtf8, but never fails: a byte that starts no CP949 character
// (or a lead byte whose pair is none) becomes "?" and the rest is kept. The
// mark is one CP949 has too, so the text can go back to the wire and the
// stores that keep CP949 texts.
std::string Cp949ToUtf8Replacing(std::string_view cp949);

// Fills a fixed wire field of `size` bytes with the CP949 bytes of the text,
// zero bytes behind. A text longer than the field is cut at a character
// boundary; a text of exactly `size` bytes fills the field with no zero byte.
// Returns the bytes of text written, or -1 when the text has no CP949 form
// (the field is then all zero).
int PutFixedField(char* field, size_t size, std::string_view utf8);

// Reads a fixed wire field: the bytes up to the first zero byte, or all
// `size` bytes when there is none, converted to UTF-8. False on bytes that
// are not CP949 (*utf8 then empty).
bool GetFixedField(const char* field, size_t size, std::string* utf8);

// Length of the text in CP949 bytes; -1 when it has no CP949 form.
int Cp949Length(std::string_view utf8);

// The longest leading part of the text whose CP949 form fits in maxBytes,
// cut at a character boundary. The cut also stops before the first character
// that has no CP949 form or is not valid UTF-8.
std::string TruncateCp949(std::string_view utf8, size_t maxBytes);

} // namespace velodar
