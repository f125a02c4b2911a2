/*
 * Draws the pieces of a background straight onto a canvas, mostly by turning a shape into a mask
 * and painting a flat colour or a per-pixel shading function through it. Later calls cover earlier
 * ones, so the order of calls is the order of depth, both inside a function and between functions.
 * Variation comes from a seeded noise field or from the caller's generator, which moves on with
 * each draw, so an extra draw changes whatever uses that generator next. Nothing is kept between
 * calls except in the canvas and that generator.
 */
#include "Scenery.h"

namespace assetgen {

// The stops must not be empty and must be sorted by rising position, because the first stop at or
// beyond t ends the search. Values of t outside the stops take the nearest end colour. With stops
// at 0.2 and 0.6, t = 0.3 mixes a quarter of the way: 0.1 / 0.4 = 0.25.
Color SampleGradient(const GradientStops& stops, double t) {
  if (t <= stops.front().first) return stops.front().second;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].first) {
      // Two stops sharing a position make a hard edge. With stops at 0, 0.5, 0.5 and 1, t = 0.5
      // gives the second colour in full, while anything just above it starts from the third.
      double span = stops[i].first - stops[i - 1].first;
      return Mix(stops[i - 1].second, stops[i].second, span > 0 ? (t - stops[i - 1].first) / span : 1.0);
    }
  }
  return stops.back().second;
}

void SkyGradient(Canvas& canvas, const GradientStops& stops) {
  double h = canvas.Height();
  canvas.Fill([&](double, double y) { return SampleGradient(stops, y / h); });
}

// The count is an upper limit, since stars that come out too dim are dropped. A dropped star uses
// three random numbers and a drawn one five. bottomY must be above zero because it is a divisor.
void Stars(Canvas& canvas, Random& random, int count, double bottomY, double brightness) {
  for (int i = 0; i < count; ++i) {
    double x = random.Range(0, canvas.Width()), y = random.Range(0, bottomY);
    double fade = 1.0 - y / bottomY;  // fewer and dimmer towards the horizon
    // The power pushes most stars towards the dim end. Halfway down, with brightness 1 and a draw
    // of 0.5, b is 0.5 * 0.218, about 0.11. The cut at 0.02 then thins out the stars near bottomY,
    // where fade approaches zero.
    double b = brightness * fade * std::pow(random.Uniform(), 2.2);
    if (b < 0.02) continue;
    Color c = Mix(Rgb(200, 210, 255), Rgb(255, 236, 210), random.Uniform());
    double r = 0.6 + 1.4 * random.Uniform() * b;
    canvas.AddGlow({x, y}, r, c, b);
  }
}

// The two wide glows go down first so that the disc covers their middle; the last, tight glow lies
// over the disc and softens its rim.
void Moon(Canvas& canvas, Vec2 centre, double radius, Color tint, double halo) {
  canvas.AddGlow(centre, radius * 5.0, Scale(tint, 0.35), halo * 0.5);
  canvas.AddGlow(centre, radius * 2.0, Scale(tint, 0.6), halo * 0.6);
  Noise maria(77);
  canvas.Paint(EllipseMask(canvas, centre, radius, radius, 0, 1.5), [&](double x, double y) {
    // Coordinates are taken from the centre and divided by the radius, and the noise seed is
    // fixed, so a moon of any size or place shows the same markings.
    double n = maria.Fractal((x - centre.x) / radius * 1.6 + 3, (y - centre.y) / radius * 1.6 + 5, 4);
    double shade = 0.86 + 0.14 * SmoothStep(0.35, 0.65, n);
    double limb = std::hypot(x - centre.x, y - centre.y) / radius;
    // Darkens towards the rim: the factor is 1 in the centre, 0.97 at half the radius and 0.88 at
    // the edge.
    shade *= 1.0 - 0.12 * limb * limb;
    return Scale(tint, shade);
  });
  canvas.AddGlow(centre, radius * 1.1, tint, 0.25 * halo);
}

void Ridge(Canvas& canvas, std::uint32_t seed, double baseY, double amplitude, double wavelength, Color top, Color bottom, double roughness) {
  Noise noise(seed);
  // The noise lies in 0 to 1 and is centred here, so the crest stays within amplitude of baseY. As
  // y grows downwards, high noise means a peak: n = 0.75 gives baseY - 0.5 * amplitude. The mask
  // and the shading both call this function, which keeps the colour ramp aligned with the crest.
  auto height = [&](double x) {
    double n = noise.Fractal(x / wavelength, 6, roughness);
    return baseY - amplitude * (n - 0.5) * 2.0;
  };
  double bottomY = canvas.Height();
  canvas.Paint(BelowCurveMask(canvas, height), [&](double x, double y) {
    double ridge = height(x);
    // The bottom colour is reached 60% of the way down from the crest. With the ridge at 400 and
    // the canvas ending at 1000, y = 580 gives 180 / 360 = 0.5. The minimum of 1 keeps the divisor
    // positive where the ridge dips to or below the canvas edge.
    double t = Clamp01((y - ridge) / std::max(1.0, (bottomY - ridge) * 0.6));
    return Mix(top, bottom, t);
  });
}

