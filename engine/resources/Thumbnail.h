#pragma once
// A small picture of a scene, made from its picture files rather than from
// the screen: what a save slot shows, without the interface over it.
//
// Layers are laid out on a canvas (its size and coordinates, origin top
// left, y down) and drawn in order, scaled down to the thumbnail's size:
// each a picture file decoded straight at the size it is drawn
// (PictureDecoder.h), or a plain colour, with an opacity. The result is a
// PNG file's bytes. Safe on any thread: it uses only the decoders and its
// own memory, so a save makes its thumbnail off the frame thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/core/Math.h"

namespace engine {

struct ThumbnailLayer {
    std::filesystem::path File;  // empty: the layer is Fill
    Color Fill{0, 0, 0, 1};
    float X = 0;
    float Y = 0;
    float Width = 0;
    float Height = 0;
    float Alpha = 1;
};

// Pictures decoded at the size a thumbnail draws them, kept for the next
// thumbnails (of each size drawn, the last `capacity` used): a background
// decoded while the story shows it, or before, makes the save's thumbnail
// cost only what changed. Any thread; one lock.
class ThumbnailPictures {
public:
    explicit ThumbnailPictures(std::size_t capacity = 2);
    ~ThumbnailPictures();
    ThumbnailPictures(const ThumbnailPictures&) = delete;
    ThumbnailPictures& operator=(const ThumbnailPictures&) = delete;
    // Decodes the layers' pictures that are not kept yet.
    void Prepare(std::span<const ThumbnailLayer> layers, Vector2 canvas, int width, int height);

private:
    friend std::string ComposeThumbnailPng(std::span<const ThumbnailLayer>, Vector2, int, int, ThumbnailPictures*);
    struct Kept;
    std::unique_ptr<Kept> _kept;
};

// Throws std::runtime_error naming the file of a layer that does not
// decode, or saying that the picture could not be made. Takes the pictures
// `pictures` keeps (and keeps those it decodes) when given.
std::string ComposeThumbnailPng(std::span<const ThumbnailLayer> layers, Vector2 canvas, int width, int height,
                                ThumbnailPictures* pictures = nullptr);

// The size of a PNG file's picture, from its header; nullopt when the bytes
// are not a PNG file.
std::optional<std::pair<int, int>> PngSize(std::string_view bytes);

}  // namespace engine
