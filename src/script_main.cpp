// oboro-script: the writers' tool.
//
//   oboro-script dump FILE.csv
//       Reads a chapter file with the game's reader and prints its lines as
//       one JSON object {"lines": [...]}.
//   oboro-script run FILE.csv [--path P] [--start ID] [--set KEY=VALUE]...
//                    [--choose ID=TARGET|ID=#N]... [--ads-removed] [--trace]
//                    [--data-dir DIR] [--max-lines N]
//       Plays the chapter with the game's chapter player and choice rules,
//       headless, and prints one JSON line per event. A choice at line ID is
//       answered by the button leading to TARGET, or by button N (from 1);
//       unanswered, by its first open button. --trace adds, for each line,
//       the choices made and the player's decision and why.
//   oboro-script convert RAW.csv [--name NAME] [--resources DIR] [--output FILE]
//       Turns a raw script with speaker labels into a chapter file.
//   oboro-script lint [DIR] [--replays] [--max-states N]
//   oboro-script graph [DIR] -o FILE [--max-states N]
//       Explore every playthrough of a story; see script_tool/Commands.h.
//
// Chapter files are read as the game reads them (the same decoding, the same
// reader), and every resource path a chapter names must pass the game's path
// rules; each one refused is reported with the file and the line.
//
// Errors go to standard error and end the program with status 1; a wrong
// command line with status 2.

#include <algorithm>
#include <charconv>
#include <deque>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "csv_reader/CsvConverter.h"
#include "csv_reader/CsvReader.h"
#include "engine/core/FrameDriver.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/storage/CommandLine.h"
#include "engine/storage/Files.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/storage/TemporaryFolder.h"
#include "engine/storage/TextEncoding.h"
#include "novel/model/ChapterPlayer.h"
#include "novel/model/HeadlessReader.h"
#include "novel/presenter/ChoiceRules.h"
#include "script_tool/ChoiceMethods.h"
#include "script_tool/Commands.h"
#include "script_tool/StoryEffects.h"
#include "utils/EncryptedPreferences.h"
#include "utils/JsonClient.h"
#include "utils/SaveCatalogue.h"

namespace {

using Json = nlohmann::ordered_json;
using oboro::Chapter;
using oboro::Conversation;

// A wrong command line: the message and a hint to --help, status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads a file as the game reads its text resources: a regular file only,
// UTF-8 with or without a byte-order mark or UTF-16 with one, and nothing
// that is not valid text.
std::string ReadFileText(const std::string& file)
{
    try {
        return engine::DecodeTextFile(engine::ReadWholeFile(file));
    } catch (const std::system_error& error) {
        throw std::runtime_error(file + ": cannot be read: " + error.code().message());
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(file + ": " + error.what());
    }
}

// A chapter read from a file, with the file line of each of its lines.
struct ChapterFile : oboro::IReadableCsv {
    ChapterFile(const std::string& file, std::string path, int startID)
        : Lines(std::move(path), startID)
    {
        oboro::CsvReader::ReadText(file, ReadFileText(file), *this);
    }
    void Read(const oboro::CsvRow& lineData) override
    {
        Lines.Read(lineData);
        FileLines.push_back(lineData.LineNumber());
    }
    Chapter Lines;
    std::vector<int> FileLines;

    // The file line of the first line with `id`, or 0.
    int FileLineOf(int id) const
    {
        const std::vector<Conversation>& lines = Lines.Values();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].ID == id) {
                return FileLines[i];
            }
        }
        return 0;
    }

    // "FILE:LINE: message" for a message of the player or the choice rules
    // that names the chapter and a line ID ("<path>, line ID 5: ..." or
    // "Script error: <path> line 5, ...").
    std::string Locate(const std::string& file, const std::string& message) const
    {
        for (const std::string& prefix : {Lines.Path + ", line ID ", "Script error: " + Lines.Path + " line "}) {
            std::size_t at = message.find(prefix);
            if (at == std::string::npos) {
                continue;
            }
            const char* begin = message.data() + at + prefix.size();
            int id = 0;
            auto [end, error] = std::from_chars(begin, message.data() + message.size(), id);
            if (error != std::errc() || FileLineOf(id) == 0) {
                continue;
            }
            std::string rest(end, message.data() + message.size());
            while (!rest.empty() && (rest.front() == ':' || rest.front() == ',' || rest.front() == ' ')) {
                rest.erase(rest.begin());
            }
            return file + ":" + std::to_string(FileLineOf(id)) + ": " + rest;
        }
        return file + ":1: " + message;
    }
};

