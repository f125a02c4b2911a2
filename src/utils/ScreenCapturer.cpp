#include "utils/ScreenCapturer.h"

#include <SDL_keycode.h>

#include <stdexcept>
#include <system_error>

#include "ads/MobileAdsManager.h"
#include "engine/core/Log.h"
#include "engine/platform/ScreenCapture.h"
#include "structure/GameContext.h"
#include "utils/GameServices.h"
#include "utils/SaveCatalogue.h"

namespace oboro {
namespace {

// The world's holds and captures pending.
struct CaptureState {
    int Holds = 0;
    int PendingCaptures = 0;
};

CaptureState& StateOf(engine::World& world) { return ContextOf(world).Kept<CaptureState>(); }

bool Exists(const std::filesystem::path& file)
{
    // With an error code a failed lookup reads as "not there" instead of throwing out of a poll.
    std::error_code error;
    return std::filesystem::exists(file, error);
}

// Polls once a frame until `done` holds; throws after the time limit.
engine::Task<> PollUntil(const engine::FrameLoop& loop, std::function<bool()> done, const char* what)
{
    double deadline = loop.Time().UnscaledTime + ScreenCapturer::TimeoutSeconds;
    while (!done()) {
        if (loop.Time().UnscaledTime >= deadline) {
            throw std::runtime_error(std::string("ScreenCapturer : ") + what + " within " +
                                     std::to_string(static_cast<int>(ScreenCapturer::TimeoutSeconds)) + " seconds");
        }
        co_await engine::Yield();
    }
}

// Hides the banner while a capture waits for its frame.
class BannerHidden {
public:
    explicit BannerHidden(engine::World& world)
        : _world(world)
    {
        if (StateOf(_world).PendingCaptures++ == 0) {
            Show(false);
        }
    }
    ~BannerHidden()
    {
        if (--StateOf(_world).PendingCaptures == 0) {
            Show(true);
        }
    }
    BannerHidden(const BannerHidden&) = delete;
    BannerHidden& operator=(const BannerHidden&) = delete;

private:
    void Show(bool shown)
    {
        MobileAdsManager* ads = MobileAdsManager::TryI(_world);
        if (ads == nullptr || ads->Banner() == nullptr) {
            return;
        }
        if (engine::BannerAdView* strip = ads->Banner()->Strip()) {
            strip->Object().SetActive(shown);
        }
    }

    engine::World& _world;
};

}  // namespace

ScreenCapturer::Hold::Hold(engine::World& world)
    : _holds(StateOf(world).Holds)
{
    ++_holds;
}
ScreenCapturer::Hold::~Hold() { --_holds; }
int ScreenCapturer::HoldCount(engine::World& world) { return StateOf(world).Holds; }

std::filesystem::path ScreenCapturer::FileName(const GameServices& services)
{
    engine::ScreenCapture* capture = services.Capture;
    if (capture == nullptr) {
        return {};
    }
    return capture->Folder() / SaveCatalogue::ScreenShotFile;
}

engine::Task<std::string> ScreenCapturer::CreateScreenShot(engine::World& world)
{
    const GameServices& services = ServicesOf(world);
    if (services.Capture == nullptr) {
        throw std::runtime_error("ScreenCapturer : the game has no screen capture");
    }
    const engine::FrameLoop& loop = world.Loop();
    CaptureState& state = StateOf(world);
    co_await PollUntil(loop, [&state] { return state.Holds == 0; }, "an earlier share did not let go of the picture");
    std::filesystem::path file = FileName(services);
    if (Exists(file)) {
        std::error_code error;
        std::filesystem::remove(file, error);
        co_await PollUntil(loop, [&file] { return !Exists(file); }, "the old screenshot was not deleted");
    }
    BannerHidden hidden(world);
    engine::ScreenCapture* capture = services.Capture;
    capture->RequestCapture(SaveCatalogue::ScreenShotFile);
    // A picture that cannot be written (a full or read-only folder) ends
    // the wait at once, with the reason the capture gave.
    std::optional<std::string> failure;
    co_await PollUntil(loop, [&] { return Exists(file) || (failure = capture->TakeFailure(file)).has_value(); },
                       "the screenshot was not written");
    if (failure) {
        throw ScreenCapturer::WriteFailed("ScreenCapturer : the screenshot could not be written: " + *failure);
    }
    co_return file.string();
}

void ScreenShotHelper::Update()
{
    if (ServicesOf(*this).WasKeyPressed(SDLK_s)) {
        Capture().Forget();
    }
}

engine::Task<> ScreenShotHelper::Capture()
{
    std::string path;
    try {
        path = co_await ScreenCapturer::CreateScreenShot(Object().GetWorld());
    } catch (const ScreenCapturer::WriteFailed&) {
        // The capture has logged it, once for a run of failures.
        co_return;
    } catch (const std::runtime_error& error) {
        if (!_failing) {
            engine::Log::Warning(error.what());
        }
        _failing = true;
        co_return;
    }
    _failing = false;
    engine::Log::Warning(path);
}

}  // namespace oboro
