#include "utils/SaveFailureNotice.h"

#include "engine/core/FrameLoop.h"
#include "engine/storage/StoredFile.h"
#include "utils/ScreenLayout.h"

namespace oboro {
namespace {

// Above the dialogs and the interstitial curtain, under the fade.
constexpr int NoticeSortOrder = 950;
constexpr engine::CanvasRect StripRect{40, Layout::TopReserved + 24, 1000, 190};

}  // namespace

SaveFailureNotice& SaveFailureNotice::Build(engine::Scene& scene)
{
    engine::GameObject& root = Layout::AddCanvasRoot(scene, "SaveFailureNotice", NoticeSortOrder);
    auto& strip = Layout::AddImage(root, "Strip", StripRect, {0.3f, 0.05f, 0.05f, 0.85f});
    Layout::AddLabel(strip.Object(), "Text", {StripRect.X + 24, StripRect.Y, StripRect.Width - 48, StripRect.Height},
                     SaveFailureCaption, 32, Layout::Warm);
    strip.Object().SetActive(false);
    auto& notice = root.AddComponent<SaveFailureNotice>();
    notice.strip = &strip.Object();
    return notice;
}

bool SaveFailureNotice::IsShown() const { return strip != nullptr && strip->ActiveSelf(); }

void SaveFailureNotice::Update()
{
    double now = Object().GetWorld().Loop().Time().UnscaledTime;
    bool failing = engine::StoredFileWrites::Failing();
    if (failing && !_told) {
        _told = true;
        _hideAt = now + ShownSeconds;
        strip->SetActive(true);
    } else if (!failing) {
        _told = false;
    }
    if (IsShown() && (!failing || now >= _hideAt)) {
        strip->SetActive(false);
    }
}

}  // namespace oboro
