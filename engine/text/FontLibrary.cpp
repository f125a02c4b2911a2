#include "engine/text/FontLibrary.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "engine/core/Log.h"

namespace engine {

FontFiles ShippedFontFiles()
{
    std::string base;
    if (char* path = SDL_GetBasePath()) {
        base = path;
        SDL_free(path);
    }
    std::string folder = base + "../fonts/";
    return {folder + "GameFont-Regular.otf", folder + "GameFont-Bold.otf", 0};
}

FontFiles SystemFontFiles()
{
    const std::string folder = "/usr/share/fonts/opentype/noto/";
    return {folder + "NotoSansCJK-Regular.ttc", folder + "NotoSansCJK-Bold.ttc", 0};
}

FontFiles FindGameFonts()
{
    FontFiles shipped = ShippedFontFiles();
    std::error_code error;
    if (std::filesystem::exists(shipped.RegularPath, error)) {
        if (!std::filesystem::exists(shipped.BoldPath, error)) {
            shipped.BoldPath.clear();
        }
        return shipped;
    }
    FontFiles system = SystemFontFiles();
    Log::Warning("Font subset not found at " + shipped.RegularPath + "; using the full system font " +
                 system.RegularPath);
    return system;
}

FontLibrary::FontLibrary(FontFiles files) : _files(std::move(files))
{
    if (TTF_Init() != 0) {
        Log::Error(std::string("TTF_Init failed: ") + TTF_GetError());
        return;
    }
    _initialised = true;
}

FontLibrary::~FontLibrary()
{
    for (auto& [key, font] : _fonts) {
        if (font) {
            TTF_CloseFont(font);
        }
    }
    if (_initialised) {
        TTF_Quit();
    }
}

std::uint64_t FontLibrary::Key(int pixelSize, FontWeight weight, FontSlant slant)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pixelSize)) << 16) |
           (static_cast<std::uint64_t>(weight) << 8) | static_cast<std::uint64_t>(slant);
}

TTF_Font* FontLibrary::Get(int pixelSize, FontWeight weight, FontSlant slant)
{
    if (!_initialised || pixelSize <= 0) {
        return nullptr;
    }
    std::uint64_t key = Key(pixelSize, weight, slant);
    if (auto found = _fonts.find(key); found != _fonts.end()) {
        return found->second;
    }
    bool synthesiseBold = weight == FontWeight::Bold && IsBoldSynthesised();
    const std::string& path = weight == FontWeight::Bold && !synthesiseBold ? _files.BoldPath : _files.RegularPath;
    TTF_Font* font = TTF_OpenFontIndex(path.c_str(), pixelSize, _files.FaceIndex);
    if (!font) {
        if (_failedPaths.insert(path).second) {
            Log::Error("Cannot open font " + path + ": " + TTF_GetError());
        }
    } else {
        int style = (synthesiseBold ? TTF_STYLE_BOLD : 0) | (slant == FontSlant::Italic ? TTF_STYLE_ITALIC : 0);
        if (style != 0) {
            TTF_SetFontStyle(font, style);
        }
    }
    // A failed open is remembered too, so a missing file is not retried on
    // every glyph.
    _fonts.emplace(key, font);
    return font;
}

void FontLibrary::ReportMissingGlyph(char32_t codePoint)
{
    if (_reportedMissing.insert(codePoint).second) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
        Log::Warning(std::string("The font has no glyph for ") + name + " (" + _files.RegularPath + ")");
    }
}

}  // namespace engine
