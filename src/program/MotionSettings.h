#pragma once
// Applies the player's "reduce motion" setting to the novel screen it is
// added to: the choice buttons fade in instead of sliding, and the stage no
// longer shakes. Applied when the scene starts and whenever the setting
// changes.

#include <utility>
#include <vector>

#include "engine/scene/World.h"

namespace oboro {

class Shaker;

class MotionSettings : public engine::Component {
public:
    void Apply();

protected:
    void Start() override;

private:
    bool _originalsTaken = false;
    std::vector<std::pair<Shaker*, float>> _shakers;
};

}  // namespace oboro
