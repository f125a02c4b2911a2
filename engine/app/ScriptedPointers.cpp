#include "engine/app/ScriptedPointers.h"

#include <SDL.h>

#include "engine/render/RenderTarget.h"

namespace engine {

void PushScriptedPointers(const RenderTarget& target, const std::vector<Vector2>& clicks,
                          const std::vector<Vector2>& presses)
{
    // Window coordinates of a canvas point, as a real mouse would report them.
    auto push = [&target](Uint32 type, Vector2 canvas) {
        Vector2 output = target.Viewport().CanvasToOutput(canvas);
        Vector2 unit = target.WindowToOutput({1, 1});
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = static_cast<Sint32>(output.X / unit.X);
        event.button.y = static_cast<Sint32>(output.Y / unit.Y);
        event.button.windowID = target.Window() != nullptr ? SDL_GetWindowID(target.Window()) : 0;
        SDL_PushEvent(&event);
    };
    for (Vector2 point : clicks) {
        push(SDL_MOUSEBUTTONDOWN, point);
        push(SDL_MOUSEBUTTONUP, point);
    }
    for (Vector2 point : presses) {
        push(SDL_MOUSEBUTTONDOWN, point);
    }
}

}  // namespace engine
