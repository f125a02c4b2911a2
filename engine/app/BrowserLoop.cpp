#include "engine/app/BrowserLoop.h"

#ifdef __EMSCRIPTEN__
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "engine/app/Application.h"
#include "engine/core/Log.h"

namespace engine {
namespace {
EM_JS(void, oboro_game_stopped, (const char* what), {
    if (Module['onGameStopped']) Module['onGameStopped'](UTF8ToString(what));
});
}  // namespace

// The page wakes the frames itself for what reaches the game without an
// event of SDL's (the sound starting after the first tap): page-runtime.js.
extern "C" EMSCRIPTEN_KEEPALIVE void oboro_wake_frames();

namespace {
// The page has one main loop, so one application runs in it: what its
// callbacks, which take no state of their own, work on.
Application* running = nullptr;
std::chrono::steady_clock::time_point last;
constexpr double maximumStep = 0.1;
double longestStep = maximumStep;
bool browserFramesPaused = false;
long browserWakeTimer = 0;

void RunBrowserFrame()
{
    auto now = std::chrono::steady_clock::now();
    double step = std::chrono::duration<double>(now - last).count();
    last = now;
    FrameLoop& loop = running->Loop();
    try {
        loop.RunFrame(std::clamp(step, 0.0, longestStep));
    } catch (const std::exception& error) {
        // What ends main() with a message on the desktop stops the
        // frames here, and the page says so.
        Log::Error(std::string("The game stopped: ") + error.what());
        oboro_game_stopped(error.what());
        emscripten_cancel_main_loop();
        return;
    }
    longestStep = maximumStep;
    if (running->QuitRequested() || running->Input().QuitRequested()) {
        emscripten_cancel_main_loop();
        return;
    }
    // Two frames' time or more with nothing due: sleep.
    double due = loop.SecondsUntilDue();
    if (due > 2.0 / 60.0 && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
        running->Report().NoteIdleWait();
        browserFramesPaused = true;
        emscripten_pause_main_loop();
        // Long waits wake once a minute, as on the desktop.
        double seconds = std::min(due, 60.0);
        browserWakeTimer = emscripten_set_timeout(
            [](void*) {
                browserWakeTimer = 0;
                oboro_wake_frames();
            },
            seconds * 1000.0, nullptr);
        longestStep = seconds + maximumStep;
    }
}

}  // namespace

extern "C" void oboro_wake_frames()
{
    if (!browserFramesPaused) {
        return;
    }
    browserFramesPaused = false;
    if (browserWakeTimer != 0) {
        emscripten_clear_timeout(browserWakeTimer);
        browserWakeTimer = 0;
    }
    emscripten_resume_main_loop();
}

void RunInBrowser(Application& application)
{
    running = &application;
    last = std::chrono::steady_clock::now();
    SDL_AddEventWatch(
        [](void*, SDL_Event*) -> int {
            oboro_wake_frames();
            return 1;
        },
        nullptr);
    // A hidden tab is the browser's minimised window: the sound pauses too.
    emscripten_set_visibilitychange_callback(
        nullptr, false, [](int, const EmscriptenVisibilityChangeEvent* event, void*) -> EM_BOOL {
            bool hidden = event->hidden != 0;
            running->Audio().SetDevicePaused(hidden);
            Log::Info(hidden ? "Window minimised: paused" : "Window restored: running");
            oboro_wake_frames();
            return false;
        });
    emscripten_set_main_loop(RunBrowserFrame, 0, 0);
}

}  // namespace engine
#endif
