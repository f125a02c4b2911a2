#pragma once
// Disposable handles.
//
// A Disposable owns one undo action (typically "unsubscribe") and runs it
// once: on Dispose() or when the handle is destroyed. Handles move, never
// copy. A CompositeDisposable collects many and disposes them together, in
// the order they were added; adding to an already disposed composite
// disposes the newcomer at once.

#include <functional>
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
    Disposable(const Disposable&) = delete;
    Disposable& operator=(const Disposable&) = delete;
    Disposable(Disposable&& other) noexcept
        : _dispose(std::exchange(other._dispose, nullptr))
    {
    }
    Disposable& operator=(Disposable&& other) noexcept
    {
        if (this != &other) {
            Dispose();
            _dispose = std::exchange(other._dispose, nullptr);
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
    std::vector<Disposable> _items;
    bool _disposed = false;
};

}  // namespace engine