void Mist(Canvas& canvas, std::uint32_t seed, double centreY, double halfHeight, Color color, double density, double scale) {
  Noise noise(seed);
  // Rows beyond 1.5 half heights are skipped. The envelope has fallen to exp(-3.6), about 0.03, by
  // then, so the cut barely shows.
  int y0 = std::max(0, static_cast<int>(centreY - halfHeight * 1.5));
  int y1 = std::min(canvas.Height(), static_cast<int>(centreY + halfHeight * 1.5));
  for (int y = y0; y < y1; ++y) {
    double band = (y - centreY) / halfHeight;
    double envelope = std::exp(-band * band * 1.6);
    for (int x = 0; x < canvas.Width(); ++x) {
      // Dividing y by a smaller scale makes the pattern change faster vertically than
      // horizontally, which stretches the patches into flat drifts.
      double n = noise.Fractal(x / scale, y / (scale * 0.45), 5, 0.55);
      double a = density * envelope * SmoothStep(0.3, 0.75, n);
      canvas.Blend(x, y, color, a);
    }
  }
}

void Vignette(Canvas& canvas, double strength) {
  double cx = canvas.Width() * 0.5, cy = canvas.Height() * 0.5;
  // Distances are measured against the centre-to-corner length. With y weighted by 0.9, even a
  // corner stays below 1, short of the 1.1 at which the full strength would apply.
  double norm = std::hypot(cx, cy);
  canvas.Darken([&](double x, double y) {
    double d = std::hypot(x - cx, (y - cy) * 0.9) / norm;
    return 1.0 - strength * SmoothStep(0.45, 1.1, d);
  });
}

void Tint(Canvas& canvas, Color color, double amount) {
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x) {
      Color& c = canvas.At(x, y);
      // Brightness is taken before any channel is overwritten, since c refers to the pixel itself.
      // An amount of 0 leaves the pixel alone and 1 replaces it with its brightness in the tint
      // colour. The 1.6 offsets the loss: a grey pixel keeps its value in a channel where the tint
      // is 0.625.
      double luminance = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
      c.r = c.r + (luminance * color.r * 1.6 - c.r) * amount;
      c.g = c.g + (luminance * color.g * 1.6 - c.g) * amount;
      c.b = c.b + (luminance * color.b * 1.6 - c.b) * amount;
    }
}

// Here height measures the paper body only; the cord and caps reach beyond it. For height 100 at y
// = 300 the body spans 250 to 350, the cord starts at 200 and the caps reach 244 and 356.
void PaperLantern(Canvas& canvas, Vec2 centre, double height, Color paper, double glow, bool withMark) {
  double rx = height * 0.36, ry = height * 0.5;
  canvas.AddGlow(centre, height * 1.4, Scale(paper, 0.55), glow * 0.55);
  // Cord above.
  canvas.Paint(StrokeMask(canvas, {{centre.x, centre.y - ry - height * 0.5}, {centre.x, centre.y - ry}}, std::max(1.0, height * 0.025)), Rgb(20, 14, 12));
  canvas.Paint(EllipseMask(canvas, centre, rx, ry), [&](double x, double y) {
    double u = (x - centre.x) / rx, v = (y - centre.y) / ry;
    // Stands for the light inside: 1 in the middle, 0.55 at the sides and 0.75 at the top and
    // bottom. It drives both the shift to a hot colour and the brightness.
    double core = 1.0 - 0.45 * (u * u) - 0.25 * v * v;
    double rib = 0.88 + 0.12 * std::cos((v + 1.0) * M_PI * 6.0);  // bamboo ribs
    Color hot = Mix(paper, Rgb(255, 246, 214), 0.45 * core);
    return Scale(hot, (0.55 + 0.6 * core) * rib);
  });
  if (withMark) {
    // A vermilion band and a dark crest, the village mark.
    canvas.Paint(Modulate(EllipseMask(canvas, centre, rx, ry), [&](double, double y) { return std::abs(y - centre.y - ry * 0.55) < ry * 0.09 ? 0.65 : 0.0; }), Rgb(170, 40, 30));
    // The smaller, lighter disc painted next covers the middle of this one and leaves a dark ring.
    canvas.Paint(EllipseMask(canvas, {centre.x, centre.y - ry * 0.05}, rx * 0.32, rx * 0.32), WithAlpha(Rgb(90, 30, 20), 0.55));
    canvas.Paint(EllipseMask(canvas, {centre.x, centre.y - ry * 0.05}, rx * 0.18, rx * 0.18), WithAlpha(Mix(paper, Rgb(255, 240, 200), 0.5), 0.9));
  }
  Color cap = Rgb(28, 20, 18);
  canvas.Paint(RectMask(canvas, centre.x - rx * 0.55, centre.y - ry - height * 0.06, centre.x + rx * 0.55, centre.y - ry + height * 0.05), cap);
  canvas.Paint(RectMask(canvas, centre.x - rx * 0.55, centre.y + ry - height * 0.05, centre.x + rx * 0.55, centre.y + ry + height * 0.06), cap);
  canvas.AddGlow(centre, height * 0.35, Rgb(255, 200, 120), glow * 0.35);
}

