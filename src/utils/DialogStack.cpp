#include "utils/DialogStack.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <vector>

#include "structure/DialogFade.h"
#include "utils/GameServices.h"

namespace oboro {
namespace {

struct Open {
    int Id;
    std::string Name;
};

std::vector<Open>& Stack()
{
    static std::vector<Open> stack;
    return stack;
}

int nextId = 1;

}  // namespace

DialogStack::Entry::Entry(std::string name)
    : _id(nextId++)
{
    Stack().push_back({_id, std::move(name)});
}

DialogStack::Entry& DialogStack::Entry::operator=(Entry&& other) noexcept
{
    if (this != &other) {
        Leave();
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

bool DialogStack::Entry::IsTop() const { return _id != 0 && !Stack().empty() && Stack().back().Id == _id; }

void DialogStack::Entry::Leave()
{
    if (_id == 0) {
        return;
    }
    auto& stack = Stack();
    stack.erase(std::remove_if(stack.begin(), stack.end(), [this](const Open& open) { return open.Id == _id; }),
                stack.end());
    _id = 0;
}

bool DialogStack::IsEmpty() { return Stack().empty(); }

std::size_t DialogStack::Count() { return Stack().size(); }

std::string DialogStack::TopName() { return Stack().empty() ? std::string() : Stack().back().Name; }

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
