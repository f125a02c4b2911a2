// Checks the font the game ships: the subset font.cmake builds must hold a
// glyph for every character the story files and the interface use, and draw
// them exactly as the full font does; the bold subset holds what is set in
// bold, and the library draws any other bold character from the regular
// face; an early subset stands in until the regular one is there.

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "engine/text/GlyphCache.h"
#include "engine/text/RichTextMarkup.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/TextTesting.h"

namespace engine {
namespace {

#if defined(OBORO_FONT_DIRECTORY)

// Binary mode keeps the bytes as stored, so the UTF-8 reaches the decoder unaltered. A file that
// cannot be opened yields an empty string.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// Code point -> the first file that uses it.
using CharacterSources = std::map<char32_t, std::string>;

void AddCharacters(std::string_view text, const std::string& source, CharacterSources& characters)
{
    // Advances by the length DecodeUtf8 reports, so the loop ends only if that length is at least
    // 1 for whatever bytes it meets.
    for (std::size_t offset = 0; offset < text.size();) {
        std::size_t length = 0;
        char32_t codePoint = DecodeUtf8(text, offset, length);
        offset += length;
        // Control characters and the byte-order mark are never drawn.
        if (codePoint >= 0x20 && codePoint != 0x7F && codePoint != 0xFEFF) {
            // emplace leaves an existing entry alone, which is what keeps the first source for a
            // character used in several files.
            characters.emplace(codePoint, source);
        }
    }
}

// Walks the document recursively down to its strings. Numbers, booleans and null contribute no
// characters.
void AddJsonStrings(const nlohmann::json& value, const std::string& source, CharacterSources& characters)
{
    if (value.is_string()) {
        AddCharacters(value.get_ref<const std::string&>(), source, characters);
    } else if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            // Keys are counted as well as values, so text used as a member name needs glyphs too.
            AddCharacters(key, source, characters);
            AddJsonStrings(member, source, characters);
        }
    } else if (value.is_array()) {
        for (const nlohmann::json& element : value) {
            AddJsonStrings(element, source, characters);
        }
    }
}

// What the subset was asked to keep, read independently of the build step:
// JSON through a real parser, so escaped characters count too.
CharacterSources CharactersTheGameUses()
{
    CharacterSources characters;
    AddCharacters(ReadFile(OBORO_INTERFACE_CHARACTERS), "InterfaceCharacters.txt", characters);
    // The strings the game's code draws.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(OBORO_GAME_SOURCE_DIRECTORY)) {
        std::string name = entry.path().filename().string();
        std::string extension = entry.path().extension().string();
        if ((extension == ".cpp" || extension == ".h") && name.find("_test.") == std::string::npos &&
            name.find("_bench.") == std::string::npos) {
            std::string text = ReadFile(entry.path());
            for (std::size_t open = text.find('"'); open != std::string::npos; open = text.find('"', open)) {
                std::size_t close = text.find_first_of("\"\n", open + 1);
                if (close == std::string::npos) {
                    break;
                }
                AddCharacters(std::string_view(text).substr(open + 1, close - open - 1), "src/" + name, characters);
                open = close + 1;
            }
        }
    }
    const std::filesystem::path resources = OBORO_RESOURCE_DIRECTORY;
    if (!std::filesystem::is_directory(resources)) {
        return characters;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(resources)) {
        std::string extension = entry.path().extension().string();
        std::string name = std::filesystem::relative(entry.path(), resources).string();
        if (extension == ".csv") {
            AddCharacters(ReadFile(entry.path()), name, characters);
        } else if (extension == ".json") {
            nlohmann::json document = nlohmann::json::parse(ReadFile(entry.path()), nullptr, false);
            if (document.is_discarded()) {
                ADD_FAILURE() << name << " is not valid JSON; its characters were taken as raw text";
                AddCharacters(ReadFile(entry.path()), name, characters);
            } else {
                AddJsonStrings(document, name, characters);
            }
        }
    }
    return characters;
}

// Pads to at least four hexadecimal digits: 'A' becomes U+0041, while a longer code point such as
// U+20BB7 keeps its five. Even eight digits fit the 16 bytes.
std::string Describe(char32_t codePoint)
{
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
    return name;
}

class FontSubsetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
    void TearDown() override
    {
        // The fonts must be closed before TTF_Quit, which shuts down the library they belong to.
        for (TTF_Font* font : _opened) {
            TTF_CloseFont(font);
        }
        TTF_Quit();
    }
    TTF_Font* Open(const std::string& path, int size = 48)
    {
        // Index 0 picks the first face, so a collection and a file with a single face open through
        // the same call.
        TTF_Font* font = TTF_OpenFontIndex(path.c_str(), size, 0);
        // A failed open is handed back as null for the test to assert on and kept out of the list
        // that TearDown closes.
        if (font) {
            _opened.push_back(font);
        }
        return font;
    }
    static std::string Subset(const char* weight)
    {
        return std::string(OBORO_FONT_DIRECTORY) + "/GameFont-" + weight + ".otf";
    }

    std::vector<TTF_Font*> _opened;
};

