// Building blocks of the backgrounds: skies, moons, ridges, mist, lanterns
// and the silhouettes of the village. Each draws onto an opaque canvas in
// place; the callers in Backgrounds.cpp compose them back to front.
#pragma once

#include <utility>
#include <vector>

#include "Canvas.h"
#include "Random.h"

namespace assetgen {

using GradientStops = std::vector<std::pair<double, Color>>;  // (position 0..1, colour)
Color SampleGradient(const GradientStops& stops, double t);

// Vertical gradient over the whole canvas, positions as fractions of height.
void SkyGradient(Canvas& canvas, const GradientStops& stops);
void Stars(Canvas& canvas, Random& random, int count, double bottomY, double brightness);
// A hazy moon ("oborozuki"): disc, faint maria and a wide halo.
void Moon(Canvas& canvas, Vec2 centre, double radius, Color tint, double halo);
// A mountain or treeline layer: a noisy ridge filled down to the bottom,
// shaded from `top` at the ridge to `bottom` below.
void Ridge(Canvas& canvas, std::uint32_t seed, double baseY, double amplitude, double wavelength, Color top, Color bottom, double roughness = 0.5);
// Drifting mist: fractal noise inside a soft vertical band.
void Mist(Canvas& canvas, std::uint32_t seed, double centreY, double halfHeight, Color color, double density, double scale);
// Soft radial darkening towards the corners.
void Vignette(Canvas& canvas, double strength);
// Warm colour wash everywhere (for memories and lamplight).
void Tint(Canvas& canvas, Color color, double amount);

// A paper lantern (chouchin) hanging at `centre`, `height` pixels tall.
void PaperLantern(Canvas& canvas, Vec2 centre, double height, Color paper, double glow, bool withMark = true);
// A stone lantern (toro) standing on `base`.
void StoneLantern(Canvas& canvas, Vec2 base, double height, Color stone, double lit);
void Torii(Canvas& canvas, Vec2 base, double width, double height, Color color);
// A house silhouette with a tiled roof; `lit` lights its window.
void House(Canvas& canvas, double left, double groundY, double width, double height, Color color, double lit);
void Cedar(Canvas& canvas, Vec2 base, double height, Color color, Random& random);
// A standing figure seen from behind, for crowds and distant walkers.
void Figure(Canvas& canvas, Vec2 feet, double height, Color color, Random& random);
// Reflected light streaks on water below `waterY`.
void WaterShimmer(Canvas& canvas, Random& random, double x, double waterY, double width, double length, Color light);

}  // namespace assetgen
