#include "script_tool/StoryExplorer.h"

#include "novel/model/ReadingSnapshot.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <deque>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "engine/core/FrameDriver.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Disposable.h"
#include "engine/core/Log.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/TemporaryFolder.h"
#include "novel/model/ChapterPlayer.h"
#include "novel/presenter/ChoiceRules.h"
#include "script_tool/ChoiceMethods.h"
#include "script_tool/Lint.h"
#include "script_tool/StoryEffects.h"
#include "utils/EncryptedPreferences.h"
#include "utils/ItemManager.h"
#include "utils/JsonClient.h"
#include "utils/SaveCatalogue.h"

namespace oboro::script_tool {
namespace {

// Marks "no pending target" inside a plain int, so a script target of this very value could not be
// told from none.
constexpr int NoTarget = INT_MIN;

// What the store holds of the keys that can steer the story.
struct Snapshot {
    // In the order of _keys. An empty optional makes Restore delete the key, so a missing flag and
    // a stored 0 are two different snapshots.
    std::vector<std::optional<std::string>> Values;  // one per tracked key
    // The order makes inventories with the same items compare equal, whichever item was taken
    // first.
    std::vector<std::string> Items;                   // sorted
    auto operator<=>(const Snapshot&) const = default;
};

// One node of the graph. Playthroughs that agree in all these fields are merged and only one of
// them is played on, so anything new that steers the story has to become part of this struct or of
// the snapshot.
struct State {
    int Chapter = 0;
    int Line = 0;
    int Pending = NoTarget;    // the target a choice left in the player
    bool AfterChoice = false;  // the line was shown and its choice made; the player decides next
    bool ChapterStart = false; // the chapter is entered: its saved choices are cleared first
    bool AdsRemoved = false;
    int Snapshot = 0;
    auto operator<=>(const State&) const = default;
};

// The casts wrap negative values such as NoTarget in a defined way. The three flags go into the
// lowest bits last, so states that differ only in flags always hash apart.
struct StateHash {
    std::size_t operator()(const State& s) const noexcept
    {
        std::size_t h = static_cast<std::size_t>(s.Chapter) * 1000003u;
        h = (h ^ static_cast<std::size_t>(s.Line)) * 1000003u;
        h = (h ^ static_cast<std::size_t>(s.Pending)) * 1000003u;
        h = (h ^ static_cast<std::size_t>(s.Snapshot)) * 1000003u;
        return h ^ (s.AfterChoice ? 1u : 0u) ^ (s.ChapterStart ? 2u : 0u) ^ (s.AdsRemoved ? 4u : 0u);
    }
};

bool HasChoice(const Conversation& line)
{
    return std::any_of(line.Methods.begin(), line.Methods.end(),
                       [](const ConversationMethod& method) { return ChoiceRules::IsChoiceMethod(method.Name); });
}

// Choice views that answer by script: the i-th choice shown gets Picks[i];
// one more ends the run by cancellation, after noting what was asked.
class ScriptedViews : public IChoiceViews {
public:
    // With picks {1} the first choice is answered with button 1 and a second one cancels the run;
    // with no picks the first choice already does.
    explicit ScriptedViews(std::vector<int> picks)
        : Picks(std::move(picks))
    {
    }
    engine::Task<int> Show(const ChoiceRequest& request, engine::CancellationToken) override
    {
        // Noted before the throw, because Probe finds the unanswered choice as the last entry
        // here.
        Requests.push_back(request);
        if (Requests.size() > Picks.size()) {
            throw engine::OperationCanceled();
        }
        co_return Picks[Requests.size() - 1];
    }
    std::vector<int> Picks;
    std::vector<ChoiceRequest> Requests;
};

// The snapshot is the store after the choice rules ran; Target is empty when they asked for no
// jump.
struct ChoiceOutcome {
    int Snapshot = 0;
    std::optional<int> Target;
};

// The scratch data folder: in memory where the system has it, since the
// explorer rewrites the saved inventory often.
class Explorer {
public:
    Explorer(Story& story, const ExploreOptions& options)
        : _story(story)
        , _options(options)
        , _store(_folder.Path())
        , _driver(_loop)
    {
        // From here on flags are read and written in the scratch store, which every play and probe
        // of this explorer overwrites.
        EncryptedPreferences::UseStore(&_store);
        JsonClient::UseDataFolder(_folder.Path());
        // Indexed like Chapters() and, inside a chapter, like Values(), so the story must not gain
        // or lose lines while it is explored.
        _result.ReachedLines.resize(story.Chapters().size());
        _result.ReachedChapters.assign(story.Chapters().size(), false);
        for (std::size_t c = 0; c < story.Chapters().size(); ++c) {
            const StoryChapter& chapter = story.Chapters()[c];
            _result.ReachedLines[c].assign(chapter.Values().size(), false);
        }
        // Has to come before the first snapshot is made, since a snapshot has one value for each
        // key found here.
        TrackKeys();
    }
    // The body runs before the members are destroyed, so EncryptedPreferences lets go of _store
    // while it still exists.
    ~Explorer()
    {
        EncryptedPreferences::UseStore(nullptr);
    }

