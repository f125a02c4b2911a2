#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/ui/FadeLayer.h"
#include "engine/ui/UiTesting.h"

namespace engine {
namespace {

using namespace testing;  // the UI test harness

// An allocator that fails its first calls, and says where each call ran.
struct FlakyPages {
    static inline int FailuresLeft = 0;
    static inline std::vector<bool> MadeOnFrameThread;
    static inline std::thread::id FrameThread;

    static PixelPages Allocate(std::size_t count)
    {
        MadeOnFrameThread.push_back(std::this_thread::get_id() == FrameThread);
        if (FailuresLeft > 0) {
            --FailuresLeft;
            return {nullptr, {count * sizeof(std::uint32_t)}};
        }
        return AllocatePixelPages(count);
    }
    static void Reset(int failures)
    {
        FailuresLeft = failures;
        MadeOnFrameThread.clear();
        FrameThread = std::this_thread::get_id();
    }
};

// Drawn frames of a fade, each taking the pages asked for in the one
// before, until the layer is had (at most `frames`): the frames it took.
int FramesUntilTheLayerIsHad(FadeLayer& layer, const Image& cover, const SDL_Rect& area, int frames = 6)
{
    for (int frame = 1; frame <= frames; ++frame) {
        layer.TakePages();
        if (layer.Prepare(&cover, area)) {
            return frame;
        }
    }
    return 0;
}

TEST(FadeLayerTest, AFailedAllocationIsRetriedAndTheNextLayerIsMadeOnItsThreadAgain)
{
    struct Case {
        const char* Name;
        int Failures;
    };
    const Case cases[] = {
        {"the thread's block could not be made", 1},
        {"neither the thread's block nor the one made in the frame", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        UiHarness ui;
        Image& cover = ui.AddImage("Cover", {0, 0, 1080, 1920}, {0, 0, 0, 0.5f});
        const SDL_Rect area{0, 0, 540, 960};
        FlakyPages::Reset(c.Failures);
        FadeLayer layer(ui.Loop(), FlakyPages::Allocate);

        EXPECT_NE(FramesUntilTheLayerIsHad(layer, cover, area), 0) << "the layer is asked for again";
        EXPECT_EQ(layer.Bytes(), std::size_t{540} * 960 * 4);
        EXPECT_TRUE(layer.LiesUnder(&cover));

        // The fade over and its layer freed, the next fade's layer comes
        // from its thread again, not from the frame.
        layer.Release();
        FlakyPages::MadeOnFrameThread.clear();
        EXPECT_EQ(FramesUntilTheLayerIsHad(layer, cover, area), 2) << "made in the first frame, taken in the second";
        EXPECT_EQ(FlakyPages::MadeOnFrameThread, std::vector<bool>{false});
    }
}

}  // namespace
}  // namespace engine
