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
//     if (auto notice = StoredFilesNotice()) titleView.ShowNotice(*notice);
//
// Frame-loop thread only; needs the stores set up (EncryptedPreferences::
// UseStore, JsonClient::UseDataFolder).
#include <optional>
#include <string>
namespace oboro {
// Reads every save record of the catalogue once.
void CheckStoredFilesAtStart();
// The message for the player, or nullopt when every file read. A reset
// anywhere wins over restorations.
std::optional<std::string> StoredFilesNotice();
// Forgets the recoveries, once the player has been told.
void AcknowledgeStoredFilesNotice();
inline constexpr const char* RestoredNotice = "保存データを前の状態から復元しました。進行は失われていません。";
inline constexpr const char* ResetNotice = "保存データを読み込めなかったため、進行をリセットしました。";
}  // namespace oboro
