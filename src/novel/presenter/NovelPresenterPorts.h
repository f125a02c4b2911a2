#pragma once
// What the novel display presenter needs of the screen's views, as small
// interfaces. The novel screen's scene hands the presenter adapters over
// its real views (NovelScenePorts.h); tests hand it fakes. Each operation
// means what the view of the same name does.

#include <string>
#include <functional>
#include <string_view>

#include "engine/core/Stream.h"
#include "engine/core/Task.h"
#include "engine/scene/World.h"
#include "novel/model/Backlog.h"

namespace oboro {

class INovelDisplayView {
public:
    virtual ~INovelDisplayView() = default;
    // Completes when the reader has read the line: the tap, the auto delay,
    // at once in skip mode and at once for "Disable" (which hides the window).
    virtual engine::Task<> SetText(std::string text, bool autoMode, bool skip, float secPerChar) = 0;
    virtual void SetTextNone() = 0;
    virtual void SetCharacterName(std::string_view characterName) = 0;
    // Replaces the background, fading through black; completes at the swap.
    virtual engine::Task<> SetBackground(const engine::ObjectTemplate& backgroundTemplate, float fadeoutDuration,
                                         float fadeinDuration) = 0;
    virtual void InitBackground() = 0;
    virtual void SetAutoButton(bool value) = 0;
    virtual void SetSkipButton(bool value) = 0;
    virtual engine::Observable<engine::Unit> OnBacklogAsObservable() const = 0;
    virtual engine::Observable<engine::Unit> OnSkipAsObservable() const = 0;
    virtual engine::Observable<engine::Unit> OnAutoAsObservable() const = 0;
    // How long a complete line waits in auto mode before it goes on.
    virtual void SetAutoDelay(double /*seconds*/) {}
    // The next lines' text shows as the end card (centred over the stage,
    // the window away) instead of in the window, until told otherwise.
    virtual void SetEndCard(bool /*shown*/) {}
    // True when the skip key goes down, false when it is let go.
    virtual engine::Observable<bool> OnSkipHoldAsObservable() const { return {}; }
};

class ICharacterView {
public:
    virtual ~ICharacterView() = default;
    // Throws when the picture does not exist.
    virtual void SetCharacter(std::string_view imagePath) = 0;
    virtual void SetCharacter(std::string_view imagePath, float fadeinDuration, float fadeoutDuration) = 0;
    virtual void DisableCharacter() = 0;
    // Where the portrait stands (a script fades it and makes it hop), for
    // a snapshot of the stage, and setting it back.
    virtual float PortraitAlpha() const { return 1; }
    virtual float PortraitY() const { return 0; }
    virtual void SetPortraitPlace(float /*alpha*/, float /*y*/) {}
};

class IInterstitialView {
public:
    virtual ~IInterstitialView() = default;
    virtual engine::Task<> Play(engine::CancellationToken token) = 0;
};

class IEndingViews {
public:
    virtual ~IEndingViews() = default;
    virtual engine::Task<> Credits(engine::CancellationToken token) = 0;
    virtual engine::Task<> Review(engine::CancellationToken token) = 0;
};

class IBacklogDialog {
public:
    virtual ~IBacklogDialog() = default;
    // The lines of the list the story can go back to, and going there
    // (the novel screen's step back); unset, no row can be tapped.
    std::function<bool(int index)> CanJumpTo;
    std::function<void(int index)> OnJump;
    // Hands the kept lines, oldest first, to the dialog.
    virtual void SetBacklog(const Backlog& backlog) = 0;
    // Loads the dialog, runs it and unloads it on every path.
    virtual engine::Task<> Open() = 0;
};

}  // namespace oboro
