/*
 * Checks that malformed input yields a replacement character of length one, and that encoding
 * writes the right bytes.
 */
#include "engine/core/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

TEST(Utf8, MalformedBytesDecodeAsReplacementOneByteAtATime)
{
    struct Case {
        std::string Bytes;
        char32_t First;
        std::size_t Length;
    };
    const Case cases[] = {
        {"\xE3\x81\x82", U'あ', 3},
        {"\xC0\xAF", U'\uFFFD', 1},          // overlong '/'
        {"\xED\xA0\x80", U'\uFFFD', 1},      // a surrogate
        {"\xF4\x90\x80\x80", U'\uFFFD', 1},  // above U+10FFFF
        {"\xE3\x81", U'\uFFFD', 1},          // cut short
    };
    // A length of 1 lets the caller resume at the very next byte, so the cut-short pair would give
    // two replacements.
    for (const Case& c : cases) {
        std::size_t length = 0;
        EXPECT_EQ(DecodeUtf8(c.Bytes, 0, length), c.First);
        EXPECT_EQ(length, c.Length);
    }
    std::string encoded;
    // These take one, two, three and four bytes in turn.
    for (char32_t codePoint : {U'a', U'é', U'朧', U'\U0001F319'}) AppendUtf8(encoded, codePoint);
    EXPECT_EQ(encoded, "aé朧\xF0\x9F\x8C\x99");
}

}  // namespace
}  // namespace engine
