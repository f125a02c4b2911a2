/*
 * Turns a story and the results of its exploration into Graphviz text and, through the dot
 * program, into SVG or an HTML page. The writer goes chapter by chapter: it collects the lines
 * that jumps lead to, picks the lines worth a box, then writes boxes into one buffer and arrows
 * into another that is joined on at the end. Lines that merely hand the reader on get no box;
 * arrows inside a chapter are led through them to where they end up. What is drawn comes from the
 * script, while the exploration decides whether it looks reached or not.
 */
#include "script_tool/StoryMap.h"

#include <spawn.h>
#include <sys/wait.h>

#include <map>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/storage/Files.h"
#include "engine/storage/TemporaryFolder.h"
#include "novel/presenter/ChoiceRules.h"
#include "script_tool/ChoiceMethods.h"
#include "script_tool/Lint.h"

// POSIX leaves it to the program to declare this. It is handed to the child so that dot runs with
// the same environment as the tool.
extern char** environ;

namespace oboro::script_tool {
namespace {

// One colour for unreached chapters, lines and arrows.
constexpr const char* Unreached = "#c0392b";

// DOT string contents: quotes and backslashes escaped, line breaks as \n.
std::string Escape(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        // DOT reads both characters specially inside a quoted string. An escape meant for Graphviz
        // itself, such as the \n between label parts, must therefore be added after this call, or
        // its backslash would be doubled.
        if (c == '"' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// At most `count` characters (UTF-8 code points), with an ellipsis when cut.
std::string Shorten(const std::string& text, std::size_t count)
{
    std::size_t points = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so only the first byte of each one is
        // counted and a cut cannot split a character. With a count of 3, "abc" comes back whole;
        // "abcd" is cut at index 3, when three characters have been counted, and gives "abc…".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && points++ == count) {
            return text.substr(0, i) + "…";
        }
    }
    return text;
}

// Names the methods after which the line's later jumps are ignored in Transfers. A new kind of
// jump needs an entry here as well as a branch there; with the branch alone, its line may get no
// box and it would not be skipped after an earlier jump.
bool IsJump(const std::string& name)
{
    return name == "Goto" || name == "GotoByFlag" || name == "ChapterGoto" || name == "ChapterGotoWithAd" ||
           name == "ChapterGotoByFlag" || name == "GotoTitle" || name == "GotoEndRoll";
}

// A line with one of these keeps its box even if it also jumps, since drawing it as a bare arrow
// would hide the change.
bool IsEffect(const std::string& name)
{
    return name == "SetFlagTrue" || name == "SetFlagFalse" || name == "ItemGet" || name == "ItemDelete";
}

// Maps chapter paths to captions. A missing file gives an empty map; if an entry is malformed, the
// captions read before it are kept.
std::map<std::string, std::string> Captions(const Story& story)
{
    std::map<std::string, std::string> captions;
    if (auto text = engine::ReadWholeFileIfExists(story.Resources() / "Data/ChapterList.json")) {
        try {
            for (const auto& chapter : nlohmann::json::parse(*text).at("chapters")) {
                captions[chapter.at("chapterPath").get<std::string>()] = chapter.at("caption").get<std::string>();
            }
        } catch (const std::exception&) {
            // The lint reports a broken list; the map goes without captions.
        }
    }
    return captions;
}

// Builds one map. Dot() appends to the member buffers without clearing them, so an instance serves
// for a single call. The story and the exploration are held by reference and must outlive it.
class MapWriter {
public:
    MapWriter(const Story& story, const Exploration& exploration)
        : _story(story)
        , _explored(exploration)
    {
    }

