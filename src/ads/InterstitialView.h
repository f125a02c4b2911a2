#pragma once
// The curtain of the novel screen around an interstitial advertisement.
//
// Play: the story stays visible for 1 s, then the full-screen curtain
// covers it; 2 s later the caption appears and wobbles (10 degrees back to
// upright, five half-swings of 0.2 s); 2 s later the interstitial is shown
// through the ads manager, and when it is over (at once when none is
// loaded) the caption and the curtain go. Every wait is on scaled game time
// and cancelled by the token, except the advertisement itself; a cancelled
// play leaves the curtain as it was.
//
// While the curtain is up it is the top of the world's dialog stack, so the
// back key (Esc) does nothing: no menu opens under it, and a dialog it
// covers does not close unseen.

#include "engine/core/Task.h"
#include "engine/scene/GameObject.h"
#include "utils/DialogStack.h"

namespace oboro {

class InterstitialView : public engine::Component {
public:
    // Scene settings.
    engine::GameObject* interstitialCanvas = nullptr;
    engine::GameObject* adText = nullptr;

    engine::Task<> Play(engine::CancellationToken token = {});

    // Builds the curtain (a full-screen canvas above the novel screen, with
    // its caption) under `parent` and the view on `parent`.
    static InterstitialView& Build(engine::GameObject& parent);

    static constexpr const char* CurtainName = "Interstitial";

protected:
    void Start() override;

private:
    void ShowCurtain(bool shown);

    DialogStack::Entry _curtainEntry;
};

}  // namespace oboro
