/*
 * Rereads a chapter's file and refreshes what the caches hold for it, giving back an error text or
 * an empty string. ReloadChapter parses into a temporary Chapter and collects the paths its lines
 * use; the chapter being played is not touched, so the caller has to start it again. The other two
 * functions work as a pair: one builds a hidden message strip, the other fills it and switches it
 * on or off.
 */
#include "novel/ChapterReload.h"

#include <set>

#include "csv_reader/CsvReader.h"
#include "engine/resources/SpriteCache.h"
#include "engine/resources/TemplateLibrary.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"
#include "novel/model/Chapter.h"

namespace oboro {
namespace {

// Above the ending layers and the dialogs the novel screen opens.
constexpr int MessageSortOrder = 900;

}  // namespace

std::string ReloadChapter(const engine::ResourceRoot& resources, engine::SpriteCache* sprites,
                          engine::TemplateLibrary* templates, const std::string& chapterPath, int lineId)
{
    Chapter chapter(chapterPath, lineId);
    try {
        CsvReader(resources).Read(chapterPath, chapter);
    } catch (const std::exception& error) {
        return error.what();
    }
    bool hasLine = false;
    // Sets, because several lines can share a picture or template and one reload of each is
    // enough.
    std::set<std::string> pictures;
    std::set<std::string> templatePaths;
    for (const Conversation& line : chapter.Values()) {
        hasLine = hasLine || line.ID == lineId;
        if (!line.ImagePath.empty() && line.ImagePath != "Disable") {
            pictures.insert(line.ImagePath);
        }
        if (!line.BackgroundPath.empty()) {
            templatePaths.insert(line.BackgroundPath);
        }
        for (const ConversationMethod& method : line.Methods) {
            if (method.Name == "ItemDisplay" && !method.Args.empty() && !method.Args[0].empty()) {
                templatePaths.insert(method.Args[0]);
            }
        }
    }
    if (!hasLine) {
        return chapterPath + ": line ID " + std::to_string(lineId) + " is no longer in the chapter";
    }
    try {
        // A template brings sprites that the lines need not name. They are taken from the text on
        // disk, so one newly added to the template counts too; a template without text is passed
        // over here.
        for (const std::string& path : templatePaths) {
            if (auto text = resources.TryReadText(path)) {
                for (const std::string& sprite : engine::TemplateLibrary::SpritesOf(*text, path)) {
                    pictures.insert(sprite);
                }
            }
        }
        // Up to here files were only read, so an earlier return leaves both caches as they were.
        if (sprites != nullptr) {
            for (const std::string& path : pictures) {
                sprites->Reload(path);
            }
        }
        if (templates != nullptr) {
            for (const std::string& path : templatePaths) {
                templates->Reload(path);
            }
        }
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

engine::RichTextLabel& BuildReloadMessage(engine::GameObject& root)
{
    engine::GameObject& canvas = root.CreateChild("ReloadMessage");
    engine::RectTransform::Require(canvas).Stretch();
    canvas.AddComponent<engine::Canvas>().SetSortOrder(MessageSortOrder);
    engine::GameObject& strip = canvas.CreateChild("Strip");
    auto& transform = engine::RectTransform::Require(strip);
    // With anchors and pivot on the top edge and a width delta of 0, the strip spans the full
    // width, from 150 to 410 units below the top.
    transform.SetAnchors({0, 1}, {1, 1});
    transform.SetPivot({0.5f, 1});
    // Below the menu button, which stays visible and usable.
    transform.SetAnchoredPosition({0, -150});
    transform.SetSizeDelta({0, 260});
    auto& backdrop = strip.AddComponent<engine::Image>();
    backdrop.SetColor({0.45f, 0.05f, 0.05f, 0.92f});
    backdrop.SetReceivesClicks(engine::ClickReceiving::Ignores);
    engine::GameObject& textObject = strip.CreateChild("Text");
    auto& textTransform = engine::RectTransform::Require(textObject);
    textTransform.Stretch();
    textTransform.SetSizeDelta({-60, -40});
    auto& label = textObject.AddComponent<engine::RichTextLabel>();
    engine::TextStyle style;
    style.DefaultSize = 34;
    style.DefaultColor = engine::Color::White();
    style.Vertical = engine::VerticalAlignment::Middle;
    label.SetStyle(style);
    canvas.SetActive(false);
    return label;
}

void ShowReloadMessage(engine::RichTextLabel& message, const std::string& text)
{
    // The label's markup must not read tags out of a file's error.
    std::string plain;
    // Going byte by byte works for UTF-8: the byte of '<' never occurs inside a longer character,
    // so Japanese text passes unchanged.
    for (char c : text) {
        plain += c == '<' ? std::string("＜") : std::string(1, c);
    }
    message.SetText(text.empty() ? std::string() : "F5: " + plain);
    // The label sits in Strip and Strip in the ReloadMessage canvas, so two parents up is the
    // object that BuildReloadMessage switched off. An empty text hides it again.
    message.Object().Parent()->Parent()->SetActive(!text.empty());
}

}  // namespace oboro
