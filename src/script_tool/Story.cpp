/*
 * Loads a story's chapter files and item catalogue into memory and checks them against the method
 * vocabulary and the resources on disk. Load comes first: it turns read failures into stored
 * findings instead of stopping at them, and builds the indexes from line ID to line and from path
 * to chapter. Check starts from those stored findings and adds its own about templates, item
 * pictures, the chapter list and each line's paths and method arguments. The table of signatures
 * drives the argument checks, and the file line kept for each story line lets a finding point into
 * the CSV file.
 */
#include "script_tool/Story.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "csv_reader/CsvReader.h"
#include "engine/resources/TemplateLibrary.h"
#include "engine/storage/Files.h"

namespace oboro::script_tool {
namespace {

using Kind = ArgumentKind;

// Maps a method name to the kinds of its arguments, in script order. A name that is not in the
// table is reported by Check as unknown, so a new script method needs an entry here. The extra
// "true" marks a signature as open: further arguments are allowed and take the last kind. The
// transparent comparator lets FindSignature search with a string_view without building a string.
const std::map<std::string, MethodSignature, std::less<>>& Vocabulary()
{
    static const std::map<std::string, MethodSignature, std::less<>> vocabulary{
        // The presenter's own names.
        {"CharacterFade", {{Kind::Number, Kind::Number}}},
        {"FadeBGM", {{Kind::Number, Kind::Number}}},
        {"SEDelay", {{Kind::Number}}},
        {"BackgroundFade", {{Kind::Number, Kind::Number}}},
        {"WaitTextDisplay", {{Kind::Number}}},
        {"WaitTextDisplayWithDisableCharacterName", {{Kind::Number}}},
        {"Select1", {{Kind::Text, Kind::LineId}}},
        {"Select2", {{Kind::Text, Kind::Text, Kind::LineId, Kind::LineId}}},
        {"Select3", {{Kind::Text, Kind::Text, Kind::Text, Kind::LineId, Kind::LineId, Kind::LineId}}},
        {"SelectChapter5",
         {{Kind::Text, Kind::Text, Kind::Text, Kind::Text, Kind::LineId, Kind::LineId, Kind::LineId, Kind::LineId}}},
        {"Select5-2",
         {{Kind::Text, Kind::Text, Kind::Text, Kind::Text, Kind::Text, Kind::LineId, Kind::LineId, Kind::LineId,
           Kind::LineId, Kind::LineId, Kind::LineId}}},
        {"SelectForChapter9-1_1",
         {{Kind::Text, Kind::Text, Kind::Text, Kind::LineId, Kind::LineId, Kind::LineId, Kind::LineId}}},
        // The third choice has one target per visit, as many as the script gives.
        {"SelectForChapter9_2", {{Kind::Text, Kind::Text, Kind::Text, Kind::LineId, Kind::LineId, Kind::LineId}, true}},
        {"SelectForChapter9-2",
         {{Kind::Text, Kind::Text, Kind::Text, Kind::Text, Kind::LineId, Kind::LineId, Kind::LineId, Kind::LineId,
           Kind::LineId}}},
        // The chapter player's.
        {"Goto", {{Kind::LineId}}},
        {"GotoByFlag", {{Kind::Key, Kind::LineId, Kind::LineId}}},
        {"ChapterGoto", {{Kind::ChapterPath}}},
        {"ChapterGotoByFlag", {{Kind::Key, Kind::ChapterPath, Kind::ChapterPath}}},
        {"ChapterGotoWithAd", {{Kind::ChapterPath}}},
        {"GotoTitle", {}},
        {"GotoEndRoll", {}},
        // The stage-effect receivers'.
        {"CharacterFadeIn", {{Kind::Number}}},
        {"CharacterFadeOut", {{Kind::Number}}},
        {"CharacterMoveUp", {{Kind::Number}}},
        {"CharacterMoveDown", {{Kind::Number}}},
        {"FadeInBGM", {{Kind::Number}}},
        {"FadeOutBGM", {{Kind::Number}}},
        {"SetFlagTrue", {{Kind::Key}}},
        {"SetFlagFalse", {{Kind::Key}}},
        {"ItemDisplay", {{Kind::Template}}},
        {"ItemUnDisplay", {}},
        {"ItemGet", {{Kind::Item}}},
        {"ItemDelete", {{Kind::Item}}},
        {"Shake", {}},
        {"ChapterStart", {{Kind::Text, Kind::Text}}},
    };
    return vocabulary;
}

// The whole text must be a finite number. std::from_chars takes no leading plus sign, so one is
// skipped, but not before a minus: "+1.5" passes, while "+-1", "+", "1.5s" and empty text fail.
// The finite test is needed because from_chars also reads "inf" and "nan".
bool IsNumber(const std::string& text)
{
    double value = 0;
    const char* begin = text.data() + (text.size() > 1 && text[0] == '+' && text[1] != '-' ? 1 : 0);
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    return error == std::errc() && stop == end && std::isfinite(value);
}

// Turns the parser's exception into an empty result, so that Check can word its own finding. The
// result must be tested for presence, not for its value, since 0 is a valid line ID.
std::optional<int> AsLineId(const std::string& text)
{
    try {
        return ParseScriptInteger(text, "");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A chapter that also remembers the file line of each of its lines.
struct NumberedChapter : IReadableCsv {
    explicit NumberedChapter(StoryChapter& chapter)
        : Target(chapter)
    {
    }
    // The file line is added only after the chapter has taken the row. If that throws, no file
    // line is stored for the rejected row. The two lists must stay in step, as a line's position
    // is used to look up its file line.
    void Read(const CsvRow& lineData) override
    {
        Target.Lines.Read(lineData);
        Target.FileLines.push_back(lineData.LineNumber());
    }
    void ExpectRows(std::size_t count) override
    {
        Target.Lines.ExpectRows(count);
        Target.FileLines.reserve(count);
    }
    // Refers to the caller's chapter, so that chapter must stay in place until reading is over.
    StoryChapter& Target;
};

// The reader's messages start with "PATH:LINE: "; the finding takes the
// line from there and names the file instead of the resource path.
Finding ReadError(const StoryChapter& chapter, const std::string& message)
{
    std::string_view text = message;
    std::string prefix = chapter.Path + ":";
    if (text.starts_with(prefix)) {
        text.remove_prefix(prefix.size());
        int line = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), line);
        // Both a number and the ": " after it are required before the front is cut off; end + 2
        // then steps over those two characters.
        if (error == std::errc() && std::string_view(end, text.data() + text.size()).starts_with(": ")) {
            return {chapter.File, line, std::string(end + 2, text.data() + text.size())};
        }
    }
    return {chapter.File, 1, message};
}

}  // namespace

// The pointer leads into a table that lasts as long as the program, so callers may keep it. An
// unknown name gives nullptr.
const MethodSignature* FindSignature(std::string_view methodName)
{
    auto found = Vocabulary().find(methodName);
    return found == Vocabulary().end() ? nullptr : &found->second;
}

// Returns a position in the chapter's list of lines, not a file line: with the IDs 0, 10 and 20,
// ID 10 gives 1. For an ID used twice it is the position of the first use, and for an unknown one
// the result is empty.
std::optional<std::size_t> StoryChapter::FirstIndexOf(int id) const
{
    auto found = FirstIndex.find(id);
    return found == FirstIndex.end() ? std::nullopt : std::optional(found->second);
}

// Shortens the path to one relative to the working directory, if the file lies below it. A
// relative path that begins with ".." would lead out of that directory, so the path is then
// returned as it was given, as it also is when the relative one cannot be worked out.
std::string DisplayPath(const std::filesystem::path& file)
{
    std::error_code error;
    std::filesystem::path relative = std::filesystem::proximate(file, error);
    if (!error && !relative.empty() && *relative.begin() != "..") {
        return relative.generic_string();
    }
    return file.generic_string();
}

Story::Story(const std::filesystem::path& resources)
    : _resources(resources)
    , _root(resources)
{
}

Story Story::Load(const std::filesystem::path& resources)
{
    Story story(resources);
    std::vector<std::string> names;
    std::filesystem::path folder = resources / "NovelData";
    // A missing folder is no error here; it leaves the story without chapters, which Check
    // reports.
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".csv") {
                names.push_back(entry.path().stem().string());
            }
        }
    }
    // A directory iterator gives its entries in no fixed order. Sorting makes chapter indexes and
    // the order of findings the same on each run. The order is by text, so Chapter10 comes before
    // Chapter2.
    std::sort(names.begin(), names.end());
    story._chapters.reserve(names.size());
    for (const std::string& name : names) {
        StoryChapter& chapter = story._chapters.emplace_back();
        chapter.Path = "NovelData/" + name;
        chapter.File = DisplayPath(folder / (name + ".csv"));
        chapter.Lines = Chapter(chapter.Path, 0);
        try {
            NumberedChapter numbered(chapter);
            CsvReader(story._root).Read(chapter.Path, numbered);
            // Reached only if the whole file was read. Check skips the lines of a chapter without
            // this mark, which already has its read finding.
            chapter.Readable = true;
        } catch (const std::exception& error) {
            story._readFindings.push_back(ReadError(chapter, error.what()));
        }
        const std::vector<Conversation>& lines = chapter.Values();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // emplace leaves an existing entry alone, so the first line with an ID wins: for the
            // IDs 5, 7, 5 the entry for 5 stays at position 0.
            chapter.FirstIndex.emplace(lines[i].ID, i);
        }
        // Unreadable chapters are entered too, so that a chapter list naming one is not told that
        // there is no such file.
        story._byPath.emplace(chapter.Path, static_cast<int>(story._chapters.size() - 1));
    }
    // The catalogue is optional. Without the file _catalogue stays unset, and Check then does not
    // compare item names.
    if (auto text = engine::ReadWholeFileIfExists(resources / "Data/ItemCatalogue.json")) {
        std::set<std::string> keys;
        try {
            nlohmann::json catalogue = nlohmann::json::parse(*text);
            for (const auto& item : catalogue.at("items")) {
                keys.insert(item.at("key").get<std::string>());
                story._catalogueSprites.push_back(item.at("sprite").get<std::string>());
            }
        } catch (const std::exception& error) {
            story._readFindings.push_back(
                {DisplayPath(resources / "Data/ItemCatalogue.json"), 1, std::string("cannot be read: ") + error.what()});
        }
        // An empty set is not the same as an unset one: once the file exists, item names are
        // compared with whatever keys were read from it.
        story._catalogue = std::move(keys);
    }
    return story;
}