    std::string Dot()
    {
        std::map<std::string, std::string> captions = Captions(_story);
        _out += "digraph story {\n"
                "  graph [fontname=\"Noto Sans CJK JP\", fontsize=12, newrank=true, rankdir=TB, nodesep=0.2, "
                "ranksep=0.3, compound=true];\n"
                "  node [fontname=\"Noto Sans CJK JP\", fontsize=10, shape=box, style=\"rounded,filled\", "
                "fillcolor=\"#ffffff\", color=\"#555555\", margin=\"0.08,0.03\", height=0.3];\n"
                "  edge [fontname=\"Noto Sans CJK JP\", fontsize=9, color=\"#555555\", arrowsize=0.6];\n"
                "  start [label=\"new game\", shape=ellipse, style=filled, fontsize=9, fillcolor=\"#333333\", fontcolor=\"#ffffff\"];\n";
        for (std::size_t c = 0; c < _story.Chapters().size(); ++c) {
            const StoryChapter& chapter = _story.Chapters()[c];
            // Such a chapter has no lines to draw, and Chapter() counts on at least one.
            if (!chapter.Readable || chapter.Values().empty()) {
                continue;
            }
            bool reached = c < _explored.ReachedChapters.size() && _explored.ReachedChapters[c];
            // The \n is joined on outside Escape so that its backslash survives and Graphviz
            // breaks the label there.
            std::string caption = captions.contains(chapter.Path) ? "\\n" + Escape(captions[chapter.Path]) : "";
            _out += "  subgraph cluster_" + std::to_string(c) + " {\n    label=\"" + Escape(chapter.Path) + caption +
                    "\"; style=\"rounded" + (reached ? "" : ",dashed") + "\"; color=\"" +
                    (reached ? "#8899aa" : Unreached) + "\"; bgcolor=\"#f4f6f8\";\n";
            // Adds the boxes between the braces of this cluster, while its arrows go to the edge
            // buffer.
            Chapter(static_cast<int>(c));
            _out += "  }\n";
        }
        // Line index 0 is a safe end for this arrow: Chapter() keeps the first line in its list
        // and PassThrough() refuses it, so its box exists.
        int first = _story.ChapterIndex("NovelData/Chapter0");
        if (first >= 0 && _story.Chapters()[first].Readable && !_story.Chapters()[first].Values().empty()) {
            _out += "  start -> " + NodeId(first, 0) + ";\n";
        }
        // Arrows come after every cluster is closed. Graphviz puts a node into the subgraph that
        // first mentions it, so an arrow to another chapter written inside a cluster would pull
        // that chapter's box into the wrong one.
        _out += _edges + "}\n";
        return _out;
    }

private:
    // Built from the chapter's index and the line's index, not the script's line ID, so lines that
    // share an ID still get separate boxes. Line index 4 of chapter 2 is "c2_4".
    static std::string NodeId(int c, std::size_t line) { return "c" + std::to_string(c) + "_" + std::to_string(line); }

    bool Reached(int c, std::size_t line) const
    {
        // A chapter or line outside the exploration's tables counts as not reached.
        return c < static_cast<int>(_explored.ReachedLines.size()) && line < _explored.ReachedLines[c].size() &&
               _explored.ReachedLines[c][line];
    }

    std::string Label(const Conversation& line) const
    {
        // The ID comes first, then chapter titles and choice names in script order, and the flag
        // and item changes last.
        std::vector<std::string> parts{"ID " + std::to_string(line.ID)};
        std::vector<std::string> effects;
        for (const ConversationMethod& method : line.Methods) {
            const std::string argument = method.Args.empty() ? std::string() : method.Args[0];
            if (method.Name == "ChapterStart") {
                parts.push_back(Shorten(argument + "　" + (method.Args.size() > 1 ? method.Args[1] : ""), 16));
            } else if (ChoiceRules::IsChoiceMethod(method.Name)) {
                parts.push_back(method.Name);
            } else if (method.Name == "SetFlagTrue") {
                effects.push_back(argument + " = 1");
            } else if (method.Name == "SetFlagFalse") {
                effects.push_back(argument + " = 0");
            } else if (method.Name == "ItemGet") {
                effects.push_back("+ " + argument);
            } else if (method.Name == "ItemDelete") {
                effects.push_back("− " + argument);
            }
        }
        // Up to three changes are spelled out; more are summed up to keep the box small. Four
        // SetFlagTrue and one ItemGet give "4 flags, 1 items set".
        if (effects.size() > 3) {
            std::size_t flags = 0;
            for (const ConversationMethod& method : line.Methods) {
                flags += method.Name.starts_with("SetFlag") ? 1 : 0;
            }
            effects = {std::to_string(flags) + " flags, " + std::to_string(effects.size() - flags) + " items set"};
        }
        parts.insert(parts.end(), effects.begin(), effects.end());
        std::string label;
        for (const std::string& part : parts) {
            // Each part is escaped by itself and the separator is added raw. Shortening has
            // already happened, so it cannot cut an escape pair in two.
            label += (label.empty() ? "" : "\\n") + Escape(part);
        }
        return label;
    }

