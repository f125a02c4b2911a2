#pragma once
// The writers' tool's story-wide subcommands, "lint" and "graph".
//
//   oboro-script lint [DIR] [--replays] [--max-states N]
//       Explores every playthrough of the story under DIR (default: the
//       shipped resources) and prints one "FILE:LINE: message" line per
//       finding, then a summary. Status 0 when clean, 1 with findings.
//       --replays also starts every chapter from every store a playthrough
//       holds entering a chapter or at an ending, as chapter select does,
//       and reports lines only such a replay reaches.
//   oboro-script graph [DIR] -o FILE [--max-states N]
//       Writes the story map: DOT text for FILE.dot, SVG for FILE.svg, a
//       self-contained HTML page for FILE.html (SVG and HTML drawn by
//       Graphviz's dot).
//
// A wrong command line throws CommandLineError (status 2).

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <CLI/CLI.hpp>

#include "script_tool/StoryExplorer.h"

namespace oboro::script_tool {

struct CommandLineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "lint" and "graph" as subcommands of the tool's command line: made before
// the command line parses, run after it when one of them was chosen.
class StoryCommands {
public:
    // Without DIR the story under `defaultResources` is read.
    StoryCommands(CLI::App& app, const std::string& defaultResources);
    StoryCommands(const StoryCommands&) = delete;
    StoryCommands& operator=(const StoryCommands&) = delete;

    bool Chosen() const;
    int Run() const;

private:
    CLI::App* _lint = nullptr;
    CLI::App* _graph = nullptr;
    std::filesystem::path _resources;
    std::string _output;
    ExploreOptions _explore;
};

}  // namespace oboro::script_tool
