#include "csv_reader/StoryNames.h"

#include <algorithm>
#include <string_view>

#include "csv_reader/CsvConverter.h"
#include "engine/core/Utf8.h"

namespace oboro {
namespace {

std::vector<std::u32string> Collect()
{
    constexpr std::string_view colon = "：";
    std::vector<std::u32string> names;
    auto add = [&](std::string_view name) {
        if (name.ends_with(colon)) {
            name.remove_suffix(colon.size());
        }
        std::u32string decoded = engine::DecodeUtf8(name);
        bool placeholder = std::all_of(decoded.begin(), decoded.end(), [](char32_t c) { return c == U'?' || c == U'？'; });
        if (decoded.size() >= 2 && !placeholder && std::find(names.begin(), names.end(), decoded) == names.end()) {
            names.push_back(std::move(decoded));
        }
    };
    for (const CsvConverter::CharData& speaker : CsvConverter::Speakers()) {
        add(speaker.Before);
        add(speaker.After);
    }
    std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return names;
}

}  // namespace

std::shared_ptr<const std::vector<std::u32string>> StoryNames()
{
    static const auto names = std::make_shared<const std::vector<std::u32string>>(Collect());
    return names;
}

}  // namespace oboro
