#pragma once
// The reading state at one line: what a continue, a save slot and a step
// back put back.
//
// A snapshot is taken when a line is published, before the line's own
// columns and methods act, so it holds the state the line began with:
// - the chapter and the line's ID;
// - every stored value the story can touch (StoryStateKeys below: the flags
//   a script names, the choice rules' flags and counters, the masks of the
//   five-way lines), absent ones as absent;
// - the held items, in order of first acquisition;
// - the stage: the background template, the portrait (picture, opacity and
//   its height), the item pictures on show, the music and its fade;
// - the backlog as it stood before the line (oldest first).
// Restoring it and playing the line again therefore gives the screen and
// the stores of that line exactly, the line's own effects applied once.
//
// The reached-chapter marks, the read lines and the settings are not part
// of it: they are what the player has, whichever point is loaded.
//
// Snapshots are plain values: copyable and comparable. ToJson writes one as
// a JSON object with a "version"; SnapshotFromJson reads it back and throws
// SnapshotError naming what is wrong (not JSON, a missing or wrong member,
// a version newer than this game writes).

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "novel/model/Backlog.h"
#include "novel/model/Conversation.h"

namespace oboro {

struct StoredValue {
    std::string Key;
    std::optional<std::string> Value;  // nullopt: the key is absent
    friend bool operator==(const StoredValue&, const StoredValue&) = default;
};

struct StageSnapshot {
    std::string Background;             // template path; empty: none put up yet
    std::string Portrait;               // picture path; empty: no portrait
    float PortraitAlpha = 1;            // a portrait faded out by the script keeps its picture
    float PortraitY = 0;                // anchored height (hops move it)
    std::vector<std::string> ItemPictures;  // template paths, in order
    std::string Music;                  // key; empty: silence
    double MusicFade = 1;               // 0..1, the fade the music stands at
    friend bool operator==(const StageSnapshot&, const StageSnapshot&) = default;
};

struct ReadingSnapshot {
    static constexpr int CurrentVersion = 1;

    std::string ChapterPath;
    int LineID = 0;
    std::vector<StoredValue> Values;  // sorted by key
    std::vector<std::string> Items;
    StageSnapshot Stage;
    std::vector<Backlog::BacklogItem> Backlog;
    // What a slot shows of the line (not restored): its speaker and text,
    // and the background and portrait on screen once the line put up its own.
    std::string Speaker;
    std::string Text;
    std::string ShownBackground;
    std::string ShownPortrait;

    // The stage as the line shows it (a slot's picture).
    StageSnapshot ShownStage() const
    {
        StageSnapshot shown = Stage;
        shown.Background = ShownBackground;
        shown.Portrait = ShownPortrait;
        return shown;
    }

    friend bool operator==(const ReadingSnapshot&, const ReadingSnapshot&) = default;
};

class SnapshotError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string ToJson(const ReadingSnapshot& snapshot);
ReadingSnapshot SnapshotFromJson(std::string_view text);

// The stored keys that can change how the story goes on, named by the lines
// of one chapter, added to `keys`.
void AddStoryStateKeys(std::string_view chapterPath, const std::vector<Conversation>& lines,
                       std::set<std::string>& keys);
// The keys the choice rules use whatever the scripts say.
std::set<std::string> FixedStoryStateKeys();

}  // namespace oboro
