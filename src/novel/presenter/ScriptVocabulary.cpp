/*
 * Sorts script method names into three groups by exact, case-sensitive lookup in fixed tables, and
 * leaves the choice names to ChoiceRules. The lookups change nothing, so they can be called in any
 * order.
 */
#include "novel/presenter/ScriptVocabulary.h"

#include <algorithm>
#include <array>

#include "novel/presenter/ChoiceRules.h"

namespace oboro::ScriptVocabulary {
namespace {

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The count must equal the number of names: a larger one compiles but fills the tail with empty
// views, so an empty name would then be found. The same holds for the two tables below.
constexpr std::array<std::string_view, 6> PresenterOwn = {
    "CharacterFade", "FadeBGM", "SEDelay", "BackgroundFade", "WaitTextDisplay", "WaitTextDisplayWithDisableCharacterName"};
constexpr std::array<std::string_view, 7> Player = {"Goto",      "GotoByFlag", "ChapterGoto", "ChapterGotoByFlag",
                                                    "ChapterGotoWithAd", "GotoTitle", "GotoEndRoll"};
constexpr std::array<std::string_view, 14> Receivers = {
    "CharacterFadeIn", "CharacterFadeOut", "CharacterMoveUp", "CharacterMoveDown", "FadeInBGM",
    "FadeOutBGM",      "SetFlagTrue",      "SetFlagFalse",    "ItemDisplay",       "ItemUnDisplay",
    "ItemGet",         "ItemDelete",       "Shake",           "ChapterStart"};

}  // namespace

bool IsPresenterMethod(std::string_view name) { return Contains(PresenterOwn, name) || ChoiceRules::IsChoiceMethod(name); }
bool IsPlayerMethod(std::string_view name) { return Contains(Player, name); }
bool IsReceiverMethod(std::string_view name) { return Contains(Receivers, name); }

}  // namespace oboro::ScriptVocabulary
