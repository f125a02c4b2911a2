// Writing generated assets to disk: pictures through SDL_image, object
// templates as JSON, sounds as 16-bit PCM WAV (the generate-assets script
// encodes those to Ogg Vorbis).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Canvas.h"

namespace assetgen {

enum class Transparency { Opaque, Alpha };

struct OutputFolders {
  std::filesystem::path resources;  // resources/
  std::filesystem::path sounds;     // where WAV files go before encoding
};

// Writes `resources/<key>.png` (creating folders). Opaque pictures are stored
// without an alpha channel.
void SavePng(const Canvas& canvas, const OutputFolders& out, const std::string& key, Transparency transparency);
// Writes a JPEG of an opaque canvas at the given quality (0..100).
void SaveJpg(const Canvas& canvas, const std::filesystem::path& file, int quality);

// Object template for a picture: a tree of named objects, each optionally
// placed, sized and showing a sprite (format described in docs/STORY.md).
struct TemplateNode {
  std::string name;
  std::string sprite;          // empty: no picture
  double x = 0, y = 0;         // centre offset from the parent centre, y up
  double width = 0, height = 0;  // 0: the sprite's own size
  double opacity = 1.0;
  std::vector<TemplateNode> children;
};
void SaveTemplate(const TemplateNode& root, const OutputFolders& out, const std::string& key);

// Mono or stereo 16-bit PCM, samples interleaved, values clipped to [-1, 1].
void SaveWav(const std::vector<float>& interleaved, int channels, int sampleRate, const std::filesystem::path& file);

}  // namespace assetgen
