/*
 * Turns the name of a choice method into a button layout and uses that to find its way through the
 * method's arguments. LayoutOf is the base: ChoiceButtonCount turns the layout into a number,
 * ChoiceMethodFor compares it with the layout of a request, and ButtonLeadsTo uses the number to
 * step over the texts to the targets.
 */
#include "script_tool/ChoiceMethods.h"

#include <algorithm>
#include <string>

namespace oboro::script_tool {
namespace {

ChoiceLayout LayoutOf(std::string_view name)
{
    if (name == "Select1") return ChoiceLayout::One;
    if (name == "Select2") return ChoiceLayout::Two;
    if (name == "SelectChapter5") return ChoiceLayout::Four;
    if (name == "SelectForChapter9-2") return ChoiceLayout::FourTranslucent;
    if (name == "Select5-2") return ChoiceLayout::Five;
    // Other names count as three buttons, whether or not they are choice methods.
    // SelectForChapter9_2, with an underscore, ends here too, unlike SelectForChapter9-2.
    return ChoiceLayout::Three;
}

bool IsTarget(const std::string& argument, int target)
{
    try {
        return ParseScriptInteger(argument, "") == target;
    } catch (const std::exception&) {
        // An argument that does not parse is simply no match.
        return false;
    }
}

}  // namespace

std::size_t ChoiceButtonCount(std::string_view methodName)
{
    switch (LayoutOf(methodName)) {
    case ChoiceLayout::One:
        return 1;
    case ChoiceLayout::Two:
        return 2;
    case ChoiceLayout::Three:
        return 3;
    case ChoiceLayout::Four:
    case ChoiceLayout::FourTranslucent:
        return 4;
    case ChoiceLayout::Five:
        return 5;
    }
    return 3;
}

std::optional<std::size_t> ChoiceMethodFor(const Conversation& line, const ChoiceRequest& request)
{
    for (std::size_t i = 0; i < line.Methods.size(); ++i) {
        const ConversationMethod& method = line.Methods[i];
        if (!ChoiceRules::IsChoiceMethod(method.Name) || LayoutOf(method.Name) != request.Layout) {
            continue;
        }
        // The size test must come first, as std::equal would otherwise read past the arguments.
        if (method.Args.size() >= request.Texts.size() &&
            std::equal(request.Texts.begin(), request.Texts.end(), method.Args.begin())) {
            return i;
        }
    }
    return std::nullopt;
}

bool ButtonLeadsTo(const ConversationMethod& method, std::size_t button, int target)
{
    std::size_t buttons = ChoiceButtonCount(method.Name);
    // Arguments 3 and 4 are the targets of the first two buttons; those from 5 on belong to the
    // third.
    if (method.Name == "SelectForChapter9_2" && button == 2) {
        for (std::size_t position = 5; position < method.Args.size(); ++position) {
            if (IsTarget(method.Args[position], target)) {
                return true;
            }
        }
        return false;
    }
    // For Select2, button 1 has its target at 2 + 1 = 3.
    return buttons + button < method.Args.size() && IsTarget(method.Args[buttons + button], target);
}

}  // namespace oboro::script_tool
