#pragma once
// The backlog: the last 20 lines that had text, for the backlog dialog.
//
// The novel screen makes one per visit (it survives chapter changes, and a
// continue or a loaded save puts back the one of its line); the chapter
// player adds one item for every played line whose text is neither empty
// nor "Disable", the presenter one for every choice taken ("→ " and the
// button's text), and the presenter reads it when the dialog opens.

#include <string>

#include "novel/model/FixedQueue.h"

namespace oboro {

class Backlog {
public:
    struct BacklogItem {
        std::string Name;  // the speaker; empty when none
        std::string Text;
        friend bool operator==(const BacklogItem&, const BacklogItem&) = default;
    };

    static constexpr int ItemCapacity = 20;

    void Add(BacklogItem item) { _items.Enqueue(std::move(item)); }
    void Clear() { _items = FixedQueue<BacklogItem>{ItemCapacity}; }
    // The items, oldest first. A live view: copy it to keep a snapshot.
    const FixedQueue<BacklogItem>& Enumerate() const { return _items; }
    int Count() const { return _items.Count(); }
    int Capacity() const { return _items.Capacity(); }

private:
    FixedQueue<BacklogItem> _items{ItemCapacity};
};

}  // namespace oboro