    Exploration Run()
    {
        int first = _story.ChapterIndex(SaveCatalogue::FirstChapter);
        if (first < 0 || !_story.Chapters()[first].FirstIndexOf(0)) {
            return std::move(_result);
        }
        int empty = Intern(Snapshot{std::vector<std::optional<std::string>>(_keys.size()), {}});
        int line = static_cast<int>(*_story.Chapters()[first].FirstIndexOf(0));
        for (bool ads : {false, true}) {
            int root = Intern(State{first, line, NoTarget, false, true, ads, empty});
            _roots.push_back(root);
            _work.push_back(root);
        }
        Drain();
        if (!_result.TooLarge) {
            FindDeadEnds();
        }
        if (_options.Replays && !_result.TooLarge) {
            RunReplays();
        }
        _result.States = _states.size();
        return std::move(_result);
    }

private:
    void Drain()
    {
        while (!_work.empty() && !_result.TooLarge) {
            int next = _work.back();
            _work.pop_back();
            if (!_processed[next]) {
                RunFrom(next);
            }
        }
    }

    ReplayStart Describe(int chapter, int snapshot) const
    {
        ReplayStart start{chapter, {}, _snapshots[snapshot]->Items};
        for (std::size_t k = 0; k < _keys.size(); ++k) {
            const std::optional<std::string>& value = _snapshots[snapshot]->Values[k];
            if (value && !value->empty() && *value != "0") {
                start.Stored.emplace_back(_keys[k], *value);
            }
        }
        return start;
    }

    // What a chapter does with one flag or item before anything else can
    // read it: nothing, reads it, or writes it first (its start-up reset).
    enum class Use { None, Read, Killed };

    // The chapter's uses of every flag and item: the lines up to its first
    // jump or choice are read in order (a write there comes before any read),
    // a use anywhere after them counts as a read.
    std::map<std::string, Use, std::less<>> Uses(int c) const
    {
        std::map<std::string, Use, std::less<>> uses;
        // The first use that decides wins: a read anywhere, a write only at the start.
        auto note = [&](const std::string& name, bool read, bool prefix) {
            auto at = uses.find(name);
            if (at != uses.end() && at->second != Use::None) {
                return;
            }
            if (read || prefix) {
                uses[name] = read ? Use::Read : Use::Killed;
            } else {
                uses.emplace(name, Use::None);
            }
        };
        bool prefix = true;
        for (const Conversation& line : _story.Chapters()[c].Values()) {
            bool jumps = false;
            for (const ConversationMethod& method : line.Methods) {
                if (method.Args.empty()) {
                    continue;
                }
                const std::string& name = method.Args[0];
                if (method.Name == "SetFlagTrue" || method.Name == "SetFlagFalse" || method.Name == "ItemGet" ||
                    method.Name == "ItemDelete") {
                    note(name, false, prefix);
                } else if (method.Name == "GotoByFlag" || method.Name == "ChapterGotoByFlag") {
                    note(name, true, prefix);
                }
                if (ChoiceRules::IsChoiceMethod(method.Name)) {
                    for (int b = 0; b < 5; ++b) {
                        for (const ButtonNeed& need : ButtonNeeds(method.Name, b)) {
                            note(need.Flag.empty() ? need.Item : need.Flag, true, prefix);
                        }
                    }
                }
                jumps = jumps || ChoiceRules::IsChoiceMethod(method.Name) || method.Name.starts_with("Goto") ||
                        method.Name.starts_with("ChapterGoto");
            }
            prefix = prefix && !jumps;
        }
        return uses;
    }

    // The chapters a chapter can change to.
    std::vector<int> NextChapters(int c) const
    {
        std::vector<int> next;
        for (const Conversation& line : _story.Chapters()[c].Values()) {
            for (const ConversationMethod& method : line.Methods) {
                if (method.Name == "ChapterGoto" || method.Name == "ChapterGotoWithAd") {
                    next.push_back(_story.ChapterIndex(method.Args.empty() ? "" : method.Args[0]));
                } else if (method.Name == "ChapterGotoByFlag") {
                    for (std::size_t a = 1; a < method.Args.size(); ++a) {
                        next.push_back(_story.ChapterIndex(method.Args[a]));
                    }
                }
            }
        }
        std::erase_if(next, [](int n) { return n < 0; });
        return next;
    }

