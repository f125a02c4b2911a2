/*
 * Runs the story subcommands: it reads the command line, then either prints the lint findings or
 * writes the story map. RunStoryCommand picks the command, both commands get their settings from
 * Parse, and a bad argument leaves as a CommandLineError before a story is loaded. Parse decides
 * what is allowed through wantsOutput, which is set for graph and not for lint.
 */
#include "script_tool/Commands.h"

#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>

#include "script_tool/Lint.h"
#include "script_tool/StoryMap.h"

namespace oboro::script_tool {
namespace {

struct StoryArguments {
    std::filesystem::path Resources;
    std::optional<std::string> Output;
    ExploreOptions Explore;
};

StoryArguments Parse(const std::vector<std::string>& arguments, const std::string& defaultResources,
                     bool wantsOutput)
{
    StoryArguments parsed;
    parsed.Resources = defaultResources;
    bool folderGiven = false;
    // Index 0 is the program name and 1 the subcommand, so options start at 2.
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Moves i on to the option's value, so the loop does not read the value again as an
        // argument. It must be called at most once per option.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) {
                throw CommandLineError(argument + " needs a value");
            }
            return arguments[++i];
        };
        if (argument == "--max-states") {
            const std::string& text = value();
            std::size_t count = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
            // The whole text has to be a number: "12x" stops early and fails the end test, an
            // overflowing number sets error, and 0 is refused as well.
            if (error != std::errc() || end != text.data() + text.size() || count == 0) {
                throw CommandLineError("--max-states needs a positive count, got \"" + text + "\"");
            }
            parsed.Explore.MaxStates = count;
        } else if (wantsOutput && (argument == "-o" || argument == "--output")) {
            // Lint never gets here, so -o is an unknown option for it. A repeated -o replaces the
            // earlier one, whereas a second folder is an error.
            parsed.Output = value();
        } else if (argument.starts_with("-")) {
            throw CommandLineError("unknown option " + argument);
        } else if (folderGiven) {
            throw CommandLineError("unexpected argument \"" + argument + "\"");
        } else {
            parsed.Resources = argument;
            folderGiven = true;
        }
    }
    // Checked after the loop so that the default folder is tested too.
    if (!std::filesystem::is_directory(parsed.Resources)) {
        throw CommandLineError(parsed.Resources.string() + " is not a folder");
    }
    if (wantsOutput && !parsed.Output) {
        throw CommandLineError("graph needs -o FILE (.dot, .svg or .html)");
    }
    return parsed;
}

int LintCommand(const std::vector<std::string>& arguments, const std::string& defaultResources)
{
    StoryArguments parsed = Parse(arguments, defaultResources, false);
    LintReport report = Lint(parsed.Resources, parsed.Explore);
    for (const Finding& finding : report.Findings) {
        std::cout << finding.Text() << "\n";
    }
    std::cout << "oboro-script lint: " << report.Summary() << "\n";
    return report.Findings.empty() ? 0 : 1;
}

int GraphCommand(const std::vector<std::string>& arguments, const std::string& defaultResources)
{
    StoryArguments parsed = Parse(arguments, defaultResources, true);
    // Parse has thrown already if there was no output, so the optional holds a value here.
    std::filesystem::path output = *parsed.Output;
    std::string extension = output.extension().string();
    // Tested before the story is loaded and explored, so a wrong name fails at once. The
    // comparison is case-sensitive: ".SVG" is refused.
    if (extension != ".dot" && extension != ".svg" && extension != ".html") {
        throw CommandLineError("graph writes .dot, .svg or .html, not \"" + output.string() + "\"");
    }
    Story story = Story::Load(parsed.Resources);
    Exploration exploration = Explore(story, parsed.Explore);
    WriteStoryMap(story, exploration, output);
    return 0;
}

}  // namespace

bool IsStoryCommand(const std::string& name) { return name == "lint" || name == "graph"; }

int RunStoryCommand(const std::vector<std::string>& arguments, const std::string& defaultResources)
{
    // The size test guards the read of arguments[1] here and in the return below.
    if (arguments.size() < 2 || !IsStoryCommand(arguments[1])) {
        throw CommandLineError("no story subcommand");
    }
    return arguments[1] == "lint" ? LintCommand(arguments, defaultResources)
                                  : GraphCommand(arguments, defaultResources);
}

}  // namespace oboro::script_tool
