#pragma once
// Fonts by pixel size and weight.
//
// A FontLibrary opens the game's font files by path and keeps one TTF_Font
// per (pixel size, weight, slant), opened the first time it is asked for and
// kept until the library is destroyed: SDL_ttf drops a font's glyph cache
// whenever its size or style changes, so one object is never resized.
//
// The game ships a subset of Noto Sans CJK JP (SIL Open Font License 1.1)
// made at build time (engine/text/font.cmake) and placed in <program>/../fonts.
// FindGameFonts prefers that subset and falls back to the full system
// collection, which is what a build without the subset step has.
//
// Bold comes from the Bold file when there is one and is otherwise
// synthesised by SDL_ttf; italic is always synthesised (the family has none).
// Kerning comes from the font's own tables (GPOS pair adjustments, as the
// Noto CJK faces carry it, read with HarfBuzz; SDL_ttf's glyph metrics
// know only the old 'kern' table, which these fonts lack). Pairs are
// measured once per size and weight and cached.
//
// The library owns one TTF_Init reference for its lifetime. Frame-loop
// thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

struct _TTF_Font;
typedef struct _TTF_Font TTF_Font;

namespace engine {

enum class FontWeight : std::uint8_t { Regular, Bold };
enum class FontSlant : std::uint8_t { Upright, Italic };

struct FontFiles {
    std::string RegularPath;
    // Empty: bold is synthesised from the regular face.
    std::string BoldPath;
    // The face within a collection (.ttc); 0 for a single font.
    int FaceIndex = 0;
};

// The subset the build makes, beside the running program.
FontFiles ShippedFontFiles();
// Noto Sans CJK JP as Debian's fonts-noto-cjk installs it.
FontFiles SystemFontFiles();
// The shipped subset when it is there, else the system collection (with a
// warning in the log, since the system font is not what players get).
FontFiles FindGameFonts();

class FontLibrary {
public:
    explicit FontLibrary(FontFiles files);
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // Null when the file cannot be opened; the failure is logged once per file.
    TTF_Font* Get(int pixelSize, FontWeight weight, FontSlant slant = FontSlant::Upright);

    const FontFiles& Files() const { return _files; }
    bool IsBoldSynthesised() const { return _files.BoldPath.empty(); }

    // The adjustment of the pen between two characters set side by side in
    // one style, in pixels at `pixelSize` (negative: closer), 0 when the font
    // has none for the pair. Synthesised bold and italic kern as the face
    // they are made from.
    float Kerning(int pixelSize, FontWeight weight, char32_t left, char32_t right);

    // Logs a warning the first time a code point the font lacks is laid out,
    // so a missing glyph in the story shows up once instead of every frame.
    void ReportMissingGlyph(char32_t codePoint);

private:
    static std::uint64_t Key(int pixelSize, FontWeight weight, FontSlant slant);
    struct Shaper;
    Shaper* ShaperFor(FontWeight weight);
    // The bytes of a font file, read once: every size of the font and its
    // shaper are opened from them (opening from memory costs a quarter of
    // reading the file again for every size). Null for a file too large to
    // keep (the system's full fonts), which is opened from the file instead.
    const std::string* FileBytes(const std::string& path);

    FontFiles _files;
    // Before the fonts and shapers, which read from it until they go.
    std::unordered_map<std::string, std::string> _fileBytes;
    std::unordered_map<std::uint64_t, TTF_Font*> _fonts;
    std::unordered_set<std::string> _failedPaths;
    std::unordered_set<char32_t> _reportedMissing;
    // Index 0 regular, 1 bold; null until first asked, or when the file
    // cannot be read.
    std::unique_ptr<Shaper> _shapers[2];
    bool _shaperTried[2] = {false, false};
    std::unordered_map<std::uint64_t, float> _kerning;
    bool _initialised = false;
};

}  // namespace engine
