#include "script_tool/Lint.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include "engine/core/Log.h"
#include "novel/presenter/ChoiceRules.h"
#include "script_tool/ChoiceMethods.h"
#include "utils/SaveCatalogue.h"

namespace oboro::script_tool {
namespace {

// Both members are zero-based indexes, the second into the chapter's Values(). It is not the line
// ID that messages show; Where() translates it.
struct Site {
    int Chapter;
    std::size_t Line;
};

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// Picks the singular for exactly 1, so 0 gives "0 lines" and 1 gives "1 line".
std::string Count(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Where flags and items are written, read and taken, over the whole story.
struct Uses {
    // The sites of a name are kept in story order, so front() is the first place it occurs. A name
    // gets an entry only together with a site, so no list is empty.
    std::map<std::string, std::vector<Site>> FlagSet, FlagCleared, FlagRead;
    std::map<std::string, std::vector<Site>> ItemGiven, ItemTested, ItemTaken;
    std::set<std::string> ItemShown;  // identifiers whose picture some ItemDisplay shows
};

Uses CollectUses(const Story& story)
{
    // This is a scan of the text alone: lines that no playthrough reaches count as well. Flag and
    // item methods with a missing or empty first argument are passed over.
    Uses uses;
    for (std::size_t c = 0; c < story.Chapters().size(); ++c) {
        const std::vector<Conversation>& lines = story.Chapters()[c].Values();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Site site{static_cast<int>(c), i};
            for (const ConversationMethod& method : lines[i].Methods) {
                const std::string argument = method.Args.empty() ? std::string() : method.Args[0];
                if (method.Name == "SetFlagTrue" && !argument.empty()) {
                    uses.FlagSet[argument].push_back(site);
                } else if (method.Name == "SetFlagFalse" && !argument.empty()) {
                    uses.FlagCleared[argument].push_back(site);
                } else if ((method.Name == "GotoByFlag" || method.Name == "ChapterGotoByFlag") && !argument.empty()) {
                    uses.FlagRead[argument].push_back(site);
                } else if (method.Name == "ItemGet" && !argument.empty()) {
                    uses.ItemGiven[argument].push_back(site);
                } else if (method.Name == "ItemDelete" && !argument.empty()) {
                    uses.ItemTaken[argument].push_back(site);
                } else if (method.Name == "ItemDisplay" && !argument.empty()) {
                    std::size_t slash = argument.rfind('/');
                    // Keeps what follows the last slash, so that a picture path such as
                    // "a/b/Katana" matches the item identifier "Katana".
                    uses.ItemShown.insert(slash == std::string::npos ? argument : argument.substr(slash + 1));
                }
                // Five is the largest button count a choice layout has. Methods or buttons without
                // conditions give an empty list, so asking for too many buttons does no harm.
                for (std::size_t b = 0; b < 5; ++b) {
                    for (const ButtonNeed& need : ButtonNeeds(method.Name, static_cast<int>(b))) {
                        if (!need.Flag.empty()) {
                            uses.FlagRead[need.Flag].push_back(site);
                        }
                        if (!need.Item.empty()) {
                            uses.ItemTested[need.Item].push_back(site);
                        }
                    }
                }
            }
        }
    }
    // Two buttons of one line can need the same name, which would report the line twice.
    // std::unique drops neighbours only, and that is enough here because the sites were added in
    // story order.
    for (auto* map : {&uses.FlagRead, &uses.ItemTested}) {
        for (auto& [name, sites] : *map) {
            auto same = [](const Site& a, const Site& b) { return a.Chapter == b.Chapter && a.Line == b.Line; };
            sites.erase(std::unique(sites.begin(), sites.end(), same), sites.end());
        }
    }
    return uses;
}

class Findings {
public:
    Findings(const Story& story, const Exploration& exploration)
        : _story(story)
        , _explored(exploration)
        , _uses(CollectUses(story))
    {
    }

