#include "script_tool/Commands.h"

#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>

#include "script_tool/Lint.h"
#include "script_tool/StoryMap.h"

namespace oboro::script_tool {

StoryCommands::StoryCommands(CLI::App& app, const std::string& defaultResources)
    : _resources(defaultResources)
{
    _lint = app.add_subcommand("lint", "Explore every playthrough of a story and print one FILE:LINE: line per "
                                       "finding (status 1 with findings)");
    _graph = app.add_subcommand("graph", "Write the story map: DOT text, SVG or a self-contained HTML page");
    for (CLI::App* command : {_lint, _graph}) {
        command->add_option("DIR", _resources, "The story's resource folder (default: the shipped one)")
            ->check(CLI::ExistingDirectory);
        command->add_option("--max-states", _explore.MaxStates, "Stop exploring past N states")
            ->type_name("N")
            ->check(CLI::Validator(
                [](const std::string& text) {
                    std::size_t count = 0;
                    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
                    bool positive = error == std::errc() && end == text.data() + text.size() && count > 0;
                    return positive ? std::string() : "needs a positive count, got \"" + text + "\"";
                },
                "", "positive count"));
    }
    _lint->add_flag("--replays", _explore.Replays,
                    "Also start every chapter from every store a playthrough leaves, as chapter select does, and "
                    "report lines only such a replay reaches");
    _graph->add_option("-o,--output", _output, "FILE.dot, FILE.svg or FILE.html")->type_name("FILE")->required();
}

bool StoryCommands::Chosen() const { return _lint->parsed() || _graph->parsed(); }

int StoryCommands::Run() const
{
    if (_lint->parsed()) {
        LintReport report = Lint(_resources, _explore);
        for (const Finding& finding : report.Findings) {
            std::cout << finding.Text() << "\n";
        }
        std::cout << "oboro-script lint: " << report.Summary() << "\n";
        return report.Findings.empty() ? 0 : 1;
    }
    std::filesystem::path output = _output;
    std::string extension = output.extension().string();
    if (extension != ".dot" && extension != ".svg" && extension != ".html") {
        throw CommandLineError("graph writes .dot, .svg or .html, not \"" + output.string() + "\"");
    }
    Story story = Story::Load(_resources);
    Exploration exploration = Explore(story, _explore);
    WriteStoryMap(story, exploration, output);
    return 0;
}

}  // namespace oboro::script_tool
