#pragma once
// The 2D interface as scene components.
//
// Geometry. Every interface object carries a RectTransform. Its rectangle is
// laid out inside the parent's rectangle (the whole 1080 x 1920 reference
// canvas for an object with no RectTransform parent) the way a phone
// interface is laid out: anchors are fractions of the parent (0,0 bottom
// left, 1,1 top right), the pivot is a fraction of the object's own
// rectangle, the anchored position is the pivot's offset from the anchor
// point and the size delta is what the rectangle adds to the anchors' span.
// Those inputs are y-up; what comes out is in canvas pixels, y down.
//
// Transforms. On top of that layout, the object's Transform moves, turns
// and scales the object and everything under it, about its pivot:
// LocalPosition (x, y; canvas pixels, y up like the anchored position) is an
// extra offset — a screen shake is an offset of a root —, LocalRotation.Z
// turns counter-clockwise in degrees, LocalScale (x, y) magnifies. Children
// inherit all three: they are laid out in the parent's unscaled rectangle
// and then carried along by the parent's transform, so a label scaled by 2
// draws its text twice as large (it does not wrap again), and a rotated
// panel turns with its buttons. Images, plain rectangles, labels and lights
// all follow the transform (turned pictures are drawn with
// SDL_RenderGeometry), and clicks are picked through the inverse transform,
// so a turned button takes exactly the clicks that land on what it draws.
// Use the RectTransform setters (SetLocalScale, SetLocalRotation,
// SetLocalPosition) rather than writing the Transform fields: they ask for
// a redraw. Frame() gives the whole map of an object (LocalToCanvas and its
// unscaled Size); Rect() is the upright bounding box of what it covers.
//
// Drawing order. Canvases draw by ascending sort order (ties: the one made
// first); within a canvas an object draws before its children, children in
// order, so the last child is on top. Clicks go the other way: the topmost
// image that receives clicks and contains the point takes the click.
// A CanvasGroup fades its whole subtree as one picture: while its alpha is
// between 0 and 1 and more than one thing under it draws, the subtree is
// drawn opaque over a copy of what lies behind it, offscreen, and that
// picture is blended back at the group's alpha, so the layers of a faded
// character or dialog never show through each other. (SetCompositesAsOne
// false multiplies each child's alpha instead, which is cheaper and the same
// for children that do not overlap.) A group with alpha 0 or with
// BlocksClicks off hides its subtree from clicks, so a click goes through
// it to whatever lies below.
//
// Images. An Image stretches its sprite over its rectangle, or with a
// SliceBorder draws it as a nine-slice frame: the corners keep their size
// (times BorderScale canvas pixels per sprite pixel), the edges stretch one
// way and the centre both, so one small frame picture makes dialogs and
// buttons of any size. Its BlendMode draws it normally, additively (glows,
// light rays: it only brightens) or multiplied (shadows, tinting what lies
// below: it only darkens; white leaves it unchanged).
//
// Clipping. A RectMask clips its object and everything under it to the
// object's rectangle; masks nest (what shows is inside all of them). A turned
// mask clips to its upright bounding box on screen. Images and labels
// wholly outside the clip are not drawn at all (a long scrolled list costs
// only what shows), and a click outside a mask never reaches what is under
// it.
//
// Redraws. Every setter that changes what is seen asks the frame loop for a
// redraw, so a still scene costs nothing to keep on screen. Activating or
// deactivating objects and components, and adding or destroying them, asks
// for one too (the scene layer does it).
//
// Lifetimes. Click streams are subjects owned by their component: when the
// component goes they complete, so a wait for a click of a destroyed button
// ends with OperationCanceled. The canvas and camera registries hold plain
// pointers that the components take out in their destructors.

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Stream.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Affine2D.h"
#include "engine/ui/PointerEvents.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {

struct Sprite;

// Asks the frame loop of `changed`'s world to draw the next frame.
void RequestUiRedraw(const Component& changed);

// A setter's body: stores the value and asks for a redraw when it changed.
template <class T>
void SetAndRedraw(const Component& changed, T& field, const T& value)
{
    if (!(field == value)) {
        field = value;
        RequestUiRedraw(changed);
    }
}

struct CanvasRect {
    float X = 0;
    float Y = 0;
    float Width = 0;
    float Height = 0;
    bool Contains(Vector2 point) const
    {
        return point.X >= X && point.X < X + Width && point.Y >= Y && point.Y < Y + Height;
    }
    Vector2 Center() const { return {X + Width / 2, Y + Height / 2}; }
    friend bool operator==(CanvasRect, CanvasRect) = default;
};

CanvasRect ReferenceCanvasRect();

