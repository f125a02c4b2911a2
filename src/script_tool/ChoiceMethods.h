#pragma once
// Reading a line's choice methods the way the choice rules lay them out:
// the texts first, one per button, then the targets.

#include <cstddef>
#include <optional>
#include <string_view>

#include "novel/model/Conversation.h"
#include "novel/presenter/ChoiceRules.h"

namespace oboro::script_tool {

// Buttons of a choice method (Select1: 1, Select2: 2, Select3 and the two
// visit-counted three-way choices: 3, SelectChapter5 and
// SelectForChapter9-2: 4, Select5-2: 5).
std::size_t ChoiceButtonCount(std::string_view methodName);

// The choice method of `line` that asked for `request`: the first one of the
// request's layout whose texts are the request's.
std::optional<std::size_t> ChoiceMethodFor(const Conversation& line, const ChoiceRequest& request);

// Whether pressing `button` of the method can lead to line `target` (the
// third button of SelectForChapter9_2 has one target per visit).
bool ButtonLeadsTo(const ConversationMethod& method, std::size_t button, int target);

}  // namespace oboro::script_tool