// An error that already starts with FILE:LINE:.
struct LocatedError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The reader's answers to the choices of a run: queued per line ID, each
// the button leading to a target or a button number; unanswered choices
// get their first open button.
class WriterChoices {
public:
    struct Answer {
        bool IsButton = false;
        int Value = 0;
        std::string Written;
    };

    WriterChoices(const ChapterFile& chapter, std::string file)
        : _chapter(chapter)
        , _file(std::move(file))
    {
    }

    bool HasChoice(int id) const
    {
        for (const Conversation& line : _chapter.Lines.Values()) {
            if (line.ID == id) {
                return std::any_of(line.Methods.begin(), line.Methods.end(), [](const oboro::ConversationMethod& m) {
                    return oboro::ChoiceRules::IsChoiceMethod(m.Name);
                });
            }
        }
        return false;
    }
    void Queue(int id, Answer answer) { _answers[id].push_back(std::move(answer)); }

    // Runs the line's choice rules; `made` gets one text per choice shown.
    std::optional<int> Run(const Conversation& line, const std::string& chapterPath, Json& made)
    {
        Views views(*this, line, made);
        oboro::TextDisplayInfo modes;
        std::vector<std::string> scriptErrors;
        int sink = engine::Log::AddSink([&](engine::LogLevel level, std::string_view text) {
            if (level != engine::LogLevel::Info) {
                scriptErrors.emplace_back(text);
            }
        });
        engine::Task<std::optional<int>> run = oboro::ChoiceRules::Run(line, chapterPath, modes, views, {});
        engine::Log::RemoveSink(sink);
        for (const std::string& error : scriptErrors) {
            std::cerr << _chapter.Locate(_file, error) << "\n";
        }
        if (!_failure.empty()) {
            throw LocatedError(_failure);
        }
        if (!run.IsCompleted()) {
            run.Cancel();
            throw LocatedError(_file + ":" + std::to_string(_chapter.FileLineOf(line.ID)) +
                               ": the choice waits for something other than a button");
        }
        return run.Result();
    }

private:
    class Views : public oboro::IChoiceViews {
    public:
        Views(WriterChoices& owner, const Conversation& line, Json& made)
            : _owner(owner)
            , _line(line)
            , _made(made)
        {
        }
        // A wrong answer must end the run, not be skipped as a script error
        // by the rules: it leaves them as a cancellation.
        engine::Task<int> Show(const oboro::ChoiceRequest& request, engine::CancellationToken) override
        {
            int pick = 0;
            try {
                pick = _owner.Pick(_line, request, _made);
            } catch (const LocatedError& error) {
                _owner._failure = error.what();
            }
            if (!_owner._failure.empty()) {
                throw engine::OperationCanceled();
            }
            co_return pick;
        }

    private:
        WriterChoices& _owner;
        const Conversation& _line;
        Json& _made;
    };

