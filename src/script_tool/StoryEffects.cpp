/*
 * Applies a line's flag and item methods to stored state: flags go straight to
 * EncryptedPreferences, items through the operations the caller passes, so a caller that keeps its
 * own inventory still shares the flag store.
 */
#include "script_tool/StoryEffects.h"

#include "utils/EncryptedPreferences.h"
#include "utils/ItemManager.h"

namespace oboro::script_tool {

ItemOperations SavedInventory()
{
    return {[](const std::string& item) { return ItemManager::HasItem(item); },
            [](const std::string& item) { ItemManager::SetItem(item); },
            [](const std::string& item) { ItemManager::DeleteItem(item); }};
}

bool ApplyStoryEffects(const Conversation& line, const ItemOperations& items,
                       const std::function<void(const std::string&)>& onTaken)
{
    // Set even when the value written was there before, so true means only that the caller has to
    // read the store again.
    bool changed = false;
    for (const ConversationMethod& method : line.Methods) {
        if (method.Args.empty() || method.Args[0].empty()) {
            continue;
        }
        const std::string& argument = method.Args[0];
        if (method.Name == "SetFlagTrue" || method.Name == "SetFlagFalse") {
            EncryptedPreferences::SetInt(argument, method.Name == "SetFlagTrue" ? 1 : 0);
            changed = true;
        } else if (method.Name == "ItemGet") {
            items.Get(argument);
            changed = true;
        } else if (method.Name == "ItemDelete") {
            // Has must be asked before Delete, which would make the answer no; an item not held is
            // deleted without a word to onTaken.
            if (onTaken && items.Has(argument)) {
                onTaken(argument);
            }
            items.Delete(argument);
            changed = true;
        }
    }
    return changed;
}

}  // namespace oboro::script_tool
