#include "engine/resources/PictureDecoder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>
// jpeglib.h wants FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace engine {

namespace {

// Takes the top byte of each 32-bit pixel as alpha, so the surface must already be ARGB8888. Stops
// at the first pixel below 255.
bool AllOpaque(const SDL_Surface* surface)
{
    for (int y = 0; y < surface->h; ++y) {
        // The pitch is in bytes and may include padding after the pixels, so the row is found by
        // byte offset before the cast.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            if ((row[x] >> 24) != 0xFF) {
                return false;
            }
        }
    }
    return true;
}

std::uint32_t* RowOf(SDL_Surface* surface, int y)
{
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                            static_cast<std::ptrdiff_t>(y) * surface->pitch);
}

// Where each source pixel of one axis goes: the first destination pixel it
// overlaps, and the share of it that falls there (the rest falls in the
// next one). Exact in integers: source pixel i spans [i * to, (i + 1) * to)
// and destination pixel o spans [o * from, (o + 1) * from).
struct AxisShares {
    std::vector<int> First;
    std::vector<float> Share;

    // Needs 1 <= to <= from, so that a source pixel touches at most two destination pixels. With
    // from 3 and to 2, pixel 1 spans [2, 4) and the boundary is at 3: First is 0 and Share is (3 -
    // 2) / 2 = 0.5, the other half going to destination pixel 1. Pixels 0 and 2 lie whole in
    // destinations 0 and 1.
    AxisShares(int from, int to)
        : First(static_cast<std::size_t>(from))
        , Share(static_cast<std::size_t>(from))
    {
        for (int i = 0; i < from; ++i) {
            long long start = static_cast<long long>(i) * to;
            long long end = start + to;
            int first = static_cast<int>(start / from);
            long long boundary = static_cast<long long>(first + 1) * from;
            First[static_cast<std::size_t>(i)] = first;
            // Ending exactly on the boundary counts as whole. The last source pixel ends at from *
            // to, the end of the last destination pixel, so its share is 1 and nothing spills past
            // the end.
            Share[static_cast<std::size_t>(i)] =
                end <= boundary ? 1.0f : static_cast<float>(boundary - start) / static_cast<float>(to);
        }
    }
};

// Averages rows of a picture, given one at a time from the top, into a
// smaller surface. Colours are summed weighted by their alpha, so a
// transparent pixel (whatever colour it stores) adds nothing but its
// transparency.
class AreaShrinker {
public:
    // The surface is borrowed and must be no larger than width x height on either axis. Each
    // destination column takes four floats: alpha, then red, green and blue times alpha. _area is
    // the number of source pixels per destination pixel: 4 for 1080 x 1920 into 540 x 960.
    AreaShrinker(int width, int height, SDL_Surface* into)
        : _into(into)
        , _columns(width, into->w)
        , _rows(height, into->h)
        , _line(static_cast<std::size_t>(into->w) * 4)
        , _current(_line.size())
        , _next(_line.size())
        , _area(static_cast<float>(width) * static_cast<float>(height) /
                (static_cast<float>(into->w) * static_cast<float>(into->h)))
    {
    }

