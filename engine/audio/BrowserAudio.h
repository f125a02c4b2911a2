#pragma once
// Sound in a browser starts only after the player's first tap or key on the
// page (browsers hold back a page's sound until then). On the browser build
// SoundWaitsForFirstTap() says whether the game's sound is still held back,
// so a screen can tell the player; on the desktop it is always false.

namespace engine {

bool SoundWaitsForFirstTap();

}  // namespace engine
