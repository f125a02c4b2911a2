#pragma once
// The backlog: the last 20 lines that had text, for the backlog dialog.
//
// The novel screen makes one per visit (it survives chapter changes); the
// chapter player is its only writer, adding one item for every played line
// whose text is neither empty nor "Disable", and the presenter reads it when
// the dialog opens.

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
    // The items, oldest first. A live view: copy it to keep a snapshot.
    const FixedQueue<BacklogItem>& Enumerate() const { return _items; }
    int Count() const { return _items.Count(); }
    int Capacity() const { return _items.Capacity(); }

private:
    FixedQueue<BacklogItem> _items{ItemCapacity};
};

}  // namespace oboro
