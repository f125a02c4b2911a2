#include "utils/ScreenLayout.h"

#include "engine/ui/Layout.h"
#include "novel/view/ViewSupport.h"

namespace oboro::Layout {

engine::GameObject& AddBox(engine::GameObject& parent, std::string name, engine::CanvasRect rect)
{
    // The parent may be a plain object, so it is made sure to have a rectangle transform before a
    // child is placed in it.
    engine::RectTransform::Require(parent);
    return view::AddBox(parent, std::move(name), rect);
}

engine::GameObject& AddCanvasRoot(engine::Scene& scene, std::string name, int sortOrder)
{
    engine::GameObject& root = scene.CreateObject(std::move(name));
    // A root has no parent box to take a rectangle from, so it is stretched instead of placed.
    engine::RectTransform::Require(root).Stretch();
    root.AddComponent<engine::Canvas>().SetSortOrder(sortOrder);
    return root;
}

engine::Image& AddImage(engine::GameObject& parent, std::string name, engine::CanvasRect rect, engine::Color color,
                        bool receivesClicks)
{
    auto& image = AddBox(parent, std::move(name), rect).AddComponent<engine::Image>();
    image.SetColor(color);
    image.SetReceivesClicks(receivesClicks ? engine::ClickReceiving::Receives : engine::ClickReceiving::Ignores);
    if (color == Panel) {
        image.SetFrameKind(engine::FrameKind::Panel);
    }
    return image;
}

engine::RichTextLabel& AddLabel(engine::GameObject& parent, std::string name, engine::CanvasRect rect,
                                std::string_view markup, float size, engine::Color color,
                                engine::HorizontalAlignment horizontal, engine::VerticalAlignment vertical)
{
    auto& label = AddBox(parent, std::move(name), rect).AddComponent<engine::RichTextLabel>();
    // The style is set as a whole, so a field not assigned here keeps the default of TextStyle.
    engine::TextStyle style;
    style.DefaultSize = size;
    style.DefaultColor = color;
    style.Horizontal = horizontal;
    style.Vertical = vertical;
    style.LineSpacing = 1.2f;
    label.SetStyle(style);
    label.SetText(markup);
    return label;
}

engine::Button& AddButton(engine::GameObject& parent, std::string name, engine::CanvasRect rect,
                          std::string_view caption, float size, engine::Color color)
{
    engine::GameObject& object = AddBox(parent, std::move(name), rect);
    auto& image = object.AddComponent<engine::Image>();
    image.SetColor(color);
    image.SetFrameKind(engine::FrameKind::Button);
    auto& button = object.AddComponent<engine::Button>();
    AddLabel(object, "Label", rect, caption, size, Text);
    return button;
}

engine::ScrollView& AddScrollList(engine::GameObject& parent, std::string name, engine::CanvasRect rect, float spacing)
{
    auto& list = AddBox(parent, std::move(name), rect).AddComponent<engine::ScrollView>();
    list.Content().AddComponent<engine::VerticalLayout>().SetSpacing(spacing);
    return list;
}

engine::GameObject& AddListRow(engine::ScrollView& list, std::string name, float height)
{
    engine::GameObject& content = list.Content();
    // Each row starts at the list's top edge and the vertical layout then moves it into place. A
    // list at {90, 300, 900, 1200} with height 160 gives the row {90, 300, 900, 160}.
    engine::CanvasRect top = engine::RectTransform::Require(list.Object()).Rect();
    return AddBox(content, std::move(name), {top.X, top.Y, top.Width, height});
}

engine::RichTextLabel* CaptionOf(const engine::Button& button)
{
    // Goes by component, not by the name "Label", and looks at direct children only. The first
    // label wins, so one placed ahead of the caption would be returned instead; without any label
    // the result is null.
    for (const auto& child : button.Object().Children()) {
        if (auto* label = child->GetComponent<engine::RichTextLabel>()) {
            return label;
        }
    }
    return nullptr;
}

}  // namespace oboro::Layout
