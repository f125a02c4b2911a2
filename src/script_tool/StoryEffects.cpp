#include "script_tool/StoryEffects.h"

#include "utils/EncryptedPreferences.h"
#include "utils/ItemManager.h"

namespace oboro::script_tool {

bool ApplyStoryEffects(const Conversation& line, const std::function<void(const std::string&)>& onTaken)
{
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
            ItemManager::SetItem(argument);
            changed = true;
        } else if (method.Name == "ItemDelete") {
            if (onTaken && ItemManager::HasItem(argument)) {
                onTaken(argument);
            }
            ItemManager::DeleteItem(argument);
            changed = true;
        }
    }
    return changed;
}

}  // namespace oboro::script_tool
