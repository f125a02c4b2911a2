#pragma once
// The options every game process takes, on top of those of every program.
//
// Options (with --data-dir, --help and --version of every program,
// engine/storage/CommandLine.h):
//   --headless          offscreen target, dummy audio device, no video subsystem
//   --hardware          a window with the accelerated renderer
//   --software          a window with SDL's software renderer
//                       (default: the GPU when there is a real one, else
//                       software; RenderTarget.h says how it is told)
//   --fullscreen        start in fullscreen (F11 toggles it at any time)
//   --size WxH          window or offscreen size (540x960)
//   --scene NAME        the scene to load first (the program gives a default)
//   --frames N          quit after N frames (paced at 60 Hz: such a run never sleeps idle)
//   --seconds S         quit after S seconds of real time
//   --screenshot FILE   when quitting, draw the last frame again and save it as PNG
//   --press X,Y         push a left-button press at canvas point X,Y in frame 2
//   --click X,Y         push a press and release at canvas point X,Y in frame 2
//   --report            when quitting, print start-up, memory, CPU and frame-time figures
//   --no-draw           (with --headless) draw no frame unless a screenshot or a capture asks
//                       for one, decode a picture only for such a frame, and play no sound
//                       (the sounds' model keeps their timing): for runs nobody watches
// An unknown option throws std::invalid_argument with the usage.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RenderTarget.h"

namespace engine {

class CommandLine;

struct ApplicationOptions {
    std::filesystem::path DataFolder;
    std::filesystem::path ResourceFolder;
    RenderBackend Backend = RenderBackend::Automatic;
    WindowMode Mode = WindowMode::Windowed;
    PixelSize Size{540, 960};
    // The window's title; Parse makes it the program's name.
    std::string Title;
    std::string Scene;
    std::optional<std::uint64_t> Frames;
    std::optional<double> Seconds;
    std::filesystem::path ScreenshotFile;
    std::vector<Vector2> Presses;
    std::vector<Vector2> Clicks;
    bool Report = false;
    bool Draw = true;

    // Adds the options above to a program's command line; each is written
    // into `options` as it parses. Finish then takes the data folder.
    static void AddOptions(CommandLine& line, ApplicationOptions& options);
    void Finish(const CommandLine& line);
    // A program that takes these options alone; `resourceFolder` is the
    // build's default. Throws as CommandLine::Parse does.
    static ApplicationOptions Parse(int argc, const char* const* argv, std::filesystem::path resourceFolder);
};

}  // namespace engine
