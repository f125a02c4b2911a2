#pragma once
// Text as the engine hands it around: UTF-8, without a byte-order mark.
//
// Writers' files arrive in whatever their editor saved: UTF-8 with or
// without a byte-order mark, or UTF-16 with one (what spreadsheet programs
// call "Unicode text"). DecodeTextFile turns any of these into plain UTF-8
// and refuses anything else, so nothing downstream ever meets a stray mark
// or a broken sequence.

#include <string>
#include <string_view>

namespace engine {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Decodes the bytes of a text file to UTF-8 without a byte-order mark.
// Throws std::runtime_error saying what is wrong (the caller adds which file).
std::string DecodeTextFile(std::string bytes);

}  // namespace engine
