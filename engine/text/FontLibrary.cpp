#include "engine/text/FontLibrary.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <hb.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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
    return {folder + "GameFont-Regular.otf", folder + "GameFont-Bold.otf", 0, folder + "GameFont-Regular-Early.otf"};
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
    bool regular = std::filesystem::exists(shipped.RegularPath, error);
    if (regular || std::filesystem::exists(shipped.EarlyRegularPath, error)) {
        if (regular) {
            shipped.EarlyRegularPath.clear();
        }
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

// A HarfBuzz face of one font file, used to read pair kerning.
struct FontLibrary::Shaper {
    hb_blob_t* Blob = nullptr;
    hb_face_t* Face = nullptr;
    hb_font_t* Font = nullptr;
    hb_buffer_t* Buffer = nullptr;
    ~Shaper()
    {
        // Released in the reverse order of creation. The HarfBuzz destroy functions accept null,
        // so a shaper whose blob could not be made is destroyed the same way.
        hb_buffer_destroy(Buffer);
        hb_font_destroy(Font);
        hb_face_destroy(Face);
        hb_blob_destroy(Blob);
    }
};

FontLibrary::FontLibrary(FontFiles files) : _files(std::move(files))
{
    if (TTF_Init() != 0) {
        Log::Error(std::string("TTF_Init failed: ") + TTF_GetError());
        return;
    }
    _initialised = true;
    std::error_code error;
    _early = !_files.EarlyRegularPath.empty() && !std::filesystem::exists(_files.RegularPath, error);
}

FontLibrary::~FontLibrary()
{
    for (auto& [key, font] : _fonts) {
        if (font) {
            TTF_CloseFont(font);
        }
    }
    for (TTF_Font* font : _retired) {
        TTF_CloseFont(font);
    }
    if (_initialised) {
        TTF_Quit();
    }
}

std::uint64_t FontLibrary::Key(int pixelSize, Face face, FontSlant slant)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pixelSize)) << 16) |
           (static_cast<std::uint64_t>(face) << 8) | static_cast<std::uint64_t>(slant);
}

FontLibrary::Face FontLibrary::FaceOf(FontWeight weight) const
{
    if (weight != FontWeight::Bold) {
        return Face::Regular;
    }
    return IsBoldSynthesised() ? Face::RegularMadeBold : Face::Bold;
}

TTF_Font* FontLibrary::Get(int pixelSize, FontWeight weight, FontSlant slant)
{
    return Open(pixelSize, FaceOf(weight), slant);
}

TTF_Font* FontLibrary::GetFor(char32_t codePoint, int pixelSize, FontWeight weight, FontSlant slant)
{
    Face face = FaceOf(weight);
    TTF_Font* font = Open(pixelSize, face, slant);
    // Control characters are never drawn: no font has them.
    if (!font || codePoint < 0x20 || TTF_GlyphIsProvided32(font, codePoint)) {
        return font;
    }
    Face regular = face == Face::Bold ? Face::RegularMadeBold : face;
    if (regular != face) {
        TTF_Font* madeBold = Open(pixelSize, regular, slant);
        if (madeBold && TTF_GlyphIsProvided32(madeBold, codePoint)) {
            return madeBold;
        }
    }
    if (TakeOverFromEarly(codePoint)) {
        TTF_Font* complete = Open(pixelSize, regular, slant);
        if (complete && TTF_GlyphIsProvided32(complete, codePoint)) {
            return complete;
        }
    }
    return font;
}

bool FontLibrary::GainedGlyphsSince(std::uint32_t generation, char32_t codePoint)
{
    TakeOverFromEarly(codePoint);
    return _generation != generation;
}

bool FontLibrary::TakeOverFromEarly(char32_t codePoint)
{
    std::error_code error;
    if (!_early || !std::filesystem::exists(_files.RegularPath, error)) {
        return false;
    }
    _early = false;
    for (auto font = _fonts.begin(); font != _fonts.end();) {
        auto face = static_cast<Face>((font->first >> 8) & 0xFF);
        if (face == Face::Bold) {
            ++font;
            continue;
        }
        if (font->second) {
            _retired.push_back(font->second);
        }
        font = _fonts.erase(font);
    }
    _shapers[0].reset();
    _shaperTried[0] = false;
    _kerning.clear();
    ++_generation;
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
    Log::Info("Font: " + _files.RegularPath + " takes over from " + _files.EarlyRegularPath + " (for " + name + ")");
    return true;
}

TTF_Font* FontLibrary::Open(int pixelSize, Face face, FontSlant slant)
{
    if (!_initialised || pixelSize <= 0) {
        return nullptr;
    }
    std::uint64_t key = Key(pixelSize, face, slant);
    if (auto found = _fonts.find(key); found != _fonts.end()) {
        return found->second;
    }
    const std::string& path = face == Face::Bold ? _files.BoldPath : RegularFile();
    const std::string* bytes = FileBytes(path);
    TTF_Font* font = bytes != nullptr ? TTF_OpenFontIndexRW(SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size())),
                                                            1, pixelSize, _files.FaceIndex)
                                      : TTF_OpenFontIndex(path.c_str(), pixelSize, _files.FaceIndex);
    if (!font) {
        if (_failedPaths.insert(path).second) {
            Log::Error("Cannot open font " + path + ": " + TTF_GetError());
        }
    } else {
        int style = (face == Face::RegularMadeBold ? TTF_STYLE_BOLD : 0) | (slant == FontSlant::Italic ? TTF_STYLE_ITALIC : 0);
        if (style != 0) {
            TTF_SetFontStyle(font, style);
        }
    }
    // A failed open is remembered too, so a missing file is not retried on
    // every glyph.
    _fonts.emplace(key, font);
    return font;
}

