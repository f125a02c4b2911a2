#pragma once
// UTF-8 one code point at a time, over utfcpp.
//
// Decoding is strict and never throws: a bad sequence, an overlong form, a
// surrogate or anything above U+10FFFF decodes as U+FFFD and advances one
// byte, so a damaged text shows replacement characters where it is damaged
// and nothing is lost around them.

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Decodes the code point at `text[offset]`; sets `length` to its byte length.
char32_t DecodeUtf8(std::string_view text, std::size_t offset, std::size_t& length);
// Appends the UTF-8 form of a code point (U+FFFD for one that has none).
void AppendUtf8(std::string& out, char32_t codePoint);
// The code points of a text, decoded as above.
std::u32string DecodeUtf8(std::string_view text);
// Length in UTF-16 code units (malformed bytes count one each).
std::size_t Utf16Length(std::string_view text);

}  // namespace engine
