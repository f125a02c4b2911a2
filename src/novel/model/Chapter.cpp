#include "novel/model/Chapter.h"

#include <stdexcept>
#include <string_view>
#include <utility>

namespace oboro {

Chapter::Chapter(std::string path, int startID)
    : Path(std::move(path))
    , StartID(startID)
{
}

void Chapter::FindColumns(const CsvRow& lineData)
{
    static constexpr std::string_view Names[ColumnCount] = {
        "ID", "CharacterName", "Text", "ImagePath", "BackgroundImagePath", "BGMPath", "SEPath", "MethodNames"};
    for (int column = 0; column < ColumnCount; ++column) {
        _columns[column] = lineData.ColumnIndex(Names[column]);
        if (_columns[column] < 0) {
            (void)lineData.At(Names[column]);  // throws the missing-key error
        }
    }
    // Recorded last: if a column is missing, the throw above leaves the old serial, and the next
    // row looks the columns up again.
    _headerSerial = lineData.HeaderSerial();
}

void Chapter::Read(const CsvRow& lineData)
{
    if (lineData.HeaderSerial() != _headerSerial) {
        FindColumns(lineData);
    }
    Conversation line;
    try {
        line.ID = ParseScriptInteger(lineData.Cell(_columns[ID]), "the ID");
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(lineData.Location() + ": " + error.what());
    } catch (const std::out_of_range& error) {
        throw std::out_of_range(lineData.Location() + ": " + error.what());
    }
    line.CharacterName = lineData.Cell(_columns[CharacterName]);
    line.Text = lineData.Cell(_columns[Text]);
    line.ImagePath = lineData.Cell(_columns[ImagePath]);
    line.BackgroundPath = lineData.Cell(_columns[BackgroundImagePath]);
    line.BGMPath = lineData.Cell(_columns[BGMPath]);
    line.SEPath = lineData.Cell(_columns[SEPath]);
    std::string_view methods = lineData.Cell(_columns[MethodNames]);
    if (std::string_view unclosed = FindUnclosedCall(methods); !unclosed.empty()) {
        throw std::invalid_argument(lineData.Location() + ": the method call \"" + std::string(unclosed) +
                                    "\" has no closing bracket");
    }
    line.Methods = ParseMethods(methods);
    _values.push_back(std::move(line));
}

}  // namespace oboro
