#pragma once
// Rich-text markup: the tags a label understands and how text is split into
// tags and visible characters.
//
// Known tags: <size=N> </size>, <color=#RRGGBB> or <color=#RRGGBBAA> </color>,
// <b> </b>, <i> </i>. Anything else between angle brackets, and an unclosed
// '<', is ordinary visible text. A visible character is one UTF-8 code point
// outside a tag; a newline counts as visible (it takes part in typing).
//
// The layout, the label's colours and the typing tween (TextTweens.h) all
// read text through this one parser, so "the first N characters" means the
// same everywhere.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Utf8.h"

namespace engine {

enum class MarkupTagKind { SizeOpen, SizeClose, ColorOpen, ColorClose, BoldOpen, BoldClose, ItalicOpen, ItalicClose };

struct MarkupTag {
    MarkupTagKind Kind;
    float Size = 0;       // SizeOpen: the font size in canvas pixels.
    std::uint32_t Rgba = 0;  // ColorOpen: 0xRRGGBBAA.
};

// Recognises a tag at the start of `text` (which begins with '<'). Returns
// the length of the tag in bytes, or 0 if it is not a known tag.
std::size_t MatchMarkupTag(std::string_view text, MarkupTag& tag);

// Walks the text in order, calling onTag(const MarkupTag&) for every tag and
// onCharacter(char32_t codePoint, std::size_t byteOffset, std::size_t byteLength)
// for every visible character.
template <class OnTag, class OnCharacter>
void ParseMarkup(std::string_view text, OnTag&& onTag, OnCharacter&& onCharacter)
{
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (text[offset] == '<') {
            MarkupTag tag{};
            std::size_t tagLength = MatchMarkupTag(text.substr(offset), tag);
            if (tagLength > 0) {
                onTag(tag);
                offset += tagLength;
                continue;
            }
        }
        std::size_t length = 0;
        char32_t codePoint = DecodeUtf8(text, offset, length);
        onCharacter(codePoint, offset, length);
        offset += length;
    }
}

std::size_t VisibleCharacterCount(std::string_view text);

// The shortest prefix of `text` that holds its first `visibleCount` visible
// characters and never ends inside a tag. With a count at or above the
// total, the whole text.
std::string_view MarkupPrefix(std::string_view text, std::size_t visibleCount);

// The text with every known tag removed.
std::string StripMarkup(std::string_view text);

}  // namespace engine
