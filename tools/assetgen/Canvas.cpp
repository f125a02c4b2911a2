/*
 * Turns shapes into antialiased coverage and composites colour, light and other canvases onto
 * float pixels. Paint colours come in with straight alpha and are multiplied by it when stored, so
 * blending works on premultiplied values until ToRgba8 divides alpha out again. The mask builders
 * use the canvas only for its size, to clip their box, and Paint then hands the covered pixels to
 * Blend. Added light may push values above 1; they are clamped only on the way to bytes.
 */
#include "Canvas.h"

namespace assetgen {

Color Rgb(int r, int g, int b, double a) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
Color Mix(Color a, Color b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
Color Scale(Color c, double brightness) { return {c.r * brightness, c.g * brightness, c.b * brightness, c.a}; }
Color WithAlpha(Color c, double alpha) { return {c.r, c.g, c.b, alpha}; }
double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
// The edges may be given in falling order, which turns the ramp round: SmoothStep(16, 12, x) is 0
// at x = 16, 1 at x = 12, and at x = 14 has t = -2 / -4 = 0.5. Equal edges would divide by zero.
double SmoothStep(double edge0, double edge1, double x) {
  double t = Clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

Canvas::Canvas(int width, int height, Color fill)
    : _width(width), _height(height),
      _pixels(static_cast<std::size_t>(width) * height, Color{fill.r * fill.a, fill.g * fill.a, fill.b * fill.a, fill.a}) {}

// Source-over: the new colour is weighted by alpha times coverage and the pixel below keeps the
// rest. An opaque red of 1 at coverage 0.5 over a stored 0.2 gives 0.5 + 0.1 = 0.6. Positions off
// the canvas are dropped here because At does not check its indices.
void Canvas::Blend(int x, int y, Color c, double coverage) {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return;
  double a = Clamp01(c.a * coverage);
  if (a <= 0) return;
  Color& d = At(x, y);
  d.r = c.r * a + d.r * (1 - a);
  d.g = c.g * a + d.g * (1 - a);
  d.b = c.b * a + d.b * (1 - a);
  d.a = a + d.a * (1 - a);
}

void Canvas::Paint(const Mask& mask, Color c) {
  Paint(mask, [c](double, double) { return c; });
}

// colorAt is sampled at pixel centres in canvas coordinates, and only where the mask has coverage
// inside the canvas, so it must not rely on being called for every pixel.
void Canvas::Paint(const Mask& mask, const std::function<Color(double, double)>& colorAt) {
  for (int y = 0; y < mask.height; ++y) {
    int py = mask.y0 + y;
    if (py < 0 || py >= _height) continue;
    for (int x = 0; x < mask.width; ++x) {
      float cover = mask.coverage[static_cast<std::size_t>(y) * mask.width + x];
      if (cover <= 0) continue;
      int px = mask.x0 + x;
      if (px < 0 || px >= _width) continue;
      Blend(px, py, colorAt(px + 0.5, py + 0.5), cover);
    }
  }
}

void Canvas::Fill(const std::function<Color(double, double)>& colorAt) {
  for (int y = 0; y < _height; ++y)
    for (int x = 0; x < _width; ++x) {
      Color c = colorAt(x + 0.5, y + 0.5);
      // Replaces the pixel rather than blending, so whatever was drawn before is lost.
      At(x, y) = {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
    }
}

void Canvas::AddGlow(Vec2 centre, double radius, Color light, double intensity, double squashY) {
  // At four radii the squared distance d2 is 16, which is where the fade below reaches zero.
  // Changing this factor means changing the SmoothStep edges too.
  double reach = radius * 4.0;
  int x0 = std::max(0, static_cast<int>(centre.x - reach)), x1 = std::min(_width - 1, static_cast<int>(centre.x + reach));
  int y0 = std::max(0, static_cast<int>(centre.y - reach * squashY)), y1 = std::min(_height - 1, static_cast<int>(centre.y + reach * squashY));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      double dx = (x + 0.5 - centre.x) / radius, dy = (y + 0.5 - centre.y) / (radius * squashY);
      double d2 = dx * dx + dy * dy;
      double k = intensity * (std::exp(-d2) + 0.12 * std::exp(-d2 / 6.0));
      // The wide term is still about 0.12 * exp(-16 / 6) = 0.008 at the border, enough to leave a
      // visible box outline without this fade.
      double edge = SmoothStep(16.0, 12.0, d2);  // reach the border of the box at zero
      k *= edge;
      if (k <= 1e-4) continue;
      Color& d = At(x, y);
      d.r += light.r * k;
      d.g += light.g * k;
      d.b += light.b * k;
      d.a = std::min(1.0, d.a + k * 0.6);
    }
}

void Canvas::Darken(const std::function<double(double, double)>& factorAt) {
  for (int y = 0; y < _height; ++y)
    for (int x = 0; x < _width; ++x) {
      double f = factorAt(x + 0.5, y + 0.5);
      Color& d = At(x, y);
      d.r *= f;
      d.g *= f;
      d.b *= f;
    }
}

void Canvas::Draw(const Canvas& source, int ox, int oy, double opacity) {
  for (int y = 0; y < source.Height(); ++y) {
    int py = oy + y;
    if (py < 0 || py >= _height) continue;
    for (int x = 0; x < source.Width(); ++x) {
      int px = ox + x;
      if (px < 0 || px >= _width) continue;
      const Color& s = source.At(x, y);
      // The source rgb already contains its alpha, so it is scaled by opacity alone; using a here
      // would apply the alpha twice.
      double a = s.a * opacity;
      Color& d = At(px, py);
      d.r = s.r * opacity + d.r * (1 - a);
      d.g = s.g * opacity + d.g * (1 - a);
      d.b = s.b * opacity + d.b * (1 - a);
      d.a = a + d.a * (1 - a);
    }
  }
}

Canvas Canvas::Downsample(int factor) const {
  // Integer division drops a remainder: 1025 pixels at factor 2 give 512, and the last source
  // column is not read. The factor must be at least 1.
  Canvas out(_width / factor, _height / factor);
  double norm = 1.0 / (factor * factor);
  for (int y = 0; y < out.Height(); ++y)
    for (int x = 0; x < out.Width(); ++x) {
      Color sum{0, 0, 0, 0};
      for (int j = 0; j < factor; ++j)
        for (int i = 0; i < factor; ++i) {
          // Summing premultiplied values weights each colour by its alpha, so clear pixels do not
          // darken the edges of a shape.
          const Color& c = At(x * factor + i, y * factor + j);
          sum.r += c.r;
          sum.g += c.g;
          sum.b += c.b;
          sum.a += c.a;
        }
      out.At(x, y) = {sum.r * norm, sum.g * norm, sum.b * norm, sum.a * norm};
    }
  return out;
}

std::vector<std::uint8_t> Canvas::ToRgba8() const {
  std::vector<std::uint8_t> out(_pixels.size() * 4);
  auto to8 = [](double v) { return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0)); };
  for (std::size_t i = 0; i < _pixels.size(); ++i) {
    const Color& c = _pixels[i];
    double a = Clamp01(c.a);
    // Nearly clear pixels become black with their own alpha instead of being divided by almost
    // zero. The quotient can exceed 1 where AddGlow raised rgb more than alpha, so to8 clamps it.
    double inv = a > 1e-6 ? 1.0 / a : 0.0;
    out[i * 4 + 0] = to8(c.r * inv);
    out[i * 4 + 1] = to8(c.g * inv);
    out[i * 4 + 2] = to8(c.b * inv);
    out[i * 4 + 3] = to8(a);
  }
  return out;
}

namespace {

// Pads the bounds for the soft edge and clips them to the canvas; x1 and y1 are exclusive. A shape
// wholly off the canvas gets a zero width or height and empty coverage, which the loops over the
// mask then skip.
Mask MakeMask(const Canvas& canvas, double minX, double minY, double maxX, double maxY) {
  Mask m;
  m.x0 = std::max(0, static_cast<int>(std::floor(minX)) - 1);
  m.y0 = std::max(0, static_cast<int>(std::floor(minY)) - 1);
  int x1 = std::min(canvas.Width(), static_cast<int>(std::ceil(maxX)) + 2);
  int y1 = std::min(canvas.Height(), static_cast<int>(std::ceil(maxY)) + 2);
  m.width = std::max(0, x1 - m.x0);
  m.height = std::max(0, y1 - m.y0);
  m.coverage.assign(static_cast<std::size_t>(m.width) * m.height, 0.0f);
  return m;
}

double DistanceToSegment(Vec2 p, Vec2 a, Vec2 b) {
  Vec2 ab = b - a, ap = p - a;
  double len2 = ab.x * ab.x + ab.y * ab.y;
  // Clamping t keeps the nearest point on the segment, which gives strokes round ends. A segment
  // of zero length is measured as a point.
  double t = len2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.0, 1.0) : 0.0;
  Vec2 q = a + ab * t;
  return std::hypot(p.x - q.x, p.y - q.y);
}

}  // namespace

