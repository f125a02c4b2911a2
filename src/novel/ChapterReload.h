#pragma once
// F5 while the story plays, for writers: the current chapter file is read
// again from disk, with the pictures and templates its lines show, and the
// novel screen plays it again from the line on screen, flags, items and the
// choices' saved state kept; the portrait stays, and the item pictures are
// set back to how they were when that line began, so the line's own methods
// put a picture up or take it down once. A chapter that no longer reads (or no longer
// has the line) is reported on screen and in the log, and the old version
// plays on.

#include <string>

#include "engine/scene/World.h"

namespace engine {
class ResourceRoot;
class RichTextLabel;
class SpriteCache;
class TemplateLibrary;
}  // namespace engine

namespace oboro {

// Reads `chapterPath` afresh and checks that it still has line `lineId`;
// then reads again every picture (ImagePath, the templates' sprites) and
// template (BackgroundImagePath, ItemDisplay) of its lines that is already
// loaded. Returns the error, or the empty string when the chapter can be
// played again. Caches may be null.
std::string ReloadChapter(const engine::ResourceRoot& resources, engine::SpriteCache* sprites,
                          engine::TemplateLibrary* templates, const std::string& chapterPath, int lineId);

// The on-screen message of a reload that failed: a strip near the top, over
// everything but clear of the menu button, hidden until it has something to
// say. Taps go through it.
engine::RichTextLabel& BuildReloadMessage(engine::GameObject& root);
void ShowReloadMessage(engine::RichTextLabel& message, const std::string& text);

}  // namespace oboro
