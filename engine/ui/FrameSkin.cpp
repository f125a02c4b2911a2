#include "engine/ui/FrameSkin.h"

#include <algorithm>
#include <string>
#include <vector>

namespace engine {

namespace {

std::vector<FrameSkin*>& Skins()
{
    static std::vector<FrameSkin*> skins;
    return skins;
}

}  // namespace

FrameSkin::~FrameSkin() { std::erase(Skins(), this); }

void FrameSkin::Awake()
{
    Skins().push_back(this);
    RequestUiRedraw(*this);
}

const FrameSkin* FrameSkin::Current()
{
    for (const FrameSkin* skin : Skins()) {
        if (skin->IsActiveAndEnabled()) {
            return skin;
        }
    }
    return nullptr;
}

std::size_t FrameSkin::SlotOf(FrameKind kind, FrameAccent accent, FrameState state)
{
    return (static_cast<std::size_t>(kind) * 2 + static_cast<std::size_t>(accent)) * FrameStateCount +
           static_cast<std::size_t>(state);
}

void FrameSkin::Set(FrameKind kind, FrameAccent accent, FrameState state, const FramePicture& picture)
{
    if (kind == FrameKind::None) {
        return;
    }
    _pictures[SlotOf(kind, accent, state)] = picture;
    if (picture.Picture != nullptr) {
        // Held by an image of a loaded scene, so the sprite cache keeps it.
        GameObject& holder = Object().CreateChild("Held");
        holder.AddComponent<Image>().SetSprite(picture.Picture);
        holder.SetActive(false);
    }
    RequestUiRedraw(*this);
}

const FramePicture* FrameSkin::Find(FrameKind kind, FrameAccent accent, FrameState state) const
{
    if (kind == FrameKind::None) {
        return nullptr;
    }
    for (FrameAccent a : {accent, FrameAccent::Plain}) {
        for (FrameState s : {state, FrameState::Normal}) {
            const FramePicture& picture = _pictures[SlotOf(kind, a, s)];
            if (picture.Picture != nullptr) {
                return &picture;
            }
        }
    }
    return nullptr;
}

}  // namespace engine
