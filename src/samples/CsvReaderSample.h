#pragma once
// The reader sample: how to read a table of your own with the game's CSV
// reader. Copy it, change the record and the columns, and add the
// component to a scene.
//
// When the component starts, it reads the text resource at `path` into a
// StoryData record, one Step per row, and logs each step as
// "ID : {0}, CharacterName : {1}, Text : {2}, ImagePath : {3}". A file that
// is missing or does not read is logged as an error; the scene goes on.

#include <string>
#include <vector>

#include "csv_reader/IReadableCsv.h"
#include "engine/scene/World.h"

namespace engine {
class ResourceRoot;
}

namespace oboro::samples {

struct Step {
    int ID = 0;
    std::string CharacterName;
    std::string Text;
    std::string ImagePath;
};

// The record the rows are read into.
struct StoryData : IReadableCsv {
    std::vector<Step> Steps;
    void Read(const CsvRow& lineData) override;
};

class CsvReaderSample : public engine::Component {
public:
    explicit CsvReaderSample(const engine::ResourceRoot& resources)
        : _resources(resources)
    {
    }

    // Scene setting: the table to read. (Kept out of NovelData/, which holds
    // only the story's chapters.)
    std::string path = "Samples/SampleNovelData";

    const StoryData& Data() const { return _data; }

protected:
    void Start() override;

private:
    const engine::ResourceRoot& _resources;
    StoryData _data;
};

}  // namespace oboro::samples