// Where an interface object lies: the map from its own rectangle's
// coordinates (0,0 at its top-left corner, y down, unscaled canvas pixels)
// to the canvas, and that rectangle's size.
//
// Tall screens. On a screen taller than 9:16 the canvas keeps its width and
// its 1080 x 1920 layout, centred, and the screen shows Bleed more canvas
// pixels above it and as many below (CanvasViewport::Bleed). What is laid
// out over the whole canvas (the object's rectangle is its parent's, up to
// the root: CoversCanvas; its own move, turn and scale do not count) fills
// the screen instead: a plain box or a nine-slice frame grows into both
// bands, a picture is magnified about the canvas centre until it covers
// them (cut at the sides). Everything else stays where the layout puts it,
// so the controls keep to the canvas, clear of the screen's edges; an
// object pinned to the bottom edge (RectTransform::SetPinnedToBottom, a
// banner) moves down into the band, and one that grows with the bottom
// band (SetGrowsIntoBottomBand, a text window over the strip the banner
// left) draws its bottom edge that much lower.
struct UiFrame {
    Affine2D LocalToCanvas;
    Vector2 Size{ReferenceCanvasWidth, ReferenceCanvasHeight};
    bool CoversCanvas = true;
    float Bleed = 0;
    bool GrowsIntoBottomBand = false;

    // The frame a canvas root is laid out in: the whole reference canvas,
    // on a screen showing `bleed` canvas pixels above and below it.
    static UiFrame Root(float bleed = 0)
    {
        UiFrame root;
        root.Bleed = bleed;
        return root;
    }
    bool Contains(Vector2 canvasPoint) const;
    Vector2 CanvasToLocal(Vector2 canvasPoint) const { return LocalToCanvas.Inverse().Apply(canvasPoint); }
    // The upright bounding box of the rectangle on the canvas.
    CanvasRect Bounds() const;
    // Where an image of this frame draws and takes clicks: the frame itself,
    // or on a tall screen, for a frame over the whole canvas, the frame grown
    // into the bands (a box, a nine-slice frame) or magnified to cover them
    // (a picture stretched whole).
    UiFrame Drawn(bool stretchedPicture) const;
};

class RectTransform : public Component {
public:
    // The RectTransform of the object, added if it has none.
    static RectTransform& Require(GameObject& object);

    Vector2 AnchorMin() const { return _anchorMin; }
    Vector2 AnchorMax() const { return _anchorMax; }
    Vector2 Pivot() const { return _pivot; }
    Vector2 AnchoredPosition() const { return _anchoredPosition; }
    Vector2 SizeDelta() const { return _sizeDelta; }
    void SetAnchorMin(Vector2 value);
    void SetAnchorMax(Vector2 value);
    void SetAnchors(Vector2 minimum, Vector2 maximum);
    void SetPivot(Vector2 value);
    void SetAnchoredPosition(Vector2 value);
    void SetSizeDelta(Vector2 value);
    // Anchors and size delta such that the object fills its parent.
    void Stretch();
    // On a screen taller than the canvas, the object (a banner along the
    // bottom) moves down with the screen's bottom edge into the band.
    bool PinnedToBottom() const { return _pinnedToBottom; }
    void SetPinnedToBottom(bool pinned);
    // On such a screen the object's own drawing (and taps) reaches as far
    // below its rectangle as the screen shows below the canvas.
    bool GrowsIntoBottomBand() const { return _growsIntoBottomBand; }
    void SetGrowsIntoBottomBand(bool grows);

    // The Transform, with a redraw request on every change.
    Vector2 LocalScale() const;
    void SetLocalScale(Vector2 scale);
    float LocalRotation() const;
    void SetLocalRotation(float degrees);
    Vector2 LocalPosition() const;
    void SetLocalPosition(Vector2 offset);

    // The object's frame inside its parent's frame.
    UiFrame ComputeFrame(const UiFrame& parent) const;
    // The object's frame on the canvas, walking up the parents.
    UiFrame Frame() const;
    // The bounding box inside a parent rectangle, this object's own scale,
    // rotation and offset applied (the parent's are not).
    CanvasRect ComputeRect(const CanvasRect& parent) const;
    // The upright bounding box on the canvas of what the object covers,
    // every parent's transform applied.
    CanvasRect Rect() const;

private:
    Vector2 _anchorMin{0.5f, 0.5f};
    Vector2 _anchorMax{0.5f, 0.5f};
    Vector2 _pivot{0.5f, 0.5f};
    Vector2 _anchoredPosition;
    Vector2 _sizeDelta{100, 100};
    bool _pinnedToBottom = false;
    bool _growsIntoBottomBand = false;
};

enum class CameraRole { Main, Other };

class Camera : public Component {
public:
    Camera() = default;
    ~Camera() override;
    // The first active and enabled main camera, or null.
    static Camera* Main();