const std::string* FontLibrary::FileBytes(const std::string& path)
{
    // The shipped subsets are well under this; the system's full fonts are
    // tens of megabytes, more than is worth holding.
    constexpr std::uintmax_t largestKept = 8u << 20;
    auto found = _fileBytes.find(path);
    if (found == _fileBytes.end()) {
        std::string bytes;
        std::error_code error;
        std::uintmax_t size = std::filesystem::file_size(path, error);
        if (!error && size <= largestKept) {
            // One read: a character at a time costs the page a tenth of its start-up.
            std::ifstream file(path, std::ios::binary);
            bytes.resize(static_cast<std::size_t>(size));
            if (!file.read(bytes.data(), static_cast<std::streamsize>(size))) {
                bytes.clear();
            }
        }
        found = _fileBytes.emplace(path, std::move(bytes)).first;
    }
    // Empty: too large, or it does not read (the file's own open says why).
    return found->second.empty() ? nullptr : &found->second;
}

FontLibrary::Shaper* FontLibrary::ShaperFor(Face face)
{
    int index = face == Face::Bold ? 1 : 0;
    if (!_shaperTried[index]) {
        _shaperTried[index] = true;
        const std::string& path = index == 1 ? _files.BoldPath : RegularFile();
        auto shaper = std::make_unique<Shaper>();
        const std::string* bytes = FileBytes(path);
        shaper->Blob = bytes != nullptr ? hb_blob_create(bytes->data(), static_cast<unsigned>(bytes->size()),
                                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr)
                                        : hb_blob_create_from_file_or_fail(path.c_str());
        if (shaper->Blob != nullptr) {
            shaper->Face = hb_face_create(shaper->Blob, static_cast<unsigned>(_files.FaceIndex));
            shaper->Font = hb_font_create(shaper->Face);
            shaper->Buffer = hb_buffer_create();
            _shapers[index] = std::move(shaper);
        }
    }
    return _shapers[index].get();
}

bool FontLibrary::ShaperHas(Face face, char32_t codePoint)
{
    Shaper* shaper = ShaperFor(face);
    hb_codepoint_t glyph = 0;
    return shaper != nullptr && hb_font_get_nominal_glyph(shaper->Font, codePoint, &glyph);
}

float FontLibrary::Kerning(int pixelSize, FontWeight weight, char32_t left, char32_t right)
{
    if (pixelSize <= 0 || left < 0x20 || right < 0x20) {
        return 0;
    }
    std::uint64_t key = (static_cast<std::uint64_t>(left) << 43) | (static_cast<std::uint64_t>(right) << 22) |
                        (static_cast<std::uint64_t>(pixelSize & 0x1FFFFF) << 1) |
                        static_cast<std::uint64_t>(weight == FontWeight::Bold);
    if (auto found = _kerning.find(key); found != _kerning.end()) {
        return found->second;
    }
    float kerning = 0;
    // Bold characters the bold file lacks are drawn from the regular face:
    // a pair kerns as the face both come from, and not across two.
    Face face = FaceOf(weight);
    bool sameFace = true;
    if (face == Face::Bold) {
        bool leftBold = ShaperHas(Face::Bold, left);
        sameFace = leftBold == ShaperHas(Face::Bold, right);
        face = leftBold ? Face::Bold : Face::RegularMadeBold;
    }
    if (Shaper* shaper = sameFace ? ShaperFor(face) : nullptr) {
        // Positions in 1/64 pixel at this size; ligatures off, so the two
        // characters stay two glyphs and only their spacing can change.
        hb_font_set_scale(shaper->Font, pixelSize * 64, pixelSize * 64);
        hb_buffer_clear_contents(shaper->Buffer);
        const std::uint32_t pair[2] = {static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(right)};
        hb_buffer_add_utf32(shaper->Buffer, pair, 2, 0, 2);
        hb_buffer_guess_segment_properties(shaper->Buffer);
        static const hb_feature_t features[] = {{HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u},
                                                {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u}};
        hb_shape(shaper->Font, shaper->Buffer, features, 2);
        unsigned count = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(shaper->Buffer, &count);
        hb_glyph_position_t* position = hb_buffer_get_glyph_positions(shaper->Buffer, &count);
        if (count == 2 && hb_buffer_get_direction(shaper->Buffer) == HB_DIRECTION_LTR) {
            hb_position_t nominal = hb_font_get_glyph_h_advance(shaper->Font, info[0].codepoint);
            kerning = static_cast<float>(position[0].x_advance - nominal) / 64.0f;
        }
    }
    _kerning.emplace(key, kerning);
    return kerning;
}

void FontLibrary::ReportMissingGlyph(char32_t codePoint)
{
    // The early file lacks most of the story; the regular one is on its way.
    if (!_early && _reportedMissing.insert(codePoint).second) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
        Log::Warning(std::string("The font has no glyph for ") + name + " (" + _files.RegularPath + ")");
    }
}

}  // namespace engine
