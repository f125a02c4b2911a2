#include "utils/JsonClient.h"

#include "BuildSettings.h"
#include "engine/storage/Files.h"
#include "engine/storage/StoredFile.h"
#include "utils/Encrypter.h"

namespace oboro {
namespace {

std::filesystem::path dataFolder;

const Encrypter& SaveEncrypter()
{
    // The same word scrambles names and contents, so with another word existing records would no
    // longer be found.
    static const Encrypter encrypter(BuildSettings::SaveFileWord);
    return encrypter;
}

const std::filesystem::path& DataFolder()
{
    if (dataFolder.empty()) {
        throw std::logic_error("JsonClient has no data folder: call UseDataFolder first.");
    }
    return dataFolder;
}

std::filesystem::path RecordPath(std::string_view name) { return DataFolder() / "AppData" / (std::string(name) + ".txt"); }

std::filesystem::path PreviousPath(std::string_view name)
{
    return DataFolder() / JsonClient::PreviousFolder / (std::string(name) + ".txt");
}

}  // namespace

void JsonClient::UseDataFolder(std::filesystem::path folder)
{
    dataFolder = std::move(folder);
    engine::RemoveStaleTemporaries(dataFolder / "AppData");
    engine::RemoveStaleTemporaries(dataFolder / PreviousFolder);
}

std::filesystem::path JsonClient::GetFilePath(std::string_view name)
{
    std::filesystem::path file = RecordPath(name);
    // Only saving comes through here; loading uses RecordPath directly and so creates no folder.
    std::filesystem::create_directories(file.parent_path());
    return file;
}

std::filesystem::path JsonClient::FilePathOf(std::string_view key, bool isEncryed)
{
    return RecordPath(isEncryed ? SaveEncrypter().Encipher(key) : std::string(key));
}

bool JsonClient::LoadText(std::string_view key, bool isEncryed, const std::function<void(const std::string&)>& read)
{
    std::string name = isEncryed ? SaveEncrypter().Encipher(key) : std::string(key);
    auto check = [&](const std::string& content) {
        if (content.empty()) {
            // The game never writes an empty record: it is one cut short.
            throw std::runtime_error("the file is empty");
        }
        if (!isEncryed) {
            read(content);
            return;
        }
        std::string text;
        try {
            text = SaveEncrypter().Decrypt(content);
        } catch (const std::exception&) {
            throw std::runtime_error("the content does not unscramble (it is not decimal digit triples)");
        }
        read(text);
    };
    return engine::ReadStoredFile(RecordPath(name), PreviousPath(name), "save record", check, SizeLimit).Content.has_value();
}

void JsonClient::SaveText(std::string_view key, std::string_view json, bool isEncryed)
{
    std::string name = isEncryed ? SaveEncrypter().Encipher(key) : std::string(key);
    std::string content = isEncryed ? SaveEncrypter().Encipher(json) : std::string(json);
    // A write that fails keeps the record in memory and is retried.
    engine::StoredFileWrites::Write(RecordPath(name), PreviousPath(name), std::move(content), "save record");
}

}  // namespace oboro
