#include "engine/ui/Picking.h"

namespace engine {

namespace {

bool IsShown(const GameObject& object) { return object.ActiveSelf() && !object.IsDestroyed(); }
bool IsShown(const Component& component) { return component.Enabled() && !component.IsDestroyed(); }

Image* PickInObject(const GameObject& object, const UiFrame& parent, Vector2 point)
{
    if (!IsShown(object)) {
        return nullptr;
    }
    if (auto* group = object.GetComponent<CanvasGroup>(); group != nullptr && IsShown(*group) && !group->PassesClicks()) {
        return nullptr;
    }
    auto* transform = object.GetComponent<RectTransform>();
    UiFrame frame = transform != nullptr ? transform->ComputeFrame(parent) : parent;
    if (auto* mask = object.GetComponent<RectMask>(); mask != nullptr && IsShown(*mask) && !frame.Contains(point)) {
        return nullptr;
    }
    const auto& children = object.Children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if (Image* hit = PickInObject(**child, frame, point)) {
            return hit;
        }
    }
    auto* image = object.GetComponent<Image>();
    if (image != nullptr && IsShown(*image) && image->ReceivesClicks() == ClickReceiving::Receives &&
        frame.Drawn(image->StretchesPicture()).Contains(point)) {
        return image;
    }
    return nullptr;
}

}  // namespace

Image* PickClickTarget(Vector2 canvasPoint, float bleed)
{
    static std::vector<Canvas*> canvases;
    Canvas::CollectInDrawOrder(canvases);
    for (auto canvas = canvases.rbegin(); canvas != canvases.rend(); ++canvas) {
        if (Image* hit = PickInObject((*canvas)->Object(), UiFrame::Root(bleed), canvasPoint)) {
            return hit;
        }
    }
    return nullptr;
}

}  // namespace engine
