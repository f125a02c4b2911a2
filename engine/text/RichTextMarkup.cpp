/*
 * Turns markup into tags and plain characters, working on byte offsets into the caller's text.
 * MatchMarkupTag judges a single tag, and ParseMarkup calls it at each '<'; a result of 0 makes
 * that '<' an ordinary character. The counting, prefix and stripping functions are each one such
 * walk that ignores the tags, so they agree on what is visible.
 */
#include "engine/text/RichTextMarkup.h"

#include <charconv>
#include <string>

namespace engine {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Returns -1 for anything but a hexadecimal digit, which the caller takes as a reason to reject
// the tag.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::size_t MatchMarkupTag(std::string_view text, MarkupTag& tag)
{
    // No known tag holds a '<', so the search for the closing '>' stops at
    // the next '<': every byte of the text is then looked at by one search
    // at most, and a text full of unclosed '<' is read in one pass.
    std::size_t close = text.find_first_of("<>", 1);
    // For "<b>", close is 2, the body is "b" and the length is 3.
    if (close == std::string_view::npos || text[close] != '>') {
        return 0;
    }
    std::string_view body = text.substr(1, close - 1);
    std::size_t length = close + 1;
    struct Simple {
        std::string_view Name;
        MarkupTagKind Kind;
    };
    static constexpr Simple simple[] = {
        {"/size", MarkupTagKind::SizeClose}, {"/color", MarkupTagKind::ColorClose},
        {"b", MarkupTagKind::BoldOpen},      {"/b", MarkupTagKind::BoldClose},
        {"i", MarkupTagKind::ItalicOpen},    {"/i", MarkupTagKind::ItalicClose},
    };
    for (const Simple& entry : simple) {
        // The whole body must match, case included, so "<B>" and "<b >" stay text.
        if (body == entry.Name) {
            tag.Kind = entry.Kind;
            return length;
        }
    }
    if (StartsWith(body, "size=")) {
        std::string_view number = body.substr(5);
        float value = 0;
        auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // The number must fill the body to its end: "size=12px" is refused, as are an empty, zero
        // or negative size.
        if (error != std::errc() || end != number.data() + number.size() || value <= 0) {
            return 0;
        }
        tag.Kind = MarkupTagKind::SizeOpen;
        tag.Size = value;
        return length;
    }
    if (StartsWith(body, "color=#")) {
        std::string_view hex = body.substr(7);
        // Eight digits of four bits fill the 32-bit value exactly, so the loop below cannot
        // overflow.
        if (hex.size() != 6 && hex.size() != 8) {
            return 0;
        }
        std::uint32_t value = 0;
        for (char c : hex) {
            int digit = HexValue(c);
            if (digit < 0) {
                return 0;
            }
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        if (hex.size() == 6) {
            // Six digits carry no alpha, so opaque is appended: FF0000 becomes 0xFF0000FF.
            value = value * 256 + 0xFF;
        }
        tag.Kind = MarkupTagKind::ColorOpen;
        tag.Rgba = value;
        return length;
    }
    return 0;
}

std::size_t VisibleCharacterCount(std::string_view text)
{
    std::size_t count = 0;
    ParseMarkup(text, [](const MarkupTag&) {}, [&](char32_t, std::size_t, std::size_t) { ++count; });
    return count;
}

std::string_view MarkupPrefix(std::string_view text, std::size_t visibleCount)
{
    // The walk counts from 1 and would never match zero, so the whole text would come back.
    if (visibleCount == 0) {
        return text.substr(0, 0);
    }
    std::size_t seen = 0;
    std::size_t end = text.size();
    bool found = false;
    ParseMarkup(text, [](const MarkupTag&) {}, [&](char32_t, std::size_t offset, std::size_t length) {
        // Once found, later characters leave the end alone. For "<b>ab</b>" and a count of 1 the
        // result is "<b>a", without the closing tag.
        if (!found && ++seen == visibleCount) {
            end = offset + length;
            found = true;
        }
    });
    return found ? text.substr(0, end) : text;
}

std::string StripMarkup(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    ParseMarkup(text, [](const MarkupTag&) {}, [&](char32_t, std::size_t offset, std::size_t length) {
        // Copying the source bytes, not re-encoding the code point, keeps everything outside the
        // tags byte for byte.
        result.append(text.substr(offset, length));
    });
    return result;
}

}  // namespace engine
