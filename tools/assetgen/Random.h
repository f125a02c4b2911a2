// Deterministic pseudo-random numbers and lattice noise for the asset
// generator. Every asset seeds its own generator from its name, so the output
// of one asset never depends on the order in which assets are made or on how
// many threads make them. Nothing here uses the standard library's
// distributions, whose results differ between library implementations.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

namespace assetgen {

// PCG32 (O'Neill), seeded through SplitMix64.
class Random {
public:
  explicit Random(std::uint64_t seed) {
    _state = Mix(seed);
    _increment = Mix(seed ^ 0x9E3779B97F4A7C15ull) | 1u;
    Next();
  }
  explicit Random(std::string_view name) : Random(HashName(name)) {}

  std::uint32_t Next() {
    std::uint64_t old = _state;
    _state = old * 6364136223846793005ull + _increment;
    auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<std::uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  }
  // Uniform in [0, 1).
  double Uniform() { return Next() * (1.0 / 4294967296.0); }
  double Range(double low, double high) { return low + (high - low) * Uniform(); }
  // Uniform integer in [low, high].
  int Int(int low, int high) { return low + static_cast<int>(Uniform() * (high - low + 1)); }
  bool Chance(double probability) { return Uniform() < probability; }
  // Approximately normal (sum of four uniforms), mean 0, deviation 1.
  double Gaussian() {
    double sum = Uniform() + Uniform() + Uniform() + Uniform();
    return (sum - 2.0) * 1.7320508;
  }

  static std::uint64_t HashName(std::string_view name) {
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (char c : name) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
    return hash;
  }

private:
  static std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
  }
  std::uint64_t _state;
  std::uint64_t _increment;
};

// Smooth value noise on an integer lattice; values in [0, 1].
class Noise {
public:
  explicit Noise(std::uint32_t seed) : _seed(seed) {}

  double At(double x, double y) const {
    double fx = std::floor(x), fy = std::floor(y);
    auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
    double tx = Fade(x - fx), ty = Fade(y - fy);
    double a = Lattice(ix, iy), b = Lattice(ix + 1, iy);
    double c = Lattice(ix, iy + 1), d = Lattice(ix + 1, iy + 1);
    return Lerp(Lerp(a, b, tx), Lerp(c, d, tx), ty);
  }
  // One-dimensional variant, for ridge lines and slow modulations.
  double At(double x) const { return At(x, 0.5); }

  // Fractal sum of octaves, normalised to [0, 1].
  double Fractal(double x, double y, int octaves, double persistence = 0.5) const {
    double sum = 0, amplitude = 1, total = 0, frequency = 1;
    for (int i = 0; i < octaves; ++i) {
      sum += amplitude * At(x * frequency + i * 17.13, y * frequency + i * 31.7);
      total += amplitude;
      amplitude *= persistence;
      frequency *= 2.0;
    }
    return sum / total;
  }
  double Fractal(double x, int octaves, double persistence = 0.5) const {
    return Fractal(x, 0.5, octaves, persistence);
  }

private:
  static double Fade(double t) { return t * t * (3 - 2 * t); }
  static double Lerp(double a, double b, double t) { return a + (b - a) * t; }
  double Lattice(std::int32_t x, std::int32_t y) const {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + _seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / double(0xFFFFFF);
  }
  std::uint32_t _seed;
};

}  // namespace assetgen
