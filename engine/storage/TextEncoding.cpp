/*
 * Recognises a text file's encoding by its leading mark, converts UTF-16 to UTF-8 through
 * surrogate pairs, and validates whatever results. Bytes without a known mark are taken as UTF-8,
 * so the final check accepts or refuses them.
 */
#include "engine/storage/TextEncoding.h"

#include <utf8.h>

#include <cstdint>

#include "engine/core/Utf8.h"
#include <stdexcept>

namespace engine {
namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view Utf16BigEndianMark = "\xFE\xFF";

enum class ByteOrder { LittleEndian, BigEndian };

std::string Utf16ToUtf8(std::string_view bytes, ByteOrder order)
{
    // An even size also keeps the read of index + 1 in unitAt within the text.
    if (bytes.size() % 2 != 0) {
        throw std::runtime_error("UTF-16 text with an odd number of bytes");
    }
    auto unitAt = [&](std::size_t index) {
        auto first = static_cast<unsigned char>(bytes[index]);
        auto second = static_cast<unsigned char>(bytes[index + 1]);
        return order == ByteOrder::LittleEndian ? static_cast<std::uint32_t>(first | (second << 8))
                                                : static_cast<std::uint32_t>((first << 8) | second);
    };
    std::string out;
    // The largest growth is three bytes from one two-byte unit; a surrogate pair turns four bytes
    // into four.
    out.reserve(bytes.size() * 3 / 2);
    for (std::size_t index = 0; index < bytes.size(); index += 2) {
        std::uint32_t unit = unitAt(index);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // At the end of the text low becomes 0, which is outside the low surrogate range and
            // so reaches the same throw.
            std::uint32_t low = index + 2 < bytes.size() ? unitAt(index + 2) : 0;
            if (low < 0xDC00 || low > 0xDFFF) {
                throw std::runtime_error("UTF-16 text with an unpaired surrogate at byte " + std::to_string(index));
            }
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            AppendUtf8(out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
            // Skips the low half; the loop's own step then passes the high half.
            index += 2;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            throw std::runtime_error("UTF-16 text with an unpaired surrogate at byte " + std::to_string(index));
        } else {
            AppendUtf8(out, static_cast<char32_t>(unit));
        }
    }
    return out;
}

// Offset of the first malformed byte (a bad sequence, an overlong form, a
// surrogate, anything above U+10FFFF), or npos.
std::size_t FirstInvalidUtf8(std::string_view text)
{
    auto bad = utf8::find_invalid(text.begin(), text.end());
    return bad == text.end() ? std::string_view::npos : static_cast<std::size_t>(bad - text.begin());
}

}  // namespace

bool IsValidUtf8(std::string_view text) { return FirstInvalidUtf8(text) == std::string_view::npos; }

std::string DecodeTextFile(std::string bytes)
{
    std::string_view view = bytes;
    if (view.starts_with(Utf8Mark)) {
        bytes.erase(0, Utf8Mark.size());
    } else if (view.starts_with(Utf16LittleEndianMark)) {
        // The view points into bytes, so the conversion finishes into a new string before the
        // assignment replaces what it reads.
        bytes = Utf16ToUtf8(view.substr(2), ByteOrder::LittleEndian);
    } else if (view.starts_with(Utf16BigEndianMark)) {
        bytes = Utf16ToUtf8(view.substr(2), ByteOrder::BigEndian);
    }
    // Offsets count in the decoded text, after any mark has gone.
    if (std::size_t bad = FirstInvalidUtf8(bytes); bad != std::string_view::npos) {
        throw std::runtime_error("not UTF-8 text (malformed byte at offset " + std::to_string(bad) + ")");
    }
    return bytes;
}

}  // namespace engine
