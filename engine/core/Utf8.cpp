#include "engine/core/Utf8.h"

#include <utf8.h>

#include <iterator>

namespace engine {

char32_t DecodeUtf8(std::string_view text, std::size_t offset, std::size_t& length)
{
    const char* begin = text.data() + offset;
    const char* it = begin;
    utf8::uint32_t codePoint = 0;
    // On success this moves the iterator past the code point, and the distance moved is the
    // length.
    if (utf8::internal::validate_next(it, text.data() + text.size(), codePoint) != utf8::internal::UTF8_OK) {
        length = 1;
        return U'\uFFFD';
    }
    length = static_cast<std::size_t>(it - begin);
    return static_cast<char32_t>(codePoint);
}

void AppendUtf8(std::string& out, char32_t codePoint)
{
    // The unchecked append below does no validation of its own, so surrogates and values above
    // U+10FFFF are replaced first.
    if (!utf8::internal::is_code_point_valid(static_cast<utf8::uint32_t>(codePoint))) {
        codePoint = U'\uFFFD';
    }
    utf8::unchecked::append(static_cast<utf8::uint32_t>(codePoint), std::back_inserter(out));
}

std::u32string DecodeUtf8(std::string_view text)
{
    std::u32string codePoints;
    codePoints.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        std::size_t length = 0;
        codePoints.push_back(DecodeUtf8(text, offset, length));
        offset += length;
    }
    return codePoints;
}

std::size_t Utf16Length(std::string_view text)
{
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t length = 0;
        char32_t codePoint = DecodeUtf8(text, offset, length);
        // From U+10000 on, UTF-16 needs a surrogate pair: U+1F319 counts two.
        units += codePoint >= 0x10000 ? 2 : 1;
        offset += length;
    }
    return units;
}

}  // namespace engine
