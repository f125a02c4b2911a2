/*
 * Assembles the screen under root: the display comes first because the portrait and the item layer
 * hang from its StageFront, while choices and end roll hang from root itself. The result holds
 * plain pointers into that tree, dead once root is destroyed.
 */
#include "novel/view/NovelViews.h"

namespace oboro {

NovelViews BuildNovelViews(engine::GameObject& root, const NovelViewServices& services, const CreditsContent& credits)
{
    NovelViews views;
    views.Display = &NovelDisplayView::Build(root, services);
    engine::GameObject& front = *views.Display->StageFront();
    views.Character = &CharacterView::Build(front, services);
    // Created after the portrait, which makes it the later sibling.
    views.ItemParent = &front.CreateChild("ItemParent");
    engine::RectTransform::Require(*views.ItemParent).Stretch();
    views.Stage = views.Display->Stage();
    views.Select = &SelectView::Build(root, services);
    views.Select3 = &Select3View::Build(root, services);
    views.Select4 = &Select4View::Build(root, services);
    views.Select5 = &Select5View::Build(root, services);
    views.EndingCredit = &EndingCreditView::Build(root, credits);
    views.EndingReview = &EndingReviewView::Build(root, services);
    return views;
}

}  // namespace oboro
