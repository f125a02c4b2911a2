#include "utils/ChapterMoveButton.h"

#include <utility>

#include "engine/ui/RichTextLabel.h"
#include "utils/ChapterSelectSceneManager.h"
#include "utils/EncryptedPreferences.h"
#include "utils/SaveCatalogue.h"

namespace oboro {

bool IsChapterReached(const std::string& chapterPath)
{
    // A stored value that cannot be read counts as 0 here, so it locks its chapter; the first
    // chapter is tested before the preferences and needs no stored value.
    return chapterPath == SaveCatalogue::FirstChapter || EncryptedPreferences::GetInt(chapterPath, 0) != 0;
}

void ChapterMoveButton::Awake() { _button = Object().GetComponent<engine::Button>(); }

engine::Observable<std::string> ChapterMoveButton::OnClickAsObservable() const
{
    if (_button == nullptr) {
        return {};
    }
    // The path is read at the click, so a path set after creation counts.
    return _button->OnClickAsObservable().Select([this](const engine::Unit&) { return chapterPath; });
}

void ChapterMoveDialogButton::DecideLock()
{
    // The flag is set before the chapter is looked up, so a later call from Start returns here and
    // a path changed after the first call does not alter the lock.
    if (std::exchange(_decided, true) || IsChapterReached(chapterPath)) {
        return;
    }
    _locked = true;
    if (auto* label = Object().GetComponentInChildren<engine::RichTextLabel>(true)) {
        label->SetText("???");
    }
    if (_button != nullptr) {
        _button->SetInteractable(false);
    }
}

void ChapterSelectButton::Start()
{
    if (auto* button = Object().GetComponent<engine::Button>()) {
        button->OnClickAsObservable()
            .Subscribe([this](const engine::Unit&) { OnClick().Forget(); })
            .AddTo(GetLifetime());
    }
}

engine::Task<> ChapterSelectButton::OnClick()
{
    engine::CancellationSource source;
    GetLifetime().Own(source);
    auto dialog = co_await ChapterSelectSceneManager::LoadScene(Object().GetWorld());
    ChapterSelectArgument argument;
    argument.TransitionDuration = 0.2f;
    co_await ChapterSelectSceneManager::I(*this).Procedure(std::move(argument), source);
}

}  // namespace oboro
