#pragma once
// What the title screen tells the player about the stored files at start.
//
// Every stored file that did not read at start was either restored from its
// previous generation (nothing lost) or, when that did not read either,
// started empty (progress reset); engine::StoredFileReport lists them (see
// engine/storage/StoredFile.h). The preference file is read when the
// application starts; the save records are read on first use, so
// CheckStoredFilesAtStart reads each of them once to bring their faults to
// light before the title is shown.
//
//     CheckStoredFilesAtStart();
//     if (auto notice = StoredFilesNotice(captionOf)) titleView.ShowNotice(*notice);
//
// Frame-loop thread only; needs the stores set up (EncryptedPreferences::
// UseStore, JsonClient::UseDataFolder).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
namespace oboro {
// Reads every save record of the catalogue once, and every stored value.
void CheckStoredFilesAtStart();
// The player's name of a chapter ("霧の駅" for "NovelData/Chapter0").
using ChapterCaptionLookup = std::function<std::string(std::string_view chapterPath)>;
// The message for the player, or nullopt when every file read. A reset
// anywhere wins over restorations. A restoration is one save older, so it
// says what came back: the chapter the game continues from (named through
// `chapterCaption`, the chapter path when there is none), the items.
std::optional<std::string> StoredFilesNotice(const ChapterCaptionLookup& chapterCaption = {});
// Forgets the recoveries, once the player has been told.
void AcknowledgeStoredFilesNotice();
inline constexpr const char* RestoredNotice = "保存データが壊れていたため、ひとつ前の保存から戻しました。";
inline constexpr const char* RestoredChapterNotice = "続きは「{0}」からです。";
inline constexpr const char* RestoredItemsNotice = "持ち物もひとつ前の保存のときに戻っています。";
inline constexpr const char* RestoredAdCountNotice = "広告を消すまでの回数もひとつ前の保存のときに戻っています。";
inline constexpr const char* ResetNotice = "保存データを読み込めなかったため、進行をリセットしました。";
}  // namespace oboro
