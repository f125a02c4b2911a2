#include "utils/ItemListPanel.h"

#include "utils/GameData.h"
#include "utils/GameServices.h"
#include "utils/ItemManager.h"
#include "utils/ScreenLayout.h"

namespace oboro {
namespace {
constexpr float RowHeight = 240;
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
        hasItem ? hasItem : [](const std::string& key) { return ItemManager::HasItem(key); };
    for (const ItemData& item : itemDB) {
        if (!held(item.key)) {
            continue;
        }
        engine::GameObject& row = Layout::AddListRow(*itemContainer, item.key, RowHeight);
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

std::vector<ItemListManager::ItemData> LoadItemDB(const GameServices& services)
{
    std::vector<ItemListManager::ItemData> items;
    for (const ItemEntry& entry : LoadItemCatalogue(services)) {
        items.push_back({entry.key, services.TryLoadSprite(entry.sprite), entry.name, entry.description});
    }
    return items;
}

}  // namespace oboro