void StoneLantern(Canvas& canvas, Vec2 base, double height, Color stone, double lit) {
  double w = height * 0.5;
  double x = base.x, y = base.y;
  // Sideways values are fractions of w, and vertical ones are fractions of height measured up from
  // the base, so top is the larger number. For height 200 the post runs from 90 to 16 pixels above
  // the base.
  auto rect = [&](double left, double top, double right, double bottom) {
    canvas.Paint(RectMask(canvas, x + left * w, y - top * height, x + right * w, y - bottom * height), stone);
  };
  rect(-0.45, 0.08, 0.45, 0.0);    // foot
  rect(-0.14, 0.45, 0.14, 0.08);   // post
  rect(-0.38, 0.52, 0.38, 0.45);   // platform
  rect(-0.3, 0.74, 0.3, 0.52);     // fire box
  canvas.Paint(PolygonMask(canvas, {{x - 0.62 * w, y - 0.74 * height}, {x + 0.62 * w, y - 0.74 * height}, {x + 0.2 * w, y - 0.9 * height}, {x - 0.2 * w, y - 0.9 * height}}), stone);
  canvas.Paint(EllipseMask(canvas, {x, y - 0.94 * height}, 0.1 * w, 0.06 * height), stone);
  // The window has the same colour at any positive lit; only its glow grows with the value.
  if (lit > 0) {
    Vec2 window{x, y - 0.63 * height};
    canvas.Paint(RectMask(canvas, x - 0.14 * w, y - 0.7 * height, x + 0.14 * w, y - 0.56 * height), Mix(Rgb(255, 170, 80), Rgb(255, 230, 170), 0.5));
    canvas.AddGlow(window, height * 0.22, Rgb(255, 160, 70), lit);
  }
}

void Torii(Canvas& canvas, Vec2 base, double width, double height, Color color) {
  double pillar = width * 0.07;
  double left = base.x - width * 0.36, right = base.x + width * 0.36;
  for (double px : {left, right})
    canvas.Paint(PolygonMask(canvas, {{px - pillar * 0.5, base.y}, {px + pillar * 0.5, base.y}, {px + pillar * 0.42, base.y - height * 0.9}, {px - pillar * 0.42, base.y - height * 0.9}}), color);
  // Lower tie beam (nuki) and upper lintel (kasagi) with upturned ends.
  canvas.Paint(RectMask(canvas, base.x - width * 0.46, base.y - height * 0.74, base.x + width * 0.46, base.y - height * 0.68), color);
  canvas.Paint(RectMask(canvas, base.x - width * 0.04, base.y - height * 0.9, base.x + width * 0.04, base.y - height * 0.74), color);
  std::vector<Vec2> top;
  // The lower edge runs left to right and the upper edge right to left, so the joined points go
  // once round the lintel without crossing.
  auto under = Bezier({base.x - width * 0.56, base.y - height * 0.97}, {base.x, base.y - height * 0.86}, {base.x + width * 0.56, base.y - height * 0.97}, 30);
  auto over = Bezier({base.x + width * 0.6, base.y - height * 1.04}, {base.x, base.y - height * 0.93}, {base.x - width * 0.6, base.y - height * 1.04}, 30);
  top.insert(top.end(), under.begin(), under.end());
  top.insert(top.end(), over.begin(), over.end());
  canvas.Paint(PolygonMask(canvas, top), color);
  canvas.Paint(RectMask(canvas, base.x - width * 0.48, base.y - height * 0.92, base.x + width * 0.48, base.y - height * 0.87), color);
}

