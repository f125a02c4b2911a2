#pragma once
// The rules of the story's branch points: which buttons a choice method
// shows, hides or locks, which counters and masks it reads and writes in the
// preference store, which items it tests, and which line it jumps to.
//
// The rules know no views: they describe each choice as a ChoiceRequest and
// await IChoiceViews::Show for the picked button. The novel screen's views
// answer it on screen; a headless explorer of the story can answer it with
// any pick it likes.
//
// A line's choice methods are carried out in this order, each one whole
// before the next: Select2, Select3, SelectChapter5, Select5-2,
// SelectForChapter9-1_1, SelectForChapter9_2, SelectForChapter9-2, Select1.
// Each yields a target line ID; a later one overrides an earlier one. Run
// returns the last target (nullopt when the line has no choice or every
// choice failed).
//
// Stored state (see SaveCatalogue.h):
//   "<chapter>:<line ID>"  Select5-2 taken-choices mask, bit i for choice i;
//                          once two or more are taken the line takes its exit
//                          target (argument 10) and the key is deleted.
//   "Chapter9-1_1", "Chapter9_2"  visits of SelectForChapter9-1_1 and
//                          SelectForChapter9-2: two visits show the choice,
//                          the third jumps to the final target and stores 0.
//   "NayaCount"            visits of SelectForChapter9_2; its third choice
//                          leads to the target of that visit (argument 5 +
//                          visits), the last target once the visits run past
//                          the targets the script gives.
//   "SelectableNaya", "Chapter4-1Select2B" and the items "FurubitaZyuuen",
//   "Katana", "KiriyaZyou" unlock buttons; they are only read here.
//
// Before a choice is shown skip is switched off, so the reader picks by
// hand; a visit that shows nothing leaves skip as it is. Every argument a
// method needs is checked before anything is shown: a missing, empty or
// malformed one is a script error, logged with the chapter, the line ID and
// the method, and that method is skipped. Every choice shown has at least
// one button that can be pressed.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Task.h"
#include "novel/model/Conversation.h"
#include "novel/model/TextDisplayInfo.h"

namespace oboro {

enum class ChoiceLayout { One, Two, Three, Four, FourTranslucent, Five };

// One choice to show. The vectors hold one entry per button of the layout
// (1, 2, 3, 4, 4 or 5); in One and Two the flags are all false.
struct ChoiceRequest {
    ChoiceLayout Layout = ChoiceLayout::One;
    std::vector<std::string> Texts;
    // A true entry removes the button (greys it out in FourTranslucent).
    std::vector<bool> DisableButton;
    // A true entry shows the button as "???" and makes it unclickable.
    std::vector<bool> TextHatena;

    int ButtonCount() const { return static_cast<int>(Texts.size()); }
    // Whether button i can be pressed.
    bool IsOpen(int i) const { return !TextHatena[i] && !DisableButton[i]; }
};

class IChoiceViews {
public:
    virtual ~IChoiceViews() = default;
    // Shows the choice and completes with the 0-based index of the pressed button.
    virtual engine::Task<int> Show(const ChoiceRequest& request, engine::CancellationToken token) = 0;
    // Hides every choice layer (a new chapter run starts).
    virtual void DisableSelect() {}
};

class ChoiceRules {
public:
    static constexpr std::array<std::string_view, 8> MethodOrder = {
        "Select2", "Select3", "SelectChapter5", "Select5-2",
        "SelectForChapter9-1_1", "SelectForChapter9_2", "SelectForChapter9-2", "Select1"};

    static bool IsChoiceMethod(std::string_view name);

    // Carries out the choices of `line` of the chapter `chapterPath`. The
    // references must stay valid until the task ends. Ends by cancellation
    // when `token` is cancelled while a choice waits.
    static engine::Task<std::optional<int>> Run(const Conversation& line, const std::string& chapterPath,
                                                TextDisplayInfo& modes, IChoiceViews& views,
                                                engine::CancellationToken token);

    // Flags as the log writes them: "True,False,True,True".
    static std::string JoinFlags(const std::vector<bool>& flags);
};

}  // namespace oboro