// Takes the path as scripts write it, such as "NovelData/Chapter0", without the extension. An
// unknown path gives -1.
int Story::ChapterIndex(std::string_view path) const
{
    auto found = _byPath.find(path);
    return found == _byPath.end() ? -1 : found->second;
}

std::vector<Finding> Story::Check() const
{
    std::vector<Finding> findings = _readFindings;
    if (_chapters.empty()) {
        findings.push_back({DisplayPath(_resources / "NovelData"), 1, "the folder holds no chapter files (*.csv)"});
        return findings;
    }
    // Templates are checked once each: the file reads and its sprites exist.
    std::map<std::string, std::string> templateProblems;
    // Returns what is wrong with a template, or an empty string if nothing is. The entry is added
    // before the template is read, so later lines using the same template get the stored answer.
    // The returned reference stays valid as more entries come in, because a std::map does not move
    // its elements.
    auto templateProblem = [&](const std::string& path) -> const std::string& {
        auto [found, added] = templateProblems.emplace(path, std::string());
        if (added) {
            try {
                for (const std::string& sprite : engine::TemplateLibrary::SpritesOf(_root.ReadText(path), path)) {
                    if (!_root.Exists(sprite, engine::ResourceKind::Sprite)) {
                        found->second = "its sprite \"" + sprite + "\" names no sprite resource";
                        // One missing sprite is enough to report the template; the ones after it
                        // are not looked at.
                        break;
                    }
                }
            } catch (const std::exception& error) {
                found->second = std::string("it does not read: ") + error.what();
            }
        }
        return found->second;
    };

    for (const std::string& sprite : _catalogueSprites) {
        // Caught inside the loop, so that one picture whose lookup throws does not keep the others
        // from being checked.
        try {
            if (!_root.Exists(sprite, engine::ResourceKind::Sprite)) {
                findings.push_back({DisplayPath(_resources / "Data/ItemCatalogue.json"), 1,
                                    "the item picture \"" + sprite + "\" names no sprite resource"});
            }
        } catch (const std::exception& error) {
            findings.push_back({DisplayPath(_resources / "Data/ItemCatalogue.json"), 1, error.what()});
        }
    }

    // The chapter list of the chapter-select dialog names every chapter, and
    // only chapters.
    std::filesystem::path listFile = _resources / "Data/ChapterList.json";
    if (auto text = engine::ReadWholeFileIfExists(listFile)) {
        // A set, so a wrong path listed twice gives one finding.
        std::set<std::string> listed;
        try {
            nlohmann::json list = nlohmann::json::parse(*text);
            for (const auto& entry : list.at("chapters")) {
                listed.insert(entry.at("chapterPath").get<std::string>());
            }
        } catch (const std::exception& error) {
            findings.push_back({DisplayPath(listFile), 1, std::string("cannot be read: ") + error.what()});
        }
        for (const std::string& path : listed) {
            if (ChapterIndex(path) < 0) {
                findings.push_back({DisplayPath(listFile), 1, "lists \"" + path + "\", which is no chapter file"});
            }
        }
        for (const StoryChapter& chapter : _chapters) {
            // The list is empty when its file does not parse. Without this test that single error
            // would bring a further finding for each chapter.
            if (!listed.empty() && !listed.contains(chapter.Path)) {
                findings.push_back({chapter.File, 1, "the chapter is not in Data/ChapterList.json"});
            }
        }
    }

    for (const StoryChapter& chapter : _chapters) {
        if (!chapter.Readable) {
            continue;
        }
        const std::vector<Conversation>& lines = chapter.Values();
        if (lines.empty()) {
            findings.push_back({chapter.File, 1, "the chapter has no lines"});
            continue;
        }

        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Conversation& line = lines[i];
            // Ties a problem to the current line: At supplies the place for position i, and the
            // line's ID is added to the text. It refers to the loop's variables, so it must not be
            // kept beyond this pass.
            auto report = [&](const std::string& problem) {
                findings.push_back(At(chapter, i, problem + " (ID " + std::to_string(line.ID) + ")"));
            };
            // Load entered each line's ID, so at() finds one. For the IDs 5, 7, 5 the third line
            // is reported, as its first position is 0 and not 2; the first line is not.
            if (std::size_t first = chapter.FirstIndex.at(line.ID); first != i) {
                report("line ID " + std::to_string(line.ID) + " is used again; jumps only reach its first line, at " +
                       chapter.File + ":" + std::to_string(chapter.FileLine(first)));
            }
            // Empty cells and "Disable" name no resource and are passed over. A template is looked
            // into only once it is known to exist, so a missing one gives a single finding.
            auto resource = [&](const std::string& path, engine::ResourceKind kind, const std::string& what) {
                if (path.empty() || path == "Disable") {
                    return;
                }
                try {
                    if (!_root.Exists(path, kind)) {
                        report(what + " \"" + path + "\" names no " + std::string(engine::ResourceKindName(kind)) +
                               " resource");
                    } else if (kind == engine::ResourceKind::Template && !templateProblem(path).empty()) {
                        report(what + " \"" + path + "\": " + templateProblem(path));
                    }
                } catch (const std::exception& error) {
                    report(what + ": " + error.what());
                }
            };
            resource(line.ImagePath, engine::ResourceKind::Sprite, "ImagePath");
            resource(line.BackgroundPath, engine::ResourceKind::Template, "BackgroundImagePath");
            resource(line.BGMPath, engine::ResourceKind::Audio, "BGMPath");
            resource(line.SEPath, engine::ResourceKind::Audio, "SEPath");
            // The prefix is tested apart from the resource itself, so one wrong path can give two
            // findings.
            if (!line.BGMPath.empty() && line.BGMPath != "Disable" && !line.BGMPath.starts_with("BGM/")) {
                report("BGMPath \"" + line.BGMPath + "\" is not a BGM/ key");
            }
            // Unlike in the BGM column, "Disable" is no exception here and is reported.
            if (!line.SEPath.empty() && !line.SEPath.starts_with("SE/")) {
                report("SEPath \"" + line.SEPath + "\" is not an SE/ key");
            }

            for (const ConversationMethod& method : line.Methods) {
                const MethodSignature* signature = FindSignature(method.Name);
                if (signature == nullptr) {
                    report("unknown method \"" + method.Name + "\"");
                    // Without a signature there are no kinds to compare the arguments with.
                    continue;
                }
                const std::vector<ArgumentKind>& kinds = signature->Arguments;
                // A method without arguments is written without parentheses,
                // which gives one empty argument.
                if (method.Args.size() < kinds.size()) {
                    report(method.Name + " needs " + std::to_string(kinds.size()) + " arguments, has " +
                           std::to_string(method.Args.size()));
                }
                // For a closed signature, arguments beyond the known kinds are left unchecked.
                // GotoTitle has no kinds and one empty argument, so the smaller count is 0 and the
                // loop does not run.
                std::size_t last = signature->Open ? method.Args.size() : std::min(kinds.size(), method.Args.size());
                for (std::size_t position = 0; position < last; ++position) {
                    // In an open signature, positions past the end take the last kind.
                    // SelectForChapter9_2 has 6 kinds; its seventh argument, at position 6, uses
                    // kinds[5], a line ID. An open signature must therefore list at least one
                    // kind, or the subtraction would wrap round.
                    ArgumentKind kind = kinds[std::min(position, kinds.size() - 1)];
                    const std::string& argument = method.Args[position];
                    std::string where = method.Name + " argument " + std::to_string(position + 1);
                    switch (kind) {
                    case Kind::Text:
                        break;
                    case Kind::Number:
                        if (!IsNumber(argument)) {
                            report(where + " \"" + argument + "\" is not a number of seconds");
                        }
                        break;
                    case Kind::Key:
                        if (argument.empty()) {
                            report(where + " is empty: it names a flag");
                        }
                        break;
                    case Kind::LineId:
                        // A target is looked up among this chapter's own IDs only.
                        if (std::optional<int> id = AsLineId(argument); !id) {
                            report(where + " \"" + argument + "\" is not a line ID");
                        } else if (!chapter.FirstIndex.contains(*id)) {
                            report(method.Name + " target " + std::to_string(*id) + " is no line ID of this chapter");
                        }
                        break;
                    case Kind::ChapterPath:
                        if (!argument.starts_with("NovelData/")) {
                            report(method.Name + " chapter \"" + argument + "\" is not under NovelData/");
                        }
                        // The resource check passes over empty paths, so an empty argument is
                        // replaced by a visible word that gets reported. The picture of a template
                        // argument is treated the same way.
                        resource(argument.empty() ? "(empty)" : argument, engine::ResourceKind::Text,
                                 method.Name + " chapter");
                        break;
                    case Kind::Template:
                        resource(argument.empty() ? "(empty)" : argument, engine::ResourceKind::Template,
                                 method.Name + " picture");
                        break;
                    case Kind::Item:
                        // An empty name is reported even when there is no catalogue to compare
                        // with.
                        if (argument.empty()) {
                            report(where + " is empty: it names an item");
                        } else if (_catalogue && !_catalogue->contains(argument)) {
                            report(method.Name + " item \"" + argument + "\" is not in Data/ItemCatalogue.json");
                        }
                        break;
                    }
                }
            }
        }
    }
    return findings;
}

}  // namespace oboro::script_tool
