#pragma once
// The item-list panel of the menu: every held item of the catalogue
// (resources/Data/ItemCatalogue.json), in catalogue order, with its
// picture, name and description; and the button that shows and hides it.

#include <functional>
#include <string>
#include <vector>

#include "engine/ui/RichTextLabel.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widgets.h"
#include "utils/MenuButtons.h"

namespace oboro {

class ItemContent : public engine::Component {
public:
    // The name's size in the row's markup: larger than the description.
    static constexpr int NameSize = 54;
    void Set(const engine::Sprite* sprite, const std::string& name, const std::string& description);

    engine::Image* image = nullptr;
    engine::RichTextLabel* text = nullptr;
};

class ItemListManager : public engine::Component {
public:
    struct ItemData {
        std::string key;
        const engine::Sprite* sprite = nullptr;
        std::string name;
        std::string description;
    };

    // Scene settings.
    std::vector<ItemData> itemDB;
    // The scrolling list the rows go into.
    engine::ScrollView* itemContainer = nullptr;
    // Shown when no item is held.
    engine::GameObject* emptyNotice = nullptr;
    // Whether an item is held; the inventory's HasItem.
    std::function<bool(const std::string&)> hasItem;

    std::size_t RowCount() const { return _rows.size(); }
    const std::vector<ItemContent*>& Rows() const { return _rows; }

protected:
    void Start() override;

private:
    std::vector<ItemContent*> _rows;
};

class ItemListButton : public PanelButton {
public:
    engine::GameObject* itemListDialog = nullptr;
    std::vector<engine::Image*> backImages;

protected:
    engine::GameObject* Panel() const override { return itemListDialog; }
    const std::vector<engine::Image*>& BackImages() const override { return backImages; }
};

// The catalogue as ItemData, pictures loaded (a missing picture is logged
// and the row shows without one).
std::vector<ItemListManager::ItemData> LoadItemDB(const GameServices& services);

}  // namespace oboro