Mask EllipseMask(const Canvas& canvas, Vec2 centre, double radiusX, double radiusY, double angle, double feather) {
  double reach = std::max(radiusX, radiusY) + feather + 1;
  Mask m = MakeMask(canvas, centre.x - reach, centre.y - reach, centre.x + reach, centre.y + reach);
  double ca = std::cos(angle), sa = std::sin(angle);
  double minRadius = std::min(radiusX, radiusY);
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      double px = m.x0 + x + 0.5 - centre.x, py = m.y0 + y + 0.5 - centre.y;
      double u = (px * ca + py * sa) / radiusX, v = (-px * sa + py * ca) / radiusY;
      // Exact for a circle, approximate otherwise: with radii 40 and 16, one pixel beyond the long
      // end counts as (41 / 40 - 1) * 16 = 0.4, so the edge is softer there. Coverage is 0.5 on
      // the outline and runs over half a feather to either side.
      double distance = (std::sqrt(u * u + v * v) - 1.0) * minRadius;
      m.coverage[static_cast<std::size_t>(y) * m.width + x] = static_cast<float>(Clamp01(0.5 - distance / feather));
    }
  return m;
}

// Scanline fill with the even-odd rule, so overlapping parts of an outline cancel out. Each row is
// sampled at five heights: coverage is exact across a row but goes in fifths down it. The last
// point joins the first by itself.
Mask PolygonMask(const Canvas& canvas, const std::vector<Vec2>& points) {
  if (points.size() < 3) return {};
  double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
  for (const Vec2& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  Mask m = MakeMask(canvas, minX, minY, maxX, maxY);
  constexpr int kSubRows = 5;
  std::vector<double> crossings;
  for (int y = 0; y < m.height; ++y) {
    float* row = &m.coverage[static_cast<std::size_t>(y) * m.width];
    for (int s = 0; s < kSubRows; ++s) {
      double sy = m.y0 + y + (s + 0.5) / kSubRows;
      crossings.clear();
      for (std::size_t i = 0; i < points.size(); ++i) {
        Vec2 a = points[i], b = points[(i + 1) % points.size()];
        // The half-open test counts a vertex shared by two edges once, which keeps the crossings
        // paired, and it never accepts a horizontal edge, so the division is by a non-zero height.
        if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))
          crossings.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
      }
      std::sort(crossings.begin(), crossings.end());
      for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
        double left = crossings[i] - m.x0, right = crossings[i + 1] - m.x0;
        left = std::clamp(left, 0.0, double(m.width));
        right = std::clamp(right, 0.0, double(m.width));
        if (right <= left) continue;
        // A span from 2.25 to 5.5 adds 0.75 of w to cell 2, all of w to cells 3 and 4, and 0.5 of
        // w to cell 5. A right end clamped to the width has no last cell, hence the check on ri.
        int li = static_cast<int>(left), ri = static_cast<int>(right);
        const float w = 1.0f / kSubRows;
        if (li == ri) {
          row[std::min(li, m.width - 1)] += static_cast<float>((right - left) * w);
          continue;
        }
        row[li] += static_cast<float>((li + 1 - left) * w);
        for (int x = li + 1; x < ri; ++x) row[x] += w;
        if (ri < m.width) row[ri] += static_cast<float>((right - ri) * w);
      }
    }
    for (int x = 0; x < m.width; ++x) row[x] = std::min(row[x], 1.0f);
  }
  return m;
}

