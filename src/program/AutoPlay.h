#pragma once
// The game playing itself (--autoplay SEED): a monkey that reads on, turns
// skip and auto on and off, picks choices, opens the menu, the backlog, the
// chapter select, the item list and the other panels, goes back to the title
// and starts again, through the same input paths a player uses: pointer
// presses, drags, wheel turns and keys given to the input system in the
// input stage, at the places of the buttons the scenes show. A button is
// only tapped where it is the topmost thing that takes the tap, so the
// monkey can do anything a finger can and nothing a finger cannot.
//
// Every decision is drawn from its own generator, seeded with SEED, and made
// on frame-loop time: on the deterministic driver the same seed plays the
// same game. Choices are steered: a button not yet taken (by chapter and
// caption) is preferred, so over several loops every branch is taken.
//
// What it counts: lines shown (the chapter player's "Chapter ID" lines),
// choices taken, scenes visited, loops (back to the title, by the menu, the
// story's end roll or a script's way back) with each loop's peak resident
// memory, and every warning and error line. An error line fails the run, and
// so does a game that makes no progress (no line, no scene change) for
// StuckSeconds of game time.
//
// The whole-story mode (--autoplay-story) plays every loop from the first
// chapter to an end: it never takes the menu's way back to the title, picks
// no chapter but the first one (from the title, to start each loop anew),
// and makes no wild taps.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Math.h"

namespace engine {
class Application;
class Image;
}  // namespace engine

namespace oboro {

struct AutoPlaySettings {
    std::uint32_t Seed = 0;
    // Stops once this many lines were shown, or this many loops were played.
    std::optional<long long> Lines;
    std::optional<int> Loops;
    bool WholeStory = false;
};

// The shortened timings of an autoplay run: frames of 1/15 s (so every
// fade, wait, throttle and advertisement delay takes a quarter of the
// frames), and quick typing and auto delay.
struct AutoPlayTimings {
    static constexpr double FrameStepSeconds = 1.0 / 15.0;
    static constexpr float SecondsPerCharacter = 0.004f;
    static constexpr double AutoDelaySeconds = 0.3;
    static constexpr double AdLoadDelaySeconds = 0.2;
    static constexpr double AdCloseDelaySeconds = 0.5;
    static constexpr double AdCountdownSeconds = 1.0;
};

struct AutoPlayLoop {
    int Number = 0;
    long long Lines = 0;
    int Choices = 0;
    std::set<std::string> Scenes;
    std::set<std::string> Chapters;
    // How it ended: "end roll", "menu", "story" (a script's way back or a
    // chapter that ended), or "unfinished" for the loop running at the end.
    std::string Ending = "unfinished";
    long PeakResidentKilobytes = 0;
    // Resident memory and objects in the world as the next title loaded.
    long ResidentKilobytesAtTitle = 0;
    std::size_t ObjectsAtTitle = 0;
    std::uint64_t Frames = 0;
};

class AutoPlay {
public:
    // Game time without a line shown or a scene loaded after which the run fails.
    static constexpr double StuckSeconds = 300;

    // Collects log lines from here on (made before the application, so the
    // lines of its start count too) and keeps them off standard error.
    explicit AutoPlay(AutoPlaySettings settings);
    ~AutoPlay();
    // Starts playing the application's game; `windowed`: a window of the
    // player's own, which the monkey never switches to full screen.
    void Attach(engine::Application& app, bool windowed);
    AutoPlay(const AutoPlay&) = delete;
    AutoPlay& operator=(const AutoPlay&) = delete;

    // Whether a stop condition was reached (or the run failed).
    bool IsDone() const { return _done; }
    bool Failed() const { return !_errors.empty() || !_failure.empty(); }
    // Records a failure from outside (an exception out of a frame).
    void Fail(std::string why);
    long long Lines() const { return _lines; }
    int Choices() const { return _choices; }
    const std::vector<AutoPlayLoop>& Loops() const { return _loops; }
    const std::vector<std::string>& Errors() const { return _errors; }

    // The report: one line per loop, then the totals.
    void PrintReport(std::FILE* out) const;

    // Every line (chapter path, line ID) some playthrough of the story under
    // `resources` reaches, as the writers' tool explores them (none in the
    // web build, which has no writers' tool). Call it before
    // the game's stores are set up: the exploration uses scratch ones.
    static std::set<std::pair<std::string, int>> ReachableLines(const std::filesystem::path& resources);
    // The report then says which of them were played.
    void SetReachableLines(std::set<std::pair<std::string, int>> lines) { _reachable = std::move(lines); }

private:
    enum class Role;
    struct Target;
    enum class Gesture { None, Drag, CtrlHold };

    void OnFrame();
    void OnLog(engine::LogLevel level, std::string_view text);
    void Decide();
    void CollectTargets(std::vector<Target>& targets);
    void AddTarget(std::vector<Target>& targets, engine::Image* image, Role role, std::string key = {});
    bool FindPoint(engine::Image& image, engine::Vector2& point);
    int Weight(Role role) const;
    void Tap(const Target& target);
    void TapAt(engine::Vector2 point);
    void PressKey(int key);
    void StartDrag(engine::Vector2 from, engine::Vector2 to);
    bool ScrollSomething();
    void BeginLoop();
    void EndLoop(std::string ending);
    long SampleMemory();
    int Draw(int lowest, int highest);

    engine::Application* _app = nullptr;
    AutoPlaySettings _settings;
    bool _windowed = false;
    std::mt19937 _random;
    int _stageCallback = 0;
    int _dueProbe = 0;
    int _logSink = 0;

    // When the next decision is due (frame count).
    std::uint64_t _nextDecision = 0;
    Gesture _gesture = Gesture::None;
    engine::Vector2 _dragFrom;
    engine::Vector2 _dragTo;
    int _gestureFrames = 0;
    int _gestureStep = 0;

    long long _lines = 0;
    int _choices = 0;
    std::map<std::string, int> _scenesLoaded;
    std::set<std::string> _chapters;
    std::set<std::pair<std::string, int>> _played;
    std::set<std::pair<std::string, int>> _reachable;
    // Full-screen advertisements closed, by kind.
    std::map<std::string, int> _adsClosed;
    // Choice buttons by "chapter: caption": how often offered and taken.
    std::map<std::string, int> _offered;
    std::map<std::string, int> _taken;
    std::vector<AutoPlayLoop> _loops;
    bool _titleSeen = false;
    bool _endRollSeen = false;
    bool _menuTitlePressed = false;
    std::uint64_t _loopStartFrame = 0;
    bool _peakResettable = false;
    long _sampledPeak = 0;

    double _lastProgress = 0;
    std::vector<std::string> _errors;
    std::map<std::string, int> _warnings;
    std::string _failure;
    bool _done = false;
};

}  // namespace oboro
