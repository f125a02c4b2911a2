#include "engine/text/PhraseBoundaries.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/Utf8.h"

namespace engine {
namespace {

std::string Phrases(std::string_view text)
{
    std::u32string codePoints = DecodeUtf8(text);
    std::vector<std::uint8_t> ends;
    FindPhraseBoundaries(codePoints, ends);
    EXPECT_EQ(ends.size(), codePoints.size());
    std::string result;
    for (std::size_t i = 0; i < codePoints.size(); ++i) {
        if (i > 0 && ends[i]) {
            result += '|';
        }
        AppendUtf8(result, codePoints[i]);
    }
    return result;
}

// What the package's own parser gives for the same sentences (its parse()
// over the same model), so the port reads the model as it does.
TEST(PhraseBoundaries, SplitsAsThePackagesOwnParserDoes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"祖母の家は、記憶の中よりずっと小さかった。", "祖母の|家は、|記憶の|中より|ずっと|小さかった。"},
        {"畳の匂い。障子越しの月明かり。部屋の隅で、行灯がぽうっと灯っている。",
         "畳の|匂い。|障子越しの|月明かり。|部屋の|隅で、|行灯が|ぽうっと|灯っている。"},
        {"千景さんが霧谷の屋敷へ向かったのは、夜が明ける前だった。",
         "千景さんが|霧谷の|屋敷へ|向かったのは、|夜が|明ける|前だった。"},
        {"「ねえ、湊くん。あの灯り、見える？」", "「ねえ、|湊くん。|あの|灯り、|見える？」"},
        {"", ""},
        {"灯", "灯"},
    };
    for (const auto& [text, phrases] : cases) {
        EXPECT_EQ(Phrases(text), phrases);
    }
}

}  // namespace
}  // namespace engine