    int Pick(const Conversation& line, const oboro::ChoiceRequest& request, Json& made)
    {
        std::optional<std::size_t> index = oboro::script_tool::ChoiceMethodFor(line, request);
        const oboro::ConversationMethod* method = index ? &line.Methods[*index] : nullptr;
        std::string name = method ? method->Name : "choice";
        std::string open;
        for (int b = 0; b < request.ButtonCount(); ++b) {
            if (request.IsOpen(b)) {
                open += (open.empty() ? "" : ", ") + std::to_string(b + 1);
            }
        }
        std::string where = _file + ":" + std::to_string(_chapter.FileLineOf(line.ID)) + ": ";
        std::deque<Answer>& queued = _answers[line.ID];
        int pick = -1;
        std::string why;
        if (queued.empty()) {
            for (int b = 0; b < request.ButtonCount() && pick < 0; ++b) {
                pick = request.IsOpen(b) ? b : -1;
            }
            why = "no --choose: the first open button";
        } else {
            Answer answer = std::move(queued.front());
            queued.pop_front();
            why = "--choose " + answer.Written;
            if (answer.IsButton) {
                pick = answer.Value - 1;
                if (pick < 0 || pick >= request.ButtonCount() || !request.IsOpen(pick)) {
                    throw LocatedError(where + why + ": button " + std::to_string(answer.Value) + " of " + name +
                                       " is not open (open: " + open + ")");
                }
            } else {
                for (int b = 0; b < request.ButtonCount() && pick < 0; ++b) {
                    if (request.IsOpen(b) && method &&
                        oboro::script_tool::ButtonLeadsTo(*method, static_cast<std::size_t>(b), answer.Value)) {
                        pick = b;
                    }
                }
                if (pick < 0) {
                    throw LocatedError(where + why + ": no open button of " + name + " leads to line ID " +
                                       std::to_string(answer.Value) + " (open: " + open + ")");
                }
            }
        }
        made.push_back(name + ": button " + std::to_string(pick + 1) + " (\"" + request.Texts[pick] + "\") of " +
                       std::to_string(request.ButtonCount()) + ", open " + open + "; " + why);
        return pick;
    }

    const ChapterFile& _chapter;
    std::string _file;
    std::map<int, std::deque<Answer>> _answers;
    std::string _failure;
};

// What the player does after `line` and why, in the player's own order.
std::string ExplainDecision(const Conversation& line, const std::optional<int>& pending, bool adsRemoved)
{
    auto argument = [](const oboro::ConversationMethod& method, std::size_t index) {
        return index < method.Args.size() ? method.Args[index] : std::string();
    };
    auto flag = [](const std::string& key) {
        int value = oboro::EncryptedPreferences::GetInt(key, 0);
        return key + " = " + std::to_string(value);
    };
    if (const auto* method = line.FindMethod("Goto")) {
        return "Goto: jump to line ID " + argument(*method, 0);
    }
    if (const auto* method = line.FindMethod("ChapterGoto")) {
        return "ChapterGoto: next chapter " + argument(*method, 0);
    }
    if (const auto* method = line.FindMethod("ChapterGotoWithAd")) {
        return "ChapterGotoWithAd: next chapter " + argument(*method, 0) +
               (adsRemoved ? ", no interstitial (advertising is off)" : ", after an interstitial");
    }
    if (const auto* method = line.FindMethod("GotoByFlag")) {
        bool set = oboro::EncryptedPreferences::GetInt(argument(*method, 0), 0) == 1;
        return "GotoByFlag: " + flag(argument(*method, 0)) + ", so line ID " + argument(*method, set ? 1 : 2);
    }
    if (const auto* method = line.FindMethod("ChapterGotoByFlag")) {
        bool set = oboro::EncryptedPreferences::GetInt(argument(*method, 0), 0) == 1;
        return "ChapterGotoByFlag: " + flag(argument(*method, 0)) + ", so next chapter " +
               argument(*method, set ? 1 : 2);
    }
    if (line.HasMethod("GotoTitle")) {
        return "GotoTitle: back to the title";
    }
    if (line.HasMethod("GotoEndRoll")) {
        return "GotoEndRoll: the end roll, then the title";
    }
    if (pending) {
        return "the choice's target: jump to line ID " + std::to_string(*pending);
    }
    return "no jump: the next line";
}

// Every resource path the chapter names goes through the game's path rules
// before anything is played; each refusal is reported with the file and the
// line, all of them at once.
void CheckResourcePaths(const std::string& file, const ChapterFile& chapter)
{
    std::string problems;
    auto check = [&](const std::string& path, std::size_t index, const std::string& what) {
        if (path.empty() || path == "Disable") {
            return;
        }
        try {
            engine::CheckResourcePath(path);
        } catch (const engine::ResourcePathError& error) {
            problems += "\n" + file + ":" + std::to_string(chapter.FileLines[index]) + ": " + what + ": " + error.what();
        }
    };
    const std::vector<Conversation>& lines = chapter.Lines.Values();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        check(lines[i].ImagePath, i, "ImagePath");
        check(lines[i].BackgroundPath, i, "BackgroundImagePath");
        check(lines[i].BGMPath, i, "BGMPath");
        check(lines[i].SEPath, i, "SEPath");
        for (const oboro::ConversationMethod& method : lines[i].Methods) {
            std::size_t first = method.Name == "ChapterGotoByFlag" ? 1 : 0;
            std::size_t last = method.Name == "ChapterGotoByFlag" ? 3
                : method.Name == "ChapterGoto" || method.Name == "ChapterGotoWithAd" || method.Name == "ItemDisplay"
                ? 1
                : 0;
            for (std::size_t position = first; position < std::min(last, method.Args.size()); ++position) {
                // An empty chapter target is refused as well: it names no file.
                const std::string& argument = method.Args[position];
                check(argument.empty() ? std::string("\"\"") : argument, i, method.Name);
            }
        }
    }
    if (!problems.empty()) {
        throw std::runtime_error("refused resource paths:" + problems);
    }
}

