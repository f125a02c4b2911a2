#pragma once
// What the title's screens show of the player's progress through the story,
// worked out from the chapter files and the stores: chapter select's marks
// (a chapter finished, how many of its branches were seen) and the extras
// screen's endings and pictures.
//
// A chapter's outline is read from its file once per screen: its branches
// (the buttons of its choices, Select1 aside, which offers no other way; a
// button whose line depends on the visit, as the barn's, is one branch with
// several lines), the lines that leave it (a chapter change, the title or the
// end roll) and the pictures its lines put up. Against the lines read
// ("ReadLines"):
//   - a chapter is finished once a line that leaves it was read;
//   - a branch was seen once one of its lines was read.
// The endings and pictures a store from before the collection existed had
// reached count from the lines read in the same way (WithReadLines).

#include <string>
#include <vector>

#include "novel/model/Conversation.h"
#include "utils/Collection.h"
#include "utils/GameData.h"

namespace engine {
class ResourceRoot;
}

namespace oboro {

class ReadLines;

struct ChapterOutline {
    std::string Path;
    // Each branch: the lines that start it (usually one).
    std::vector<std::vector<int>> Branches;
    std::vector<int> ExitLines;
    // The lines that put up a picture, with its resource path, in order.
    std::vector<std::pair<int, std::string>> Pictures;
};

ChapterOutline OutlineOf(std::string path, const std::vector<Conversation>& lines);

struct ChapterMark {
    bool Finished = false;
    int BranchesSeen = 0;
    int Branches = 0;
    friend bool operator==(const ChapterMark&, const ChapterMark&) = default;
};

ChapterMark MarkOf(const ChapterOutline& outline, const ReadLines& read);
// What chapter select writes under a chapter's caption: "読了" when
// finished, then "分岐 2/4" when the chapter has branches; "" for neither.
std::string MarkText(const ChapterMark& mark);

// The outlines of the listed chapters, in the list's order; a chapter that
// does not read has an empty outline (logged).
std::vector<ChapterOutline> ReadStoryOutline(const engine::ResourceRoot& resources,
                                             const std::vector<ChapterEntry>& chapters);

// The pictures the gallery lists, in the order the story first shows them:
// every background and still the chapters put up, black aside.
std::vector<std::string> GalleryPictures(const std::vector<ChapterOutline>& outlines,
                                         const std::vector<EndingEntry>& endings);
inline bool IsStill(const std::string& picture) { return picture.starts_with("Stills/"); }

// `collection` with what the lines read show was reached besides: the
// endings whose caption line was read and the pictures of the lines read.
Collection WithReadLines(Collection collection, const std::vector<ChapterOutline>& outlines,
                         const std::vector<EndingEntry>& endings, const ReadLines& read);

}  // namespace oboro