    // Whether a flag or item held at the start of chapter `from` can steer
    // a playthrough from there: some chapter on the way reads it before any
    // chapter before it (or it itself, at its start) writes it.
    bool Live(int from, const std::string& name) const
    {
        std::vector<bool> seen(_story.Chapters().size(), false);
        std::vector<int> todo{from};
        while (!todo.empty()) {
            int c = todo.back();
            todo.pop_back();
            if (seen[c]) {
                continue;
            }
            seen[c] = true;
            const auto& uses = _uses[c];
            auto found = uses.find(name);
            Use use = found == uses.end() ? Use::None : found->second;
            if (use == Use::Read) {
                return true;
            }
            if (use == Use::None) {
                for (int next : _next[c]) {
                    todo.push_back(next);
                }
            }
        }
        return false;
    }

    // A store as it matters to a replay of chapter `from`: flags and items
    // that cannot steer the replay are dropped, so stores that differ only
    // in them start the same replay. Counters and masks are kept.
    Snapshot Trimmed(int from, const Snapshot& store) const
    {
        Snapshot trimmed = store;
        for (std::size_t k = 0; k < _keys.size(); ++k) {
            const std::string& key = _keys[k];
            bool counter = key == SaveCatalogue::NayaCounter || key == SaveCatalogue::Chapter9_1_1Counter ||
                           key == SaveCatalogue::Chapter9_2Counter || key.find(':') != std::string::npos;
            if (!counter && !Live(from, key)) {
                trimmed.Values[k].reset();
            }
        }
        std::erase_if(trimmed.Items, [&](const std::string& item) { return !Live(from, item); });
        return trimmed;
    }

    // Chapter select: every chapter a new game reaches, started from every
    // store a new game holds when it enters a chapter or ends. What the new
    // games found is kept; what only the replays reach is noted beside it.
    void RunReplays()
    {
        const std::vector<std::vector<bool>> lines = _result.ReachedLines;
        const std::vector<bool> chapters = _result.ReachedChapters;
        const auto reads = _result.FlagReads;
        const auto choices = _result.Choices;
        const auto endings = _result.Endings;
        const auto taken = _result.ItemsTaken;
        std::set<int> stores(_endSnapshots.begin(), _endSnapshots.end());
        for (const State& state : _states) {
            if (state.ChapterStart) {
                stores.insert(state.Snapshot);
            }
        }
        _result.ReplaysExplored = true;
        for (std::size_t c = 0; c < _story.Chapters().size(); ++c) {
            _uses.push_back(Uses(static_cast<int>(c)));
            _next.push_back(NextChapters(static_cast<int>(c)));
        }
        for (std::size_t c = 0; c < chapters.size() && !_result.TooLarge; ++c) {
            std::optional<std::size_t> line = _story.Chapters()[c].FirstIndexOf(0);
            if (!chapters[c] || !line) {
                continue;
            }
            // Each chapter's replays may explore as many states again as the new games.
            _limit = _states.size() + _options.MaxStates;
            std::set<int> starts;
            for (int store : stores) {
                starts.insert(Intern(Trimmed(static_cast<int>(c), *_snapshots[store])));
            }
            for (int store : starts) {
                int root = Intern(State{static_cast<int>(c), static_cast<int>(*line), NoTarget, false, true, false, store});
                ++_result.ReplayStarts;
                if (_processed[root]) {
                    continue;
                }
                _work.push_back(root);
                Drain();
                for (std::size_t k = 0; k < lines.size(); ++k) {
                    for (std::size_t i = 0; i < lines[k].size(); ++i) {
                        LinePlace place{static_cast<int>(k), static_cast<int>(i)};
                        if (_result.ReachedLines[k][i] && !lines[k][i] && !_result.ReplayOnlyLines.contains(place)) {
                            _result.ReplayOnlyLines.emplace(place, Describe(static_cast<int>(c), store));
                        }
                    }
                }
                for (const auto& [key, read] : _result.FlagReads) {
                    auto first = reads.find(key);
                    FlagRead before = first == reads.end() ? FlagRead{} : first->second;
                    for (bool value : {true, false}) {
                        bool now = value ? read.SeenSet : read.SeenUnset;
                        bool then = value ? before.SeenSet : before.SeenUnset;
                        if (now && !then && !_result.ReplayOnlyReads.contains(key)) {
                            _result.ReplayOnlyReads.emplace(
                                key, Exploration::ReplayRead{value, Describe(static_cast<int>(c), store)});
                        }
                    }
                }
            }
        }
        _result.ReachedLines = lines;
        _result.ReachedChapters = chapters;
        _result.FlagReads = reads;
        _result.Choices = choices;
        _result.Endings = endings;
        _result.ItemsTaken = taken;
    }

