#include "utils/DialogStack.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <vector>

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

engine::Task<> WaitForBackKey(const GameServices& services, const DialogStack::Entry& entry,
                              engine::CancellationToken token)
{
    co_await engine::WaitUntil([&services, &entry] { return entry.IsTop() && WasBackKeyPressed(services); },
                               std::move(token));
}

engine::Task<> WaitForClose(const GameServices& services, const std::vector<engine::Image*>& images,
                            const DialogStack::Entry& entry, engine::CancellationToken token)
{
    engine::Task<> backdrop = DialogFade::WaitForBackdrop(images, token);
    engine::Task<> backKey = WaitForBackKey(services, entry, token);
    co_await engine::WhenAny(backdrop, backKey);
}

}  // namespace oboro