    // Must be called once for each source row, in order; the last call also writes out what is
    // still pending. The row is first shrunk across into _line, then shared out down the picture
    // between _current and _next.
    void AddRow(const std::uint32_t* row)
    {
        std::fill(_line.begin(), _line.end(), 0.0f);
        const std::size_t width = _columns.First.size();
        for (std::size_t x = 0; x < width; ++x) {
            std::uint32_t pixel = row[x];
            float a = static_cast<float>(pixel >> 24);
            float r = static_cast<float>((pixel >> 16) & 0xFF) * a;
            float g = static_cast<float>((pixel >> 8) & 0xFF) * a;
            float b = static_cast<float>(pixel & 0xFF) * a;
            float share = _columns.Share[x];
            float* out = &_line[static_cast<std::size_t>(_columns.First[x]) * 4];
            out[0] += a * share;
            out[1] += r * share;
            out[2] += g * share;
            out[3] += b * share;
            // The test also guards memory: in the last column the share is 1, and out[4] would lie
            // beyond the end of _line.
            if (share < 1.0f) {
                float rest = 1.0f - share;
                out[4] += a * rest;
                out[5] += r * rest;
                out[6] += g * rest;
                out[7] += b * rest;
            }
        }
        int first = _rows.First[static_cast<std::size_t>(_y)];
        float share = _rows.Share[static_cast<std::size_t>(_y)];
        // A source row that starts in a later destination row means the current one has received
        // all its shares. Shrinking 3 rows to 2, row 1 is split between both sums, and row 2
        // (First 1) first emits destination row 0.
        while (_currentRow < first) {
            Emit();
        }
        for (std::size_t i = 0; i < _line.size(); ++i) {
            _current[i] += _line[i] * share;
        }
        if (share < 1.0f) {
            for (std::size_t i = 0; i < _line.size(); ++i) {
                _next[i] += _line[i] * (1.0f - share);
            }
        }
        // No later row will arrive to push out the last destination row, so it is emitted here.
        if (++_y == static_cast<int>(_rows.First.size())) {
            while (_currentRow < _into->h) {
                Emit();
            }
        }
    }

private:
    // Writes the finished row and moves on to the next.
    void Emit()
    {
        std::uint32_t* out = RowOf(_into, _currentRow);
        for (int x = 0; x < _into->w; ++x) {
            const float* sum = &_current[static_cast<std::size_t>(x) * 4];
            std::uint32_t pixel = 0;
            // A zero sum means only fully transparent pixels fell here; the pixel stays 0 and the
            // division by alpha below is avoided.
            if (sum[0] > 0) {
                // Dividing by the summed alpha undoes the weighting. One opaque red and one
                // transparent pixel over an area of 2 sum to alpha 255 and red 65025: red comes
                // out as 255, undimmed, and alpha as 127.5, rounded to 128. The clamp absorbs
                // float rounding.
                auto channel = [&](float value) {
                    return static_cast<std::uint32_t>(std::clamp(std::lround(value / sum[0]), 0L, 255L));
                };
                auto alpha = static_cast<std::uint32_t>(std::clamp(std::lround(sum[0] / _area), 0L, 255L));
                pixel = (alpha << 24) | (channel(sum[1]) << 16) | (channel(sum[2]) << 8) | channel(sum[3]);
            }
            out[x] = pixel;
        }
        // The shares already gathered for the following row become the current sums, and the old
        // buffer is cleared for reuse.
        std::swap(_current, _next);
        std::fill(_next.begin(), _next.end(), 0.0f);
        ++_currentRow;
    }

    SDL_Surface* _into;
    AxisShares _columns;
    AxisShares _rows;
    std::vector<float> _line;
    std::vector<float> _current;
    std::vector<float> _next;
    float _area;
    int _y = 0;
    // The destination row that _current is gathering; _next belongs to the one after it.
    int _currentRow = 0;
};

// Without a size function the file's size stands. The result is held between 1 and the file's size
// on each axis, since AxisShares cannot enlarge: a request of 2000 x 0 for a 1080 x 1920 file
// gives 1080 x 1.
void ClampSize(int fileWidth, int fileHeight, const PictureSizeFor& sizeFor, int& width, int& height)
{
    width = fileWidth;
    height = fileHeight;
    if (sizeFor) {
        sizeFor(fileWidth, fileHeight, width, height);
    }
    width = std::clamp(width, 1, fileWidth);
    height = std::clamp(height, 1, fileHeight);
}

// [SECTION] PNG, a row at a time

// libpng reports errors by jumping back to the setjmp of the function that
// called it: the two functions that call it hold nothing that needs
// destroying, and everything they fill lives in this record.
struct PngRead {
    std::filesystem::path Name;
    std::FILE* File = nullptr;
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    char Error[512] = {};
    png_uint_32 Width = 0;
    png_uint_32 Height = 0;
    bool HasAlpha = false;
    bool Interlaced = false;
};

