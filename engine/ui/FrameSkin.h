#pragma once
// The frames the interface is drawn in: one nine-slice picture per kind of
// frame (button, panel, text window, name plate) and, for buttons, per
// state (normal, pressed, focused, disabled), in a plain and an accent
// (the main action's) colour.
//
// An image asks for a frame by its kind (Image::SetFrameKind); a Button on
// its object sets the state. While a skin is up (an active FrameSkin
// somewhere in the world: the program makes one in the persistent scene)
// the renderer draws such an image with the skin's picture for its kind,
// accent and state, as a nine-slice frame of the image's rectangle, at the
// alpha of the image's colour; the picture carries the colours. A warm
// image colour (red above blue: the lantern orange of a main action, a
// mode switched on) takes the accent picture. With no skin, or no picture
// for the kind, the image draws as before: its sprite or a box of its
// colour, tinted by the button state. So the look of every control comes
// from one place, the builders only name the kind.
//
// The skin holds its pictures through hidden images of its own, so the
// sprite cache counts them as held by a loaded scene and keeps them.

#include <array>
#include <cstdint>

#include "engine/ui/Widgets.h"

namespace engine {

struct Sprite;

// One frame picture: the sprite, its border in sprite pixels and the canvas
// pixels per sprite pixel the border is drawn at.
struct FramePicture {
    const Sprite* Picture = nullptr;
    SliceBorder Border;
    float BorderScale = 1;
};

class FrameSkin : public Component {
public:
    FrameSkin() = default;
    ~FrameSkin() override;

    // The first active and enabled skin, or null.
    static const FrameSkin* Current();

    void Set(FrameKind kind, FrameAccent accent, FrameState state, const FramePicture& picture);
    // The picture for the kind, accent and state; a state without its own
    // picture takes the normal one, an accent without one the plain one.
    // Null when the kind has none.
    const FramePicture* Find(FrameKind kind, FrameAccent accent, FrameState state) const;

    // The accent an image colour asks for.
    static FrameAccent AccentOf(Color color) { return color.R > color.B + 0.2f ? FrameAccent::Accent : FrameAccent::Plain; }

protected:
    void Awake() override;

private:
    static constexpr std::size_t Slots = FrameKindCount * 2 * FrameStateCount;
    static std::size_t SlotOf(FrameKind kind, FrameAccent accent, FrameState state);
    std::array<FramePicture, Slots> _pictures{};
};

}  // namespace engine
