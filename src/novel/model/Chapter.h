#pragma once
// A chapter: the script lines of one chapter file, in file order.
//
// A chapter is named by its resource path ("NovelData/Chapter0"), which is
// also the prefix of its per-line save keys and the value remembered as the
// chapter to continue from. The file needs the eight columns "ID",
// "CharacterName", "Text", "ImagePath", "BackgroundImagePath", "BGMPath",
// "SEPath" and "MethodNames", in any order, among any others. Cells are
// taken as written, without trimming; "ID" is an integer (see
// ParseScriptInteger). IDs need not be sorted or unique: playing starts at
// the first line, in file order, whose ID is StartID.
//
// Read is called by CsvReader once per row. A missing column throws
// std::out_of_range and an ID that is not an integer std::invalid_argument,
// both naming the file and the line; the lines read before stay in Values.

#include <string>
#include <vector>

#include "csv_reader/IReadableCsv.h"
#include "novel/model/Conversation.h"

namespace oboro {

class Chapter : public IReadableCsv {
public:
    Chapter(std::string path, int startID);

    std::string Path;
    // The line to start playing at; the chapter player moves it on jumps.
    int StartID;

    const std::vector<Conversation>& Values() const { return _values; }

    void Read(const CsvRow& lineData) override;
    void ExpectRows(std::size_t count) override { _values.reserve(_values.size() + count); }

private:
    enum Column { ID, CharacterName, Text, ImagePath, BackgroundImagePath, BGMPath, SEPath, MethodNames, ColumnCount };
    void FindColumns(const CsvRow& lineData);

    std::vector<Conversation> _values;
    // Column positions of the read in progress (CsvRow::HeaderSerial).
    unsigned long long _headerSerial = 0;
    int _columns[ColumnCount] = {};
};

}  // namespace oboro