    // The keys of the store that can change the story's course: every flag
    // a script names, the choice rules' flags and counters, and the masks of
    // the five-way lines.
    void TrackKeys()
    {
        std::set<std::string> keys = FixedStoryStateKeys();
        for (const StoryChapter& chapter : _story.Chapters()) {
            AddStoryStateKeys(chapter.Path, chapter.Values(), keys);
        }
        _keys.assign(keys.begin(), keys.end());
        // Visits of SelectForChapter9_2 past its last visit target all lead
        // where the last one does; counting them apart would never end a
        // loop through the hub. One value past the targets is kept, so that
        // the overrun itself shows.
        for (const StoryChapter& chapter : _story.Chapters()) {
            for (const Conversation& line : chapter.Values()) {
                if (const ConversationMethod* method = line.FindMethod("SelectForChapter9_2")) {
                    _visitLimit = std::max(_visitLimit, static_cast<int>(method->Args.size()) - 5);
                }
            }
        }
        _visitKey = static_cast<std::size_t>(std::find(_keys.begin(), _keys.end(), SaveCatalogue::NayaCounter) -
                                             _keys.begin());
    }

    // Equal snapshots get the same id. The pointer to the map's key stays good while the map
    // grows, because map nodes do not move.
    int Intern(Snapshot snapshot)
    {
        auto [found, added] = _snapshotIndex.emplace(std::move(snapshot), static_cast<int>(_snapshots.size()));
        if (added) {
            _snapshots.push_back(&found->first);
        }
        return found->second;
    }

    int Intern(const State& state)
    {
        auto [found, added] = _stateIndex.emplace(state, static_cast<int>(_states.size()));
        if (added) {
            _states.push_back(state);
            _successors.emplace_back();
            _processed.push_back(false);
            _terminal.push_back(false);
            if (_states.size() > _limit) {
                _result.TooLarge = true;
            }
        }
        return found->second;
    }

    // The same edge may be added twice; FindDeadEnds marks the states it has visited, so that
    // costs time but changes nothing.
    void AddEdge(int from, int to) { _successors[from].push_back(to); }

    // Reads the tracked keys from the store but the items from _items, where they are held during
    // a play.
    int ReadSnapshot()
    {
        Snapshot snapshot;
        snapshot.Values.reserve(_keys.size());
        for (const std::string& key : _keys) {
            snapshot.Values.push_back(EncryptedPreferences::GetString(key));
        }
        // Folds the count in the snapshot, not in the store: with a limit of 3, a count of 7 is
        // noted as 3 and merges with it. In a story without SelectForChapter9_2 the limit is 0 and
        // every higher count becomes 0. Text that is no number stays as it is.
        if (std::optional<std::string>& visits = snapshot.Values[_visitKey]) {
            try {
                if (std::stoi(*visits) > _visitLimit) {
                    visits = std::to_string(std::max(_visitLimit, 0));
                }
            } catch (const std::exception&) {
            }
        }
        snapshot.Items = _items;
        return Intern(std::move(snapshot));
    }

    // Puts back the tracked keys and the held items, and nothing else. A key missing from
    // TrackKeys would leak from one play into the next.
    void Restore(int id)
    {
        const Snapshot& snapshot = *_snapshots[id];
        for (std::size_t i = 0; i < _keys.size(); ++i) {
            if (snapshot.Values[i]) {
                EncryptedPreferences::SetString(_keys[i], *snapshot.Values[i]);
            } else {
                EncryptedPreferences::DeleteKey(_keys[i]);
            }
        }
        _items = snapshot.Items;
    }

    // The items live here while the story plays on (writing the saved
    // inventory at every ItemGet would cost a synced file write each); the
    // saved inventory is brought up to date before the choice rules read it.
    void SaveItems()
    {
        // Empty until the first save, so the file gets written once even for an empty inventory;
        // later only when the held items differ from what was last written.
        if (!_fileItems || *_fileItems != _items) {
            JsonClient::Save(SaveCatalogue::ItemSaveKey, ItemList(_items), true);
            _fileItems = _items;
        }
    }

