#pragma once
// The dialogs on screen, in the order they opened, for the back key (Esc on
// the desktop, the phone's back key): the key closes the top dialog only,
// and a screen opens its menu on the key only when no dialog is open.
//
// One stack per world, in its context (DialogsOf, structure/GameContext.h).
// A dialog takes an Entry when it opens and keeps it until its scene goes
// (the entry leaves the stack in its destructor; the stack outlives every
// entry, as the context outlives the world's objects), so in the frame in which
// Esc closes the top dialog that dialog is still on the stack: the key does
// not close a second one, nor reopen the menu under it.
//
// Also here, the two guards every opener of a dialog uses:
// - OpenOnce: a dialog is opened at most once at a time; a second tap while
//   it loads or shows does nothing.
// - GuardedBy: a callback handed to a dialog calls nothing once its opener
//   is gone (the opener's lifetime token is cancelled).

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"

namespace engine {
class Image;
class ScrollView;
}

namespace oboro {

class DialogStack {
public:
    class Entry {
    public:
        Entry() = default;
        Entry(Entry&& other) noexcept
            : _stack(std::exchange(other._stack, nullptr))
            , _id(std::exchange(other._id, 0))
        {
        }
        Entry& operator=(Entry&& other) noexcept;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry() { Leave(); }

        bool IsTop() const;
        void Leave();
        bool IsOpen() const { return _id != 0; }

    private:
        friend class DialogStack;
        Entry(DialogStack& stack, int id)
            : _stack(&stack)
            , _id(id)
        {
        }
        DialogStack* _stack = nullptr;
        int _id = 0;
    };

    DialogStack() = default;
    DialogStack(const DialogStack&) = delete;
    DialogStack& operator=(const DialogStack&) = delete;

    // Puts a dialog on top, until the entry leaves.
    Entry Enter(std::string name);
    bool IsEmpty() const { return _open.empty(); }
    std::size_t Count() const { return _open.size(); }
    // The name the top dialog entered with ("" when none).
    std::string TopName() const { return _open.empty() ? std::string() : _open.back().Name; }

private:
    struct Open {
        int Id;
        std::string Name;
    };
    std::vector<Open> _open;
    int _nextId = 1;
};

struct GameServices;

// Whether the back key went down this frame (the services' input).
bool WasBackKeyPressed(const GameServices& services);
// Whether Enter or Space went down this frame: go on, or press the dialog's
// close button.
bool WasConfirmKeyPressed(const GameServices& services);
// Whether either Ctrl key is held: skip, as on the novel screen.
bool IsSkipKeyHeld(const GameServices& services);
// Ends when the back key goes down while `entry` is the top dialog;
// `services` outlive the wait.
engine::Task<> WaitForBackKey(const GameServices& services, const DialogStack::Entry& entry,
                              engine::CancellationToken token = {});

// Ends when Enter or Space goes down or Ctrl is held (a card's "go on").
engine::Task<> WaitForGoOn(const GameServices& services, engine::CancellationToken token = {});

// A dialog's close: the first tap on one of its backdrop images (its close
// button among them), or the back key, Enter or Space while `entry` is the
// top dialog. Meanwhile the arrow, Page, Home and End keys scroll `list`
// (when there is one) while the dialog is on top.
engine::Task<> WaitForClose(const GameServices& services, const std::vector<engine::Image*>& images,
                            const DialogStack::Entry& entry, engine::CancellationToken token = {},
                            engine::ScrollView* list = nullptr);
// What a dialog on top does with the keys of this frame: scrolls `list`
// (may be null) with the scrolling keys; true when it should close.
bool HandleDialogKeys(const GameServices& services, engine::ScrollView* list);

class OpenOnce {
public:
    // Marks the dialog open until the returned scope ends; empty when it is
    // open already.
    class Scope {
    public:
        explicit Scope(OpenOnce& owner)
            : _owner(&owner)
        {
            owner._open = true;
        }
        Scope(Scope&& other) noexcept
            : _owner(std::exchange(other._owner, nullptr))
        {
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Scope& operator=(Scope&&) = delete;
        ~Scope()
        {
            if (_owner != nullptr) {
                _owner->_open = false;
            }
        }

    private:
        OpenOnce* _owner;
    };
    std::optional<Scope> TryOpen()
    {
        if (_open) {
            return std::nullopt;
        }
        return std::optional<Scope>(std::in_place, *this);
    }
    bool IsOpen() const { return _open; }

private:
    bool _open = false;
};

template <class Callback>
auto GuardedBy(engine::CancellationToken owner, Callback callback)
{
    return [owner = std::move(owner), callback = std::move(callback)](auto&&... arguments) {
        if (!owner.IsCancellationRequested()) {
            callback(std::forward<decltype(arguments)>(arguments)...);
        }
    };
}

}  // namespace oboro
