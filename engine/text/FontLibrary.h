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
// synthesised by SDL_ttf; the shipped Bold file holds only the characters the
// game sets in bold, and a character it lacks is drawn in synthesised bold
// from the regular face (GetFor), never as a missing glyph. Italic is always
// synthesised (the family has none).
//
// An early regular file may stand in while the regular one is not there yet
// (the web page's first download holds a subset of what the title and the
// first chapter show; the whole subset follows in the background): its
// glyphs are the regular file's own, so nothing drawn changes when the
// regular file takes over, the first time a character the early one lacks
// is asked for once the regular file is there. Generation() moves on then,
// so what was drawn as a missing glyph can be drawn again.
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
#include <vector>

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
    // Drawn from while RegularPath is not there yet; empty: none.
    std::string EarlyRegularPath;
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
    // The font that draws `codePoint` in this style: Get's, or for a
    // character the bold file lacks the regular face in synthesised bold;
    // for one the early regular file lacks, the regular file once it is
    // there. Get's font when none has it (it draws the missing glyph).
    TTF_Font* GetFor(char32_t codePoint, int pixelSize, FontWeight weight, FontSlant slant = FontSlant::Upright);
    // Moves on each time a font file took over that may draw characters the
    // fonts before it lacked.
    std::uint32_t Generation() const { return _generation; }
    // Whether `codePoint`, drawn missing while the fonts were at
    // `generation`, may be drawn now: looks for the regular file when the
    // early one still stands in.
    bool GainedGlyphsSince(std::uint32_t generation, char32_t codePoint);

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
    // Where a font's glyphs come from.
    enum class Face : std::uint8_t { Regular, Bold, RegularMadeBold };
    static std::uint64_t Key(int pixelSize, Face face, FontSlant slant);
    Face FaceOf(FontWeight weight) const;
    TTF_Font* Open(int pixelSize, Face face, FontSlant slant);
    // The regular file in place of the early one, once it is there; true
    // when it took over now.
    bool TakeOverFromEarly(char32_t codePoint);
    const std::string& RegularFile() const { return _early ? _files.EarlyRegularPath : _files.RegularPath; }
    struct Shaper;
    Shaper* ShaperFor(Face face);
    bool ShaperHas(Face face, char32_t codePoint);
    // The bytes of a font file, read once: every size of the font and its
    // shaper are opened from them (opening from memory costs a quarter of
    // reading the file again for every size). Null for a file too large to
    // keep (the system's full fonts), which is opened from the file instead.
    const std::string* FileBytes(const std::string& path);

    FontFiles _files;
    // Before the fonts and shapers, which read from it until they go.
    std::unordered_map<std::string, std::string> _fileBytes;
    std::unordered_map<std::uint64_t, TTF_Font*> _fonts;
    // The early file's fonts once the regular file took over: a layout may
    // still hold one; closed with the library.
    std::vector<TTF_Font*> _retired;
    bool _early = false;
    std::uint32_t _generation = 0;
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
