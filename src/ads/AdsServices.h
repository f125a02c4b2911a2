#pragma once
// What the advertising code takes from the application: the advertising
// network and the audio manager. The application sets them once, before
// the scene that holds MobileAdsManager loads, and clears them (UseAdsServices({}))
// before it destroys either of them.

#include <functional>

#include "engine/advertising/AdNetwork.h"
#include "engine/audio/AudioManager.h"

namespace oboro {

struct AdsServices {
    engine::AdNetwork* Network = nullptr;
    engine::AudioManager* Audio = nullptr;
    // Told of every music base volume the advertising code sets, after it
    // was set (diagnostics and tests).
    std::function<void(double volume)> OnMusicBaseVolume;
};

void UseAdsServices(AdsServices services);
const AdsServices& CurrentAdsServices();

}  // namespace oboro