int ParseNumber(const std::string& text, const std::string& what)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw UsageError(what + " needs an integer, got \"" + text + "\"");
    }
    return value;
}

std::pair<std::string, std::string> SplitAssignment(const std::string& text, const std::string& option)
{
    std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw UsageError(option + " needs KEY=VALUE, got \"" + text + "\"");
    }
    return {text.substr(0, equals), text.substr(equals + 1)};
}

// The options of "run" and "convert", as the command line leaves them.
struct RunOptions {
    std::string File;
    std::optional<std::string> Path;
    int Start = 0;
    long long MaxLines = 1'000'000;
    std::vector<std::string> Sets;
    std::vector<std::string> Chooses;
    bool AdsRemoved = false;
    bool Trace = false;
};

struct ConvertOptions {
    std::string File;
    std::optional<std::string> Name;
    std::optional<std::string> Resources;
    std::optional<std::string> Output;
};

Json MethodsJson(const Conversation& line)
{
    Json methods = Json::array();
    for (const oboro::ConversationMethod& method : line.Methods) {
        methods.push_back({{"Name", method.Name}, {"Args", method.Args}});
    }
    return methods;
}

std::string Dumped(const Json& json, int indent = -1)
{
    try {
        return json.dump(indent);
    } catch (const Json::type_error& error) {
        throw std::runtime_error(std::string("the chapter is not valid UTF-8: ") + error.what());
    }
}

int Dump(const std::string& file)
{
    ChapterFile chapter(file, file, 0);
    CheckResourcePaths(file, chapter);
    Json lines = Json::array();
    for (const Conversation& line : chapter.Lines.Values()) {
        lines.push_back({{"ID", line.ID},
                         {"CharacterName", line.CharacterName},
                         {"Text", line.Text},
                         {"ImagePath", line.ImagePath},
                         {"BackgroundPath", line.BackgroundPath},
                         {"BGMPath", line.BGMPath},
                         {"SEPath", line.SEPath},
                         {"Methods", MethodsJson(line)}});
    }
    std::cout << Dumped(Json{{"lines", lines}}, 2) << "\n";
    return 0;
}

