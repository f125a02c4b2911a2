#pragma once
// What the web page fetches while the game runs (tools/web/page-loader.js).
//
// The page fetches the game's files in downloads: what the title needs
// before the game starts, each chapter's pictures and music after it, in
// the background. A part of the game about to use a group of files (a
// chapter, named by its path) asks MissingDownloads(group) first: the
// number of that group's downloads still on their way, which the page puts
// first in line. While it is not 0 the caller waits (a frame-loop delay,
// not a blocking loop) with the page's own small note shown
// (ShowDownloadWaitNote). On the desktop every file is there: 0, and the
// note does nothing.
//
// KeepStoredGame asks the browser, once, to keep the site's storage (the
// stored game) rather than clear it when space runs short; nothing on the
// desktop.

#include <string>

#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"

namespace engine {

int MissingDownloads(const std::string& group);
void ShowDownloadWaitNote(bool shown);
void KeepStoredGame();

// Waits until none of the group's downloads is missing, with the note shown
// unless `quietly`; at once when none is. Logs "Waiting for the files of
// GROUP" and "Files of GROUP arrived" around a wait.
Task<> WaitForDownloads(std::string group, CancellationToken token, bool quietly = false);

}  // namespace engine
