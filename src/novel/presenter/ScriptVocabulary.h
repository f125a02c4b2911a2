#pragma once
// The script's method names and who handles each: the presenter acts on its
// own names in the line handler, the chapter player on its jump names after
// the line, and every other name goes to the method invoker's receivers.

#include <string_view>

namespace oboro::ScriptVocabulary {

// The four modifiers, the two waits and the eight choices.
bool IsPresenterMethod(std::string_view name);
// Goto, GotoByFlag, ChapterGoto, ChapterGotoByFlag, ChapterGotoWithAd, GotoTitle, GotoEndRoll.
bool IsPlayerMethod(std::string_view name);
// The names the stage-effect receivers and the title card answer.
bool IsReceiverMethod(std::string_view name);
inline bool IsKnown(std::string_view name)
{
    return IsPresenterMethod(name) || IsPlayerMethod(name) || IsReceiverMethod(name);
}

}  // namespace oboro::ScriptVocabulary
