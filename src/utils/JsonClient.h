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
// at their defaults; each value is checked against its field (JsonValues.h).
// Saving writes a temporary file and renames it over the old one, so a
// process that dies mid-write leaves the previous record; the record it
// replaces is kept as the previous generation under
// "<data folder>/Previous/AppData/", and each file has its check file
// beside it (engine/storage/FileCheck.h). A record that does not read (not
// a regular file, a symbolic link, over SizeLimit, empty, not matching its
// check file, not digit triples, not JSON, a member of the wrong type or
// out of range) is set aside as "<file>.corrupt-<n>",
// logged with its path, and its previous generation is restored; with no
// readable previous generation it reads as missing (StoredFile.h). Reading
// creates no folder, so a read-only data folder reads as "no record". A
// save that cannot be written (a full or read-only folder) is kept in memory,
// read back from there and retried at the end of every frame, with one
// error line (engine::StoredFileWrites).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>
#include "utils/JsonValues.h"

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
    // Larger files are not records of this game and do not read.
    static constexpr std::uintmax_t SizeLimit = 1024 * 1024;
    // The folder, under the data folder, of the records' previous generations.
    static constexpr std::string_view PreviousFolder = "Previous/AppData";

    // The data folder the records live under (the application sets it).
    // Removes the temporaries of writes killed midway.
    static void UseDataFolder(std::filesystem::path folder);

    template <class T>
    static std::optional<T> Load(std::string_view key, bool isEncryed)
    {
        std::optional<T> record;
        bool found = LoadText(key, isEncryed, [&record](const std::string& text) {
            nlohmann::ordered_json json = nlohmann::ordered_json::parse(text, nullptr, false);
            if (json.is_discarded()) {
                throw std::runtime_error("the content is not valid JSON");
            }
            if (!json.is_object()) {
                throw std::runtime_error(std::string("the content is a JSON ") + json.type_name() + ", not an object");
            }
            T read{};
            std::apply(
                [&](const auto&... field) {
                    ((json.contains(field.Name)
                          ? ReadJsonValue(json.at(std::string(field.Name)), read.*field.Member, std::string(field.Name))
                          : (void)0),
                     ...);
                },
                T::JsonFields);
            record = std::move(read);
        });
        // What was parsed from a generation found damaged afterwards is not it.
        return found ? record : std::nullopt;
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
    // The file a record of `key` is kept in; creates nothing.
    static std::filesystem::path FilePathOf(std::string_view key, bool isEncryed);

private:
    // Reads the record's file (its previous generation when the file does
    // not read) and hands the JSON text to `read`, which throws when the
    // text is not a T. A missing file never reaches `read`. Returns whether
    // a generation read; only then does what `read` kept count.
    static bool LoadText(std::string_view key, bool isEncryed, const std::function<void(const std::string&)>& read);
    static void SaveText(std::string_view key, std::string_view json, bool isEncryed);
};
}  // namespace oboro