int Run(const RunOptions& options, std::optional<std::filesystem::path> dataFolder)
{
    const std::string& file = options.File;
    std::string chapterPath = options.Path.value_or("NovelData/" + std::filesystem::path(file).stem().string());
    int startID = options.Start;
    long long maxLines = options.MaxLines;
    if (maxLines < 0) {
        throw UsageError("--max-lines needs a count of 0 or more, got " + std::to_string(maxLines));
    }
    try {
        engine::CheckResourcePath(chapterPath);
    } catch (const engine::ResourcePathError& error) {
        throw UsageError(std::string("--path: ") + error.what());
    }

    ChapterFile chapterFile(file, chapterPath, startID);
    CheckResourcePaths(file, chapterFile);
    Chapter& chapter = chapterFile.Lines;

    // Without --data-dir the run gets a fresh store of its own, so that a
    // writer's trial never touches the saved game of the same machine.
    std::optional<engine::TemporaryFolder> temporary;
    if (!dataFolder) {
        temporary.emplace();
        dataFolder = temporary->Path();
    }
    engine::PreferenceStore store(*dataFolder);
    oboro::EncryptedPreferences::UseStore(&store);
    oboro::JsonClient::UseDataFolder(*dataFolder);
    for (const std::string& assignment : options.Sets) {
        auto [key, value] = SplitAssignment(assignment, "--set");
        oboro::EncryptedPreferences::SetString(key, value);
    }

    engine::FrameLoop loop;
    engine::DeterministicDriver driver(loop);
    oboro::Backlog backlog;
    oboro::ChapterPlayer player(backlog);
    if (options.AdsRemoved) {
        player.SetAdvertisingRemovedQuery([] { return true; });
    }
    oboro::HeadlessReader reader(player);
    WriterChoices choices(chapterFile, file);
    for (const std::string& answer : options.Chooses) {
        auto [line, value] = SplitAssignment(answer, "--choose");
        int id = ParseNumber(line, "--choose ID");
        bool button = value.starts_with("#");
        int number = ParseNumber(button ? value.substr(1) : value, button ? "--choose button" : "--choose TARGET");
        if (choices.HasChoice(id)) {
            choices.Queue(id, {button, number, answer});
        } else if (button) {
            throw UsageError("--choose " + answer + ": line ID " + line + " has no choice");
        } else {
            reader.Choose(id, number);
        }
    }
    bool trace = options.Trace;
    bool adsRemoved = options.AdsRemoved;
    reader.OnAnswer = [&](const Conversation& line) {
        oboro::script_tool::ApplyStoryEffects(line);
        Json traced{{"line", line.ID}};
        if (choices.HasChoice(line.ID)) {
            Json made = Json::array();
            std::optional<int> target = choices.Run(line, chapter.Path, made);
            if (target) {
                player.RequestGoto(*target);
            }
            traced["choices"] = made;
        }
        if (trace) {
            traced["decision"] = ExplainDecision(line, player.PendingGoto(), adsRemoved);
            std::cout << Dumped(Json{{"trace", traced}}) << "\n";
        }
    };
    reader.OnLine = [&](const Conversation& line) {
        // The line past the limit ends the run unprinted.
        if (reader.LinesShown() > maxLines) {
            return;
        }
        Json items = Json::array();
        for (const oboro::Backlog::BacklogItem& item : backlog.Enumerate()) {
            items.push_back({{"Name", item.Name}, {"Text", item.Text}});
        }
        std::cout << Dumped(Json{{"line", line.ID}, {"backlog", items}}) << "\n";
    };
    reader.OnInterstitial = [] { std::cout << R"({"interstitial":true})" << "\n"; };
    reader.OnEndRoll = [] { std::cout << R"({"endroll":true})" << "\n"; };

    oboro::CancelData cancel;
    engine::Task<> play = player.Play(chapter, cancel, true, {});
    try {
        reader.Run(driver, play, maxLines);
    } catch (const LocatedError&) {
        throw;
    } catch (const std::exception& error) {
        throw LocatedError(chapterFile.Locate(file, error.what()));
    }
    store.Save();

    // The keys a play writes or deletes: the remembered chapter, the chapter
    // it moved to, and the clean-up's choice masks and counters.
    std::set<std::string> keys{std::string(oboro::SaveCatalogue::ChapterKey),
                               std::string(oboro::SaveCatalogue::NayaCounter),
                               std::string(oboro::SaveCatalogue::Chapter9_1_1Counter),
                               std::string(oboro::SaveCatalogue::Chapter9_2Counter)};
    for (const Conversation& line : chapter.Values()) {
        if (line.HasMethod("Select5-2")) {
            keys.insert(oboro::SaveCatalogue::ChoiceMaskKey(chapter.Path, line.ID));
        }
    }
    if (cancel.IsCanceled && !cancel.ChapterPath.empty()) {
        keys.insert(cancel.ChapterPath);
    }
    Json prefs = Json::object();
    for (const std::string& key : keys) {
        std::optional<std::string> value = oboro::EncryptedPreferences::GetString(key);
        prefs[key] = value ? Json(*value) : Json(nullptr);
    }
    Json outcome{{"IsCanceled", cancel.IsCanceled},
                 {"IsCompleted", cancel.IsCompleted},
                 {"ChapterPath", cancel.ChapterPath},
                 {"GotoTitle", cancel.GotoTitle}};
    std::cout << Dumped(Json{{"cancel", outcome}, {"prefs", prefs}}) << "\n";
    oboro::EncryptedPreferences::UseStore(nullptr);
    return 0;
}

