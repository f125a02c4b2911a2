// Writes the seed corpus of every fuzz target from the shipped story and
// resources: fuzz_seeds OUTPUT_FOLDER makes OUTPUT_FOLDER/<target>/.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "BuildSettings.h"
#include "csv_reader/CsvReader.h"
#include "engine/storage/Files.h"
#include "engine/storage/TextEncoding.h"
#include "novel/model/Chapter.h"
#include "utils/Encrypter.h"

namespace {

namespace fs = std::filesystem;
const fs::path Resources = OBORO_RESOURCE_DIR;

// One target's folder of seeds. The constructor makes the folder, and _written holds the bytes of
// what was added, so the same text coming from many story lines ends up as one file.
class Seeds {
public:
    Seeds(fs::path folder)
        : _folder(std::move(folder))
    {
        fs::create_directories(_folder);
    }
    void Add(const std::string& bytes)
    {
        // The insert comes before the name is built, so the first file is seed-1, and a duplicate
        // leaves no gap in the numbers.
        if (_written.insert(bytes).second) {
            // Plain writes: seeds are thrown away with the build, and a synced
            // write per seed would make this take seconds.
            std::ofstream(_folder / ("seed-" + std::to_string(_written.size())), std::ios::binary) << bytes;
        }
    }

private:
    fs::path _folder;
    std::set<std::string> _written;
};

// Lists the regular files directly in the folder, without its subfolders. directory_iterator has
// no fixed order, so sorting keeps the seed numbers the same from run to run; it throws when the
// folder is missing.
std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& extension)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == extension) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Turns each byte into a little-endian UTF-16 unit after the byte order mark: "ab" becomes FF FE
// 61 00 62 00. A character outside ASCII gives one question mark for each of its UTF-8 bytes, so 赤
// gives three.
std::string Utf16WithMark(const std::string& utf8)
{
    std::string out = "\xFF\xFE";
    for (char c : utf8) {
        // ASCII is enough to give the fuzzer the shape of a UTF-16 file.
        out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        out += '\0';
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string folder;
    CLI::App app("Writes the seed inputs of every fuzz target", "fuzz_seeds");
    app.add_option("OUTPUT_FOLDER", folder, "Where the seeds go, a folder per target")->required();
    CLI11_PARSE(app, argc, argv);
    const fs::path out = folder;
    Seeds chapters(out / "chapter"), markup(out / "markup"), paths(out / "resource_paths"),
        templates(out / "templates"), unscramble(out / "unscramble"), preferences(out / "preferences"),
        records(out / "records");
    const oboro::Encrypter preferenceWord(oboro::BuildSettings::PreferenceWord);
    const oboro::Encrypter saveWord(oboro::BuildSettings::SaveFileWord);

    std::string storeJson = "{";
    for (const fs::path& file : FilesIn(Resources / "NovelData", ".csv")) {
        std::string bytes = engine::ReadWholeFile(file);
        chapters.Add(bytes);
        std::string chapterPath = "NovelData/" + file.stem().string();
        oboro::Chapter chapter(chapterPath, 0);
        oboro::CsvReader::ReadText(chapterPath, engine::DecodeTextFile(bytes), chapter);
        // A short piece of each chapter, also as UTF-16, keeps the fuzzer fast.
        std::string head = bytes.substr(0, std::min<std::size_t>(bytes.size(), bytes.find('\n', 600)));
        chapters.Add(head);
        chapters.Add(Utf16WithMark(head));
        paths.Add(chapterPath);
        unscramble.Add(preferenceWord.Encipher(chapterPath));
        storeJson += (storeJson.size() > 1 ? ",\"" : "\"") + preferenceWord.Encipher(chapterPath) + "\":\"" +
                     preferenceWord.Encipher("1") + "\"";
        for (const oboro::Conversation& line : chapter.Values()) {
            markup.Add(line.Text);
            for (const std::string* path : {&line.ImagePath, &line.BackgroundPath, &line.BGMPath, &line.SEPath}) {
                if (!path->empty()) {
                    paths.Add(*path);
                }
            }
            for (const oboro::ConversationMethod& method : line.Methods) {
                if (method.Name.starts_with("ChapterGoto") || method.Name == "ItemDisplay") {
                    for (const std::string& argument : method.Args) {
                        paths.Add(argument);
                    }
                }
            }
        }
    }
    storeJson += "}";
    for (const char* text : {"<color=#ff0000>赤</color>と<size=40>大</size>", "<b>太字</b><i>斜体</i>", "<<b>x</b",
                             "<color=#11223344>半透明</color>\n二行目", "<size=0>x</size>"}) {
        markup.Add(text);
    }
    for (const char* path : {"../../etc/passwd", "/etc/passwd", "..\\..\\x", "NovelData/./Chapter0", "BGM//x"}) {
        paths.Add(path);
    }
    for (const char* folder : {"Backgrounds", "Items", "Title"}) {
        if (fs::is_directory(Resources / folder)) {
            for (const fs::path& file : FilesIn(Resources / folder, ".json")) {
                templates.Add(engine::ReadWholeFile(file));
            }
        }
    }
    for (const char* plain : {"NovelData/Chapter0", "1", "-17", "0.25", "朧灯綺譚"}) {
        unscramble.Add(preferenceWord.Encipher(plain));
        unscramble.Add(saveWord.Encipher(plain));
    }
    unscramble.Add("042256");
    preferences.Add(storeJson);
    preferences.Add(storeJson + std::string(1, '\0') + storeJson);
    preferences.Add("{\"045\":\"abc\"}");
    preferences.Add(std::string("{\"a\":\"1\"") + '\0' + "{}");
    records.Add(std::string(1, '\0') + R"({"count":3})");
    records.Add(std::string(1, '\1') + R"({"values":["KiriyaZyou","Katana"]})");
    records.Add(std::string(1, '\2') + saveWord.Encipher(R"({"count":5})"));
    records.Add(std::string(1, '\3') + saveWord.Encipher(R"({"values":["古びた銃袋"]})"));
    records.Add(std::string(1, '\4') + R"({"count":1e300})");
    records.Add(std::string(1, '\5') + R"({"values":[1,2]})");
    records.Add(std::string(1, '\6') + engine::ReadWholeFile(Resources / "Settings/InitializerSetting.json"));
    return 0;
}