    // Takes the label as plain text and escapes it here, so callers must not escape it themselves.
    // `extra` is ready-made DOT attributes. The comma left before the bracket when it is empty is
    // allowed by the DOT grammar.
    void Edge(const std::string& from, const std::string& to, const std::string& label, bool taken,
              const std::string& extra = "")
    {
        _edges += "  " + from + " -> " + to + " [";
        if (!label.empty()) {
            _edges += "label=\"" + Escape(label) + "\", ";
        }
        if (!taken) {
            _edges += "style=dashed, color=\"" + std::string(Unreached) + "\", fontcolor=\"" + Unreached + "\", ";
        }
        _edges += extra + "];\n";
    }

    void Chapter(int c)
    {
        const StoryChapter& chapter = _story.Chapters()[c];
        const std::vector<Conversation>& lines = chapter.Values();
        // Lines that matter: the start, choices, jumps, flag and item changes,
        // jump targets, and a last line that runs out.
        std::set<std::size_t> targets;
        for (const Conversation& line : lines) {
            for (const ConversationMethod& method : line.Methods) {
                const MethodSignature* signature = FindSignature(method.Name);
                if (signature == nullptr) {
                    continue;
                }
                for (std::size_t a = 0; a < method.Args.size(); ++a) {
                    // Arguments past the end of the signature take the kind of its last entry, and
                    // the test below accepts them only if the signature is open. With three
                    // entries, argument 4 is judged by entry 2. An empty signature is handled
                    // first because size() - 1 would wrap around.
                    ArgumentKind kind = signature->Arguments.empty()
                                            ? ArgumentKind::Text
                                            : signature->Arguments[std::min(a, signature->Arguments.size() - 1)];
                    if (kind == ArgumentKind::LineId && (a < signature->Arguments.size() || signature->Open)) {
                        try {
                            // The script names line IDs, while the set holds indexes. An ID
                            // without a line adds nothing, and text that is no integer is skipped
                            // so that one bad argument does not stop the map.
                            if (auto index = chapter.FirstIndexOf(ParseScriptInteger(method.Args[a], ""))) {
                                targets.insert(*index);
                            }
                        } catch (const std::exception&) {
                        }
                    }
                }
            }
        }
        // Must be stored before the loop over the boxes, because PassThrough() looks the chapter
        // up with at(), which throws if the entry is missing.
        _targets[c] = targets;
        std::vector<std::size_t> nodes;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The last line is kept even when nothing happens on it, so that running out of lines
            // has a box to start from.
            bool matters = i == 0 || targets.contains(i) || i + 1 == lines.size();
            for (const ConversationMethod& method : lines[i].Methods) {
                matters = matters || IsJump(method.Name) || IsEffect(method.Name) ||
                          ChoiceRules::IsChoiceMethod(method.Name);
            }
            if (matters) {
                nodes.push_back(i);
            }
        }
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            std::size_t i = nodes[n];
            // No box and no arrows of its own: arrows that would end here are sent on by Into().
            if (PassThrough(c, i)) {
                continue;
            }
            const Conversation& line = lines[i];
            bool reached = Reached(c, i);
            bool choice = std::any_of(line.Methods.begin(), line.Methods.end(), [](const ConversationMethod& m) {
                return ChoiceRules::IsChoiceMethod(m.Name);
            });
            std::string style = reached ? "" : ", style=\"rounded,filled,dashed\", color=\"" + std::string(Unreached) +
                                                   "\", fontcolor=\"" + Unreached + "\"";
            // The choice colour wins over the first-line colour when a line is both.
            std::string fill = choice ? "#fff3c4" : i == 0 ? "#dde8f5" : "#ffffff";
            _out += "    " + NodeId(c, i) + " [label=\"" + Label(line) + "\", fillcolor=\"" + fill + "\"" +
                    (choice ? ", shape=box" : "") + style + "];\n";
            // This call also draws the line's jumps and endings, so it must run once per box; a
            // second call would double them.
            bool transfers = Transfers(c, i);
            if (!transfers) {
                // A line that does not leave by itself reads on to the next one in the list. Lines
                // between the two were left out because nothing happens on them.
                if (n + 1 < nodes.size()) {
                    auto [to, label] = Into(c, nodes[n + 1]);
                    if (!to.empty()) {
                        Edge(NodeId(c, i), to, label, reached && Reached(c, nodes[n + 1]));
                    }
                } else {
                    // The last line of the chapter is in the list whatever it holds, so only that
                    // line gets here.
                    std::string end = NodeId(c, i) + "_out";
                    _out += "    " + end + " [label=\"runs out\", shape=octagon, fillcolor=\"#fde2e2\"];\n";
                    Edge(NodeId(c, i), end, "", reached);
                }
            }
        }
    }