    std::vector<Finding> Collect()
    {
        _findings = _story.Check();
        Flags();
        Items();
        if (_explored.TooLarge) {
            const StoryChapter* first = FirstChapter();
            _findings.push_back({first ? first->File : DisplayPath(_story.Resources() / "NovelData"), 1,
                                 "too large to explore: stopped after " + std::to_string(_explored.States) +
                                     " states; reachability and dead ends are not checked"});
        } else {
            Reachability();
            Buttons();
            Endings();
            if (_explored.ReplaysExplored) {
                Replays();
            }
        }
        for (const auto& [place, message] : _explored.Errors) {
            Report(place, message);
        }
        for (const auto& [place, overrun] : _explored.Overruns) {
            Report(place, overrun.Counter + " reaches " + std::to_string(overrun.Value) + " here, past the " +
                              Count(overrun.Targets, "target", "targets") +
                              " the third choice gives for its visits: the last one is taken again");
        }
        for (const LinePlace& place : _explored.RanOut) {
            Report(place, "the chapter runs out of lines here without a jump: the novel screen stops with nothing "
                          "more to show");
        }
        std::sort(_findings.begin(), _findings.end());
        _findings.erase(std::unique(_findings.begin(), _findings.end()), _findings.end());
        return std::move(_findings);
    }

private:
    const StoryChapter* FirstChapter() const
    {
        int first = _story.ChapterIndex(SaveCatalogue::FirstChapter);
        return first >= 0 ? &_story.Chapters()[first] : (_story.Chapters().empty() ? nullptr : &_story.Chapters()[0]);
    }
    const StoryChapter& ChapterOf(int c) const { return _story.Chapters()[c]; }
    const Conversation& LineOf(LinePlace place) const { return ChapterOf(place.Chapter).Values()[place.Line]; }
    // A line of the same chapter, as a message names it.
    std::string Where(Site site) const
    {
        return "line ID " + std::to_string(ChapterOf(site.Chapter).Values()[site.Line].ID);
    }
    void Report(LinePlace place, const std::string& message)
    {
        _findings.push_back(_story.At(ChapterOf(place.Chapter), place.Line, message));
    }
    void Report(Site site, const std::string& message)
    {
        _findings.push_back(_story.At(ChapterOf(site.Chapter), site.Line, message));
    }
    bool Reached(int c, std::size_t line) const { return _explored.ReachedLines[c][line]; }
    // A line that shows nothing and only keeps the store: flags, items, jumps.
    static bool Silent(const Conversation& line)
    {
        static const std::set<std::string, std::less<>> keeping{"SetFlagTrue", "SetFlagFalse", "ItemGet",
                                                                "ItemDelete",  "Goto",         "GotoByFlag"};
        return line.Text == "Disable" && line.ImagePath.empty() && line.BackgroundPath.empty() &&
               line.BGMPath.empty() && line.SEPath.empty() &&
               std::all_of(line.Methods.begin(), line.Methods.end(),
                           [](const ConversationMethod& method) { return keeping.contains(method.Name); });
    }
    // A chapter's start-up bookkeeping that only a replay needs (putting back
    // what a later chapter of an earlier playthrough took): no reader sees it.
    bool ReplayBookkeeping(int c, std::size_t line) const
    {
        return _explored.ReplaysExplored &&
               _explored.ReplayOnlyLines.contains(LinePlace{c, static_cast<int>(line)}) &&
               Silent(ChapterOf(c).Values()[line]);
    }
    bool Covered(int c, std::size_t line) const { return Reached(c, line) || ReplayBookkeeping(c, line); }

    void Flags()
    {
        // Only SetFlagTrue counts as setting: a flag that is read and merely cleared is still
        // reported, once for each line that reads it.
        for (const auto& [flag, sites] : _uses.FlagRead) {
            if (!_uses.FlagSet.contains(flag)) {
                for (const Site& site : sites) {
                    Report(site, "flag " + Quote(flag) + " is read here, but no line sets it (SetFlagTrue)");
                }
            }
        }
        // A set joins both kinds of writing, so a flag that is set in one place and cleared in
        // another gives one finding, not two.
        std::set<std::string> written;
        for (const auto* map : {&_uses.FlagSet, &_uses.FlagCleared}) {
            for (const auto& [flag, sites] : *map) {
                written.insert(flag);
            }
        }
        for (const std::string& flag : written) {
            if (_uses.FlagRead.contains(flag)) {
                continue;
            }
            // Prefers the first SetFlagTrue and falls back to the first SetFlagFalse. The flag
            // came from one of the two maps, so at() finds it.
            const std::vector<Site>& sites =
                _uses.FlagSet.contains(flag) ? _uses.FlagSet.at(flag) : _uses.FlagCleared.at(flag);
            // The 1 taken off is the site being reported: two sets and one clear give 2 + 1 - 1 =
            // 2 others. At least one site exists, so the unsigned sum cannot wrap below zero.
            std::size_t others = (_uses.FlagSet.contains(flag) ? _uses.FlagSet.at(flag).size() : 0) +
                                 (_uses.FlagCleared.contains(flag) ? _uses.FlagCleared.at(flag).size() : 0) - 1;
            Report(sites.front(), "flag " + Quote(flag) + " is set here" +
                                      (others > 0 ? " (and at " + Count(others, "other line", "other lines") + ")" : "") +
                                      ", but nothing reads it");
        }
    }

