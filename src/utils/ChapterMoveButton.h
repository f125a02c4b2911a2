#pragma once
// The chapter-move buttons: a button that stands for one chapter, the
// chapter-select dialog's kind of it that locks a chapter not reached yet,
// and the stand-alone button that opens the chapter-select dialog.

#include <string>

#include "engine/core/Stream.h"
#include "engine/ui/Widgets.h"

namespace oboro {

class ChapterMoveButton : public engine::Component {
public:
    // Yields chapterPath once per click of the button.
    engine::Observable<std::string> OnClickAsObservable() const;

    // Scene setting: the chapter's resource path ("NovelData/Chapter0").
    std::string chapterPath;

protected:
    void Awake() override;
    engine::Button* _button = nullptr;
};

// Locks itself when it starts if its chapter has not been reached: the
// caption reads "???" and the button cannot be tapped. The first chapter is
// always reached. Decided once, when the dialog has loaded.
class ChapterMoveDialogButton : public ChapterMoveButton {
public:
    bool IsLocked() const { return _locked; }
    // Decides the lock; the dialog calls it when it builds the button (rows
    // out of sight do not start until they show), Start calls it otherwise.
    // Only the first call decides.
    void DecideLock();

protected:
    void Start() override { DecideLock(); }

private:
    bool _locked = false;
    bool _decided = false;
};

// Opens the chapter-select dialog without callbacks: a chapter tapped there
// does nothing, and a back tap closes it.
class ChapterSelectButton : public engine::Component {
public:
    engine::Task<> OnClick();

protected:
    void Start() override;
};

// Whether the story has moved into the chapter (the first chapter always has).
bool IsChapterReached(const std::string& chapterPath);

}  // namespace oboro
