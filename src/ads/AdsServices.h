#pragma once
// What the advertising code takes from the application: the advertising
// network and the audio manager, part of the world's GameContext
// (structure/GameContext.h), which the program sets before the scene that
// holds MobileAdsManager loads and clears before it destroys either of them.

#include <functional>

#include "engine/advertising/AdNetwork.h"
#include "engine/audio/AudioManager.h"
#include "engine/scene/GameObject.h"

namespace oboro {

struct AdsServices {
    engine::AdNetwork* Network = nullptr;
    engine::AudioManager* Audio = nullptr;
    // Told of every music base volume the advertising code sets, after it
    // was set (diagnostics and tests).
    std::function<void(double volume)> OnMusicBaseVolume;
};

// The advertising services of the world `component` lives in
// (structure/GameContext.h).
const AdsServices& AdsServicesOf(const engine::Component& component);

}  // namespace oboro
