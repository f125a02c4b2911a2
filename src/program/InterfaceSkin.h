#pragma once
// The game's look for its controls: the asset generator's frame pictures
// (resources/Ui/Frames) put in the engine's frame skin (engine/ui/FrameSkin.h),
// in an object of the persistent scene, so every image the builders mark
// with a frame kind (buttons, panels, the text window, the name plate)
// draws in them on every screen.

namespace engine {
class SpriteCache;
class World;
}  // namespace engine

namespace oboro {

// Makes the skin; a picture that cannot be loaded is logged and its kind
// draws as a plain box, as without a skin.
void AddInterfaceSkin(engine::World& world, engine::SpriteCache& sprites);

}  // namespace oboro
