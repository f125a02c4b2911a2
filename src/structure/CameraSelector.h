#pragma once
// Placed in scenes loaded additively: removes the scene's spare cameras
// (there only so the scene can be run alone) and points the scene's canvases
// at the one main camera, again whenever the main camera changes.
// Canvases and cameras of the lists that are destroyed meanwhile are
// skipped: the selector keeps a checked reference to each entry from when
// it first saw it.

#include <vector>

#include "engine/ui/Widgets.h"

namespace oboro {

class CameraSelector : public engine::Component {
public:
    // Scene settings.
    std::vector<engine::Canvas*> canvases;
    std::vector<engine::Camera*> disposeCameras;

protected:
    void Start() override { Select(); }
    void LateUpdate() override;

private:
    void Select();
    engine::Camera* _main = nullptr;
    // What the selector saw at each index of the lists.
    std::vector<engine::Ref<engine::Component>> _seenCanvases;
    std::vector<engine::Ref<engine::Component>> _seenCameras;
};

}  // namespace oboro
