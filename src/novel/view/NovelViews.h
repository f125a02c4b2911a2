#pragma once
// Every view of the novel screen, built in drawing order under one root.
//
// Canvases, bottom to top: the stage (background, portrait, item pictures,
// black cover), the text window with its buttons, the choices, the end
// roll. The root must be a plain object (not itself a canvas); the scene
// builder of the novel screen makes it, calls BuildNovelViews and hands the
// views to the presenter as its scene settings.

#include "novel/view/CharacterView.h"
#include "novel/view/EndingViews.h"
#include "novel/view/NovelDisplayView.h"
#include "novel/view/NovelViewServices.h"
#include "novel/view/SelectView.h"

namespace oboro {


struct NovelViews {
    NovelDisplayView* Display = nullptr;
    CharacterView* Character = nullptr;
    SelectView* Select = nullptr;
    Select3View* Select3 = nullptr;
    Select4View* Select4 = nullptr;
    Select5View* Select5 = nullptr;
    EndingCreditView* EndingCredit = nullptr;
    EndingReviewView* EndingReview = nullptr;
    // In front of the portrait and behind the cover: item pictures go here.
    engine::GameObject* ItemParent = nullptr;
    // The object a screen shake moves (background, portrait and items).
    engine::GameObject* Stage = nullptr;
};

NovelViews BuildNovelViews(engine::GameObject& root, const NovelViewServices& services,
                           const CreditsContent& credits);

}  // namespace oboro