    void Items()
    {
        for (const auto& [item, sites] : _uses.ItemGiven) {
            bool tested = _uses.ItemTested.contains(item);
            // Taking is judged by what the exploration recorded, not by the ItemDelete calls in
            // the text, so a call that no playthrough runs does not make the item used.
            bool taken = _explored.ItemsTaken.contains(item);
            if (!tested && !taken) {
                Report(sites.front(), "item " + Quote(item) +
                                          " is given here, but never used: no choice tests it and no playthrough "
                                          "takes it away");
            }
            // Independent of the check above: an item that is neither used nor shown gets both
            // findings.
            if (!_uses.ItemShown.contains(item)) {
                Report(sites.front(), "item " + Quote(item) + " is given here, but never shown: no ItemDisplay shows "
                                                              "its picture");
            }
        }
        // The map's address selects the wording. An item that is both tested and taken but never
        // given is reported once for each.
        for (const auto* map : {&_uses.ItemTested, &_uses.ItemTaken}) {
            for (const auto& [item, sites] : *map) {
                if (!_uses.ItemGiven.contains(item)) {
                    Report(sites.front(), "item " + Quote(item) + (map == &_uses.ItemTested ? " is tested" : " is taken") +
                                              " here, but no line gives it (ItemGet)");
                }
            }
        }
    }

    // Why a line ID is not reached: the reached lines that lead to it, and
    // what they would have needed.
    std::string Reasons(int c, int id) const
    {
        // Looks through the reached lines of this chapter for methods that name the ID, and joins
        // what it finds with "; ". Unreached lines are skipped, since they explain nothing: they
        // would need a reason of their own.
        const StoryChapter& chapter = ChapterOf(c);
        std::vector<std::string> reasons;
        for (std::size_t i = 0; i < chapter.Values().size(); ++i) {
            if (!Reached(c, i)) {
                continue;
            }
            const Conversation& line = chapter.Values()[i];
            LinePlace place{c, static_cast<int>(i)};
            for (std::size_t m = 0; m < line.Methods.size(); ++m) {
                const ConversationMethod& method = line.Methods[m];
                // Compares as text, so the argument must be written exactly as std::to_string
                // writes the ID: "07" does not match 7.
                auto targets = [&](std::size_t position) {
                    return position < method.Args.size() && method.Args[position] == std::to_string(id);
                };
                if (method.Name == "GotoByFlag" && method.Args.size() >= 3) {
                    // Records are looked up by line and method name, so two GotoByFlag calls on
                    // one line share a record. If none was kept, the default one is used.
                    auto read = _explored.FlagReads.find({place, method.Name});
                    const FlagRead none;
                    const FlagRead& seen = read == _explored.FlagReads.end() ? none : read->second;
                    // Argument 1 is the target when the flag is 1, argument 2 the target
                    // otherwise. A branch is a reason only if the exploration never saw the flag
                    // in the state it needs.
                    if (targets(1) && !seen.SeenSet) {
                        reasons.push_back("GotoByFlag at " + Where({c, i}) + " goes there when " + Quote(method.Args[0]) +
                                          " is 1, and it never is there");
                    } else if (targets(2) && !seen.SeenUnset) {
                        reasons.push_back("GotoByFlag at " + Where({c, i}) + " goes there when " + Quote(method.Args[0]) +
                                          " is not 1, and it always is there");
                    }
                }
                if (!ChoiceRules::IsChoiceMethod(method.Name)) {
                    continue;
                }
                // Goes over the texts too, not just the targets; ButtonText returns an empty
                // string for those.
                for (std::size_t position = 0; position < method.Args.size(); ++position) {
                    if (!targets(position)) {
                        continue;
                    }
                    std::string button = ButtonText(line, m, position);
                    std::string at = method.Name + " at " + Where({c, i});
                    // The third button's targets start at argument 5, one per visit, so argument 5
                    // is visit 1 and argument 6 is visit 2.
                    if (method.Name == "SelectForChapter9_2" && position >= 5) {
                        reasons.push_back("the third button of " + at + " leads there on visit " +
                                          std::to_string(position - 4) + ", and no playthrough presses it then");
                    } else if (button == "the final jump") {
                        // Relies on the exact words that ButtonText returns, so the two must be
                        // changed together.
                        std::string when = method.Name == "Select5-2"
                            ? "once two of its choices are taken (mask \"" +
                                  SaveCatalogue::ChoiceMaskKey(ChapterOf(c).Path, line.ID) + "\")"
                            : std::string("on the third visit (counter \"") +
                                  std::string(method.Name == "SelectForChapter9-1_1" ? SaveCatalogue::Chapter9_1_1Counter
                                                                                     : SaveCatalogue::Chapter9_2Counter) +
                                  "\" at 2)";
                        reasons.push_back("the final jump of " + at + " leads there " + when +
                                          ", and no playthrough gets that far");
                    } else {
                        // An empty button means that the match was one of the texts, which happens
                        // when a text is the same number as the ID.
                        reasons.push_back(button.empty() ? at + " never leads there"
                                                         : button + " of " + at +
                                                               " leads there, and no playthrough can press it");
                    }
                }
            }
        }
        // No reached GotoByFlag or choice method gave a reason, so the line can neither be jumped
        // to nor run on to.
        if (reasons.empty()) {
            return "nothing that runs jumps there, and the line before it never runs on to it";
        }
        std::string text;
        for (const std::string& reason : reasons) {
            text += (text.empty() ? "" : "; ") + reason;
        }
        return text;
    }

