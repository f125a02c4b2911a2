#pragma once
// Everything the game stores, in one place.
//
// Preference keys (scrambled, through EncryptedPreferences):
//   "Chapter"                  chapter path to continue from
//   <chapter path>             1 when the chapter was reached ("NovelData/Chapter3")
//   <chapter path>:<line ID>   bit mask of the choices taken at a five-way line
//   "Chapter9-1_1", "Chapter9_2", "NayaCount"   choice counters
//   "SelectableNaya", "Chapter4-1Select2B", any flag a script names   1 set, 0 cleared
//   "Settings"                 the player's settings as one JSON object
//                              (GameSettings.h: text speed, auto delay,
//                              volumes, full screen, reduce motion)
//   "SelfVoicing"              1 while the story is read aloud (V; novel/SelfVoicing.h)
// Save files (scrambled, through JsonClient):
//   "AdKey"  AdSaveData  rewarded advertisements watched to the end
//   "Item"   ItemList    item identifiers in order of first acquisition
//   "SkipMode"  "ReadOnly" (default: skip stops at the first unread line) or "All"
// Reading progress (scrambled records through JsonClient, novel/ProgressStore.h):
//   "ContinueState"  the reading snapshot of the last line shown
//   "ReadLines"      the lines read, per chapter
// Collected over every playthrough (utils/Collection.h):
//   "Collection"     the endings reached and the pictures seen
//   "QuickSave", "SaveSlot01".."SaveSlot24"  save slots, each with a PNG
//                    thumbnail beside it, "<scrambled slot key>-<16 hex
//                    digits>.png" (before: the plain slot key)
// Other files in the data folder: "ScreenShot.png" (the picture for sharing);
// beside each stored file and each previous generation under "Previous/",
// its check file "<file name>.check" (engine/storage/FileCheck.h).

#include <string>
#include <string_view>

namespace oboro::SaveCatalogue {

inline constexpr std::string_view ChapterKey = "Chapter";
inline constexpr std::string_view FirstChapter = "NovelData/Chapter0";
inline constexpr std::string_view Chapter9_1_1Counter = "Chapter9-1_1";
inline constexpr std::string_view Chapter9_2Counter = "Chapter9_2";
inline constexpr std::string_view NayaCounter = "NayaCount";
inline constexpr std::string_view SelectableNayaFlag = "SelectableNaya";
inline constexpr std::string_view Chapter4_1Select2BFlag = "Chapter4-1Select2B";
inline constexpr std::string_view SettingsKey = "Settings";
inline constexpr std::string_view AdSaveKey = "AdKey";
inline constexpr std::string_view ItemSaveKey = "Item";
inline constexpr std::string_view ScreenShotFile = "ScreenShot.png";

// The count of rewarded advertisements watched to the end, saved under
// AdSaveKey as {"count": n}, at which advertising is switched off for good.
inline constexpr int AdDeleteCount = 5;

// The key of a five-way line's taken-choices mask: "{0}:{1}".
inline std::string ChoiceMaskKey(std::string_view chapterPath, int lineId)
{
    return std::string(chapterPath) + ":" + std::to_string(lineId);
}

}  // namespace oboro::SaveCatalogue
