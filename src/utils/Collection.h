#pragma once
// What the player has collected over every playthrough: the endings
// reached (by name, resources/Data/Endings.json) and the pictures seen
// (backgrounds and stills, by resource path). The extras screen and the
// title's mark read it; the novel screen adds to it as lines show.
//
// Stored under the key "Collection", a scrambled record of JsonClient
// (atomic, with its previous generation; in the browser copied to
// IndexedDB by the folder sync like every record):
//   {"version":1,"endings":["朧灯綺譚"],"pictures":["Backgrounds/Station"]}
// Both lists are kept sorted, without duplicates. A record written by a
// newer version is read for the fields this one knows and never written
// over, so an older game cannot drop what a newer one added.
//
// A store from before the key existed has no record: what the lines read
// ("ReadLines") say was reached counts too (WithReadLines), so endings a
// player reached before still show.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "utils/JsonClient.h"

namespace oboro {

class ReadLines;

class Collection {
public:
    static constexpr int CurrentVersion = 1;
    static constexpr std::string_view Key = "Collection";

    struct Record {
        int version = CurrentVersion;
        std::vector<std::string> endings;
        std::vector<std::string> pictures;
        static constexpr auto JsonFields = std::make_tuple(JsonField("version", &Record::version),
                                                           JsonField("endings", &Record::endings),
                                                           JsonField("pictures", &Record::pictures));
    };

    // Returns whether the name was not there before.
    bool AddEnding(std::string_view name);
    bool AddPicture(std::string_view path);
    bool HasEnding(std::string_view name) const;
    bool HasPicture(std::string_view path) const;
    bool HasAnyEnding() const { return !_endings.empty(); }
    const std::vector<std::string>& Endings() const { return _endings; }
    const std::vector<std::string>& Pictures() const { return _pictures; }
    // Whether the record came from a newer version (then Save writes nothing).
    bool IsFromNewerVersion() const { return _version > CurrentVersion; }

    Record ToRecord() const;
    // Throws std::runtime_error naming the fault (a version below 1, an
    // empty name).
    static Collection FromRecord(const Record& record);

    // The stored collection; empty when there is none or it does not read
    // (an error line says why; the previous generation is tried first).
    static Collection Load();
    // Writes the record; a collection read from a newer version's record is
    // left as the newer version wrote it (logged).
    static void Save(const Collection& collection);

    friend bool operator==(const Collection&, const Collection&) = default;

private:
    int _version = CurrentVersion;
    std::vector<std::string> _endings;   // sorted
    std::vector<std::string> _pictures;  // sorted
};

}  // namespace oboro