    // All three rely on _items being sorted and free of duplicates, and Get keeps it so: adding
    // "b" to {"a", "c"} inserts at index 1, adding "a" again does nothing. They capture this, so
    // the explorer must stay where it was built.
    ItemOperations HeldItems()
    {
        return {[this](const std::string& item) { return std::binary_search(_items.begin(), _items.end(), item); },
                [this](const std::string& item) {
                    auto at = std::lower_bound(_items.begin(), _items.end(), item);
                    if (at == _items.end() || *at != item) {
                        _items.insert(at, item);
                    }
                },
                [this](const std::string& item) {
                    auto at = std::lower_bound(_items.begin(), _items.end(), item);
                    if (at != _items.end() && *at == item) {
                        _items.erase(at);
                    }
                }};
    }

    LinePlace Place(int state) const { return {_states[state].Chapter, _states[state].Line}; }

    void Error(LinePlace place, const std::string& message) { _result.Errors.emplace(place, message); }

    // Called after the line's effects, so a line that sets a flag and also jumps by it is noted as
    // seen set. Any value but 1 counts as unset, and so does a missing key.
    void RecordFlagReads(LinePlace place, const Conversation& line)
    {
        for (std::string_view name : {"GotoByFlag", "ChapterGotoByFlag"}) {
            const ConversationMethod* method = line.FindMethod(name);
            if (method == nullptr || method->Args.empty()) {
                continue;
            }
            FlagRead& read = _result.FlagReads[{place, std::string(name)}];
            (EncryptedPreferences::GetInt(method->Args[0], 0) == 1 ? read.SeenSet : read.SeenUnset) = true;
        }
    }

    // Runs the line's choice rules for every sequence of open buttons.
    std::vector<ChoiceOutcome> Probe(LinePlace place, const Conversation& line, const std::string& chapterPath,
                                     int base)
    {
        // Shared by all visits to this line, so the record sums up what any playthrough saw there.
        std::vector<ChoiceRecord>& records = _result.Choices[place];
        auto record = [&](const ChoiceRequest& request) -> ChoiceRecord& {
            // Requests that match no method of the line share one record, under the index just
            // past the last method.
            std::size_t method = ChoiceMethodFor(line, request).value_or(line.Methods.size());
            auto found = std::find_if(records.begin(), records.end(),
                                      [&](const ChoiceRecord& r) { return r.Method == method; });
            if (found == records.end()) {
                records.push_back({method, false, std::vector<ButtonRecord>(request.Texts.size())});
                found = records.end() - 1;
            }
            found->Shown = true;
            for (int b = 0; b < request.ButtonCount(); ++b) {
                // Once open stays open: a button counts as closed only if no request ever offered
                // it open.
                found->Buttons[b].Open = found->Buttons[b].Open || request.IsOpen(b);
            }
            return *found;
        };

        std::vector<ChoiceOutcome> outcomes;
        // Starts with no picks at all. If buttons 0 and 2 of the first choice are open, {} is cut
        // off and grows into {0} and {2}; should {0} meet a second choice, it is cut off and grows
        // in the same way. Only sequences that run to the end give an outcome.
        std::vector<std::vector<int>> sequences{{}};
        while (!sequences.empty()) {
            std::vector<int> picks = std::move(sequences.back());
            sequences.pop_back();
            // The run before has changed the store, so each sequence starts from the base again,
            // and the inventory file has to follow before the rules read it.
            Restore(base);
            SaveItems();
            ScriptedViews views(picks);
            TextDisplayInfo modes;
            std::string scriptError;
            // Listens during this run only, and keeps the first message that is not plain
            // information.
            int sink = engine::Log::AddSink([&](engine::LogLevel level, std::string_view text) {
                if (level != engine::LogLevel::Info && scriptError.empty()) {
                    scriptError = text;
                }
            });
            engine::Task<std::optional<int>> run = ChoiceRules::Run(line, chapterPath, modes, views, {});
            engine::Log::RemoveSink(sink);
            std::optional<int> target;
            bool cut = false;
            // The scripted views answer at once and no frame is stepped here, so a run that is
            // still open waits for something no button can give.
            if (!run.IsCompleted()) {
                run.Cancel();
                Error(place, "the choice waits for something other than a button");
                continue;
            }
            try {
                // Rethrows what ended the run; a cancellation here means that the picks were used
                // up at a further choice.
                target = run.Result();
            } catch (const engine::OperationCanceled&) {
                cut = true;
            } catch (const std::exception& error) {
                Error(place, std::string("the choice fails: ") + error.what());
                continue;
            }
            // A logged problem is reported, but the run still counts and its outcome is kept.
            if (!scriptError.empty()) {
                Error(place, scriptError);
            }
            for (const ChoiceRequest& request : views.Requests) {
                record(request);
            }
            if (cut) {
                // The last request is the one without an answer. If none of its buttons is open,
                // nothing longer is pushed, and Probe may return no outcome at all.
                const ChoiceRequest& request = views.Requests.back();
                // Pushed from the last button to the first, so that the lowest open button is
                // popped first and outcomes come in button order.
                for (int b = request.ButtonCount(); b-- > 0;) {
                    if (request.IsOpen(b)) {
                        std::vector<int> longer = picks;
                        longer.push_back(b);
                        sequences.push_back(std::move(longer));
                    }
                }
                continue;
            }
            // Only for finished runs, where every request has its pick at the same index.
            CheckCounter(place, line, views, base);
            outcomes.push_back({ReadSnapshot(), target});
        }
        return outcomes;
    }

