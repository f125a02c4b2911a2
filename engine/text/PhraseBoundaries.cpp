#include "engine/text/PhraseBoundaries.h"

#include <nlohmann/json.hpp>

#include <array>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "engine/core/Utf8.h"

namespace engine {

// The model's JSON text (made from PhraseModelJa.json by the build).
extern const char* const PhraseModelJaJson;

namespace {

// The model's windows, by the names it gives them: UW1..UW6 one character
// (three before the gap to three after it), BW1..BW3 two, TW1..TW4 three.
struct Window {
    const char* Name;
    int Offset;  // of the window's first character, from the gap
    int Length;
};
constexpr std::array<Window, 13> windows{{
    {"UW1", -3, 1}, {"UW2", -2, 1}, {"UW3", -1, 1}, {"UW4", 0, 1}, {"UW5", 1, 1}, {"UW6", 2, 1},
    {"BW1", -2, 2}, {"BW2", -1, 2}, {"BW3", 0, 2},
    {"TW1", -3, 3}, {"TW2", -2, 3}, {"TW3", -1, 3}, {"TW4", 0, 3},
}};

// Up to three code points of 21 bits each, packed into one key.
std::uint64_t Pack(const char32_t* characters, int length)
{
    std::uint64_t key = 0;
    for (int i = 0; i < length; ++i) {
        key |= static_cast<std::uint64_t>(characters[i] & 0x1FFFFF) << (21 * i);
    }
    return key;
}

struct PhraseModel {
    std::array<std::unordered_map<std::uint64_t, int>, windows.size()> Weights;
    long long Total = 0;
};

PhraseModel ReadModel()
{
    nlohmann::json json = nlohmann::json::parse(PhraseModelJaJson);
    PhraseModel model;
    long long total = 0;
    for (std::size_t w = 0; w < windows.size(); ++w) {
        auto group = json.find(windows[w].Name);
        if (group == json.end()) {
            continue;
        }
        for (const auto& [key, weight] : group->items()) {
            std::u32string characters = DecodeUtf8(key);
            const int length = static_cast<int>(characters.size());
            if (length != windows[w].Length) {
                throw std::runtime_error("phrase model: key \"" + key + "\" of " + windows[w].Name +
                                         " is not " + std::to_string(windows[w].Length) + " characters long");
            }
            int value = weight.get<int>();
            model.Weights[w][Pack(characters.data(), length)] = value;
            total += value;
        }
    }
    model.Total = total;
    return model;
}

const PhraseModel& Model()
{
    static const PhraseModel model = ReadModel();
    return model;
}

}  // namespace

void FindPhraseBoundaries(std::u32string_view text, std::vector<std::uint8_t>& endsPhrase)
{
    endsPhrase.assign(text.size(), 0);
    if (text.size() < 2) {
        return;
    }
    const PhraseModel& model = Model();
    const int size = static_cast<int>(text.size());
    for (int gap = 1; gap < size; ++gap) {
        long long score = 0;
        for (std::size_t w = 0; w < windows.size(); ++w) {
            int first = gap + windows[w].Offset;
            // A window that reaches past either end of the text matches nothing.
            if (first < 0 || first + windows[w].Length > size) {
                continue;
            }
            const auto& weights = model.Weights[w];
            auto found = weights.find(Pack(text.data() + first, windows[w].Length));
            if (found != weights.end()) {
                score += found->second;
            }
        }
        // The package's test, score - total / 2 > 0, without the fraction.
        endsPhrase[static_cast<std::size_t>(gap)] = 2 * score > model.Total ? 1 : 0;
    }
}

}  // namespace engine
