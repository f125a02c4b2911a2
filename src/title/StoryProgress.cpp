#include "title/StoryProgress.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "csv_reader/CsvReader.h"
#include "engine/core/Log.h"
#include "novel/model/Chapter.h"
#include "novel/model/ReadLines.h"

namespace oboro {
namespace {

struct ChoiceShape {
    std::string_view Name;
    std::size_t Texts;    // the buttons' captions come first
    bool LastIsExit;      // the last target is where the line goes once done, no button's
    bool LastButtonByVisit;  // the last button's line depends on the visit: every target from it on
};

// The choice methods that offer more than one way (see ChoiceRules.h).
constexpr ChoiceShape Shapes[] = {
    {"Select2", 2, false, false},
    {"Select3", 3, false, false},
    {"SelectChapter5", 4, false, false},
    {"Select5-2", 5, true, false},
    {"SelectForChapter9-1_1", 3, true, false},
    {"SelectForChapter9_2", 3, false, true},
    {"SelectForChapter9-2", 4, true, false},
};

std::optional<int> LineId(const std::string& text)
{
    try {
        return ParseScriptInteger(text, "a target");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void AddBranches(const ConversationMethod& method, const ChoiceShape& shape, ChapterOutline& outline)
{
    std::vector<int> targets;
    for (std::size_t i = shape.Texts; i < method.Args.size(); ++i) {
        if (std::optional<int> id = LineId(method.Args[i])) {
            targets.push_back(*id);
        }
    }
    if (shape.LastIsExit && !targets.empty()) {
        targets.pop_back();
    }
    std::size_t separate = shape.LastButtonByVisit ? std::min(shape.Texts - 1, targets.size()) : targets.size();
    for (std::size_t i = 0; i < separate; ++i) {
        outline.Branches.push_back({targets[i]});
    }
    if (separate < targets.size()) {
        outline.Branches.emplace_back(targets.begin() + static_cast<std::ptrdiff_t>(separate), targets.end());
    }
}

bool LeavesChapter(const Conversation& line)
{
    for (std::string_view name : {"ChapterGoto", "ChapterGotoWithAd", "ChapterGotoByFlag", "GotoTitle", "GotoEndRoll"}) {
        if (line.HasMethod(name)) {
            return true;
        }
    }
    return false;
}

}  // namespace

ChapterOutline OutlineOf(std::string path, const std::vector<Conversation>& lines)
{
    ChapterOutline outline;
    outline.Path = std::move(path);
    std::set<int> branchLines;
    for (const Conversation& line : lines) {
        for (const ConversationMethod& method : line.Methods) {
            for (const ChoiceShape& shape : Shapes) {
                if (method.Name == shape.Name) {
                    AddBranches(method, shape, outline);
                }
            }
        }
        if (LeavesChapter(line)) {
            outline.ExitLines.push_back(line.ID);
        }
        if (!line.BackgroundPath.empty() && line.BackgroundPath != "Disable") {
            outline.Pictures.emplace_back(line.ID, line.BackgroundPath);
        }
    }
    // A line offered by two choices (a hub shown again) is one branch.
    std::vector<std::vector<int>> unique;
    for (std::vector<int>& branch : outline.Branches) {
        if (std::none_of(branch.begin(), branch.end(), [&](int id) { return branchLines.count(id) != 0; })) {
            branchLines.insert(branch.begin(), branch.end());
            unique.push_back(std::move(branch));
        }
    }
    outline.Branches = std::move(unique);
    return outline;
}

ChapterMark MarkOf(const ChapterOutline& outline, const ReadLines& read)
{
    ChapterMark mark;
    mark.Branches = static_cast<int>(outline.Branches.size());
    mark.Finished = std::any_of(outline.ExitLines.begin(), outline.ExitLines.end(),
                                [&](int id) { return read.IsRead(outline.Path, id); });
    for (const std::vector<int>& branch : outline.Branches) {
        if (std::any_of(branch.begin(), branch.end(), [&](int id) { return read.IsRead(outline.Path, id); })) {
            ++mark.BranchesSeen;
        }
    }
    return mark;
}

std::string MarkText(const ChapterMark& mark)
{
    std::string text = mark.Finished ? "読了" : "";
    if (mark.Branches > 0) {
        text += (text.empty() ? "" : "　") + std::string("分岐 ") + std::to_string(mark.BranchesSeen) + "/" +
                std::to_string(mark.Branches);
    }
    return text;
}

std::vector<ChapterOutline> ReadStoryOutline(const engine::ResourceRoot& resources,
                                             const std::vector<ChapterEntry>& chapters)
{
    std::vector<ChapterOutline> outlines;
    outlines.reserve(chapters.size());
    for (const ChapterEntry& entry : chapters) {
        Chapter chapter(entry.chapterPath, 0);
        try {
            CsvReader(resources).Read(entry.chapterPath, chapter);
        } catch (const std::exception& error) {
            engine::Log::Error("The chapter \"" + entry.chapterPath + "\" does not read for its marks: " + error.what());
            outlines.push_back({entry.chapterPath, {}, {}, {}});
            continue;
        }
        outlines.push_back(OutlineOf(entry.chapterPath, chapter.Values()));
    }
    return outlines;
}

std::vector<std::string> GalleryPictures(const std::vector<ChapterOutline>& outlines,
                                         const std::vector<EndingEntry>& endings)
{
    std::vector<std::string> pictures;
    auto add = [&pictures](const std::string& path) {
        if (!path.empty() && path != "Backgrounds/Black" &&
            std::find(pictures.begin(), pictures.end(), path) == pictures.end()) {
            pictures.push_back(path);
        }
    };
    for (const ChapterOutline& outline : outlines) {
        for (const auto& [id, path] : outline.Pictures) {
            add(path);
        }
    }
    // An ending's still the chapters do not put up is listed all the same.
    for (const EndingEntry& ending : endings) {
        add(ending.still);
    }
    // Backgrounds first, then the stills, each in the story's order.
    std::stable_partition(pictures.begin(), pictures.end(), [](const std::string& path) { return !IsStill(path); });
    return pictures;
}

Collection WithReadLines(Collection collection, const std::vector<ChapterOutline>& outlines,
                         const std::vector<EndingEntry>& endings, const ReadLines& read)
{
    for (const EndingEntry& ending : endings) {
        if (read.IsRead(ending.chapterPath, ending.lineId)) {
            collection.AddEnding(ending.name);
        }
    }
    for (const ChapterOutline& outline : outlines) {
        for (const auto& [id, path] : outline.Pictures) {
            if (read.IsRead(outline.Path, id)) {
                collection.AddPicture(path);
            }
        }
    }
    return collection;
}

}  // namespace oboro
