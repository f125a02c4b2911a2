#pragma once
// What the application frees at the end of every frame (after the world's
// teardown, so the objects of an unloaded scene are gone), and the sprite
// cache's budgets at the drawn scale.
//
// After a scene unload: the textures no image of a loaded scene holds, the
// sounds nothing plays, the renderer's offscreen pictures, and the heap's
// free memory. Within a screen: the textures nothing holds beyond the budget
// (one full-screen picture at the drawn size; the pictures decoded ahead
// have six), and every 30 s the sounds not played or loaded for 30 s.

#include <cstddef>
#include <unordered_set>
#include <vector>

namespace engine {

class AudioManager;
class FrameLoop;
class Scene;
class SpriteCache;
class UiRenderer;
class World;
struct CanvasViewport;
struct Sprite;

class ResourceUpkeep {
public:
    ResourceUpkeep(const FrameLoop& loop, World& world, SpriteCache& sprites, AudioManager& audio,
                   UiRenderer& renderer);
    ResourceUpkeep(const ResourceUpkeep&) = delete;
    ResourceUpkeep& operator=(const ResourceUpkeep&) = delete;

    // The cache's scale and budgets for a canvas drawn at `viewport`.
    void SetDrawnScale(const CanvasViewport& viewport);
    void ReleaseUnused();

private:
    // Every picture an image of a loaded scene holds, shown or hidden (in
    // _held, whose buckets stay from frame to frame: it is asked for at the
    // end of every frame while pictures decoded ahead wait for their lines).
    const std::unordered_set<const Sprite*>& HeldSprites();

    const FrameLoop& _loop;
    World& _world;
    SpriteCache& _sprites;
    AudioManager& _audio;
    UiRenderer& _renderer;
    // The scenes loaded at the end of the last frame: one missing now was
    // unloaded, and the pictures and sounds nothing uses any more are freed.
    std::vector<Scene*> _scenesLastFrame;
    std::vector<Scene*> _scenesNow;
    double _lastClipRelease = 0;
    std::unordered_set<const Sprite*> _held;
    std::vector<Scene*> _heldScenes;
};

}  // namespace engine