void House(Canvas& canvas, double left, double groundY, double width, double height, Color color, double lit) {
  double wallTop = groundY - height * 0.55;
  canvas.Paint(RectMask(canvas, left, wallTop, left + width, groundY), color);
  double overhang = width * 0.12;
  // The eaves start slightly below the top of the wall, so the roof overlaps it and no gap shows.
  canvas.Paint(PolygonMask(canvas, {{left - overhang, wallTop + height * 0.04}, {left + width + overhang, wallTop + height * 0.04}, {left + width * 0.78, groundY - height}, {left + width * 0.22, groundY - height}}), color);
  if (lit > 0) {
    double wx = left + width * 0.3, ww = width * 0.4, wy = groundY - height * 0.42, wh = height * 0.22;
    Color warm = Rgb(255, 176, 92);
    canvas.Paint(RectMask(canvas, wx, wy, wx + ww, wy + wh), Scale(warm, 0.55 + 0.45 * lit));
    // Lattice of the shoji in front of the light.
    for (int i = 1; i < 4; ++i)
      canvas.Paint(RectMask(canvas, wx + ww * i / 4.0 - 1.2, wy, wx + ww * i / 4.0 + 1.2, wy + wh), color);
    canvas.Paint(RectMask(canvas, wx, wy + wh * 0.5 - 1.2, wx + ww, wy + wh * 0.5 + 1.2), color);
    canvas.AddGlow({wx + ww * 0.5, wy + wh * 0.5}, ww * 0.8, warm, 0.18 * lit);
  }
}

void Cedar(Canvas& canvas, Vec2 base, double height, Color color, Random& random) {
  double w = height * 0.22;
  canvas.Paint(RectMask(canvas, base.x - w * 0.05, base.y - height * 0.25, base.x + w * 0.05, base.y), color);
  std::vector<Vec2> outline;
  int tiers = 9;
  outline.push_back({base.x, base.y - height});
  // Each tier adds a branch tip and then a notch further in and slightly higher, which gives the
  // jagged edge. For height 100, the last tier with a draw of 0.5 puts its tip 22 pixels out and
  // its notch 12.1.
  for (int i = 1; i <= tiers; ++i) {
    double t = double(i) / tiers;
    double y = base.y - height + t * height * 0.85;
    double half = w * (0.15 + 0.85 * t) * (0.85 + 0.3 * random.Uniform());
    outline.push_back({base.x + half, y});
    outline.push_back({base.x + half * 0.55, y - height * 0.02});
  }
  // Climbs the left side from the bottom, notch before tip, to keep the outline in one continuous
  // direction. Its widths are drawn afresh, so the two sides differ.
  for (int i = tiers; i >= 1; --i) {
    double t = double(i) / tiers;
    double y = base.y - height + t * height * 0.85;
    double half = w * (0.15 + 0.85 * t) * (0.85 + 0.3 * random.Uniform());
    outline.push_back({base.x - half * 0.55, y - height * 0.02});
    outline.push_back({base.x - half, y});
  }
  canvas.Paint(PolygonMask(canvas, outline), color);
}

void Figure(Canvas& canvas, Vec2 feet, double height, Color color, Random& random) {
  double head = height * 0.13;
  double shoulder = height * (0.2 + 0.05 * random.Uniform());
  canvas.Paint(EllipseMask(canvas, {feet.x, feet.y - height + head}, head * 0.8, head), color);
  canvas.Paint(PolygonMask(canvas, {{feet.x - shoulder * 0.5, feet.y - height + head * 2.1},
                                    {feet.x + shoulder * 0.5, feet.y - height + head * 2.1},
                                    {feet.x + shoulder * 0.62, feet.y - height * 0.45},
                                    {feet.x + shoulder * 0.42, feet.y},
                                    {feet.x - shoulder * 0.42, feet.y},
                                    {feet.x - shoulder * 0.62, feet.y - height * 0.45}}),
               color);
}

void WaterShimmer(Canvas& canvas, Random& random, double x, double waterY, double width, double length, Color light) {
  // One streak for each 9 pixels of length: 100 gives 11. Below 9 there are none, and the loop
  // that divides by this count does not run.
  int streaks = static_cast<int>(length / 9);
  for (int i = 0; i < streaks; ++i) {
    double t = double(i) / streaks;
    double y = waterY + t * length;
    // Streaks widen with distance below waterY, while the strength further down falls from 0.6
    // towards 0.1.
    double half = width * (0.3 + 0.7 * t) * (0.4 + 0.6 * random.Uniform());
    double cx = x + random.Range(-0.25, 0.25) * width * t;
    double strength = 0.5 * (1.0 - t) + 0.1;
    canvas.Paint(Modulate(EllipseMask(canvas, {cx, y}, half, 2.0 + 2.0 * t), [&](double px, double) {
                   return 1.0 - std::abs(px - cx) / (half + 1);
                 }),
                 WithAlpha(light, strength));
  }
}

}  // namespace assetgen
