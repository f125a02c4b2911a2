#pragma once
// Where a line of mixed Japanese and Latin text may break.
//
// Japanese breaks between almost any two characters; Latin breaks only after
// spaces, so a word stays whole. On top of that come the Japanese
// line-breaking rules: some characters may not start a line (closing
// brackets, 。、, small kana, ー, ！？ and the like) and some may not end one
// (opening brackets). A pair of dashes or leaders (――, ……) is never split.
// Spaces stick to the character before them and hang past the end of a line.

namespace engine {

bool IsForbiddenAtLineStart(char32_t codePoint);
bool IsForbiddenAtLineEnd(char32_t codePoint);
// 、 and 。 (and their full- and half-width forms): may hang past the end of
// a line into the margin (ぶら下げ).
bool IsHangingPunctuation(char32_t codePoint);
// A space or tab: takes width, is not drawn, and hangs at the end of a line.
bool IsBreakingSpace(char32_t codePoint);
// Ideographs, kana, full-width forms and CJK punctuation: a line may break on
// either side of them (subject to the rules above).
bool IsBreakableAnywhere(char32_t codePoint);

// Whether a line may end after `before` and the next begin with `after`.
bool CanBreakBetween(char32_t before, char32_t after);

}  // namespace engine
