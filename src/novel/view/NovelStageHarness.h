#pragma once
// The novel screen's views built in an offscreen interface harness
// (engine/ui/UiTesting.h), with a sprite cache and templates over the
// shipped resources: what the views' benchmarks and the drawing tests
// stand on. OBORO_RESOURCE_DIR names the resource folder. As in the
// program, textures are kept at the scale the target draws the canvas; the
// pictures the cache makes again at another scale are taken at the start of
// the next frame, waited for so that every run draws the same frames.

#include "engine/resources/SpriteCache.h"
#include "engine/resources/TemplateLibrary.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/ui/UiTesting.h"
#include "novel/view/NovelViews.h"

namespace oboro {

struct NovelStageHarness {
    explicit NovelStageHarness(engine::PixelSize size)
        : harness(size)
    {
        root = &harness.UiScene().CreateObject("Novel");
        engine::RectTransform::Require(*root).Stretch();
        NovelViewServices services;
        services.Sprites = &sprites;
        sprites.SetViewScale(harness.Target().Viewport().Scale);
        _takeDecoded = harness.Loop().AddStageCallback(
            engine::FrameStage::EarlyUpdate, [this] { sprites.FinishDecodes(); }, -1000);
        views = BuildNovelViews(*root, services, CreditsContent{});
        harness.Driver().Step();
    }
    ~NovelStageHarness() { harness.Loop().RemoveStageCallback(_takeDecoded); }
    NovelStageHarness(const NovelStageHarness&) = delete;
    NovelStageHarness& operator=(const NovelStageHarness&) = delete;

    engine::ResourceRoot resources{OBORO_RESOURCE_DIR};
    engine::testing::UiHarness harness;
    // Decodes run when the frame takes them, not on a thread of their own.
    std::unique_ptr<engine::JobPool> pool = engine::JobPool::Synchronous();
    engine::SpriteCache sprites{resources, harness.Target().Renderer(), pool.get()};
    engine::TemplateLibrary templates{resources, &sprites};
    engine::GameObject* root = nullptr;
    NovelViews views;

private:
    int _takeDecoded = 0;
};

}  // namespace oboro
