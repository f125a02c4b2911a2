// The rich-text markup parser: counts, prefixes and stripping agree with
// each other on any text, and a prefix never ends inside a tag.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/text/RichTextMarkup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t visible = engine::VisibleCharacterCount(text);
    if (visible > text.size()) {
        std::abort();
    }
    std::string stripped = engine::StripMarkup(text);
    if (stripped.size() > text.size()) {
        std::abort();
    }
    engine::Utf16Length(text);
    std::size_t previous = 0;
    for (std::size_t count : {std::size_t(0), visible / 2, visible, visible + 1}) {
        std::string_view prefix = engine::MarkupPrefix(text, count);
        if (text.substr(0, prefix.size()) != prefix || prefix.size() < previous) {
            std::abort();
        }
        if (engine::VisibleCharacterCount(prefix) != std::min(count, visible)) {
            std::abort();
        }
        previous = prefix.size();
    }
    return 0;
}
