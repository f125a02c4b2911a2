#pragma once
// Save slots: reading snapshots the player keeps, each with a thumbnail.
//
// Slot 0 is the quick save ("QuickSave"), slots 1 to SlotCount the save
// screen's ("SaveSlot01".."SaveSlot24"); the automatic slot is the continue
// state (ProgressStore.h). A slot is a JsonClient record (ProgressStore.h's
// ProgressRecord: the snapshot's JSON, the date and time, the thumbnail's
// file name) and a PNG file beside it, "<key>-<n>.png" in the records'
// folder. A save writes the new picture under a new name first, then the
// record naming it (atomically, the old record kept as its previous
// generation), then removes the pictures neither generation names: a kill
// at any moment leaves the old slot or the new one, each with its picture.
//
// Reading a slot never stops the game: a record that reads but whose
// snapshot does not (damaged, or saved by a newer version) is Damaged, with
// the reason; loading such a slot is refused.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/resources/Thumbnail.h"
#include "engine/ui/Widgets.h"
#include "novel/model/ReadingSnapshot.h"

namespace engine {
class ResourceRoot;
}

namespace oboro {

namespace SaveSlots {

inline constexpr int QuickSlot = 0;
inline constexpr int SlotCount = 24;
inline constexpr int ThumbnailWidth = 270;
inline constexpr int ThumbnailHeight = 480;

enum class SlotState { Empty, Saved, Damaged };

struct SlotInfo {
    int Slot = 0;
    SlotState State = SlotState::Empty;
    std::optional<ReadingSnapshot> Snapshot;
    std::string SavedAt;
    // The picture's file; empty when the slot has none (or it is missing).
    std::filesystem::path Thumbnail;
    // Why a damaged slot does not load.
    std::string Problem;
};

// "QuickSave", "SaveSlot01" ... "SaveSlot24". Throws std::out_of_range for
// another number.
std::string SlotKey(int slot);

// The stage's pictures as sprite paths of the resource root with their
// places on the canvas: the background's picture, the portrait where it
// stands. A background of a plain colour has no picture.
std::vector<std::pair<std::string, engine::CanvasRect>> StagePictures(const StageSnapshot& stage,
                                                                      const engine::ResourceRoot& resources);

// Frame thread: what the thumbnail shows of a stage (the background, the
// portrait where it stands, the item pictures on show), as picture files of
// the resource root.
std::vector<engine::ThumbnailLayer> ThumbnailLayers(const StageSnapshot& stage, const engine::ResourceRoot& resources);

// Any thread. Makes the thumbnail from the layers and writes the slot.
void WriteSlot(int slot, const ReadingSnapshot& snapshot, const std::string& savedAt,
               const std::vector<engine::ThumbnailLayer>& layers, engine::ThumbnailPictures* pictures = nullptr);
// Decodes ahead the pictures a thumbnail of these layers draws (the writer
// does it when a line puts up a new background), so a save draws them at once.
void PrepareThumbnail(const std::vector<engine::ThumbnailLayer>& layers, engine::ThumbnailPictures& pictures);
// Writes the slot with a picture already made.
void WriteSlotWithPicture(int slot, const ReadingSnapshot& snapshot, const std::string& savedAt,
                          const std::string& png);
void DeleteSlot(int slot);

// Frame thread, or any thread while nothing writes the slot.
SlotInfo ReadSlot(int slot);

// The local date and time, "2027/01/03 21:40".
std::string Now();

}  // namespace SaveSlots

}  // namespace oboro
