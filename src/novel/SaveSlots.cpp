#include "novel/SaveSlots.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/storage/Files.h"
#include "engine/storage/ResourceRoot.h"
#include "novel/ProgressStore.h"
#include "utils/JsonClient.h"

namespace oboro::SaveSlots {
namespace {

constexpr engine::Vector2 Canvas{1080, 1920};
// Where the portrait stands on the canvas (CharacterView: 960 x 1440,
// centred, 80 below the middle at height 0).
constexpr float PortraitWidth = 960;
constexpr float PortraitHeight = 1440;

std::filesystem::path SlotFolder() { return JsonClient::GetFilePath("Slot").parent_path(); }

// A slot's pictures are named after its record, scrambled like the record's
// own file name, with a random part so no generation's picture is
// overwritten. Pictures saved before were named after the plain key; they
// are still read through the name their record gives, and removed with the
// others.
std::string PicturePrefix(int slot) { return JsonClient::FilePathOf(SlotKey(slot), true).stem().string() + "-"; }

std::string PictureName(int slot)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    return PicturePrefix(slot) + suffix + ".png";
}

bool IsPictureOf(int slot, const std::string& name)
{
    return name.ends_with(".png") && (name.starts_with(PicturePrefix(slot)) || name.starts_with(SlotKey(slot) + "-"));
}

// The colour of a template's "#rrggbb".
std::optional<engine::Color> ParseColor(const std::string& text)
{
    unsigned int r = 0, g = 0, b = 0;
    if (text.size() == 7 && text[0] == '#' && std::sscanf(text.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3) {
        return engine::Color{r / 255.0f, g / 255.0f, b / 255.0f, 1};
    }
    return std::nullopt;
}

}  // namespace

std::string SlotKey(int slot)
{
    if (slot == QuickSlot) {
        return "QuickSave";
    }
    if (slot < 1 || slot > SlotCount) {
        throw std::out_of_range("there is no save slot " + std::to_string(slot));
    }
    char key[16];
    std::snprintf(key, sizeof key, "SaveSlot%02d", slot);
    return key;
}

namespace {

struct Background {
    std::optional<std::string> Sprite;
    engine::Color Fill{0, 0, 0, 1};
};

// A background template is a picture or a plain colour over the canvas.
std::optional<Background> ReadBackground(const std::string& path, const engine::ResourceRoot& resources)
{
    try {
        std::optional<std::filesystem::path> file = resources.TryResolve(path, engine::ResourceKind::Template);
        if (!file) {
            return std::nullopt;
        }
        nlohmann::json json = nlohmann::json::parse(engine::ReadWholeFile(*file, 1 << 20), nullptr, false);
        Background background;
        const nlohmann::json* image = json.is_object() && json.contains("image") ? &json["image"] : nullptr;
        if (image != nullptr && image->contains("sprite") && (*image)["sprite"].is_string()) {
            background.Sprite = (*image)["sprite"].get<std::string>();
        } else if (image != nullptr && image->contains("color") && (*image)["color"].is_string()) {
            background.Fill = ParseColor((*image)["color"].get<std::string>()).value_or(background.Fill);
        }
        return background;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The pictures of an item template (Items/*.json) as thumbnail layers,
// placed as the item display puts them up: over the whole canvas, every
// object centred on its parent at its position (y up), at its size. An
// object placed any other way (anchors, pivot, stretch, scale, rotation) is
// left out with its children rather than drawn in the wrong place, and so
// is a template that does not read (the line that showed it said why).
void AddItemLayers(const nlohmann::json& object, engine::Vector2 parentCentre, float parentAlpha,
                   const engine::ResourceRoot& resources, std::vector<engine::ThumbnailLayer>& layers, int depth = 0)
{
    if (!object.is_object() || depth > 8) {
        return;
    }
    for (const char* key : {"anchorMin", "anchorMax", "pivot", "stretch", "scale", "rotation"}) {
        if (object.contains(key)) {
            return;
        }
    }
    if (object.value("active", true) == false) {
        return;
    }
    auto pair = [&](const char* key, engine::Vector2 fallback) {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_array() || found->size() != 2 || !(*found)[0].is_number() ||
            !(*found)[1].is_number()) {
            return fallback;
        }
        return engine::Vector2{(*found)[0].get<float>(), (*found)[1].get<float>()};
    };
    engine::Vector2 position = pair("position", {0, 0});
    engine::Vector2 size = pair("size", {100, 100});
    engine::Vector2 centre{parentCentre.X + position.X, parentCentre.Y - position.Y};
    float alpha = parentAlpha;
    if (const auto image = object.find("image"); image != object.end() && image->is_object()) {
        if (const auto opacity = image->find("opacity"); opacity != image->end() && opacity->is_number()) {
            alpha *= opacity->get<float>();
        }
        if (const auto sprite = image->find("sprite"); sprite != image->end() && sprite->is_string()) {
            if (auto file = resources.TryResolve(sprite->get<std::string>(), engine::ResourceKind::Sprite)) {
                layers.push_back({*file, {}, centre.X - size.X / 2, centre.Y - size.Y / 2, size.X, size.Y, alpha});
            }
        }
    }
    if (const auto children = object.find("children"); children != object.end() && children->is_array()) {
        for (const nlohmann::json& child : *children) {
            AddItemLayers(child, centre, alpha, resources, layers, depth + 1);
        }
    }
}

void AddItemLayers(const std::string& path, const engine::ResourceRoot& resources,
                   std::vector<engine::ThumbnailLayer>& layers)
{
    try {
        std::optional<std::filesystem::path> file = resources.TryResolve(path, engine::ResourceKind::Template);
        if (file) {
            AddItemLayers(nlohmann::json::parse(engine::ReadWholeFile(*file, 1 << 20)), {Canvas.X / 2, Canvas.Y / 2},
                          1, resources, layers);
        }
    } catch (const std::exception&) {
    }
}

engine::CanvasRect PortraitPlace(const StageSnapshot& stage)
{
    float centreY = Canvas.Y / 2 - stage.PortraitY;
    return {(Canvas.X - PortraitWidth) / 2, centreY - PortraitHeight / 2, PortraitWidth, PortraitHeight};
}

}  // namespace

std::vector<std::pair<std::string, engine::CanvasRect>> StagePictures(const StageSnapshot& stage,
                                                                      const engine::ResourceRoot& resources)
{
    std::vector<std::pair<std::string, engine::CanvasRect>> pictures;
    if (!stage.Background.empty()) {
        if (std::optional<Background> background = ReadBackground(stage.Background, resources); background && background->Sprite) {
            pictures.push_back({*background->Sprite, {0, 0, Canvas.X, Canvas.Y}});
        }
    }
    if (!stage.Portrait.empty() && stage.PortraitAlpha > 0) {
        pictures.push_back({stage.Portrait, PortraitPlace(stage)});
    }
    return pictures;
}

std::vector<engine::ThumbnailLayer> ThumbnailLayers(const StageSnapshot& stage, const engine::ResourceRoot& resources)
{
    std::vector<engine::ThumbnailLayer> layers;
    if (!stage.Background.empty()) {
        if (std::optional<Background> background = ReadBackground(stage.Background, resources)) {
            engine::ThumbnailLayer layer{{}, background->Fill, 0, 0, Canvas.X, Canvas.Y, 1};
            if (background->Sprite) {
                if (auto file = resources.TryResolve(*background->Sprite, engine::ResourceKind::Sprite)) {
                    layer.File = *file;
                }
            }
            layers.push_back(layer);
        }
    }
    if (!stage.Portrait.empty()) {
        if (auto file = resources.TryResolve(stage.Portrait, engine::ResourceKind::Sprite)) {
            engine::CanvasRect place = PortraitPlace(stage);
            layers.push_back({*file, {}, place.X, place.Y, place.Width, place.Height, stage.PortraitAlpha});
        }
    }
    for (const std::string& item : stage.ItemPictures) {
        AddItemLayers(item, resources, layers);
    }
    return layers;
}

void WriteSlot(int slot, const ReadingSnapshot& snapshot, const std::string& savedAt,
               const std::vector<engine::ThumbnailLayer>& layers, engine::ThumbnailPictures* pictures)
{
    WriteSlotWithPicture(slot, snapshot, savedAt,
                         engine::ComposeThumbnailPng(layers, Canvas, ThumbnailWidth, ThumbnailHeight, pictures));
}

void PrepareThumbnail(const std::vector<engine::ThumbnailLayer>& layers, engine::ThumbnailPictures& pictures)
{
    pictures.Prepare(layers, Canvas, ThumbnailWidth, ThumbnailHeight);
}

void WriteSlotWithPicture(int slot, const ReadingSnapshot& snapshot, const std::string& savedAt,
                          const std::string& png)
{
    std::string key = SlotKey(slot);
    std::filesystem::path folder = SlotFolder();
    std::string picture = PictureName(slot);
    // The picture first, under a name no generation uses yet.
    engine::WriteFileAtomically(folder / picture, png);
    std::string replaced;
    try {
        if (std::optional<ProgressRecord> old = JsonClient::Load<ProgressRecord>(key, true)) {
            replaced = old->thumbnail;
        }
    } catch (const std::exception&) {
    }
    JsonClient::Save(key, ProgressRecord{ToJson(snapshot), savedAt, picture}, true);
    // The pictures of this slot neither the record nor its previous generation names.
    std::set<std::string> kept{picture, replaced};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (IsPictureOf(slot, name) && !kept.count(name)) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

void DeleteSlot(int slot)
{
    std::string key = SlotKey(slot);
    JsonClient::Save(key, ProgressRecord{}, true);  // an empty record reads as an empty slot
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(SlotFolder(), error)) {
        std::string name = entry.path().filename().string();
        if (IsPictureOf(slot, name)) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

SlotInfo ReadSlot(int slot)
{
    SlotInfo info;
    info.Slot = slot;
    std::optional<ProgressRecord> record;
    try {
        record = JsonClient::Load<ProgressRecord>(SlotKey(slot), true);
    } catch (const std::exception& error) {
        info.State = SlotState::Damaged;
        info.Problem = error.what();
        return info;
    }
    if (!record || record->value.empty()) {
        return info;
    }
    info.SavedAt = record->savedAt;
    if (!record->thumbnail.empty() && record->thumbnail.find('/') == std::string::npos &&
        record->thumbnail.find('\\') == std::string::npos) {
        std::filesystem::path picture = SlotFolder() / record->thumbnail;
        std::error_code error;
        if (std::filesystem::is_regular_file(picture, error)) {
            info.Thumbnail = picture;
        }
    }
    try {
        info.Snapshot = SnapshotFromJson(record->value);
        info.State = SlotState::Saved;
    } catch (const std::exception& error) {
        info.State = SlotState::Damaged;
        info.Problem = error.what();
    }
    return info;
}

std::string Now()
{
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M", &local);
    return text;
}

}  // namespace oboro::SaveSlots
