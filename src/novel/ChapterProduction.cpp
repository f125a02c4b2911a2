#include "novel/ChapterProduction.h"

#include "engine/core/Log.h"
#include "novel/ChapterDialogSceneManager.h"
#include "novel/OpenFlag.h"
#include "novel/ScriptArguments.h"

namespace oboro {

engine::Task<> ChapterProduction::OnReceive(std::string_view methodName, const std::vector<std::string>& args)
{
    if (methodName != "ChapterStart") {
        return CompletedTask();
    }
    // Both texts are needed; either may be empty (a card with one block).
    return ChapterStart(TextAt(methodName, args, 0), TextAt(methodName, args, 1));
}

engine::Task<> ChapterProduction::ChapterStart(std::string uppterText, std::string lowerText)
{
    if (_showing) {
        co_return;
    }
    OpenFlag open(_showing);
    // The handle unloads the card if anything below fails or is cancelled;
    // on the normal path it is released and the unload awaited.
    auto card = co_await ChapterDialogSceneManager::LoadScene(Object().GetWorld());
    ChapterDialogArgument argument{std::move(uppterText), std::move(lowerText)};
    co_await SceneManager<ChapterDialogArgument>::I(*this).Procedure(std::move(argument), engine::CancellationSource());
    card.Release();
    co_await ChapterDialogSceneManager::UnLoadScene(Object().GetWorld());
    engine::Log::Info("ChapterProductin.ChapterStartEnd");
}

}  // namespace oboro
