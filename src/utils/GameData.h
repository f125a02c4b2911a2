#pragma once
// The game's data files under resources/Data: the chapter list, the item
// catalogue and the ending list (the credits are read by the ending views'
// CreditsContent).
// Each reader names the file in its error: a missing or corrupt file is
// logged and the screen shows what it can.

#include <string>
#include <vector>

namespace oboro {

struct ChapterEntry {
    std::string chapterPath;
    std::string caption;
};

struct ItemEntry {
    std::string key;
    std::string sprite;
    std::string name;
    std::string description;
};

// One of the story's endings: its name, the line of the chapter that shows
// its closing caption ("——NAME　終——"; reaching it is reaching the ending)
// and the still the extras screen shows for it.
struct EndingEntry {
    std::string name;
    std::string chapterPath;
    int lineId = 0;
    std::string still;
};

// Resource paths of the files.
inline constexpr const char* ChapterListPath = "Data/ChapterList";
inline constexpr const char* ItemCataloguePath = "Data/ItemCatalogue";
inline constexpr const char* CreditsPath = "Data/Credits";
inline constexpr const char* EndingListPath = "Data/Endings";

// Parse the text of each file; std::runtime_error names the file and the fault.
std::vector<ChapterEntry> ParseChapterList(const std::string& text);
std::vector<ItemEntry> ParseItemCatalogue(const std::string& text);
std::vector<EndingEntry> ParseEndingList(const std::string& text);

struct GameServices;

// The text of a data file through the game's resource root; throws an
// error naming the file.
std::string ReadDataText(const GameServices& services, const char* path);

// Read through the game's resource root; on any failure the error is logged
// (naming the file) and the result is empty.
std::vector<ChapterEntry> LoadChapterList(const GameServices& services);
std::vector<ItemEntry> LoadItemCatalogue(const GameServices& services);
std::vector<EndingEntry> LoadEndingList(const GameServices& services);

}  // namespace oboro
