#include "novel/presenter/ChoiceRules.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "novel/ScriptArguments.h"
#include "utils/EncryptedPreferences.h"
#include "utils/ItemManager.h"
#include "utils/SaveCatalogue.h"

namespace oboro {
namespace {

using engine::Task;

std::vector<std::string> Texts(std::string_view name, const ScriptArgs& args, int count)
{
    std::vector<std::string> texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i) {
        texts.push_back(ArgumentAt(name, args, i));
    }
    return texts;
}

// Reads count line IDs from argument first on. Select2(a:b:100:200) asks for two from argument 2
// and gets 100 and 200, so targets[pick] belongs to texts[pick].
std::vector<int> Targets(std::string_view name, const ScriptArgs& args, std::size_t first, std::size_t count)
{
    std::vector<int> targets;
    targets.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        targets.push_back(IdAt(name, args, first + i));
    }
    return targets;
}

ChoiceRequest MakeRequest(ChoiceLayout layout, std::vector<std::string> texts, std::vector<bool> disable = {},
                          std::vector<bool> hatena = {})
{
    // Taken before texts is moved from below. The resizes pad short or left-out flag lists with
    // false, which gives IsOpen an entry for every button.
    std::size_t count = texts.size();
    disable.resize(count, false);
    hatena.resize(count, false);
    return ChoiceRequest{layout, std::move(texts), std::move(disable), std::move(hatena)};
}

// Shows the choice and checks the pick against it: a view that reports a
// button it does not have, or one that cannot be pressed, is a fault of the
// view and fails the choice rather than leading anywhere.
Task<int> Pick(IChoiceViews& views, const ChoiceRequest& request, engine::CancellationToken token)
{
    int pick = co_await views.Show(request, std::move(token));
    // The range tests must come before IsOpen, which indexes the flag vectors without a bounds
    // check.
    if (pick < 0 || pick >= request.ButtonCount() || !request.IsOpen(pick)) {
        throw std::logic_error("the choice view reported button " + std::to_string(pick) + ", which is not open");
    }
    co_return pick;
}

// SetSkip is a toggle, so it is called only while skip is on; without the test it would switch
// skip on for a reader who had it off.
void SkipOff(TextDisplayInfo& modes)
{
    if (modes.IsSkip.Value()) {
        modes.SetSkip();
    }
}

int StoredCount(std::string_view key)
{
    return EncryptedPreferences::HasKey(key) ? EncryptedPreferences::GetInt(key) : 0;
}

// SelectForChapter9-1_1 and SelectForChapter9-2: the choice for two visits,
// then the final target on the third, which starts the count again.
Task<int> VisitCountedChoice(std::string_view name, const ScriptArgs& args, ChoiceLayout layout, int buttons,
                             std::string_view counterKey, TextDisplayInfo& modes, IChoiceViews& views,
                             engine::CancellationToken token)
{
    // With 3 buttons the texts are arguments 0 to 2, the targets 3 to 5 and the final target 6.
    // All are parsed on every visit, so a bad final target is reported on the first one.
    std::vector<std::string> texts = Texts(name, args, buttons);
    std::vector<int> targets = Targets(name, args, buttons, buttons);
    int finalTarget = IdAt(name, args, 2 * buttons);
    int count = StoredCount(counterKey);
    if (count >= 2) {
        EncryptedPreferences::SetInt(counterKey, 0);
        co_return finalTarget;
    }
    SkipOff(modes);
    ChoiceRequest request = MakeRequest(layout, std::move(texts));
    int pick = co_await Pick(views, request, token);
    // Stored only once a valid pick is back: 0 becomes 1, 1 becomes 2, and the visit that finds 2
    // takes the branch above.
    EncryptedPreferences::SetInt(counterKey, count + 1);
    co_return targets[pick];
}