// libpng requires that its error handler does not return. The message is kept in the record first,
// then control jumps to the setjmp made most recently, whose function returns false.
void PngError(png_structp png, png_const_charp message)
{
    auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
    std::snprintf(read->Error, sizeof read->Error, "%s", message != nullptr ? message : "unknown error");
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Reads the chunks before the pixels; the size only.
bool ReadPngInfo(PngRead& read)
{
    if (setjmp(png_jmpbuf(read.Png))) {
        return false;
    }
    png_init_io(read.Png, read.File);
    png_set_sig_bytes(read.Png, 8);
    png_read_info(read.Png, read.Info);
    read.Width = png_get_image_width(read.Png, read.Info);
    read.Height = png_get_image_height(read.Png, read.Info);
    return true;
}

// Reads the header and sets the rows to come as ARGB8888 (B, G, R, A in
// memory), whatever the file's own layout.
bool ReadPngHeader(PngRead& read)
{
    if (!ReadPngInfo(read)) {
        return false;
    }
    if (setjmp(png_jmpbuf(read.Png))) {
        return false;
    }
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(read.Png, read.Info, &read.Width, &read.Height, &depth, &colour, &interlace, nullptr, nullptr);
    if (std::string tooLarge = PictureSizeError(read.Name, read.Width, read.Height); !tooLarge.empty()) {
        std::snprintf(read.Error, sizeof read.Error, "%s", tooLarge.c_str());
        return false;
    }
    bool transparency = png_get_valid(read.Png, read.Info, PNG_INFO_tRNS) != 0;
    read.HasAlpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
    read.Interlaced = interlace != PNG_INTERLACE_NONE;
    png_set_strip_16(read.Png);
    png_set_packing(read.Png);
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(read.Png);
    }
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) {
        png_set_expand_gray_1_2_4_to_8(read.Png);
    }
    if (transparency) {
        png_set_tRNS_to_alpha(read.Png);
    }
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(read.Png);
    }
    png_set_bgr(read.Png);
    if (!read.HasAlpha) {
        png_set_filler(read.Png, 0xFF, PNG_FILLER_AFTER);
    }
    if (read.Interlaced) {
        png_set_interlace_handling(read.Png);
    }
    png_read_update_info(read.Png, read.Info);
    if (png_get_rowbytes(read.Png, read.Info) != static_cast<std::size_t>(read.Width) * 4) {
        std::snprintf(read.Error, sizeof read.Error, "unexpected row layout");
        return false;
    }
    return true;
}

// Reads every row: into the surface's own rows when there is no shrinker,
// else into `row` and on to the shrinker. An interlaced file's passes all
// go into the surface, which is then at the file's size.
bool ReadPngRows(PngRead& read, SDL_Surface* surface, std::uint32_t* row, AreaShrinker* shrinker,
                 std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(read.Png))) {
        return false;
    }
    if (read.Interlaced) {
        png_read_image(read.Png, rows.data());
        return true;
    }
    for (png_uint_32 y = 0; y < read.Height; ++y) {
        if (shrinker == nullptr) {
            png_read_row(read.Png, reinterpret_cast<png_bytep>(RowOf(surface, static_cast<int>(y))), nullptr);
        } else {
            png_read_row(read.Png, reinterpret_cast<png_bytep>(row), nullptr);
            shrinker->AddRow(row);
        }
    }
    return true;
}

// Opens the file and checks its signature; false leaves it to SDL_image
// (the file is closed then).
bool OpenPng(const std::filesystem::path& file, PngRead& read)
{
    read.Name = file;
    read.File = std::fopen(file.string().c_str(), "rb");
    if (read.File == nullptr) {
        return false;  // SDL_image says why
    }
    unsigned char signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, read.File) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        std::fclose(read.File);
        read.File = nullptr;
        return false;
    }
    read.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, PngError, PngWarning);
    read.Info = read.Png != nullptr ? png_create_info_struct(read.Png) : nullptr;
    if (read.Info == nullptr) {
        std::snprintf(read.Error, sizeof read.Error, "out of memory");
    }
    return true;
}

void ClosePng(PngRead& read)
{
    png_destroy_read_struct(&read.Png, read.Info != nullptr ? &read.Info : nullptr, nullptr);
    std::fclose(read.File);
}

