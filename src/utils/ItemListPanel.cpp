#include "utils/ItemListPanel.h"

#include <algorithm>

#include "utils/GameData.h"
#include "utils/GameServices.h"
#include "utils/ItemManager.h"
#include "utils/ScreenLayout.h"

namespace oboro {
namespace {
constexpr float MinimumRowHeight = 240;
constexpr float TextMargin = 16;
}  // namespace

void ItemContent::Set(const engine::Sprite* sprite, const std::string& name, const std::string& description)
{
    // The image and text pointers must be set before this call; Start() assigns them right after
    // adding the component.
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
        engine::GameObject& row = Layout::AddListRow(*itemContainer, item.key, MinimumRowHeight);
        engine::CanvasRect rect = engine::RectTransform::Require(row).Rect();
        engine::Image& back = Layout::AddImage(row, "Back", rect, Layout::Mist);
        auto& content = row.AddComponent<ItemContent>();
        content.image = &Layout::AddImage(row, "Image", {rect.X + 10, rect.Y + 10, 220, 220}, engine::Color::White());
        const engine::CanvasRect textRect{rect.X + 250, rect.Y + TextMargin, rect.Width - 270,
                                          rect.Height - 2 * TextMargin};
        content.text = &Layout::AddLabel(row, "Text", textRect, "", 38, Layout::Text,
                                         engine::HorizontalAlignment::Left, engine::VerticalAlignment::Top);
        content.Set(item.sprite, item.name, item.description);
        // As tall as the text laid out at its width needs, the picture's
        // height at least (the rows grow downwards from their top edge).
        float height = std::max(MinimumRowHeight, content.text->PreferredHeight(textRect.Width) + 2 * TextMargin);
        for (engine::GameObject* grown : {&row, &back.Object(), &content.text->Object()}) {
            auto& transform = engine::RectTransform::Require(*grown);
            engine::Vector2 size = transform.SizeDelta();
            transform.SetSizeDelta({size.X, size.Y + height - MinimumRowHeight});
        }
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
