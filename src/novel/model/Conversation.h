#pragma once
// One script line of a chapter and the method calls it carries.
//
// A line's "MethodNames" cell holds calls separated by ';', each written as
// Name(arg:arg:...). A call is parsed by these rules, which the story files
// rely on:
// - The name is the text before the first '(' (the whole call when it has
//   none), with every leading and trailing double quote and ASCII space
//   removed, so a call quoted by a spreadsheet export keeps its name.
// - The argument span runs from the first '(' to the last ')', both
//   included; without such a pair it is empty. Every leading '(' and every
//   trailing ')' is then stripped from it.
// - The span is split on every ':', empty parts kept, and each part is
//   trimmed of ASCII spaces and ideographic spaces (U+3000) at both ends. A
//   call without parentheses, or with empty ones, therefore has exactly one
//   argument, the empty string.
// The arguments are not interpreted here: whoever handles a method parses
// them itself.

#include <string>
#include <string_view>
#include <vector>

namespace oboro {

class ConversationMethod {
public:
    // Parses one call, such as "GotoByFlag(FlagA : 3 : 7)".
    explicit ConversationMethod(std::string_view methodText);

    std::string Name;
    std::vector<std::string> Args;
};

struct Conversation {
    int ID = 0;
    std::string CharacterName;
    std::string Text;
    std::string ImagePath;
    std::string BackgroundPath;  // from the "BackgroundImagePath" column
    std::string BGMPath;
    std::string SEPath;
    std::vector<ConversationMethod> Methods;

    // The first call named exactly `name`, or nullptr.
    const ConversationMethod* FindMethod(std::string_view name) const;
    bool HasMethod(std::string_view name) const { return FindMethod(name) != nullptr; }
};

// The calls of a "MethodNames" cell: split on ';', pieces of length zero
// dropped, every other piece parsed in order.
std::vector<ConversationMethod> ParseMethods(std::string_view cell);

// The first call of a "MethodNames" cell whose '(' has no ')' after it
// ("ChapterGoto(" would read as a call with one empty argument), or an
// empty view when every bracket is closed.
std::string_view FindUnclosedCall(std::string_view cell);

// An integer as the scripts write it: decimal, an optional sign, white space
// around it allowed. Throws std::invalid_argument (not a number) or
// std::out_of_range (too large for an int), each message starting with
// `what` and quoting the text.
int ParseScriptInteger(std::string_view text, std::string_view what);

}  // namespace oboro
