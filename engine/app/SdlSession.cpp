#include "engine/app/SdlSession.h"

#include <SDL.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

SdlSession::SdlSession(bool video)
    : _video(video)
{
    if (!video) {
        // No display and no sound card needed: the dummy drivers.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // SIGINT and SIGTERM are the run's own (StopSignals.h), in every mode.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_EVENTS) != 0) {
        throw std::runtime_error(std::string("SDL could not start: ") + SDL_GetError());
    }
    if (video) {
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::string reason = SDL_GetError();
            SDL_Quit();
            throw std::runtime_error("No display could be opened (" + reason + "); --headless runs without one");
        }
        const char* driver = SDL_GetCurrentVideoDriver();
        std::string_view name = driver != nullptr ? driver : "";
        _blockOnEvents = name == "x11" || name == "wayland";
    }
}

SdlSession::~SdlSession() { SDL_Quit(); }

std::function<void()> SdlSession::WakeEventPusher()
{
    static const Uint32 wakeEvent = SDL_RegisterEvents(1);
    return [] {
        if (wakeEvent != static_cast<Uint32>(-1)) {
            SDL_Event event{};
            event.type = wakeEvent;
            SDL_PushEvent(&event);
        }
    };
}

}  // namespace engine