    // "button 2 ("text")" when the target at `position` belongs to one button.
    static std::string ButtonText(const Conversation& line, std::size_t m, std::size_t position)
    {
        // Arguments are texts first, then targets in button order. For Select2, position 3 gives 3
        // - 2 = 1, shown as "button 2" because messages count from 1.
        const ConversationMethod& method = line.Methods[m];
        std::size_t buttons = ChoiceButtonCount(method.Name);
        if (position < buttons) {
            return {};
        }
        std::size_t button = position - buttons;
        // The later visits' targets still belong to the third button: position 7 gives 4, which is
        // brought back to 2.
        if (method.Name == "SelectForChapter9_2" && button >= 2) {
            button = 2;
        }
        // A target beyond one per button belongs to no button: with Select5-2 the buttons use
        // positions 5 to 9, and position 10 is the final jump.
        if (button >= buttons) {
            return "the final jump";
        }
        return "button " + std::to_string(button + 1) + " (" + Quote(method.Args[button]) + ")";
    }

    void Reachability()
    {
        for (std::size_t c = 0; c < _story.Chapters().size(); ++c) {
            const StoryChapter& chapter = ChapterOf(static_cast<int>(c));
            if (!chapter.Readable || chapter.Values().empty()) {
                continue;
            }
            if (!_explored.ReachedChapters[c]) {
                _findings.push_back({chapter.File, chapter.FileLine(0),
                                     "no playthrough reaches this chapter " + chapter.Path});
                continue;
            }
            const std::vector<Conversation>& lines = chapter.Values();
            for (std::size_t i = 0; i < lines.size();) {
                if (Covered(static_cast<int>(c), i)) {
                    ++i;
                    continue;
                }
                std::size_t end = i;
                bool ending = false;
                while (end < lines.size() && !Covered(static_cast<int>(c), end)) {
                    ending = ending || lines[end].HasMethod("GotoTitle") || lines[end].HasMethod("GotoEndRoll");
                    ++end;
                }
                std::size_t after = end - i - 1;
                std::string message = "no playthrough reaches line ID " + std::to_string(lines[i].ID);
                if (after > 0) {
                    message += " nor the " + Count(after, "line", "lines") + " after it (to ID " +
                               std::to_string(lines[end - 1].ID) + ")";
                }
                if (ending) {
                    message += ", an ending among them";
                }
                message += ": " + Reasons(static_cast<int>(c), lines[i].ID);
                _findings.push_back({chapter.File, chapter.FileLine(i), message});
                i = end;
            }
        }
        for (const DeadEnd& dead : _explored.DeadEnds) {
            std::string loop;
            for (int id : dead.LoopLines) {
                loop += (loop.empty() ? "" : ", ") + std::to_string(id);
            }
            std::string message =
                dead.AfterChoice && dead.Target
                    ? "after the choice that leads to line ID " + std::to_string(*dead.Target) +
                          ", no ending can be reached"
                    : "from here no ending can be reached";
            Report(dead.Place, message + ": the playthrough goes round lines ID " + loop +
                                   " for ever (a loop with no way out)");
        }
    }