int Convert(const ConvertOptions& options)
{
    const std::string& file = options.File;
    std::string raw = ReadFileText(file);
    if (const std::optional<std::string>& output = options.Output) {
        std::string converted = oboro::CsvConverter::Convert(raw);
        if (*output == "-") {
            std::cout << converted;
        } else {
            engine::WriteFileAtomically(*output, converted);
            engine::Log::Info("Export Csv : " + *output);
        }
        return 0;
    }
    std::filesystem::path resources = options.Resources.value_or(OBORO_RESOURCE_DIR);
    std::string name = options.Name.value_or(std::filesystem::path(file).stem().string());
    oboro::CsvConverter::Export(raw, resources, name);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        engine::CommandLine commandLine("oboro-script", "The writers' tool: reads, plays, converts and checks chapters.",
                                        OBORO_VERSION);
        CLI::App& app = commandLine.App();
        app.require_subcommand(1);
        // --data-dir may come after the subcommand too.
        app.fallthrough();

        std::string dumpFile;
        CLI::App* dump = app.add_subcommand("dump", "Print a chapter file's lines as one JSON object {\"lines\": [...]}");
        dump->add_option("FILE", dumpFile, "The chapter file (.csv)")->required();

        RunOptions run;
        CLI::App* runCommand = app.add_subcommand(
            "run", "Play a chapter headless with the game's chapter player and choice rules, one JSON line per event");
        runCommand->add_option("FILE", run.File, "The chapter file (.csv)")->required();
        runCommand->add_option("--path", run.Path, "The chapter's resource path (default NovelData/<file name>)")
            ->type_name("P");
        runCommand->add_option("--start", run.Start, "The line ID to start at")->type_name("ID");
        runCommand->add_option("--set", run.Sets, "Store a preference before the play (repeatable)")
            ->type_name("KEY=VALUE");
        runCommand
            ->add_option("--choose", run.Chooses,
                         "Answer the choice at line ID by the button leading to TARGET, or by button N from 1; "
                         "unanswered, a choice takes its first open button (repeatable)")
            ->type_name("ID=TARGET|ID=#N");
        runCommand->add_flag("--ads-removed", run.AdsRemoved, "Play as if advertising were switched off");
        runCommand->add_flag("--trace", run.Trace, "Add for each line the choices made and the player's decision");
        runCommand->add_option("--max-lines", run.MaxLines, "Stop after N lines (1000000)")->type_name("N");

        ConvertOptions convert;
        CLI::App* convertCommand =
            app.add_subcommand("convert", "Turn a raw script with speaker labels into a chapter file");
        convertCommand->add_option("FILE", convert.File, "The raw script (.csv)")->required();
        convertCommand->add_option("--name", convert.Name, "The chapter's name (default: the file's)")
            ->type_name("NAME");
        convertCommand->add_option("--resources", convert.Resources, "The resource folder to write into")
            ->type_name("DIR");
        convertCommand->add_option("--output", convert.Output, "Write the chapter to FILE instead (- for standard output)")
            ->type_name("FILE");

        oboro::script_tool::StoryCommands story(app, OBORO_RESOURCE_DIR);
        try {
            commandLine.Parse(argc, argv);
        } catch (const std::invalid_argument& error) {
            throw UsageError(error.what());
        }
        std::optional<std::filesystem::path> dataFolder;
        if (commandLine.DataFolderGiven()) {
            dataFolder = commandLine.DataFolder();
        }
        if (story.Chosen()) {
            return story.Run();
        }
        if (dump->parsed()) {
            return Dump(dumpFile);
        }
        if (runCommand->parsed()) {
            return Run(run, dataFolder);
        }
        return Convert(convert);
    } catch (const engine::ProgramExit& exit) {
        std::cout << exit.Text;
        return exit.Code;
    } catch (const oboro::script_tool::CommandLineError& error) {
        std::cerr << "oboro-script: " << error.what() << "\n";
        return 2;
    } catch (const UsageError& error) {
        std::cerr << "oboro-script: " << error.what() << "\n";
        return 2;
    } catch (const LocatedError& error) {
        // FILE:LINE: first, for editors.
        std::cerr << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "oboro-script: " << error.what() << "\n";
        return 1;
    }
}
