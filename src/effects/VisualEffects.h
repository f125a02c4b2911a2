#pragma once
// Two decorative effects that scenes attach where they want ambient motion.
//
// TextAlphaNoise: each character of the rich-text label on its object blinks
// out and back in at its own random moments (visible for d seconds, out in
// 0.5, back in 0.5, visible 2 × d, again; d from 4 to 11 seconds). The
// characters are those of the text when the component starts.
//
// LightIntensityFluctuater: the 2D light on its object swings its intensity
// from intensityStartValue to intensityEndValue and back, each swing
// intensityDuration seconds, linearly, without end.
//
// Both run until their object is destroyed; their tweens are bound to it.

#include <vector>

#include "engine/core/Tween.h"
#include "engine/scene/GameObject.h"

namespace oboro {

class TextAlphaNoise : public engine::Component {
public:
    // The delay drawn for each character, in order (tests).
    const std::vector<double>& Delays() const { return _delays; }

protected:
    void Start() override;

private:
    std::vector<double> _delays;
};

class LightIntensityFluctuater : public engine::Component {
public:
    // Scene settings.
    float intensityStartValue = 0;
    float intensityEndValue = 0;
    float intensityDuration = 0;

protected:
    void Start() override;
};

}  // namespace oboro
