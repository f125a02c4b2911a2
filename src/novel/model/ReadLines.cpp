#include "novel/model/ReadLines.h"

#include <algorithm>
#include <climits>

#include <nlohmann/json.hpp>

#include "novel/model/ReadingSnapshot.h"

namespace oboro {

bool ReadLines::Mark(std::string_view chapterPath, int lineId)
{
    auto chapter = _runs.find(chapterPath);
    if (chapter == _runs.end()) {
        chapter = _runs.emplace(std::string(chapterPath), std::vector<std::pair<int, int>>{}).first;
    }
    std::vector<std::pair<int, int>>& runs = chapter->second;
    // The first run that ends at or after lineId - 1.
    auto at = std::lower_bound(runs.begin(), runs.end(), lineId, [](const std::pair<int, int>& run, int id) {
        return static_cast<long long>(run.second) < static_cast<long long>(id) - 1;
    });
    if (at != runs.end() && at->first <= lineId && lineId <= at->second) {
        return false;
    }
    if (at != runs.end() && static_cast<long long>(at->second) == static_cast<long long>(lineId) - 1) {
        at->second = lineId;
        auto next = std::next(at);
        if (next != runs.end() && static_cast<long long>(next->first) == static_cast<long long>(lineId) + 1) {
            at->second = next->second;
            runs.erase(next);
        }
        return true;
    }
    if (at != runs.end() && static_cast<long long>(at->first) == static_cast<long long>(lineId) + 1) {
        at->first = lineId;
        return true;
    }
    runs.insert(at, {lineId, lineId});
    return true;
}

bool ReadLines::IsRead(std::string_view chapterPath, int lineId) const
{
    auto chapter = _runs.find(chapterPath);
    if (chapter == _runs.end()) {
        return false;
    }
    const std::vector<std::pair<int, int>>& runs = chapter->second;
    auto at = std::lower_bound(runs.begin(), runs.end(), lineId,
                               [](const std::pair<int, int>& run, int id) { return run.second < id; });
    return at != runs.end() && at->first <= lineId;
}

std::size_t ReadLines::Count() const
{
    std::size_t count = 0;
    for (const auto& [path, runs] : _runs) {
        for (const auto& [first, last] : runs) {
            count += static_cast<std::size_t>(static_cast<long long>(last) - first + 1);
        }
    }
    return count;
}

std::string ReadLines::ToJson() const
{
    nlohmann::ordered_json chapters = nlohmann::ordered_json::object();
    for (const auto& [path, runs] : _runs) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& [first, last] : runs) {
            list.push_back({first, last});
        }
        chapters[path] = std::move(list);
    }
    return nlohmann::ordered_json{{"version", CurrentVersion}, {"chapters", std::move(chapters)}}.dump();
}

ReadLines ReadLines::FromJson(std::string_view text)
{
    nlohmann::json json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        throw SnapshotError("the read lines are not a JSON object");
    }
    auto version = json.find("version");
    if (version == json.end() || !version->is_number_integer()) {
        throw SnapshotError("the read lines have no version");
    }
    if (version->get<long long>() > CurrentVersion || version->get<long long>() < 1) {
        throw SnapshotError("the read lines are of version " + version->dump() + ", not one this game reads");
    }
    auto chapters = json.find("chapters");
    if (chapters == json.end() || !chapters->is_object()) {
        throw SnapshotError("the read lines have no chapters object");
    }
    ReadLines read;
    for (auto& [path, runs] : chapters->items()) {
        if (!runs.is_array()) {
            throw SnapshotError("the read lines of " + path + " are not an array");
        }
        for (const auto& run : runs) {
            if (!run.is_array() || run.size() != 2 || !run[0].is_number_integer() || !run[1].is_number_integer()) {
                throw SnapshotError("the read lines of " + path + " hold something other than [first, last] pairs");
            }
            long long first = run[0].get<long long>();
            long long last = run[1].get<long long>();
            if (first > last || first < INT_MIN || last > INT_MAX || last - first > 1'000'000) {
                throw SnapshotError("the read lines of " + path + " hold a run out of range");
            }
            for (long long id = first; id <= last; ++id) {
                read.Mark(path, static_cast<int>(id));
            }
        }
    }
    return read;
}

}  // namespace oboro
