#pragma once
// Tweens of interface components.
//
// Each helper tweens one property through the component's setter (so every
// step asks for a redraw) and sets the tween's target to the component's
// lifetime token: once the component is destroyed the tween is killed before
// it would write into it. The ease is the tween default unless changed on
// the returned handle; the start value is read when the tween starts.

#include "engine/core/Tween.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"

namespace engine {

TweenHandle FadeAlpha(CanvasGroup& group, float to, double duration);
TweenHandle FadeColor(Image& image, Color to, double duration);
// The image's colour alpha only.
TweenHandle FadeImageAlpha(Image& image, float to, double duration);
TweenHandle MoveAnchored(RectTransform& transform, Vector2 to, double duration);
TweenHandle MoveAnchoredX(RectTransform& transform, float to, double duration);
// The object's local scale (x and y): it magnifies the object and its
// children about the pivot.
TweenHandle Scale(RectTransform& transform, Vector2 to, double duration);
// The object's turn (degrees, counter-clockwise) about its pivot.
TweenHandle Rotate(RectTransform& transform, float toDegrees, double duration);
// The object's local offset (canvas pixels, y up) on top of its layout.
TweenHandle MoveLocal(RectTransform& transform, Vector2 to, double duration);
// A screen shake: the local offset swings by up to `strength` and dies away,
// ending where it started. Shake the root of what should shake.
TweenHandle Shake(RectTransform& transform, Vector2 strength, double duration, int swings = 6);
TweenHandle LightIntensity(Light2D& light, float to, double duration);
TweenHandle TextColor(RichTextLabel& label, Color to, double duration);
// Reveals the label's characters one by one from none to all, linearly.
TweenHandle TypeCharacters(RichTextLabel& label, double duration);

}  // namespace engine
