#pragma once
// Small pieces the novel screen's views share: boxes placed in canvas
// pixels, labels, buttons with a label, and the test of whether a layer is
// the one in front (keys act only on what a tap would reach).

#include <string>
#include <string_view>

#include "engine/core/Stream.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"

namespace engine {
class AudioManager;
}

namespace oboro::view {

// The palette of the game's screens.
namespace Palette {
inline constexpr engine::Color Panel{0.05f, 0.06f, 0.12f, 1};
inline constexpr engine::Color TextWindow{0.02f, 0.03f, 0.07f, 0.68f};
inline constexpr engine::Color Lantern{0.85f, 0.42f, 0.18f, 1};
inline constexpr engine::Color LanternText{1.0f, 0.70f, 0.28f, 1};
inline constexpr engine::Color Mist{0.16f, 0.19f, 0.30f, 0.92f};
inline constexpr engine::Color Text{0.97f, 0.96f, 0.93f, 1};
inline constexpr engine::Color Dim{0, 0, 0, 0.6f};
}  // namespace Palette

// A child of `parent` with a rectangle in canvas pixels from the top-left
// corner of the whole canvas (y down), whatever the parent's rectangle.
engine::GameObject& AddBox(engine::GameObject& parent, std::string name, engine::CanvasRect rect);
// A child that fills its parent.
engine::GameObject& AddFill(engine::GameObject& parent, std::string name);
// A child centred on the parent's centre, offset by `position` (y up).
engine::GameObject& AddCentred(engine::GameObject& parent, std::string name, engine::Vector2 position,
                               engine::Vector2 size);
// A plain object holding a canvas of the given sort order, filling the screen.
engine::GameObject& AddCanvas(engine::GameObject& parent, std::string name, int sortOrder);

engine::RichTextLabel& AddLabel(engine::GameObject& object, std::string_view text, float size, engine::Color color,
                                engine::HorizontalAlignment horizontal = engine::HorizontalAlignment::Left,
                                engine::VerticalAlignment vertical = engine::VerticalAlignment::Top,
                                float lineSpacing = 1.0f);
// An image, a Button and a centred label on a child object of `object`.
// The image is drawn in the skin's button frame (a warm fill: the main
// action's), the state following the button (engine/ui/FrameSkin.h).
engine::Button& MakeButton(engine::GameObject& object, engine::Color fill, std::string_view text, float textSize);
// A panel's backing on `object`: an image of the fill colour, drawn in the
// skin's panel frame. It takes no clicks unless asked to.
engine::Image& AddPanelImage(engine::GameObject& object, engine::Color fill,
                             engine::ClickReceiving clicks = engine::ClickReceiving::Ignores);

// Whether a tap at the middle of `area` would reach an image inside
// `layer`, that is whether no dialog or other layer covers it.
bool IsInFront(const engine::GameObject& layer, const engine::RectTransform& area);

// Every value of either stream.
engine::Observable<engine::Unit> Merge(engine::Observable<engine::Unit> first, engine::Observable<engine::Unit> second);

// Plays a sound effect once at volume rate 1; no audio: nothing. A sound
// that cannot be played is logged as a warning after `who`, and the game goes on.
void PlayEffect(engine::AudioManager* audio, std::string_view key, std::string_view who);

// Seconds of frame time so far (unscaled): what a view holding a picture
// back for the decode worker counts, so the hold is as long on a device
// drawing 30 frames a second as on one drawing 60.
double FrameSeconds(const engine::Component& of);

}  // namespace oboro::view
