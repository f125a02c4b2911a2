#include "novel/view/ViewSupport.h"

#include <memory>

#include "engine/audio/AudioManager.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/ui/Picking.h"

namespace oboro::view {

using namespace engine;

// The pixel rectangle is turned into an offset from the parent's top-left corner, with y negated
// because anchored positions grow upwards. A parent at (100, 50) and a box at (130, 90) give (30,
// -40). A parent without a RectTransform counts as the reference canvas.
GameObject& AddBox(GameObject& parent, std::string name, CanvasRect rect)
{
    GameObject& object = parent.CreateChild(std::move(name));
    auto& transform = RectTransform::Require(object);
    auto* parentTransform = parent.GetComponent<RectTransform>();
    CanvasRect parentRect = parentTransform != nullptr ? parentTransform->Rect() : ReferenceCanvasRect();
    transform.SetAnchors({0, 1}, {0, 1});
    transform.SetPivot({0, 1});
    transform.SetAnchoredPosition({rect.X - parentRect.X, -(rect.Y - parentRect.Y)});
    transform.SetSizeDelta({rect.Width, rect.Height});
    return object;
}

GameObject& AddFill(GameObject& parent, std::string name)
{
    GameObject& object = parent.CreateChild(std::move(name));
    RectTransform::Require(object).Stretch();
    return object;
}

GameObject& AddCentred(GameObject& parent, std::string name, Vector2 position, Vector2 size)
{
    GameObject& object = parent.CreateChild(std::move(name));
    auto& transform = RectTransform::Require(object);
    transform.SetAnchoredPosition(position);
    transform.SetSizeDelta(size);
    return object;
}

GameObject& AddCanvas(GameObject& parent, std::string name, int sortOrder)
{
    GameObject& object = AddFill(parent, std::move(name));
    object.AddComponent<Canvas>().SetSortOrder(sortOrder);
    return object;
}

RichTextLabel& AddLabel(GameObject& object, std::string_view text, float size, Color color,
                        HorizontalAlignment horizontal, VerticalAlignment vertical, float lineSpacing)
{
    auto& label = object.AddComponent<RichTextLabel>();
    TextStyle style;
    style.DefaultSize = size;
    style.DefaultColor = color;
    style.Horizontal = horizontal;
    style.Vertical = vertical;
    style.LineSpacing = lineSpacing;
    label.SetStyle(style);
    label.SetText(text);
    return label;
}

Button& MakeButton(GameObject& object, Color fill, std::string_view text, float textSize)
{
    auto& image = object.AddComponent<Image>();
    image.SetColor(fill);
    image.SetFrameKind(FrameKind::Button);
    auto& button = object.AddComponent<Button>();
    GameObject& labelObject = AddFill(object, "Text");
    AddLabel(labelObject, text, textSize, Palette::Text, HorizontalAlignment::Center, VerticalAlignment::Middle);
    return button;
}

Image& AddPanelImage(GameObject& object, Color fill, ClickReceiving clicks)
{
    auto& image = object.AddComponent<Image>();
    image.SetColor(fill);
    image.SetFrameKind(FrameKind::Panel);
    image.SetReceivesClicks(clicks);
    return image;
}

bool IsInFront(const GameObject& layer, const RectTransform& area)
{
    if (!layer.ActiveInHierarchy()) {
        return false;
    }
    Image* hit = PickClickTarget(area.Rect().Center());
    // The hit may be a child image, so the walk goes up through its parents. Any image in the
    // layer counts, not just that of `area`; no hit gives false.
    for (const GameObject* object = hit != nullptr ? &hit->Object() : nullptr; object != nullptr;
         object = object->Parent()) {
        if (object == &layer) {
            return true;
        }
    }
    return false;
}

Observable<Unit> Merge(Observable<Unit> first, Observable<Unit> second)
{
    // Each subscriber gets its own pair of subscriptions, and disposing the returned handle ends
    // both. Only the value handler is passed on.
    return Observable<Unit>([first, second](Observer<Unit> observer) {
        auto both = std::make_shared<CompositeDisposable>();
        both->Add(first.Subscribe(Observer<Unit>{observer.OnNext, nullptr}));
        both->Add(second.Subscribe(Observer<Unit>{observer.OnNext, nullptr}));
        return Disposable([both] { both->Dispose(); });
    });
}

double FrameSeconds(const Component& of) { return of.Object().GetWorld().Loop().Time().UnscaledTime; }

void PlayEffect(AudioManager* audio, std::string_view key, std::string_view who)
{
    if (audio == nullptr) {
        return;
    }
    try {
        audio->PlayEffect(key);
    } catch (const std::exception& error) {
        // Only exceptions derived from std::exception end here; anything else reaches the caller.
        Log::Warning(std::string(who) + " : " + error.what());
    }
}


}  // namespace oboro::view
