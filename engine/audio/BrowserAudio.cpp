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
    return context && context.state === 'suspended' ? 1 : 0;
});
}  // namespace

bool SoundWaitsForFirstTap() { return oboro_sound_waits_for_tap() != 0; }
#else
bool SoundWaitsForFirstTap() { return false; }
#endif

}  // namespace engine
