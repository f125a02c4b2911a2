#include "program/InterfaceSkin.h"

#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "engine/resources/SpriteCache.h"
#include "engine/ui/FrameSkin.h"

namespace oboro {

namespace {

struct SkinEntry {
    const char* Path;
    engine::FrameKind Kind;
    engine::FrameAccent Accent;
    engine::FrameState State;
    // Picture pixels kept whole at each side: the outline, its rounded
    // corners and (buttons) the room of the focus ring.
    float Border;
};

using engine::FrameAccent;
using engine::FrameKind;
using engine::FrameState;

constexpr SkinEntry Entries[] = {
    {"Ui/Frames/ButtonNormal", FrameKind::Button, FrameAccent::Plain, FrameState::Normal, 36},
    {"Ui/Frames/ButtonPressed", FrameKind::Button, FrameAccent::Plain, FrameState::Pressed, 36},
    {"Ui/Frames/ButtonFocused", FrameKind::Button, FrameAccent::Plain, FrameState::Focused, 36},
    {"Ui/Frames/ButtonDisabled", FrameKind::Button, FrameAccent::Plain, FrameState::Disabled, 36},
    {"Ui/Frames/MainButtonNormal", FrameKind::Button, FrameAccent::Accent, FrameState::Normal, 36},
    {"Ui/Frames/MainButtonPressed", FrameKind::Button, FrameAccent::Accent, FrameState::Pressed, 36},
    {"Ui/Frames/MainButtonFocused", FrameKind::Button, FrameAccent::Accent, FrameState::Focused, 36},
    {"Ui/Frames/ButtonDisabled", FrameKind::Button, FrameAccent::Accent, FrameState::Disabled, 36},
    {"Ui/Frames/Panel", FrameKind::Panel, FrameAccent::Plain, FrameState::Normal, 48},
    {"Ui/Frames/TextWindow", FrameKind::TextWindow, FrameAccent::Plain, FrameState::Normal, 28},
    {"Ui/Frames/NamePlate", FrameKind::NamePlate, FrameAccent::Plain, FrameState::Normal, 28},
};

}  // namespace

void AddInterfaceSkin(engine::World& world, engine::SpriteCache& sprites)
{
    engine::GameObject& holder = world.PersistentScene().CreateObject("InterfaceSkin");
    auto& skin = holder.AddComponent<engine::FrameSkin>();
    for (const SkinEntry& entry : Entries) {
        try {
            engine::FramePicture picture;
            picture.Picture = &sprites.Load(entry.Path);
            picture.Border = {entry.Border, entry.Border, entry.Border, entry.Border};
            // Drawn at canvas scale: one picture pixel per canvas pixel.
            picture.BorderScale = 1;
            skin.Set(entry.Kind, entry.Accent, entry.State, picture);
        } catch (const std::exception& error) {
            engine::Log::Error(std::string("InterfaceSkin : ") + entry.Path + " : " + error.what());
        }
    }
}

}  // namespace oboro
