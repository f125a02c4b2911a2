#pragma once
// Whole records kept as JSON text files in the data folder, under
// "<data folder>/AppData/<name>.txt". A scrambled record's name is the
// scrambled key and its content the scrambled JSON text, so the file holds
// decimal digits only.
//
// A record lists its public fields, in declaration order, as a static
// `JsonFields` tuple of JsonField entries; the JSON object has exactly those
// members in that order, with no white space:
//
//     struct AdSaveData {
//         int count = 0;
//         static constexpr auto JsonFields = std::make_tuple(JsonField("count", &AdSaveData::count));
//     };
//
// Loading sets the fields whose members are present and leaves the others
// at their defaults. Saving writes a temporary file and renames it over the
// old one, so a process that dies mid-write leaves the previous record.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

namespace oboro {

template <class Record, class Value>
struct JsonFieldEntry {
    std::string_view Name;
    Value Record::*Member;
};
template <class Record, class Value>
constexpr JsonFieldEntry<Record, Value> JsonField(std::string_view name, Value Record::*member)
{
    return {name, member};
}

class JsonClient {
public:
    // The data folder the records live under (the application sets it).
    static void UseDataFolder(std::filesystem::path folder);

    template <class T>
    static std::optional<T> Load(std::string_view key, bool isEncryed)
    {
        std::optional<std::string> text = LoadText(key, isEncryed);
        if (!text) {
            return std::nullopt;
        }
        T record{};
        try {
            nlohmann::ordered_json json = nlohmann::ordered_json::parse(*text);
            if (!json.is_object()) {
                throw std::runtime_error("not a JSON object");
            }
            std::apply(
                [&](const auto&... field) {
                    ((json.contains(field.Name) ? (void)json.at(std::string(field.Name)).get_to(record.*field.Member)
                                                : (void)0),
                     ...);
                },
                T::JsonFields);
        } catch (const std::exception& error) {
            throw std::runtime_error("Save record \"" + std::string(key) + "\" is not valid: " + error.what());
        }
        return record;
    }

    template <class T>
    static void Save(std::string_view key, const T& data, bool isEncryed)
    {
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        std::apply([&](const auto&... field) { ((json[std::string(field.Name)] = data.*field.Member), ...); },
                   T::JsonFields);
        SaveText(key, json.dump(), isEncryed);
    }

    // The file of a (possibly scrambled) name; creates the folders.
    static std::filesystem::path GetFilePath(std::string_view name);

private:
    static std::optional<std::string> LoadText(std::string_view key, bool isEncryed);
    static void SaveText(std::string_view key, std::string_view json, bool isEncryed);
};

}  // namespace oboro