Task<int> RunOne(std::string_view name, const ScriptArgs& args, const Conversation& line,
                 const std::string& chapterPath, TextDisplayInfo& modes, IChoiceViews& views,
                 engine::CancellationToken token)
{
    if (name == "Select1") {
        std::vector<std::string> texts = Texts(name, args, 1);
        int target = IdAt(name, args, 1);
        SkipOff(modes);
        ChoiceRequest request = MakeRequest(ChoiceLayout::One, std::move(texts));
        co_await Pick(views, request, token);
        co_return target;
    }
    if (name == "Select2" || name == "Select3") {
        int buttons = name == "Select2" ? 2 : 3;
        std::vector<std::string> texts = Texts(name, args, buttons);
        std::vector<int> targets = Targets(name, args, buttons, buttons);
        SkipOff(modes);
        ChoiceRequest request =
            MakeRequest(buttons == 2 ? ChoiceLayout::Two : ChoiceLayout::Three, std::move(texts));
        int pick = co_await Pick(views, request, token);
        co_return targets[pick];
    }
    if (name == "SelectChapter5") {
        std::vector<std::string> texts = Texts(name, args, 4);
        std::vector<int> targets = Targets(name, args, 4, 4);
        SkipOff(modes);
        std::vector<bool> hatena = {
            !ItemManager::HasItem("FurubitaZyuuen"),
            false,
            !ItemManager::HasItem("Katana"),
            EncryptedPreferences::GetInt(SaveCatalogue::Chapter4_1Select2BFlag) == 1 ? !ItemManager::HasItem("KiriyaZyou")
                                                                                      : true,
        };
        engine::Log::Info(ChoiceRules::JoinFlags(hatena));
        ChoiceRequest request = MakeRequest(ChoiceLayout::Four, std::move(texts), {}, std::move(hatena));
        int pick = co_await Pick(views, request, token);
        co_return targets[pick];
    }
    if (name == "Select5-2") {
        std::vector<std::string> texts = Texts(name, args, 5);
        std::vector<int> targets = Targets(name, args, 5, 5);
        int exitTarget = IdAt(name, args, 10);
        std::string key = SaveCatalogue::ChoiceMaskKey(chapterPath, line.ID);
        int mask = EncryptedPreferences::GetInt(key, 0);
        std::vector<bool> taken(5);
        int takenCount = 0;
        for (int i = 0; i < 5; ++i) {
            taken[i] = (mask & (1 << i)) != 0;
            takenCount += taken[i] ? 1 : 0;
        }
        // Every visit turns skip off, the one that takes the way out too.
        SkipOff(modes);
        // Two taken is the way out; a stored mask with more (written by an
        // older build or by hand) must not hide every button for ever.
        if (takenCount >= 2) {
            EncryptedPreferences::DeleteKey(key);
            co_return exitTarget;
        }
        ChoiceRequest request = MakeRequest(ChoiceLayout::Five, std::move(texts), std::move(taken));
        int pick = co_await Pick(views, request, token);
        EncryptedPreferences::SetInt(key, mask | (1 << pick));
        co_return targets[pick];
    }
    if (name == "SelectForChapter9-1_1") {
        co_return co_await VisitCountedChoice(name, args, ChoiceLayout::Three, 3, SaveCatalogue::Chapter9_1_1Counter,
                                              modes, views, token);
    }
    if (name == "SelectForChapter9-2") {
        co_return co_await VisitCountedChoice(name, args, ChoiceLayout::FourTranslucent, 4,
                                              SaveCatalogue::Chapter9_2Counter, modes, views, token);
    }
    // SelectForChapter9_2: the third choice has one target per earlier visit.
    std::vector<std::string> texts = Texts(name, args, 3);
    std::vector<int> targets = Targets(name, args, 3, 2);
    std::vector<int> visitTargets = Targets(name, args, 5, std::max<std::size_t>(args.size(), 6) - 5);
    int count = StoredCount(SaveCatalogue::NayaCounter);
    SkipOff(modes);
    bool selectable = EncryptedPreferences::GetInt(SaveCatalogue::SelectableNayaFlag, 0) == 1;
    ChoiceRequest request = MakeRequest(ChoiceLayout::Three, std::move(texts), {}, {false, false, !selectable});
    int pick = co_await Pick(views, request, token);
    EncryptedPreferences::SetInt(SaveCatalogue::NayaCounter, count + 1);
    if (pick < 2) {
        co_return targets[pick];
    }
    // Nothing resets the visits within a chapter: past the targets the script
    // gives, the last one holds.
    std::size_t visit = static_cast<std::size_t>(std::max(count, 0));
    co_return visitTargets[std::min(visit, visitTargets.size() - 1)];
}

}  // namespace

bool ChoiceRules::IsChoiceMethod(std::string_view name)
{
    return std::find(MethodOrder.begin(), MethodOrder.end(), name) != MethodOrder.end();
}

std::string ChoiceRules::JoinFlags(const std::vector<bool>& flags)
{
    std::string text;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        text += (i > 0 ? "," : "");
        text += flags[i] ? "True" : "False";
    }
    return text;
}

Task<std::optional<int>> ChoiceRules::Run(const Conversation& line, const std::string& chapterPath,
                                          TextDisplayInfo& modes, IChoiceViews& views, engine::CancellationToken token)
{
    std::optional<int> target;
    // Looks each name up once, so a method written twice on a line is carried out once.
    for (std::string_view name : MethodOrder) {
        const ConversationMethod* method = line.FindMethod(name);
        if (method == nullptr) {
            continue;
        }
        try {
            target = co_await RunOne(name, method->Args, line, chapterPath, modes, views, token);
        } catch (const engine::OperationCanceled&) {
            // A cancelled wait ends the whole run; it is no script error, and the choices left on
            // the line must not be shown.
            throw;
        } catch (const std::exception& error) {
            // A failed choice does not reach the assignment, so target keeps the value of an
            // earlier choice of the line.
            LogScriptError(chapterPath, line.ID, name, error.what());
        }
    }
    co_return target;
}

}  // namespace oboro
