#include "structure/CameraSelector.h"

#include "engine/scene/World.h"

namespace oboro {

void CameraSelector::LateUpdate()
{
    if (engine::Camera::Main() != _main) {
        Select();
    }
}

void CameraSelector::Select()
{
    for (engine::Camera*& camera : disposeCameras) {
        if (camera != nullptr && camera->IsActiveAndEnabled()) {
            camera->Object().GetWorld().Destroy(camera->Object());
            // Gone at the end of the frame: forget it now.
            camera = nullptr;
        }
    }
    _main = engine::Camera::Main();
    for (engine::Canvas* canvas : canvases) {
        if (canvas != nullptr) {
            canvas->SetRenderCamera(_main);
        }
    }
}

}  // namespace oboro
