#pragma once
// Sound in a browser starts only after the player's first tap or key on the
// page (browsers hold back a page's sound until then). On the browser build
// SoundWaitsForFirstTap() says whether the game's sound is still held back,
// so a screen can tell the player; on the desktop it is always false. A
// context the game suspended itself while silent does not count.

namespace engine {

bool SoundWaitsForFirstTap();
// Suspends the page's audio context while nothing sounds (the page then
// runs no audio callback), or resumes it; the page's first-tap start leaves
// a context suspended here alone. A no-op on the desktop.
void SuspendBrowserSound(bool suspended);

}  // namespace engine
