#pragma once
// How every dialog opens and closes: its canvas group fades in, the dialog
// waits for the first tap on one of its backdrop images, and fades out. The
// fades are linear and bound to the controller's object; each fade is
// followed by a frame-loop delay of the same length.

#include <vector>

#include "engine/core/Task.h"
#include "engine/ui/Widgets.h"

namespace oboro::DialogFade {

engine::Task<> Open(engine::Component& controller, engine::CanvasGroup& group, float duration,
                    engine::CancellationToken token = {});
// The first pointer click on any of the images (one wait per image, the
// first to finish wins); ends by cancellation when the token is cancelled.
engine::Task<> WaitForBackdrop(const std::vector<engine::Image*>& images, engine::CancellationToken token = {});
engine::Task<> Close(engine::Component& controller, engine::CanvasGroup& group, float duration,
                     engine::CancellationToken token = {});

}  // namespace oboro::DialogFade