    // The third choice of SelectForChapter9_2 leads to the target of the
    // visit; a visit count past the targets the script gives means the
    // writer did not plan that visit.
    void CheckCounter(LinePlace place, const Conversation& line, const ScriptedViews& views, int base)
    {
        for (std::size_t i = 0; i < views.Requests.size(); ++i) {
            std::optional<std::size_t> method = ChoiceMethodFor(line, views.Requests[i]);
            // Picks count from 0, so 2 is the third button.
            if (!method || line.Methods[*method].Name != "SelectForChapter9_2" || views.Picks[i] != 2) {
                continue;
            }
            std::size_t targets = line.Methods[*method].Args.size() > 5 ? line.Methods[*method].Args.size() - 5 : 0;
            // The count from before this choice, as the base snapshot holds it and thus already
            // folded to the limit. A missing or unreadable counter is taken as 0.
            const std::optional<std::string>& stored = _snapshots[base]->Values[_visitKey];
            int count = 0;
            try {
                count = stored ? std::stoi(*stored) : 0;
            } catch (const std::exception&) {
            }
            // With 3 targets the counts 0, 1 and 2 are planned for and 3 is an overrun.
            if (count >= 0 && static_cast<std::size_t>(count) >= targets) {
                CounterOverrun& overrun = _result.Overruns[place];
                // Of several overruns at one line the highest count is kept.
                if (count >= overrun.Value) {
                    overrun = {std::string(SaveCatalogue::NayaCounter), count, targets};
                }
            }
        }
    }

