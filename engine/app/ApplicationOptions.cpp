#include "engine/app/ApplicationOptions.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "engine/storage/CommandLine.h"

namespace engine {
namespace {

std::uint64_t ParseCount(std::string_view text, std::string_view option)
{
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument(std::string(option) + " wants a whole number, not \"" + std::string(text) + "\"");
    }
    return value;
}

std::pair<float, float> ParsePair(std::string_view text, char separator, std::string_view option)
{
    std::size_t split = text.find(separator);
    if (split == std::string_view::npos) {
        throw std::invalid_argument(std::string(option) + " wants two numbers separated by '" + separator + "'");
    }
    auto number = [&](std::string_view part) {
        float value = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (error != std::errc() || end != part.data() + part.size()) {
            throw std::invalid_argument(std::string(option) + ": \"" + std::string(part) + "\" is not a number");
        }
        return value;
    };
    return {number(text.substr(0, split)), number(text.substr(split + 1))};
}

}  // namespace

void ApplicationOptions::AddOptions(CommandLine& line, ApplicationOptions& options)
{
    CLI::App& app = line.App();
    auto backend = [&options](RenderBackend chosen) { return [&options, chosen](std::int64_t) { options.Backend = chosen; }; };
    CLI::Option* headless = app.add_flag_function("--headless", backend(RenderBackend::Offscreen),
                                                  "Run without a display or sound card (an offscreen target, a dummy "
                                                  "audio device)");
    app.add_flag_function("--hardware", backend(RenderBackend::HardwareWindow), "A window with the GPU renderer");
    app.add_flag_function("--software", backend(RenderBackend::SoftwareWindow),
                                                  "A window with SDL's software renderer (default: the GPU when there "
                                                  "is a real one, else software)");
    app.add_flag_function(
        "--fullscreen", [&options](std::int64_t) { options.Mode = WindowMode::Fullscreen; },
        "Start in full screen (F11 switches at any time)");
    app.add_option_function<std::string>(
           "--size",
           [&options](const std::string& text) {
               auto [width, height] = ParsePair(text, 'x', "--size");
               options.Size = {static_cast<int>(width), static_cast<int>(height)};
               if (options.Size.Width <= 0 || options.Size.Height <= 0) {
                   throw std::invalid_argument("--size wants a positive width and height");
               }
           },
           "Window or offscreen size (540x960)")
        ->type_name("WxH");
    app.add_option("--scene", options.Scene, "The scene to load first instead of the program's own")->type_name("NAME");
    app.add_option_function<std::string>(
           "--frames", [&options](const std::string& text) { options.Frames = ParseCount(text, "--frames"); },
           "Quit after N frames (paced at 60 Hz)")
        ->type_name("N");
    app.add_option_function<std::string>(
           "--seconds",
           [&options](const std::string& text) {
               double seconds = 0;
               auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
               if (error != std::errc() || end != text.data() + text.size() || !(seconds > 0)) {
                   throw std::invalid_argument("--seconds wants a positive number, not \"" + text + "\"");
               }
               options.Seconds = seconds;
           },
           "Quit after S seconds of real time")
        ->type_name("S");
    app.add_option("--screenshot", options.ScreenshotFile,
                   "When quitting, draw the last frame again and save it as a PNG file")
        ->type_name("FILE");
    auto points = [](std::vector<Vector2>& into, const char* option) {
        return [&into, option](const std::vector<std::string>& texts) {
            for (const std::string& text : texts) {
                auto [x, y] = ParsePair(text, ',', option);
                into.push_back({x, y});
            }
        };
    };
    app.add_option_function<std::vector<std::string>>("--press", points(options.Presses, "--press"),
                                                      "Push a left-button press at canvas point X,Y in frame 2")
        ->type_name("X,Y");
    app.add_option_function<std::vector<std::string>>("--click", points(options.Clicks, "--click"),
                                                      "Push a press and release at canvas point X,Y in frame 2")
        ->type_name("X,Y");
    app.add_flag("--report", options.Report, "When quitting, print start-up, memory, CPU and frame-time figures");
    app.add_flag_function(
           "--no-draw", [&options](std::int64_t) { options.Draw = false; },
           "Draw no frame unless a screenshot or a capture asks for one")
        ->needs(headless);
}

void ApplicationOptions::Finish(const CommandLine& line)
{
    DataFolder = line.DataFolder();
}

ApplicationOptions ApplicationOptions::Parse(int argc, const char* const* argv, std::filesystem::path resourceFolder)
{
    ApplicationOptions options;
    if (argc > 0 && argv[0] != nullptr) {
        // The program's own name titles its window and its usage.
        options.Title = std::filesystem::path(argv[0]).filename().string();
    }
    options.ResourceFolder = std::move(resourceFolder);
    CommandLine line(options.Title, "", OBORO_VERSION);
    AddOptions(line, options);
    line.Parse(argc, argv);
    options.Finish(line);
    return options;
}

}  // namespace engine
