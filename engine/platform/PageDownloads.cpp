#include "engine/platform/PageDownloads.h"

#include "engine/core/Log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace engine {

#ifdef __EMSCRIPTEN__
namespace {
// The page's functions (page-loader.js); a page without them (a test page)
// has every file there already.
EM_JS(int, oboro_missing_downloads, (const char* group), {
    return Module['oboroWantChapter'] ? Module['oboroWantChapter'](UTF8ToString(group)) : 0;
});
EM_JS(void, oboro_show_wait_note, (int shown), {
    if (Module['oboroShowWaitNote']) Module['oboroShowWaitNote'](!!shown);
});
EM_JS(void, oboro_keep_store, (), {
    if (Module['oboroKeepStore']) Module['oboroKeepStore']();
});
}  // namespace

int MissingDownloads(const std::string& group) { return oboro_missing_downloads(group.c_str()); }
void ShowDownloadWaitNote(bool shown) { oboro_show_wait_note(shown ? 1 : 0); }
void KeepStoredGame() { oboro_keep_store(); }
#else
int MissingDownloads(const std::string&) { return 0; }
void ShowDownloadWaitNote(bool) {}
void KeepStoredGame() {}
#endif

Task<> WaitForDownloads(std::string group, CancellationToken token, bool quietly)
{
    if (MissingDownloads(group) == 0) {
        co_return;
    }
    Log::Info("Waiting for the files of " + group);
    // The note goes however the wait ends (a cancel included).
    struct Note {
        bool Shown;
        explicit Note(bool shown)
            : Shown(shown)
        {
            if (Shown) {
                ShowDownloadWaitNote(true);
            }
        }
        ~Note()
        {
            if (Shown) {
                ShowDownloadWaitNote(false);
            }
        }
    } note(!quietly);
    // Asked again four times a second; the page sleeps in between.
    while (MissingDownloads(group) > 0) {
        co_await Delay(0.25, token, TimeKind::Unscaled);
    }
    Log::Info("Files of " + group + " arrived");
}

}  // namespace engine
