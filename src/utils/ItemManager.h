#pragma once
// The item inventory: the identifiers of the story objects the player holds,
// saved as one scrambled JSON record under "Item" ({"values":[...]}), in the
// order in which they were first obtained, each at most once.
//
// There is no state in memory: every call reads the record, and SetItem and
// DeleteItem write it back whole (also when nothing changed). A missing
// record is an empty inventory; an empty one, or one that cannot be read, is
// damaged: set aside, logged and replaced by its previous generation
// (JsonClient), never overwritten by a change.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "utils/JsonClient.h"
#include "utils/SaveCatalogue.h"

namespace oboro {

struct ItemList {
    std::vector<std::string> values;

    ItemList() = default;
    // An inventory of `capacity` unset identifiers; used with 0 for an empty one.
    explicit ItemList(int capacity)
        : values(static_cast<std::size_t>(capacity < 0 ? 0 : capacity))
    {
    }
    explicit ItemList(std::vector<std::string> values)
        : values(std::move(values))
    {
    }
    static constexpr auto JsonFields = std::make_tuple(JsonField("values", &ItemList::values));
};

class ItemManager {
public:
    ItemManager() = delete;

    // Exact, case-sensitive comparison.
    static bool HasItem(std::string_view name);
    // Appends the identifier unless held; saves.
    static void SetItem(std::string_view name);
    // Removes the identifier if held; saves.
    static void DeleteItem(std::string_view name);

private:
    static constexpr std::string_view Key = SaveCatalogue::ItemSaveKey;
    static ItemList GetAllItems();
};

}  // namespace oboro