TEST_F(FontSubsetTest, EveryCharacterTheGameUsesHasAGlyphInBothWeights)
{
    CharacterSources characters = CharactersTheGameUses();
    TTF_Font* full = Open(SystemFontFiles().RegularPath);
    ASSERT_NE(full, nullptr);
    TTF_Font* subset = Open(Subset("Regular"));
    ASSERT_NE(subset, nullptr) << Subset("Regular") << ": " << TTF_GetError();
    // Bold through the library: the bold file's glyph, or the regular one
    // made bold.
    FontLibrary fonts(FindGameFonts());
    std::string missing;
    for (const auto& [codePoint, source] : characters) {
        TTF_Font* bold = fonts.GetFor(codePoint, 48, FontWeight::Bold);
        for (auto [font, weight] : {std::pair{subset, "regular"}, std::pair{bold, "bold"}}) {
            if (!font || !TTF_GlyphIsProvided32(font, codePoint)) {
                missing += "\n  " + Describe(codePoint) + " (" + weight + ") from " + source +
                           (TTF_GlyphIsProvided32(full, codePoint) ? "" : " (not in Noto Sans CJK JP either)");
            }
        }
    }
    EXPECT_TRUE(missing.empty()) << "Characters without a glyph:" << missing;
}

TEST_F(FontSubsetTest, TheBoldFileHoldsWhatIsSetInBoldAndTheRegularFaceDrawsTheRest)
{
    TTF_Font* boldFile = Open(Subset("Bold"));
    ASSERT_NE(boldFile, nullptr);
    // The title's name, the save failure's heading, the credits' title.
    for (char32_t codePoint : {U'朧', U'灯', U'綺', U'譚', U'保', U'存', U'A', U'z'}) {
        EXPECT_TRUE(TTF_GlyphIsProvided32(boldFile, codePoint)) << Describe(codePoint);
    }
    EXPECT_LT(std::filesystem::file_size(Subset("Bold")) * 5, std::filesystem::file_size(Subset("Regular")));

    FontLibrary fonts(FindGameFonts());
    ASSERT_FALSE(fonts.IsBoldSynthesised());
    struct Case {
        char32_t CodePoint;
        bool FromTheBoldFile;
    };
    // 澪 is a name of the story, never set in bold.
    for (Case c : {Case{U'朧', true}, Case{U'澪', false}}) {
        SCOPED_TRACE(Describe(c.CodePoint));
        TTF_Font* font = fonts.GetFor(c.CodePoint, 48, FontWeight::Bold);
        ASSERT_NE(font, nullptr);
        EXPECT_TRUE(TTF_GlyphIsProvided32(font, c.CodePoint));
        EXPECT_EQ(font == fonts.Get(48, FontWeight::Bold), c.FromTheBoldFile);
        if (!c.FromTheBoldFile) {
            EXPECT_NE(TTF_GetFontStyle(font) & TTF_STYLE_BOLD, 0);
        }
    }
    // A pair across the two faces is not kerned; within one it is measured.
    EXPECT_EQ(fonts.Kerning(48, FontWeight::Bold, U'朧', U'澪'), 0.0f);

    // Laid out, the made-up bold is wider than the regular glyph (SDL_ttf
    // emboldens by widening).
    TextLayout regular = LayoutRichText("澪", {}, 0, 0, fonts);
    TextLayout bold = LayoutRichText("<b>澪</b>", {}, 0, 0, fonts);
    ASSERT_EQ(regular.Glyphs.size(), 1u);
    ASSERT_EQ(bold.Glyphs.size(), 1u);
    EXPECT_GE(bold.Glyphs[0].Advance, regular.Glyphs[0].Advance);
}

TEST_F(FontSubsetTest, AnEarlyFileStandsInUntilTheRegularOneIsThere)
{
    // The web page's first download holds an early subset; the regular file
    // lands later. Here the bold subset plays the early one: it has 'A' but
    // no 澪.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "oboro-early-font-test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    FontFiles files{(folder / "GameFont-Regular.otf").string(), "", 0, (folder / "GameFont-Regular-Early.otf").string()};
    std::filesystem::copy_file(Subset("Bold"), files.EarlyRegularPath);
    {
        FontLibrary fonts(files);
        testing::SoftwareCanvas canvas(64, 64);
        GlyphCache cache(canvas.Renderer(), fonts);
        TTF_Font* early = fonts.GetFor(U'澪', 48, FontWeight::Regular);
        ASSERT_NE(early, nullptr);
        EXPECT_FALSE(TTF_GlyphIsProvided32(early, U'澪'));
        EXPECT_TRUE(TTF_GlyphIsProvided32(early, U'A'));
        EXPECT_TRUE(cache.Find(U'澪', 48, FontWeight::Regular, FontSlant::Upright).Missing);
        EXPECT_FALSE(cache.Find(U'A', 48, FontWeight::Regular, FontSlant::Upright).Missing);
        EXPECT_EQ(fonts.Generation(), 0u);

        std::filesystem::copy_file(Subset("Regular"), files.RegularPath);
        // What was drawn from the early file stays until a character it
        // lacks is asked for; then the regular file takes over, and the
        // glyph drawn missing is drawn again.
        const CachedGlyph& again = cache.Find(U'澪', 48, FontWeight::Regular, FontSlant::Upright);
        EXPECT_FALSE(again.Missing);
        EXPECT_NE(again.Texture, nullptr);
        EXPECT_EQ(fonts.Generation(), 1u);
        TTF_Font* regular = fonts.GetFor(U'澪', 48, FontWeight::Regular);
        ASSERT_NE(regular, nullptr);
        EXPECT_TRUE(TTF_GlyphIsProvided32(regular, U'澪'));
        EXPECT_EQ(fonts.Get(48, FontWeight::Regular), regular);
        // Made-up bold comes from the regular file now too.
        EXPECT_TRUE(TTF_GlyphIsProvided32(fonts.GetFor(U'澪', 40, FontWeight::Bold), U'澪'));
    }
    std::filesystem::remove_all(folder);
}

