/*
 * Turns finished canvases, object trees and sample buffers into files on disk. The two picture
 * savers share one step that copies a canvas into an SDL surface, then hand that surface to
 * SDL_image and free it; the JSON and WAV savers write through a binary stream. Each saver first
 * creates the folders above its target, since a key may contain slashes, and throws
 * std::runtime_error when the surface or the write fails.
 */
#include "Output.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace assetgen {
namespace {

// The caller owns the returned surface and must free it with SDL_FreeSurface.
SDL_Surface* MakeSurface(const Canvas& canvas, Transparency transparency) {
  std::vector<std::uint8_t> rgba = canvas.ToRgba8();
  Uint32 format = transparency == Transparency::Alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, canvas.Width(), canvas.Height(), 0, format);
  if (!surface) throw std::runtime_error(std::string("SDL_CreateRGBSurfaceWithFormat: ") + SDL_GetError());
  for (int y = 0; y < canvas.Height(); ++y) {
    // Rows are found through the pitch, not the width: SDL pads each row to a multiple of 4 bytes,
    // so 5 RGB pixels take 16 bytes, not 15.
    auto* row = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch;
    const std::uint8_t* source = &rgba[static_cast<std::size_t>(y) * canvas.Width() * 4];
    for (int x = 0; x < canvas.Width(); ++x) {
      if (transparency == Transparency::Alpha) {
        for (int k = 0; k < 4; ++k) row[x * 4 + k] = source[x * 4 + k];
      } else {
        for (int k = 0; k < 3; ++k) row[x * 3 + k] = source[x * 4 + k];
      }
    }
  }
  return surface;
}

// Leaves out fields that hold their defaults, so a reader has to take a missing one as the
// default. The ordered JSON type keeps keys in the order written here; the plain one would sort
// them.
nlohmann::ordered_json NodeToJson(const TemplateNode& node) {
  nlohmann::ordered_json j;
  j["name"] = node.name;
  if (node.x != 0 || node.y != 0) j["position"] = {node.x, node.y};
  if (node.width > 0 && node.height > 0) j["size"] = {node.width, node.height};
  if (!node.sprite.empty()) {
    j["image"]["sprite"] = node.sprite;
    if (node.opacity != 1.0) j["image"]["opacity"] = node.opacity;
  }
  if (!node.children.empty()) {
    j["children"] = nlohmann::ordered_json::array();
    for (const TemplateNode& child : node.children) j["children"].push_back(NodeToJson(child));
  }
  return j;
}

}  // namespace

void SavePng(const Canvas& canvas, const OutputFolders& out, const std::string& key, Transparency transparency) {
  std::filesystem::path file = out.resources / (key + ".png");
  std::filesystem::create_directories(file.parent_path());
  SDL_Surface* surface = MakeSurface(canvas, transparency);
  int result = IMG_SavePNG(surface, file.string().c_str());
  // Freed before the result is looked at, so the surface does not leak when the throw follows.
  SDL_FreeSurface(surface);
  if (result != 0) throw std::runtime_error("IMG_SavePNG " + file.string() + ": " + IMG_GetError());
}

void SaveJpg(const Canvas& canvas, const std::filesystem::path& file, int quality) {
  std::filesystem::create_directories(file.parent_path());
  SDL_Surface* surface = MakeSurface(canvas, Transparency::Opaque);
  int result = IMG_SaveJPG(surface, file.string().c_str(), quality);
  SDL_FreeSurface(surface);
  if (result != 0) throw std::runtime_error("IMG_SaveJPG " + file.string() + ": " + IMG_GetError());
}

void SaveTemplate(const TemplateNode& root, const OutputFolders& out, const std::string& key) {
  std::filesystem::path file = out.resources / (key + ".json");
  std::filesystem::create_directories(file.parent_path());
  std::ofstream stream(file, std::ios::binary);
  stream << NodeToJson(root).dump(2) << '\n';
  if (!stream) throw std::runtime_error("cannot write " + file.string());
}

void SaveWav(const std::vector<float>& interleaved, int channels, int sampleRate, const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream stream(file, std::ios::binary);
  // WAV fields are little-endian; shifting out single bytes gives that order on any host.
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) stream.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&](std::uint16_t v) {
    stream.put(static_cast<char>(v & 0xFF));
    stream.put(static_cast<char>(v >> 8));
  };
  auto dataBytes = static_cast<std::uint32_t>(interleaved.size() * 2);
  stream.write("RIFF", 4);
  // 36 is what follows this field before the samples: 4 bytes for WAVE, 24 for the fmt chunk and 8
  // for the data chunk's header.
  put32(36 + dataBytes);
  stream.write("WAVEfmt ", 8);
  put32(16);
  put16(1);  // PCM
  put16(static_cast<std::uint16_t>(channels));
  put32(static_cast<std::uint32_t>(sampleRate));
  put32(static_cast<std::uint32_t>(sampleRate * channels * 2));
  put16(static_cast<std::uint16_t>(channels * 2));
  put16(16);
  stream.write("data", 4);
  put32(dataBytes);
  for (float v : interleaved) {
    double clipped = v > 1 ? 1 : (v < -1 ? -1 : v);
    // Clipping first holds a sample of 1.3 at 32767, where the 16-bit cast would otherwise wrap to
    // a negative value. 0.5 becomes 16384.
    put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clipped * 32767.0))));
  }
  if (!stream) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace assetgen
