#pragma once
// The 2D interface as scene components.
//
// Geometry. Every interface object carries a RectTransform. Its rectangle is
// computed from the parent's rectangle (the whole 1080 x 1920 reference
// canvas for an object with no RectTransform parent) the way a phone
// interface is laid out: anchors are fractions of the parent (0,0 bottom
// left, 1,1 top right), the pivot is a fraction of the object's own
// rectangle, the anchored position is the pivot's offset from the anchor
// point and the size delta is what the rectangle adds to the anchors' span.
// Those inputs are y-up; the rectangle that comes out (CanvasRect) is in
// canvas pixels from the top-left corner, y down, as drawing wants it. The
// Transform's local scale (x, y) scales the rectangle about its pivot and
// its z rotation turns what the object draws (not its children).
//
// Drawing order. Canvases draw by ascending sort order (ties: the one made
// first); within a canvas an object draws before its children, children in
// order, so the last child is on top. Clicks go the other way: the topmost
// image that receives clicks and contains the point takes the click.
// A CanvasGroup multiplies the alpha of its whole subtree; a group with
// alpha 0 or with BlocksClicks off hides its subtree from clicks, so a
// click goes through it to whatever lies below.
//
// Redraws. Every setter that changes what is seen asks the frame loop for a
// redraw, so a still scene costs nothing to keep on screen. Activating or
// deactivating objects and components is caught by the UI renderer itself
// (it compares a cheap signature of the tree), since the scene layer does
// not report it.
//
// Lifetimes. Click streams are subjects owned by their component: when the
// component goes they complete, so a wait for a click of a destroyed button
// ends with OperationCanceled. The canvas and camera registries hold plain
// pointers that the components take out in their destructors.

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Stream.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {

struct Sprite;

// Asks the current frame loop, if there is one, to draw the next frame.
void RequestUiRedraw();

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

    // The rectangle inside a parent rectangle (scale applied).
    CanvasRect ComputeRect(const CanvasRect& parent) const;
    // The rectangle on the canvas, walking up the parents.
    CanvasRect Rect() const;

private:
    Vector2 _anchorMin{0.5f, 0.5f};
    Vector2 _anchorMax{0.5f, 0.5f};
    Vector2 _pivot{0.5f, 0.5f};
    Vector2 _anchoredPosition;
    Vector2 _sizeDelta{100, 100};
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

class Canvas : public Component {
public:
    Canvas() = default;
    ~Canvas() override;

    int SortOrder() const { return _sortOrder; }
    void SetSortOrder(int order);
    // The camera the canvas is shown through; null when none was set or it is gone.
    Camera* RenderCamera() const;
    void SetRenderCamera(Camera* camera);

    // Every active and enabled canvas in drawing order, into `out` (cleared
    // first; its storage is reused, so a caller that keeps it allocates nothing).
    static void CollectInDrawOrder(std::vector<Canvas*>& out);

protected:
    void Awake() override;

private:
    int _sortOrder = 0;
    std::uint64_t _sequence = 0;
    Camera* _camera = nullptr;
    CancellationToken _cameraToken;
};

class CanvasGroup : public Component {
public:
    float Alpha() const { return _alpha; }
    void SetAlpha(float alpha);
    bool BlocksClicks() const { return _blocksClicks; }
    void SetBlocksClicks(bool blocks) { _blocksClicks = blocks; }
    // Whether anything under the group can take a click.
    bool PassesClicks() const { return _blocksClicks && _alpha > 0.001f; }

private:
    float _alpha = 1;
    bool _blocksClicks = true;
};

enum class ClickReceiving { Receives, Ignores };

// A sprite stretched over the rectangle, or a plain rectangle of its colour
// when it has no sprite. The drawn colour is Color × the button state tint ×
// the alpha of the enclosing groups.
class Image : public Component {
public:
    const Sprite* GetSprite() const { return _sprite; }
    void SetSprite(const Sprite* sprite);
    Color GetColor() const { return _color; }
    void SetColor(Color color);
    ClickReceiving ReceivesClicks() const { return _receivesClicks; }
    void SetReceivesClicks(ClickReceiving receiving) { _receivesClicks = receiving; }
    // Set by a Button on the same object.
    Color StateTint() const { return _stateTint; }
    void SetStateTint(Color tint);

    // One value per pointer click that lands on this image.
    Observable<Unit> OnPointerClickAsObservable() const { return _clicks.AsObservable(); }
    // The input layer's call when a click lands here.
    void NotifyPointerClick() { _clicks.OnNext(); }

protected:
    void Awake() override;

private:
    const Sprite* _sprite = nullptr;
    Color _color = Color::White();
    Color _stateTint = Color::White();
    ClickReceiving _receivesClicks = ClickReceiving::Receives;
    Subject<Unit> _clicks;
};

struct ButtonTints {
    Color Normal = Color::White();
    Color Pressed{0.7f, 0.7f, 0.7f, 1};
    Color Disabled{0.6f, 0.6f, 0.6f, 0.5f};
};

// Makes the image on its object clickable as a button: a click stream that
// yields while the button is interactable, and a tint of that image for the
// normal, pressed (pointer held on it) and disabled states.
class Button : public Component {
public:
    bool Interactable() const { return _interactable; }
    void SetInteractable(bool interactable);
    const ButtonTints& Tints() const { return _tints; }
    void SetTints(const ButtonTints& tints);
    bool IsPressed() const { return _pressed; }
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
