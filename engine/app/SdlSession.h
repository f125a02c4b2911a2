#pragma once
// SDL from the start of a game process to its end: events always, video
// when there is a window (without one, the dummy audio driver). SIGINT and
// SIGTERM stay the run's own (StopSignals.h), in every mode.

#include <functional>

namespace engine {

class SdlSession {
public:
    explicit SdlSession(bool video);
    ~SdlSession();
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;

    bool Video() const { return _video; }
    // Whether SDL can block on the window's event queue (x11, wayland);
    // elsewhere (no window, the offscreen driver) it would poll, so an idle
    // wait blocks on the frame loop's wake signal instead.
    bool CanBlockOnEvents() const { return _blockOnEvents; }
    // Pushes an event of the game's own into SDL's queue: what the frame
    // loop's wake signal forwards to, ending a wait on the queue.
    static std::function<void()> WakeEventPusher();

private:
    bool _video;
    bool _blockOnEvents = false;
};

}  // namespace engine
