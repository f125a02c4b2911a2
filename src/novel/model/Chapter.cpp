#include "novel/model/Chapter.h"

#include <utility>

namespace oboro {

Chapter::Chapter(std::string path, int startID)
    : Path(std::move(path))
    , StartID(startID)
{
}

void Chapter::Read(const CsvRow& lineData)
{
    Conversation& line = _values.emplace_back();
    try {
        line.ID = ParseScriptInteger(lineData.At("ID"), lineData.Location() + ": the ID");
        line.CharacterName = lineData.At("CharacterName");
        line.Text = lineData.At("Text");
        line.ImagePath = lineData.At("ImagePath");
        line.BackgroundPath = lineData.At("BackgroundImagePath");
        line.BGMPath = lineData.At("BGMPath");
        line.SEPath = lineData.At("SEPath");
        line.Methods = ParseMethods(lineData.At("MethodNames"));
    } catch (...) {
        // Only whole lines are kept.
        _values.pop_back();
        throw;
    }
}

}  // namespace oboro
