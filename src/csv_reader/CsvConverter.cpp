#include "csv_reader/CsvConverter.h"

#include <array>
#include <stdexcept>
#include <vector>

#include "csv_reader/TextLines.h"
#include "engine/core/Log.h"
#include "engine/storage/Files.h"

namespace oboro {
namespace {

// The speakers of our story, as docs/STORY.md lists them (and
// resources/Data/SpeakerTable.json, which a test keeps equal to this):
// short and full names and other labels of the named characters map to the
// name the game shows, generic roles to themselves, unnamed speakers to
// "???".
constexpr std::array<CsvConverter::CharData, 24> SpeakerTable{{
    {"湊：", "湊"},
    {"僕：", "湊"},
    {"澪：", "澪"},
    {"灯守の娘：", "澪"},
    {"千景：", "千景"},
    {"霧谷千景：", "千景"},
    {"宗玄：", "宗玄"},
    {"霧谷宗玄：", "宗玄"},
    {"霧谷：", "宗玄"},
    {"小夜：", "小夜"},
    {"祖母：", "小夜"},
    {"健太：", "健太"},
    {"健太の母：", "健太の母"},
    {"狐面：", "狐面"},
    {"狐面の男：", "狐面"},
    {"霧の主：", "狐面"},
    {"運転手：", "運転手"},
    {"屋台の主人：", "屋台の主人"},
    {"老婆：", "老婆"},
    {"女中：", "女中"},
    {"村人：", "村人"},
    {"声：", "???"},
    {"？：", "???"},
    {"？？：", "???"},
}};

// U+3000 as its three UTF-8 bytes. It must be compared and removed as a whole: "、" (E3 80 81)
// shares the first two bytes, and trimming byte by byte would tear it apart.
constexpr std::string_view IdeographicSpace = "\xE3\x80\x80";

// Each loop runs until neither kind of space is left at its end, since the two may alternate. Tabs
// stay. A text of spaces alone becomes empty in the first loop. The result is a view into the
// argument.
std::string_view TrimSpaces(std::string_view text)
{
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        if (text.starts_with(' ')) {
            text.remove_prefix(1);
            trimmed = true;
        } else if (text.starts_with(IdeographicSpace)) {
            text.remove_prefix(IdeographicSpace.size());
            trimmed = true;
        }
    }
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        if (text.ends_with(' ')) {
            text.remove_suffix(1);
            trimmed = true;
        } else if (text.ends_with(IdeographicSpace)) {
            text.remove_suffix(IdeographicSpace.size());
            trimmed = true;
        }
    }
    return text;
}

}  // namespace

std::span<const CsvConverter::CharData> CsvConverter::Speakers() { return SpeakerTable; }

std::string CsvConverter::Convert(std::string_view rawText)
{
    TextLines lines(rawText);
    std::string_view line;
    if (!lines.Next(line)) {
        throw std::runtime_error("CSVファイルの先頭にはKeyを記述してください");
    }
    std::string output;
    // Reserves an eighth more than the input, since names and line ends can add bytes: 800 bytes
    // reserve 900. It is only a starting size; the string still grows if needed.
    output.reserve(rawText.size() + rawText.size() / 8);
    output.append(line).push_back('\n');

    std::vector<std::string_view> cells;
    while (lines.Next(line)) {
        // Must come before the '#' test, because front() on an empty view is undefined.
        if (line.empty()) {
            throw std::runtime_error("line " + std::to_string(lines.LineNumber()) +
                                     ": empty line; every line after the header must be a row or a comment "
                                     "starting with '#'");
        }
        if (line.front() == '#') {
            output.append(line).push_back('\n');
            continue;
        }
        cells.clear();
        // The piece after the last comma is stored even when it is empty, so "3,,a," gives four
        // cells and keeps its closing comma when joined again.
        for (std::size_t start = 0;;) {
            std::size_t comma = line.find(',', start);
            cells.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
            if (comma == std::string_view::npos) {
                break;
            }
            start = comma + 1;
        }
        // Also guards the access to cells[2] below.
        if (cells.size() <= 2) {
            output.append(line).push_back('\n');
            continue;
        }
        std::string_view text = TrimSpaces(cells[2]);
        std::string_view speaker = "Disable";
        for (const CharData& row : SpeakerTable) {
            // The strict comparison keeps a text that is only a label, such as "湊：", as text.
            // There is no break, so later rows see the shortened text: "僕：澪：x" first gives 湊, then
            // 澪 with "x" left. The closing colon in each label stops "健太：" from matching "健太の母：".
            if (row.Before.size() < text.size() && text.starts_with(row.Before)) {
                speaker = row.After;
                text.remove_prefix(row.Before.size());
            }
        }
        // Replaces whatever name the raw line had, also when no label applied.
        cells[1] = speaker;
        cells[2] = text;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) {
                output.push_back(',');
            }
            output.append(cells[i]);
        }
        output.push_back('\n');
    }
    return output;
}

std::filesystem::path CsvConverter::Export(std::string_view rawText, const std::filesystem::path& resourceFolder,
                                           std::string_view fileName)
{
    // "." and ".." contain no separator, so they need their own tests. The explicit length 3 keeps
    // the NUL in the search set; without it the view would end before it.
    if (fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
        throw std::invalid_argument("the chapter file name \"" + std::string(fileName) +
                                    "\" must be a plain name without folders, such as Chapter3");
    }
    std::string converted = Convert(rawText);
    // The extension is appended as text, so a dot inside the name is kept.
    std::filesystem::path path = resourceFolder / "NovelData" / (std::string(fileName) + ".csv");
    std::filesystem::create_directories(path.parent_path());
    engine::WriteFileAtomically(path, converted);
    engine::Log::Info("Export Csv : " + path.string());
    return path;
}

}  // namespace oboro