TEST_F(FontSubsetTest, TheSubsetDropsCharactersNobodyUsesAndDrawsTheRestUnchanged)
{
    CharacterSources characters = CharactersTheGameUses();
    TTF_Font* full = Open(SystemFontFiles().RegularPath);
    TTF_Font* subset = Open(Subset("Regular"));
    ASSERT_TRUE(full && subset);

    // Rare ideographs a story is unlikely to use; the first one it does not
    // use must be gone, or the file was copied rather than cut down.
    const char32_t rare[] = {U'龘', U'䨺', U'鱻', U'靐', U'齉'};
    // Stays false if the game uses all five characters; the test then fails rather than passing
    // without having tried a dropped one.
    bool checked = false;
    for (char32_t codePoint : rare) {
        if (!characters.contains(codePoint)) {
            // Shows that the full font has the glyph; otherwise its absence from the subset would
            // prove nothing about the cutting.
            EXPECT_TRUE(TTF_GlyphIsProvided32(full, codePoint));
            EXPECT_FALSE(TTF_GlyphIsProvided32(subset, codePoint)) << Describe(codePoint);
            checked = true;
            break;
        }
    }
    EXPECT_TRUE(checked);
    EXPECT_LT(std::filesystem::file_size(Subset("Regular")), std::filesystem::file_size(SystemFontFiles().RegularPath) / 10);

    for (char32_t codePoint : {U'あ', U'ア', U'「', U'。', U'A', U'g', U'０'}) {
        SCOPED_TRACE(Describe(codePoint));
        // Blended rendering gives 32-bit pixels with smoothed edges, so the comparison covers the
        // exact shading and not just the outline.
        SDL_Surface* expected = TTF_RenderGlyph32_Blended(full, codePoint, SDL_Color{255, 255, 255, 255});
        SDL_Surface* actual = TTF_RenderGlyph32_Blended(subset, codePoint, SDL_Color{255, 255, 255, 255});
        ASSERT_TRUE(expected && actual);
        EXPECT_EQ(actual->w, expected->w);
        EXPECT_EQ(actual->h, expected->h);
        // Equal sizes are a condition for the loop: with different ones, memcmp could read beyond
        // the smaller surface.
        bool same = actual->w == expected->w && actual->h == expected->h;
        for (int y = 0; same && y < actual->h; ++y) {
            // Compared row by row because the pitch may include padding after the visible pixels.
            // A glyph 45 wide compares 45 * 4 = 180 bytes of each row, whatever the pitch.
            same = std::memcmp(static_cast<const Uint8*>(actual->pixels) + y * actual->pitch,
                               static_cast<const Uint8*>(expected->pixels) + y * expected->pitch,
                               static_cast<std::size_t>(actual->w) * 4) == 0;
        }
        EXPECT_TRUE(same);
        SDL_FreeSurface(expected);
        SDL_FreeSurface(actual);
    }
}

TEST(FindGameFonts, PrefersTheSubsetBesideTheProgram)
{
    FontFiles files = FindGameFonts();
    EXPECT_TRUE(std::filesystem::equivalent(files.RegularPath, std::string(OBORO_FONT_DIRECTORY) + "/GameFont-Regular.otf"));
    EXPECT_TRUE(std::filesystem::equivalent(files.BoldPath, std::string(OBORO_FONT_DIRECTORY) + "/GameFont-Bold.otf"));
    // The regular file is there, so no early one stands in.
    EXPECT_TRUE(files.EarlyRegularPath.empty());
}

#else

// Takes the place of the tests above when no font directory is defined; a skipped test shows in
// the results, where an empty program would go unnoticed.
TEST(FontSubsetTest, NeedsTheSubsetBuildStep)
{
    GTEST_SKIP() << "engine/text/font.cmake is not included from engine/CMakeLists.txt, so no subset font is built";
}

#endif

}  // namespace
}  // namespace engine
