#pragma once
// The browser's frame loop (the web build only).
//
// The browser calls every frame from its animation callback (no loop of our
// own may block the page), with the same step as the real-time driver: the
// time since the last frame, capped. A hidden tab gets no callbacks, which
// pauses the game, and its sound is paused too. RunInBrowser returns at
// once; the application lives on with the page.
//
// As the desktop driver sleeps, the page asks for no frames while nothing is
// due (FrameLoop::SecondsUntilDue): the main loop pauses, and a timer for the
// next due moment, or any event SDL queues (input, a resize, the loop's wake
// signal, which the advertising work and the sounds' ends reach through an
// event), starts it again. The frame after a pause steps by the time really
// slept, so a long delay ends on time. An error that would end main() on the
// desktop stops the frames, and the page is told (Module.onGameStopped).

namespace engine {

class Application;

void RunInBrowser(Application& application);

}  // namespace engine