Mask StrokeMask(const Canvas& canvas, const std::vector<Vec2>& points, double width, bool closed) {
  if (points.empty()) return {};
  double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
  for (const Vec2& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  double half = width * 0.5;
  Mask m = MakeMask(canvas, minX - half, minY - half, maxX + half, maxY + half);
  std::size_t segments = closed ? points.size() : points.size() - 1;
  // A single point has no segment, but the loop still runs once with a equal to b and draws a
  // round dot.
  if (points.size() == 1) segments = 0;
  for (std::size_t i = 0; i < std::max<std::size_t>(segments, 1); ++i) {
    Vec2 a = points[i], b = segments == 0 ? points[0] : points[(i + 1) % points.size()];
    int sx0 = std::max(m.x0, static_cast<int>(std::min(a.x, b.x) - half - 2));
    int sx1 = std::min(m.x0 + m.width - 1, static_cast<int>(std::max(a.x, b.x) + half + 2));
    int sy0 = std::max(m.y0, static_cast<int>(std::min(a.y, b.y) - half - 2));
    int sy1 = std::min(m.y0 + m.height - 1, static_cast<int>(std::max(a.y, b.y) + half + 2));
    for (int y = sy0; y <= sy1; ++y)
      for (int x = sx0; x <= sx1; ++x) {
        double d = DistanceToSegment({x + 0.5, y + 0.5}, a, b);
        float c = static_cast<float>(Clamp01(half - d + 0.5));
        float& cell = m.coverage[static_cast<std::size_t>(y - m.y0) * m.width + (x - m.x0)];
        // Taking the maximum instead of a sum keeps joints even, so a half-transparent stroke does
        // not get darker where its segments meet.
        cell = std::max(cell, c);
      }
  }
  return m;
}

Mask BelowCurveMask(const Canvas& canvas, const std::function<double(double)>& heightAt) {
  Mask m = MakeMask(canvas, 0, 0, canvas.Width(), canvas.Height());
  for (int x = 0; x < m.width; ++x) {
    double top = heightAt(m.x0 + x + 0.5);
    for (int y = 0; y < m.height; ++y) {
      double py = m.y0 + y;
      // The part of the pixel below the curve, with y growing downwards: for a top of 10.25, row 9
      // gets 0, row 10 gets 0.75 and row 11 gets 1.
      m.coverage[static_cast<std::size_t>(y) * m.width + x] = static_cast<float>(Clamp01(py + 1.0 - top));
    }
  }
  return m;
}

Mask RectMask(const Canvas& canvas, double x0, double y0, double x1, double y1) {
  return PolygonMask(canvas, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

Mask Intersect(const Mask& a, const Mask& b) {
  // The result keeps the box of a. Where b does not reach, its At returns 0 and clears the cell.
  Mask m = a;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      float& c = m.coverage[static_cast<std::size_t>(y) * m.width + x];
      c = std::min(c, b.At(m.x0 + x, m.y0 + y));
    }
  return m;
}

Mask Modulate(Mask mask, const std::function<double(double, double)>& factorAt) {
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      float& c = mask.coverage[static_cast<std::size_t>(y) * mask.width + x];
      // The factor is clamped, so it can only lower coverage, and it is not asked for where
      // coverage is already zero.
      if (c > 0) c = static_cast<float>(c * Clamp01(factorAt(mask.x0 + x + 0.5, mask.y0 + y + 0.5)));
    }
  return mask;
}

std::vector<Vec2> Bezier(Vec2 from, Vec2 control, Vec2 to, int steps) {
  std::vector<Vec2> out;
  // Both ends are included, so steps segments give steps + 1 points; steps must be at least 1.
  for (int i = 0; i <= steps; ++i) {
    double t = double(i) / steps, u = 1 - t;
    out.push_back(from * (u * u) + control * (2 * u * t) + to * (t * t));
  }
  return out;
}

std::vector<Vec2> Bezier(Vec2 from, Vec2 control1, Vec2 control2, Vec2 to, int steps) {
  std::vector<Vec2> out;
  for (int i = 0; i <= steps; ++i) {
    double t = double(i) / steps, u = 1 - t;
    out.push_back(from * (u * u * u) + control1 * (3 * u * u * t) + control2 * (3 * u * t * t) + to * (t * t * t));
  }
  return out;
}

// The first point is not repeated at the end: PolygonMask closes the outline itself, while
// StrokeMask needs closed set to true.
std::vector<Vec2> EllipsePoints(Vec2 centre, double radiusX, double radiusY, int steps) {
  std::vector<Vec2> out;
  for (int i = 0; i < steps; ++i) {
    double t = 2 * M_PI * i / steps;
    out.push_back({centre.x + radiusX * std::cos(t), centre.y + radiusY * std::sin(t)});
  }
  return out;
}

}  // namespace assetgen
