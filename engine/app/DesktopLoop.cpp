#include "engine/app/DesktopLoop.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <limits>
#include <string>

#include "engine/app/Application.h"
#include "engine/app/StopSignals.h"
#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

class DesktopLoop {
public:
    explicit DesktopLoop(Application& application)
        : _application(application)
        , _options(application.Options())
        , _loop(application.Loop())
        , _input(application.Input())
        , _report(application.Report())
    {
    }

    void Run()
    {
        // SIGINT or SIGTERM ends the run after the frame in progress, also
        // while it sleeps on a still screen; the teardown flushes the stores.
        StopSignals stopSignals([this] { _loop.Wake()->Notify(); });
        RealTimeDriver driver(_loop);
        if (!_options.Frames) {
            driver.SetIdleWait([this](double seconds) { WaitIdle(seconds); });
        }
        _runStarted = std::chrono::steady_clock::now();
        _report.NoteRunStarted(_runStarted);
        driver.Run([this, &stopSignals] {
            WaitWhileMinimized();
            if (_application.QuitRequested() || _input.QuitRequested() || stopSignals.Received() != 0) {
                return false;
            }
            if (_options.Seconds && std::chrono::steady_clock::now() - _runStarted >=
                                        std::chrono::duration<double>(*_options.Seconds)) {
                return false;
            }
            return !_options.Frames || _report.Frames() < *_options.Frames;
        });
        if (int signal = stopSignals.Received(); signal != 0) {
            Log::Info(std::string("Stopped by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
        }
    }

private:
    void WaitWhileMinimized()
    {
        if (!_input.IsWindowMinimized()) {
            return;
        }
        Log::Info("Window minimised: paused");
        _application.Audio().SetDevicePaused(true);
        while (_input.IsWindowMinimized() && !_input.QuitRequested() && !_application.QuitRequested()) {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, 250) != 0) {
                _input.HandleEvent(event);
            }
        }
        _application.Audio().SetDevicePaused(false);
        Log::Info("Window restored: running");
    }

    // The moments the run must wake for even when nothing is due: the end
    // of --seconds and the report's one-second mark.
    double SecondsToNextMark() const
    {
        double mark = _report.SecondsToCpuMark();
        if (_options.Seconds) {
            double running = std::chrono::duration<double>(std::chrono::steady_clock::now() - _runStarted).count();
            mark = std::min(mark, *_options.Seconds - running);
        }
        return mark;
    }

    void WaitIdle(double seconds)
    {
        _report.NoteIdleWait();
        seconds = std::min(seconds, std::max(0.0, SecondsToNextMark()));
        // Long waits wake once a minute; nothing is lost by it.
        seconds = std::min(seconds, 60.0);
        if (_application.Sdl().CanBlockOnEvents()) {
            SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(seconds * 1000)));
            _loop.Wake()->WaitFor(0);
            return;
        }
        SDL_PumpEvents();
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
            return;
        }
        _loop.Wake()->WaitFor(seconds);
    }

    Application& _application;
    const ApplicationOptions& _options;
    FrameLoop& _loop;
    InputSystem& _input;
    RunReport& _report;
    std::chrono::steady_clock::time_point _runStarted;
};

}  // namespace

void RunOnDesktop(Application& application) { DesktopLoop(application).Run(); }

}  // namespace engine
