#pragma once
// How a chapter play ended, as the novel screen reads it.
//
//   lines ran out (possibly after jumps)         IsCompleted
//   "ChapterGoto", "ChapterGotoWithAd",
//   "ChapterGotoByFlag"                          IsCanceled, ChapterPath = next chapter
//   "GotoTitle", "GotoEndRoll"                   IsCanceled, GotoTitle
//
// A play cancelled through its token, or one that fails, ends with the
// error instead; the novel screen then sets IsCanceled itself.

#include <string>

namespace oboro {

struct CancelData {
    bool IsCanceled = false;
    bool IsCompleted = false;
    std::string ChapterPath;
    bool GotoTitle = false;

    // Clears the outcome of a play; GotoTitle is left as it is.
    void Init()
    {
        IsCanceled = false;
        IsCompleted = false;
        ChapterPath.clear();
    }
};

}  // namespace oboro