    CameraRole Role() const { return _role; }
    void SetRole(CameraRole role);
    // What the canvas area is cleared to before canvases draw.
    Color BackgroundColor() const { return _background; }
    void SetBackgroundColor(Color color);

protected:
    void Awake() override;

private:
    CameraRole _role = CameraRole::Main;
    Color _background = Color::Black();
};

// What a canvas is to the others. The interface (the controls and the text
// window over a story) is left out, neither drawn nor picked, while a cover
// is up: an active canvas of the Cover role that shows (the canvas group on
// its object, if any, above alpha 0), whatever the sort orders. So nothing
// of the interface shows through a full-screen fade, a card or an end roll
// as it fades in or out, and no tap reaches it meanwhile. A Veil is a
// cover for the eye only: the interface is not drawn while one is up but
// still takes taps (a fade running on past its own length, waiting for a
// picture: what the player can tap keeps to the fade's time).
enum class CanvasRole : std::uint8_t { Content, Interface, Cover, Veil };
// What canvases are collected for.
enum class CanvasUse : std::uint8_t { Drawing, Picking };

class Canvas : public Component {
public:
    Canvas() = default;
    ~Canvas() override;

    int SortOrder() const { return _sortOrder; }
    void SetSortOrder(int order);
    CanvasRole Role() const { return _role; }
    void SetRole(CanvasRole role);
    // Whether the canvas is a cover (or, for drawing, a veil) that is up now.
    bool CoversInterface(CanvasUse use = CanvasUse::Picking) const;
    // The camera the canvas is shown through; null when none was set or it is gone.
    Camera* RenderCamera() const;
    void SetRenderCamera(Camera* camera);

    // Every active and enabled canvas in drawing order, into `out` (cleared
    // first; its storage is reused, so a caller that keeps it allocates
    // nothing); the interface canvases are left out while a cover is up.
    static void CollectInDrawOrder(std::vector<Canvas*>& out, CanvasUse use = CanvasUse::Picking);

protected:
    void Awake() override;

private:
    int _sortOrder = 0;
    CanvasRole _role = CanvasRole::Content;
    std::uint64_t _sequence = 0;
    Ref<Camera> _camera;
};

class CanvasGroup : public Component {
public:
    float Alpha() const { return _alpha; }
    void SetAlpha(float alpha);
    bool CompositesAsOne() const { return _compositesAsOne; }
    void SetCompositesAsOne(bool composites);
    bool BlocksClicks() const { return _blocksClicks; }
    void SetBlocksClicks(bool blocks) { _blocksClicks = blocks; }
    // Whether anything under the group can take a click.
    bool PassesClicks() const { return _blocksClicks && _alpha > 0.001f; }

private:
    float _alpha = 1;
    bool _blocksClicks = true;
    bool _compositesAsOne = true;
};

// Clips the object and its subtree to the object's rectangle.
class RectMask : public Component {
protected:
    void Awake() override;
};

enum class ClickReceiving { Receives, Ignores };

enum class BlendMode : std::uint8_t { Normal, Additive, Multiply };

// A nine-slice frame's border, in sprite pixels from each edge.
struct SliceBorder {
    float Left = 0;
    float Right = 0;
    float Top = 0;
    float Bottom = 0;
    bool IsEmpty() const { return Left <= 0 && Right <= 0 && Top <= 0 && Bottom <= 0; }
    friend bool operator==(const SliceBorder&, const SliceBorder&) = default;
};

// The frame an image asks the skin for (engine/ui/FrameSkin.h), and the
// state of the control it belongs to.
enum class FrameKind : std::uint8_t { None, Button, Panel, TextWindow, NamePlate };
inline constexpr std::size_t FrameKindCount = 5;
enum class FrameState : std::uint8_t { Normal, Pressed, Focused, Disabled };
inline constexpr std::size_t FrameStateCount = 4;
enum class FrameAccent : std::uint8_t { Plain, Accent };