    void RunFrom(int start)
    {
        const State initial = _states[start];
        _processed[start] = true;
        const StoryChapter& chapter = _story.Chapters()[initial.Chapter];
        // The player moves the chapter's StartID; nothing else reads it.
        Chapter& play = _story.Chapters()[initial.Chapter].Lines;
        const int startId = chapter.Values()[initial.Line].ID;
        if (chapter.FirstIndexOf(startId) != static_cast<std::size_t>(initial.Line)) {
            // A player starts at the first line of an ID; this one can only be
            // run on to, and the exploration cannot fork here.
            Error({initial.Chapter, initial.Line},
                  "the exploration cannot start a play here: line ID " + std::to_string(startId) + " is used earlier");
            _terminal[start] = true;
            return;
        }
        Restore(initial.Snapshot);
        int snapshot = initial.Snapshot;
        play.StartID = startId;

        Backlog backlog;
        bool adsRemoved = initial.AdsRemoved;
        ChapterPlayer player(backlog, [adsRemoved] { return adsRemoved; });
        const Conversation* shown = nullptr;
        engine::CompositeDisposable subscriptions;
        subscriptions.Add(player.DisplayAsObservable().Subscribe([&](const Conversation& line) {
            shown = &line;
            ++_result.Steps;
        }));
        subscriptions.Add(player.RequestInterstitialAsAsObservable().Subscribe(
            [&](const engine::Unit&) { player.CloseInterstitial(); }));
        subscriptions.Add(
            player.RequestEndRollAsObservable().Subscribe([&](const engine::Unit&) { player.FinishEndRoll(); }));

        CancelData cancel;
        engine::Task<> task = player.Play(play, cancel, initial.ChapterStart, {});
        int current = start;
        bool first = true;
        bool merged = false;
        while (!task.IsCompleted()) {
            if (shown == nullptr) {
                if (!_loop.HasPendingWork()) {
                    Error(Place(current), "the chapter play waits, and nothing is left that could wake it");
                    _terminal[current] = true;
                    task.Cancel();
                    break;
                }
                _driver.Step();
                continue;
            }
            const Conversation& line = *shown;
            shown = nullptr;
            int index = static_cast<int>(&line - play.Values().data());
            if (first) {
                if (initial.ChapterStart) {
                    snapshot = ReadSnapshot();  // the chapter's saved choices were cleared
                }
            } else {
                std::optional<int> pending = player.PendingGoto();
                int next = Intern(State{initial.Chapter, index, pending.value_or(NoTarget), false, false, adsRemoved,
                                        snapshot});
                AddEdge(current, next);
                current = next;
                if (_processed[next] || _result.TooLarge) {
                    merged = true;
                    task.Cancel();
                    break;
                }
                _processed[next] = true;
            }
            LinePlace place{initial.Chapter, index};
            _result.ReachedLines[place.Chapter][place.Line] = true;
            _result.ReachedChapters[place.Chapter] = true;
            _driver.Step();  // the player's one-frame yield; it listens for the reader now

            bool resumed = first && initial.AfterChoice;
            if (first && initial.Pending != NoTarget) {
                player.RequestGoto(initial.Pending);
            }
            first = false;
            if (!resumed) {
                if (ApplyStoryEffects(line, _heldItems,
                                      [&](const std::string& item) { _result.ItemsTaken.insert(item); })) {
                    snapshot = ReadSnapshot();
                }
                RecordFlagReads(place, line);
                if (HasChoice(line)) {
                    std::vector<ChoiceOutcome> outcomes = Probe(place, line, player.ChapterPath(), snapshot);
                    std::optional<int> pending = player.PendingGoto();
                    std::vector<int> next;
                    for (const ChoiceOutcome& outcome : outcomes) {
                        int target = outcome.Target ? *outcome.Target : pending.value_or(NoTarget);
                        next.push_back(Intern(State{initial.Chapter, index, target, true, false, adsRemoved,
                                                    outcome.Snapshot}));
                        AddEdge(current, next.back());
                    }
                    for (std::size_t k = 1; k < next.size(); ++k) {
                        if (!_processed[next[k]]) {
                            _work.push_back(next[k]);
                        }
                    }
                    if (next.empty()) {
                        Restore(snapshot);
                    } else {
                        current = next[0];
                        if (_processed[current] || _result.TooLarge) {
                            merged = true;
                            task.Cancel();
                            break;
                        }
                        _processed[current] = true;
                        snapshot = outcomes[0].Snapshot;
                        Restore(snapshot);
                        if (outcomes[0].Target) {
                            player.RequestGoto(*outcomes[0].Target);
                        }
                    }
                }
            }
            player.RequestNextConversation();
        }
        if (!task.IsCompleted()) {
            return;
        }
        try {
            task.Result();
        } catch (const engine::OperationCanceled&) {
            return;
        } catch (const std::exception& error) {
            Error(Place(current), std::string("the chapter player fails here: ") + error.what());
            _terminal[current] = true;
            return;
        }
        if (merged) {
            return;
        }
        if (cancel.IsCanceled && cancel.GotoTitle) {
            _result.Endings.insert(Place(current));
            _endSnapshots.insert(snapshot);
            _terminal[current] = true;
        } else if (cancel.IsCanceled) {
            int target = _story.ChapterIndex(cancel.ChapterPath);
            // The novel screen starts the next chapter at the line ID the story
            // started with: 0 in a new game.
            std::optional<std::size_t> line =
                target < 0 ? std::nullopt : _story.Chapters()[target].FirstIndexOf(0);
            if (!line) {
                Error(Place(current), target < 0 ? "the chapter change leads to \"" + cancel.ChapterPath +
                                                       "\", which is no chapter of the story"
                                                 : "the chapter change leads to " + cancel.ChapterPath +
                                                       ", which has no line ID 0 to start at");
                _terminal[current] = true;
                return;
            }
            int next = Intern(State{target, static_cast<int>(*line), NoTarget, false, true, adsRemoved, snapshot});
            AddEdge(current, next);
            if (!_processed[next]) {
                _work.push_back(next);
            }
        } else if (cancel.IsCompleted) {
            _result.RanOut.insert(Place(current));
            _terminal[current] = true;
        }
    }

