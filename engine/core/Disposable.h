#pragma once
// Disposable handles.
//
// A Disposable owns one undo action (typically "unsubscribe") and runs it
// once: on Dispose() or when the handle is destroyed. Handles move, never
// copy. A CompositeDisposable collects many and disposes them together, in
// the order they were added; adding to an already disposed composite
// disposes the newcomer at once. Handles that undo nothing any more (a
// subscription to a subject that completed or was destroyed, one disposed
// by its subject) are pruned as new ones are added.

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class Disposable {
public:
    Disposable() = default;
    explicit Disposable(std::function<void()> dispose)
        : _dispose(std::move(dispose))
    {
    }
    // A handle whose undo action is moot once `watched` has gone (a
    // subscription whose subscriber record the subject has dropped): an
    // owner may prune it then.
    Disposable(std::function<void()> dispose, std::weak_ptr<const void> watched)
        : _dispose(std::move(dispose))
        , _watched(std::move(watched))
        , _watching(true)
    {
    }
    Disposable(const Disposable&) = delete;
    Disposable& operator=(const Disposable&) = delete;
    Disposable(Disposable&& other) noexcept
        : _dispose(std::exchange(other._dispose, nullptr))
        , _watched(std::move(other._watched))
        , _watching(std::exchange(other._watching, false))
    {
    }
    Disposable& operator=(Disposable&& other) noexcept
    {
        if (this != &other) {
            Dispose();
            _dispose = std::exchange(other._dispose, nullptr);
            _watched = std::move(other._watched);
            _watching = std::exchange(other._watching, false);
        }
        return *this;
    }
    ~Disposable() { Dispose(); }

    void Dispose()
    {
        if (_dispose) {
            auto dispose = std::exchange(_dispose, nullptr);
            dispose();
        }
    }
    bool IsActive() const { return static_cast<bool>(_dispose); }
    // Whether disposing would still undo anything.
    bool IsLive() const { return _dispose && !(_watching && _watched.expired()); }

    // Moves the handle into an owner that disposes it when it ends: a
    // CompositeDisposable, or anything with Own(Disposable) such as an
    // object's lifetime.
    template <class Owner>
    void AddTo(Owner& owner) &&
    {
        owner.Own(std::move(*this));
    }

private:
    std::function<void()> _dispose;
    std::weak_ptr<const void> _watched;
    bool _watching = false;
};

class CompositeDisposable {
public:
    CompositeDisposable() = default;
    CompositeDisposable(const CompositeDisposable&) = delete;
    CompositeDisposable& operator=(const CompositeDisposable&) = delete;
    ~CompositeDisposable() { Dispose(); }

    void Own(Disposable disposable)
    {
        if (_disposed) {
            disposable.Dispose();
            return;
        }
        if (!disposable.IsLive()) {
            disposable.Dispose();
            return;
        }
        if (_items.size() >= _pruneAt) {
            // Handles that undo nothing any more go; amortised, so an owner
            // that binds something for every line stays the size of what
            // is live.
            std::erase_if(_items, [](const Disposable& item) { return !item.IsLive(); });
            _pruneAt = std::max<std::size_t>(MinimumPrune, _items.size() * 2);
        }
        _items.push_back(std::move(disposable));
    }
    void Add(Disposable disposable) { Own(std::move(disposable)); }

    // Disposes everything and stays usable for new items.
    void Clear()
    {
        // Disposing one item may add others; take the list first.
        while (!_items.empty()) {
            std::vector<Disposable> items = std::move(_items);
            _items.clear();
            for (Disposable& item : items) {
                item.Dispose();
            }
        }
    }
    // Disposes everything; later additions are disposed at once.
    void Dispose()
    {
        _disposed = true;
        Clear();
    }
    bool IsDisposed() const { return _disposed; }
    std::size_t Count() const { return _items.size(); }

private:
    static constexpr std::size_t MinimumPrune = 16;
    std::vector<Disposable> _items;
    std::size_t _pruneAt = MinimumPrune;
    bool _disposed = false;
};

}  // namespace engine
