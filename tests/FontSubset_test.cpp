// Checks the font the game ships: the subset font.cmake builds must hold a
// glyph for every character the story files and the interface use, and draw
// them exactly as the full font does.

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

#include "engine/text/RichTextMarkup.h"
#include "engine/text/FontLibrary.h"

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
    const std::filesystem::path resources = OBORO_RESOURCE_DIRECTORY;
    // Iterating over a missing directory would throw; without the resources only the interface
    // characters are checked.
    if (!std::filesystem::is_directory(resources)) {
        return characters;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(resources)) {
        std::string extension = entry.path().extension().string();
        std::string name = std::filesystem::relative(entry.path(), resources).string();
        if (extension == ".csv") {
            AddCharacters(ReadFile(entry.path()), name, characters);
        } else if (extension == ".json") {
            // The last argument turns exceptions off, so a malformed file comes back as a
            // discarded value that is tested below.
            nlohmann::json document = nlohmann::json::parse(ReadFile(entry.path()), nullptr, false);
            if (document.is_discarded()) {
                // Marks the test as failed without leaving the function, so the remaining files
                // are still read and their missing glyphs reported in the same run.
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
    // The regular full font serves both weights here, because it only helps to word the message
    // and does not decide whether the test passes.
    TTF_Font* full = Open(SystemFontFiles().RegularPath);
    ASSERT_NE(full, nullptr);
    for (const char* weight : {"Regular", "Bold"}) {
        SCOPED_TRACE(weight);
        TTF_Font* subset = Open(Subset(weight));
        ASSERT_NE(subset, nullptr) << Subset(weight) << ": " << TTF_GetError();
        // Collected over the whole set and checked once, so that one run names every missing
        // character with a file that uses it.
        std::string missing;
        for (const auto& [codePoint, source] : characters) {
            if (!TTF_GlyphIsProvided32(subset, codePoint)) {
                missing += "\n  " + Describe(codePoint) + " from " + source +
                           (TTF_GlyphIsProvided32(full, codePoint) ? "" : " (not in Noto Sans CJK JP either)");
            }
        }
        EXPECT_TRUE(missing.empty()) << "Characters without a glyph:" << missing;
    }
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
    // Asks whether both paths lead to the same file, so a different spelling of the same location
    // still passes.
    EXPECT_TRUE(std::filesystem::equivalent(files.RegularPath, std::string(OBORO_FONT_DIRECTORY) + "/GameFont-Regular.otf"));
    EXPECT_TRUE(std::filesystem::equivalent(files.BoldPath, std::string(OBORO_FONT_DIRECTORY) + "/GameFont-Bold.otf"));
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