// The rows of a surface, for libpng to fill.
std::vector<png_bytep> RowsOf(SDL_Surface* surface)
{
    std::vector<png_bytep> rows(static_cast<std::size_t>(surface->h));
    for (int y = 0; y < surface->h; ++y) {
        rows[static_cast<std::size_t>(y)] = reinterpret_cast<png_bytep>(RowOf(surface, y));
    }
    return rows;
}

// Reads the pixels of a PNG whose header is read, at width x height.
SDL_Surface* ReadPngPixels(PngRead& read, int width, int height)
{
    const int fileWidth = static_cast<int>(read.Width);
    const int fileHeight = static_cast<int>(read.Height);
    bool whole = read.Interlaced || (width == fileWidth && height == fileHeight);
    SDL_Surface* surface = whole ? SDL_CreateRGBSurfaceWithFormat(0, fileWidth, fileHeight, 32, SDL_PIXELFORMAT_ARGB8888)
                                 : SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        std::snprintf(read.Error, sizeof read.Error, "%s", SDL_GetError());
        return nullptr;
    }
    bool readAll = false;
    if (whole) {
        std::vector<png_bytep> rows = read.Interlaced ? RowsOf(surface) : std::vector<png_bytep>{};
        readAll = ReadPngRows(read, surface, nullptr, nullptr, rows);
    } else {
        std::vector<std::uint32_t> row(read.Width);
        std::vector<png_bytep> rows;
        AreaShrinker shrinker(fileWidth, fileHeight, surface);
        readAll = ReadPngRows(read, surface, row.data(), &shrinker, rows);
    }
    if (!readAll) {
        SDL_FreeSurface(surface);
        return nullptr;
    }
    if (surface->w != width || surface->h != height) {
        SDL_Surface* smaller = ShrinkPicture(surface, width, height);
        SDL_FreeSurface(surface);
        if (smaller == nullptr) {
            std::snprintf(read.Error, sizeof read.Error, "%s", SDL_GetError());
        }
        return smaller;
    }
    return surface;
}

// Whether the file is a PNG this reader takes; false leaves it to SDL_image.
bool DecodePng(const std::filesystem::path& file, const PictureSizeFor& sizeFor, DecodedPicture& decoded)
{
    PngRead read;
    if (!OpenPng(file, read)) {
        return false;
    }
    SDL_Surface* surface = nullptr;
    if (read.Info != nullptr && ReadPngHeader(read)) {
        int width = 0, height = 0;
        ClampSize(static_cast<int>(read.Width), static_cast<int>(read.Height), sizeFor, width, height);
        decoded.Width = static_cast<int>(read.Width);
        decoded.Height = static_cast<int>(read.Height);
        surface = ReadPngPixels(read, width, height);
    }
    ClosePng(read);
    decoded.Surface = surface;
    if (surface == nullptr) {
        decoded.Error = read.Error;
    } else {
        decoded.Opaque = !read.HasAlpha || AllOpaque(surface);
    }
    return true;
}

}  // namespace

std::optional<PictureSize> ReadPngSize(const std::filesystem::path& file)
{
    PngRead read;
    if (!OpenPng(file, read)) {
        return std::nullopt;
    }
    std::optional<PictureSize> size;
    if (read.Info != nullptr && ReadPngInfo(read)) {
        size = PictureSize{static_cast<int>(read.Width), static_cast<int>(read.Height)};
    }
    ClosePng(read);
    return size;
}

// [SECTION] JPEG, its size from the header

namespace {

struct JpegErrors {
    jpeg_error_mgr Manager;
    std::jmp_buf Back;
};

void JpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->Back, 1); }

void JpegMessage(j_common_ptr) {}

// libjpeg's errors jump back here, where nothing needs destroying.
bool ReadJpegHeader(jpeg_decompress_struct& info, JpegErrors& errors, std::FILE* file, PictureSize& size)
{
    if (setjmp(errors.Back)) {
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    size.Width = static_cast<int>(info.image_width);
    size.Height = static_cast<int>(info.image_height);
    return true;
}

}  // namespace

