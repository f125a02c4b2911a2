#pragma once
// A first-in first-out queue that keeps at most Capacity items: enqueuing
// into a full queue drops the oldest item. It is a ring over storage made
// once, at construction, so a queue that keeps turning over allocates
// nothing of its own.
//
// Enumeration runs from the oldest item to the newest. Dequeue and Peek on
// an empty queue throw std::out_of_range.

#include <cstddef>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace oboro {

template <class T>
class FixedQueue {
public:
    explicit FixedQueue(int capacity)
        : _capacity(capacity)
    {
        if (capacity < 0) {
            throw std::invalid_argument("FixedQueue capacity must not be negative, got " + std::to_string(capacity));
        }
        _queue.resize(static_cast<std::size_t>(capacity));
    }

    int Capacity() const { return _capacity; }
    int Count() const { return _count; }

    void Enqueue(T item)
    {
        if (_capacity == 0) {
            return;
        }
        if (_count == _capacity) {
            // Append, then drop the oldest: the new item takes its slot.
            _queue[_head] = std::move(item);
            _head = Next(_head);
            return;
        }
        _queue[Slot(_count)] = std::move(item);
        ++_count;
    }

    T Dequeue()
    {
        ThrowIfEmpty("Dequeue");
        T item = std::move(*_queue[_head]);
        _queue[_head].reset();
        _head = Next(_head);
        --_count;
        return item;
    }

    const T& Peek() const
    {
        ThrowIfEmpty("Peek");
        return *_queue[_head];
    }

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        Iterator() = default;
        reference operator*() const { return *_owner->_queue[_owner->Slot(_index)]; }
        pointer operator->() const { return &**this; }
        Iterator& operator++()
        {
            ++_index;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++_index;
            return old;
        }
        friend bool operator==(const Iterator& left, const Iterator& right) { return left._index == right._index; }

    private:
        friend class FixedQueue;
        Iterator(const FixedQueue* owner, int index)
            : _owner(owner)
            , _index(index)
        {
        }
        const FixedQueue* _owner = nullptr;
        int _index = 0;
    };

    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, _count); }

private:
    std::size_t Next(std::size_t slot) const { return slot + 1 == _queue.size() ? 0 : slot + 1; }
    std::size_t Slot(int index) const { return (_head + static_cast<std::size_t>(index)) % _queue.size(); }
    void ThrowIfEmpty(const char* operation) const
    {
        if (_count == 0) {
            throw std::out_of_range(std::string("FixedQueue::") + operation + " on an empty queue");
        }
    }

    std::vector<std::optional<T>> _queue;
    int _capacity;
    std::size_t _head = 0;
    int _count = 0;
};

}  // namespace oboro
