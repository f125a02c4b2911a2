#pragma once
// The script converter: turns a raw script, written with the speaker at the
// start of the text ("澪：……おかえりなさい。"), into a chapter file.
//
// The raw file already has the chapter's columns, and "ID",
// "CharacterName" and "Text" must be the first three, in that order (the
// header is copied, not read). For every line after the header:
// - a comment line (first character '#') and a line of at most two cells
//   are copied unchanged;
// - otherwise the text cell is trimmed of ASCII and ideographic spaces, and
//   the speaker table is gone through once, in order: every label that
//   starts the current text and is strictly shorter than it sets the name
//   cell and is cut from the front of the text, and the next row is tested
//   against what is left (the last label that applied names the speaker);
// - a line that no label applied to gets the speaker "Disable".
// Every output line ends with "\n"; the output is UTF-8 without a
// byte-order mark.
//
// Errors: an empty raw text throws std::runtime_error
// "CSVファイルの先頭にはKeyを記述してください"; an empty line after the
// header throws std::runtime_error naming the line. Nothing is written then.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace oboro {

class CsvConverter {
public:
    struct CharData {
        std::string_view Before;  // the label as written, with its closing "："
        std::string_view After;   // the name for the "CharacterName" column
    };

    // The speaker table, in the order the labels are tried.
    static std::span<const CharData> Speakers();

    static std::string Convert(std::string_view rawText);

    // Converts and writes `resourceFolder`/NovelData/`fileName`.csv,
    // replacing it; logs "Export Csv : " and the path. Returns the path.
    // A file name with a folder in it is refused (std::invalid_argument).
    static std::filesystem::path Export(std::string_view rawText, const std::filesystem::path& resourceFolder,
                                        std::string_view fileName);
};

}  // namespace oboro
