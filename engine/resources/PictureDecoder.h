#pragma once
// Decoding a picture file straight to the size it will be drawn at.
//
// A 1080 x 1920 background shown in a 540 x 960 window needs a quarter of
// its pixels. DecodePicture reads a PNG a row at a time (libpng) and
// averages the rows down into the smaller picture as they come (each
// output pixel the mean of the area of the file it covers, weighted by
// alpha so that transparent pixels lend no colour to the edges), so
// neither the full-size picture nor a copy in another layout is ever in
// memory. At the file's own size the rows go straight into the result.
// An interlaced PNG, whose rows come in seven passes, is read whole at its
// own size by libpng and then made smaller the same way; other files
// (JPEG) are decoded whole by SDL_image, a JPEG's size read first from its
// header by libjpeg.
//
// Size limit. A file may claim any size in a few bytes (a 74-byte PNG says
// 60000 x 60000, 14 GB of pixels), so a picture larger than PictureLimit
// in either side or in bytes is refused before any memory is given for
// its pixels, with an error that names the file and both sizes (a file
// SDL_image decodes that is neither PNG nor JPEG is checked once decoded).
// The limit also bounds an interlaced PNG's whole decode.
//
// Safe on any thread (the decode worker calls it): it uses only the
// decoders and its own memory.

#include <SDL_surface.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace engine {

// The largest picture decoded, at 4 bytes a pixel: four times a 1080 x 1920
// background in bytes, and twice its longer side.
struct PictureLimits {
    int MaxWidth = 4096;
    int MaxHeight = 4096;
    std::size_t MaxBytes = std::size_t{32} << 20;
};
inline constexpr PictureLimits PictureLimit{};

// Empty when a picture of this size may be decoded, else the error naming
// `file` and what is wrong.
std::string PictureSizeError(const std::filesystem::path& file, long long width, long long height);

struct PictureSize {
    int Width = 0;
    int Height = 0;
};

// A PNG's size from its header (read by libpng, no pixels decoded); empty
// for a file that is not a readable PNG.
std::optional<PictureSize> ReadPngSize(const std::filesystem::path& file);
// The same for a JPEG (read by libjpeg).
std::optional<PictureSize> ReadJpegSize(const std::filesystem::path& file);

struct DecodedPicture {
    // ARGB8888 at the size asked for, or null when the file could not be
    // read or decoded (Error says why).
    SDL_Surface* Surface = nullptr;
    // The file's own size.
    int Width = 0;
    int Height = 0;
    // Every pixel fully opaque.
    bool Opaque = false;
    std::string Error;
};

// The size to decode at, given the file's own size; never larger than it
// (a larger size is taken as the file's own).
using PictureSizeFor = std::function<void(int fileWidth, int fileHeight, int& width, int& height)>;

// Decodes `file` at the size `sizeFor` picks (the file's own without one).
// The caller owns the surface.
DecodedPicture DecodePicture(const std::filesystem::path& file, const PictureSizeFor& sizeFor = {});

// Averages `source` (ARGB8888) down to width x height as DecodePicture
// does; null when the surface cannot be made.
SDL_Surface* ShrinkPicture(SDL_Surface* source, int width, int height);

}  // namespace engine
