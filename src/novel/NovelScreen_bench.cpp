// Memory of the novel screen over the whole shipped story, read in skip
// mode through the real scene in the program's shell (headless, software
// renderer drawing every frame that changed, at 1080 x 1920, and at the
// window's own 540 x 960 in WholeStoryAtTheWindowSize; at 1080 x 1920 with
// the frames 1/60 s apart in real time, as the game runs them, in
// WholeStoryAtTheGamesPace and at 540 x 960 in WindowSizedStoryAtTheGamesPace,
// for the figures with goals): resident memory after each
// chapter change, the highest of those readings, and the growth from the
// third chapter to the last; the peak of the whole run (the kernel's
// high-water mark) and what the engine held at the frame resident memory
// was highest (textures; pictures ahead, the decodes on their way
// included, so they may pass the textures; the glyph atlas; the offscreen
// pictures such as the fade layer; decoded sounds); the scene's object
// count at each chapter start (flat when nothing is left behind) and the
// pictures the sprite cache knows at the end.
//
// The growth is read twice. At the frame a chapter starts (the figure with
// the goal): the previous chapter's pictures and sounds, the chapter card
// and the decodes on their way are all there at once, and which of them is
// depends on the decode worker's timing (one run on a busy machine read
// 12.7 MB where the others read 2.4-2.5). And as the median of readings
// every half second while each chapter plays: what the chapter holds, for
// telling a real growth from a moment's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "engine/core/Log.h"
#include "engine/storage/TemporaryFolder.h"
#include "engine/app/Application.h"
#include "engine/core/FrameDriver.h"
#include "game_initializer/GameInitializer.h"
#include "novel/ChapterDialogSceneManager.h"
#include "novel/NovelSceneManager.h"
#include "novel/ProgressStore.h"
#include "utils/EncryptedPreferences.h"
#include "utils/JsonClient.h"

namespace {

using namespace engine;
using namespace oboro;

// Resident memory from /proc/self/statm (cheap enough to read every frame).
double ResidentMegabytesNow()
{
    std::ifstream statm("/proc/self/statm");
    double size = 0;
    double resident = 0;
    statm >> size >> resident;
    return resident * 4096 / (1 << 20);
}

// What the engine's own holdings were at the moment memory was highest.
struct Holdings {
    double Resident = 0;
    double Textures = 0;
    double Ahead = 0;
    double Glyphs = 0;
    double Offscreen = 0;
    double Sounds = 0;
};

Holdings HoldingsNow(Application& app, double resident)
{
    constexpr double mb = 1 << 20;
    Holdings now;
    now.Resident = resident;
    now.Textures = static_cast<double>(app.Sprites().ResidentBytes()) / mb;
    now.Ahead = static_cast<double>(app.Sprites().AheadBytes()) / mb;
    now.Glyphs = static_cast<double>(app.Renderer().Glyphs().Bytes()) / mb;
    now.Offscreen = static_cast<double>(app.Renderer().FadeLayerBytes() + app.Renderer().CompositeLayerBytes() +
                                        app.Renderer().StretchedBytes()) /
                    mb;
    now.Sounds = static_cast<double>(app.Audio().DecodedBytes()) / mb;
    return now;
}

// A figure of /proc/self/status in megabytes ("VmRSS:", "VmHWM:").
double StatusMegabytes(std::string_view name)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == name) {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
    }
    return 0;
}

double ResidentMegabytes() { return StatusMegabytes("VmRSS:"); }
// The kernel's own peak of resident memory over the whole process so far.
double PeakResidentMegabytes() { return StatusMegabytes("VmHWM:"); }

bool Pressable(RectTransform* entry)
{
    if (entry == nullptr || !entry->Object().ActiveInHierarchy()) return false;
    auto* button = entry->GetComponent<Button>();
    return button != nullptr && button->Interactable();
}

void PressFirst(std::vector<RectTransform*>& entries)
{
    for (RectTransform* entry : entries) {
        if (Pressable(entry)) {
            entry->GetComponent<Button>()->NotifyClick();
            return;
        }
    }
}

// `paced`: each frame starts 1/60 s after the one before, in real time, as
// the game's loop runs them in skip mode; otherwise frames run back to back,
// a hundred times faster than a display shows them, so the decode worker has
// a hundredth of the frames it has in the game to get a picture ready.
// `saves`: a save to a slot the moment each new background shows, the
// latest a save's thumbnail can find its pictures ready.
enum class Saves { None, AtEachNewBackground };

