#include "novel/model/ReadingSnapshot.h"

#include <nlohmann/json.hpp>

#include "utils/JsonValues.h"
#include "utils/SaveCatalogue.h"

namespace oboro {
namespace {

using Json = nlohmann::ordered_json;

const Json& Member(const Json& object, const char* name, const std::string& where)
{
    auto found = object.find(name);
    if (found == object.end()) {
        throw SnapshotError(where + " has no \"" + name + "\"");
    }
    return *found;
}

template <class T>
void Read(const Json& object, const char* name, T& target, const std::string& where)
{
    try {
        ReadJsonValue(Member(object, name, where), target, where + name);
    } catch (const JsonValueError& error) {
        throw SnapshotError(error.what());
    }
}

const Json& Object(const Json& object, const char* name, const std::string& where)
{
    const Json& member = Member(object, name, where);
    if (!member.is_object()) {
        throw SnapshotError(where + name + " must be an object, not a JSON " + member.type_name());
    }
    return member;
}

const Json& Array(const Json& object, const char* name, const std::string& where)
{
    const Json& member = Member(object, name, where);
    if (!member.is_array()) {
        throw SnapshotError(where + name + " must be an array, not a JSON " + member.type_name());
    }
    return member;
}

}  // namespace

std::string ToJson(const ReadingSnapshot& snapshot)
{
    Json values = Json::array();
    for (const StoredValue& value : snapshot.Values) {
        values.push_back(value.Value ? Json::array({value.Key, *value.Value}) : Json::array({value.Key}));
    }
    Json backlog = Json::array();
    for (const Backlog::BacklogItem& item : snapshot.Backlog) {
        backlog.push_back(Json::array({item.Name, item.Text}));
    }
    const StageSnapshot& stage = snapshot.Stage;
    Json json = {
        {"version", ReadingSnapshot::CurrentVersion},
        {"chapter", snapshot.ChapterPath},
        {"line", snapshot.LineID},
        {"values", std::move(values)},
        {"items", snapshot.Items},
        {"stage",
         {{"background", stage.Background},
          {"portrait", stage.Portrait},
          {"portraitAlpha", stage.PortraitAlpha},
          {"portraitY", stage.PortraitY},
          {"itemPictures", stage.ItemPictures},
          {"music", stage.Music},
          {"musicFade", stage.MusicFade}}},
        {"backlog", std::move(backlog)},
        {"speaker", snapshot.Speaker},
        {"text", snapshot.Text},
        {"shown", {{"background", snapshot.ShownBackground}, {"portrait", snapshot.ShownPortrait}}},
    };
    return json.dump();
}

ReadingSnapshot SnapshotFromJson(std::string_view text)
{
    Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) {
        throw SnapshotError("the snapshot is not valid JSON");
    }
    if (!json.is_object()) {
        throw SnapshotError(std::string("the snapshot is a JSON ") + json.type_name() + ", not an object");
    }
    int version = 0;
    Read(json, "version", version, "");
    if (version > ReadingSnapshot::CurrentVersion) {
        throw SnapshotError("the snapshot is of version " + std::to_string(version) + ", newer than this game (" +
                            std::to_string(ReadingSnapshot::CurrentVersion) + ")");
    }
    if (version < 1) {
        throw SnapshotError("the snapshot's version " + std::to_string(version) + " is not one this game wrote");
    }
    ReadingSnapshot snapshot;
    Read(json, "chapter", snapshot.ChapterPath, "");
    if (snapshot.ChapterPath.empty()) {
        throw SnapshotError("the snapshot names no chapter");
    }
    Read(json, "line", snapshot.LineID, "");
    for (const Json& value : Array(json, "values", "")) {
        if (!value.is_array() || value.empty() || value.size() > 2 || !value[0].is_string() ||
            (value.size() == 2 && !value[1].is_string())) {
            throw SnapshotError("values must hold [key] or [key, value] string pairs");
        }
        StoredValue stored{value[0].get<std::string>(), std::nullopt};
        if (value.size() == 2) {
            stored.Value = value[1].get<std::string>();
        }
        snapshot.Values.push_back(std::move(stored));
    }
    Read(json, "items", snapshot.Items, "");
    const Json& stage = Object(json, "stage", "");
    Read(stage, "background", snapshot.Stage.Background, "stage.");
    Read(stage, "portrait", snapshot.Stage.Portrait, "stage.");
    Read(stage, "portraitAlpha", snapshot.Stage.PortraitAlpha, "stage.");
    Read(stage, "portraitY", snapshot.Stage.PortraitY, "stage.");
    Read(stage, "itemPictures", snapshot.Stage.ItemPictures, "stage.");
    Read(stage, "music", snapshot.Stage.Music, "stage.");
    Read(stage, "musicFade", snapshot.Stage.MusicFade, "stage.");
    for (const Json& item : Array(json, "backlog", "")) {
        if (!item.is_array() || item.size() != 2 || !item[0].is_string() || !item[1].is_string()) {
            throw SnapshotError("backlog must hold [name, text] string pairs");
        }
        snapshot.Backlog.push_back({item[0].get<std::string>(), item[1].get<std::string>()});
    }
    Read(json, "speaker", snapshot.Speaker, "");
    Read(json, "text", snapshot.Text, "");
    // Shown only, so a snapshot without it shows the stage it begins with.
    snapshot.ShownBackground = snapshot.Stage.Background;
    snapshot.ShownPortrait = snapshot.Stage.Portrait;
    if (json.contains("shown")) {
        const Json& shown = Object(json, "shown", "");
        Read(shown, "background", snapshot.ShownBackground, "shown.");
        Read(shown, "portrait", snapshot.ShownPortrait, "shown.");
    }
    return snapshot;
}

void AddStoryStateKeys(std::string_view chapterPath, const std::vector<Conversation>& lines,
                       std::set<std::string>& keys)
{
    for (const Conversation& line : lines) {
        for (const ConversationMethod& method : line.Methods) {
            bool flag = method.Name == "SetFlagTrue" || method.Name == "SetFlagFalse" || method.Name == "GotoByFlag" ||
                        method.Name == "ChapterGotoByFlag";
            if (flag && !method.Args.empty() && !method.Args[0].empty()) {
                keys.insert(method.Args[0]);
            }
            if (method.Name == "Select5-2") {
                keys.insert(SaveCatalogue::ChoiceMaskKey(chapterPath, line.ID));
            }
        }
    }
}

std::set<std::string> FixedStoryStateKeys()
{
    return {std::string(SaveCatalogue::NayaCounter), std::string(SaveCatalogue::Chapter9_1_1Counter),
            std::string(SaveCatalogue::Chapter9_2Counter), std::string(SaveCatalogue::SelectableNayaFlag),
            std::string(SaveCatalogue::Chapter4_1Select2BFlag)};
}

}  // namespace oboro