std::optional<PictureSize> ReadJpegSize(const std::filesystem::path& file)
{
    std::FILE* in = std::fopen(file.string().c_str(), "rb");
    if (in == nullptr) {
        return std::nullopt;
    }
    unsigned char start[3] = {};
    bool jpeg = std::fread(start, 1, sizeof start, in) == sizeof start && start[0] == 0xFF && start[1] == 0xD8 &&
                start[2] == 0xFF;
    std::optional<PictureSize> size;
    if (jpeg && std::fseek(in, 0, SEEK_SET) == 0) {
        jpeg_decompress_struct info{};
        JpegErrors errors{};
        info.err = jpeg_std_error(&errors.Manager);
        errors.Manager.error_exit = JpegError;
        errors.Manager.output_message = JpegMessage;
        PictureSize read;
        if (ReadJpegHeader(info, errors, in, read)) {
            size = read;
        }
        jpeg_destroy_decompress(&info);
    }
    std::fclose(in);
    return size;
}

// [SECTION] Any picture

std::string PictureSizeError(const std::filesystem::path& file, long long width, long long height)
{
    const long long bytes = width * height * 4;
    if (width <= PictureLimit.MaxWidth && height <= PictureLimit.MaxHeight &&
        bytes <= static_cast<long long>(PictureLimit.MaxBytes)) {
        return {};
    }
    return file.string() + " is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, larger than a picture may be (" + std::to_string(PictureLimit.MaxWidth) + " x " +
           std::to_string(PictureLimit.MaxHeight) + " and " + std::to_string(PictureLimit.MaxBytes >> 20) + " MB)";
}

SDL_Surface* ShrinkPicture(SDL_Surface* source, int width, int height)
{
    // The source must be ARGB8888 and at least width x height; it stays the caller's to free. Null
    // means the surface could not be made, with the reason in SDL_GetError.
    SDL_Surface* smaller = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (smaller == nullptr) {
        return nullptr;
    }
    AreaShrinker shrinker(source->w, source->h, smaller);
    for (int y = 0; y < source->h; ++y) {
        shrinker.AddRow(RowOf(source, y));
    }
    return smaller;
}

DecodedPicture DecodePicture(const std::filesystem::path& file, const PictureSizeFor& sizeFor)
{
    DecodedPicture decoded;
    if (DecodePng(file, sizeFor, decoded)) {
        return decoded;
    }
    if (std::optional<PictureSize> size = ReadJpegSize(file)) {
        // Refused before SDL_image gives memory for its pixels.
        if (std::string tooLarge = PictureSizeError(file, size->Width, size->Height); !tooLarge.empty()) {
            decoded.Error = tooLarge;
            return decoded;
        }
    }
    SDL_Surface* surface = IMG_Load(file.string().c_str());
    if (surface == nullptr) {
        decoded.Error = IMG_GetError();
        return decoded;
    }
    bool opaqueFormat = !SDL_ISPIXELFORMAT_ALPHA(surface->format->format) && surface->format->palette == nullptr;
    if (surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(surface);
        if (converted == nullptr) {
            decoded.Error = SDL_GetError();
            return decoded;
        }
        surface = converted;
    }
    if (std::string tooLarge = PictureSizeError(file, surface->w, surface->h); !tooLarge.empty()) {
        SDL_FreeSurface(surface);
        decoded.Error = tooLarge;
        return decoded;
    }
    decoded.Width = surface->w;
    decoded.Height = surface->h;
    int width = 0, height = 0;
    ClampSize(surface->w, surface->h, sizeFor, width, height);
    if (width != surface->w || height != surface->h) {
        SDL_Surface* smaller = ShrinkPicture(surface, width, height);
        SDL_FreeSurface(surface);
        if (smaller == nullptr) {
            decoded.Error = SDL_GetError();
            return decoded;
        }
        surface = smaller;
    }
    decoded.Surface = surface;
    decoded.Opaque = opaqueFormat || AllOpaque(surface);
    return decoded;
}

}  // namespace engine
