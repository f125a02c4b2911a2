#include "utils/ScreenCapturer.h"

#include <SDL_keycode.h>

#include <stdexcept>
#include <system_error>

#include "ads/MobileAdsManager.h"
#include "engine/core/Log.h"
#include "engine/platform/ScreenCapture.h"
#include "utils/GameServices.h"
#include "utils/SaveCatalogue.h"

namespace oboro {
namespace {

int holds = 0;
int pendingCaptures = 0;

bool Exists(const std::filesystem::path& file)
{
    std::error_code error;
    return std::filesystem::exists(file, error);
}

// Polls once a frame until `done` holds; throws after the time limit.
engine::Task<> PollUntil(std::function<bool()> done, const char* what)
{
    double deadline = engine::FrameLoop::Current().Time().UnscaledTime + ScreenCapturer::TimeoutSeconds;
    while (!done()) {
        if (engine::FrameLoop::Current().Time().UnscaledTime >= deadline) {
            throw std::runtime_error(std::string("ScreenCapturer : ") + what + " within " +
                                     std::to_string(static_cast<int>(ScreenCapturer::TimeoutSeconds)) + " seconds");
        }
        co_await engine::Yield();
    }
}

// Hides the banner while a capture waits for its frame.
class BannerHidden {
public:
    BannerHidden()
    {
        if (pendingCaptures++ == 0) {
            Show(false);
        }
    }
    ~BannerHidden()
    {
        if (--pendingCaptures == 0) {
            Show(true);
        }
    }
    BannerHidden(const BannerHidden&) = delete;
    BannerHidden& operator=(const BannerHidden&) = delete;

private:
    static void Show(bool shown)
    {
        MobileAdsManager* ads = MobileAdsManager::TryI();
        if (ads == nullptr || ads->Banner() == nullptr) {
            return;
        }
        if (engine::BannerAdView* strip = ads->Banner()->Strip()) {
            strip->Object().SetActive(shown);
        }
    }
};

}  // namespace

ScreenCapturer::Hold::Hold() { ++holds; }
ScreenCapturer::Hold::~Hold() { --holds; }
int ScreenCapturer::HoldCount() { return holds; }

std::filesystem::path ScreenCapturer::FileName(const GameServices& services)
{
    engine::ScreenCapture* capture = services.Capture;
    if (capture == nullptr) {
        return {};
    }
    return capture->Folder() / SaveCatalogue::ScreenShotFile;
}

engine::Task<std::string> ScreenCapturer::CreateScreenShot(const GameServices& services)
{
    if (services.Capture == nullptr) {
        throw std::runtime_error("ScreenCapturer : the game has no screen capture");
    }
    co_await PollUntil([] { return holds == 0; }, "an earlier share did not let go of the picture");
    std::filesystem::path file = FileName(services);
    if (Exists(file)) {
        std::error_code error;
        std::filesystem::remove(file, error);
        co_await PollUntil([&file] { return !Exists(file); }, "the old screenshot was not deleted");
    }
    BannerHidden hidden;
    engine::ScreenCapture* capture = services.Capture;
    capture->RequestCapture(SaveCatalogue::ScreenShotFile);
    // A picture that cannot be written (a full or read-only folder) ends
    // the wait at once, with the reason the capture gave.
    std::optional<std::string> failure;
    co_await PollUntil([&] { return Exists(file) || (failure = capture->TakeFailure(file)).has_value(); },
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
        path = co_await ScreenCapturer::CreateScreenShot(ServicesOf(*this));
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
