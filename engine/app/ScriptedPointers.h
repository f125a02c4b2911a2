#pragma once
// --press and --click: left-button presses (and releases) pushed into SDL's
// queue at canvas points, in window coordinates as a real mouse would report
// them, so the input system takes them as it takes the player's.

#include <vector>

#include "engine/core/Math.h"

namespace engine {

class RenderTarget;

// Pushes a press and a release at each of `clicks`, then a press at each of
// `presses`.
void PushScriptedPointers(const RenderTarget& target, const std::vector<Vector2>& clicks,
                          const std::vector<Vector2>& presses);

}  // namespace engine
