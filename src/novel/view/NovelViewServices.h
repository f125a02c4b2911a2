#pragma once
// What the novel screen's views take from the program: the audio manager
// (the click sound), the sprite cache (portraits), the input system (keys),
// and the device services of the ending (store page, mail, share). Every
// pointer may be null: a view without audio is silent, without sprites it
// shows plain rectangles, without input it answers taps only, and without a
// device service that step of the ending is skipped.
//
// The scene builder fills one of these from the application and passes it
// to the views' builders; tests pass recording services.

#include <filesystem>
#include <string>

namespace engine {
class AudioManager;
class InputSystem;
class MailComposer;
class ShareFacility;
class SpriteCache;
class UrlOpener;
}  // namespace engine

namespace oboro {

// Sort orders of the novel screen's canvases. Dialogs opened over the
// screen (menu, backlog, title card) sit at 500 and above.
namespace NovelCanvasOrder {
inline constexpr int Stage = 0;
inline constexpr int Text = 10;
inline constexpr int Choices = 20;
inline constexpr int Ending = 30;
}  // namespace NovelCanvasOrder

struct NovelViewServices {
    engine::AudioManager* Audio = nullptr;
    engine::SpriteCache* Sprites = nullptr;
    engine::InputSystem* Input = nullptr;
    engine::UrlOpener* Urls = nullptr;
    engine::MailComposer* Mail = nullptr;
    engine::ShareFacility* Share = nullptr;
    // The folder whose "/Ending.jpg" goes with the share post.
    std::filesystem::path StreamingAssets;
};

}  // namespace oboro