    // Gives no index both for text that is not an integer and for an ID that no line of the
    // chapter has.
    std::optional<std::size_t> TargetIndex(int c, const std::string& argument) const
    {
        try {
            return _story.Chapters()[c].FirstIndexOf(ParseScriptInteger(argument, ""));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // Names the box a jump within the chapter ends at, after following pass-through lines. An
    // empty name tells the caller to draw no arrow.
    std::string Target(int c, const std::string& argument) const
    {
        std::optional<std::size_t> index = TargetIndex(c, argument);
        return index ? Into(c, *index).first : std::string();
    }

    // A line that only passes the reader on (nothing to choose, set or end,
    // and nothing jumps to it) is drawn as the arrow it is, not as a box.
    const ConversationMethod* PassThrough(int c, std::size_t i) const
    {
        const Conversation& line = _story.Chapters()[c].Values()[i];
        // The chapter's entry point and jump targets keep their boxes, so arrows from several
        // places can meet there.
        if (i == 0 || _targets.at(c).contains(i)) {
            return nullptr;
        }
        for (const ConversationMethod& method : line.Methods) {
            if (IsEffect(method.Name) || ChoiceRules::IsChoiceMethod(method.Name)) {
                return nullptr;
            }
        }
        for (std::string_view name : {"Goto", "ChapterGoto", "ChapterGotoWithAd"}) {
            if (const ConversationMethod* jump = line.FindMethod(name)) {
                // A jump to an unknown place keeps its box, as there is nowhere to draw the arrow
                // to. Into() relies on this check when it dereferences the target index.
                bool known = name == "Goto" ? TargetIndex(c, jump->Args.empty() ? "" : jump->Args[0]).has_value()
                                            : !ChapterTarget(jump->Args.empty() ? "" : jump->Args[0]).empty();
                return known ? jump : nullptr;
            }
        }
        return nullptr;
    }

    // The box an arrow into line `i` ends at, and the label it carries.
    std::pair<std::string, std::string> Into(int c, std::size_t i, int depth = 0) const
    {
        // The depth limit ends a ring of Gotos: after 32 hops the arrow stops at the line in hand.
        // Normally, if line index 7 of chapter 2 only jumps to index 12, and 12 has a box, an
        // arrow into 7 ends at "c2_12".
        const ConversationMethod* jump = depth < 32 ? PassThrough(c, i) : nullptr;
        if (jump == nullptr) {
            return {NodeId(c, i), ""};
        }
        const std::string& argument = jump->Args[0];
        if (jump->Name == "Goto") {
            return Into(c, *TargetIndex(c, argument), depth + 1);
        }
        // A chapter jump ends the walk. The skipped line can no longer show that it was an ad
        // jump, so the arrow into it carries the label.
        return {ChapterTarget(argument), jump->Name == "ChapterGotoWithAd" ? "ad" : ""};
    }

    std::string ChapterTarget(const std::string& path) const
    {
        int c = _story.ChapterIndex(path);
        if (c < 0 || _story.Chapters()[c].Values().empty()) {
            return {};
        }
        // A chapter is entered at its first line with ID 0, or at the top if it has none.
        std::optional<std::size_t> start = _story.Chapters()[c].FirstIndexOf(0);
        return NodeId(c, start.value_or(0));
    }

    // Draws the line's jumps and buttons; whether the line always leaves by one.
    bool Transfers(int c, std::size_t i)
    {
        const Conversation& line = _story.Chapters()[c].Values()[i];
        LinePlace place{c, static_cast<int>(i)};
        std::string from = NodeId(c, i);
        bool reached = Reached(c, i);
        bool transfers = false;
        // Each ending gets a box of its own beside its line, named after it, so long arrows to one
        // shared ending are avoided.
        auto ending = [&](const std::string& kind, const std::string& label) {
            std::string node = from + "_" + kind;
            _out += "    " + node + " [label=\"" + label + "\", shape=doubleoctagon, fillcolor=\"" +
                    (kind == "title" ? "#e8e8e8" : "#d9f2d9") + "\"" +
                    (reached ? "" : ", style=\"filled,dashed\", color=\"" + std::string(Unreached) + "\"") + "];\n";
            Edge(from, node, "", reached);
        };
        for (const ConversationMethod& method : line.Methods) {
            const std::vector<std::string>& args = method.Args;
            auto arg = [&](std::size_t k) { return k < args.size() ? args[k] : std::string(); };
            if (transfers && IsJump(method.Name)) {
                continue;  // the player acts on the first jump only
            }
            if (method.Name == "Goto") {
                if (std::string to = Target(c, arg(0)); !to.empty()) Edge(from, to, "", reached);
                // Counts as leaving even if the target was not found and no arrow was drawn;
                // otherwise Chapter() would add an arrow to the next line.
                transfers = true;
            } else if (method.Name == "GotoByFlag" || method.Name == "ChapterGotoByFlag") {
                // Without a record the flag was seen neither set nor unset, and both arrows come
                // out as not taken.
                auto read = _explored.FlagReads.find({place, method.Name});
                FlagRead seen = read == _explored.FlagReads.end() ? FlagRead{} : read->second;
                bool local = method.Name == "GotoByFlag";
                std::string yes = local ? Target(c, arg(1)) : ChapterTarget(arg(1));
                std::string no = local ? Target(c, arg(2)) : ChapterTarget(arg(2));
                // Argument 0 is the flag, 1 the target when it is set and 2 the target when it is
                // not. Each arrow depends on its own observation, so a line that was reached can
                // still have one branch no playthrough took.
                if (!yes.empty()) Edge(from, yes, arg(0) + " = 1", reached && seen.SeenSet);
                if (!no.empty()) Edge(from, no, arg(0) + " ≠ 1", reached && seen.SeenUnset);
                transfers = true;
            } else if (method.Name == "ChapterGoto" || method.Name == "ChapterGotoWithAd") {
                if (std::string to = ChapterTarget(arg(0)); !to.empty()) {
                    Edge(from, to, method.Name == "ChapterGotoWithAd" ? "ad" : "", reached, "penwidth=1.6");
                }
                transfers = true;
            } else if (method.Name == "GotoTitle") {
                ending("title", "title");
                transfers = true;
            } else if (method.Name == "GotoEndRoll") {
                ending("endroll", "end roll");
                transfers = true;
            }
        }
        // Choices jump after the line whatever the line's own jumps say, when
        // the line has none (the player takes a jump of its own first).
        if (transfers) {
            return true;
        }
        auto records = _explored.Choices.find(place);
        for (std::size_t m = 0; m < line.Methods.size(); ++m) {
            const ConversationMethod& method = line.Methods[m];
            if (!ChoiceRules::IsChoiceMethod(method.Name)) {
                continue;
            }
            transfers = true;
            const ChoiceRecord* record = nullptr;
            if (records != _explored.Choices.end()) {
                for (const ChoiceRecord& r : records->second) {
                    // Records carry the method's index within the line, which keeps two choices on
                    // the same line apart.
                    if (r.Method == m) record = &r;
                }
            }
            std::size_t buttons = ChoiceButtonCount(method.Name);
            // Button texts come first in the arguments and the targets follow. With two buttons
            // and four arguments, argument 2 is the target of button 0 and argument 3 that of
            // button 1.
            for (std::size_t a = buttons; a < method.Args.size(); ++a) {
                std::string to = Target(c, method.Args[a]);
                if (to.empty()) {
                    continue;
                }
                std::size_t button = a - buttons;
                std::string label;
                bool open = reached;
                // From position 2 on, the targets belong to the one button at index 2, by visit:
                // position 2 is labelled "(visit 1)" and position 3 "(visit 2)". Resetting the
                // index makes them share that button's text, openness and needs.
                if (method.Name == "SelectForChapter9_2" && button >= 2) {
                    label = Shorten(method.Args[2], 10) + " (visit " + std::to_string(button - 1) + ")";
                    button = 2;
                } else if (button >= buttons) {
                    label = method.Name == "Select5-2" ? "after two" : "third visit";
                    button = buttons;
                } else {
                    label = Shorten(method.Args[button], 10);
                }
                if (button < buttons) {
                    // Reaching the line is not enough: the explorer must have recorded this choice
                    // and seen the button open.
                    open = open && record != nullptr && button < record->Buttons.size() && record->Buttons[button].Open;
                    std::string needs;
                    // Lists what the button requires, by flag name or else by item name, in
                    // brackets under its text.
                    for (const ButtonNeed& need : ButtonNeeds(method.Name, static_cast<int>(button))) {
                        needs += (needs.empty() ? "" : ", ") + (need.Flag.empty() ? need.Item : need.Flag);
                    }
                    if (!needs.empty()) {
                        label += "\n[" + needs + "]";
                    }
                }
                Edge(from, to, label, open, "color=\"#b7950b\"");
            }
        }
        // True for a line with a choice even if none of its targets was found, so it gets no arrow
        // to the next line.
        return transfers;
    }

    const Story& _story;
    const Exploration& _explored;
    // Per chapter index, the line indexes that jumps lead to; filled by Chapter().
    std::map<int, std::set<std::size_t>> _targets;
    std::string _out;
    // Kept apart from the boxes until all clusters are closed.
    std::string _edges;
};

void RunDot(const std::string& format, const std::filesystem::path& input, const std::filesystem::path& output)
{
    // The arguments go to dot as separate strings without a shell, so paths with spaces need no
    // quoting. These strings must live until the spawn, because argv only points into them.
    std::string typeArgument = "-T" + format;
    std::string outputArgument = "-o" + output.string();
    std::string inputArgument = input.string();
    std::vector<char*> argv{const_cast<char*>("dot"), typeArgument.data(), outputArgument.data(),
                            inputArgument.data(), nullptr};
    pid_t child = 0;
    // Returns an error number instead of setting errno. The program is looked up in PATH.
    if (posix_spawnp(&child, "dot", nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot run Graphviz's dot (install the graphviz package; tools/install-deps does)");
    }
    int status = 0;
    // Waits for dot to finish, so the output file can be read as soon as this function returns.
    waitpid(child, &status, 0);
    // A child killed by a signal counts as failed too; its exit code is read only if it exited by
    // itself.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("Graphviz's dot failed on the story map");
    }
}

}  // namespace

std::string StoryMapDot(const Story& story, const Exploration& exploration)
{
    return MapWriter(story, exploration).Dot();
}

void WriteStoryMap(const Story& story, const Exploration& exploration, const std::filesystem::path& file)
{
    std::string dot = StoryMapDot(story, exploration);
    std::string extension = file.extension().string();
    // Plain DOT text is written without running Graphviz, so this form works where dot is not
    // installed.
    if (extension == ".dot") {
        engine::WriteFileAtomically(file, dot);
        return;
    }
    // Holds dot's input and output, and has to stay in scope until the SVG has been read back.
    engine::TemporaryFolder scratch;
    engine::WriteFileAtomically(scratch / "story.dot", dot);
    // Throws on failure before the requested file is touched, so an earlier map stays as it was.
    RunDot("svg", scratch / "story.dot", scratch / "story.svg");
    std::string svg = engine::ReadWholeFile(scratch / "story.svg");
    // Any extension other than .dot and .svg, or none at all, falls through to the HTML page. The
    // comparison is case-sensitive, so ".SVG" gives a page as well.
    if (extension == ".svg") {
        engine::WriteFileAtomically(file, svg);
        return;
    }
    // The page holds the drawing inline: no prolog, no other file.
    std::size_t begin = svg.find("<svg");
    // The SVG starts with an XML declaration and a doctype that do not belong inside an HTML body,
    // so the text is taken from the svg tag on. If the tag is not found, the whole text goes in.
    std::string page = "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>Story map</title>\n"
                       "<style>body{margin:0;padding:1em;font-family:sans-serif;background:#fff}"
                       "p{margin:0 0 1em}svg{max-width:100%;height:auto}</style>\n</head>\n<body>\n"
                       "<p>Chapters are boxes; choices are yellow; red dashes mark what no playthrough reaches.</p>\n" +
                       (begin == std::string::npos ? svg : svg.substr(begin)) + "\n</body>\n</html>\n";
    engine::WriteFileAtomically(file, page);
}

}  // namespace oboro::script_tool
