#pragma once
// Finding what a click hits.
//
// Picking walks the canvases' trees as the renderer draws them, in
// reverse: the topmost active, enabled image that receives clicks and
// contains the point (through the inverse of its frame, so turned and
// scaled objects are picked where they are drawn), never inside a canvas
// group that passes no clicks nor outside an enclosing mask.

#include "engine/ui/Widgets.h"

namespace engine {

// The image that takes a click at `canvasPoint`, or null, on a screen that
// shows `bleed` canvas pixels above and below the canvas (CanvasViewport):
// what is drawn into those bands takes the clicks there.
Image* PickClickTarget(Vector2 canvasPoint, float bleed = 0);

}  // namespace engine