    void Buttons()
    {
        for (const auto& [place, records] : _explored.Choices) {
            const Conversation& line = LineOf(place);
            for (std::size_t m = 0; m < line.Methods.size(); ++m) {
                const ConversationMethod& method = line.Methods[m];
                if (!ChoiceRules::IsChoiceMethod(method.Name)) {
                    continue;
                }
                // Records are matched by the method's index, not its name, so two choices of the
                // same kind on one line stay apart.
                auto record = std::find_if(records.begin(), records.end(),
                                           [&](const ChoiceRecord& r) { return r.Method == m; });
                if (record == records.end()) {
                    Report(place, method.Name + " is never shown in any playthrough that reaches this line");
                    // Without a record there are no buttons to look at, so the method gets this
                    // one finding.
                    continue;
                }
                for (std::size_t b = 0; b < record->Buttons.size(); ++b) {
                    if (record->Buttons[b].Open) {
                        continue;
                    }
                    // The size test covers a method with fewer arguments than buttons, whose text
                    // is then shown as empty.
                    std::string message = "button " + std::to_string(b + 1) + " (" +
                                          Quote(b < method.Args.size() ? method.Args[b] : std::string()) + ") of " +
                                          method.Name + " can never be pressed";
                    std::string needs;
                    // Lists the conditions joined with " and ". The fourth button of
                    // SelectChapter5 gives a flag and an item; an empty list means the button was
                    // hidden for another reason.
                    for (const ButtonNeed& need : ButtonNeeds(method.Name, static_cast<int>(b))) {
                        needs += needs.empty() ? "" : " and ";
                        needs += need.Flag.empty() ? "the item " + Quote(need.Item) : "the flag " + Quote(need.Flag) + " set";
                    }
                    message += needs.empty() ? ": it is hidden in every playthrough that reaches it"
                                             : ": it needs " + needs + ", and no playthrough has that here";
                    Report(place, message);
                }
            }
        }
    }

    // "replaying NovelData/Chapter10 from a store holding MioRemembers = 1 and the items Oborobi"
    std::string Replaying(const ReplayStart& start) const
    {
        std::string held;
        for (const auto& [key, value] : start.Stored) {
            held += (held.empty() ? "" : ", ") + key + " = " + value;
        }
        std::string items;
        for (const std::string& item : start.Items) {
            items += (items.empty() ? "" : ", ") + item;
        }
        std::string text = "replaying " + ChapterOf(start.Chapter).Path + " from chapter select with a store holding ";
        if (held.empty() && items.empty()) {
            return text + "nothing";
        }
        text += held.empty() ? "" : held;
        if (!items.empty()) {
            text += std::string(held.empty() ? "" : " and ") + (start.Items.size() == 1 ? "the item " : "the items ") + items;
        }
        return text;
    }