// A sprite stretched over the rectangle, or a plain rectangle of its colour
// when it has no sprite. The drawn colour is Color × the button state tint ×
// the alpha of the enclosing groups.
class Image : public Component {
public:
    const Sprite* GetSprite() const { return _sprite; }
    void SetSprite(const Sprite* sprite);
    Color GetColor() const { return _color; }
    void SetColor(Color color);
    BlendMode GetBlendMode() const { return _blendMode; }
    void SetBlendMode(BlendMode mode);
    // Nine-slice drawing of the sprite; an empty border stretches it whole.
    const SliceBorder& GetSliceBorder() const { return _border; }
    void SetSliceBorder(const SliceBorder& border);
    // Canvas pixels per sprite pixel for the border (1 by default).
    float BorderScale() const { return _borderScale; }
    void SetBorderScale(float scale);
    // A picture stretched whole over the rectangle (not a box, a nine-slice
    // frame or a skin's frame).
    bool StretchesPicture() const { return _sprite != nullptr && _border.IsEmpty() && _frameKind == FrameKind::None; }
    // Whether a nine-slice frame draws its centre (on by default).
    bool FillsCenter() const { return _fillCenter; }
    void SetFillsCenter(bool fills);
    ClickReceiving ReceivesClicks() const { return _receivesClicks; }
    void SetReceivesClicks(ClickReceiving receiving) { _receivesClicks = receiving; }
    // Set by a Button on the same object.
    Color StateTint() const { return _stateTint; }
    void SetStateTint(Color tint);
    // Drawn in the skin's frame of this kind while a skin is up (None: not).
    FrameKind GetFrameKind() const { return _frameKind; }
    void SetFrameKind(FrameKind kind);
    // Set by a Button on the same object.
    FrameState GetFrameState() const { return _frameState; }
    void SetFrameState(FrameState state);

    // One value per pointer click that lands on this image.
    Observable<Unit> OnPointerClickAsObservable() const { return _clicks.AsObservable(); }
    // The pointer went down on this image (before any click or drag).
    Observable<PointerEvent> OnPointerDownAsObservable() const { return _downs.AsObservable(); }
    // The pointer was held still on this image for the input system's hold
    // time. While this stream has subscribers, a hold that fired is not also
    // a click when the pointer lifts.
    Observable<Unit> OnLongPressAsObservable() const { return _longPresses.AsObservable(); }
    bool HasLongPressSubscribers() const { return _longPresses.SubscriberCount() > 0; }
    // The right mouse button went down and came up on this image.
    Observable<Unit> OnRightClickAsObservable() const { return _rightClicks.AsObservable(); }
    // The input layer's calls.
    void NotifyPointerClick() { _clicks.OnNext(); }
    void NotifyPointerDown(const PointerEvent& event) { _downs.OnNext(event); }
    void NotifyLongPress() { _longPresses.OnNext(); }
    void NotifyRightClick() { _rightClicks.OnNext(); }

protected:
    void Awake() override;

private:
    const Sprite* _sprite = nullptr;
    Color _color = Color::White();
    Color _stateTint = Color::White();
    ClickReceiving _receivesClicks = ClickReceiving::Receives;
    BlendMode _blendMode = BlendMode::Normal;
    SliceBorder _border;
    float _borderScale = 1;
    bool _fillCenter = true;
    FrameKind _frameKind = FrameKind::None;
    FrameState _frameState = FrameState::Normal;
    Subject<Unit> _clicks;
    Subject<PointerEvent> _downs;
    Subject<Unit> _longPresses;
    Subject<Unit> _rightClicks;
};

struct ButtonTints {
    Color Normal = Color::White();
    Color Pressed{0.7f, 0.7f, 0.7f, 1};
    Color Disabled{0.6f, 0.6f, 0.6f, 0.5f};
};

// Makes the image on its object clickable as a button: a click stream that
// yields while the button is interactable, and a tint of that image for the
// normal, pressed (pointer held on it) and disabled states; the image's
// frame state follows (disabled, pressed, focused, normal, in that order of
// precedence), for the skin's state pictures.
class Button : public Component {
public:
    bool Interactable() const { return _interactable; }
    void SetInteractable(bool interactable);
    const ButtonTints& Tints() const { return _tints; }
    void SetTints(const ButtonTints& tints);
    bool IsPressed() const { return _pressed; }
    // The button the keys act on (Enter presses it): shown in the focused
    // frame.
    bool IsFocused() const { return _focused; }
    void SetFocused(bool focused);
    // The input layer's calls: pointer held on the button, and a click.
    void SetPressed(bool pressed);
    void NotifyClick();

    Observable<Unit> OnClickAsObservable() const { return _clicks.AsObservable(); }

protected:
    void Awake() override;
    void Start() override { ApplyTint(); }

private:
    void ApplyTint();

    ButtonTints _tints;
    bool _interactable = true;
    bool _pressed = false;
    bool _focused = false;
    Subject<Unit> _clicks;
};

// A decorative light: an additive radial glow centred on its rectangle.
// Brightness at the centre is Color × Intensity (intensity above 1 is
// brighter still, up to saturation), falling to nothing at Radius canvas
// pixels.
class Light2D : public Component {
public:
    float Intensity() const { return _intensity; }
    void SetIntensity(float intensity);
    Color LightColor() const { return _color; }
    void SetLightColor(Color color);
    float Radius() const { return _radius; }
    void SetRadius(float radius);

protected:
    void Awake() override;

private:
    float _intensity = 1;
    Color _color = Color::White();
    float _radius = 200;
};

}  // namespace engine