void PlayWholeStory(benchmark::State& state, const char* size, bool paced = false, Saves saves = Saves::None)
{
    for (auto _ : state) {
        LogCapture quiet;
        TemporaryFolder folder;
        // The program's own shell, headless, so pictures and sounds are
        // released after scene unloads as in the game.
        std::string data = folder.Path().string();
        const char* argv[] = {"bench", "--headless", "--size", size, "--data-dir", data.c_str(), "--report"};
        Application app(ApplicationOptions::Parse(7, argv, OBORO_RESOURCE_DIR));
        EncryptedPreferences::UseStore(&app.Preferences());
        JsonClient::UseDataFolder(app.Folders().PersistentData());
        // Skip reads every line, read before or not ("すべて").
        SetSkipStopsAtUnread(false);
        World& world = app.GetWorld();
        RegisterStartupScenes(world, InitializerSetting::Create(GameInitializerType::NovelMock, {},
                                                                {"NovelData/Chapter0", 0}));
        NovelSceneServices services;
        services.Views.Audio = &app.Audio();
        services.Views.Sprites = &app.Sprites();
        services.Resources = &app.Resources();
        services.Templates = &app.Templates();
        services.Jobs = &app.Jobs();
        services.Credits = CreditsContent::Parse(app.Resources().ReadText("Data/Credits"));
        RegisterNovelScenes(world, std::move(services));
        world.LoadSceneAsync("GameInitializer", LoadMode::Single);
        DeterministicDriver driver(app.Loop());

        std::vector<double> perChapter;
        std::vector<double> objectsPerChapter;
        std::vector<double> texturesPerChapter;
        std::vector<std::vector<double>> samplesPerChapter;
        std::string chapter;
        std::vector<double> lineStateMs;
        std::string savedBackground;
        std::vector<double> saveMs;
        NovelSceneManager* savingScreen = nullptr;
        std::size_t taken = 0;
        // The first screen's lifetime ends when the story goes back to the start.
        std::optional<CancellationToken> first;
        Holdings atPeak;
        long long frames = 0;
        auto start = std::chrono::steady_clock::now();
        for (; frames < 60LL * 60 * 30; ++frames) {
            driver.Step();
            if (double resident = ResidentMegabytesNow(); resident > atPeak.Resident) {
                atPeak = HoldingsNow(app, resident);
            }
            if (paced) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(16667 * (frames + 1)));
            }
            auto* screen = world.FindObjectOfType<NovelSceneManager>();
            if (screen == nullptr) continue;
            if (!first) first = screen->GetLifetime().Token();
            if (first->IsCancellationRequested()) break;
            for (std::size_t i = lineStateMs.size(); i < screen->LineStateMilliseconds().size(); ++i) {
                lineStateMs.push_back(screen->LineStateMilliseconds()[i]);
            }
            if (saves == Saves::AtEachNewBackground) {
                auto* shown = world.FindObjectOfType<NovelDisplayPresenter>();
                if (shown != nullptr && shown->Stage().Background != savedBackground &&
                    !shown->Stage().Background.empty()) {
                    savedBackground = shown->Stage().Background;
                    screen->SaveToSlot(1 + static_cast<int>(saveMs.size()) % 24);
                }
                if (screen != savingScreen) {
                    savingScreen = screen;
                    taken = 0;
                }
                std::vector<float> done = screen->SaveMilliseconds();
                taken = std::min(taken, done.size());
                saveMs.insert(saveMs.end(), done.begin() + static_cast<std::ptrdiff_t>(taken), done.end());
                taken = done.size();
            }
            if (screen->CurrentChapter() != chapter) {
                chapter = screen->CurrentChapter();
                perChapter.push_back(ResidentMegabytes());
                texturesPerChapter.push_back(static_cast<double>(app.Sprites().ResidentBytes()) / (1 << 20));
                objectsPerChapter.push_back(static_cast<double>(world.ObjectCount()));
                samplesPerChapter.emplace_back();
            }
            if (frames % 30 == 0 && !samplesPerChapter.empty()) {
                samplesPerChapter.back().push_back(ResidentMegabytes());
            }
            if (frames % 6 != 0) continue;
            auto* display = world.FindObjectOfType<NovelDisplayView>();
            auto* presenter = world.FindObjectOfType<NovelDisplayPresenter>();
            if (auto* card = world.FindObjectOfType<ChapterDialogSceneManager>()) card->background->NotifyClick();
            if (auto* v = world.FindObjectOfType<SelectView>(); v && v->IsSelecting()) {
                (Pressable(v->select1) ? v->select1 : v->select2)->GetComponent<Button>()->NotifyClick();
            }
            if (auto* v = world.FindObjectOfType<Select3View>(); v && v->IsSelecting()) PressFirst(v->select);
            if (auto* v = world.FindObjectOfType<Select4View>(); v && v->IsSelecting()) PressFirst(v->select);
            if (auto* v = world.FindObjectOfType<Select5View>(); v && v->IsSelecting()) PressFirst(v->select);
            if (auto* r = world.FindObjectOfType<EndingReviewView>()) {
                for (Button* no : {r->introNo, r->reviewNo, r->shareNo, r->mailNo}) {
                    if (no != nullptr && no->Object().ActiveInHierarchy()) no->NotifyClick();
                }
            }
            // Skip back on whenever a choice switched it off.
            if (display != nullptr && presenter != nullptr && display->skipButton != nullptr &&
                frames % 60 == 0) {
                auto* label = display->skipButton->Object().GetComponentInChildren<RichTextLabel>(true);
                if (label != nullptr && label->Style().DefaultColor.R > 0.9f) {  // white: skip is off
                    display->skipButton->NotifyClick();
                }
            }
        }
        double peak = perChapter.empty() ? 0 : *std::max_element(perChapter.begin(), perChapter.end());
        state.counters["chapters"] = static_cast<double>(perChapter.size());
        state.counters["frames"] = static_cast<double>(frames);
        state.counters["rss-first-MB"] = perChapter.empty() ? 0 : perChapter.front();
        state.counters["rss-peak-MB"] = peak;
        // The peak over the whole run (the kernel's high-water mark: the
        // process runs this benchmark alone under ./bench), and what the
        // engine held at the frame resident memory was highest.
        state.counters["rss-whole-run-peak-MB"] = PeakResidentMegabytes();
        state.counters["at-peak-rss-MB"] = atPeak.Resident;
        state.counters["at-peak-textures-MB"] = atPeak.Textures;
        state.counters["at-peak-ahead-MB"] = atPeak.Ahead;
        state.counters["at-peak-glyphs-MB"] = atPeak.Glyphs;
        state.counters["at-peak-offscreen-MB"] = atPeak.Offscreen;
        state.counters["at-peak-sounds-MB"] = atPeak.Sounds;
        state.counters["rss-growth-3rd-to-last-MB"] =
            perChapter.size() > 3 ? perChapter.back() - perChapter[2] : 0;
        auto median = [](std::vector<double> samples) {
            if (samples.empty()) return 0.0;
            auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
            std::nth_element(samples.begin(), middle, samples.end());
            return *middle;
        };
        // What keeping the reading state costs the frame of each line shown.
        state.counters["line-state-ms-median"] = median(lineStateMs);
        state.counters["line-state-ms-max"] =
            lineStateMs.empty() ? 0 : *std::max_element(lineStateMs.begin(), lineStateMs.end());
        state.counters["line-states"] = static_cast<double>(lineStateMs.size());
        if (saves != Saves::None) {
            // From the press until the record and its thumbnail are on disk.
            state.counters["save-ms-median"] = median(saveMs);
            state.counters["save-ms-max"] = saveMs.empty() ? 0 : *std::max_element(saveMs.begin(), saveMs.end());
            state.counters["saves"] = static_cast<double>(saveMs.size());
        }
        state.counters["rss-growth-3rd-to-last-median-MB"] =
            samplesPerChapter.size() > 3 ? median(samplesPerChapter.back()) - median(samplesPerChapter[2]) : 0;
        auto [fewest, most] = std::minmax_element(objectsPerChapter.begin(), objectsPerChapter.end());
        state.counters["objects-min"] = objectsPerChapter.empty() ? 0 : *fewest;
        state.counters["objects-max"] = objectsPerChapter.empty() ? 0 : *most;
        state.counters["sprites-cached"] = static_cast<double>(app.Sprites().Count());
        // Of that memory, the textures held (shown, kept within the budget,
        // decoded ahead for the coming lines), at the same moments.
        state.counters["textures-peak-MB"] =
            texturesPerChapter.empty() ? 0 : *std::max_element(texturesPerChapter.begin(), texturesPerChapter.end());
        state.counters["textures-growth-3rd-to-last-MB"] =
            texturesPerChapter.size() > 3 ? texturesPerChapter.back() - texturesPerChapter[2] : 0;
        // The program's own report of the playthrough (decodes on the frame
        // thread, the longest frame that put up a picture, memory, CPU).
        app.PrintReport();
        EncryptedPreferences::UseStore(nullptr);
    }
}
void WholeStoryInSkipMode(benchmark::State& state) { PlayWholeStory(state, "1080x1920"); }
void WholeStoryAtTheWindowSize(benchmark::State& state) { PlayWholeStory(state, "540x960"); }
void WholeStoryAtTheGamesPace(benchmark::State& state) { PlayWholeStory(state, "1080x1920", true); }
void WindowSizedStoryAtTheGamesPace(benchmark::State& state) { PlayWholeStory(state, "540x960", true); }
void WindowSizedStorySavedAtEachNewBackground(benchmark::State& state)
{
    PlayWholeStory(state, "540x960", true, Saves::AtEachNewBackground);
}
BENCHMARK(WholeStoryInSkipMode)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(WholeStoryAtTheWindowSize)->Iterations(1)->Unit(benchmark::kSecond);
// About two minutes each: the story's 6,700 frames at 60 a second.
BENCHMARK(WholeStoryAtTheGamesPace)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(WindowSizedStoryAtTheGamesPace)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(WindowSizedStorySavedAtEachNewBackground)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