    bool ChapterWrites(int c, const std::string& flag) const
    {
        for (const auto* map : {&_uses.FlagSet, &_uses.FlagCleared}) {
            if (auto found = map->find(flag); found != map->end()) {
                for (const Site& site : found->second) {
                    if (site.Chapter == c) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // Lines only a replay shows, and flags a chapter reads without setting or
    // resetting them that a replay gives a value no new game has there.
    void Replays()
    {
        for (auto at = _explored.ReplayOnlyLines.begin(); at != _explored.ReplayOnlyLines.end();) {
            if (ReplayBookkeeping(at->first.Chapter, static_cast<std::size_t>(at->first.Line))) {
                ++at;
                continue;
            }
            const LinePlace first = at->first;
            const ReplayStart& start = at->second;
            auto end = std::next(at);
            LinePlace last = first;
            while (end != _explored.ReplayOnlyLines.end() && end->first.Chapter == first.Chapter &&
                   end->first.Line == last.Line + 1 &&
                   !ReplayBookkeeping(end->first.Chapter, static_cast<std::size_t>(end->first.Line))) {
                last = end->first;
                ++end;
            }
            const std::vector<Conversation>& lines = ChapterOf(first.Chapter).Values();
            std::size_t after = static_cast<std::size_t>(last.Line - first.Line);
            std::string message = "only a replay reaches line ID " + std::to_string(lines[first.Line].ID);
            if (after > 0) {
                message += " and the " + Count(after, "line", "lines") + " after it (to ID " +
                           std::to_string(lines[last.Line].ID) + ")";
            }
            Report(first, message + ": no new game gets there, but " + Replaying(start) + " does");
            at = end;
        }
        for (const auto& [key, read] : _explored.ReplayOnlyReads) {
            const auto& [place, method] = key;
            const ConversationMethod* found = LineOf(place).FindMethod(method);
            if (found == nullptr || found->Args.empty() || ChapterWrites(place.Chapter, found->Args[0])) {
                continue;
            }
            const std::string& flag = found->Args[0];
            Report(place, "flag " + Quote(flag) + " is read here by " + method + " and " +
                              ChapterOf(place.Chapter).Path + " neither sets nor resets it: on a replay it can be " +
                              (read.Value ? "1" : "not 1") + ", which no new game has here (" +
                              Replaying(read.Start) + ")");
        }
    }

    void Endings()
    {
        // Reported at the first line of the opening chapter, as a missing ending has no place of
        // its own. Collect calls this only after a complete exploration.
        if (_explored.Endings.empty()) {
            if (const StoryChapter* first = FirstChapter(); first && !first->Values().empty()) {
                _findings.push_back({first->File, first->FileLine(0),
                                     "no playthrough reaches an ending (GotoTitle or GotoEndRoll)"});
            }
        }
    }

    const Story& _story;
    const Exploration& _explored;
    Uses _uses;
    std::vector<Finding> _findings;
};

}  // namespace

// Buttons count from 0. Each entry names either a flag or an item and leaves the other empty;
// where there are several, the button needs them all. An empty result means that no condition is
// known here.
std::vector<ButtonNeed> ButtonNeeds(std::string_view method, int button)
{
    if (method == "SelectChapter5") {
        switch (button) {
        case 0:
            return {{"", "FurubitaZyuuen"}};
        case 2:
            return {{"", "Katana"}};
        case 3:
            // Two separate entries, because callers treat an entry with a flag as a flag need and
            // would leave its item out of the message.
            return {{std::string(SaveCatalogue::Chapter4_1Select2BFlag), ""}, {"", "KiriyaZyou"}};
        default:
            return {};
        }
    }
    if (method == "SelectForChapter9_2" && button == 2) {
        return {{std::string(SaveCatalogue::SelectableNayaFlag), ""}};
    }
    return {};
}

std::string LintReport::Summary() const
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", Seconds);
    return Count(Chapters, "chapter", "chapters") + ", " + Count(Lines, "line", "lines") + ": " +
           Count(States, "state", "states") + " and " + Count(Steps, "playthrough step", "playthrough steps") +
           (ReplayStarts > 0 ? " (" + Count(ReplayStarts, "chapter-select replay", "chapter-select replays") + ")" : "") +
           " explored in " + seconds + " s; " +
           (Findings.empty() ? std::string("no findings") : Count(Findings.size(), "finding", "findings"));
}

LintReport Lint(const Story& story, const Exploration& exploration)
{
    LintReport report;
    report.Findings = Findings(story, exploration).Collect();
    report.Chapters = story.Chapters().size();
    for (const StoryChapter& chapter : story.Chapters()) {
        report.Lines += chapter.Values().size();
    }
    report.States = exploration.States;
    report.Steps = exploration.Steps;
    report.ReplayStarts = exploration.ReplayStarts;
    return report;
}

LintReport Lint(const std::filesystem::path& resources, const ExploreOptions& options)
{
    // Started before the load, so the time covers reading, exploring and checking. A steady clock
    // is not disturbed when the system time is changed.
    auto start = std::chrono::steady_clock::now();
    Story story = Story::Load(resources);
    Exploration exploration = Explore(story, options);
    LintReport report = Lint(story, exploration);
    report.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

}  // namespace oboro::script_tool
