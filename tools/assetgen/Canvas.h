// Pictures for the asset generator.
//
// A Canvas holds premultiplied linear-ish float RGBA (values 0..1, no gamma
// handling: the art is designed directly in display values). Drawing is done
// in two steps: a shape is turned into a Mask (coverage 0..1 over its own
// bounding box, antialiased), then the mask is painted onto the canvas with a
// flat colour or with a colour function of the pixel position. Light is added
// with AddGlow, which brightens without covering. Nothing here keeps global
// state, so pictures can be made on several threads at once.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace assetgen {

struct Vec2 {
  double x = 0, y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }

struct Color {
  double r = 0, g = 0, b = 0, a = 1;
};
Color Rgb(int r, int g, int b, double a = 1.0);
Color Mix(Color a, Color b, double t);
Color Scale(Color c, double brightness);
Color WithAlpha(Color c, double alpha);

double Clamp01(double v);
double SmoothStep(double edge0, double edge1, double x);

// Coverage over a rectangle of the canvas.
struct Mask {
  int x0 = 0, y0 = 0, width = 0, height = 0;
  std::vector<float> coverage;
  float At(int x, int y) const {
    if (x < x0 || y < y0 || x >= x0 + width || y >= y0 + height) return 0;
    return coverage[static_cast<std::size_t>(y - y0) * width + (x - x0)];
  }
};

class Canvas {
public:
  Canvas(int width, int height, Color fill = {0, 0, 0, 0});

  int Width() const { return _width; }
  int Height() const { return _height; }

  // Premultiplied pixel.
  Color& At(int x, int y) { return _pixels[static_cast<std::size_t>(y) * _width + x]; }
  const Color& At(int x, int y) const { return _pixels[static_cast<std::size_t>(y) * _width + x]; }

  // Straight-alpha colour blended over the pixel with the given coverage.
  void Blend(int x, int y, Color c, double coverage);
  void Paint(const Mask& mask, Color c);
  void Paint(const Mask& mask, const std::function<Color(double x, double y)>& colorAt);
  // Every pixel's colour from a function (straight alpha, opaque canvases).
  void Fill(const std::function<Color(double x, double y)>& colorAt);
  // Additive light: radial falloff exp(-(d/radius)^2) scaled by intensity,
  // plus a wider faint halo. Alpha is raised with it on transparent canvases.
  void AddGlow(Vec2 centre, double radius, Color light, double intensity, double squashY = 1.0);
  // Multiplies rgb by a factor computed per pixel (shadows, vignettes).
  void Darken(const std::function<double(double x, double y)>& factorAt);
  // Composites another canvas over this one with its top-left at (ox, oy).
  void Draw(const Canvas& source, int ox, int oy, double opacity = 1.0);
  // A copy scaled by an integer factor down (box filter), for supersampling.
  Canvas Downsample(int factor) const;

  // 8-bit straight RGBA, row after row.
  std::vector<std::uint8_t> ToRgba8() const;

private:
  int _width, _height;
  std::vector<Color> _pixels;
};

// Shape masks. Coordinates are in pixels; pixel (x, y) covers [x, x+1).
Mask EllipseMask(const Canvas& canvas, Vec2 centre, double radiusX, double radiusY, double angle = 0.0, double feather = 1.0);
Mask PolygonMask(const Canvas& canvas, const std::vector<Vec2>& points);
Mask StrokeMask(const Canvas& canvas, const std::vector<Vec2>& points, double width, bool closed = false);
// Everything below a curve y = heightAt(x) (ridges, ground lines).
Mask BelowCurveMask(const Canvas& canvas, const std::function<double(double x)>& heightAt);
Mask RectMask(const Canvas& canvas, double x0, double y0, double x1, double y1);
// Intersection (minimum) of a mask with another.
Mask Intersect(const Mask& a, const Mask& b);
// Coverage multiplied per pixel by a function (soft fades of a shape).
Mask Modulate(Mask mask, const std::function<double(double x, double y)>& factorAt);

// Points along a quadratic Bézier curve.
std::vector<Vec2> Bezier(Vec2 from, Vec2 control, Vec2 to, int steps = 24);
std::vector<Vec2> Bezier(Vec2 from, Vec2 control1, Vec2 control2, Vec2 to, int steps);
// Closed outline of an ellipse.
std::vector<Vec2> EllipsePoints(Vec2 centre, double radiusX, double radiusY, int steps = 64);

}  // namespace assetgen
