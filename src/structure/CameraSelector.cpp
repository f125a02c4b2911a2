#include "structure/CameraSelector.h"

#include "engine/scene/World.h"

namespace oboro {
namespace {

// Whether items[index] may still be used. An entry seen for the first time
// is live (the lists are filled with live components); a checked reference
// to it is kept from then on, so a component freed later is never touched.
template <class T>
bool IsLive(std::vector<T*>& items, std::vector<engine::Ref<engine::Component>>& seen, std::size_t index)
{
    if (seen.size() < items.size()) {
        seen.resize(items.size());
    }
    T*& item = items[index];
    if (item == nullptr) {
        return false;
    }
    if (!seen[index].RefersTo(item)) {
        seen[index] = item;
    }
    if (!seen[index]) {
        item = nullptr;
        return false;
    }
    return true;
}

}  // namespace

void CameraSelector::LateUpdate()
{
    if (engine::Camera::Main() != _main) {
        Select();
    }
}

void CameraSelector::Select()
{
    for (std::size_t i = 0; i < disposeCameras.size(); ++i) {
        engine::Camera*& camera = disposeCameras[i];
        if (IsLive(disposeCameras, _seenCameras, i) && camera->IsActiveAndEnabled()) {
            camera->Object().GetWorld().Destroy(camera->Object());
            // Gone at the end of the frame: forget it now.
            camera = nullptr;
        }
    }
    _main = engine::Camera::Main();
    for (std::size_t i = 0; i < canvases.size(); ++i) {
        if (IsLive(canvases, _seenCanvases, i)) {
            canvases[i]->SetRenderCamera(_main);
        }
    }
}

}  // namespace oboro
