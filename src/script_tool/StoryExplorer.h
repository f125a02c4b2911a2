#pragma once
// Plays every playthrough a story allows, headless, with the game's own
// chapter player and choice rules.
//
// The exploration starts where a new game starts (the first chapter at line
// ID 0, an empty store), once with advertising on and once with it switched
// off. A state is what decides how the story goes on: the chapter, the line,
// the target a choice left pending in the player, the stored flags, choice
// counters and masks, and the held items. States already seen are merged, so
// a story with loops ends.
//
// Between branch points a state is played on by one running chapter play;
// at a line with choices, the choice rules are run once for every sequence
// of open buttons (their views answer by script), and every outcome that
// has not been seen becomes a state to play from later: a fresh player
// started at that line, the store set back to the outcome's, the pending
// target handed over, the line's own effects not repeated. Stage effects
// have no bearing on the story except flags and items, which are applied
// here as the receivers apply them (stored 1 or 0; the saved inventory).
//
// With replays, every chapter is then started again (its chapter-start
// clean-up run, as chapter select does) from every store some playthrough
// from a new game holds on entering a chapter or at an ending; what those
// replays reach that no new game reaches is kept apart.
//
// Everything runs on a deterministic frame driver; a line costs one frame
// and no real time. The store is a scratch one in a temporary folder.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "script_tool/Story.h"

namespace oboro::script_tool {

struct LinePlace {
    int Chapter = 0;
    int Line = 0;  // index into the chapter's lines
    auto operator<=>(const LinePlace&) const = default;
};

struct ButtonRecord {
    bool Open = false;  // some playthrough could press it (shown, not hidden, not "???")
};

// One choice method of a line, as the explorer saw it shown.
struct ChoiceRecord {
    std::size_t Method = 0;  // index into the line's Methods
    bool Shown = false;
    std::vector<ButtonRecord> Buttons;
};

struct FlagRead {
    bool SeenSet = false;
    bool SeenUnset = false;
};

struct DeadEnd {
    LinePlace Place;
    bool AfterChoice = false;
    std::optional<int> Target;   // the pending target of an after-choice state
    std::vector<int> LoopLines;  // line IDs the trapped playthroughs go round, in order of first visit
};

struct CounterOverrun {
    std::string Counter;
    int Value = 0;
    std::size_t Targets = 0;
};

// Where a chapter-select replay started: the chapter, and what the store
// held (keys not 0 and the held items) when the reader chose it.
struct ReplayStart {
    int Chapter = 0;
    std::vector<std::pair<std::string, std::string>> Stored;  // key, value
    std::vector<std::string> Items;
};

struct Exploration {
    std::size_t States = 0;
    std::size_t Steps = 0;  // lines shown, over every play
    bool TooLarge = false;

    std::vector<std::vector<bool>> ReachedLines;  // [chapter][line]
    std::vector<bool> ReachedChapters;
    std::map<LinePlace, std::vector<ChoiceRecord>> Choices;
    // The flag of the first GotoByFlag / ChapterGotoByFlag of a line, as found there.
    std::map<std::pair<LinePlace, std::string>, FlagRead> FlagReads;
    std::set<LinePlace> Endings;               // lines whose play ended with the title or the end roll
    std::set<LinePlace> RanOut;                // the last line of plays that ran out of lines
    std::map<LinePlace, std::string> Errors;   // the play or a choice failed here
    std::map<LinePlace, CounterOverrun> Overruns;
    std::set<std::string> ItemsTaken;          // items an ItemDelete removed while held
    std::vector<DeadEnd> DeadEnds;

    // With replays explored: the lines no playthrough from a new game shows
    // but some replay does, and the flag reads that see a value on a replay
    // no new game sees there; each with the first replay found to do it.
    // Everything above stays what the new games alone found.
    bool ReplaysExplored = false;
    std::size_t ReplayStarts = 0;
    std::map<LinePlace, ReplayStart> ReplayOnlyLines;
    struct ReplayRead {
        bool Value = false;  // the flag was 1 (or not) there
        ReplayStart Start;
    };
    std::map<std::pair<LinePlace, std::string>, ReplayRead> ReplayOnlyReads;
};

struct ExploreOptions {
    // Past this many states the exploration stops and says so. The replays
    // of each chapter may explore as many states again.
    std::size_t MaxStates = 1'000'000;
    // Also start every chapter a new game reaches from every store a
    // playthrough holds when it enters a chapter or reaches an ending, as
    // chapter select does.
    bool Replays = false;
};

// The chapters' StartID is moved by the plays; nothing else changes.
Exploration Explore(Story& story, const ExploreOptions& options = {});

}  // namespace oboro::script_tool
