#pragma once
// The lines the player has read, per chapter and line ID.
//
// Kept as runs of consecutive IDs, which is what reading produces, so the
// whole story read is a few hundred bytes. JSON form:
//   {"version":1,"chapters":{"NovelData/Chapter0":[[0,35],[40,52]]}}
// (each pair the first and last ID of a run). FromJson throws
// SnapshotError naming what is wrong.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oboro {

class ReadLines {
public:
    static constexpr int CurrentVersion = 1;

    // Marks the line read; returns whether it was not read before.
    bool Mark(std::string_view chapterPath, int lineId);
    bool IsRead(std::string_view chapterPath, int lineId) const;
    // How many lines are marked.
    std::size_t Count() const;

    std::string ToJson() const;
    static ReadLines FromJson(std::string_view text);

    friend bool operator==(const ReadLines&, const ReadLines&) = default;

private:
    // Per chapter: disjoint runs [first, last], sorted, never touching.
    std::map<std::string, std::vector<std::pair<int, int>>, std::less<>> _runs;
};

}  // namespace oboro
