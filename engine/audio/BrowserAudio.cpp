#include "engine/audio/BrowserAudio.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace engine {

#ifdef __EMSCRIPTEN__
namespace {
// SDL keeps its audio context at Module.SDL2.audioContext and resumes it at
// the page's first tap or key.
EM_JS(int, oboro_sound_waits_for_tap, (), {
    var sdl = Module['SDL2'];
    var context = sdl && sdl.audioContext;
    var asleepAfterTap = Module['oboroSoundAsleep'] && Module['oboroSoundAllowed'];
    return context && context.state === 'suspended' && !asleepAfterTap ? 1 : 0;
});
// Module.oboroSoundAsleep tells the page's first-tap start (page-runtime.js)
// to leave the context as it is; Module.oboroSoundAllowed says the page had
// that tap. A resume before it stays pending until the tap.
EM_JS(void, oboro_suspend_sound, (int suspended), {
    var sdl = Module['SDL2'];
    var context = sdl && sdl.audioContext;
    Module['oboroSoundAsleep'] = !!suspended;
    if (!context) {
        return;
    }
    if (suspended) {
        context.suspend().catch(function () {});
    } else if (context.state === 'suspended') {
        context.resume().catch(function () {});
    }
});
}  // namespace

bool SoundWaitsForFirstTap() { return oboro_sound_waits_for_tap() != 0; }
void SuspendBrowserSound(bool suspended) { oboro_suspend_sound(suspended ? 1 : 0); }
#else
bool SoundWaitsForFirstTap() { return false; }
void SuspendBrowserSound(bool) {}
#endif

}  // namespace engine
