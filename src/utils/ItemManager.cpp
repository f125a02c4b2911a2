/*
 * Each change loads the complete inventory, edits a copy of the list and saves it whole.
 */
#include "utils/ItemManager.h"

#include <algorithm>

namespace oboro {

ItemList ItemManager::GetAllItems() { return JsonClient::Load<ItemList>(Key, true).value_or(ItemList(0)); }

bool ItemManager::HasItem(std::string_view name)
{
    ItemList items = GetAllItems();
    return std::find(items.values.begin(), items.values.end(), name) != items.values.end();
}

void ItemManager::SetItem(std::string_view name)
{
    std::vector<std::string> values = GetAllItems().values;
    // An item already held keeps its first place: obtaining A, B and A again leaves A, B.
    if (std::find(values.begin(), values.end(), name) == values.end()) {
        values.emplace_back(name);
    }
    JsonClient::Save(Key, ItemList(std::move(values)), true);
}

void ItemManager::DeleteItem(std::string_view name)
{
    std::vector<std::string> values = GetAllItems().values;
    std::erase(values, name);
    JsonClient::Save(Key, ItemList(std::move(values)), true);
}

}  // namespace oboro
