#pragma once
// The writers' tool's story-wide subcommands, "lint" and "graph".
//
//   oboro-script lint [DIR] [--max-states N]
//       Explores every playthrough of the story under DIR (default: the
//       shipped resources) and prints one "FILE:LINE: message" line per
//       finding, then a summary. Status 0 when clean, 1 with findings.
//   oboro-script graph [DIR] -o FILE [--max-states N]
//       Writes the story map: DOT text for FILE.dot, SVG for FILE.svg, a
//       self-contained HTML page for FILE.html (SVG and HTML drawn by
//       Graphviz's dot).
//
// A wrong command line throws CommandLineError (status 2).

#include <stdexcept>
#include <string>
#include <vector>

namespace oboro::script_tool {

struct CommandLineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool IsStoryCommand(const std::string& name);
// `arguments` are the program's, from the program name on; without DIR the
// story under `defaultResources` is read.
int RunStoryCommand(const std::vector<std::string>& arguments, const std::string& defaultResources);

}  // namespace oboro::script_tool