    // States from which no terminal state (an ending, a chapter that runs
    // out, an error) can be reached are trapped; the first trapped state of
    // each trap is where the writer has to look.
    void FindDeadEnds()
    {
        std::size_t count = _states.size();
        // The edges turned round, so that one walk from the terminal states finds every state that
        // can still reach one of them.
        std::vector<std::vector<int>> predecessors(count);
        for (std::size_t s = 0; s < count; ++s) {
            for (int t : _successors[s]) {
                predecessors[t].push_back(static_cast<int>(s));
            }
        }
        std::vector<bool> live(count, false);
        std::deque<int> queue;
        for (std::size_t s = 0; s < count; ++s) {
            if (_terminal[s]) {
                live[s] = true;
                queue.push_back(static_cast<int>(s));
            }
        }
        while (!queue.empty()) {
            int s = queue.front();
            queue.pop_front();
            for (int p : predecessors[s]) {
                if (!live[p]) {
                    live[p] = true;
                    queue.push_back(p);
                }
            }
        }
        // States that differ only in stored values or in the ad setting would send the writer to
        // the same spot, so they are reported once.
        std::set<std::tuple<int, int, bool, int>> reported;
        for (std::size_t s = 0; s < count; ++s) {
            if (live[s] || !_processed[s]) {
                continue;
            }
            // An entry is a root or a state with a live predecessor, the step at which the last
            // way out was lost. If live A leads to B, and B and C lead only to each other, B is
            // reported and C is not.
            bool entry = std::find(_roots.begin(), _roots.end(), static_cast<int>(s)) != _roots.end() ||
                         std::any_of(predecessors[s].begin(), predecessors[s].end(), [&](int p) { return live[p]; });
            if (!entry) {
                continue;
            }
            const State& state = _states[s];
            if (!reported.emplace(state.Chapter, state.Line, state.AfterChoice, state.Pending).second) {
                continue;
            }
            DeadEnd dead{{state.Chapter, state.Line}, state.AfterChoice,
                         state.Pending == NoTarget ? std::nullopt : std::optional(state.Pending), {}};
            // The lines the trapped playthroughs go round.
            std::vector<bool> seen(count, false);
            std::deque<int> walk{static_cast<int>(s)};
            seen[s] = true;
            std::set<int> lines;
            const StoryChapter& chapter = _story.Chapters()[state.Chapter];
            // No successor of a trapped state can be live, so this walk stays inside the trap. It
            // may pass through other chapters, but only lines of the chapter where the trap begins
            // are listed, each once and at most 12.
            while (!walk.empty() && dead.LoopLines.size() < 12) {
                int t = walk.front();
                walk.pop_front();
                if (_states[t].Chapter == state.Chapter && lines.insert(_states[t].Line).second) {
                    dead.LoopLines.push_back(chapter.Values()[_states[t].Line].ID);
                }
                for (int u : _successors[t]) {
                    if (!seen[u]) {
                        seen[u] = true;
                        walk.push_back(u);
                    }
                }
            }
            _result.DeadEnds.push_back(std::move(dead));
        }
    }

    Story& _story;
    ExploreOptions _options;
    // Declared before _store, which is opened in this folder, and so destroyed after it; _loop and
    // _driver depend on their order in the same way.
    engine::TemporaryFolder _folder{engine::TemporaryPlace::MemoryWhenAvailable};
    engine::PreferenceStore _store;
    engine::FrameLoop _loop;
    engine::DeterministicDriver _driver;
    std::vector<std::string> _keys;
    std::size_t _visitKey = 0;
    int _visitLimit = 0;
    std::vector<std::string> _items;  // sorted
    // What the inventory file was last given; empty before the first save.
    std::optional<std::vector<std::string>> _fileItems;
    ItemOperations _heldItems = HeldItems();

    std::map<Snapshot, int> _snapshotIndex;
    std::vector<const Snapshot*> _snapshots;
    std::unordered_map<State, int, StateHash> _stateIndex;
    std::vector<State> _states;
    std::vector<std::vector<int>> _successors;
    std::vector<bool> _processed;
    std::vector<bool> _terminal;
    std::vector<int> _roots;
    std::vector<std::map<std::string, Use, std::less<>>> _uses;  // per chapter, for the replays
    std::vector<std::vector<int>> _next;
    std::size_t _limit = _options.MaxStates;  // past this many states the exploration stops
    std::set<int> _endSnapshots;  // the stores the endings leave
    std::vector<int> _work;
    Exploration _result;
};

}  // namespace

Exploration Explore(Story& story, const ExploreOptions& options)
{
    // The chapter player logs every line; thousands of playthroughs keep
    // that out of the writer's way.
    struct Quiet {
        // Tied to the scope, so that the output comes back also when the exploration throws.
        Quiet() { engine::Log::SetStandardErrorEnabled(false); }
        ~Quiet() { engine::Log::SetStandardErrorEnabled(true); }
    } quiet;
    // Built after quiet and destroyed before it, so its whole life falls into the silent stretch.
    Explorer explorer(story, options);
    return explorer.Run();
}

}  // namespace oboro::script_tool
