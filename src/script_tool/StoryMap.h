#pragma once
// The story map: chapters as clusters, the lines that matter as nodes
// (chapter starts, choices, jumps, flag and item changes, endings, the lines
// jumps lead to), jumps and choice buttons as labelled edges (the button
// text, the flag or item that opens it, the flag a conditional jump tests),
// and what no playthrough reaches drawn dashed in red.
//
// The map is Graphviz DOT text; SVG and the HTML page (the SVG inline, no
// other files) are drawn by the `dot` program.

#include <filesystem>
#include <string>

#include "script_tool/Story.h"
#include "script_tool/StoryExplorer.h"

namespace oboro::script_tool {

std::string StoryMapDot(const Story& story, const Exploration& exploration);

// Writes DOT, SVG or HTML by the extension of `file`. Throws
// std::runtime_error when dot is missing or fails.
void WriteStoryMap(const Story& story, const Exploration& exploration, const std::filesystem::path& file);

}  // namespace oboro::script_tool
