#include "utils/JsonClient.h"

#include "BuildSettings.h"
#include "engine/storage/Files.h"
#include "utils/Encrypter.h"

namespace oboro {
namespace {

std::filesystem::path dataFolder;

const Encrypter& SaveEncrypter()
{
    static const Encrypter encrypter(BuildSettings::SaveFileWord);
    return encrypter;
}

}  // namespace

void JsonClient::UseDataFolder(std::filesystem::path folder) { dataFolder = std::move(folder); }

std::filesystem::path JsonClient::GetFilePath(std::string_view name)
{
    if (dataFolder.empty()) {
        throw std::logic_error("JsonClient has no data folder: call UseDataFolder first.");
    }
    std::filesystem::path folder = dataFolder / "AppData";
    std::filesystem::create_directories(folder);
    return folder / (std::string(name) + ".txt");
}

std::optional<std::string> JsonClient::LoadText(std::string_view key, bool isEncryed)
{
    std::string name = isEncryed ? SaveEncrypter().Encipher(key) : std::string(key);
    std::optional<std::string> text = engine::ReadWholeFileIfExists(GetFilePath(name));
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return isEncryed ? SaveEncrypter().Decrypt(*text) : *text;
}

void JsonClient::SaveText(std::string_view key, std::string_view json, bool isEncryed)
{
    std::string name = isEncryed ? SaveEncrypter().Encipher(key) : std::string(key);
    std::string content = isEncryed ? SaveEncrypter().Encipher(json) : std::string(json);
    engine::WriteFileAtomically(GetFilePath(name), content);
}

}  // namespace oboro
