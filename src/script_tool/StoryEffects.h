#pragma once
// The stage effects that change the story's course, applied without a
// stage: flags ("SetFlagTrue" stores 1, "SetFlagFalse" 0) and the saved
// inventory ("ItemGet", "ItemDelete"), as the novel screen's receivers do.
// Methods without their argument are left out (the story check reports
// them). Every other method only moves pictures and sounds.

#include <functional>
#include <string>

#include "novel/model/Conversation.h"

namespace oboro::script_tool {

// Where the items go: the saved inventory (ItemManager) unless a caller
// keeps them itself.
struct ItemOperations {
    std::function<bool(const std::string&)> Has;
    std::function<void(const std::string&)> Get;
    std::function<void(const std::string&)> Delete;
};
ItemOperations SavedInventory();

// Returns whether the line changed anything stored. `onTaken` hears every
// item that an ItemDelete took away while it was held.
bool ApplyStoryEffects(const Conversation& line, const ItemOperations& items = SavedInventory(),
                       const std::function<void(const std::string&)>& onTaken = {});

}  // namespace oboro::script_tool
