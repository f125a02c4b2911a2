#pragma once
// The desktop's frame loop: frames in real time at 60 Hz (RealTimeDriver),
// until the window closes, Quit() is called, SIGINT or SIGTERM comes
// (StopSignals.h), or --frames or --seconds is over.
//
// When nothing is due the driver's idle wait blocks on the window's event
// queue until the next due time (or on the loop's wake signal where SDL
// would poll), waking for the end of --seconds and the report's one-second
// mark, and once a minute at least. A run that counts frames paces every
// frame instead: asleep on a still screen it would count none and never end.
// While the window is minimised no frames run and the audio device is paused.

namespace engine {

class Application;

// Returns when the run is over.
void RunOnDesktop(Application& application);

}  // namespace engine
