#include "engine/text/LineBreaking.h"

#include <algorithm>
#include <array>

namespace engine {
namespace {

template <std::size_t N>
constexpr std::array<char32_t, N> Sorted(const char32_t (&characters)[N])
{
    std::array<char32_t, N> result{};
    for (std::size_t i = 0; i < N; ++i) {
        result[i] = characters[i];
    }
    std::sort(result.begin(), result.end());
    return result;
}

// The terminating null of each literal is sorted in too; it is never asked
// about, since control characters never reach the break rules.
constexpr auto forbiddenAtStart = Sorted(
    U"、。，．,.：；:;！？!?‼⁇⁈⁉・･"
    U"）〕］｝〉》」』】〙〗〟’”｠»)]}｣"
    U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿｧｨｩｪｫｬｭｮｯ"
    U"ーｰ〜～‐゠–ヽヾゝゞ々〻…‥｡､%％°′″℃");

constexpr auto forbiddenAtEnd = Sorted(U"（〔［｛〈《「『【〘〖〝‘“｟«([{｢");

constexpr char32_t inseparable[] = {U'―', U'—', U'…', U'‥'};

template <class Table>
bool Contains(const Table& table, char32_t codePoint)
{
    return std::binary_search(table.begin(), table.end(), codePoint);
}

}  // namespace

bool IsForbiddenAtLineStart(char32_t codePoint) { return Contains(forbiddenAtStart, codePoint); }

bool IsForbiddenAtLineEnd(char32_t codePoint) { return Contains(forbiddenAtEnd, codePoint); }

bool IsHangingPunctuation(char32_t c) { return c == U'、' || c == U'。' || c == U'，' || c == U'．' || c == U'､' || c == U'｡'; }

bool IsBreakingSpace(char32_t codePoint) { return codePoint == U' ' || codePoint == U'\t'; }

bool IsBreakableAnywhere(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF)      // CJK radicals, punctuation, kana, ideographs
           || (c >= 0xAC00 && c <= 0xD7AF)   // Hangul syllables
           || (c >= 0xF900 && c <= 0xFAFF)   // compatibility ideographs
           || (c >= 0xFE30 && c <= 0xFE4F)   // CJK compatibility forms
           || (c >= 0xFF00 && c <= 0xFFEF)   // full-width and half-width forms
           || (c >= 0x20000 && c <= 0x3FFFF) // supplementary ideographs
           || c == U'…' || c == U'‥' || c == U'―' || c == U'※';
}

bool CanBreakBetween(char32_t before, char32_t after)
{
    if (IsBreakingSpace(after) || IsForbiddenAtLineStart(after) || IsForbiddenAtLineEnd(before)) {
        return false;
    }
    if (before == after && std::find(std::begin(inseparable), std::end(inseparable), before) != std::end(inseparable)) {
        return false;
    }
    if (IsBreakingSpace(before) || before == 0x200B) {
        return true;
    }
    return IsBreakableAnywhere(before) || IsBreakableAnywhere(after);
}

}  // namespace engine
