#include "engine/app/ResourceUpkeep.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/app/AllocatorTuning.h"
#include "engine/audio/AudioManager.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/render/RenderTarget.h"
#include "engine/resources/SpriteCache.h"
#include "engine/scene/World.h"
#include "engine/ui/UiRenderer.h"
#include "engine/ui/Widgets.h"

namespace engine {
namespace {

// Textures no image holds (besides those decoded ahead) are kept up to one
// full-screen picture at the size the canvas is drawn: going back to the
// picture before costs no decode.
// Pictures decoded ahead for the coming lines are kept up to this many
// full-screen pictures' worth.
constexpr std::size_t AheadPictures = 6;
// Within a screen, the sounds not played or loaded for this long are freed.
constexpr double ClipReleaseSeconds = 30;

std::size_t UnshownPictureBudget(const CanvasViewport& viewport)
{
    auto side = [&](float canvas) { return static_cast<std::size_t>(std::max(1.0f, std::ceil(canvas * std::min(1.0f, viewport.Scale)))); };
    return side(ReferenceCanvasWidth) * side(ReferenceCanvasHeight) * 4;
}

void CollectShownSprites(const GameObject& object, std::unordered_set<const Sprite*>& shown)
{
    for (const auto& component : object.Components()) {
        if (auto* image = dynamic_cast<const Image*>(component.get()); image != nullptr && image->GetSprite() != nullptr) {
            shown.insert(image->GetSprite());
        }
    }
    for (const auto& child : object.Children()) {
        CollectShownSprites(*child, shown);
    }
}

}  // namespace

ResourceUpkeep::ResourceUpkeep(const FrameLoop& loop, World& world, SpriteCache& sprites, AudioManager& audio,
                               UiRenderer& renderer)
    : _loop(loop)
    , _world(world)
    , _sprites(sprites)
    , _audio(audio)
    , _renderer(renderer)
{
}

void ResourceUpkeep::SetDrawnScale(const CanvasViewport& viewport)
{
    _sprites.SetViewScale(viewport.Scale);
    _sprites.SetBudget(UnshownPictureBudget(viewport));
    _sprites.SetAheadBudget(AheadPictures * UnshownPictureBudget(viewport));
}


const std::unordered_set<const Sprite*>& ResourceUpkeep::HeldSprites()
{
    // Hidden ones too: a hidden panel may be shown again at any moment.
    _held.clear();
    _world.LoadedScenes(_heldScenes);
    _heldScenes.push_back(&_world.PersistentScene());
    for (Scene* scene : _heldScenes) {
        for (const auto& root : scene->RootObjects()) {
            CollectShownSprites(*root, _held);
        }
    }
    return _held;
}

void ResourceUpkeep::ReleaseUnused()
{
    _world.LoadedScenes(_scenesNow);
    bool unloaded = std::any_of(_scenesLastFrame.begin(), _scenesLastFrame.end(), [&](Scene* scene) {
        return std::find(_scenesNow.begin(), _scenesNow.end(), scene) == _scenesNow.end();
    });
    std::swap(_scenesLastFrame, _scenesNow);
    if (!unloaded) {
        // Within a screen (the novel screen stays for the whole story) the
        // pictures nothing holds are kept only within the budget.
        // Sounds none of the coming lines asked for lately go too.
        if (_loop.Time().UnscaledTime - _lastClipRelease >= ClipReleaseSeconds) {
            _lastClipRelease = _loop.Time().UnscaledTime;
            _audio.ReleaseUnusedClips(ClipReleaseSeconds);
        }
        // (Pictures decoded ahead that an image holds now have arrived:
        // the same call stops counting them as ahead.)
        if (_sprites.ResidentBytes() > _sprites.Budget() || _sprites.AheadBytes() > 0) {
            _sprites.TrimToBudget(HeldSprites());
        }
        return;
    }
    // A screen has gone: its pictures go too (what was decoded ahead for
    // the screens to come stays, within the budget).
    const std::unordered_set<const Sprite*>& shown = HeldSprites();
    std::size_t sprites = _sprites.ReleaseUnused(shown);
    sprites += _sprites.TrimToBudget(shown);
    std::size_t sounds = _audio.ReleaseUnusedClips();
    if (sprites + sounds > 0) {
        Log::Info("Released " + std::to_string(sprites) + " pictures and " + std::to_string(sounds) +
                  " sounds no loaded scene uses");
    }
    _renderer.ReleaseOffscreenPictures();
    // What the screen's objects and pictures left free in the heap goes back
    // to the system.
    TrimHeap();
}

}  // namespace engine
