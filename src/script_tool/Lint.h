#pragma once
// The story lint: the story check and the exploration of every playthrough,
// turned into findings a writer can act on, each with its file and line.
//
//   - lines, choice buttons, chapters and endings no playthrough reaches, and
//     what would have been needed (a flag, an item);
//   - flags read but never set and set but never read; items given but never
//     used or never shown; counters that pass their last target;
//   - lines from which no ending can be reached, chapters that run out of
//     lines without a jump, plays and choices that fail;
//   - every problem the story check finds.
//
// A story too large to explore within the state bound gets one finding that
// says so, and no findings about reachability (they would be guesses).

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "script_tool/Story.h"
#include "script_tool/StoryExplorer.h"

namespace oboro::script_tool {

struct LintReport {
    std::vector<Finding> Findings;  // sorted by file and line
    std::size_t Chapters = 0;
    std::size_t Lines = 0;
    std::size_t States = 0;
    std::size_t Steps = 0;
    std::size_t ReplayStarts = 0;  // chapter-select replays started, with --replays
    double Seconds = 0;

    // "14 chapters, 682 lines: 5210 states and 11034 playthrough steps explored in 0.41 s; no findings"
    std::string Summary() const;
};

// What the choice rules test to open a button, for the messages.
struct ButtonNeed {
    std::string Flag;  // a flag that must be 1
    std::string Item;  // an item that must be held
};
std::vector<ButtonNeed> ButtonNeeds(std::string_view method, int button);

LintReport Lint(const Story& story, const Exploration& exploration);
LintReport Lint(const std::filesystem::path& resources, const ExploreOptions& options = {});

}  // namespace oboro::script_tool
