#include "engine/resources/Thumbnail.h"

#include <SDL_surface.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "engine/resources/PictureDecoder.h"

namespace engine {
namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

Uint8 Byte(float value) { return static_cast<Uint8>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }

std::string EncodePng(SDL_Surface* surface)
{
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("the thumbnail's PNG writer could not be made");
    }
    std::vector<png_byte> row(static_cast<std::size_t>(surface->w) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("the thumbnail could not be written as PNG");
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(surface->w), static_cast<png_uint_32>(surface->h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A small picture: the fastest compression costs a few kilobytes more.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < surface->h; ++y) {
        const auto* pixels = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            Uint32 argb = pixels[x];
            row[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>(argb >> 16);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(argb >> 8);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(argb);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

SDL_Rect Place(const ThumbnailLayer& layer, float scaleX, float scaleY)
{
    return {static_cast<int>(std::lround(layer.X * scaleX)), static_cast<int>(std::lround(layer.Y * scaleY)),
            std::max(1, static_cast<int>(std::lround(layer.Width * scaleX))),
            std::max(1, static_cast<int>(std::lround(layer.Height * scaleY)))};
}

SurfacePtr Decode(const std::filesystem::path& file, const SDL_Rect& place)
{
    DecodedPicture decoded = DecodePicture(file, [&](int, int, int& w, int& h) {
        w = place.w;
        h = place.h;
    });
    if (decoded.Surface == nullptr) {
        throw std::runtime_error(file.string() + " does not decode: " + decoded.Error);
    }
    return SurfacePtr(decoded.Surface);
}

}  // namespace

struct ThumbnailPictures::Kept {
    struct Entry {
        std::filesystem::path File;
        int Width = 0;
        int Height = 0;
        std::shared_ptr<SDL_Surface> Surface;
    };
    std::mutex Mutex;
    std::size_t Capacity = 3;
    std::vector<Entry> Entries;  // most recently used last

    std::shared_ptr<SDL_Surface> Find(const std::filesystem::path& file, const SDL_Rect& place)
    {
        std::lock_guard lock(Mutex);
        for (auto entry = Entries.begin(); entry != Entries.end(); ++entry) {
            if (entry->File == file && entry->Width == place.w && entry->Height == place.h) {
                Entry found = *entry;
                Entries.erase(entry);
                Entries.push_back(found);
                return found.Surface;
            }
        }
        return nullptr;
    }
    void Keep(const std::filesystem::path& file, const SDL_Rect& place, std::shared_ptr<SDL_Surface> surface)
    {
        std::lock_guard lock(Mutex);
        Entries.push_back({file, place.w, place.h, std::move(surface)});
        // Pictures of one size replace each other (a background another
        // background, a portrait another), so the portraits of a scene never
        // push out the background decoded ahead.
        auto sameSize = [&](const Entry& entry) { return entry.Width == place.w && entry.Height == place.h; };
        while (static_cast<std::size_t>(std::count_if(Entries.begin(), Entries.end(), sameSize)) > Capacity) {
            Entries.erase(std::find_if(Entries.begin(), Entries.end(), sameSize));
        }
    }
};

ThumbnailPictures::ThumbnailPictures(std::size_t capacity)
    : _kept(std::make_unique<Kept>())
{
    _kept->Capacity = capacity;
}

ThumbnailPictures::~ThumbnailPictures() = default;

void ThumbnailPictures::Prepare(std::span<const ThumbnailLayer> layers, Vector2 canvas, int width, int height)
{
    float scaleX = static_cast<float>(width) / canvas.X;
    float scaleY = static_cast<float>(height) / canvas.Y;
    for (const ThumbnailLayer& layer : layers) {
        SDL_Rect place = Place(layer, scaleX, scaleY);
        if (!layer.File.empty() && _kept->Find(layer.File, place) == nullptr) {
            _kept->Keep(layer.File, place, std::shared_ptr<SDL_Surface>(Decode(layer.File, place).release(), SurfaceDeleter()));
        }
    }
}

std::string ComposeThumbnailPng(std::span<const ThumbnailLayer> layers, Vector2 canvas, int width, int height,
                                ThumbnailPictures* pictures)
{
    if (width <= 0 || height <= 0 || canvas.X <= 0 || canvas.Y <= 0) {
        throw std::runtime_error("a thumbnail needs a size");
    }
    SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!target) {
        throw std::runtime_error(std::string("the thumbnail could not be made: ") + SDL_GetError());
    }
    SDL_FillRect(target.get(), nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    float scaleX = static_cast<float>(width) / canvas.X;
    float scaleY = static_cast<float>(height) / canvas.Y;
    for (const ThumbnailLayer& layer : layers) {
        SDL_Rect place = Place(layer, scaleX, scaleY);
        std::shared_ptr<SDL_Surface> picture;
        if (layer.File.empty()) {
            picture.reset(SDL_CreateRGBSurfaceWithFormat(0, place.w, place.h, 32, SDL_PIXELFORMAT_ARGB8888),
                          SurfaceDeleter());
            if (!picture) {
                throw std::runtime_error(std::string("the thumbnail could not be made: ") + SDL_GetError());
            }
            SDL_FillRect(picture.get(), nullptr,
                         SDL_MapRGBA(picture->format, Byte(layer.Fill.R), Byte(layer.Fill.G), Byte(layer.Fill.B),
                                     Byte(layer.Fill.A)));
        } else if (pictures != nullptr && (picture = pictures->_kept->Find(layer.File, place))) {
            // Decoded before, at this size.
        } else {
            picture = std::shared_ptr<SDL_Surface>(Decode(layer.File, place).release(), SurfaceDeleter());
            if (pictures != nullptr) {
                pictures->_kept->Keep(layer.File, place, picture);
            }
        }
        // A kept picture's blend state is set for each draw, under the lock.
        std::unique_lock<std::mutex> lock;
        if (pictures != nullptr) {
            lock = std::unique_lock(pictures->_kept->Mutex);
        }
        SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceAlphaMod(picture.get(), Byte(layer.Alpha));
        SDL_BlitScaled(picture.get(), nullptr, target.get(), &place);
    }
    return EncodePng(target.get());
}

std::optional<std::pair<int, int>> PngSize(std::string_view bytes)
{
    static constexpr unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 24 || std::memcmp(bytes.data(), Signature, 8) != 0 || bytes.substr(12, 4) != "IHDR") {
        return std::nullopt;
    }
    auto read = [&](std::size_t at) {
        return static_cast<int>((static_cast<unsigned char>(bytes[at]) << 24) |
                                (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                                (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]));
    };
    return std::pair{read(16), read(20)};
}

}  // namespace engine
