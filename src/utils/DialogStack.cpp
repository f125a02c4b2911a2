#include "utils/DialogStack.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <vector>

#include "engine/ui/ScrollView.h"
#include "structure/DialogFade.h"
#include "utils/GameServices.h"

namespace oboro {

DialogStack::Entry DialogStack::Enter(std::string name)
{
    int id = _nextId++;
    _open.push_back({id, std::move(name)});
    return Entry(*this, id);
}

DialogStack::Entry& DialogStack::Entry::operator=(Entry&& other) noexcept
{
    if (this != &other) {
        Leave();
        _stack = std::exchange(other._stack, nullptr);
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

bool DialogStack::Entry::IsTop() const
{
    return _id != 0 && !_stack->_open.empty() && _stack->_open.back().Id == _id;
}

void DialogStack::Entry::Leave()
{
    if (_id == 0) {
        return;
    }
    auto& open = _stack->_open;
    open.erase(std::remove_if(open.begin(), open.end(), [this](const Open& entry) { return entry.Id == _id; }),
               open.end());
    _id = 0;
    _stack = nullptr;
}

bool WasBackKeyPressed(const GameServices& services)
{
    return services.WasKeyPressed(SDLK_ESCAPE) || services.WasKeyPressed(SDLK_AC_BACK);
}

bool WasConfirmKeyPressed(const GameServices& services)
{
    return services.WasKeyPressed(SDLK_RETURN) || services.WasKeyPressed(SDLK_KP_ENTER) ||
           services.WasKeyPressed(SDLK_SPACE);
}

bool IsSkipKeyHeld(const GameServices& services)
{
    return services.IsKeyHeld(SDLK_LCTRL) || services.IsKeyHeld(SDLK_RCTRL);
}

engine::Task<> WaitForBackKey(const GameServices& services, const DialogStack::Entry& entry,
                              engine::CancellationToken token)
{
    co_await engine::WaitUntil([&services, &entry] { return entry.IsTop() && WasBackKeyPressed(services); },
                               std::move(token));
}

namespace {
constexpr SDL_Keycode scrollKeys[] = {SDLK_UP, SDLK_DOWN, SDLK_PAGEUP, SDLK_PAGEDOWN, SDLK_HOME, SDLK_END};

engine::Task<> WaitForKeys(const GameServices& services, const DialogStack::Entry& entry,
                           engine::CancellationToken token, engine::ScrollView* list)
{
    co_await engine::WaitUntil([&services, &entry, list] { return entry.IsTop() && HandleDialogKeys(services, list); },
                               std::move(token));
}
}  // namespace

bool HandleDialogKeys(const GameServices& services, engine::ScrollView* list)
{
    if (list != nullptr) {
        for (SDL_Keycode key : scrollKeys) {
            if (services.WasKeyPressed(key)) {
                list->ScrollByKey(key);
            }
        }
    }
    return WasBackKeyPressed(services) || WasConfirmKeyPressed(services);
}

engine::Task<> WaitForGoOn(const GameServices& services, engine::CancellationToken token)
{
    co_await engine::WaitUntil([&services] { return WasConfirmKeyPressed(services) || IsSkipKeyHeld(services); },
                               std::move(token));
}

engine::Task<> WaitForClose(const GameServices& services, const std::vector<engine::Image*>& images,
                            const DialogStack::Entry& entry, engine::CancellationToken token,
                            engine::ScrollView* list)
{
    engine::Task<> backdrop = DialogFade::WaitForBackdrop(images, token);
    engine::Task<> keys = WaitForKeys(services, entry, token, list);
    co_await engine::WhenAny(backdrop, keys);
}

}  // namespace oboro
