#include "utils/ItemListPanel.h"

#include <algorithm>
#include <optional>

#include "utils/GameData.h"
#include "utils/GameServices.h"
#include "utils/JsonClient.h"
#include "utils/SaveCatalogue.h"
#include "utils/ScreenLayout.h"
#include "utils/ScrollingList.h"

namespace oboro {
namespace {
constexpr float RowHeight = 240;

// The inventory record as the item inventory saves it; read here until the
// inventory's own HasItem is in the game.
struct HeldItems {
    std::vector<std::string> values;
    static constexpr auto JsonFields = std::make_tuple(JsonField("values", &HeldItems::values));
};

bool IsHeld(const std::string& key)
{
    std::optional<HeldItems> held = JsonClient::Load<HeldItems>(SaveCatalogue::ItemSaveKey, true);
    return held && std::find(held->values.begin(), held->values.end(), key) != held->values.end();
}
}  // namespace

void ItemContent::Set(const engine::Sprite* sprite, const std::string& name, const std::string& description)
{
    image->SetSprite(sprite);
    text->SetText("<size=" + std::to_string(NameSize) + ">" + name + "</size>\n" + description);
}

void ItemListManager::Start()
{
    if (itemContainer == nullptr) {
        return;
    }
    std::function<bool(const std::string&)> held =
        hasItem ? hasItem : IsHeld;
    for (const ItemData& item : itemDB) {
        if (!held(item.key)) {
            continue;
        }
        engine::GameObject& row = itemContainer->AddRow(item.key, RowHeight);
        engine::CanvasRect rect = engine::RectTransform::Require(row).Rect();
        Layout::AddImage(row, "Back", rect, Layout::Mist);
        auto& content = row.AddComponent<ItemContent>();
        content.image = &Layout::AddImage(row, "Image", {rect.X + 10, rect.Y + 10, 220, 220}, engine::Color::White());
        content.text = &Layout::AddLabel(row, "Text", {rect.X + 250, rect.Y + 16, rect.Width - 270, rect.Height - 32}, "",
                                         38, Layout::Text, engine::HorizontalAlignment::Left,
                                         engine::VerticalAlignment::Top);
        content.Set(item.sprite, item.name, item.description);
        _rows.push_back(&content);
    }
    if (emptyNotice != nullptr) {
        emptyNotice->SetActive(_rows.empty());
    }
}

std::vector<ItemListManager::ItemData> LoadItemDB()
{
    std::vector<ItemListManager::ItemData> items;
    for (const ItemEntry& entry : LoadItemCatalogue()) {
        items.push_back({entry.key, TryLoadSprite(entry.sprite), entry.name, entry.description});
    }
    return items;
}

}  // namespace oboro
