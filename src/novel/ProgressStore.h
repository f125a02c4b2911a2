#pragma once
// Where the reading progress is stored: records of JsonClient (scrambled,
// atomic, with their previous generation), under keys of their own beside
// the game's older ones, which stay as they are.
//
//   "ContinueState"  the snapshot of the last line shown (ReadingSnapshot.h),
//                    what "つづきから" opens; written when a line shows
//   "ReadLines"      the lines read, per chapter (ReadLines.h)
//   "SaveSlot01".."SaveSlot24", "QuickSave"   save slots (SaveSlots.h)
// Each record is {"value": <the JSON text>, "savedAt": "...", "thumbnail": "..."};
// the value carries its own version.
// Preference key "SkipMode": "ReadOnly" (the default, skip stops at the first
// line not read) or "All".

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "novel/model/ReadLines.h"
#include "novel/model/ReadingSnapshot.h"
#include "utils/JsonClient.h"

namespace oboro {

struct ProgressRecord {
    std::string value;
    std::string savedAt;    // local date and time, "2027/01/03 21:40"
    std::string thumbnail;  // file name of the slot's picture beside the record; empty: none
    static constexpr auto JsonFields = std::make_tuple(JsonField("value", &ProgressRecord::value),
                                                       JsonField("savedAt", &ProgressRecord::savedAt),
                                                       JsonField("thumbnail", &ProgressRecord::thumbnail));
};

namespace ProgressKeys {
inline constexpr std::string_view Continue = "ContinueState";
inline constexpr std::string_view ReadLines = "ReadLines";
inline constexpr std::string_view SkipMode = "SkipMode";
inline constexpr std::string_view SkipReadOnly = "ReadOnly";
inline constexpr std::string_view SkipAll = "All";
}  // namespace ProgressKeys

// The continue state; nullopt when there is none or it does not read (an
// error line says why: damaged, or written by a newer version).
std::optional<ReadingSnapshot> LoadContinueState();
void SaveContinueState(const ReadingSnapshot& snapshot);

// The lines read; none when there is no record or it does not read (logged).
ReadLines LoadReadLines();
void SaveReadLines(const ReadLines& lines);

// The skip setting: true for "既読のみ" (the default), false for "すべて".
bool SkipStopsAtUnread();
void SetSkipStopsAtUnread(bool readOnly);

}  // namespace oboro
