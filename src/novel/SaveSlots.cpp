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

std::string PictureName(int slot)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    return SlotKey(slot) + "-" + suffix + ".png";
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

std::vector<engine::ThumbnailLayer> ThumbnailLayers(const StageSnapshot& stage, const engine::ResourceRoot& resources)
{
    std::vector<engine::ThumbnailLayer> layers;
    if (!stage.Background.empty()) {
        // A background template is a picture or a plain colour over the canvas.
        try {
            std::optional<std::filesystem::path> file = resources.TryResolve(stage.Background, engine::ResourceKind::Template);
            nlohmann::json json = file ? nlohmann::json::parse(engine::ReadWholeFile(*file, 1 << 20), nullptr, false)
                                       : nlohmann::json();
            const nlohmann::json* image = json.is_object() && json.contains("image") ? &json["image"] : nullptr;
            engine::ThumbnailLayer layer{{}, {0, 0, 0, 1}, 0, 0, Canvas.X, Canvas.Y, 1};
            if (image != nullptr && image->contains("sprite") && (*image)["sprite"].is_string()) {
                if (auto file = resources.TryResolve((*image)["sprite"].get<std::string>(), engine::ResourceKind::Sprite)) {
                    layer.File = *file;
                }
            } else if (image != nullptr && image->contains("color") && (*image)["color"].is_string()) {
                layer.Fill = ParseColor((*image)["color"].get<std::string>()).value_or(layer.Fill);
            }
            layers.push_back(layer);
        } catch (const std::exception&) {
            // No background picture: the thumbnail shows black there.
        }
    }
    if (!stage.Portrait.empty()) {
        if (auto file = resources.TryResolve(stage.Portrait, engine::ResourceKind::Sprite)) {
            float centreY = Canvas.Y / 2 - stage.PortraitY;
            layers.push_back({*file, {}, (Canvas.X - PortraitWidth) / 2, centreY - PortraitHeight / 2, PortraitWidth,
                              PortraitHeight, stage.PortraitAlpha});
        }
    }
    return layers;
}

void WriteSlot(int slot, const ReadingSnapshot& snapshot, const std::string& savedAt,
               const std::vector<engine::ThumbnailLayer>& layers)
{
    WriteSlotWithPicture(slot, snapshot, savedAt,
                         engine::ComposeThumbnailPng(layers, Canvas, ThumbnailWidth, ThumbnailHeight));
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
        if (name.starts_with(key + "-") && name.ends_with(".png") && !kept.count(name)) {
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
        if (name.starts_with(key + "-") && name.ends_with(".png")) {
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
